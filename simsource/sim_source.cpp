/*
 * Runs a simulated bench instrument as a TCP server on the loopback address, answering IEEE 488.2
 * and SCPI style text lines. AcceptLoop starts one ServeClient thread per link; each received line
 * goes through HandleMessage, HandleCommand and Dispatch, which tries the command rows first and
 * then falls back to plain stored settings. Tests steer the same object from outside: they set
 * values, arm faults, delays and dropped links, and wait on progress_ for counts to move. mutex_
 * guards that shared state, while each link's sendMutex keeps its outgoing lines whole. Start must
 * succeed before a client can connect, and Stop ends and joins the threads.
 */
#include "simsource/sim_source.h"
#include "simsource/avionics_rows.h"
#include "simsource/output_rows.h"
#include "simsource/measurements.h"
#include "simsource/system_rows.h"
#include "simsource/sim_phases.h"
#include "simsource/sim_levels.h"
#include <winsock2.h>
#include <ws2tcpip.h>
#include <algorithm>
#include <chrono>
#include <cctype>
#include <utility>

namespace zk::sim {

// One accepted link. It is shared by clients_, its serving thread and late-line threads, so it
// lives until the last of them lets go. sendMutex is held around sends because replies, late lines
// and unasked lines come from different threads.
struct SimSource::Client {
    SOCKET socket = INVALID_SOCKET;
    std::mutex sendMutex;
};

namespace {

// Whether the listening socket has a connection waiting within 50 ms. The accept loop waits in short
// steps so that Stop ends it: under wine, closing a socket does not wake a thread blocked in accept.
bool Readable(SOCKET s)
{
    // select rewrites the set and Winsock ignores its first argument, so the set is built anew on
    // each call. An error (-1) also counts as readable: the accept that follows then reports the
    // failure.
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval step{0, 50 * 1000};
    return select(0, &set, nullptr, nullptr, &step) != 0;
}

std::string Upper(std::string text)
{
    // toupper is undefined for negative values, so a char above 127 has to pass through unsigned
    // char first.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text)
{
    size_t b = text.find_first_not_of(" \t\r\n");
    // Text of blanks alone ends here; without this the substr below would start at npos and throw.
    if (b == std::string::npos) return {};
    size_t e = text.find_last_not_of(" \t\r\n");
    return text.substr(b, e - b + 1);
}

// Whether one node of a header matches a pattern node: its short form (the upper-case letters
// and digits) or its whole long form, ignoring case.
bool NodeMatches(const std::string& pattern, const std::string& node)
{
    // Everything that is not a lower-case letter goes into the short form: "SYSTem" gives "SYST",
    // so "syst" and "system" match while "syste" does not. A pattern without lower-case letters,
    // such as "*IDN", has only the one form.
    std::string shortForm;
    for (char c : pattern)
        if (!std::islower(static_cast<unsigned char>(c))) shortForm += c;
    const std::string n = Upper(node);
    return n == Upper(pattern) || n == shortForm;
}

std::vector<std::string> SplitNodes(const std::string& header)
{
    std::vector<std::string> nodes;
    // One leading colon is skipped, so ":SYST:ERR" and "SYST:ERR" both give two nodes. An empty
    // header still gives one empty node, so the result is not empty.
    size_t start = header.size() > 0 && header[0] == ':' ? 1 : 0;
    for (;;) {
        size_t colon = header.find(':', start);
        nodes.push_back(header.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) return nodes;
        start = colon + 1;
    }
}

bool HeaderMatches(const std::string& pattern, const std::string& header)
{
    std::vector<std::string> p = SplitNodes(pattern), h = SplitNodes(header);
    // The depth must agree as well: "PONS:REF" must not answer for "PONS:REF:FSC".
    if (p.size() != h.size()) return false;
    for (size_t i = 0; i < p.size(); ++i)
        if (!NodeMatches(p[i], h[i])) return false;
    return true;
}

// Splits a message at ";" outside quoted strings.
std::vector<std::string> SplitCommands(const std::string& line)
{
    std::vector<std::string> parts;
    std::string current;
    // Holds the quote character that opened the string, so the other kind counts as plain text
    // inside it. The quotes stay in the parts: `A "x;y";B` gives `A "x;y"` and `B`. A quote left
    // open takes in the rest of the line.
    char quote = 0;
    for (char c : line) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            parts.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    parts.push_back(current);
    return parts;
}

// The identity query alone, or first in its line (a driver getting back in step asks "*IDN?;*ESE?").
bool AsksIdentityFirst(const std::string& line)
{
    const std::vector<std::string> parts = SplitCommands(line);
    return !parts.empty() && Upper(Trim(parts.front())) == "*IDN?";
}

std::string DefiniteBlock(const std::string& bytes)
{
    // The block header is "#", the number of digits in the length, then the length: 12 bytes are
    // sent as "#212" followed by the bytes, and no bytes as "#10".
    const std::string length = std::to_string(bytes.size());
    std::string block(1, '#');
    block.append(std::to_string(length.size())).append(length).append(bytes);
    return block;
}

} // namespace

// Applies the short-or-long-form rule of header nodes to a single word.
bool KeywordMatches(const std::string& pattern, const std::string& word) { return NodeMatches(pattern, word); }

SimSource::SimSource()
{
    // This call must stay first because it assigns the whole row table and would discard rows
    // added before it. The order of the others matters too, since a row added later is found
    // before an earlier one with the same header.
    InstallStandardRows();
    InstallStatusRows();
    InstallTriggerRows();
    InstallOutputSelectionRows();
    InstallSystemRows();
    InstallOutputRows(*this);
    InstallAvionicsRows(*this);
    InstallMeasurementRows(*this);
    InstallPowerOnRows(*this);
    InstallDisplayRows(*this);
    InstallCalibrationRows(*this);
    InstallPhaseRows(*this);
    InstallLevelRows(*this);
}

// The threads use this object and must be joined before its members go; destroying a joinable
// std::thread would also end the program.
SimSource::~SimSource() { Stop(); }

std::string SimSource::Resource() const { return "TCPIP0::127.0.0.1::" + std::to_string(port_) + "::SOCKET"; }

// Gives the key for settings_ and blocks_. It only changes case and drops a leading colon; short
// and long forms are not merged, so "VOLT" and "VOLTAGE" are two keys.
std::string SimSource::Canonical(const std::string& header)
{
    std::string h = Upper(header);
    if (!h.empty() && h[0] == ':') h.erase(0, 1);
    return h;
}

// ---- the IEEE 488.2 common commands and the generic settings ----------------------------------

void SimSource::InstallStandardRows()
{
    // Handlers run while the serving thread holds mutex_, so they use the members directly.
    // Calling a public method that locks mutex_ from here would deadlock.
    rows_ = {
        {.pattern = "*IDN", .query = true,
         .handler = [](SimSource& s, const Command&, std::string* r) { *r = s.identity_; }},
        {.pattern = "*RST", .query = false,
         .handler = [](SimSource& s, const Command&, std::string*) {
             // Only the present settings go; kept_ and blocks_ are left as they are. Counts or
             // results stored in settings_, such as those under "*TRG" and "*TST", go as well.
             s.settings_.clear();
             s.ResetOutputSelection();
             // The trigger systems return to their settings and to IDLE; the status registers stay.
             s.trigger_.settings = {};
             s.trigger_.state = TriggerState::Idle;
             s.AdvanceTrigger();
         }},
        {.pattern = "*CLS", .query = false,
         .handler = [](SimSource& s, const Command&, std::string*) {
             // The enable masks ese_ and sre_ survive, so a client need not set them again after
             // clearing events.
             s.esr_ = 0;
             s.errors_.clear();
             s.status_.ClearEvents();
         }},
        {.pattern = "*ESR", .query = true,
         .handler = [](SimSource& s, const Command&, std::string* r) { *r = std::to_string(s.esr_); s.esr_ = 0; }},
        {.pattern = "*ESE", .query = false,
         .handler = [](SimSource& s, const Command& c, std::string*) { s.ese_ = std::atoi(c.args.c_str()) & 0xFF; }},
        {.pattern = "*ESE", .query = true,
         .handler = [](SimSource& s, const Command&, std::string* r) { *r = std::to_string(s.ese_); }},
        {.pattern = "*SRE", .query = false,
         .handler = [](SimSource& s, const Command& c, std::string*) { s.sre_ = std::atoi(c.args.c_str()) & 0xBF; }},
        {.pattern = "*SRE", .query = true,
         .handler = [](SimSource& s, const Command&, std::string* r) { *r = std::to_string(s.sre_); }},
        {.pattern = "*OPC", .query = false,
         .handler = [](SimSource& s, const Command&, std::string*) { s.esr_ |= 0x01; }},
        {.pattern = "*OPC", .query = true,
         .handler = [](SimSource&, const Command&, std::string* r) { r->assign(1, '1'); }},
        {.pattern = "*WAI", .query = false, .handler = [](SimSource&, const Command&, std::string*) {}},
        // The self test passes at once (0) unless a test stored another result under "*TST".
        {.pattern = "*TST", .query = true,
         .handler = [](SimSource& s, const Command&, std::string* r) { *r = s.SettingOr("*TST", "0"); }},
        {.pattern = "*TRG", .query = false,
         .handler = [](SimSource& s, const Command&, std::string*) { s.settings_["*TRG"] = std::to_string(std::atoi(s.settings_["*TRG"].c_str()) + 1); }},
        {.pattern = "*STB", .query = true,
         .handler = [](SimSource& s, const Command&, std::string* r) {
             // Bit 2: error queue not empty; bits 3 and 7: the questionable and operation groups'
             // summaries; bit 5: an enabled event-status bit is set; bit 6: summary.
             s.AdvanceTrigger();
             int stb = (s.errors_.empty() ? 0 : 0x04) | ((s.esr_ & s.ese_) ? 0x20 : 0) | s.status_.StatusByteBits();
             // *SRE masks its value with 0xBF, so bit 6 cannot enable itself. Example: a queued
             // error with esr_ 0x10 and ese_ 0x30 gives 0x04 | 0x20 = 0x24; with sre_ 0x20 the
             // summary bit makes it 0x64, answered as "100" if the status groups add nothing.
             if (stb & s.sre_) stb |= 0x40;
             *r = std::to_string(stb);
         }},
        {.pattern = "SYSTem:ERRor", .query = true,
         .handler = [](SimSource& s, const Command&, std::string* r) {
             // Errors are read oldest first and each read removes one, so a client can repeat the
             // query until it gets 0.
             if (s.errors_.empty()) { *r = "0,\"No error\""; return; }
             r->assign(std::to_string(s.errors_.front().first)).append(",\"").append(s.errors_.front().second).append(1, '"');
             s.errors_.erase(s.errors_.begin());
         }},
    };
}

// Takes mutex_, so it cannot be called from a handler, which already runs under it. Inserting
// would also move the rows that Dispatch is walking through.
void SimSource::AddCommand(CommandRow row)
{
    std::lock_guard guard(mutex_);
    // Later rows win, so an area can replace a standard row.
    rows_.insert(rows_.begin(), std::move(row));
}

void SimSource::PushError(int code, const char* text)
{
    // The caller holds mutex_. The count rises and the event bit below is set even when the queue
    // already has 32 entries; only the new text is then left out. -113 sets 0x20 and -224 sets
    // 0x10, while codes outside the three ranges set 0x08.
    ++errorsPushed_;
    if (errors_.size() < 32) errors_.emplace_back(code, text);
    // -1xx command errors set bit 5, -2xx execution errors bit 4, -4xx query errors bit 2.
    esr_ |= code <= -100 && code > -200 ? 0x20 : code <= -200 && code > -300 ? 0x10 : code <= -400 && code > -500 ? 0x04 : 0x08;
}

void SimSource::HandleCommand(const std::string& text, std::string* reply, bool* isQuery)
{
    // Caller holds mutex_.
    const std::string command = Trim(text);
    *isQuery = false;
    // Empty commands, as from a trailing ";" or a blank line, are no error and give no answer.
    if (command.empty()) return;
    size_t split = command.find_first_of(" \t");
    std::string header = command.substr(0, split);
    std::string args = split == std::string::npos ? std::string() : Trim(command.substr(split));
    // The question mark is looked for at the end of the header, not of the command, so a query may
    // carry arguments: "VOLT? MAX" becomes the query "VOLT" with the argument "MAX".
    const bool query = !header.empty() && header.back() == '?';
    if (query) header.pop_back();
    *isQuery = query;
    const Command c{.header = header, .args = args, .query = query};
    if (!Knows(c.header)) {
        PushError(-113, "Undefined header");
        *isQuery = false;  // nothing is answered to a query the source does not know
        return;
    }
    RunOnAddressedOutputs(c, [&] { Dispatch(c, reply, isQuery); });
}

// The answer form also decides which enable registers exist. The header arrives without its
// question mark, so the setting and the query of a register are refused alike.
bool SimSource::Knows(const std::string& header) const
{
    // Caller holds mutex_.
    const bool serviceEnable = HeaderMatches("*SRE", header), eventEnable = HeaderMatches("*ESE", header);
    switch (answerForm_) {
    case AnswerForm::NoServiceEnable: return !serviceEnable;
    case AnswerForm::NoEnables: return !serviceEnable && !eventEnable;
    case AnswerForm::Semicolon:
    case AnswerForm::Comma:
    case AnswerForm::LinePerAnswer: break;
    }
    return true;
}

void SimSource::Dispatch(const Command& c, std::string* reply, bool* isQuery)
{
    const bool query = c.query;
    const std::string& args = c.args;
    // The first row that matches both header and kind wins. A header with a row for one kind only
    // falls through to the stored settings for the other kind.
    for (const CommandRow& row : rows_) {
        if (row.query == query && HeaderMatches(row.pattern, c.header)) {
            // Cleared just before the handler and read just after it, so a handler can leave its
            // own query unanswered without affecting the next one.
            answerNothing_ = false;
            row.handler(*this, c, reply);
            if (answerNothing_) *isQuery = false;
            return;
        }
    }
    // Settings are kept under a key that OutputKey derives from the header, while blocks are
    // looked up by the canonical header alone. A block goes before a setting of the same header.
    const std::string key = OutputKey(Canonical(c.header));
    if (query) {
        if (auto b = blocks_.find(Canonical(c.header)); b != blocks_.end()) {
            *reply = DefiniteBlock(b->second);
            return;
        }
        if (auto s = settings_.find(key); s != settings_.end()) {
            *reply = s->second;
            return;
        }
        PushError(-113, "Undefined header");
        *isQuery = false;  // nothing is answered to a query the source does not know
        return;
    }
    if (args.empty()) {
        PushError(-109, "Missing parameter");
        return;
    }
    // A command without a row is stored unchecked, so its query gives back the text that was sent:
    // after "ABC 115", "ABC?" answers "115".
    settings_[key] = args;
}

std::string SimSource::HandleMessage(const std::string& line, bool* anyQuery)
{
    // Caller holds mutex_. The answers of the queries of one message form one response message.
    // A response of several messages holds them joined by their line ends, the last one's added when
    // it is sent.
    const char separator = answerForm_ == AnswerForm::Comma ? ',' : answerForm_ == AnswerForm::LinePerAnswer ? '\n' : ';';
    std::string response;
    *anyQuery = false;
    for (const std::string& part : SplitCommands(line)) {
        std::string reply;
        bool isQuery = false;
        HandleCommand(part, &reply, &isQuery);
        if (!isQuery) continue;
        // Tests anyQuery and not whether response is empty, so an empty first answer still gets
        // its separator. With ese_ 32 and sre_ 0, "*ESE?;*WAI;*SRE?" gives "32;0" in the semicolon
        // form.
        if (*anyQuery) response += separator;
        response += reply;
        *anyQuery = true;
    }
    return response;
}

// ---- network ----------------------------------------------------------------------------------

bool SimSource::Start(uint16_t port)
{
    WSADATA wsa;
    // WSACleanup must balance each successful WSAStartup, so the failure paths below call it, and
    // Stop does so after a successful start.
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return false;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        WSACleanup();
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    int len = sizeof addr;
    // With port 0 the system picks a free port; getsockname reads back the one in use, which
    // Resource then reports.
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 8) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        closesocket(s);
        WSACleanup();
        return false;
    }
    listener_ = static_cast<uintptr_t>(s);
    port_ = ntohs(addr.sin_port);
    // Must be set before the thread starts, as AcceptLoop ends as soon as it finds it false.
    running_ = true;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void SimSource::Stop(LinkEnd end)
{
    // The exchange lets only one call do the work, so the destructor may follow an explicit Stop,
    // and a source that was not started has nothing to undo.
    if (!running_.exchange(false)) return;
    // The accept thread goes first: once it is joined, no link or serving thread can be added
    // while the lists below are walked.
    if (acceptThread_.joinable()) acceptThread_.join();
    closesocket(static_cast<SOCKET>(listener_));
    {
        // Closing the sockets ends the serving threads' receives (shutting them down does not,
        // under wine). The threads touch their socket only to receive and send. A close that lingers
        // for nothing is an abortive one: the link is reset.
        std::lock_guard guard(mutex_);
        const linger abortive{.l_onoff = 1, .l_linger = 0};
        for (auto& client : clients_) {
            if (end == LinkEnd::Reset)
                setsockopt(client->socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive), sizeof abortive);
            closesocket(client->socket);
        }
    }
    // Joined with mutex_ released, because a serving thread may need it to finish its line. A
    // reply waiting out its delay is waited for here.
    for (auto& t : clientThreads_)
        if (t.joinable()) t.join();
    clientThreads_.clear();
    // No serving thread adds a late line any more; those still waiting see running_ and end.
    for (auto& t : laterLines_)
        if (t.joinable()) t.join();
    laterLines_.clear();
    clients_.clear();
    WSACleanup();
}

