/*
 * Registers the avionics settings and test steps with a simulated source as table-driven commands.
 * InstallAvionicsRows turns a settings row into a set command and a query that share one stored
 * string, and a step into a command that only checks it came without a parameter. A set passes
 * through Accept, which tests the parameter by the row's kind and yields the text to store; the
 * query answers that text, or the row's initial value while the stored one is empty. The handlers
 * keep no values of their own: these live in the SimSource handed to them at the call.
 */
#include "simsource/avionics_rows.h"
#include "simsource/sim_source.h"
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace zk::sim {

namespace {

// Selects both the check in Accept and the stored form: Words are stored in upper case, the other
// kinds exactly as sent, so a Real set as "1.50" is answered "1.50".
enum class Kind { Words, Real, Integer, Text };

struct Setting {
    const char* pattern;  // SCPI form of the header
    const char* key;      // the short header the value is stored under
    const char* initial;  // the answer before the first set and after "*RST"
    Kind kind;
    // Written in upper case, because Accept raises the parameter before comparing; null for the
    // other kinds, which do not read it.
    const char* words;    // Kind::Words: the accepted words, "|"-separated (any letter case)
};

// The installed handlers hold references to these rows, so the table needs static storage to
// outlive the sources.
const Setting kSettings[] = {
    {"DO160:STANdard", "DO160:STAN", "RTCA", Kind::Words, "RTCA|RTCA2|EUR|EUROCAE|AIRB|AIRBUS"},
    {"DO160:GROup", "DO160:GRO", "ACF", Kind::Words, "ACF|ANF|AWF|1|2|3|N/A"},
    {"DO160:NORMal:VOLTage:MODulation", "DO160:NORM:VOLT:MOD", "1", Kind::Real, nullptr},
    {"DO160:NORMal:VOLTage:INTerruption", "DO160:NORM:VOLT:INT", "1", Kind::Integer, nullptr},
    {"DO160:NORMal:FREQuency:MODulation", "DO160:NORM:FREQ:MOD", "0.01", Kind::Real, nullptr},
    {"MIL704:VERSion", "MIL704:VERS", "E", Kind::Words, "D|E|F"},
    {"MIL704:FREQuency", "MIL704:FREQ", "400HZ", Kind::Words, "60HZ|400HZ|VFR"},
    {"MS704:FREQuency", "MS704:FREQ", "400", Kind::Words, "60|360|400|600|800"},
    {"MS704:GROUp", "MS704:GROU", "SAC", Kind::Words, "SAC|TAC|SVF|TVF|SXF"},
    {"MS704:REVision", "MS704:REV", "E", Kind::Words, "A|B|C|D|E|F"},
    {"MS704:STEP", "MS704:STEP", "SING", Kind::Words, "SING|CONT"},
    {"MS704:TEST:CONDition", "MS704:TEST:COND", "A", Kind::Text, nullptr},
};

// The test steps: each starts a step the instrument runs itself and takes no parameter.
const char* const kSteps[] = {
    "DO160:NORM:VOLT_FREQ:MAX", "DO160:NORM:VOLT_FREQ:MIN", "DO160:NORM:VOLT:UNB", "DO160:NORM:WAV:DIST",
    "DO160:NORM:VOLT:SURG", "DO160:NORM:FREQ:TRAN", "DO160:NORM:FREQ:VAR",
    "DO160:ABN:VOLT:MIN", "DO160:ABN:VOLT:MAX", "DO160:ABN:VOLT:OVER", "DO160:ABN:VOLT:UND", "DO160:ABN:VOLT:UNB",
    "DO160:ABN:FREQ:TRAN",
    "MIL704:SST:FREQ", "MIL704:SST:VOLT", "MIL704:SST:MOD", "MIL704:SST:UNB", "MIL704:SST:WAV", "MIL704:SST:FREQ:MOD",
    "MIL704:SST:PHAS",
    "MIL704:TRAN:VOLT", "MIL704:TRAN:VOLT:HIGH", "MIL704:TRAN:FREQ", "MIL704:TRAN:FREQ:HIGH",
    "MIL704:ABN:FREQ:OVER", "MIL704:ABN:FREQ", "MIL704:ABN:VOLT:OVER", "MIL704:ABN:VOLT",
    "MS704:SKIP", "MS704:TRAN",
    "MS704:NORM:SSL:NOM", "MS704:NORM:SSL:LOW", "MS704:NORM:SSL:HIGH", "MS704:NORM:SSL:UNB", "MS704:NORM:SSL:ALL",
    "MS704:NORM:VOLT:PHAS:DIFF", "MS704:NORM:VOLT:MOD", "MS704:NORM:VOLT:DIST:TOT", "MS704:NORM:VOLT:TRAN:OVER",
    "MS704:NORM:VOLT:TRAN:UND", "MS704:NORM:VOLT:TRAN:COMB", "MS704:NORM:VOLT:TRAN:ALL",
    "MS704:NORM:FREQ:MOD", "MS704:NORM:FREQ:TRAN:OVER", "MS704:NORM:FREQ:TRAN:UND", "MS704:NORM:FREQ:TRAN:COMB",
    "MS704:NORM:FREQ:TRAN:ALL",
    "MS704:ABN:FREQ:TRAN:OVER", "MS704:ABN:FREQ:TRAN:UND", "MS704:ABN:FREQ:TRAN:COMB", "MS704:ABN:FREQ:TRAN:ALL",
    "MS704:ABN:LIM:NOM", "MS704:ABN:LIM:LOW", "MS704:ABN:LIM:HIGH", "MS704:ABN:LIM:ALL",
    "MS704:ABN:VOLT:TRAN:OVER", "MS704:ABN:VOLT:TRAN:UND", "MS704:ABN:VOLT:TRAN:COMB", "MS704:ABN:VOLT:TRAN:ALL",
    "MS704:EMER:LIM:NOM", "MS704:EMER:LIM:LOW", "MS704:EMER:LIM:HIGH", "MS704:EMER:LIM:ALL",
    "MS704:POW:FAIL:COMB:ONE", "MS704:POW:FAIL:COMB:TWO", "MS704:POW:FAIL:THR", "MS704:POW:FAIL:COMB:ALL",
    "MS704:POW:FAIL:PHAS:REV",
};

std::string Upper(std::string_view text)
{
    std::string upper(text);
    // std::toupper is undefined for negative values other than EOF, and a plain char above ASCII
    // may be negative, hence the cast.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// Compares whole words: in "RTCA|RTCA2|EUR", "RTCA2" differs from the first word, which is dropped
// with its bar, and equals the second; "RTC" matches none.
bool IsWord(std::string_view words, const std::string& value)
{
    while (!words.empty()) {
        const size_t bar = words.find('|');
        // For the last word bar is npos and substr takes the whole rest, so it is compared before
        // the loop gives up.
        if (words.substr(0, bar) == value) return true;
        if (bar == std::string_view::npos) return false;
        words.remove_prefix(bar + 1);
    }
    return false;
}

// The stored form of a parameter, or false when the instrument refuses it.
bool Accept(const Setting& s, const std::string& args, std::string* stored)
{
    char* end = nullptr;
    switch (s.kind) {
    case Kind::Words:
        *stored = Upper(args);
        // The output is already written when the word is refused, so a caller may use it only on
        // true.
        return IsWord(s.words, *stored);
    case Kind::Real:
        std::strtod(args.c_str(), &end);
        *stored = args;
        // An end still at the start means no number was read; text left over refuses "0.5V", where
        // parsing stops at the V.
        return end != args.c_str() && *end == '\0';
    case Kind::Integer:
        std::strtol(args.c_str(), &end, 10);
        *stored = args;
        // A fraction is refused too: "2.5" stops at the point.
        return end != args.c_str() && *end == '\0';
    case Kind::Text:
        *stored = args;
        return true;
    }
    return false;
}

} // namespace

void InstallAvionicsRows(SimSource& source)
{
    for (const Setting& s : kSettings) {
        source.AddCommand({.pattern = s.pattern, .query = false,
                           .handler = [&s](SimSource& src, const Command& c, std::string*) {
                               std::string stored;
                               // Tested before Accept, so a Text setting, for which any text
                               // passes, still reports a missing parameter. Either error leaves
                               // the stored value as it was.
                               if (c.args.empty()) src.PushError(-109, "Missing parameter");
                               else if (!Accept(s, c.args, &stored)) src.PushError(-224, "Illegal parameter value");
                               else src.SettingRef(s.key) = stored;
                           }});
        source.AddCommand({.pattern = s.pattern, .query = true,
                           .handler = [&s](SimSource& src, const Command&, std::string* reply) {
                               // Empty means not set; the set command cannot store an empty
                               // string, since it refuses an empty parameter.
                               const std::string& value = src.SettingRef(s.key);
                               *reply = value.empty() ? s.initial : value;
                           }});
    }
    for (const char* step : kSteps)
        source.AddCommand({.pattern = step, .query = false,
                           .handler = [](SimSource& src, const Command& c, std::string*) {
                               if (!c.args.empty()) src.PushError(-108, "Parameter not allowed");
                           }});
    source.AddCommand({.pattern = "MS704:STATus", .query = true,
                       .handler = [](SimSource& src, const Command&, std::string* reply) {
                           const std::string& value = src.SettingRef("MS704:STAT");
                           *reply = value.empty() ? "IDLE" : value;
                       }});
}

} // namespace zk::sim
