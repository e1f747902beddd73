// The simulated source's outputs: which output a command addresses ("INST:SEL", "INST:NSEL"), the
// coupling ("INST:COUP"), and where each output keeps its settings. Output 1 keeps a setting under
// its header; outputs 2 and 3 under "<header>@<n>", so "*RST" clearing the settings clears them all.
// The frequency is one for all outputs, kept under its header alone.
#include "simsource/sim_source.h"
#include <algorithm>
#include <cctype>
#include <iterator>
#include <utility>

namespace zk::sim {

namespace {

// The models that select an output by its name ("INST:SEL OUTP2"); every other model selects by
// number ("INST:NSEL 2").
constexpr const char* kSelectByName[] = {"1853eY", "951e", "951eY", "1201e", "1201eY", "1853e", "4101eYC", "1851e", "1851eY"};

// The model field of an identity ("maker,model,serial,firmware").
std::string ModelOf(const std::string& identity)
{
    const size_t first = identity.find(',');
    if (first == std::string::npos) return {};
    const size_t second = identity.find(',', first + 1);
    return identity.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

// The subsystems whose state is the instrument's, not an output's; "*" commands and the source's
// own bookkeeping ("_...") too.
constexpr const char* kInstrumentWide[] = {"SYSTem", "INSTrument", "STATus", "TRACe", "TRIGger", "INITiate", "ABORt",
                                           "DIAGnostic", "CALibration", "DISPlay", "LIMit", "MEMory", "MS704", "WHM",
                                           "MEASure", "FETCh", "SENSe"};

// The output settings that the outputs share: the outputs of one source run at one frequency, which
// the driver sets without selecting an output (its triggered value, mode and slew stay per output).
constexpr const char* kSharedByTheOutputs[] = {"FREQuency"};

bool IsOutputSetting(const std::string& canonical)
{
    if (canonical.empty() || canonical[0] == '*' || canonical[0] == '_') return false;
    const size_t colon = canonical.find(':');
    const std::string root = canonical.substr(0, colon);
    if (colon == std::string::npos && std::any_of(std::begin(kSharedByTheOutputs), std::end(kSharedByTheOutputs),
                                                  [&](const char* pattern) { return KeywordMatches(pattern, root); }))
        return false;
    return std::none_of(std::begin(kInstrumentWide), std::end(kInstrumentWide),
                        [&](const char* pattern) { return KeywordMatches(pattern, root); });
}

// An output number 1 to kOutputs from its text ("2", or "OUTP2" when named); 0 for anything else.
int OutputNumber(std::string text, bool named)
{
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (named) {
        if (text.compare(0, 4, "OUTP") != 0) return 0;
        text.erase(0, 4);
    }
    if (text.size() != 1 || text[0] < '1' || text[0] >= '1' + SimSource::kOutputs) return 0;
    return text[0] - '0';
}

} // namespace

std::string SimSource::OutputKey(const std::string& canonical) const
{
    if (selected_ == 1 || !IsOutputSetting(canonical)) return canonical;
    return canonical + '@' + std::to_string(selected_);
}

void SimSource::ResetOutputSelection()
{
    selected_ = 1;
    coupled_ = false;
}

void SimSource::RunOnAddressedOutputs(const Command& command, const std::function<void()>& run)
{
    const std::string canonical = Canonical(command.header);
    if (coupled_ && command.query && !KeywordMatches("INSTrument", canonical.substr(0, canonical.find(':')))) {
        // Coupled outputs are written together: a query (a setting's, a measurement's) answers the first.
        const int selected = std::exchange(selected_, 1);
        run();
        selected_ = selected;
        return;
    }
    if (command.query || !coupled_ || !IsOutputSetting(canonical)) return run();
    // A value one output refuses, every output refuses: the first refusal ends the write with one
    // error and no output changed.
    const int selected = selected_;
    const size_t errors = errorsPushed_;
    for (int output = 1; output <= kOutputs && errorsPushed_ == errors; ++output) {
        selected_ = output;
        run();
    }
    selected_ = selected;
}

std::string SimSource::OutputSetting(int output, const std::string& header) const
{
    std::lock_guard guard(mutex_);
    std::string key = Canonical(header);
    if (output != 1 && IsOutputSetting(key)) key += '@' + std::to_string(output);
    const auto it = settings_.find(key);
    return it == settings_.end() ? std::string() : it->second;
}

void SimSource::SelectOutput(int output)
{
    std::lock_guard guard(mutex_);
    if (output >= 1 && output <= kOutputs) selected_ = output;
}

void SimSource::SetOutputsCoupled(bool coupled)
{
    std::lock_guard guard(mutex_);
    coupled_ = coupled;
}

void SimSource::InstallOutputSelectionRows()
{
    auto selectsByName = [](const SimSource& s) {
        const std::string model = ModelOf(s.identity_);
        return std::any_of(std::begin(kSelectByName), std::end(kSelectByName), [&](const char* m) { return model == m; });
    };
    // One selection form per model: the other form is a header this instrument does not know.
    for (const bool named : {true, false}) {
        const char* pattern = named ? "INSTrument:SELect" : "INSTrument:NSELect";
        AddCommand({.pattern = pattern, .query = false,
                    .handler = [=](SimSource& s, const Command& c, std::string*) {
                        if (selectsByName(s) != named) return s.PushError(-113, "Undefined header");
                        const int output = OutputNumber(c.args, named);
                        if (output == 0) return s.PushError(-224, "Illegal parameter value");
                        s.selected_ = output;
                    }});
        AddCommand({.pattern = pattern, .query = true,
                    .handler = [=](SimSource& s, const Command&, std::string* r) {
                        if (selectsByName(s) != named) {
                            s.AnswerNothing();
                            return s.PushError(-113, "Undefined header");
                        }
                        *r = (named ? "OUTP" : "") + std::to_string(s.selected_);
                    }});
    }
    AddCommand({.pattern = "INSTrument:COUPle", .query = false,
                .handler = [](SimSource& s, const Command& c, std::string*) {
                    if (KeywordMatches("ALL", c.args)) s.coupled_ = true;
                    else if (KeywordMatches("NONE", c.args)) s.coupled_ = false;
                    else s.PushError(-224, "Illegal parameter value");
                }});
    AddCommand({.pattern = "INSTrument:COUPle", .query = true,
                .handler = [](SimSource& s, const Command&, std::string* r) { *r = s.coupled_ ? "ALL" : "NONE"; }});
}

} // namespace zk::sim