void SimSource::AcceptLoop()
{
    while (running_) {
        // A wait that ran out goes back to the loop condition, which is where a Stop is noticed.
        if (!Readable(static_cast<SOCKET>(listener_))) continue;
        SOCKET s = accept(static_cast<SOCKET>(listener_), nullptr, nullptr);
        if (s == INVALID_SOCKET) return;
        // Turns off the gathering of small sends, so that pieces of a split reply and late lines
        // leave when they are sent.
        BOOL noDelay = TRUE;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
        auto client = std::make_shared<Client>();
        client->socket = s;
        std::lock_guard guard(mutex_);
        // Stop may have begun since the loop condition was read. This link is not in clients_ yet,
        // so it has to be closed here.
        if (!running_) {
            closesocket(s);
            return;
        }
        clients_.push_back(client);
        clientThreads_.emplace_back([this, client] { ServeClient(client); });
        progress_.notify_all();
    }
}

void SimSource::ServeClient(std::shared_ptr<Client> client)
{
    // TCP keeps no line bounds: one receive may hold part of a line or several lines. What follows
    // the last line end stays here for the next receive.
    std::string pending;
    char chunk[4096];
    for (;;) {
        int n = recv(client->socket, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        pending.append(chunk, static_cast<size_t>(n));
        size_t eol;
        while ((eol = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::string response;
            bool anyQuery = false;
            unsigned delay = 0;
            bool drop = false;
            bool send_ = false;
            size_t splitAt = 0;
            unsigned splitPause = 0;
            std::optional<Fault> fault;
            {
                // What happens to the line is decided under this lock and copied into the locals
                // above. Sleeping and sending come after it, so a delayed reply does not hold up
                // other links or the test's calls.
                std::lock_guard guard(mutex_);
                transcript_.push_back(line);
                // A thread in WaitForLines can go on only when this lock is released, so by then
                // the line has also been carried out.
                progress_.notify_all();
                if (lineFile_) {
                    std::fprintf(lineFile_.get(), "%s\n", line.c_str());
                    std::fflush(lineFile_.get());
                }
                // Extra delay belongs to one message: it is zeroed before the commands run and
                // added to the standing delay after them.
                messageDelayMs_ = 0;
                response = HandleMessage(line, &anyQuery);
                // Counts lines of any kind, not just queries: 1 drops the link at this line, 3 at
                // the third. The line is still carried out, but its reply is not sent.
                if (dropAfter_ > 0 && --dropAfter_ == 0) {
                    dropAfter_ = -1;
                    drop = true;
                }
                if (anyQuery && !drop) {
                    // A positive count loses that many replies, a negative one loses them until it
                    // is changed. A swallowed reply uses up no queued garbage, fault or split.
                    if (swallow_ != 0) {
                        if (swallow_ > 0) --swallow_;
                    } else {
                        // A queued reply is for the query under test, not for the identity query a
                        // driver sends to get back in step after an earlier reply it could not take.
                        if (hasGarbage_ && !AsksIdentityFirst(line)) {
                            // The query itself has already run, so its effects stand; only the
                            // text of the answer is replaced.
                            response = garbage_;
                            hasGarbage_ = false;
                        }
                        fault = TakeFault(line);
                        // A late line counts from now, so that a client that has its reply and waits
                        // for the late lines does not find none yet to wait for.
                        if (fault && (fault->kind == FaultKind::LaterLine || fault->kind == FaultKind::LineWhileLate)) {
                            ++laterPending_;
                            ++laterUnbegun_;
                            if (fault->kind == FaultKind::LaterLine) ++laterUnsending_;
                        }
                        send_ = !(fault && fault->kind == FaultKind::Lost);
                        // Raised before the reply goes out, whereas replies_ follows a completed
                        // send. A reply that is cut or fails stays counted as due and not as sent.
                        if (send_) ++repliesDue_;
                        splitAt = std::exchange(splitAt_, 0);
                        splitPause = splitPauseMs_;
                    }
                }
                delay = delayMs_ + messageDelayMs_;
            }
            if (drop) {
                // Shut down but not closed: the handle stays in clients_, and Stop closes it once.
                shutdown(client->socket, SD_BOTH);
                return;
            }
            if (!send_) continue;
            bool cut = false;
            if (fault) {
                switch (fault->kind) {
                case FaultKind::Replace:
                    response = fault->text;
                    delay += fault->ms;
                    break;
                case FaultKind::Late: delay += fault->ms; break;
                case FaultKind::LineWhileLate:
                    delay += fault->ms;
                    // The two times run side by side: with ms 300 and restMs 100 the extra line
                    // leaves after about 100 ms and the response after about 300 ms plus other
                    // delays.
                    SendLater(client, fault->text + '\n', fault->restMs, 0, 0);
                    break;
                case FaultKind::ExtraLine: response += '\n' + fault->text; break;
                case FaultKind::CutLink:
                    // min keeps resize from padding a short response with zero bytes. The line end
                    // is added only further down, so a cut reply goes out without one even if keep
                    // covers all its text.
                    response.resize(std::min(response.size(), fault->keep));
                    cut = true;
                    break;
                case FaultKind::LaterLine: break;  // once the response is out
                case FaultKind::Lost: break;  // not sent at all
                case FaultKind::LineFirst: delay += fault->ms; break;  // its line goes out below
                }
            }
            // The unasked line goes before the wait, so that a client reading it finds the response
            // still to come; on a link that failed nothing follows it.
            if (fault && fault->kind == FaultKind::LineFirst) {
                std::lock_guard sendGuard(client->sendMutex);
                if (!SendAll(*client, fault->text + '\n')) return;
            }
            if (delay) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            if (cut) {
                std::lock_guard sendGuard(client->sendMutex);
                (void)SendAll(*client, response);
                shutdown(client->socket, SD_BOTH);
                return;
            }
            response += '\n';
            bool sent = false;
            {
                std::lock_guard sendGuard(client->sendMutex);
                // The position counts the line end too: for "12.5" plus line end, 2 sends "12"
                // first and 4 holds back only the line end. 0 or a position past the text sends it
                // in one piece. sendMutex stays held over the pause, so no other line lands
                // inside.
                const size_t at = splitAt > 0 && splitAt < response.size() ? splitAt : response.size();
                sent = SendAll(*client, std::string_view(response).substr(0, at));
                if (sent && at < response.size()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(splitPause));
                    sent = SendAll(*client, std::string_view(response).substr(at));
                }
            }
            // The late line follows the response; on a link that failed it is never sent.
            if (fault && fault->kind == FaultKind::LaterLine)
                SendLater(client, fault->text + '\n', sent ? fault->ms : ~0u, fault->keep, fault->restMs);
            if (!sent) return;
            std::lock_guard guard(mutex_);
            ++replies_;
            progress_.notify_all();
        }
    }
}

// The caller holds the link's sendMutex. send may take only part of the bytes, so it repeats until
// all are out; bytes taken before a failure stay counted.
bool SimSource::SendAll(Client& client, std::string_view bytes)
{
    while (!bytes.empty()) {
        const int sent = send(client.socket, bytes.data(), static_cast<int>(bytes.size()), 0);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
        bytesSent_ += static_cast<size_t>(sent);
    }
    return true;
}

// Sends line after ms from a thread of its own; with keep inside the line, the first keep bytes go
// then and the rest after restMs. It takes mutex_, so the caller must not hold it.
void SimSource::SendLater(std::shared_ptr<Client> client, std::string line, unsigned ms, size_t keep, unsigned restMs)
{
    std::lock_guard guard(mutex_);
    // ~0u marks a line that will not be sent because its response failed. The counts raised when
    // the fault was taken come down here, or the waits on them would run into their timeouts.
    if (ms == ~0u) {
        --laterPending_;
        --laterUnbegun_;
        --laterUnsending_;
        progress_.notify_all();
        return;
    }
    laterLines_.emplace_back([this, client, line = std::move(line), ms, keep, restMs] {
        // In short steps, so that Stop does not wait out a long delay.
        auto pause = [this](unsigned pauseMs) {
            const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(pauseMs);
            while (running_ && std::chrono::steady_clock::now() < due) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
        pause(ms);
        const size_t at = keep > 0 && keep < line.size() ? keep : line.size();
        {
            // Left unlocked when the source is stopping: nothing is sent then, but the counts
            // below still change. sendMutex is taken before mutex_, and code holding mutex_ must
            // not wait for a sendMutex, or two threads could block each other.
            std::unique_lock sendGuard(client->sendMutex, std::defer_lock);
            if (running_) sendGuard.lock();
            {
                std::lock_guard sending(mutex_);
                --laterUnsending_;
                progress_.notify_all();
            }
            if (sendGuard) (void)SendAll(*client, std::string_view(line).substr(0, at));
        }
        {
            std::lock_guard begun(mutex_);
            --laterUnbegun_;
            progress_.notify_all();
        }
        if (at < line.size()) {
            // Unlike in a split reply, sendMutex is free during this pause, so a response can go
            // out between the two pieces.
            pause(restMs);
            if (running_) {
                std::lock_guard sendGuard(client->sendMutex);
                (void)SendAll(*client, std::string_view(line).substr(at));
            }
        }
        std::lock_guard done(mutex_);
        --laterPending_;
        progress_.notify_all();
    });
}

void SimSource::SendUnasked(const std::string& line)
{
    // Works on a copy so that mutex_ is released before any sendMutex is taken; the shared
    // pointers keep the links alive meanwhile.
    std::vector<std::shared_ptr<Client>> clients;
    {
        std::lock_guard guard(mutex_);
        clients = clients_;
    }
    const std::string text = line + '\n';
    for (const auto& client : clients) {
        std::lock_guard sendGuard(client->sendMutex);
        (void)SendAll(*client, text);
    }
}

size_t SimSource::BytesSent() const { return bytesSent_; }

bool SimSource::WaitForLinks(size_t n, unsigned timeoutMs) const
{
    std::unique_lock guard(mutex_);
    // clients_ keeps links that have since ended, so n counts the links accepted since Start, not
    // those still open. The result is false when the time runs out first.
    return progress_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return clients_.size() >= n; });
}

