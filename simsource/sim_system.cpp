// The simulated source's system commands: the configuration and limit queries, the running time,
// temperature, options, modules, date and time, the power-on status clear, saved states, the
// power-on reset, and an operation-complete query that answers after a delay the test sets.
// Values the test does not set are the defaults below; SetSetting under a query's header (without
// its "?") replaces what it answers.
#include "simsource/sim_source.h"
#include "simsource/sim_levels.h"
#include <cstdlib>

namespace zk::sim {

namespace {

// A query answering a stored value, else its default.
struct Answer {
    const char* pattern;
    const char* key;
    const char* initial;
};
constexpr Answer kAnswers[] = {
    {"SYSTem:ETIMe", "SYST:ETIM", "1234,5,6"},
    {"SYSTem:TEMPerature", "SYST:TEMP", "25.5"},
    // Option and configuration lists hold blanks as well as commas.
    {"SYSTem:CONFigure", "SYST:CONF", "NOUT 3,ADV,DO160 MIL704,LAN"},
    {"*OPT", "*OPT", "LANG,NOUT,ADV DO160,WHM,LAN"},
    {"SYSTem:VERSion", "SYST:VERS", "1999.0"},
    {"SYSTem:CHASsis", "SYST:CHAS", "1"},
    {"SYSTem:DATE", "SYST:DATE", "14/12/26"},
    {"SYSTem:TIME", "SYST:TIME", "22:30:00"},
    {"*PSC", "*PSC", "0"},
    // Up to 20 values each; a reply may hold zeros and repeats.
    // The limits the output levels are held to (sim_levels.h).
    {"LIMit:VOLTage:LOW", kLowVoltageRanges.key, kLowVoltageRanges.initial},
    {"LIMit:VOLTage:HIGH", kHighVoltageRanges.key, kHighVoltageRanges.initial},
    {"LIMit:PHASe", "LIM:PHAS", "120"},
    {"LIMit:CURRent", kMaxCurrent.key, kMaxCurrent.initial},
    {"LIMit:FREQuency:HIGH", kMaxFrequency.key, kMaxFrequency.initial},
    {"LIMit:FREQuency:LOW", kMinFrequency.key, kMinFrequency.initial},
    {"SYSTem:CONFigure:NOUTputs", "SYST:CONF:NOUT", "3"},
};

// The module words of every chassis; a query naming an address answers that chassis' word.
struct Modules {
    const char* pattern;
    const char* key;
    const char* initial;
};
constexpr Modules kModules[] = {
    {"SYSTem:CMODule", "SYST:CMOD", "3,0,7"},
    {"SYSTem:CMODule:STATus", "SYST:CMOD:STAT", "1,0,5"},
};

// A whole decimal number from 0 to limit - 1; -1 for anything else.
int Index(const std::string& text, int limit)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || end != text.c_str() + text.size() || v < 0 || v >= limit) return -1;
    return static_cast<int>(v);
}

// A SCPI string ("text", embedded quotes doubled) as its text; false when the argument is not one
// whole string.
bool Unquote(const std::string& args, std::string* text)
{
    if (args.size() < 2 || args.front() != '"' || args.back() != '"') return false;
    text->clear();
    for (size_t i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == '"') {
            if (i + 2 >= args.size() || args[i + 1] != '"') return false;
            ++i;
        }
        *text += args[i];
    }
    return true;
}

} // namespace

void SimSource::SetOperationCompleteDelay(unsigned ms)
{
    std::lock_guard guard(mutex_);
    opcDelayMs_ = ms;
}

void SimSource::InstallSystemRows()
{
    for (const Answer& a : kAnswers)
        AddCommand({.pattern = a.pattern, .query = true,
                    .handler = [a](SimSource& s, const Command&, std::string* r) { *r = s.SettingOr(a.key, a.initial); }});
    for (const Modules& m : kModules)
        AddCommand({.pattern = m.pattern, .query = true,
                    .handler = [m](SimSource& s, const Command& c, std::string* r) {
                        const std::string all = s.SettingOr(m.key, m.initial);
                        if (c.args.empty()) {
                            *r = all;
                            return;
                        }
                        // Addresses count from 1.
                        int address = Index(c.args, 100);
                        size_t start = 0;
                        while (address > 1 && start != std::string::npos) {
                            start = all.find(',', start);
                            if (start != std::string::npos) ++start;
                            --address;
                        }
                        if (address != 1 || start == std::string::npos) {
                            s.AnswerNothing();
                            return s.PushError(-222, "Data out of range");
                        }
                        *r = all.substr(start, all.find(',', start) - start);
                    }});
    for (const char* pattern : {"SYSTem:DATE", "SYSTem:TIME"}) {
        const std::string key = std::string(pattern) == "SYSTem:DATE" ? "SYST:DATE" : "SYST:TIME";
        AddCommand({.pattern = pattern, .query = false,
                    .handler = [key](SimSource& s, const Command& c, std::string*) {
                        std::string text;
                        if (!Unquote(c.args, &text)) return s.PushError(-151, "Invalid string data");
                        s.SettingRef(key) = text;
                    }});
    }
    AddCommand({.pattern = "*PSC", .query = false, .handler = [](SimSource& s, const Command& c, std::string*) {
                    if (c.args == "0" || c.args == "1") s.SettingRef("*PSC") = c.args;
                    else s.PushError(-224, "Illegal parameter value");
                }});
    AddCommand({.pattern = "SYSTem:CONFigure:NOUTputs", .query = false, .handler = [](SimSource& s, const Command& c, std::string*) {
                    if (c.args == "1" || c.args == "3") s.SettingRef("SYST:CONF:NOUT") = c.args;
                    else s.PushError(-224, "Illegal parameter value");
                }});
    // Saved states hold every output's settings.
    AddCommand({.pattern = "*SAV", .query = false, .handler = [](SimSource& s, const Command& c, std::string*) {
                    const int slot = Index(c.args, kStateSlots);
                    if (slot < 0) return s.PushError(-222, "Data out of range");
                    s.savedStates_[slot] = s.settings_;
                }});
    AddCommand({.pattern = "*RCL", .query = false, .handler = [](SimSource& s, const Command& c, std::string*) {
                    const int slot = Index(c.args, kStateSlots);
                    if (slot < 0) return s.PushError(-222, "Data out of range");
                    s.settings_ = s.savedStates_[slot];
                }});
    // As after switching on: settings, selection, error queue and event status cleared.
    AddCommand({.pattern = "DIAGnostic:RESet", .query = false, .handler = [](SimSource& s, const Command&, std::string*) {
                    s.settings_.clear();
                    s.ResetOutputSelection();
                    s.errors_.clear();
                    s.esr_ = 0;
                }});
    AddCommand({.pattern = "*OPC", .query = true, .handler = [](SimSource& s, const Command&, std::string* r) {
                    s.messageDelayMs_ += s.opcDelayMs_;
                    r->assign(1, '1');
                }});
}

} // namespace zk::sim
