// What the simulated source knows of its calibration. The password is the test's: the source has
// none of its own, and without one set nothing unlocks it. Every non-query "CAL" command is an
// execution error ("Command protected") until "CAL:PASS" carries the password; a wrong one locks
// again. The queries answer whether locked or not. The calibration values and dates live in the
// source's kept values, as in the instrument's non-volatile memory, so "*RST" leaves them alone.
#include "simsource/sim_source.h"
#include "simsource/sim_text.h"
#include "simsource/system_rows.h"
#include <functional>
#include <memory>

namespace zk::sim {
namespace {

constexpr char kPasswordKey[] = "CAL:PASSWORD";

struct Lock {
    bool open = false;
};

// A non-query row that works only with the lock open.
CommandRow Protected(const char* pattern, const std::shared_ptr<Lock>& lock,
                     std::function<void(SimSource& s, const Command& c)> work)
{
    return {.pattern = pattern, .query = false,
            .handler = [lock, work = std::move(work)](SimSource& s, const Command& c, std::string*) {
                if (!lock->open) return s.PushError(-203, "Command protected");
                work(s, c);
            }};
}

// A number kept under the key: stored when the argument is one, else a parameter error.
std::function<void(SimSource& s, const Command& c)> KeepNumber(const char* key)
{
    return [key](SimSource& s, const Command& c) {
        if (!IsNumberText(c.args)) return s.PushError(-224, "Illegal parameter value");
        s.KeptRef(key) = c.args;
    };
}

// A date kept under the key: one quoted string.
std::function<void(SimSource& s, const Command& c)> KeepDate(const char* key)
{
    return [key](SimSource& s, const Command& c) {
        const std::optional<std::string> date = ParseQuoted(c.args);
        if (!date) return s.PushError(-151, "Invalid string data");
        s.KeptRef(key) = *date;
    };
}

CommandRow Answer(const char* pattern, const char* key, const char* initial)
{
    return {.pattern = pattern, .query = true, .handler = [key, initial](SimSource& s, const Command&, std::string* r) {
                const std::string& value = s.KeptRef(key);
                *r = value.empty() ? initial : value;
            }};
}

} // namespace

void InstallCalibrationRows(SimSource& source)
{
    auto lock = std::make_shared<Lock>();
    source.AddCommand({.pattern = "CALibrate:PASSword", .query = false,
                       .handler = [lock](SimSource& s, const Command& c, std::string*) {
                           const std::string& expected = s.KeptRef(kPasswordKey);
                           lock->open = !expected.empty() && IsNumberText(c.args) &&
                                        std::strtod(c.args.c_str(), nullptr) == std::strtod(expected.c_str(), nullptr);
                           if (!lock->open) s.PushError(-203, "Command protected; wrong password");
                       }});
    const auto nothing = [](SimSource&, const Command&) {};
    source.AddCommand(Protected("CALibrate:MEASure:CURRent", lock, nothing));
    source.AddCommand(Protected("CALibrate:MEASure:VOLTage", lock, nothing));
    source.AddCommand(Protected("CALibrate:SAVE", lock, nothing));
    source.AddCommand(Protected("CALibrate:MEASure:EXTernal:FSCale", lock, KeepNumber("CAL:MEAS:EXT:FSC")));
    source.AddCommand(Protected("CALibrate:MEASure:EXTernal:OFFSet:DC", lock, [](SimSource& s, const Command& c) {
        if (!IsNumberText(c.args)) return s.PushError(-224, "Illegal parameter value");
        s.KeptRef("CAL:MEAS:EXT:OFFS:DC").assign(1, '0');  // assign: a one-character literal trips a false -Wrestrict
    }));
    source.AddCommand(Protected("CALibrate:PHASe", lock, KeepNumber("CAL:PHAS")));
    source.AddCommand(Protected("CALibrate:EXTernal", lock, KeepNumber("CAL:EXT")));
    source.AddCommand(Protected("CALibrate:LAST", lock, KeepDate("CAL:LAST")));
    source.AddCommand(Protected("CALibrate:NEXT", lock, KeepDate("CAL:NEXT")));

    source.AddCommand(Answer("CALibrate:MEASure:CURRent", "CAL:MEAS:CURR", kSimCurrentCoefficient));
    source.AddCommand(Answer("CALibrate:MEASure:CURRent:SPHase", "CAL:MEAS:CURR:SPH", kSimSinglePhaseCurrentCoefficient));
    source.AddCommand(Answer("CALibrate:MEASure:VOLTage", "CAL:MEAS:VOLT", kSimActualVoltageCoefficient));
    source.AddCommand(Answer("CALibrate:MEASure:EXTernal:FSCale", "CAL:MEAS:EXT:FSC", "0"));
    source.AddCommand(Answer("CALibrate:MEASure:EXTernal:OFFSet:DC", "CAL:MEAS:EXT:OFFS:DC", kSimExternalOffset));
    source.AddCommand(Answer("CALibrate:VOLTage", "CAL:VOLT", kSimOutputVoltageCoefficient));
    source.AddCommand(Answer("CALibrate:PHASe", "CAL:PHAS", "0"));
    source.AddCommand(Answer("CALibrate:EXTernal", "CAL:EXT", "0"));
    // The dates answer quoted, as they were sent.
    for (const char* key : {"CAL:LAST", "CAL:NEXT"})
        source.AddCommand({.pattern = key, .query = true,
                           .handler = [key](SimSource& s, const Command&, std::string* r) { *r = Quoted(s.KeptRef(key)); }});
}

void SetCalibrationPassword(SimSource& source, const std::string& password) { source.SetKept(kPasswordKey, password); }

} // namespace zk::sim