bool SimSource::WaitForLaterLinesBegun(unsigned timeoutMs) const
{
    std::unique_lock guard(mutex_);
    // Reached once each late line has its first piece behind it; WaitForLaterLines also waits for
    // the remainder.
    return progress_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return laterUnbegun_ == 0; });
}

bool SimSource::WaitForLaterLinesSending(unsigned timeoutMs) const
{
    std::unique_lock guard(mutex_);
    return progress_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return laterUnsending_ == 0; });
}

bool SimSource::WaitForLaterLines(unsigned timeoutMs) const
{
    std::unique_lock guard(mutex_);
    // True at once when no late line is counted. The count rises before the response is sent, so a
    // client that already has its response can rely on this wait.
    return progress_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return laterPending_ == 0; });
}

// ---- test-side access -------------------------------------------------------------------------

bool SimSource::WriteReceivedLinesTo(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    // On failure the file in use before stays in place. The new one is swapped in under mutex_, so
    // no serving thread is writing at that moment.
    if (!file) return false;
    std::lock_guard guard(mutex_);
    lineFile_.reset(file);
    return true;
}

std::vector<std::string> SimSource::Transcript() const
{
    std::lock_guard guard(mutex_);
    return transcript_;
}

void SimSource::ClearTranscript()
{
    std::lock_guard guard(mutex_);
    // WaitForLines counts what is in the transcript, so its n starts from zero again after this.
    transcript_.clear();
}

