/*
 * Adds the rows that answer the frequency query and that set and answer the mode words, the DC
 * level and offset, and the protection level. A write checks its argument first, pushes an error
 * and returns if it does not fit, and otherwise stores text under a short key; the matching query
 * reads that key back or answers a default. Settings go through SettingRef and SettingOr, while
 * the protection maximum is a kept value, so a reset clears the first and not the second.
 */
#include "simsource/sim_phases.h"
#include "simsource/sim_levels.h"
#include "simsource/sim_source.h"
#include "simsource/sim_text.h"
#include <algorithm>
#include <charconv>
#include <vector>

namespace zk::sim {

namespace {

// Read afresh on each use, so a changed maximum counts at once. A kept text that is empty or no
// number falls back to 600.
double MaxProtection(SimSource& s)
{
    double value = kDefaultMaxProtection;
    const std::string& kept = s.KeptRef(kMaxProtectionKey);
    return kept.empty() || !ParseNumberText(kept, &value) ? kDefaultMaxProtection : value;
}

// A per-output setting of words, answered with its value after "*RST" until set.
struct WordSetting {
    const char* pattern;
    const char* key;
    const char* initial;
    std::vector<std::string> words;
};

// A per-output number, answered with its value after "*RST" until set.
struct NumberSetting {
    const char* pattern;
    const char* key;
    const char* initial;
};

} // namespace

void InstallPhaseRows(SimSource& source)
{
    // The stored frequency, or one of the source's frequency limits (instrument-wide, as the limit
    // queries answer them).
    source.AddCommand({.pattern = "FREQuency", .query = true, .handler = [](SimSource& s, const Command& c, std::string* r) {
                           // Only the query is added here; the write, with its range check, is a
                           // row of sim_levels.cpp that stores under the same "FREQ" key.
                           if (c.args.empty()) *r = s.SettingOr("FREQ", "60");
                           else if (KeywordMatches("MINimum", c.args)) *r = s.SettingOr(kMinFrequency.key, kMinFrequency.initial);
                           else if (KeywordMatches("MAXimum", c.args)) *r = s.SettingOr(kMaxFrequency.key, kMaxFrequency.initial);
                           else {
                               s.AnswerNothing();
                               s.PushError(-224, "Illegal parameter value");
                           }
                       }});

    // Static because the handlers below hold references to these elements and run long after this
    // function has returned.
    static const WordSetting kWords[] = {
        {"FREQuency:MODE", "FREQ:MODE", "FIX", {"FIX", "STEP", "PULS", "LIST", "SENS", "EXT"}},
        {"FREQuency:SLEW:MODE", "FREQ:SLEW:MODE", "FIX", {"FIX", "STEP", "PULS", "LIST"}},
        {"VOLTage:MODE", "VOLT:MODE", "FIX", {"FIX", "STEP", "PULS", "LIST"}},
        {"VOLTage:SLEW:MODE", "VOLT:SLEW:MODE", "FIX", {"FIX", "STEP", "PULS", "LIST"}},
        {"SOURce:LIST:MODE", "SOUR:LIST:MODE", "EOT", {"EOT", "CONT"}},
    };
    for (const WordSetting& w : kWords) {
        source.AddCommand({.pattern = w.pattern, .query = false, .handler = [&w](SimSource& s, const Command& c, std::string*) {
                               const std::string word = UpperText(c.args);
                               // The whole word must equal a listed one: "fix" is stored as "FIX",
                               // but "FIXED" is refused.
                               if (std::find(w.words.begin(), w.words.end(), word) == w.words.end())
                                   return s.PushError(-224, "Illegal parameter value");
                               s.SettingRef(w.key) = word;
                           }});
        source.AddCommand({.pattern = w.pattern, .query = true, .handler = [&w](SimSource& s, const Command&, std::string* r) {
                               *r = s.SettingOr(w.key, w.initial);
                           }});
    }
    static const NumberSetting kNumbers[] = {
        {"VOLTage:DC", "VOLT:DC", "0"},
        {"VOLTage:OFFSet", "VOLT:OFFS", "0"},
    };
    for (const NumberSetting& n : kNumbers) {
        source.AddCommand({.pattern = n.pattern, .query = false, .handler = [&n](SimSource& s, const Command& c, std::string*) {
                               // The number is parsed only as a check. The text is stored as sent,
                               // so "1.50" is answered as "1.50", and no range applies here.
                               double value = 0;
                               if (!ParseNumberText(c.args, &value)) return s.PushError(-104, "Data type error");
                               s.SettingRef(n.key) = c.args;
                           }});
        source.AddCommand({.pattern = n.pattern, .query = true, .handler = [&n](SimSource& s, const Command&, std::string* r) {
                               *r = s.SettingOr(n.key, n.initial);
                           }});
    }

    // The protection level of the addressed output: at the maximum until set, and again after "*RST";
    // a level outside 0 to the maximum is out of range.
    source.AddCommand({.pattern = "VOLTage:PROTection", .query = false, .handler = [](SimSource& s, const Command& c, std::string*) {
                           double value = 0;
                           if (!ParseNumberText(c.args, &value)) return s.PushError(-104, "Data type error");
                           // Both ends are allowed: with the default maximum, 0 and 600 pass and
                           // 600.5 is refused. The error must come before the store, because a
                           // coupled write stops at the first error and counts on no output having
                           // changed.
                           if (value < 0 || value > MaxProtection(s)) return s.PushError(-222, "Data out of range");
                           s.SettingRef("VOLT:PROT") = c.args;
                       }});
    source.AddCommand({.pattern = "VOLTage:PROTection", .query = true, .handler = [](SimSource& s, const Command& c, std::string* r) {
                           char text[32];
                           const double maximum = MaxProtection(s);
                           // to_chars adds no terminating null, so the string is built from the
                           // two pointers; 600.0 becomes "600".
                           const auto end = std::to_chars(text, text + sizeof text, maximum).ptr;
                           if (KeywordMatches("MAXimum", c.args)) *r = std::string(text, end);
                           else if (c.args.empty()) *r = s.SettingOr("VOLT:PROT", std::string(text, end));
                           else {
                               s.AnswerNothing();
                               s.PushError(-224, "Illegal parameter value");
                           }
                       }});
}

} // namespace zk::sim
