// The trigger systems' commands: initiation ("INIT", "INIT:NAME TRAN|ACQ", "INIT:CONT:NAME"), the
// software triggers ("TRIG", "TRIG:ACQ"), "ABOR", the transient system's state ("TRIG:STAT?") and the
// trigger settings, whose words are checked and answered in their short forms (the sources' long
// forms on request).
#include "simsource/sim_source.h"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>

namespace zk::sim {

namespace {

// One word of a setting: its short form (written and answered), its long form (accepted, and
// answered when long words are asked for).
struct Word {
    const char* shortForm;
    const char* longForm;
};

// The "IMM" entry has a second role: initiation and AdvanceTrigger compare the stored source with
// that exact short form to start a run without waiting for "TRIG".
constexpr Word kTransientSources[] = {{"BUS", "BUS"}, {"EXT", "EXTERNAL"}, {"IMM", "IMMEDIATE"}};
constexpr Word kSynchronousSources[] = {{"IMM", "IMMEDIATE"}, {"PHAS", "PHASE"}};
// The acquisition sources have no long forms the source answers with.
constexpr Word kAcquisitionSources[] = {{"BUS", "BUS"}, {"EXT", "EXTERNAL"}, {"TTLT", "TTLT"}, {"SYNC", "SYNC"}};
// These are the words "TRIG:COUN" takes; that setting is a word here, not a number.
constexpr Word kPhaseSynchronization[] = {{"NONE", "NONE"}, {"ALL", "ALL"}};

// The word of the list that the text is, in either form; null for none.
const Word* FindWord(std::span<const Word> words, const std::string& text)
{
    // The pointer returned leads into the list itself, so the list must outlive its use; the lists
    // above are static.
    for (const Word& w : words)
        if (KeywordMatches(w.shortForm, text) || KeywordMatches(w.longForm, text)) return &w;
    return nullptr;
}

// Takes 1, 0, ON or OFF. On false, *on keeps the value the caller gave it.
bool ParseSwitch(const std::string& text, bool* on)
{
    if (text == "1" || KeywordMatches("ON", text)) *on = true;
    else if (text == "0" || KeywordMatches("OFF", text)) *on = false;
    else return false;
    return true;
}

// A finite decimal number; false for anything else.
bool ParseNumber(const std::string& text, double* value)
{
    // from_chars takes no leading blank or plus sign, and it can write *value even when text is
    // left over: "12V" stores 12 and still returns false. Callers must not use the value after a
    // false.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    // The end check refuses trailing text, and isfinite refuses "inf" and "nan", which from_chars
    // reads as numbers.
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && std::isfinite(*value);
}

std::string NumberText(double value)
{
    char text[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // so 0.125 is answered "0.125". It adds no terminator, so the string is built from both ends.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : "0";
}

const char* StateWord(TriggerState state)
{
    switch (state) {
    case TriggerState::Idle: return "IDLE";
    case TriggerState::WaitingForTrigger: return "WTRIG";
    case TriggerState::Busy: return "BUSY";
    }
    return "IDLE";
}

} // namespace

// No timer ends a run: the state moves on only when this is called, so code that reads or tests
// the state calls it first. Code that changes the state calls it afterwards, since this also
// copies the waiting flag into the status.
void SimSource::AdvanceTrigger()
{
    TriggerModel& t = trigger_;
    // With kBusyUntilAbort the end time is ignored and the system stays busy until something else
    // resets the state.
    if (t.state == TriggerState::Busy && t.busyMs != kBusyUntilAbort && TriggerModel::Clock::now() >= t.busyEnd) {
        t.state = t.settings.transientContinuous ? TriggerState::WaitingForTrigger : TriggerState::Idle;
        // A continuous system with an immediate source runs again at once.
        if (t.state == TriggerState::WaitingForTrigger && t.settings.transientSource == "IMM") {
            t.state = TriggerState::Busy;
            // The new run is timed from now, not from the old end, so runs that would have fitted
            // in between two calls are not made up.
            t.busyEnd = TriggerModel::Clock::now() + std::chrono::milliseconds(t.busyMs);
        }
    }
    status_.waitingForTrigger = t.state == TriggerState::WaitingForTrigger;
    status_.Update();
}

void SimSource::InstallTriggerRows()
{
    // The transient system's transitions; each brings the state up to now first.
    auto fire = [](SimSource& s) {
        // The run's length is fixed here; list settings changed later do not move busyEnd. A
        // length of 0 makes busyEnd the present moment, so the AdvanceTrigger call that follows
        // ends the run within the same command.
        s.trigger_.state = TriggerState::Busy;
        s.trigger_.busyEnd = TriggerModel::Clock::now() + std::chrono::milliseconds(s.TransientRunMs());
    };
    // The handlers below capture these lambdas by value because they are kept after this function
    // returns.
    auto initiate = [fire](SimSource& s) {
        s.AdvanceTrigger();
        if (s.trigger_.state != TriggerState::Idle) {
            s.PushError(-213, "Init ignored");
            return;
        }
        // With an immediate source this state lasts only until fire on the next line; the status
        // is not updated in between and so does not show it.
        s.trigger_.state = TriggerState::WaitingForTrigger;
        if (s.trigger_.settings.transientSource == "IMM") fire(s);
        s.AdvanceTrigger();
    };
    auto trigger = [fire](SimSource& s) {
        s.AdvanceTrigger();
        if (s.trigger_.state != TriggerState::WaitingForTrigger) {
            s.PushError(-211, "Trigger ignored");
            return;
        }
        fire(s);
        s.AdvanceTrigger();
    };
    // Aborting when already idle raises no error. The continuous setting is kept, but
    // AdvanceTrigger only leaves Busy, so the system stays idle until it is initiated again.
    auto abort = [](SimSource& s) {
        s.trigger_.state = TriggerState::Idle;
        s.AdvanceTrigger();
    };

    // The ramps start a transient list with a bare "INIT".
    AddCommand({.pattern = "INITiate", .query = false,
                .handler = [initiate](SimSource& s, const Command&, std::string*) { initiate(s); }});
    AddCommand({.pattern = "INITiate:IMMediate", .query = false,
                .handler = [initiate](SimSource& s, const Command&, std::string*) { initiate(s); }});
    AddCommand({.pattern = "INITiate:NAME", .query = false,
                .handler = [initiate](SimSource& s, const Command& c, std::string*) {
                    if (KeywordMatches("TRANsient", c.args)) initiate(s);
                    else if (!KeywordMatches("ACQuire", c.args)) s.PushError(-224, "Illegal parameter value");
                }});
    AddCommand({.pattern = "INITiate:CONTinuous:NAME", .query = false,
                .handler = [initiate](SimSource& s, const Command& c, std::string*) {
                    const size_t comma = c.args.find(',');
                    const std::string name = c.args.substr(0, comma);
                    bool on = false;
                    // The comma test must come first: npos + 1 wraps to 0, and the whole text
                    // would be parsed as the switch.
                    if (comma == std::string::npos || !ParseSwitch(c.args.substr(comma + 1), &on)) {
                        s.PushError(-224, "Illegal parameter value");
                    } else if (KeywordMatches("TRANsient", name)) {
                        // Stored before the state is brought up to date, so a run that has just
                        // ended goes back to waiting instead of idle. Switching off lets a waiting
                        // or busy system carry on.
                        s.trigger_.settings.transientContinuous = on;
                        s.AdvanceTrigger();
                        // Only an idle system is initiated, so switching on twice raises no "Init
                        // ignored".
                        if (on && s.trigger_.state == TriggerState::Idle) initiate(s);
                    } else if (KeywordMatches("ACQuire", name)) {
                        s.trigger_.settings.acquisitionContinuous = on;
                    } else {
                        s.PushError(-224, "Illegal parameter value");
                    }
                }});
    AddCommand({.pattern = "INITiate:CONTinuous:NAME", .query = true,
                .handler = [](SimSource& s, const Command& c, std::string* r) {
                    if (KeywordMatches("TRANsient", c.args)) r->assign(1, s.trigger_.settings.transientContinuous ? '1' : '0');
                    else if (KeywordMatches("ACQuire", c.args)) r->assign(1, s.trigger_.settings.acquisitionContinuous ? '1' : '0');
                    else s.PushError(-224, "Illegal parameter value");
                }});
    AddCommand({.pattern = "TRIGger", .query = false,
                .handler = [trigger](SimSource& s, const Command&, std::string*) { trigger(s); }});
    AddCommand({.pattern = "TRIGger:IMMediate", .query = false,
                .handler = [trigger](SimSource& s, const Command&, std::string*) { trigger(s); }});
    // The acquisition system keeps no state: its initiation and trigger are accepted.
    AddCommand({.pattern = "TRIGger:ACQuire", .query = false, .handler = [](SimSource&, const Command&, std::string*) {}});
    AddCommand({.pattern = "ABORt", .query = false,
                .handler = [abort](SimSource& s, const Command&, std::string*) { abort(s); }});
    AddCommand({.pattern = "TRIGger:STATe", .query = true, .handler = [](SimSource& s, const Command&, std::string* r) {
                    s.AdvanceTrigger();
                    *r = StateWord(s.trigger_.state);
                }});

    // The word settings: a word of the list is stored in its short form, any other is refused.
    struct WordSetting {
        const char* pattern;
        // A pointer to member lets one pair of handlers serve every row; it is applied to the
        // source passed in at the call.
        std::string TriggerModel::Settings::*field;
        std::span<const Word> words;
    };
    const WordSetting kWordSettings[] = {
        {"TRIGger:SOURce", &TriggerModel::Settings::transientSource, kTransientSources},
        {"TRIGger:SYNChronize:SOURce", &TriggerModel::Settings::synchronousSource, kSynchronousSources},
        {"TRIGger:ACQuire:SOURce", &TriggerModel::Settings::acquisitionSource, kAcquisitionSources},
        {"TRIGger:COUNt", &TriggerModel::Settings::phaseSynchronization, kPhaseSynchronization},
    };
    for (const WordSetting& w : kWordSettings) {
        // Copied out of the loop's row, since the local table is gone when the handlers run. The
        // span stays valid because it points to the static word lists.
        const auto field = w.field;
        const std::span<const Word> words = w.words;
        AddCommand({.pattern = w.pattern, .query = false, .handler = [field, words](SimSource& s, const Command& c, std::string*) {
                        const Word* word = FindWord(words, c.args);
                        if (!word) {
                            s.PushError(-224, "Illegal parameter value");
                            return;
                        }
                        // "external" is stored as "EXT", whichever form was sent.
                        s.trigger_.settings.*field = word->shortForm;
                    }});
        AddCommand({.pattern = w.pattern, .query = true, .handler = [field, words](SimSource& s, const Command&, std::string* r) {
                        const std::string& stored = s.trigger_.settings.*field;
                        // The stored short form is looked up again to find its long form: "EXT" is
                        // answered "EXTERNAL" while long words are on. A stored text outside the
                        // list is answered as it is.
                        const Word* word = FindWord(words, stored);
                        *r = s.trigger_.longWords && word ? word->longForm : stored;
                    }});
    }

    // The number settings.
    struct NumberSetting {
        const char* pattern;
        double TriggerModel::Settings::*field;
        // Inclusive: a delay of 0 is taken and -1 is out of range. The phase's lowest() lets every
        // finite number through.
        double minimum;
    };
    const NumberSetting kNumberSettings[] = {
        {"TRIGger:DELay", &TriggerModel::Settings::delay, 0.0},
        {"TRIGger:SYNChronize:PHASe", &TriggerModel::Settings::synchronousPhase, std::numeric_limits<double>::lowest()},
    };
    for (const NumberSetting& n : kNumberSettings) {
        const auto field = n.field;
        const double minimum = n.minimum;
        AddCommand({.pattern = n.pattern, .query = false, .handler = [field, minimum](SimSource& s, const Command& c, std::string*) {
                        double value = 0;
                        if (!ParseNumber(c.args, &value)) s.PushError(-104, "Data type error");
                        else if (value < minimum) s.PushError(-222, "Data out of range");
                        else s.trigger_.settings.*field = value;
                    }});
        AddCommand({.pattern = n.pattern, .query = true, .handler = [field](SimSource& s, const Command&, std::string* r) {
                        *r = NumberText(s.trigger_.settings.*field);
                    }});
    }
}

// A busy time set by the test wins; otherwise the longest list among the outputs decides. Dwells
// "0.5,0.25" with a count of 2 give 1.5 s, returned as 1500. With no output running a list the
// result is 0.
unsigned SimSource::TransientRunMs() const
{
    if (trigger_.busyMs != 0) return trigger_.busyMs;
    double longest = 0.0;  // seconds
    for (int output = 1; output <= kOutputs; ++output) {
        auto setting = [&](const char* header) {
            // Output 1's settings are stored under the plain header, the others' with a suffix,
            // such as "VOLT:MODE@2". A setting never stored reads as empty.
            const auto it = settings_.find(output == 1 ? std::string(header) : header + ('@' + std::to_string(output)));
            return it == settings_.end() ? std::string() : it->second;
        };
        if (setting("VOLT:MODE") != "LIST" && setting("FREQ:MODE") != "LIST") continue;
        double dwell = 0.0;
        const std::string points = setting("SOUR:LIST:DWEL");
        for (size_t start = 0; start < points.size();) {
            const size_t comma = points.find(',', start);
            double value = 0;
            // An entry that is no number adds nothing: "0.5,,0.25" sums to 0.75.
            if (ParseNumber(points.substr(start, comma == std::string::npos ? std::string::npos : comma - start), &value)) dwell += value;
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        double count = 1;
        const std::string repeat = setting("LIST:COUN");
        // A refused text may already have changed count, so it is put back to 1; a count below 1
        // also runs once.
        if (!repeat.empty() && (!ParseNumber(repeat, &count) || count < 1)) count = 1;
        longest = std::max(longest, dwell * count);
    }
    // Rounding up keeps a list shorter than a millisecond from becoming 0. The cap of one hour is
    // applied before the cast, because converting a double too large for unsigned is undefined.
    return static_cast<unsigned>(std::min(std::ceil(longest * 1000.0), 3600000.0));
}

// 0 returns to the time worked out from the lists. A run under way keeps its end time, except that
// kBusyUntilAbort holds it too.
void SimSource::SetTriggerBusyTime(unsigned ms)
{
    std::lock_guard guard(mutex_);
    trigger_.busyMs = ms;
}

// Changes only how the word settings are answered; the stored words stay short.
void SimSource::SetLongReplyWords(bool on)
{
    std::lock_guard guard(mutex_);
    trigger_.longWords = on;
}

} // namespace zk::sim