bool SimSource::WaitForLines(size_t n, unsigned timeoutMs) const
{
    std::unique_lock guard(mutex_);
    return progress_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return transcript_.size() >= n; });
}

size_t SimSource::RepliesDue() const
{
    std::lock_guard guard(mutex_);
    return repliesDue_;
}

size_t SimSource::RepliesSent() const
{
    std::lock_guard guard(mutex_);
    return replies_;
}

bool SimSource::WaitForReplies(size_t n, unsigned timeoutMs) const
{
    std::unique_lock guard(mutex_);
    return progress_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return replies_ >= n; });
}

void SimSource::SetIdentity(std::string identity)
{
    std::lock_guard guard(mutex_);
    identity_ = std::move(identity);
}

void SimSource::SetAnswerForm(AnswerForm form)
{
    // Applies from the next message on, and also changes which enable headers Knows accepts.
    std::lock_guard guard(mutex_);
    answerForm_ = form;
}

std::string SimSource::Setting(const std::string& header) const
{
    std::lock_guard guard(mutex_);
    // Looks the header up without OutputKey, unlike SettingOr. A missing setting and one stored as
    // empty text both give an empty string.
    auto it = settings_.find(Canonical(header));
    return it == settings_.end() ? std::string() : it->second;
}

void SimSource::SetSetting(const std::string& header, std::string value)
{
    std::lock_guard guard(mutex_);
    settings_[Canonical(header)] = std::move(value);
}

