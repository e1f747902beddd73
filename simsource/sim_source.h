// A simulated AC source that speaks SCPI over a raw TCP socket on 127.0.0.1 (an ephemeral port),
// for end-to-end tests through the VISA-COM layer and for the standalone simsource.exe.
//
// It reads "\n"-terminated messages of ";"-joined commands and answers a message's queries in one
// message, joined by ";" (or as other instruments do: SetAnswerForm). It records every line it
// receives, keeps the IEEE 488.2 status registers and the SCPI operation and questionable groups, runs
// a transient trigger system, stores "HEADER value" settings and answers "HEADER?" from them. It passes
// its self test ("*TST?"), holds the output levels to its limits (simsource/sim_levels.h) and measures
// what its outputs are set to (simsource/measurements.h).
// Commands are rows of a table (header pattern, handler); an area adds its commands as rows with
// AddCommand (the measurement system's rows are in simsource/measurements.h). Faults are injected per
// test: a reply delay, swallowed replies, a garbage reply, a reply split in two with a pause,
// event-status bits, a dropped connection, and faults armed for the replies to one query.
#pragma once
#include "simsource/answer_form.h"
#include "simsource/sim_status.h"
#include "simsource/sim_trigger.h"
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zk::sim {

class SimSource;

// What a handler sees of one command: its header as sent, its argument text (trimmed) and
// whether it was a query.
struct Command {
    std::string header;
    std::string args;
    bool query;
};

// A handler appends its response (without the terminator) to *reply; a handler that leaves it
// empty answers nothing. It runs with the source's state lock held.
using CommandHandler = std::function<void(SimSource& source, const Command& command, std::string* reply)>;

// One command row. The pattern is SCPI style: the upper-case letters of each node are its short
// form ("VOLTage:RANGe" matches "VOLT:RANG", "voltage:range"); a leading "*" is common.
struct CommandRow {
    std::string pattern;
    bool query;  // true: matches "HEADER?"; false: matches "HEADER args"
    CommandHandler handler;
};

// Whether a word is a SCPI keyword in its short form (the pattern's upper-case letters and digits)
// or its long form, ignoring case.
bool KeywordMatches(const std::string& pattern, const std::string& word);

class SimSource {
public:
    SimSource();
    ~SimSource();
    SimSource(const SimSource&) = delete;
    SimSource& operator=(const SimSource&) = delete;

    // Listens on 127.0.0.1 and serves on a thread of its own; port 0: a port the system picks.
    [[nodiscard]] bool Start(uint16_t port = 0);
    // How Stop ends the links it serves: closed in order (the peer reads their end), or reset, as an
    // instrument switched off or restarted mid-session leaves them (the peer's next write fails with
    // "connection reset").
    enum class LinkEnd { Close, Reset };
    // Stops serving; Start on the same port serves again, the instrument back with its settings.
    void Stop(LinkEnd end = LinkEnd::Close);
    uint16_t Port() const { return port_; }
    std::string Resource() const;  // "TCPIP0::127.0.0.1::<port>::SOCKET"

    void AddCommand(CommandRow row);

    // Transcript and state, safe to call from the test thread.
    std::vector<std::string> Transcript() const;
    void ClearTranscript();
    // Waits until the transcript holds at least n lines (false after timeoutMs): a test that times
    // when a line reaches the source, without polling.
    bool WaitForLines(size_t n, unsigned timeoutMs) const;
    // The replies sent whole: one a CutLink fault cut is due (below) but never sent.
    size_t RepliesSent() const;
    // The replies decided so far, sent or about to be: counted before the reply goes out, so a client
    // that has its reply finds it counted here (RepliesSent may not have counted it yet).
    size_t RepliesDue() const;
    // Waits until at least n replies went out (false after timeoutMs).
    bool WaitForReplies(size_t n, unsigned timeoutMs) const;
    void SetIdentity(std::string identity);
    // Every line received from now on is also appended to this file, flushed before the line is
    // handled (so a client that had its reply finds every earlier line there). False when the file
    // cannot be opened.
    [[nodiscard]] bool WriteReceivedLinesTo(const std::string& path);
    std::string Setting(const std::string& header) const;  // "" when unset
    void SetSetting(const std::string& header, std::string value);
    // Values the instrument keeps through "*RST" (its power-on setup, its calibration), by key.
    std::string Kept(const std::string& key) const;  // "" when unset
    void SetKept(const std::string& key, std::string value);
    // The reply of the query "header?" becomes a definite-length block holding these bytes. Stored
    // settings and blocks are found by their header as written, ignoring case (no short forms).
    void SetBlock(const std::string& header, std::string bytes);
    int EventStatus() const;

    // Faults.
    void SetReplyDelay(unsigned ms);
    void SwallowReplies(int count);          // the next count replies are not sent (-1: all)
    void SetGarbageReply(std::string text);  // the next reply (not one to a line asking "*IDN?" first) becomes this text
    void RaiseEventStatus(int bits);         // ORed into the event status register
    void DropConnectionAfterLines(int lines);  // closes the link after that many more lines
    void DropConnectionNow();
    // The next reply goes out in two sends: its first `at` bytes, then after pauseMs the rest.
    void SplitNextReply(size_t at, unsigned pauseMs);

    // A fault armed for the replies to one query, as a flaky instrument would answer it. The query
    // is named by its header as sent ("SYST:TEMP?", "*ESR?"), ignoring case; a message that holds it
    // gets the fault on its whole response. Each arming serves `times` such replies (-1: all).
    enum class FaultKind {
        Replace,    // the response is `text` (garbage, a word too long, a NUL inside a number), `ms` late
        Late,       // the response goes out `ms` after the query (the source reads nothing meanwhile)
        ExtraLine,  // the response and then a line `text` nobody asked for, in one send
        CutLink,    // the first `keep` bytes of the response, no terminator, then the link closes
        LaterLine,  // the response, then `ms` later a line `text` nobody asked for, in a send of its
                    // own (the source serves on meanwhile); with `keep`, its first keep bytes go then
                    // and the rest `restMs` after them
        Lost,       // no response at all (an instrument that cleared its output queue)
        LineFirst,  // a line `text` nobody asked for goes out at once, in a send of its own, then the
                    // response `ms` later (the source reads nothing meanwhile, as for Late): an
                    // instrument announcing itself on its own (as at power-up) while a query waits
        LineWhileLate,  // the response `ms` late (the source reads nothing meanwhile), and a line `text`
                        // nobody asked for `restMs` after the query, beside it: an instrument announcing
                        // itself while an answer it owes is late
    };
    struct Fault {
        FaultKind kind;
        std::string text{};
        unsigned ms = 0;
        size_t keep = 0;
        int times = 1;
        unsigned restMs = 0;
    };
    void ArmFault(const std::string& query, Fault fault);
    void DisarmFaults();
    // How many replies an armed fault has served so far: a test that expects its fault to have
    // happened can tell that it did.
    size_t FaultsServed() const;
    // Waits until every LaterLine whose query has come so far has been sent (false after timeoutMs).
    // One armed on a query that has not come is not waited for: true at once says nothing of it.
    bool WaitForLaterLines(unsigned timeoutMs) const;
    // Waits until every LaterLine whose query has come so far has begun: its first part sent (false
    // after timeoutMs).
    bool WaitForLaterLinesBegun(unsigned timeoutMs) const;
    // Waits until every LaterLine whose query has come so far holds its link: its first part is going
    // out, and no reply goes before it (one larger than the link holds goes only as it is read).
    bool WaitForLaterLinesSending(unsigned timeoutMs) const;
    // A line nobody asked for, sent now on every link the source serves (as an instrument that
    // reports on its own, or the rest of an earlier program's exchange).
    void SendUnasked(const std::string& line);
    // Every byte the source has sent on its links so far.
    size_t BytesSent() const;
    // Waits until the source has taken n links since it started (false after timeoutMs).
    bool WaitForLinks(size_t n, unsigned timeoutMs) const;

    // The status register groups and the trigger systems (sim_status.cpp, sim_trigger.cpp).
    // The condition bits the test sets: the operation and questionable groups' own bits, and the
    // questionable summary of output 1 to 3 (bit 0: voltage protection tripped, bit 1: current
    // protection tripped). A bit going from 0 to 1 is latched in the group's event register.
    void SetOperationCondition(int bits);
    void SetQuestionableCondition(int bits);
    void SetQuestionableSummary(int output, int bits);
    // How long the transient system stays busy once triggered (kBusyUntilAbort: until "ABOR").
    static constexpr unsigned kBusyUntilAbort = ~0u;
    void SetTriggerBusyTime(unsigned ms);
    // Answer the trigger sources' queries in their long forms ("EXTERNAL", "IMMEDIATE", "PHASE").
    void SetLongReplyWords(bool on);

    // For handlers (state lock held by the caller).
    void PushError(int code, const char* text);
    void SetEventBits(int bits) { esr_ |= bits; }
    // The query being handled gets no response at all (as for a header the source does not know).
    void AnswerNothing() { answerNothing_ = true; }
    std::string& SettingRef(const std::string& header) { return settings_[OutputKey(header)]; }
    std::string& KeptRef(const std::string& key) { return kept_[key]; }
    // The stored value of a canonical header, else the fallback; stores nothing.
    std::string SettingOr(const std::string& header, const std::string& fallback) const;

    // Per-output state (sim_outputs.cpp). Every output setting but the frequency, which the outputs
    // share, is kept for each output: a command addresses the selected output ("INST:SEL OUTPn" on
    // the Compact e/eY Series, "INST:NSEL n" on the others; the other form is a command error), and
    // while the outputs are coupled ("INST:COUP ALL") a setting's write reaches every output. Queries
    // answer from the selected output. At the start and after "*RST" the outputs are uncoupled and
    // output 1 is selected.
    // Instrument-wide subsystems (SYST, INST, STAT, TRAC, TRIG, measurements...) keep one state.
    static constexpr int kOutputs = 3;
    int SelectedOutput() const { return selected_; }  // 1 to kOutputs (state lock held)
    bool OutputsCoupled() const { return coupled_; }  // (state lock held)
    // Test side: the value output 1 to kOutputs keeps for a header ("" when unset); Setting and
    // SetSetting address output 1.
    std::string OutputSetting(int output, const std::string& header) const;
    // Test side: selects output 1 to kOutputs, or couples the outputs, as the commands do.
    void SelectOutput(int output);
    void SetOutputsCoupled(bool coupled);

    // How the source answers a line of several queries (simsource/answer_form.h; ";" by default). A
    // header it does not know is a command error: the error queue gets -113, "Undefined header", the
    // event status register its command-error bit (32), and the line's other units are answered.
    using AnswerForm = sim::AnswerForm;
    void SetAnswerForm(AnswerForm form);

    // The system commands (sim_system.cpp): "*OPC?" answers after this delay (the reply delay comes
    // on top); "*SAV n"/"*RCL n" keep the settings in kStateSlots locations.
    static constexpr int kStateSlots = 10;
    void SetOperationCompleteDelay(unsigned ms);

private:
    struct Client;
    void AcceptLoop();
    void ServeClient(std::shared_ptr<Client> client);
    // Sends the line on the client's link ms from now, beside the serving thread, and counts it sent
    // (it was counted due when its fault was taken); ms ~0u: it is not sent after all. With keep
    // (below the line's length), its first keep bytes go then and the rest restMs later.
    void SendLater(std::shared_ptr<Client> client, std::string line, unsigned ms, size_t keep, unsigned restMs);
    // Sends all the bytes on the client's link (caller holds its send lock); false when the link failed.
    bool SendAll(Client& client, std::string_view bytes);
    std::string HandleMessage(const std::string& line, bool* anyQuery);
    void HandleCommand(const std::string& text, std::string* reply, bool* isQuery);
    // Whether the answer form leaves the source knowing this header (caller holds mutex_).
    bool Knows(const std::string& header) const;
    // The fault armed for a query of this message, counted as used (caller holds mutex_).
    std::optional<Fault> TakeFault(const std::string& line);
    void InstallStandardRows();
    void InstallStatusRows();
    void InstallTriggerRows();
    void InstallOutputSelectionRows();
    void InstallSystemRows();
    // The command parsed, then run once, or once per output for a setting written while coupled.
    void RunOnAddressedOutputs(const Command& command, const std::function<void()>& run);
    void Dispatch(const Command& command, std::string* reply, bool* isQuery);
    // The key the selected output keeps a canonical header under.
    std::string OutputKey(const std::string& canonical) const;
    void ResetOutputSelection();
    // The transient system's state brought up to now, and its waiting-for-trigger bit into the
    // operation condition register (caller holds mutex_).
    void AdvanceTrigger();
    // How long a triggered transient system stays busy: the time the test set, else the longest
    // output's list run (its dwell times times its count) when its voltage or frequency runs a list.
    unsigned TransientRunMs() const;
    static std::string Canonical(const std::string& header);

    mutable std::mutex mutex_;
    mutable std::condition_variable progress_;  // a line came, a reply or a late line went out, a link came
    std::vector<CommandRow> rows_;
    std::map<std::string, std::string> settings_;  // canonical header -> value
    std::map<std::string, std::string> blocks_;    // canonical header -> block data
    std::map<std::string, std::string> kept_;      // what "*RST" leaves alone
    std::vector<std::string> transcript_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> lineFile_{nullptr, &std::fclose};
    std::vector<std::pair<int, std::string>> errors_;
    size_t errorsPushed_ = 0;  // counts every error, also one the full queue drops
    bool answerNothing_ = false;
    unsigned opcDelayMs_ = 0;
    unsigned messageDelayMs_ = 0;  // what the message being handled adds to the reply delay
    std::map<std::string, std::string> savedStates_[kStateSlots];
    int selected_ = 1;
    bool coupled_ = false;
    std::string identity_ = "Zelkor,1853eY,SN000001,1.00";
    AnswerForm answerForm_ = AnswerForm::Semicolon;
    int esr_ = 0;
    int ese_ = 0;
    int sre_ = 0;
    size_t replies_ = 0;
    size_t repliesDue_ = 0;
    unsigned delayMs_ = 0;
    int swallow_ = 0;
    std::string garbage_;
    bool hasGarbage_ = false;
    int dropAfter_ = -1;
    StatusModel status_;
    TriggerModel trigger_;
    size_t splitAt_ = 0;  // 0: the next reply goes out whole
    std::vector<std::pair<std::string, Fault>> faults_;  // upper-case query header, fault
    size_t faultsServed_ = 0;
    unsigned splitPauseMs_ = 0;

    uintptr_t listener_ = ~uintptr_t{0};
    uint16_t port_ = 0;
    std::atomic<bool> running_{false};
    std::thread acceptThread_;
    std::vector<std::shared_ptr<Client>> clients_;
    std::vector<std::thread> clientThreads_;
    std::vector<std::thread> laterLines_;  // the sends of LaterLine faults (mutex_)
    int laterPending_ = 0;                 // of them, those not yet sent (mutex_)
    int laterUnbegun_ = 0;                 // of them, those not begun (mutex_)
    int laterUnsending_ = 0;               // of the LaterLine ones, those not holding their link yet (mutex_)
    std::atomic<size_t> bytesSent_{0};
};

} // namespace zk::sim
