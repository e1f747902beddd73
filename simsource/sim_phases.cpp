#include "simsource/sim_phases.h"
#include "simsource/sim_source.h"

namespace zk::sim {

void InstallPhaseRows(SimSource& source)
{
    // The stored frequency, or one of the source's frequency limits (instrument-wide, as the limit
    // queries answer them).
    source.AddCommand({.pattern = "FREQuency", .query = true, .handler = [](SimSource& s, const Command& c, std::string* r) {
                           if (c.args.empty()) *r = s.SettingOr("FREQ", "60");
                           else if (KeywordMatches("MINimum", c.args)) *r = s.SettingOr("LIM:FREQ:LOW", "16");
                           else if (KeywordMatches("MAXimum", c.args)) *r = s.SettingOr("LIM:FREQ:HIGH", "1000");
                           else {
                               s.AnswerNothing();
                               s.PushError(-224, "Illegal parameter value");
                           }
                       }});
}

} // namespace zk::sim