// The key is used exactly as given, with no change of case. A power-on setting nobody has set is
// empty here, although its query answers with the default.
std::string SimSource::Kept(const std::string& key) const
{
    std::lock_guard guard(mutex_);
    auto it = kept_.find(key);
    return it == kept_.end() ? std::string() : it->second;
}

void SimSource::SetKept(const std::string& key, std::string value)
{
    std::lock_guard guard(mutex_);
    kept_[key] = std::move(value);
}

void SimSource::SetBlock(const std::string& header, std::string bytes)
{
    std::lock_guard guard(mutex_);
    // Served only if no row matches the query; the bytes are kept bare and get their block header
    // when they are asked for.
    blocks_[Canonical(header)] = std::move(bytes);
}

int SimSource::EventStatus() const
{
    std::lock_guard guard(mutex_);
    return esr_;
}

void SimSource::SetReplyDelay(unsigned ms)
{
    std::lock_guard guard(mutex_);
    delayMs_ = ms;
}

void SimSource::SwallowReplies(int count)
{
    std::lock_guard guard(mutex_);
    // Replaces the earlier count: 3 loses the next three replies, 0 ends the loss, and a negative
    // number has no end.
    swallow_ = count;
}

void SimSource::SetGarbageReply(std::string text)
{
    std::lock_guard guard(mutex_);
    garbage_ = std::move(text);
    hasGarbage_ = true;
}

