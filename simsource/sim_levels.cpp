#include "simsource/sim_levels.h"
#include "simsource/sim_source.h"
#include "simsource/sim_text.h"
#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

namespace zk::sim {

namespace {

struct Range {
    double low;
    double high;
};

// The highest number of a comma-separated list; none when it holds no number.
std::optional<double> HighestOf(const std::string& list)
{
    std::optional<double> highest;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        std::string element = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        element.erase(0, element.find_first_not_of(' '));
        element.erase(element.find_last_not_of(' ') + 1);
        double value = 0.0;
        if (ParseNumberText(element, &value)) highest = highest ? std::max(*highest, value) : value;
        if (comma == std::string::npos) return highest;
        start = comma + 1;
    }
}

// A limit's value (of a list, its highest): as stored, else as initially; a test's limit that holds no
// number leaves the range as it was.
double LimitValue(const SimSource& s, const Limit& limit)
{
    return HighestOf(s.SettingOr(limit.key, "")).value_or(HighestOf(limit.initial).value_or(0.0));
}

Range VoltageRange(const SimSource& s)
{
    return {0.0, std::max(LimitValue(s, kLowVoltageRanges), LimitValue(s, kHighVoltageRanges))};
}
Range FrequencyRange(const SimSource& s) { return {LimitValue(s, kMinFrequency), LimitValue(s, kMaxFrequency)}; }
Range CurrentRange(const SimSource& s) { return {0.0, LimitValue(s, kMaxCurrent)}; }

// A number as the source's other queries answer one: the shortest text that reads back the same,
// whatever the process's locale.
std::string NumberText(double value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::string StartVoltage(const SimSource&) { return NumberText(kStartVoltage); }
std::string MaximumCurrent(const SimSource& s) { return NumberText(CurrentRange(s).high); }

struct Level {
    const char* pattern;
    const char* key;
    Range (*range)(const SimSource&);
    // The query's answer before the first write; null: no query row here (the stored text, or nothing).
    std::string (*initial)(const SimSource&);
};
constexpr Level kLevels[] = {
    {"VOLTage", "VOLT", VoltageRange, StartVoltage},
    {"VOLTage:TRIGgered", "VOLT:TRIG", VoltageRange, nullptr},
    // "FREQ?" has its own row, which also answers the limits (sim_phases.cpp).
    {"FREQuency", "FREQ", FrequencyRange, nullptr},
    {"FREQuency:TRIGgered", "FREQ:TRIG", FrequencyRange, nullptr},
    {"CURRent", "CURR", CurrentRange, MaximumCurrent},
};

} // namespace

void InstallLevelRows(SimSource& source)
{
    // A query without a row here answers the stored text, or nothing before the first write.
    for (const Level& level : kLevels) {
        source.AddCommand({.pattern = level.pattern, .query = false,
                           .handler = [&level](SimSource& s, const Command& c, std::string*) {
                               if (c.args.empty()) return s.PushError(-109, "Missing parameter");
                               double value = 0.0;
                               if (!ParseNumberText(c.args, &value)) return s.PushError(-104, "Data type error");
                               const Range range = level.range(s);
                               if (value < range.low || value > range.high) return s.PushError(-222, "Data out of range");
                               s.SettingRef(level.key) = c.args;
                           }});
        if (!level.initial) continue;
        source.AddCommand({.pattern = level.pattern, .query = true,
                           .handler = [&level](SimSource& s, const Command&, std::string* r) {
                               *r = s.SettingOr(level.key, level.initial(s));
                           }});
    }
}

} // namespace zk::sim
