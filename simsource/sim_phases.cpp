#include "simsource/sim_phases.h"
#include "simsource/sim_source.h"
#include <algorithm>
#include <cctype>

namespace zk::sim {

namespace {

// The argument of a query that asks for a limit: "MIN" or "MAX" in either form, any case; else empty.
std::string LimitWord(const std::string& args)
{
    if (KeywordMatches("MINimum", args)) return "MIN";
    if (KeywordMatches("MAXimum", args)) return "MAX";
    return {};
}

// A query of a stored setting with an optional limit argument: the limit under "<key>:MIN|MAX", else
// the stored value, else the source's value at power-on.
CommandHandler LimitQuery(std::string key, std::string minimum, std::string maximum, std::string fallback)
{
    return [=](SimSource& s, const Command& c, std::string* r) {
        const std::string limit = LimitWord(c.args);
        if (limit == "MIN" && !minimum.empty()) *r = s.SettingOr(key + ":MIN", minimum);
        else if (limit == "MAX" && !maximum.empty()) *r = s.SettingOr(key + ":MAX", maximum);
        else if (!c.args.empty()) s.PushError(-224, "Illegal parameter value");
        else *r = s.SettingOr(key, fallback);
    };
}

} // namespace

void InstallPhaseRows(SimSource& source)
{
    source.AddCommand({.pattern = "VOLTage:PROTection", .query = true, .handler = LimitQuery("VOLT:PROT", "", "600", "500")});
    source.AddCommand({.pattern = "FREQuency", .query = true, .handler = LimitQuery("FREQ", "16", "819.05", "60")});
}

} // namespace zk::sim