void SimSource::RaiseEventStatus(int bits)
{
    std::lock_guard guard(mutex_);
    // Adds bits without queueing an error or clearing others; *ESR? reads and clears them as
    // usual.
    esr_ |= bits;
}

void SimSource::DropConnectionAfterLines(int lines)
{
    std::lock_guard guard(mutex_);
    dropAfter_ = lines;
}

void SimSource::SplitNextReply(size_t at, unsigned pauseMs)
{
    std::lock_guard guard(mutex_);
    // Holds for one reply only, the next one not swallowed; 0 withdraws a split that has not been
    // used.
    splitAt_ = at;
    splitPauseMs_ = pauseMs;
}

// For handlers: it takes no lock because they already run under mutex_. The header must be in
// canonical form, since only OutputKey is applied to it.
std::string SimSource::SettingOr(const std::string& header, const std::string& fallback) const
{
    auto it = settings_.find(OutputKey(header));
    return it == settings_.end() ? fallback : it->second;
}

void SimSource::ArmFault(const std::string& query, Fault fault)
{
    std::lock_guard guard(mutex_);
    // Stored in upper case and compared as whole text, question mark included: "volt?" matches
    // "VOLT?" but not ":VOLT?" or a longer form of the word.
    faults_.emplace_back(Upper(query), std::move(fault));
}

