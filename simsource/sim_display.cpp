// What the simulated source knows of its front-panel display: on or off, the normal functions or a
// text, and the text, a quoted string kept as its characters and answered quoted again. These are
// present settings: "*RST" brings the defaults back.
#include "simsource/sim_source.h"
#include "simsource/sim_text.h"
#include "simsource/system_rows.h"

namespace zk::sim {

void InstallDisplayRows(SimSource& source)
{
    source.AddCommand({.pattern = "DISPlay", .query = false, .handler = [](SimSource& s, const Command& c, std::string*) {
                           const std::string value = SwitchValue(c.args);
                           if (value.empty()) return s.PushError(-224, "Illegal parameter value");
                           s.SettingRef("DISP") = value;
                       }});
    source.AddCommand({.pattern = "DISPlay", .query = true,
                       .handler = [](SimSource& s, const Command&, std::string* r) { *r = s.SettingOr("DISP", "1"); }});
    source.AddCommand({.pattern = "DISPlay:MODE", .query = false, .handler = [](SimSource& s, const Command& c, std::string*) {
                           const std::string word = UpperText(c.args);
                           if (word != "NORM" && word != "TEXT") return s.PushError(-224, "Illegal parameter value");
                           s.SettingRef("DISP:MODE") = word;
                       }});
    source.AddCommand({.pattern = "DISPlay:MODE", .query = true,
                       .handler = [](SimSource& s, const Command&, std::string* r) { *r = s.SettingOr("DISP:MODE", "NORM"); }});
    // The text is kept as its quoted answer, so an empty text is a text and not an unset one.
    source.AddCommand({.pattern = "DISPlay:TEXT", .query = false, .handler = [](SimSource& s, const Command& c, std::string*) {
                           const std::optional<std::string> text = ParseQuoted(c.args);
                           if (!text) return s.PushError(-151, "Invalid string data");
                           s.SettingRef("DISP:TEXT") = Quoted(*text);
                       }});
    source.AddCommand({.pattern = "DISPlay:TEXT", .query = true,
                       .handler = [](SimSource& s, const Command&, std::string* r) { *r = s.SettingOr("DISP:TEXT", "\"\""); }});
}

} // namespace zk::sim
