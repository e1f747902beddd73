// What the simulated source knows of the output: each setting keeps the last value it accepted and
// answers its default until then (and again after "*RST"); a value it does not accept is a
// parameter error on the error queue, the setting unchanged. Lists answer their points as sent.
// The waveform store outlives "*RST", as an instrument's waveform memory does.
#include "simsource/output_rows.h"
#include "simsource/sim_source.h"
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

namespace zk::sim {
namespace {

// The cast to unsigned char is needed because std::toupper is undefined for the negative values a
// plain char can have.
std::string Upper(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text)
{
    // A text of blanks alone has no first character to find and gives an empty string. In "  a b "
    // the first is at 2 and the last at 4, so 4 - 2 + 1 = 3 characters remain and the inner blank
    // is kept.
    const size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return text.substr(b, text.find_last_not_of(" \t") - b + 1);
}

// The comma-separated elements of an argument text, each trimmed; none for an empty text.
std::vector<std::string> Elements(const std::string& args)
{
    std::vector<std::string> elements;
    // Without this check an empty text would count as one empty element, and the "POINts" query of
    // an empty list would answer 1.
    if (Trim(args).empty()) return elements;
    size_t start = 0;
    // Empty places are kept as empty elements: "1,,2" gives three and "1," gives two. The callers
    // rely on this to notice a missing value.
    for (;;) {
        const size_t comma = args.find(',', start);
        elements.push_back(Trim(args.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) return elements;
        start = comma + 1;
    }
}

// The reverse of Elements for trimmed elements: splitting the joined text gives the same points
// again.
std::string Join(const std::vector<std::string>& elements, const char* separator = ",")
{
    std::string text;
    for (size_t i = 0; i < elements.size(); ++i) text.append(i ? separator : "").append(elements[i]);
    return text;
}

bool IsNumber(const std::string& text)
{
    // For an empty text strtod stops where it began, which is also the end, so the comparison
    // below would pass it as a number.
    if (text.empty()) return false;
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    // The conversion must use up the whole text: "1e-3" passes, "5V" stops at the "V" and fails.
    return end == text.c_str() + text.size();
}

// Works as IsNumber does, with the same need for the check on empty text. "2.5" fails because
// strtol stops at the point.
bool IsInteger(const std::string& text)
{
    if (text.empty()) return false;
    char* end = nullptr;
    std::strtol(text.c_str(), &end, 10);
    return end == text.c_str() + text.size();
}

// A waveform name as the instrument takes it: a letter, then letters, digits or "_".
bool IsWaveformName(const std::string& name)
{
    // The empty test comes first, as name[0] is only worth looking at when there is a character.
    // Names may have 1 to 12 characters.
    if (name.empty() || name.size() > 12 || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// The waveform memory: the fixed shapes first, then the user waveforms in the order defined.
struct WaveformStore {
    // The name is held in upper case. Only the number of points is kept, not their values; it
    // stays 0 until "TRACe:DATA" sends some.
    struct Waveform {
        std::string name;
        bool fixed;
        size_t points;
    };
    std::vector<Waveform> waveforms{{"SINUSOID", true, 0}, {"CSINUSOID", true, 0}, {"SQUARE", true, 0}};

    // Finds a name in either case, as the stored names are upper case and the key is made so. The
    // pointer leads into the vector, so it must not be used after a waveform is added or erased.
    // Null means there is no such waveform.
    Waveform* Find(const std::string& name)
    {
        const std::string key = Upper(name);
        for (Waveform& w : waveforms)
            if (w.name == key) return &w;
        return nullptr;
    }
    // The fixed shapes are left out, so they take nothing from the kUserWaveforms places.
    size_t UserCount() const
    {
        return static_cast<size_t>(std::count_if(waveforms.begin(), waveforms.end(), [](const Waveform& w) { return !w.fixed; }));
    }
};

// Returns nothing, so that a handler can report the error and leave in one statement.
void IllegalValue(SimSource& s) { s.PushError(-224, "Illegal parameter value"); }

// One setting: its command header, the key it is kept under, its default and what it accepts.
enum class Accepts { Switch, Word, Number, Waveform };
// The default must not be empty, because an empty stored value stands for "not set". The words
// must be upper case, because Accepted compares them with the argument in upper case.
struct Setting {
    const char* pattern;
    const char* key;
    const char* initial;
    Accepts accepts;
    std::vector<std::string> words;  // Accepts::Word
};

// The table is static because the handlers keep references to its elements; it has to outlive them
// and must not change once they are installed.
const std::vector<Setting>& Settings()
{
    static const std::vector<Setting> settings = {
        {"OUTPut", "OUTP", "0", Accepts::Switch, {}},
        {"OUTPut:DFI", "OUTP:DFI", "0", Accepts::Switch, {}},
        {"OUTPut:DFI:SOURce", "OUTP:DFI:SOUR", "OFF", Accepts::Word, {"QUES", "OPER", "ESB", "RQS", "OFF"}},
        {"OUTPut:PON", "OUTP:PON", "RST", Accepts::Word, {"RST", "RCL0"}},
        {"OUTPut:PROTection:DELay", "OUTP:PROT:DEL", "0.1", Accepts::Number, {}},
        {"OUTPut:RI:MODE", "OUTP:RI:MODE", "OFF", Accepts::Word, {"LATC", "LIVE", "OFF"}},
        {"OUTPut:TTLTrg", "OUTP:TTLT", "0", Accepts::Switch, {}},
        {"OUTPut:TTLTrg:MODE", "OUTP:TTLT:MODE", "TRIG", Accepts::Word, {"TRIG", "FSTR"}},
        {"OUTPut:TTLTrg:SOURce", "OUTP:TTLT:SOUR", "BOT", Accepts::Word, {"BOT", "EOT", "LIST"}},
        {"MODE", "MODE", "AC", Accepts::Word, {"AC", "DC", "ACDC"}},
        {"FUNCtion", "FUNC", "SINUSOID", Accepts::Waveform, {}},
        {"FUNCtion:TRIGgered", "FUNC:TRIG", "CSINUSOID", Accepts::Waveform, {}},
        {"FUNCtion:MODE", "FUNC:MODE", "FIX", Accepts::Word, {"FIX", "STEP", "PULS", "LIST"}},
        {"FUNCtion:CSINusoid", "FUNC:CSIN", "100", Accepts::Number, {}},
        {"LIST:COUNt", "LIST:COUN", "1", Accepts::Number, {}},
        {"LIST:STEP", "LIST:STEP", "AUTO", Accepts::Word, {"ONCE", "AUTO"}},
    };
    return settings;
}

// The value a setting keeps for an argument; empty when it does not accept it.
std::string Accepted(const Setting& setting, WaveformStore& store, const std::string& args)
{
    // Words, switches and waveform names are judged in upper case, so "on" and "ON" are the same.
    const std::string word = Upper(args);
    switch (setting.accepts) {
    case Accepts::Switch:
        // Both spellings are kept as a digit, so a switch set with "ON" is answered as "1".
        if (word == "1" || word == "ON") return "1";
        if (word == "0" || word == "OFF") return "0";
        return {};
    case Accepts::Word:
        return std::find(setting.words.begin(), setting.words.end(), word) != setting.words.end() ? word : std::string();
    case Accepts::Number:
        // The repeat count is a whole number; the others are reals.
        if (std::string(setting.key) == "LIST:COUN") return IsInteger(args) ? args : std::string();
        // A number is kept as the text that was sent: "0.50" is answered as "0.50".
        return IsNumber(args) ? args : std::string();
    case Accepts::Waveform:
        // A shape is accepted only if the store holds it at this moment, so a user waveform has to
        // be defined before "FUNCtion" can select it.
        return store.Find(args) ? word : std::string();
    }
    return {};
}

void InstallSettings(SimSource& source, const std::shared_ptr<WaveformStore>& store)
{
    for (const Setting& setting : Settings()) {
        // The setting is captured by reference into the static table, while the store is captured
        // as a shared pointer, which keeps it alive as long as the handler.
        source.AddCommand({.pattern = setting.pattern, .query = false,
                           .handler = [&setting, store](SimSource& s, const Command& c, std::string*) {
                               const std::string value = Accepted(setting, *store, c.args);
                               // The stored value is replaced only after the check, so a refused
                               // argument leaves the earlier one in force.
                               if (value.empty()) return IllegalValue(s);
                               s.SettingRef(setting.key) = value;
                           }});
        source.AddCommand({.pattern = setting.pattern, .query = true,
                           .handler = [&setting](SimSource& s, const Command&, std::string* r) {
                               // An empty value means not set, or cleared since, and the default
                               // is answered in its place: "OUTPut:PROTection:DELay" gives 0.1
                               // until a number is accepted.
                               const std::string& value = s.SettingRef(setting.key);
                               *r = value.empty() ? setting.initial : value;
                           }});
    }
    // Accepted without effect, since no protection trip is modelled here that it could clear.
    source.AddCommand({.pattern = "OUTPut:PROTection:CLEar", .query = false,
                       .handler = [](SimSource&, const Command&, std::string*) {}});
}

// One transient list: its header under "SOURce:LIST" and what its points must be.
struct List {
    const char* node;  // the nodes after "SOURce:LIST:"
    const char* key;
    // Chooses the check in InstallLists: any number, the name of a stored waveform, or "0" or "1".
    enum { Numbers, Shapes, Switches } points;
};

void InstallLists(SimSource& source, const std::shared_ptr<WaveformStore>& store)
{
    // Static for the same reason as the settings table: the handlers refer to its elements after
    // this function has returned.
    static const List lists[] = {
        {"DWELl", "SOUR:LIST:DWEL", List::Numbers},         {"FREQuency", "SOUR:LIST:FREQ", List::Numbers},
        {"FREQuency:SLEW", "SOUR:LIST:FREQ:SLEW", List::Numbers}, {"PHASe", "SOUR:LIST:PHAS", List::Numbers},
        {"VOLTage", "SOUR:LIST:VOLT", List::Numbers},       {"VOLTage:SLEW", "SOUR:LIST:VOLT:SLEW", List::Numbers},
        {"SHAPe", "SOUR:LIST:SHAP", List::Shapes},          {"TTLTrg", "SOUR:LIST:TTLT", List::Switches},
    };
    for (const List& list : lists) {
        const std::string pattern = std::string("SOURce:LIST:") + list.node;
        source.AddCommand({.pattern = pattern, .query = false,
                           .handler = [&list, store](SimSource& s, const Command& c, std::string*) {
                               // The points are checked in a local copy and stored only when all
                               // of them pass, so one bad point in the middle leaves the previous
                               // list whole. An empty argument has no points to fail and stores an
                               // empty list.
                               std::vector<std::string> points = Elements(c.args);
                               for (std::string& p : points) {
                                   const bool ok = list.points == List::Numbers ? IsNumber(p)
                                                   : list.points == List::Shapes ? store->Find(p) != nullptr
                                                                                 : (p == "0" || p == "1");
                                   if (!ok) return IllegalValue(s);
                                   // Shape names are stored in upper case, as in the waveform
                                   // store: "sinusoid, square" is kept as "SINUSOID,SQUARE".
                                   if (list.points == List::Shapes) p = Upper(p);
                               }
                               s.SettingRef(list.key) = Join(points);
                           }});
        source.AddCommand({.pattern = pattern, .query = true,
                           .handler = [&list](SimSource& s, const Command&, std::string* r) { *r = s.SettingRef(list.key); }});
        // The count comes from splitting the stored text again, so it cannot drift from the list
        // itself; a list that was never set answers 0.
        source.AddCommand({.pattern = pattern + ":POINts", .query = true,
                           .handler = [&list](SimSource& s, const Command&, std::string* r) {
                               *r = std::to_string(Elements(s.SettingRef(list.key)).size());
                           }});
    }
}

void InstallWaveformStore(SimSource& source, const std::shared_ptr<WaveformStore>& store)
{
    source.AddCommand({.pattern = "TRACe:DEFine", .query = false,
                       .handler = [store](SimSource& s, const Command& c, std::string*) {
                           // The checks run from the name to the store: a malformed name is
                           // reported first, then a name already taken, fixed shapes included, and
                           // only then a full memory. Defining an existing name while the memory
                           // is full therefore answers -221, not -225.
                           if (!IsWaveformName(c.args)) return IllegalValue(s);
                           if (store->Find(c.args)) return s.PushError(-221, "Settings conflict; waveform already defined");
                           if (store->UserCount() >= static_cast<size_t>(kUserWaveforms))
                               return s.PushError(-225, "Out of memory; waveform memory full");
                           // The new waveform goes to the end, which keeps the fixed shapes first
                           // and the catalog in the order of definition.
                           store->waveforms.push_back({Upper(c.args), false, 0});
                       }});
    source.AddCommand({.pattern = "TRACe:DATA", .query = false,
                       .handler = [store](SimSource& s, const Command& c, std::string*) {
                           const std::vector<std::string> elements = Elements(c.args);
                           // The first element is the name and the rest are its points. Without
                           // any element there is no name to look up, and the null pointer leads
                           // to the same error as an unknown name.
                           WaveformStore::Waveform* w = elements.empty() ? nullptr : store->Find(elements[0]);
                           if (!w || w->fixed) return IllegalValue(s);
                           // "NAME" alone and "NAME," both count as missing data. An empty place
                           // among several points, as in "NAME,1,,2", is a data type error
                           // instead, because IsNumber refuses it.
                           if (elements.size() < 2 || (elements.size() == 2 && elements[1].empty()))
                               return s.PushError(-109, "Missing parameter");
                           for (size_t i = 1; i < elements.size(); ++i)
                               if (!IsNumber(elements[i])) return s.PushError(-104, "Data type error");
                           // Set after all points have passed, so a refused command keeps the
                           // earlier count. The name is not a point: "NAME,0,1,0" gives 4 - 1 = 3.
                           w->points = elements.size() - 1;
                       }});
    source.AddCommand({.pattern = "TRACe:DELete", .query = false,
                       .handler = [store](SimSource& s, const Command& c, std::string*) {
                           const WaveformStore::Waveform* w = store->Find(c.args);
                           if (!w) return IllegalValue(s);
                           // A fixed shape does exist, so deleting it is reported as a conflict
                           // and not as an unknown name.
                           if (w->fixed) return s.PushError(-221, "Settings conflict; fixed waveform");
                           // Subtracting the start of the array turns the pointer from Find into
                           // an index, which gives the iterator erase needs. The pointer must not
                           // be used after this.
                           store->waveforms.erase(store->waveforms.begin() + (w - store->waveforms.data()));
                       }});
    source.AddCommand({.pattern = "TRACe:DELete:ALL", .query = false,
                       .handler = [store](SimSource&, const Command&, std::string*) {
                           // Only the user waveforms go. The fixed shapes have to stay, as they
                           // are created once with the store and no command can define them as
                           // fixed again.
                           std::erase_if(store->waveforms, [](const WaveformStore::Waveform& w) { return !w.fixed; });
                       }});
    source.AddCommand({.pattern = "TRACe:CATalog", .query = true,
                       .handler = [store](SimSource&, const Command&, std::string* r) {
                           std::vector<std::string> names;
                           // Each name is quoted on its own; before any definition the reply is
                           // "SINUSOID","CSINUSOID","SQUARE" with the quotes included.
                           for (const WaveformStore::Waveform& w : store->waveforms) names.push_back('"' + w.name + '"');
                           *r = Join(names);
                       }});
}

} // namespace

void InstallOutputRows(SimSource& source)
{
    // The three installers share one store, so a name defined through "TRACe:DEFine" is at once
    // valid for "FUNCtion" and for the shape list. Each call makes a new store, so two sources do
    // not see each other's waveforms, and the handlers that hold it keep it alive.
    auto store = std::make_shared<WaveformStore>();
    InstallSettings(source, store);
    InstallLists(source, store);
    InstallWaveformStore(source, store);
}

} // namespace zk::sim