size_t SimSource::FaultsServed() const
{
    std::lock_guard guard(mutex_);
    return faultsServed_;
}

void SimSource::DisarmFaults()
{
    std::lock_guard guard(mutex_);
    faults_.clear();
}

// The caller holds mutex_. The commands of the line are tried in order, each against the faults in
// the order they were armed, and at most one fault is taken per line.
std::optional<SimSource::Fault> SimSource::TakeFault(const std::string& line)
{
    for (const std::string& part : SplitCommands(line)) {
        const std::string command = Trim(part);
        const std::string header = Upper(command.substr(0, command.find_first_of(" \t")));
        for (auto it = faults_.begin(); it != faults_.end(); ++it) {
            if (it->first != header) continue;
            // Copied first because the entry may be erased next. times 2 serves two lines and then
            // goes; 0 or less stays armed until DisarmFaults.
            Fault fault = it->second;
            if (it->second.times > 0 && --it->second.times == 0) faults_.erase(it);
            ++faultsServed_;
            return fault;
        }
    }
    return std::nullopt;
}

void SimSource::DropConnectionNow()
{
    std::lock_guard guard(mutex_);
    // The handles stay open because serving threads may still be using them; Stop closes them.
    for (auto& client : clients_) shutdown(client->socket, SD_BOTH);
}

} // namespace zk::sim
