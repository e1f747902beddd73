// What the simulated source knows of its power-on setup: the settings the instrument takes when it
// is switched on. They live in the source's kept values, so "*RST" (which resets the present
// settings) leaves them as they were set.
#include "simsource/sim_source.h"
#include "simsource/sim_text.h"
#include "simsource/system_rows.h"
#include <algorithm>
#include <utility>
#include <vector>

namespace zk::sim {
namespace {

enum class Accepts { Switch, Word, Number, Integer };

// One setting: its header (also the key it is kept under), its default, what it accepts and, for a
// word, the words with the one each is kept as (a long form is kept as its short form).
struct PowerOnSetting {
    const char* header;
    const char* initial;
    Accepts accepts;
    std::vector<std::pair<std::string, std::string>> words{};
};

const std::vector<PowerOnSetting>& Settings()
{
    static const std::vector<PowerOnSetting> settings = {
        {"PONS:CLOC", "STAN", Accepts::Word, {{"STAN", "STAN"}, {"MAST", "MAST"}, {"AUX", "AUX"}}},
        {"PONS:REL", "0.2", Accepts::Number},
        {"PONS:PEAK:CURR", "1", Accepts::Switch},
        {"PONS:REF:FSC", "0", Accepts::Number},
        {"PONS:REF", "INT", Accepts::Word, {{"INT", "INT"}, {"EXT", "EXT"}, {"RPV", "RPV"}}},
        {"PONS:ALC", "1", Accepts::Switch},
        {"PONS:CURR", "0", Accepts::Number},
        {"PONS:FREQ", "60", Accepts::Number},
        {"PONS:NOUT", "ONEP", Accepts::Word,
         {{"ONEP", "ONEP"}, {"ONE", "ONEP"}, {"THR", "THR"}, {"THREE", "THR"}, {"LAST", "LAST"}}},
        {"PONS:OUTP", "1", Accepts::Switch},
        {"PONS:OLO", "CCUR", Accepts::Word, {{"CCUR", "CCUR"}, {"CVOL", "CVOL"}}},
        {"PONS:PHAS", "0", Accepts::Number},
        {"PONS:SENS", "INT", Accepts::Word, {{"INT", "INT"}, {"EXT", "EXT"}}},
        {"PONS:VOLT", "0", Accepts::Number},
        {"PONS:VOLT:MODE", "AC", Accepts::Word, {{"AC", "AC"}, {"DC", "DC"}, {"ACDC", "ACDC"}}},
        {"PONS:VRAN", "150", Accepts::Word,
         {{"150", "150"}, {"200", "200"}, {"300", "300"}, {"400", "400"}, {"250", "250"}, {"500", "500"}, {"156", "156"}, {"312", "312"}}},
        {"PONS:WGR", "0", Accepts::Integer},
    };
    return settings;
}

// The value a setting keeps for an argument; empty when it does not accept it.
std::string Accepted(const PowerOnSetting& setting, const std::string& args)
{
    switch (setting.accepts) {
    case Accepts::Switch: return SwitchValue(args);
    case Accepts::Word: {
        const std::string word = UpperText(args);
        auto it = std::find_if(setting.words.begin(), setting.words.end(), [&](const auto& w) { return w.first == word; });
        return it == setting.words.end() ? std::string() : it->second;
    }
    case Accepts::Number: return IsNumberText(args) ? args : std::string();
    case Accepts::Integer: return IsIntegerText(args) ? args : std::string();
    }
    return {};
}

} // namespace

void InstallPowerOnRows(SimSource& source)
{
    for (const PowerOnSetting& setting : Settings()) {
        source.AddCommand({.pattern = setting.header, .query = false,
                           .handler = [&setting](SimSource& s, const Command& c, std::string*) {
                               const std::string value = Accepted(setting, c.args);
                               if (value.empty()) return s.PushError(-224, "Illegal parameter value");
                               s.KeptRef(setting.header) = value;
                           }});
        source.AddCommand({.pattern = setting.header, .query = true,
                           .handler = [&setting](SimSource& s, const Command&, std::string* r) {
                               const std::string& value = s.KeptRef(setting.header);
                               *r = value.empty() ? setting.initial : value;
                           }});
    }
}

} // namespace zk::sim
