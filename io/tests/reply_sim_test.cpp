// The way back in step, searched by a machine: seeded random schedules run the real session (CIoSession
// with its CInstrBuffer and ReplyState) against a model instrument in virtual time (model_instrument.h)
// that answers late by any amount, loses, cuts and garbles answers, sends a line of its own right behind
// an answer, sends its identity line on its own at any moment (whole or cut in two) and other lines
// between calls, changes its identity text, stands in for another instrument for a while, changes the
// form of its answers, and is reopened with answers still on their way; a caller writes and reads beside
// the driver, the identity query in every form (the recovery's own shape among them), and leaves blocks
// open. Most schedules' instrument begins answering a line of several queries as the family does; the
// others as other instruments do (the answers joined by ",", a common query it does not know, each
// answer a message of its own), the caller's lines too; where it answers some lines in more or fewer
// messages than one (the README's case), the caller writes it lines it answers in one. Some schedules
// meet, besides, what was found from outside (Quirks): the instrument stalls and then sends all it owes
// at once, a burst paced a few ms a message, landing a few ms either side of a deadline (a recovery's, a
// later one's so that recoveries fail in a row, a query's read), with a caller's query left unread across
// them; it answers no line of several queries, or only the first queries of a line (an identity with
// fewer numbers than asked); it keeps talking past the drop's allowance; it sends "<identity>;0;0" (or
// ",0,0") on its own during a recovery.
//
// The oracle judges by the README's promises and what the wire and the model show, never by a copy of
// the rules: the model tags every byte with its message, and each message with the line it answers, the
// identity it carries and the numbers it joins. What the session has learned of the instrument it reads
// from the recoveries on the wire (how the last one in step ended; whether the next asks "*IDN?" right
// behind its query). Each failure names the rule (io/reply_state.h) whose promise broke. The promises:
//  - [driver-read] [caller-read] a driver's query (and its status poll) returns its own answer or fails;
//    a caller's direct read returns its oldest answer not read yet (of a line, or each message of one),
//    or fails;
//  - a wrong value is excused only by a case a README sentence names (readme_figures.h; the excuse and
//    its count line cite it), whose cause the wire and the model show, naming the exact answer it allows,
//    each counted, only while the instrument misbehaves; never where the session could have known: this
//    instrument's identity line, alone or as a sync line, at a driver's read (nor a sync line at a
//    caller's read whose oldest line asked no such thing), nor a line that came before the query went out:
//     a. a line the instrument sent on its own that came while the read waited: for a driver's query, a
//        line other than an identity line that came after the query went out, before its own answer and
//        not in the settle behind a recovery's answer; for a caller's read, any line that came while the
//        caller's lines waited;
//     b. an earlier session's answer, after a reopen whose Initialize took a line before its own answer;
//     c. the rest of a cut message whose first part a read that timed out took;
//     d. at a caller's read, the answer of a line read before the drop ahead of the caller's first query,
//        come after that drop (never an identity line the session counted owed first: it drops those);
//     e. the identity price: an answer owed before a recovery that an identity line it could not count
//        ended (sent on its own, or an answer whose place such a line took), still to come;
//    and the answers a wrong value left to come, each exactly, until the session is back in step with
//    nothing owed: the answer of a line whose read took a wrong message (at a query; at the caller's next
//    read, an answer behind); the late answer of a caller's line whose read found nothing; the next
//    answer no read took where a read dropped its own for an identity answer counted owed, or timed out
//    on later lines' answers; at a query, the last of the caller's answers made nobody's, one for each
//    message nobody owed the drops since they became nobody's took (and each identity answer with answers
//    after it); an answer one place late behind a message the session could not count where it came;
//  - [out-of-step] no recovery goes out after exchanges that all went right (none failed, none wrote in
//    part, no fault drawn for their lines, nothing owed before them); after a failed exchange the next
//    query gets back in step first, at once;
//  - [recovery] [shape] a recovery asks "*IDN?" and two to nine "*ESE?" (README); [ask-identity] "*IDN?"
//    too at most once, at once behind this instrument's identity without the numbers, or right behind its
//    query exactly where the wire shows the cause: an attempt since the session was last in step failed
//    without asking it, or the last recovery in step ended at the identity alone;
//  - [own-answer] a recovery is in step only at an answer of its own: its sync line, or, where it asked
//    "*IDN?" too, an identity line alone it could take for that query's answer (its own lines' answers, a
//    line sent on its own, one whose place such a line took; never an earlier "*IDN?"'s the session
//    counts owed);
//  - [settle] a recovery that got its own answer whole lets the query go as the link has been quiet 50 ms
//    behind the last message, up to 50 ms past its deadline, neither sooner nor later; [at-deadline] one
//    that asked "*IDN?" too and got no sync line (and, after one that ended at the identity alone, fewer
//    than two identity lines of its own) ends in step at its deadline, and the settle behind it, only when
//    such an identity line came after its "*IDN?", and must when its own came with none owed ahead;
//  - [foreign-sync] a recovery answered by another instrument never lets the call go on, and when that
//    answer comes shaped as the recovery's the call fails naming it once the link has been quiet 50 ms
//    behind it, neither sooner nor later; a failure never names a line no instrument sent;
//  - every failure a call returns is a row of the README's table of messages (the device's own timeout
//    and a refused write aside);
//  - every call ends within the README's bound: the drop's wait-out, one attempt (three I/O timeouts)
//    and the settle's 50 ms past it, and its own exchange, 10 s more while a message the instrument cut
//    is on its way, a polled call its poll's exchange too; a caller's direct write waits for nothing, a
//    direct read one I/O timeout;
//  - [initialize] Initialize takes its own answer, or a line before it (a line an earlier session left,
//    its identity sent on its own; the README's case, counted), and returns as the link has been quiet
//    for 50 ms behind it, nothing begun in that time;
//  - [recovery] once the instrument behaves again nothing is excused, and from the second call on every
//    call is right (a direct read, which never gets back in step, once a call of the driver's has); a
//    session opened on it then never gets back in step.
// Where the session's reading cannot be told from the wire (numbers joined by "," past other fields than
// the identity Initialize read), the timing of that recovery is not judged; its values still are.
// A failing seed prints its schedule, the script of everything the session and the instrument did.
#include "io/io_session.h"
#include "io/tests/model_instrument.h"
#include "io/tests/readme_figures.h"
#include "io/tests/session_rig.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace zk::test::io_reply_sim {
namespace {

using sim::kNever;
using sim::Message;
using sim::ModelInstrument;
using sim::Piece;
using sim::Writer;

// A small, fast generator whose sequence is the same on every machine.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t Next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A whole number from lo to hi, both included.
    long Between(long lo, long hi) { return lo + static_cast<long>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
    double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
    bool Chance(double p) { return Unit() < p; }

private:
    uint64_t state_;
};

// The README's figures (io/tests/readme_figures.h), never the rules' constants.
constexpr long kQuietMs = kReadmeQuietMs;
constexpr long kAttemptTimeouts = kReadmeAttemptTimeouts;

const std::string kIdentity = "Zelkor,1853eY,SN000001,1.00";

// The identity texts the instrument may change to: the same instrument, then others.
const char* const kSameInstrument[] = {"Zelkor,1853eY,SN000002,1.00", "Zelkor,1853eY,SN000001,1.01", "Zelkor,1853eY,SN000001,1.00 ",
                                       "Zelkor,1853eY,SN000001,1.00,build 7"};
const char* const kOtherInstruments[] = {"Acme,X9,SN1,2.0", "Zelkor,3501eY,SN000001,1.00"};

// The first response unit of an answer: up to the first ";".
std::string FirstUnitOf(const std::string& answer) { return answer.substr(0, answer.find(';')); }

std::string MakerAndModel(const std::string& identity)
{
    const size_t first = identity.find(',');
    const size_t second = identity.find_first_of(",;", first + 1);
    return identity.substr(0, second);
}


// Whether a field of a line joined by "," is a number, as the instrument answers "*ESE?" ("0", "-1.5").
bool IsNumberField(const std::string& field)
{
    const std::string digits = field.substr(field.find_first_not_of(" +-") == std::string::npos ? field.size() : field.find_first_not_of(" +-"));
    return !digits.empty() && digits.find_first_not_of("0123456789. ") == std::string::npos && digits.find_first_of("0123456789") != std::string::npos;
}

// The fields of an identity line, split at ",".
long FieldsOf(const std::string& identity) { return static_cast<long>(std::count(identity.begin(), identity.end(), ',')) + 1; }

// The recovery's query as the README writes it: "*IDN?" and then "*ESE?" units in one line; how many
// units it asks (0: any other line). "*IDN?" alone is the one a recovery asks too.
long RecoveryNumbersOf(const std::string& text)
{
    const std::string identity = "*IDN?", unit = ";*ESE?";
    if (text.compare(0, identity.size(), identity) != 0) return 0;
    long numbers = 0;
    for (size_t at = identity.size(); at < text.size(); at += unit.size(), ++numbers)
        if (text.compare(at, unit.size(), unit) != 0) return 0;
    return numbers;
}
bool IsIdentityQueryText(const std::string& text) { return text == "*IDN?"; }
std::string RecoveryText(long numbers)
{
    std::string text = "*IDN?";
    for (long i = 0; i < numbers; ++i) text += ";*ESE?";
    return text;
}

// A README row's forms: each "[...]" there or not.
void ExpandReadmeRow(const std::string& pattern, std::vector<std::string>& forms)
{
    const size_t open = pattern.find('[');
    if (open == std::string::npos) return forms.push_back(pattern);
    const size_t close = pattern.find(']', open);
    ExpandReadmeRow(pattern.substr(0, open) + pattern.substr(open + 1, close - open - 1) + pattern.substr(close + 1), forms);
    ExpandReadmeRow(pattern.substr(0, open) + pattern.substr(close + 1), forms);
}

// Whether a failure's text is a form of a README row: each "<...>" stands for any text.
bool MatchesReadme(std::string_view pattern, std::string_view text)
{
    // A glob: each "<...>" any text; back to the last one on a mismatch.
    size_t p = 0, t = 0, star = std::string_view::npos, from = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '<') {
            star = p = pattern.find('>', p) + 1;
            from = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star;
            t = ++from;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '<') p = pattern.find('>', p) + 1;
    return p == pattern.size();
}

std::string Printable(const std::string& s)
{
    std::string out;
    for (char c : s) out += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
    return out;
}

// What one schedule's instrument and caller do.
struct Personality {
    long timeout;        // the session's I/O timeout, T
    double late;         // chance an answer is late
    long lateMaxMs;      // by up to this
    double lost;         // chance an answer of the driver's is lost
    double cut;          // chance an answer comes in two pieces
    double garbage;      // chance a number comes garbled
    long identityEvery;  // mean time between identity lines of its own; 0: none
    double caller;       // chance a step is the caller's
    double chatter;      // chance a pause brings lines of its own
    double rare;         // chance of an identity change, a reopened session or a block left open
    double writeFails;   // chance a write fails part way
    bool poll;           // the driver polls the instrument's status after each exchange
    double ownCut;       // chance a line of its own comes in two pieces
    double behind;       // chance an answer brings a line of its own right behind it
};

// The session over the model instrument: the device's reads and writes move the clock as a real link
// would wait, and nothing else does. It notes whose bytes each read took.
class SimSession final : public CIoSession {
public:
    SimSession(VirtualClock& clock, ModelInstrument& instrument) : clock_(clock), instrument_(instrument) { SetClock(clock); }

    long timeout = 1000;
    double writeFails = 0;
    bool reliable = false;  // writes do not fail for now
    Rng* rng = nullptr;
    Writer writer = Writer::Driver;
    long writesFailed = 0;
    // The message of the first byte of the last read through the buffer that took any; the same for
    // the reads beside the buffers (the drop, a recovery, a caller's read, Initialize's), and what the
    // very last read beside the buffers began with (none when nothing began).
    Piece bufferPiece;
    Piece besidePiece;
    Piece besideLast;
    bool besideLastCut = false;  // the very last read beside the buffers gave up part way
    long besideReads = 0;  // reads beside the buffers so far: a drop reads at least once
    // Cut messages whose first part a read that timed out took: VISA handed back none of it.
    std::set<long> lostHeads;
    // Cut messages whose first part a read beside the buffers gave up on: the session counts their rest.
    std::set<long> cutBeside;
    // Messages a read of the buffer's handed back part of before a read of them timed out: the session
    // counts their rest too.
    std::set<long> restCounted;
    // Where in `events` each read beside the buffers gave up on a message part way: the index of the
    // event after it.
    std::vector<size_t> cutsBeside;
    long driverWritesFailed = 0;
    std::string lastFailedWrite;
    // The message the session reads now began with this piece: a piece begins a message as the session
    // sees it when it follows a line end, a read that lost what it took, or a read beside the buffers
    // that gave up part way (each leaves the rest to come as a message of its own).
    Piece start;
    bool atStart = true;
    // What the session did, in order: each write (and the lines it ended at the instrument), and each
    // message a read ended. A message read from its first byte to its line end, as one message, is one
    // the session judged by its text (every reader does; Initialize's identity query judges none).
    struct IoEvent {
        Millis at = 0;
        long message = -1;      // a message a read ended
        bool judged = false;    // read whole from its first byte, outside Initialize
        bool rest = false;      // the session read it from the rest of a cut message
        Writer writer = Writer::Driver;  // a write's
        std::string bytes;      // a write's bytes
        bool failed = false;    // the write failed
        size_t firstLine = 0;   // the lines the write ended: firstLine to lineEnd
        size_t lineEnd = 0;
        bool IsWrite() const { return message < 0; }
    };
    std::vector<IoEvent> events;
    bool initializing = false;

    [[nodiscard]] HRESULT Clear() override { return Unexpected("Clear"); }
    [[nodiscard]] HRESULT SetTimeout(long t) override
    {
        timeout = t;
        return S_OK;
    }
    [[nodiscard]] HRESULT GetTimeout(long* t) override
    {
        *t = timeout;
        return S_OK;
    }
    [[nodiscard]] HRESULT SetTerminationCharacter(char) override { return Unexpected("SetTerminationCharacter"); }
    [[nodiscard]] HRESULT GetTerminationCharacter(char*) override { return Unexpected("GetTerminationCharacter"); }
    [[nodiscard]] HRESULT SetTerminationCharacterEnabled(bool) override { return S_OK; }
    [[nodiscard]] HRESULT GetTerminationCharacterEnabled(bool* enabled) override
    {
        *enabled = true;
        return S_OK;
    }
    [[nodiscard]] HRESULT Lock(long, long, const CStrA&, CStrA&) override { return Unexpected("Lock"); }
    [[nodiscard]] HRESULT Unlock() override { return Unexpected("Unlock"); }
    [[nodiscard]] HRESULT SetSendEndEnabled(bool) override { return S_OK; }
    [[nodiscard]] HRESULT GetSendEndEnabled(bool* enabled) override
    {
        *enabled = true;
        return S_OK;
    }
    [[nodiscard]] HRESULT LowLevelReadNoPoll(SAFEARRAY**, long, long) override { return Unexpected("LowLevelReadNoPoll(SAFEARRAY)"); }
    [[nodiscard]] HRESULT LowLevelReadNoPoll(BYTE* p, long n, long* a, long t) override
    {
        std::string bytes;
        const HRESULT hr = Read(n, t, bytes);
        std::memcpy(p, bytes.data(), bytes.size());
        if (a) *a = static_cast<long>(bytes.size());
        return hr;
    }
    [[nodiscard]] HRESULT LowLevelReadStringNoPoll(BSTR* p, long n, long t) override
    {
        std::string bytes;
        const HRESULT hr = Read(n, t, bytes);
        *p = FAILED(hr) ? nullptr : BstrFromA(bytes);
        return hr;
    }
    [[nodiscard]] HRESULT LowLevelReadStringNoPoll(CStrA&, long, long) override { return Unexpected("LowLevelReadStringNoPoll(CStrA)"); }
    [[nodiscard]] HRESULT LowLevelWriteNoPoll(SAFEARRAY*, long, long*, long) override { return Unexpected("LowLevelWriteNoPoll(SAFEARRAY)"); }
    [[nodiscard]] HRESULT LowLevelWriteNoPoll(const BYTE* p, long n, long* a, long) override
    {
        return Write(std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)), a);
    }
    [[nodiscard]] HRESULT LowLevelWriteStringNoPoll(BSTR, long*, long) override { return Unexpected("LowLevelWriteStringNoPoll(BSTR)"); }
    [[nodiscard]] HRESULT LowLevelWriteStringNoPoll(const CStrA&, long*, long) override { return Unexpected("LowLevelWriteStringNoPoll(CStrA)"); }

    [[nodiscard]] HRESULT ReadDeviceMessage(long firstMs, Millis restDeadline, size_t keep, CStrA& text, DeviceMessage* found,
                                            HRESULT* status) override
    {
        text.Clear();
        *found = DeviceMessage::None;
        besideLast = Piece();
        besideLastCut = false;
        ++besideReads;
        const Millis firstDeadline = clock_.now + static_cast<Millis>(std::max(firstMs, 0L));
        const Millis next = instrument_.NextArrival(clock_.now);
        if (next == kNever || next > firstDeadline) {
            clock_.now = std::max(clock_.now, firstDeadline);
            if (status) *status = kDeviceTimeout;
            return S_OK;
        }
        clock_.now = std::max(clock_.now, next);
        const Millis rest = restDeadline == 0 ? clock_.now + static_cast<Millis>(timeout)
                                              : std::max(restDeadline, clock_.now + 1);
        for (;;) {
            char c = 0;
            Piece piece;
            while (instrument_.Take(clock_.now, &c, &piece)) {
                Took(c, piece);
                if (besideLast.message < 0) besideLast = besidePiece = start;
                if (text.size() < keep) text += c;
                if (c == '\n') {
                    *found = DeviceMessage::Whole;
                    return S_OK;
                }
            }
            const Millis more = instrument_.NextArrival(clock_.now);
            if (more == kNever || more > rest) {
                clock_.now = std::max(clock_.now, rest);
                if (!besideLast.rest) cutBeside.insert(besideLast.message);
                cutsBeside.push_back(events.size());
                besideLastCut = true;
                atStart = true;
                *found = DeviceMessage::Cut;
                if (status) *status = kDeviceTimeout;
                return S_OK;
            }
            clock_.now = more;
        }
    }

    // The caller's direct I/O, as the VISA-COM session's WriteBytes and ReadBytes do it.
    HRESULT CallerWrite(const std::string& bytes)
    {
        PrepareDirectWrite(bytes);
        writer = Writer::Caller;
        long written = 0;
        const HRESULT hr = Write(bytes, &written);
        writer = Writer::Driver;
        NoteDirectWrite(bytes, hr);
        return hr;
    }
    HRESULT CallerRead(CStrA& message) { return ReadDirectMessage(message); }

private:
    // A device read with the termination character on: to the line end, `count` bytes or the timeout.
    // What a read that times out took is lost, as with VISA.
    HRESULT Read(long count, long t, std::string& bytes)
    {
        const Millis deadline = clock_.now + static_cast<Millis>(t > kKeepTimeout ? t : timeout);
        Piece first;
        for (;;) {
            char c = 0;
            Piece piece;
            while (static_cast<long>(bytes.size()) < count && instrument_.Take(clock_.now, &c, &piece)) {
                Took(c, piece);
                if (first.message < 0) first = bufferPiece = start;
                bytes += c;
                if (c == '\n') return S_OK;
            }
            if (static_cast<long>(bytes.size()) >= count) {
                handedBack_ = true;
                return kMoreData;
            }
            const Millis next = instrument_.NextArrival(clock_.now);
            if (next == kNever || next > deadline) {
                clock_.now = std::max(clock_.now, deadline);
                // What it took is lost, or an earlier read of this message took its start: either way its
                // rest comes as a message of its own. A message none of whose bytes came back is one the
                // session cannot know began; one an earlier read handed back bytes of (the buffer's one-byte
                // look behind an identity line alone) it counts, and drops its rest first.
                if (!bytes.empty() && !first.rest && !handedBack_) lostHeads.insert(first.message);
                if (handedBack_ && !start.rest) restCounted.insert(start.message);
                atStart = true;
                bytes.clear();
                return kDeviceTimeout;
            }
            clock_.now = next;
        }
    }

    void Took(char c, Piece piece)
    {
        if (atStart) {
            start = piece;
            handedBack_ = false;
        }
        atStart = c == '\n';
        if (c != '\n') return;
        IoEvent e;
        e.at = clock_.now;
        e.message = piece.message;
        e.rest = start.rest;
        // The rest of one whose start a read that timed out took is a message nobody counted, judged as
        // any; the rest of one the session counts as cut is skipped unjudged.
        e.judged = !initializing && start.message == piece.message && (!start.rest || lostHeads.count(start.message) != 0);
        events.push_back(e);
    }

    void Wrote(const std::string& bytes, size_t firstLine, bool failed)
    {
        IoEvent e;
        e.at = clock_.now;
        e.writer = writer;
        e.bytes = bytes;
        e.failed = failed;
        e.firstLine = firstLine;
        e.lineEnd = instrument_.lines.size();
        events.push_back(e);
    }

    HRESULT Write(const std::string& bytes, long* written)
    {
        // The line end alone that ends a caller's message before the driver's query never fails here: the
        // oracle could not tell whether that query made the caller's lines nobody's.
        if (rng && writeFails > 0 && !reliable && bytes != "\n" && rng->Chance(writeFails)) {
            // What went of a write of the driver's is whole lines at most: the start of a line a failed
            // write left at the instrument is completed by whatever the link carries next, and no rule
            // says what the instrument then reads. A write of the caller's went whole, its failure
            // reported after its last byte: the session counts the caller's lines as though every byte
            // went, and a caller that goes on after a write that went in part has lines only it knows.
            size_t part = static_cast<size_t>(rng->Between(0, static_cast<long>(bytes.size())));
            if (writer == Writer::Caller) part = bytes.size();
            if (part < bytes.size()) part = bytes.rfind('\n', part) == std::string::npos ? 0 : bytes.rfind('\n', part) + 1;
            const size_t firstLine = instrument_.lines.size();
            instrument_.Receive(bytes.substr(0, part), clock_.now, writer);
            Wrote(bytes, firstLine, true);
            if (written) *written = static_cast<long>(part);
            ++writesFailed;
            if (writer == Writer::Driver) ++driverWritesFailed;
            lastFailedWrite = bytes;
            return E_FAIL;
        }
        const size_t firstLine = instrument_.lines.size();
        instrument_.Receive(bytes, clock_.now, writer);
        Wrote(bytes, firstLine, false);
        if (written) *written = static_cast<long>(bytes.size());
        return S_OK;
    }

    [[nodiscard]] static HRESULT Unexpected(const char* what)
    {
        ADD_FAILURE() << "unexpected session call " << what;
        return E_NOTIMPL;
    }

    VirtualClock& clock_;
    ModelInstrument& instrument_;
    bool handedBack_ = false;  // a read that went well returned bytes of the message the session reads now
};

// The driver's instrument-status poll after each exchange, when the schedule has it: "*ESR?" through
// the session, its answer handed to the oracle with the message it came from.
class StatusPoller final : public IInstrErrorPoller {
public:
    SimSession* session = nullptr;
    bool asks = false;
    bool ran = false;
    // The message the read before the poll took: the value of the exchange the poll follows.
    Piece before;
    std::function<void(HRESULT, const std::string&, Piece)> onPoll;
    [[nodiscard]] HRESULT PollInstrumentStatus() override
    {
        if (!asks || !session) return S_OK;
        if (!ran) before = session->bufferPiece;
        ran = true;
        session->bufferPiece = Piece();
        CStrA reply;
        const HRESULT hr = session->QueryStringNoPoll(CStrA("*ESR?"), reply, kKeepTimeout);
        if (onPoll) onPoll(hr, std::string(reply.view()), session->bufferPiece);
        return hr;
    }
};

// What a run counts: wrong values by their cause (see the top of this file), and the checks that met
// their case. One list: the printed table follows its order.
enum Tally : size_t {
    kDriverOwnLine,         // a: a query took a line of its own that came while it waited
    kCallerOwnLine,         // a: a caller's read took a line of its own that came while the caller's lines waited
    kInitOwnLine,           // a: Initialize took its identity sent on its own
    kStale,                 // b: an earlier session's answer, after a reopen
    kStaleInits,            //    Initialize took a line an earlier session left
    kRestOfCut,             // c: the rest of a cut message whose first part a read that timed out took
    kLateReply,             // d: at a caller's read, an answer later than the drop before the caller's lines
    kPrice,                 // an answer owed before a recovery's "*IDN?", which an identity line not its answer ended
    kShapePrice,            // an answer owed before a recovery that a line of its shape sent on its own ended
    kLateGivenUp,           // at a caller's read, the late answer of a line whose read found nothing in time
    kCallerBehind,          // at a caller's read, the answer of an earlier line of the caller's whose read took a wrong message
    kCallerAhead,           // at a caller's read, a later line's answer, a read having dropped its own or failed on later ones
    kDriverBehind,          // at a query, the answer of a query whose read took a wrong message
    kCallerAnswerAtQuery,   // at a query, the answer of a caller's line whose read took a wrong message
    kOwnLineAmongCallers,   // at a query, a caller's answer whose place a message nobody owed took in a drop
    kDisplacedBehind,       // an answer one place late behind the answer of a line whose read took a wrong message
    kStaleBehind,           // ... behind an earlier session's answer
    kRestBehind,            // ... behind the rest of a cut message nobody counted
    kForeignBehind,         // ... behind a recovery's own answer whose place another instrument's line took
    kPriceBehind,           // ... behind an answer a recovery's identity alone left to come
    kShapePriceBehind,      // ... behind an answer a line of a recovery's shape on its own left to come
    kForeignCallerAnswer,   // at a query, another instrument's answer to a caller's identity query
    kOutOfStepAtOnce,       // checked: after a failed exchange, the next query got back in step at once
    kRecoveriesTimed,       // checked: a recovery whose own answer came whole let the query go as the link was quiet
    kForeignNamed,          // checked: a recovery answered by another instrument failed the call naming it
    kInitQuietTimed,        // checked: Initialize returned kQuietMs after the line it took, nothing begun behind it
    kCallerAloneTimed,      // checked: a caller's read took an identity line alone after kQuietMs with nothing behind it
    kAskedAtOnce,           // checked: a recovery asked "*IDN?" right behind its query
    kEndedAtDeadline,       // checked: a recovery that asked "*IDN?" too, no sync line come, ended at its deadline
    kNoRecoveryWhenClean,   // checked: a call after exchanges that all went right sent no recovery
    kFailureTexts,          // checked: a failure's text is a row of the README's table of messages
    kEndedAtOthers,         // a recovery ended at its deadline on identity lines that were not its own
    kForeignOwnLine,        // a recovery's answers whose place a line on its own shaped like another identity took
    kTallies
};
struct TallyRow {
    Tally count;
    const char* rules;   // the rules (io/reply_state.h) whose case the count is
    const char* what;
    const char* readme;  // a wrong value's: the README sentence that names its case (readme_figures.h)
};
// A wrong value's row without a README sentence.
constexpr const char* kNoReadmeSentence = nullptr;
constexpr TallyRow kTallyRows[] = {
    {kDriverOwnLine, "[own-line]", "a. a line of its own taken by a query", kReadmeOwnLines},
    {kCallerOwnLine, "[own-line]", "a. a line of its own taken by a caller's read", kReadmeOwnLines},
    {kInitOwnLine, "[own-line] [initialize]", "a. its identity on its own taken by Initialize", kReadmeInitialize},
    {kStale, "[new-link]", "b. an earlier session's answer after a reopen", kReadmeReopen},
    {kStaleInits, "[initialize]", "   (Initialize took a line an earlier session left)", kReadmeReopen},
    {kRestOfCut, "[errs-high]", "c. the rest of a cut message", kReadmeOwnLines},
    {kLateReply, "[caller-write]", "d. an answer later than the drop before the caller's lines", kReadmeTimedOutRead},
    {kPrice, "[identity-alone]", "an answer owed before a recovery's \"*IDN?\" that an identity line not its answer ended", kReadmePrice},
    {kShapePrice, "[sync] [own-line]", "an answer owed before a recovery that a line of its shape sent on its own ended", kReadmeOwnLines},
    {kLateGivenUp, "[give-up]", "the late answer of a caller's line whose read found nothing", kReadmeTimedOutRead},
    {kCallerBehind, "[caller-read]", "a caller an answer behind", kReadmeTimedOutRead},
    {kCallerAhead, "[caller-read]", "a caller an answer ahead", kReadmeTimedOutRead},
    {kDriverBehind, "[driver-read]", "a query an answer behind", kReadmeOwnLines},
    {kCallerAnswerAtQuery, "[nobody's]", "a caller's answer at a query, its line's read having taken a wrong message", kReadmeOwnLines},
    {kOwnLineAmongCallers, "[nobody's] [drop]", "a caller's answer at a query, a message nobody owed in its place in a drop", kReadmeOwnLines},
    {kDisplacedBehind, "[pass]", "an answer one place late, behind a displaced answer", kReadmeOwnLines},
    {kStaleBehind, "[pass] [new-link]", "an answer one place late, behind an earlier session's answer", kReadmeReopen},
    {kRestBehind, "[pass] [errs-high]", "an answer one place late, behind a rest nobody counted", kReadmeOwnLines},
    {kForeignBehind, "[pass] [foreign]", "an answer one place late, behind a recovery's answer another instrument's took the place of", kNoReadmeSentence},
    {kPriceBehind, "[pass] [identity-alone]", "an answer one place late, behind one a recovery's identity alone left to come", kReadmePrice},
    {kShapePriceBehind, "[pass] [sync]", "an answer one place late, behind one a line of a recovery's shape on its own left to come", kReadmeOwnLines},
    {kForeignCallerAnswer, "[foreign] [nobody's]", "another instrument's answer to a caller's identity query, at a query", kReadmeUnreadAnswers},
    {kOutOfStepAtOnce, "[out-of-step] [recovery]", "checked: back in step at once after a failed exchange", nullptr},
    {kRecoveriesTimed, "[settle]", "checked: a recovery ended at its own answer, the query out as the link was quiet", nullptr},
    {kForeignNamed, "[foreign-sync]", "checked: a call failed naming another instrument", nullptr},
    {kInitQuietTimed, "[initialize]", "checked: Initialize took its line once the link was quiet behind it", nullptr},
    {kCallerAloneTimed, "[alone]", "checked: a caller's read took an identity line alone once the link was quiet behind it", nullptr},
    {kAskedAtOnce, "[ask-identity]", "checked: a recovery asked \"*IDN?\" right behind its query", nullptr},
    {kEndedAtDeadline, "[at-deadline]", "checked: a recovery without its sync line ended at its deadline, its identity alone come", nullptr},
    {kNoRecoveryWhenClean, "[out-of-step]", "checked: no recovery after exchanges that all went right", nullptr},
    {kFailureTexts, "(README table)", "checked: a failure's text is a row of the README's table of messages", nullptr},
    {kEndedAtOthers, "[own-answer] [at-deadline]", "a recovery ended at its deadline on identity lines not its own (the identity price)", nullptr},
    {kForeignOwnLine, "[own-line] [foreign-sync]", "a recovery's answer whose place a line of its own like another identity took", kReadmeOwnLines},
};
static_assert(std::size(kTallyRows) == kTallies, "every count has its row");

// How the schedules of each answer form (the one they began with) went: their recoveries, and how those
// asked "*IDN?".
constexpr size_t kForms = 5;
enum FormCount : size_t {
    kSchedulesOfForm,
    kRecoveriesOfForm,     // recoveries that went out
    kAskedIdentityToo,     // recoveries that asked "*IDN?" too, after their identity came without the numbers
    kAskedIdentityAtOnce,  // recoveries that asked "*IDN?" too right behind their query, after an attempt that heard nothing
    kAfterIdentityAlone,   // recoveries after one that ended at the identity alone (read from the wire)
    kEndedByIdentity,      // recoveries that asked "*IDN?" and ended in step at an identity line alone
    kFormCountKinds
};

// What the quirks did (Quirks): the schedules that have each, and how often it acted.
enum QuirkCount : size_t {
    kPacedSchedules,
    kStallingSchedules,
    kStalls,
    kSeveralUnansweredSchedules,
    kFewerAnswersSchedules,
    kTalkingSchedules,
    kTalks,
    kSyncOwnSchedules,
    kSyncOwnLines,
    kQuirkCounts
};
constexpr const char* kQuirkRows[kQuirkCounts] = {
    "schedules whose link paces a burst 1-3 ms a message",
    "schedules whose instrument stalls until a deadline",
    "   stalls",
    "schedules whose instrument answers no line of several queries",
    "schedules whose instrument answers only the first 1-3 queries of a line",
    "schedules whose instrument talks on past the drop's allowance",
    "   talks",
    "schedules whose instrument sends a recovery's shape on its own",
    "   such lines",
};

struct Findings {
    long calls = 0;
    long counts[kTallies] = {};
    long byForm[kForms][kFormCountKinds] = {};
    long quirks[kQuirkCounts] = {};
    std::string failure;  // the first oracle failure, with its schedule; empty: none

    void Add(const Findings& f)
    {
        calls += f.calls;
        for (size_t i = 0; i < kTallies; ++i) counts[i] += f.counts[i];
        for (size_t i = 0; i < kQuirkCounts; ++i) quirks[i] += f.quirks[i];
        for (size_t form = 0; form < kForms; ++form)
            for (size_t i = 0; i < kFormCountKinds; ++i) byForm[form][i] += f.byForm[form][i];
    }
};

// An answer a caller's read is to take: a line's, or one of its messages when the instrument sends each
// answer on a line of its own.
struct CallerAnswer {
    long line = -1;
    long part = 0;
};

// The form a schedule's instrument answers in. Most keep the family's, and draw the rest of the schedule
// as they always did: the form has a generator of its own.
sim::AnswerForm DrawForm(uint64_t seed)
{
    Rng rng(seed ^ 0x5DEECE66Dull);
    if (rng.Chance(0.6)) return sim::AnswerForm::Semicolon;
    return static_cast<sim::AnswerForm>(rng.Between(1, static_cast<long>(kForms) - 1));
}

// What some schedules' instrument and link do beside their form (the faults found from outside): the
// link paces a burst of answers a few ms apart; the instrument stalls and then sends everything it owes
// at once, a few ms either side of a deadline (its recoveries failing in a row until then); it answers no
// line of several queries, or fewer of a line's queries than asked; it keeps talking past the drop's
// allowance; it sends lines of a recovery's answer's shape on its own during a recovery. Drawn by a
// generator of their own, so that a schedule without them runs as it always did.
struct Quirks {
    long paceMs = 0;         // the link's time between the messages of answers
    double stall = 0;        // chance a driver's line makes the instrument stall until near a deadline
    bool several = false;    // it answers no line of several queries
    long answersAtMost = 0;  // it answers at most this many of a line's queries (0: all)
    double talks = 0;        // chance a pause starts it talking on past the drop's allowance
    double syncOwn = 0;      // chance a recovery's line brings a line of the recovery's shape on its own
    bool fastTalk = false;   // it talks a line a millisecond as the caller writes its first query
};

Quirks DrawQuirks(uint64_t seed)
{
    Rng rng(seed ^ 0x2545F4914F6CDD1Dull);
    Quirks q;
    if (rng.Chance(0.4)) q.paceMs = rng.Between(1, 3);
    if (rng.Chance(0.35)) q.stall = 0.1 + rng.Unit() * 0.4;
    if (rng.Chance(0.04)) q.several = true;
    else if (rng.Chance(0.04)) q.answersAtMost = rng.Between(1, 3);
    if (rng.Chance(0.02)) q.talks = 0.2 + rng.Unit() * 0.4;
    if (rng.Chance(0.08)) q.syncOwn = 0.1 + rng.Unit() * 0.4;
    // Rare: such a schedule reads ten thousand lines.
    q.fastTalk = rng.Chance(0.0006);
    return q;
}

// One schedule: its instrument, its session and its oracle.
class Schedule {
public:
    explicit Schedule(uint64_t seed) : seed_(seed), rng_(seed), session_(clock_, instrument_)
    {
        p_ = Draw();
        q_ = DrawQuirks(seed);
        instrument_.paceMs = q_.paceMs;
        instrument_.severalUnanswered = q_.several;
        instrument_.answersAtMost = q_.answersAtMost;
        instrument_.identity = kIdentity;
        instrument_.form = form0_ = DrawForm(seed);
        instrument_.trace = [this](Millis at, const std::string& text) { Trace(at, "instrument " + text); };
        instrument_.faultFor = [this](const sim::Line& line) { return FaultFor(line); };
        session_.timeout = p_.timeout;
        session_.rng = &rng_;
        session_.writeFails = p_.writeFails;
        poller_.session = &session_;
        poller_.asks = p_.poll;
        poller_.onPoll = [this](HRESULT hr, const std::string& reply, Piece piece) { polls_.push_back({hr, reply, piece}); };
        ++ByForm(kSchedulesOfForm);
        findings_.quirks[kPacedSchedules] += q_.paceMs > 0 ? 1 : 0;
        findings_.quirks[kStallingSchedules] += q_.stall > 0 ? 1 : 0;
        findings_.quirks[kSeveralUnansweredSchedules] += q_.several ? 1 : 0;
        findings_.quirks[kFewerAnswersSchedules] += q_.answersAtMost > 0 ? 1 : 0;
        findings_.quirks[kTalkingSchedules] += q_.talks > 0 || q_.fastTalk ? 1 : 0;
        findings_.quirks[kSyncOwnSchedules] += q_.syncOwn > 0 ? 1 : 0;
    }

    std::string Script() const { return script_.str(); }

    Findings Go()
    {
        Trace(clock_.now, std::string("the instrument answers a line of several queries: ") + sim::FormName(instrument_.form));
        Open();
        if (q_.fastTalk && !closed_) FastTalk();
        const long faultSteps = rng_.Between(8, 30);
        for (long i = 0; i < faultSteps && findings_.failure.empty(); ++i) FaultStep();
        if (findings_.failure.empty()) Healthy();
        return findings_;
    }

private:
    Personality Draw()
    {
        static const long kTimeouts[] = {1000, 1000, 2000, 300};
        Personality p{};
        p.timeout = kTimeouts[rng_.Between(0, 3)];
        p.late = rng_.Chance(0.7) ? rng_.Unit() * 0.5 : 0;
        p.lateMaxMs = p.timeout * rng_.Between(1, 12);
        p.lost = rng_.Chance(0.5) ? rng_.Unit() * 0.3 : 0;
        p.cut = rng_.Chance(0.4) ? rng_.Unit() * 0.3 : 0;
        p.garbage = rng_.Chance(0.4) ? rng_.Unit() * 0.3 : 0;
        p.identityEvery = rng_.Chance(0.5) ? p.timeout * rng_.Between(1, 10) : 0;
        p.caller = rng_.Chance(0.6) ? rng_.Unit() * 0.5 : 0;
        p.chatter = rng_.Chance(0.5) ? rng_.Unit() : 0;
        p.rare = rng_.Unit() * 0.15;
        p.writeFails = rng_.Chance(0.1) ? rng_.Unit() * 0.1 : 0;
        p.poll = rng_.Chance(0.3);
        p.ownCut = rng_.Chance(0.4) ? rng_.Unit() * 0.5 : 0;
        p.behind = rng_.Chance(0.4) ? rng_.Unit() * 0.3 : 0;
        return p;
    }

    long& ByForm(FormCount count) { return findings_.byForm[static_cast<size_t>(form0_)][count]; }
    void Counted(Tally count) { ++findings_.counts[count]; }
    // Something went other than an exchange that goes right: a recovery may follow.
    void Faulted()
    {
        clean_ = false;
        faultedInCall_ = true;
    }

    ModelInstrument::Fault FaultFor(const sim::Line& line)
    {
        if (faulting_ && !reopening_ && line.writer == Writer::Driver) DrawQuirkAt(line);
        const ModelInstrument::Fault f = DrawFault(line);
        if (f.lateMs > 0 || f.lost || f.cutAt > 0 || f.garbage || !f.behind.empty() || f.behindIsIdentity) Faulted();
        return f;
    }

    // What the quirks do as the instrument reads a line of the driver's (its recovery's "*IDN?" aside,
    // which goes with the recovery's query).
    void DrawQuirkAt(const sim::Line& line)
    {
        const long numbers = RecoveryNumbersOf(line.text);
        if (IsIdentityQueryText(line.text)) return;
        // A burst at a deadline: it stalls until a few ms either side of this recovery's deadline, or of a
        // later one's (the recoveries in between failing in a row), or of this query's read.
        if (q_.stall > 0 && quirkRng_.Chance(q_.stall)) {
            const long timeouts = numbers > 0 ? kAttemptTimeouts * quirkRng_.Between(1, 3) : 1;
            const Millis until = line.readAt + static_cast<Millis>(timeouts * p_.timeout - quirkRng_.Between(-4, 12));
            instrument_.Stall(line.readAt, until);
            ++findings_.quirks[kStalls];
            Faulted();
        }
        // A line of a recovery's answer's shape on its own, within the settle's time of the recovery's
        // query: its shape, or the fewest numbers a recovery asks.
        if (numbers > 0 && q_.syncOwn > 0 && quirkRng_.Chance(q_.syncOwn)) {
            const long k = quirkRng_.Chance(0.5) ? numbers : 2;
            instrument_.SendIdentityOnItsOwn(line.readAt + static_cast<Millis>(quirkRng_.Between(1, 2 * kQuietMs)), 0, 0, k,
                                             instrument_.form == sim::AnswerForm::Comma ? ',' : ';');
            ++findings_.quirks[kSyncOwnLines];
            Faulted();
        }
    }

    ModelInstrument::Fault DrawFault(const sim::Line& line)
    {
        ModelInstrument::Fault f;
        // Initialize's identity query is answered in time (its quiet wait is the whole rule there).
        if (!faulting_ || reopening_) return f;
        if (rng_.Chance(p_.late)) f.lateMs = rng_.Between(1, p_.lateMaxMs);
        if (rng_.Chance(p_.cut)) {
            f.cutAt = static_cast<size_t>(rng_.Between(1, 3));
            f.gapMs = rng_.Between(1, p_.timeout * 4);
        }
        if (rng_.Chance(p_.behind)) {
            f.behindIsIdentity = rng_.Chance(0.3);
            if (!f.behindIsIdentity) f.behind = "U" + std::to_string(nextTag_++);
            // In the same send; behind a recovery's answer now and then a moment after it, within the
            // settle that drops it (behind another answer it would come while the next query waits).
            // Outside Initialize the driver asks "*IDN?" only to get back in step.
            const bool recovery = RecoveryNumbersOf(line.text) > 0 || IsIdentityQueryText(line.text);
            if (line.writer == Writer::Driver && recovery && rng_.Chance(0.5)) f.behindMs = rng_.Between(1, kQuietMs - 10);
        }
        // The caller's answers are never lost or garbled: a caller's read that gave up on one cannot
        // tell a lost answer from a late one, and takes any text.
        if (line.writer == Writer::Caller) return f;
        if (rng_.Chance(p_.lost)) f.lost = true;
        f.garbage = rng_.Chance(p_.garbage);
        return f;
    }

    void Trace(Millis at, const std::string& text)
    {
        script_ << "  " << at - kStart << " ms: " << text << "\n";
        // A schedule that never ends prints nothing: ZK_SIM_TRACE=1 prints its script as it goes.
        static const bool live = std::getenv("ZK_SIM_TRACE") != nullptr;
        if (live) std::fprintf(stderr, "  %llu ms: %s\n", static_cast<unsigned long long>(at - kStart), text.c_str());
    }

    // A promise broken, named by the rule (io/reply_state.h) that makes it.
    void Fail(const char* rule, const std::string& what)
    {
        if (!findings_.failure.empty()) return;
        std::ostringstream out;
        out << "seed " << seed_ << " (" << sim::FormName(form0_) << (instrument_.form != form0_ ? std::string(", now ") + sim::FormName(instrument_.form) : "")
            << "): " << rule << " " << what << "\n  (T " << p_.timeout << " ms"
            << (p_.poll ? ", polled" : "") << "; answers late " << p_.late << " by up to " << p_.lateMaxMs << " ms, lost " << p_.lost
            << ", cut " << p_.cut << ", garbled " << p_.garbage << ", identity on its own every " << p_.identityEvery << " ms, caller "
            << p_.caller << ", chatter " << p_.chatter << ", rare " << p_.rare << ", writes failing " << p_.writeFails << ", own lines cut "
            << p_.ownCut << ", lines right behind an answer " << p_.behind << "; link pace " << q_.paceMs << " ms, stalls " << q_.stall
            << (q_.several ? ", answers no line of several queries" : "")
            << (q_.answersAtMost > 0 ? ", answers at most " + std::to_string(q_.answersAtMost) + " queries a line" : "") << ", talks on "
            << q_.talks << ", lines of a recovery's shape on its own " << q_.syncOwn << ")\n"
            << script_.str();
        findings_.failure = out.str();
    }

    // ---- what a read took ----

    const Message* MessageOf(Piece piece) const
    {
        return piece.message >= 0 && piece.message < static_cast<long>(instrument_.messages.size())
                   ? &instrument_.messages[static_cast<size_t>(piece.message)]
                   : nullptr;
    }

    std::string Describe(Piece piece) const
    {
        const Message* m = MessageOf(piece);
        if (!m) return "no message";
        std::string out = (piece.rest ? "the rest of message " : "message ") + std::to_string(piece.message) + " ('" + m->text + "', ";
        if (m->line < 0) out += "a line of its own";
        else out += "the answer of line " + std::to_string(m->line) + " \"" + instrument_.lines[static_cast<size_t>(m->line)].text + "\"";
        if (m->line >= 0 && instrument_.lines[static_cast<size_t>(m->line)].parts.size() > 1) out += ", its message " + std::to_string(m->part + 1);
        return out + ", arrived at " + std::to_string((piece.rest ? m->restAt : m->at) - kStart) + ")";
    }

    long LineOf(const sim::Line* line) const { return static_cast<long>(line - instrument_.lines.data()); }
    // Whether a message began arriving before the instrument read `line`: by an earlier millisecond, or by
    // the same one, on the link before the line was read (what has arrived as the session writes, its
    // reads could have taken).
    bool CameBefore(const Message& m, const sim::Line& line) const
    {
        return m.at < line.readAt || (m.at == line.readAt && m.linesRead <= LineOf(&line));
    }
    const sim::Line& LineAt(long i) const { return instrument_.lines[static_cast<size_t>(i)]; }

    // The line of the driver's that asked `text`, written in this call.
    const sim::Line* DriverLine(const std::string& text) const
    {
        const sim::Line* own = nullptr;
        for (size_t i = callFirstLine_; i < instrument_.lines.size(); ++i)
            if (instrument_.lines[i].writer == Writer::Driver && instrument_.lines[i].text == text) own = &instrument_.lines[i];
        return own;
    }

    // An excuse: its cause, and the README sentence that names its case (a case without one is no
    // excuse); counted.
    std::string Because(Tally count, const char* cause)
    {
        const std::string text = Cited(count, cause);
        if (!text.empty()) Counted(count);
        return text;
    }
    static std::string Cited(Tally count, const char* cause)
    {
        const char* readme = kTallyRows[count].readme;
        return readme ? std::string(cause) + " (README: \"" + readme + "\")" : std::string();
    }

    void Excused(const std::string& cause, Piece piece)
    {
        Faulted();
        Trace(clock_.now, "(excused: " + cause + ": " + Describe(piece) + ")");
    }

    // Whether, as line `n` went out, every answer of the lines before it had been read or lost: nothing
    // of what the session knew or did not know of was owed any more.
    bool NothingOwedAt(size_t n)
    {
        // The lines before owedCursor_ were done by an earlier line's time, and so by this one's.
        const Millis at = instrument_.lines[n].readAt;
        for (; owedCursor_ < n; ++owedCursor_) {
            const sim::Line& line = instrument_.lines[owedCursor_];
            if (!line.asks || line.lost) continue;
            if (line.parts.size() < line.answers.size()) return false;
            for (long id : line.parts) {
                const Message& m = instrument_.messages[static_cast<size_t>(id)];
                if (m.takenAt > at || (m.restAt != kNever && m.restTakenAt > at)) return false;
            }
        }
        return true;
    }

    // Whether a line of its own came right behind a recovery's answer that came before `queryAt`, within
    // the settle after it: the link quiet for less than kQuietMs since that answer, before the
    // attempt's deadline. (Behind a recovery's answer that came after the query went out, the recovery
    // having ended at an earlier one, it is a line like any that comes while a query waits.)
    bool InSettle(const Message& own, Millis queryAt) const
    {
        if (own.ahead < 0) return false;
        const Message& m = instrument_.messages[static_cast<size_t>(own.ahead)];
        if (m.line < 0 || !recoveryHead_.count(m.line)) return false;
        const Millis deadline = AttemptDeadline(recoveryHead_.at(m.line));
        return m.End() <= queryAt && m.End() < deadline && own.at <= m.End() + static_cast<Millis>(kQuietMs)
               && own.End() <= (own.at < deadline ? deadline : deadline + static_cast<Millis>(kQuietMs));
    }

    // The answer of an earlier line that the session cannot count where it comes, and why: a message of
    // an answer one place late takes another's place in turn. Empty: none.
    const char* LateInTurn(long line, Tally* cause) const
    {
        const auto u = uncounted_.find(line);
        if (u == uncounted_.end()) return nullptr;
        *cause = u->second;
        switch (u->second) {
        case kStaleBehind: return "an answer one place late, behind an earlier session's answer counted in the place of one";
        case kRestBehind: return "an answer one place late, behind the rest of a cut message nobody counted";
        case kForeignBehind: return "an answer one place late, behind a recovery's own answer whose place another instrument's line took";
        case kPriceBehind: return "an answer one place late, behind one that a recovery's identity alone left to come";
        case kShapePriceBehind: return "an answer one place late, behind one that a line of a recovery's shape on its own left to come";
        default: return "an answer one place late, behind the answer of a line whose read took a wrong message";
        }
    }

    // Why a read of the driver's for `own` took the message `piece` and not its answer, when a cause
    // in the README explains it; empty when none does.
    std::string DriverExcuse(const sim::Line& own, Piece piece)
    {
        const Message* m = MessageOf(piece);
        if (healthy_ || !m) return "";
        if (piece.rest) {
            if (!session_.lostHeads.count(piece.message)) return "";
            return Because(kRestOfCut, "the rest of a cut message whose first part a read that timed out took");
        }
        // This instrument's identity line, alone or with the numbers of a recovery's answer, is told from
        // an answer (README "On the wire"): the driver's read never takes one, whoever's it is.
        if (OursAlone(*m) || OurSyncLine(*m)) return "";
        if (m->line < 0) {
            // An identity line is told from an answer: the driver's read never takes one. Nor one that came
            // before the query went out (the drop before it takes what has arrived), nor one right behind a
            // recovery's answer, within the settle after it, which the settle drops.
            if (m->identity || CameBefore(*m, own) || InSettle(*m, own.readAt)) return "";
            // Nor one that came behind the query's own answer, which the read takes first, unless that
            // answer names the maker and model a reopen took from a line the earlier session left: the
            // read drops it as the identity sent on its own.
            if (own.message >= 0 && own.message < piece.message
                && !(OursAlone(instrument_.messages[static_cast<size_t>(own.message)]) && MakerAndModel(known_) != MakerAndModel(instrument_.identity)))
                return "";
            return Because(kDriverOwnLine, "a line of its own, come while the query waited");
        }
        if (staleLine_ >= 0 && m->line <= staleLine_) {
            return Because(kStale, "an earlier session's answer after a reopen that took a line it left");
        }
        const sim::Line& line = LineAt(m->line);
        if (m->line < LineOf(&own)) {
            if (price_.count(m->line)) return Because(price_.at(m->line), PriceCause(price_.at(m->line)));
            if (displaced_.count(m->line) && line.writer == Writer::Driver) {
                return Because(kDriverBehind, "the answer of a query whose read took a wrong message");
            }
            Tally cause = kDisplacedBehind;
            if (const char* why = LateInTurn(m->line, &cause)) return Because(cause, why);
        }
        // Another instrument's answer to a caller's line that asked the identity, made nobody's by this
        // query: a reply like any where no identity answer is owed first, as where a sync answer still
        // counted (its line cut in the settle, its rest dropped as a rest) stands ahead of it.
        if (line.writer == Writer::Caller && line.identityFirst && MakerAndModel(m->text) != MakerAndModel(known_) && !CameBefore(*m, own)) {
            return Because(kForeignCallerAnswer, "another instrument's answer to a caller's identity query, a reply like any at the query");
        }
        // The drop before this query, or one since the caller's line became nobody's, counted a message
        // nobody owed as the answer of a caller's unread line: a line of its own that came between the
        // caller's unread answers (the README's case), or the late answer of a line whose read took a
        // wrong message. The caller's answer comes later.
        // A chain begun before the caller's latest run goes on across it: its lines are any not past.
        const Millis from = chainAtStart_ != kNever ? 0 : callerSinceAtStart_;
        if (line.writer == Writer::Caller && !CameBefore(*m, own) && line.readAt >= from && !callerPastAtStart_.count(m->line)) {
            // Its identity sent on its own counts only where one of those lines asked the identity.
            bool identityOwed = false;
            for (size_t i = callFirstLine_; i-- > 0 && !identityOwed;) {
                const sim::Line& unread = instrument_.lines[i];
                if (unread.readAt < from) break;
                identityOwed = unread.writer == Writer::Caller && unread.identityFirst && !callerPastAtStart_.count(static_cast<long>(i));
            }
            // Each such message moves the caller's ordinary answers one place: the last of them, as many as
            // came, are still to come when the query goes out (identity answers are not waited for).
            // So does the answer of a caller's identity query that names another instrument than the one
            // Initialize read: a reply like any to the session. The drops of the calls since the query that
            // made those lines nobody's count too: each later call takes the answer the one before was owed.
            long nobodys = 0;
            const Millis since = std::min({callStart_, nobodysSince_, chainAtStart_});
            for (const Message& u : instrument_.messages)
                if (u.takenAt >= since && u.takenAt <= own.readAt
                    && ((u.line < 0 && (!u.identity || identityOwed) && u.at > from) || (u.line >= 0 && displaced_.count(u.line))
                        || (u.line >= 0 && LineAt(u.line).writer == Writer::Caller && LineAt(u.line).identityFirst && u.identity && !Ours(u))))
                    ++nobodys;
            // An identity answer with answers after it passes what comes before its line, as a sync line
            // does: one such moves them a place too, once a message nobody owed passed the one before it.
            long later = 0;  // the caller's unread answers after this one's
            long passing = 0;
            for (size_t i = callFirstLine_; i-- > 0;) {
                const sim::Line& unread = instrument_.lines[i];
                if (unread.readAt < from) break;
                if (unread.writer != Writer::Caller || !unread.asks || callerPastAtStart_.count(static_cast<long>(i))) continue;
                if (unread.identityFirst && !unread.identityOnly) ++passing;
                else if (!unread.identityFirst && i > static_cast<size_t>(m->line)) later += static_cast<long>(unread.answers.size());
            }
            if (later < nobodys + (nobodys > 0 ? passing : 0)) {
                return Because(kOwnLineAmongCallers, "the answer of a caller's line, a message nobody owed counted in its place in a drop since a query made its line nobody's");
            }
        }
        // The caller's read took a message by a cause in the place of its line's answer, counting that
        // answer come: later than the drop before this query, it is taken for the query's.
        if (line.writer == Writer::Caller && displaced_.count(m->line) && !CameBefore(*m, own)) {
            return Because(kCallerAnswerAtQuery, "the answer of a caller's line whose read took a wrong message, come after the query went out");
        }
        return "";
    }

    void CheckDriverValue(const sim::Line* own, const std::string& value, Piece piece, bool exact, const std::string& what)
    {
        if (!own) return Fail("[driver-read]", what + " returned '" + value + "' but its line never reached the instrument");
        const Message* m = MessageOf(piece);
        if (!m) return Fail("[driver-read]", what + " returned '" + value + "', which no read took");
        const std::string text = piece.rest ? m->text.substr(m->cutAt) : m->text;
        if (exact && value != text) return Fail("[driver-read]", what + " returned '" + value + "', not the whole of " + Describe(piece));
        if (!piece.rest && m->line == LineOf(own)) return;
        const std::string cause = DriverExcuse(*own, piece);
        if (cause.empty()) return Fail("[driver-read]", what + " returned '" + value + "': " + Describe(piece) + ", not its answer");
        Excused(cause, piece);
        displaced_.insert(LineOf(own));
    }

    // The status polls of this call, after the value of the exchange they follow.
    void CheckPolls()
    {
        for (const Poll& poll : polls_)
            if (SUCCEEDED(poll.hr)) CheckDriverValue(DriverLine("*ESR?"), poll.reply, poll.piece, true, "the status poll");
        polls_.clear();
    }

    // ---- the steps ----

    // Initialize's identity query on a new session. An instrument still busy with answers it owes an
    // earlier session may not answer in time: Initialize then fails, and is tried again.
    void Open()
    {
        ASSERT_EQ(session_.Initialize("ASRL1::INSTR", &poller_, &context_.reporter, &enums_), S_OK);
        CStrA answer, other;
        Trace(clock_.now, "driver QueryIdentity");
        reopening_ = true;
        session_.initializing = true;
        const size_t firstLine = instrument_.lines.size();
        const size_t firstEvent = session_.events.size();
        context_.reporter.clear();
        const HRESULT hr = session_.QueryIdentity(answer, other);
        session_.initializing = false;
        reopening_ = false;
        Trace(clock_.now, "  -> " + Hex(hr) + (SUCCEEDED(hr) ? " '" + std::string(answer.view()) + "'" : Detail()));
        displaced_.clear();
        displacedPast_.clear();
        price_.clear();
        uncounted_.clear();
        outOfStepExpected_ = false;
        closed_ = FAILED(hr);
        CheckFailureText(hr);
        // A new session knows nothing of how the instrument answers, and read nothing of what came.
        guess_ = Guess::Joins;
        atOnceDue_ = atOnceMay_ = false;
        recovering_ = false;
        clean_ = false;
        sessionFirstLine_ = firstLine;
        eventsSeen_ = session_.events.size();
        for (size_t i = firstLine; i < instrument_.lines.size(); ++i)
            if (instrument_.lines[i].writer == Writer::Driver) initLines_.insert(i);
        if (closed_) {
            (void)session_.Close();
            if (!faulting_) Fail("[initialize]", "Initialize's identity query failed on a healthy instrument");
            return;
        }
        const sim::Line* own = nullptr;
        for (size_t i = firstLine; i < instrument_.lines.size(); ++i)
            if (instrument_.lines[i].writer == Writer::Driver) own = &instrument_.lines[i];
        if (!own) return Fail("[initialize]", "Initialize succeeded without its identity query reaching the instrument");
        // The message Initialize took: of those its reads ended, the last whose text it returned.
        const SimSession::IoEvent* took = nullptr;
        for (size_t e = firstEvent; e < session_.events.size(); ++e) {
            const SimSession::IoEvent& event = session_.events[e];
            if (event.IsWrite()) continue;
            const Message& m = instrument_.messages[static_cast<size_t>(event.message)];
            if ((event.rest ? m.text.substr(m.cutAt) : m.text) == std::string(answer.view())) took = &event;
        }
        if (!took) return Fail("[initialize]", "Initialize returned '" + std::string(answer.view()) + "', which none of its reads took");
        const Piece piece{took->message, took->rest};
        const Message& m = instrument_.messages[static_cast<size_t>(took->message)];
        // On this link (a serial port, which keeps what an earlier session left) the answer is the last
        // line shaped like an identity after which the link stays quiet for kQuietMs: Initialize
        // returns then, nothing begun behind it.
        const Millis quietUntil = took->at + static_cast<Millis>(kQuietMs);
        if (NextPieceAfter(piece) <= quietUntil)
            return Fail("[initialize]", "Initialize took " + Describe(piece) + " though a message began within " + std::to_string(kQuietMs) + " ms behind it");
        if (clock_.now != quietUntil)
            return Fail("[initialize]", "Initialize took " + Describe(piece) + " at " + std::to_string(took->at - kStart) + " ms and returned at "
                        + std::to_string(clock_.now - kStart) + " ms, not once the link was quiet for " + std::to_string(kQuietMs) + " ms");
        Counted(kInitQuietTimed);
        // Its own answer; or, the README's case, a line before it the link was quiet behind: a line an
        // earlier session left (its answers still on their way then answer the new session's first
        // queries), or its identity sent on its own.
        staleLine_ = -1;
        if (took->rest || m.line != LineOf(own)) {
            if (!took->rest && m.line >= LineOf(own)) return Fail("[initialize]", "Initialize took " + Describe(piece) + " for the identity");
            Counted(!took->rest && m.line < 0 && m.identity ? kInitOwnLine : kStaleInits);
            staleLine_ = LineOf(own);
            Trace(clock_.now, "(a line before the answer, the link quiet after it: " + Describe(piece) + ")");
        }
        session_.SetIdentity(answer);
        known_ = std::string(answer.view());
        commaSince_ = instrument_.form == sim::AnswerForm::Comma;
        otherFields_ = FieldsOf(instrument_.identity) != FieldsOf(known_);
        // Its own answer, with nothing of an earlier exchange still to come: no recovery is due.
        clean_ = staleLine_ < 0 && NothingOwedAt(static_cast<size_t>(LineOf(own)));
        instrument_.Announce(MakerAndModel(instrument_.identity) == MakerAndModel(known_), clock_.now);
    }

    // When the first piece of the next message after `piece`'s message arrived on the link; kNever: none yet.
    Millis NextPieceAfter(Piece piece) const
    {
        const size_t next = PieceAfter(piece.message);
        return next < instrument_.pieces.size() ? instrument_.pieces[next].at : kNever;
    }

    void ScheduleIdentityLines()
    {
        if (!faulting_ || p_.identityEvery == 0) return;
        Faulted();
        if (nextIdentityLine_ == 0) nextIdentityLine_ = clock_.now + static_cast<Millis>(rng_.Between(0, p_.identityEvery * 2));
        while (nextIdentityLine_ < clock_.now + static_cast<Millis>(5 * p_.timeout)) {
            if (rng_.Chance(p_.ownCut))
                instrument_.SendIdentityOnItsOwn(nextIdentityLine_, static_cast<size_t>(rng_.Between(1, 8)), rng_.Between(1, 3 * p_.timeout));
            else
                instrument_.SendIdentityOnItsOwn(nextIdentityLine_);
            nextIdentityLine_ += static_cast<Millis>(rng_.Between(1, p_.identityEvery * 2));
        }
    }

    void FaultStep()
    {
        ScheduleIdentityLines();
        if (otherSteps_ > 0 && --otherSteps_ == 0) AnswerAsItself();
        if (closed_) return Reopen();
        if (rng_.Chance(p_.rare)) {
            switch (rng_.Between(0, 3)) {
            case 0: return ChangeIdentity();
            case 1: return Reopen();
            case 2: return ChangeForm();
            default: return BlockCall();
            }
        }
        if (rng_.Chance(p_.caller)) return callerLines_.empty() || rng_.Chance(0.5) ? CallerWrite() : CallerRead();
        switch (rng_.Between(0, 9)) {
        case 0:
        case 1: return Pause();
        case 2: return Command();
        default: return Query();
        }
    }

    void Healthy()
    {
        // The instrument behaves again: every answer it owes has come, no more faults, its identity.
        faulting_ = false;
        session_.writeFails = 0;
        instrument_.ForgetSilenced();
        clock_.now = std::max(clock_.now, instrument_.BusyUntil());
        while (!instrument_.Quiet(clock_.now)) clock_.now = std::max(clock_.now + 1, instrument_.NextArrival(clock_.now));
        instrument_.ChangeIdentity(kIdentity, true, clock_.now);
        otherSteps_ = 0;
        Trace(clock_.now, "the instrument behaves again");
        // A session that knows the instrument by another name, or, where it joins its answers by ",", by an
        // identity of other fields than it has or had since (the answers after the identity are counted
        // after as many fields as that one has, io/reply_state.h: none of its sync lines was recognised,
        // and the answers they left counted may pass its answers), counts by what only a new Initialize
        // corrects.
        const bool otherFields = commaSince_ && (otherFields_ || FieldsOf(known_) != FieldsOf(kIdentity));
        if (closed_ || MakerAndModel(known_) != MakerAndModel(kIdentity) || otherFields) Reopen();
        healthyCalls_ = 0;
        healthy_ = true;
        healthyInStep_ = false;
        // The driver's query first: the caller's lines from before become nobody's, as a caller starting
        // afresh after a misbehaving instrument would have them.
        for (int i = 0; i < 8 && findings_.failure.empty(); ++i) {
            if (i > 0 && p_.caller > 0 && rng_.Chance(0.3)) {
                CallerWrite();
                CallerRead();
            } else if (i > 0 && rng_.Chance(0.2)) {
                Command();
            } else {
                Query();
            }
        }
        // A session opened on a healthy instrument: no call of it gets back in step ([out-of-step]).
        if (!findings_.failure.empty()) return;
        Reopen();
        for (int i = 0; i < 3 && findings_.failure.empty(); ++i) Query();
    }

    void Pause()
    {
        Millis until = clock_.now + static_cast<Millis>(rng_.Between(0, 3 * p_.timeout));
        // While it talks on, the next call's drop now and then reaches its wait-out (one I/O timeout) as a
        // line ends, and listens on to its allowance.
        if (clock_.now < talkUntil_ && quirkRng_.Chance(0.5)) until = TalkLineEndAfter(clock_.now + static_cast<Millis>(p_.timeout)) - static_cast<Millis>(p_.timeout);
        Trace(clock_.now, "pause until " + std::to_string(until - kStart));
        // Lines of its own come only between calls while nothing is owed: one while a query waits, or
        // between a caller's unread answers, could not be told from an answer.
        if (faulting_ && rng_.Chance(p_.chatter) && instrument_.AnswersArrived(clock_.now) && callerLines_.empty()) {
            Faulted();
            static const char* const kLines[] = {"U", "SINE,SAW,U", "-410,Query INTERRUPTED U"};
            const long count = rng_.Between(1, 5);
            for (long i = 0; i < count; ++i) {
                const std::string text = kLines[rng_.Between(0, 2)] + std::to_string(nextTag_++);
                const Millis at = clock_.now + 1 + static_cast<Millis>(5 * i);
                if (rng_.Chance(p_.ownCut))
                    instrument_.SendOnItsOwn(text, at, "a line of its own", static_cast<size_t>(rng_.Between(1, 3)), rng_.Between(1, 3 * p_.timeout));
                else
                    instrument_.SendOnItsOwn(text, at, "a line of its own");
            }
            clock_.now = std::max(until, clock_.now + static_cast<Millis>(5 * count + 1));
        }
        if (faulting_ && q_.talks > 0 && clock_.now > talkUntil_ && quirkRng_.Chance(q_.talks)) KeepTalking();
        clock_.now = std::max(clock_.now, until);
    }

    // The instrument keeps talking longer than a drop listens (one I/O timeout, then 10 s more): each line
    // cut in two, the next right behind its rest, so that a message is always arriving.
    void KeepTalking()
    {
        Faulted();
        ++findings_.quirks[kTalks];
        talkGap_ = quirkRng_.Between(20, 60);
        talkFrom_ = clock_.now + 1;
        talkUntil_ = clock_.now + static_cast<Millis>(2 * p_.timeout + kReadmeKeepsTalkingMs + quirkRng_.Between(0, 3 * p_.timeout));
        Trace(clock_.now, "the instrument talks on until " + std::to_string(talkUntil_ - kStart) + " ms, a line every " + std::to_string(talkGap_) + " ms");
        for (Millis at = talkFrom_; at < talkUntil_; at += static_cast<Millis>(talkGap_))
            instrument_.SendOnItsOwn("U" + std::to_string(nextTag_++), at, "a line of its own, talking on", static_cast<size_t>(quirkRng_.Between(1, 2)), talkGap_);
    }
    // The caller writes its first query as the instrument talks a line a millisecond, each cut in two:
    // faster than the drop before the caller's line reads (each of its reads waits at most a millisecond
    // for a message's rest), so that it listens to its allowance (one I/O timeout, 10 s more); then reads.
    void FastTalk()
    {
        Faulted();
        ++findings_.quirks[kTalks];
        talkGap_ = 1;
        talkFrom_ = clock_.now + 1;
        talkUntil_ = talkFrom_ + static_cast<Millis>(p_.timeout + kReadmeKeepsTalkingMs + 2 * kQuietMs);
        Trace(clock_.now, "the instrument talks on until " + std::to_string(talkUntil_ - kStart) + " ms, a line every ms");
        for (Millis at = talkFrom_; at < talkUntil_; ++at)
            instrument_.SendOnItsOwn("U" + std::to_string(nextTag_++), at, "a line of its own, talking on", 1, 1);
        clock_.now += 5;
        const long caller = nextTag_++;
        (void)CallerWriteBytes("C" + std::to_string(caller) + "?\n");
        CallerRead();
    }

    // The first time from `at` on that a line it talks ends (as it went on the link, unless answers came
    // between).
    Millis TalkLineEndAfter(Millis at) const
    {
        const Millis gap = static_cast<Millis>(talkGap_);
        return at <= talkFrom_ + gap ? talkFrom_ + gap : talkFrom_ + gap * ((at - talkFrom_ + gap - 1) / gap);
    }

    // The instrument's identity from now: for a while another instrument's standing in for it (back to its
    // own after `steps`), or the same instrument's with new text (for good).
    void ChangeIdentity()
    {
        const bool other = rng_.Chance(0.3);
        const std::string identity = other ? kOtherInstruments[rng_.Between(0, 1)] : kSameInstrument[rng_.Between(0, 3)];
        otherSteps_ = other ? rng_.Between(2, 12) : 0;
        SetIdentity(identity, "the instrument's identity is now '" + identity + "'" + (other ? " for " + std::to_string(otherSteps_) + " steps" : ""));
    }

    void AnswerAsItself() { SetIdentity(kIdentity, "the instrument answers as itself again"); }

    // From now the instrument answers a line of several queries in another form, as one whose command
    // language or compatibility mode was switched.
    void ChangeForm()
    {
        Faulted();
        // The caller's open line is answered in the form it was begun in (it writes only lines its
        // instrument answers in one message).
        if (callerOpen_) (void)CallerWriteBytes("\n");
        instrument_.form = static_cast<sim::AnswerForm>((static_cast<long>(instrument_.form) + rng_.Between(1, static_cast<long>(kForms) - 1)) % static_cast<long>(kForms));
        commaSince_ = commaSince_ || instrument_.form == sim::AnswerForm::Comma;
        Trace(clock_.now, std::string("the instrument answers a line of several queries from now: ") + sim::FormName(instrument_.form));
    }

    // Its identity lines of its own go out only while it names the instrument the session took.
    void SetIdentity(const std::string& identity, const std::string& what)
    {
        Faulted();
        instrument_.ChangeIdentity(identity, MakerAndModel(identity) == MakerAndModel(known_), clock_.now);
        otherFields_ = otherFields_ || FieldsOf(identity) != FieldsOf(known_);
        Trace(clock_.now, what);
    }

    void Reopen()
    {
        // A message the caller left open would take the new session's first line (the README says so).
        if (callerOpen_) (void)CallerWriteBytes("\n");
        Trace(clock_.now, "driver Close, Initialize on the same link");
        (void)session_.Close();
        StartCallerLines();
        chainSince_ = kNever;
        callerLines_.clear();
        const Millis start = clock_.now;
        Open();
        // The drop's wait-out, then the answer's timeout; a line begun within it is read to its end, up to
        // the quiet after the timeout, and the link must be quiet behind the last line for the quiet.
        Bound("[initialize]", "Initialize's identity query", start, 2 * p_.timeout + 2 * kQuietMs);
        healthyCalls_ = 0;
    }

    // The caller leaves a block open: the driver's next call fails before it sends anything. The
    // caller's writes of the block go whole: what is checked is the driver's call in between.
    void BlockCall()
    {
        Faulted();
        session_.reliable = true;
        if (callerOpen_) (void)CallerWriteBytes("\n");  // the block starts a line of its own
        const long taken = rng_.Between(0, 199);
        if (SUCCEEDED(CallerWriteBytes("C" + std::to_string(nextTag_++) + " #3200" + std::string(static_cast<size_t>(taken), 'x')))) {
            const size_t lines = instrument_.lines.size();
            const Millis start = clock_.now;
            CStrA value;
            context_.reporter.clear();
            Trace(clock_.now, "driver QueryString with the caller's block open");
            const HRESULT hr = session_.QueryString(CStrA("Q" + std::to_string(nextTag_++) + "?"), value, kKeepTimeout);
            if (hr != MessageHResult(MSG_IO_ERROR)) Fail("[caller-write]", "a call with the caller's block open did not fail at once");
            else if (clock_.now != start || instrument_.lines.size() != lines) Fail("[caller-write]", "a call with the caller's block open sent or waited");
            else (void)CallerWriteBytes(std::string(static_cast<size_t>(200 - taken), 'y') + "\n");
        }
        session_.reliable = false;
    }

    // ---- the driver's calls ----

    void BeginCall()
    {
        callStart_ = clock_.now;
        callFirstLine_ = instrument_.lines.size();
        callerOpenAtStart_ = callerOpen_;
        callerPastAtStart_ = callerPast_;
        callerSinceAtStart_ = callerSince_;
        chainAtStart_ = chainSince_;
        writesFailedAtStart_ = session_.writesFailed;
        driverWritesFailedAtStart_ = session_.driverWritesFailed;
        phantomAtStart_ = syncPhantom_;
        context_.reporter.clear();
        session_.bufferPiece = Piece();
        poller_.ran = false;
        polls_.clear();
        attempts_.clear();
        inCall_ = true;
        faultedInCall_ = false;
        cleanAtStart_ = clean_;
        // An instrument talking on is a fault for every call it talks through.
        if (clock_.now <= talkUntil_ + static_cast<Millis>(2 * kQuietMs)) Faulted();
    }

    // The value a query of the driver's returned, to check once the call has ended.
    struct Value {
        std::string header;
        std::string value;
        Piece piece;
        bool exact;
    };

    // What every call of the driver's is checked for once it has ended.
    void EndCall(HRESULT hr, const Value* value = nullptr)
    {
        // The session keeps a sync answer counted when its sync query's write failed (part of it may have
        // gone) and when the sync line was cut where the session counts its rest as a message of its own:
        // a later recovery of that shape then takes its own answer for that one, until the answer of a
        // query of the driver's passes it.
        bool answered = false;
        for (size_t i = callFirstLine_; i < instrument_.lines.size(); ++i)
            answered = answered || (instrument_.lines[i].writer == Writer::Driver && instrument_.lines[i].asks && !IsRecoveryText(instrument_.lines[i].text));
        if (SUCCEEDED(hr) && answered) {
            syncPhantom_ = false;
            phantomFrom_ = session_.events.size();
            syncCutLines_.clear();
        }
        if (session_.driverWritesFailed != driverWritesFailedAtStart_) syncPhantom_ = true;
        for (long id : session_.cutBeside) {
            const Message& m = instrument_.messages[static_cast<size_t>(id)];
            if (m.line >= 0 && instrument_.lines[static_cast<size_t>(m.line)].identityFirst && m.numbers > 0) {
                syncPhantom_ = true;
                syncCutLines_.insert(static_cast<size_t>(m.line));
            }
        }
        cutBesideSeen_.insert(session_.cutBeside.begin(), session_.cutBeside.end());
        session_.cutBeside.clear();
        // The values the call's reads returned are those reads' answers as the session counts them.
        if (value && SUCCEEDED(hr)) values_.insert({value->piece.message, value->piece.rest});
        for (const Poll& poll : polls_)
            if (SUCCEEDED(poll.hr)) values_.insert({poll.piece.message, poll.piece.rest});
        FollowSession();
        inCall_ = false;
        // A recovery whose settle met a message still arriving at its deadline was back in step.
        if (!attempts_.empty() && !attempts_.back().over && Detail().find("still sending when the time to get back in step ran out") != std::string::npos)
            InStep(attempts_.back());
        // Else the call's last attempt, not in step, failed, and its reads are over. Failed for what it
        // heard (nothing, or messages without its line, another instrument's identity among them; not a
        // write that failed, nor another's sync line, which shows the answers joined), without having
        // asked "*IDN?": the attempts after it ask "*IDN?" right behind their query; where the wire cannot
        // tell whether another's line was a sync line of its shape, they may.
        if (!attempts_.empty() && !attempts_.back().over) {
            Attempt& last = attempts_.back();
            Over(last);
            const Seen foreignSync = Detail().find("with another identity") != std::string::npos ? ForeignSyncIn(last) : Seen::No;
            const bool failed = FAILED(hr) && !last.askedIdentity && !WriteFailedIn(last);
            atOnceDue_ = atOnceDue_ || (failed && foreignSync == Seen::No);
            atOnceMay_ = atOnceMay_ || (failed && foreignSync == Seen::Either);
        }
        if (value && SUCCEEDED(hr)) CheckDriverValue(DriverLine(value->header), value->value, value->piece, value->exact, "\"" + value->header + "\"");
        CheckPolls();
        CheckOutOfStepAtOnce(hr);
        CheckRecoveries();
        CheckForeignNamed(hr);
        // Back in step with nothing owed as a line of the driver's went out: no answer of a line before it
        // can come any more, nor be excused.
        for (size_t n = callFirstLine_; n < instrument_.lines.size(); ++n)
            if (instrument_.lines[n].writer == Writer::Driver && instrument_.lines[n].asks && NothingOwedAt(n)) {
                const long before = static_cast<long>(n);
                displacedPast_.insert(displaced_.begin(), displaced_.lower_bound(before));
                displaced_.erase(displaced_.begin(), displaced_.lower_bound(before));
                price_.erase(price_.begin(), price_.lower_bound(before));
                // A lost line's place that a line the session could not count took stays taken: the session
                // counts that line its answer, and a later such line takes the next place.
                for (auto u = uncounted_.begin(); u != uncounted_.end() && u->first < before;)
                    u = instrument_.lines[static_cast<size_t>(u->first)].lost ? std::next(u) : uncounted_.erase(u);
                if (staleLine_ < before) staleLine_ = -1;
            }
        // A call that failed, or wrote in part, leaves the session out of step; one that took its own answer
        // with nothing owed before it, no fault drawn in it, leaves it in step.
        if (cleanAtStart_ && attempts_.empty()) Counted(kNoRecoveryWhenClean);
        if (FAILED(hr) || session_.writesFailed != writesFailedAtStart_) Faulted();
        else if (!faultedInCall_ && value && findings_.failure.empty() && OwnValue(*value)) clean_ = true;
        Count(hr);
        // Back in step once a call of the driver's succeeded: a direct read never gets back in step.
        healthyInStep_ = healthyInStep_ || (healthy_ && SUCCEEDED(hr));
    }

    // Whether a query's value was its own answer, whole, with every answer of the lines before it read.
    bool OwnValue(const Value& value)
    {
        const sim::Line* own = DriverLine(value.header);
        const Message* m = MessageOf(value.piece);
        return own && m && !value.piece.rest && m->line == LineOf(own) && own->answers.size() == 1 && NothingOwedAt(static_cast<size_t>(LineOf(own)));
    }

    void Command()
    {
        const std::string command = "C" + std::to_string(nextTag_++) + " 1";
        Trace(clock_.now, "driver WriteString \"" + command + "\"");
        BeginCall();
        callerOpen_ = false;
        callerOpenText_.clear();
        const Millis start = clock_.now;
        const long reads = session_.besideReads;
        const HRESULT hr = session_.WriteString(CStrA(command), true, kKeepTimeout);
        Trace(clock_.now, "  -> " + Hex(hr) + (FAILED(hr) ? Detail() : ""));
        // Its drop, as a direct write's, listens for the rest of a message cut (README: one I/O timeout).
        Bound("[caller-write]", "a command", start, instrument_.CutBetween(start, clock_.now) ? p_.timeout : 0);
        const bool first = callerLines_.empty();
        // The status poll after a command whose write went well is a query of the driver's, whether or
        // not its own lines reached the instrument.
        bool wentOut = false;
        for (size_t i = callFirstLine_; i < instrument_.lines.size(); ++i) wentOut = wentOut || instrument_.lines[i].text == command;
        const bool commandFailed = session_.writesFailed != writesFailedAtStart_ && session_.lastFailedWrite.rfind(command, 0) == 0;
        TakeCallerLines(p_.poll && wentOut && !commandFailed);
        // The caller's line this command ended is its first query: what had arrived before its end was
        // dropped, unless the session still counts lines of the caller's owed.
        if (first && !callerLines_.empty() && session_.besideReads != reads) StartCallerLines(start);
        EndCall(hr);
    }

    void Query()
    {
        const long tag = nextTag_++;
        const long form = rng_.Between(0, 5);
        static const char* const kPrefixes[] = {"Q", "QS", "QE", "QN", "QN", "Q"};
        const std::string header = kPrefixes[form] + std::to_string(tag) + "?";
        BeginCall();
        callerOpen_ = false;
        callerOpenText_.clear();
        const Millis start = clock_.now;
        CStrA value;
        HRESULT hr = S_OK;
        // The drop's wait-out, one attempt and the settle behind it, the query's own exchange.
        long bound = 5 * p_.timeout + kQuietMs;
        const bool exact = form != 3 && form != 4;
        if (!exact) {
            Trace(clock_.now, "driver Queryf \"" + header + "\" %ld");
            long number = -1;
            hr = session_.Queryf(header.c_str(), "%ld", &number);
            if (SUCCEEDED(hr)) value = CStrA(std::to_string(number));
        } else if (form == 5) {
            Trace(clock_.now, "driver WriteQueryNoPoll \"" + header + "\", ReadString");
            hr = session_.WriteQueryNoPoll(CStrA(header), kKeepTimeout);
            Bound("[recovery]", "WriteQueryNoPoll", start, 4 * p_.timeout + kQuietMs);
            const Millis read = clock_.now;
            if (SUCCEEDED(hr)) hr = session_.ReadString(value, kKeepTimeout);
            bound = static_cast<long>(read - start) + p_.timeout;
        } else {
            Trace(clock_.now, "driver QueryString \"" + header + "\"");
            hr = session_.QueryString(CStrA(header), value, kKeepTimeout);
        }
        const Piece piece = poller_.ran ? poller_.before : session_.bufferPiece;
        Trace(clock_.now, "  -> " + Hex(hr) + (SUCCEEDED(hr) ? " \"" + std::string(value.view()) + "\"" : Detail()));
        Bound("[recovery]", "a query", start, bound);
        const bool blockOpen = !context_.reporter.reports.empty() && context_.reporter.last().detail.find("Finish the block") != std::string::npos;
        TakeCallerLines(!blockOpen);
        const Value returned{header, std::string(value.view()), piece, exact};
        EndCall(hr, &returned);
    }

    // ---- the recoveries, as the wire and the model show them ----

    // Whether a message is an identity line of the instrument Initialize took, by its maker and model as
    // the README has the session know it (any line that begins with them: after a reopen that took a
    // stale line for the identity, lines of another kind too); the model says how many numbers an
    // identity line joins after the identity.
    bool Ours(const Message& m) const { return MakerAndModel(m.text) == MakerAndModel(known_); }
    // Whether its numbers are joined as the README's sync line has them: by ";", or by "," past as many
    // fields as the identity Initialize read has.
    bool Joined(const Message& m) const { return m.numbers > 0 && (m.text.find(';') != std::string::npos || FieldsOf(m.named) == FieldsOf(known_)); }
    // A sync line of this instrument's of `numbers`.
    bool OurSync(const Message& m, long numbers) const { return Ours(m) && Joined(m) && m.numbers == numbers; }
    // Whether a whole line reads as the rest of a line of the identity Initialize took, cut: one that identity ends
    // with, or one that begins with the end of its maker and model and has as many fields from there (the serial
    // and firmware past them may since have changed). The wire cannot tell such a line from that rest.
    bool RestShaped(const std::string& text) const
    {
        bool rest = known_.ends_with(text);
        for (size_t k = 1, model = known_.find(',', known_.find(',') + 1); !rest && model != std::string::npos && k <= model; ++k)
            rest = text.starts_with(known_.substr(k, model + 1 - k)) && FieldsOf(text) == FieldsOf(known_.substr(k));
        return rest;
    }
    // Its identity line alone, as the README tells one (shaped like an identity, no ";").
    bool OursAlone(const Message& m) const { return Ours(m) && m.text.find(';') == std::string::npos && !Joined(m); }
    // A sync line of this instrument's whose numbers the session counts as the README has them: a line it
    // tells from any answer but a recovery's (or a caller's line of that shape).
    bool OurSyncLine(const Message& m) const { return Ours(m) && Joined(m) && m.numbers >= 2 && !Uncertain(m); }
    // Its identity line without the numbers a recovery asks: alone, or with one number.
    bool OursWithoutNumbers(const Message& m) const { return OursAlone(m) || OurSync(m, 1); }
    // Its numbers joined by "," past other fields than the identity Initialize read has: the session counts
    // them past the fields of the identity text it knows, which the instrument's lines may have changed
    // (README: the identity is known by maker and model; "*IDN?;*OPC?" answered "<identity>,0" can even be
    // taken for a new identity at a reopen): whether it reads a sync line here cannot be told.
    bool Uncertain(const Message& m) const
    {
        return Ours(m) && m.numbers > 0 && m.text.find(';') == std::string::npos && (otherFields_ || !Joined(m));
    }
    // Whether the wire shows numbers joined by "," past the fields of the identity Initialize read: one or
    // more fields past those, each a number. Else such a line of this instrument's reads as its identity
    // alone with new text (README: the identity is known by maker and model), whatever the model joined.
    bool NumbersPastKnown(const std::string& text) const
    {
        std::string after = text.substr(0, text.find_last_not_of("\r\n") + 1);
        long past = FieldsOf(after) - FieldsOf(known_);
        for (; past > 0 && IsNumberField(after.substr(after.rfind(',') + 1)); --past) after.erase(after.rfind(','));
        return FieldsOf(text) > FieldsOf(known_) && past == 0;
    }

    static constexpr size_t kNoEvent = ~size_t{0};

    // Whether a line's text is one of the driver's recovery queries: a sync query, or "*IDN?", which
    // outside Initialize the driver asks only to get back in step.
    static bool IsRecoveryText(const std::string& text) { return RecoveryNumbersOf(text) > 0 || IsIdentityQueryText(text); }
    bool IsRecoveryLine(size_t i) const { return recoveryHead_.count(static_cast<long>(i)) != 0; }

    // How the session takes the instrument to answer, read from the recoveries on the wire ([identity-alone]):
    // after one that ended at the identity alone the next sends "*IDN?" right behind its query.
    enum class Guess { Joins, Alone, Either };
    // What the wire shows of something: it did, it did not, or it cannot tell.
    enum class Seen { No, Yes, Either };

    // One attempt to get back in step: its query (a sync query of `numbers`), the "*IDN?" it may ask too,
    // and how it ended.
    struct Attempt {
        long numbers = 0;
        size_t event = 0;          // its query's write
        long head = -1;            // its query's line (-1: the write sent none)
        long inStepBefore = -1;      // the query of the last recovery in step as it went out
        long syncInStepBefore = -1;  // the last attempt in step at a sync line of its own as its query went out
        size_t inStepEventBefore = 0;  // the event at which the last recovery in step ended, as its query went out
        Guess guess = Guess::Joins;  // how the last recovery in step had ended, as its query went out
        bool atOnceDue = false;    // an attempt since then failed without asking "*IDN?": it asks it at once
        bool atOnceMay = false;    // one failed so where the wire cannot tell whether it had to: it may
        bool atOnce = false;       // its "*IDN?" went right behind its query
        bool askedIdentity = false;
        size_t identityEvent = 0;  // the write of the "*IDN?" it asked too
        long identityLine = -1;
        bool over = false;
        bool inStep = false;
        long next = -1;            // the first line of the driver's after it, in step
        Millis nextAt = 0;         // when the session wrote it (or what went of it)
        size_t end = kNoEvent;     // the event after its last (the next line's write, or the call's end)
        bool Alone() const { return guess == Guess::Alone || (guess == Guess::Either && atOnce && !atOnceDue); }
    };

    // Follows what the session did, in order (SimSession::events): an answer it cannot count where it comes
    // moves the answers still to come one place; each line of a recovery is checked against the wire.
    void FollowSession()
    {
        const std::vector<SimSession::IoEvent>& events = session_.events;
        for (; eventsSeen_ < events.size() && findings_.failure.empty(); ++eventsSeen_) {
            const SimSession::IoEvent& e = events[eventsSeen_];
            if (e.IsWrite()) SessionWrote(e);
            else SessionRead(e);
        }
    }

    // The attempt of the call under way whose reads are still its own: it has neither ended in step nor
    // been followed by another; null outside a call of the driver's.
    Attempt* OpenAttempt()
    {
        return inCall_ && !attempts_.empty() && !attempts_.back().over ? &attempts_.back() : nullptr;
    }

    // The event at which a read ended message `message`, and whether the session read it whole from its
    // first byte (and so judged it).
    std::vector<size_t> endEvents_;
    std::vector<bool> judged_;
    bool Ended(long message) const { return static_cast<size_t>(message) < endEvents_.size() && endEvents_[static_cast<size_t>(message)] != kNoEvent; }
    bool Judged(const Message& m) const
    {
        const size_t id = static_cast<size_t>(&m - instrument_.messages.data());
        return id < judged_.size() && judged_[id];
    }

    // Whether the answer of line `i` (every message of it) has yet to be read, as the session stands.
    bool StillToCome(size_t i) const
    {
        const sim::Line& line = instrument_.lines[i];
        if (!line.asks || line.lost) return false;
        if (line.parts.size() < line.answers.size()) return true;
        return std::any_of(line.parts.begin(), line.parts.end(), [&](long id) { return !Ended(id); });
    }

    // The answer a line the session could not count took the place of: the first line since the session
    // began whose answer `fits` and may still come (lost: never, and only after the last recovery in step,
    // which passed every answer owed of its lines and those before), and with `before`, every line before
    // it too, now come uncounted (outside a recovery, `price` false: a line taken for the reply).
    template <typename Fits>
    void TakePlaceOfFirst(Fits fits, bool before = false, bool price = true)
    {
        const Tally cause = !price ? kDisplacedBehind : before ? kShapePriceBehind : kPriceBehind;
        // [errs-high] A lost answer stays counted only until a later answer it fits is read: that one
        // passed it, or took its place.
        const auto passed = [&](size_t lost) {
            for (size_t j = lost + 1; j < linesWritten_; ++j) {
                const sim::Line& later = instrument_.lines[j];
                if (later.asks && !later.lost && fits(later) && !later.parts.empty() && Ended(later.parts.front())) return true;
            }
            return false;
        };
        for (size_t i = sessionFirstLine_; i < linesWritten_; ++i) {
            const sim::Line& line = instrument_.lines[i];
            if (!line.asks || initLines_.count(i) || Uncounted(static_cast<long>(i)) || !(line.lost ? i >= countedFrom_ && !passed(i) : StillToCome(i))) continue;
            if (!fits(line)) {
                if (before) uncounted_.emplace(static_cast<long>(i), cause);
                continue;
            }
            uncounted_.emplace(static_cast<long>(i), cause);
            return;
        }
    }

    void SessionRead(const SimSession::IoEvent& e)
    {
        const Message& m = instrument_.messages[static_cast<size_t>(e.message)];
        if (endEvents_.size() <= static_cast<size_t>(e.message)) {
            endEvents_.resize(instrument_.messages.size(), kNoEvent);
            judged_.resize(instrument_.messages.size(), false);
        }
        if (endEvents_[static_cast<size_t>(e.message)] == kNoEvent) endEvents_[static_cast<size_t>(e.message)] = eventsSeen_;
        if (e.judged) judged_[static_cast<size_t>(e.message)] = true;
        // [own-line] The identity price (README): a line the session cannot count where it comes (sent on its
        // own, a rest read by its text, an answer whose place another took), read while a recovery is under
        // way, takes the place of the first answer still to come that it fits: an identity line alone that of
        // the first "*IDN?"'s, a sync line that of the first of its shape (and every answer before it). Each
        // of those then comes uncounted in its turn. So does this instrument's identity line alone sent on
        // its own at any read ([driver-read] drops it for an identity answer owed first; README: "Lines the
        // instrument sends on its own while a query or a recovery waits are taken for the reply"), and its
        // sync line sent on its own, which takes a caller's line's answer of its shape as it would a recovery's.
        const Read r{&m, e.rest};
        if (e.judged && (recovering_ || (m.line < 0 && (r.Alone(*this) || r.Sync(*this, m.numbers))))) {
            if (r.rest || m.line < 0 || Uncounted(m.line) || m.line < static_cast<long>(sessionFirstLine_)) {
                // (A recovery's query this instrument answers without the numbers is an identity answer too; so is one
                // with "*IDN?" right behind it, whose answer the session takes an identity line alone for: [own-answer].)
                const auto identityAnswer = [&](const sim::Line& l) {
                    const size_t at = static_cast<size_t>(&l - instrument_.lines.data()) + 1;
                    const bool atOnce = RecoveryNumbersOf(l.text) > 0 && at < instrument_.lines.size() && instrument_.lines[at].writer == Writer::Driver
                                        && RecoveryNumbersOf(instrument_.lines[at].text) == 0 && instrument_.lines[at].identityOnly && instrument_.lines[at].readAt == l.readAt;
                    return l.identityOnly || (l.writer == Writer::Driver && l.identityFirst && (atOnce || l.answers.size() != 1 || l.answered < l.queries));
                };
                if (r.Alone(*this))
                    TakePlaceOfFirst(identityAnswer, false, recovering_);
                else if (r.Sync(*this, m.numbers))
                    TakePlaceOfFirst([&](const sim::Line& l) { return l.identityFirst && l.queries - 1 == m.numbers; }, true);
                // A line shaped like another instrument's identity alone, read in a recovery, that of the first
                // "*IDN?"'s as well: a caller's, or an earlier one owed ahead of the recovery's own (README:
                // another instrument's answer to a "*IDN?" can answer it; lines sent on their own are taken
                // for the reply).
                else if (!r.rest && m.text.find(';') == std::string::npos && m.text.find(',') != std::string::npos
                         && MakerAndModel(m.text) != MakerAndModel(known_))
                    TakePlaceOfFirst(identityAnswer);
            }
        }
        // An identity line of other fields than the one Initialize took can teach the session its text.
        if (e.judged && !e.rest && m.identity && Ours(m) && FieldsOf(m.named) != FieldsOf(known_)) otherFields_ = true;
        // A read's value: the read counts it as its own answer, and its own answer is the one displaced.
        if (values_.count({e.message, e.rest})) return;
        // A message the session cannot count where it comes takes the place of the answer owed first.
        Tally cause = kDisplacedBehind;
        if (e.rest) {
            if (!session_.lostHeads.count(e.message)) return;
            cause = kRestBehind;
        } else if (m.line < 0) {
            return;
        } else if (staleLine_ >= 0 && m.line <= staleLine_) {
            cause = kStaleBehind;
        } else if (recovering_ && m.identity && m.numbers >= 2 && !Ours(m)) {
            // Another instrument's line of a recovery's shape, taken for that recovery's own answer: when it
            // is an earlier line's, the answers after it come one place late. (Read outside a recovery, it is
            // a reply like any: the cause that left its answer to come moves the answers after it.)
            if (!attempts_.empty() && !attempts_.back().over && attempts_.back().head == m.line) return;
            cause = kForeignBehind;
        } else if (price_.count(m.line)) {
            cause = price_.at(m.line) == kPrice ? kPriceBehind : kShapePriceBehind;
        } else if (displaced_.count(m.line)) {
            cause = kDisplacedBehind;
        } else if (const auto u = uncounted_.find(m.line); u != uncounted_.end()) {
            cause = u->second;
        } else {
            return;
        }
        while (doneCursor_ < linesWritten_ && !StillToCome(doneCursor_)) ++doneCursor_;
        for (size_t i = doneCursor_; i < linesWritten_; ++i)
            if (StillToCome(i) && !uncounted_.count(static_cast<long>(i))) uncounted_.emplace(static_cast<long>(i), cause);
    }

    void SessionWrote(const SimSession::IoEvent& e)
    {
        linesWritten_ = std::max(linesWritten_, e.lineEnd);
        if (e.writer != Writer::Driver || e.bytes == "\n") return;
        const std::string text = e.bytes.substr(0, e.bytes.find('\n'));
        const long line = e.lineEnd > e.firstLine ? static_cast<long>(e.firstLine) : -1;
        Attempt* open = !attempts_.empty() && !attempts_.back().over ? &attempts_.back() : nullptr;
        const std::string at = " at " + std::to_string(e.at - kStart) + " ms";
        if (const long k = RecoveryNumbersOf(text); k > 0) {
            if (open) Over(*open);
            // [recovery] [shape] The README's sync query: "*IDN?" and two to nine "*ESE?".
            if (k < 2 || k > 9) return Fail("[shape]", "the recovery \"" + text + "\"" + at + " asks " + std::to_string(k) + " numbers, not two to nine");
            // [out-of-step] A recovery goes out only after a fault.
            if (clean_) return Fail("[out-of-step]", "the recovery \"" + text + "\" went out" + at + " though every exchange since the session was last in step went right");
            attempts_.push_back({.numbers = k, .event = eventsSeen_, .head = line, .inStepBefore = lastInStep_, .syncInStepBefore = lastSyncInStep_,
                                 .inStepEventBefore = lastInStepEvent_, .guess = guess_, .atOnceDue = atOnceDue_, .atOnceMay = atOnceMay_});
            recovering_ = true;
            ++ByForm(kRecoveriesOfForm);
            if (guess_ == Guess::Alone) ++ByForm(kAfterIdentityAlone);
            if (line >= 0) recoveryHead_[line] = line;
            return;
        }
        if (IsIdentityQueryText(text)) {
            if (!open) return Fail("[ask-identity]", "\"*IDN?\" went out" + at + " outside a recovery");
            if (open->askedIdentity) return Fail("[ask-identity]", "the recovery asked \"*IDN?\" a second time" + at);
            open->askedIdentity = true;
            open->identityEvent = eventsSeen_;
            open->identityLine = line;
            open->atOnce = eventsSeen_ - 1 == open->event;
            ++ByForm(open->atOnce ? kAskedIdentityAtOnce : kAskedIdentityToo);
            if (line >= 0) recoveryHead_[line] = open->head;
            // [ask-identity] Later than right behind its query, only at once behind this instrument's identity
            // without the numbers (alone, or with fewer than the recovery asked); right behind it where the
            // last recovery in step ended at the identity alone (as the README has it: "*IDN?" right behind
            // the sync query).
            if (!open->atOnce) {
                const SimSession::IoEvent& before = session_.events[eventsSeen_ - 1];
                const Read read = before.IsWrite() ? Read{nullptr, false} : Read{&instrument_.messages[static_cast<size_t>(before.message)], before.rest};
                const bool fewer = read.m && !read.rest && Ours(*read.m) && Joined(*read.m) && read.m->numbers < open->numbers;
                if (!read.m || !before.judged || (!read.WithoutNumbers(*this) && !read.Uncertain(*this) && !fewer))
                    return Fail("[ask-identity]", "the recovery asked \"*IDN?\" too" + at + ", neither right behind its query nor at once behind this "
                                "instrument's identity without the numbers");
                if (open->guess == Guess::Alone)
                    return Fail("[identity-alone]", "the recovery asked \"*IDN?\"" + at + " only behind the identity, not right behind its query, "
                                "the last recovery having ended at the identity alone");
            } else {
                Counted(kAskedAtOnce);
            }
            return;
        }
        // Any other write of the driver's behind an attempt: the attempt ended in step.
        if (open) {
            open->next = line;
            open->nextAt = e.at;
            InStep(*open);
        }
    }

    // The messages the session read whole in an attempt's reads (from its query, or from its "*IDN?"), in
    // order.
    // A message the session read whole and judged: a message from its first byte, or the rest of one whose
    // first part a read that timed out took (a message of its own to the session, which the model's tags do
    // not describe: it is read by its text, as the README tells an identity line).
    struct Read {
        const Message* m;
        bool rest;
        bool Alone(const Schedule& s) const
        {
            if (!rest) return s.OursAlone(*m);
            const std::string text = m->text.substr(m->cutAt);
            return text.find(';') == std::string::npos && MakerAndModel(text) == MakerAndModel(s.known_);
        }
        // A rest cut inside the maker carries the whole message's numbers.
        bool WithoutNumbers(const Schedule& s) const
        {
            if (!rest) return s.OursWithoutNumbers(*m);
            const bool whole = m->cutAt < m->text.find(',') && MakerAndModel(m->text.substr(m->cutAt)) == MakerAndModel(s.known_);
            return Alone(s) || (whole && m->numbers == 1);
        }
        bool Sync(const Schedule& s, long numbers) const { return !rest && s.OurSync(*m, numbers); }
        // Its sync line of `numbers`, or one whose numbers the session may count as those (see Schedule::Uncertain).
        bool MaySync(const Schedule& s, long numbers) const { return Sync(s, numbers) || (!rest && s.Uncertain(*m)); }
        // Another instrument's sync line of `numbers`: its identity with them joined (a rest cut inside the
        // maker reads as one). Joined by "," past other fields than the identity the session may know has,
        // the wire cannot tell where another's identity ends (README: `<identity>,0,0`): where the fields
        // past that identity's may be as many, either.
        Seen ForeignSync(const Schedule& s, long numbers) const
        {
            // (A rest the identity Initialize took ends with reads as that one's rest: ordinary. Its numbers
            // joined by "," are the fields past that identity's, each a number: the rest without them.)
            std::string after = FirstUnitOf(rest ? m->text.substr(m->cutAt) : m->text);
            while (after.find(';') == std::string::npos && FieldsOf(after) > FieldsOf(s.known_) && IsNumberField(after.substr(after.rfind(',') + 1)))
                after.erase(after.rfind(','));
            if (!m->identity || m->numbers == 0 || (rest ? m->cutAt >= m->text.find(',') || s.known_.ends_with(after) : s.Ours(*m)))
                return Seen::No;
            // Whole, one shaped like its own line's rest, cut (RestShaped): the session reads it as ordinary
            // ([foreign]), and the wire cannot tell it was another's sync line.
            if (!rest && s.RestShaped(after)) return m->numbers == numbers ? Seen::Either : Seen::No;
            const bool otherFields = FieldsOf(m->named) != FieldsOf(s.known_);
            if (m->text.find(';') == std::string::npos && (s.otherFields_ || otherFields))
                return s.otherFields_ || FieldsOf(m->text) - FieldsOf(s.known_) == numbers ? Seen::Either : Seen::No;
            return m->numbers == numbers ? Seen::Yes : Seen::No;
        }
        // Its numbers may be counted otherwise (see Schedule::Uncertain); or, the identity and one number a
        // caller's line asked, the session may take it for that line's answer or for the recovery's without
        // the numbers.
        bool Uncertain(const Schedule& s) const
        {
            return !rest && (s.Uncertain(*m) || (s.OurSync(*m, 1) && m->line >= 0 && s.LineAt(m->line).writer == Writer::Caller));
        }
    };
    std::vector<Read> ReadIn(const Attempt& a, bool afterIdentity) const
    {
        std::vector<Read> read;
        const size_t end = std::min(a.end, eventsSeen_);
        for (size_t e = afterIdentity ? a.identityEvent : a.event; e < end; ++e) {
            const SimSession::IoEvent& event = session_.events[e];
            if (!event.IsWrite() && event.judged) read.push_back({&instrument_.messages[static_cast<size_t>(event.message)], event.rest});
        }
        return read;
    }
    // Whether the attempt read a sync line of this instrument's of its shape.
    bool SawOwnSync(const Attempt& a) const
    {
        const std::vector<Read> read = ReadIn(a, false);
        return std::any_of(read.begin(), read.end(), [&](const Read& r) { return r.Sync(*this, a.numbers); });
    }
    // Whether an identity line without the numbers that an attempt read is one it may take for its own
    // answer (a recovery is in step only at an answer of its own): an answer of its own lines; or a line
    // the session cannot count where it comes (README, the identity price: "its identity line sent on its
    // own ends a recovery early"): sent on its own, the rest of a message read by its text, an earlier
    // session's answer, or an answer whose place such a line or another wrong message took. Never a late
    // answer to an earlier "*IDN?" the session counts owed.
    bool MayEnd(const Attempt& a, const Read& r) const
    {
        if (r.rest || r.m->line < 0 || r.m->line < static_cast<long>(sessionFirstLine_)) return true;
        return r.m->line == a.head || r.m->line == a.identityLine || Uncounted(r.m->line);
    }
    // Whether the attempt read this instrument's identity line alone after its "*IDN?", one it may take for
    // its own answer.
    bool IdentityAloneAfterQuery(const Attempt& a) const
    {
        if (!a.askedIdentity) return false;
        const std::vector<Read> read = ReadIn(a, true);
        return std::any_of(read.begin(), read.end(), [&](const Read& r) { return r.Alone(*this) && MayEnd(a, r); });
    }
    // The identity lines alone the attempt read after its "*IDN?", for a failure to name.
    std::string IdentitiesAfterQuery(const Attempt& a) const
    {
        std::string names;
        for (const Read& r : ReadIn(a, true))
            if (r.Alone(*this))
                names += (names.empty() ? "" : "; ") + Describe({static_cast<long>(r.m - instrument_.messages.data()), r.rest});
        return names.empty() ? "none" : names;
    }
    // Whether its own identity answer came whole after its "*IDN?" (that query's, or its sync query's
    // without the numbers), with no identity answer the session may count owed ahead of it: then it is in
    // step at its deadline.
    bool OwnIdentityAnswered(const Attempt& a) const
    {
        if (!a.askedIdentity) return false;
        const std::vector<Read> read = ReadIn(a, true);
        const bool own = std::any_of(read.begin(), read.end(), [&](const Read& r) {
            return !r.rest && r.Alone(*this) && (r.m->line == a.identityLine || r.m->line == a.head);
        });
        return own && !IdentityOwedAhead(a);
    }
    // Whether an answer that begins with an identity (of a line that asked it first) may still be counted
    // owed ahead of the attempt's: since the session was last in step at a sync line of its own, one lost,
    // not read whole by the attempt's end, read as the rest of a message, one whose place another took, one
    // whose write failed, or an identity line alone answered behind an ordinary answer lost (the instrument
    // may send that line on its own), or behind one a read took a wrong message for since last in step: its
    // answer, one place late, passed that identity answer, which may still come to the session's count. An
    // answer whose head a read that timed out took is lost to the session (VISA handed back none of it).
    bool IdentityOwedAhead(const Attempt& a) const
    {
        const size_t end = std::min(a.end, eventsSeen_);
        bool lostAhead = false;
        for (long i = std::max(static_cast<long>(sessionFirstLine_), a.syncInStepBefore + 1); i < a.head; ++i) {
            const sim::Line& line = LineAt(i);
            const bool displaced = i > (a.head == lastInStep_ ? inStepBefore_ : lastInStep_) && (displaced_.count(i) || displacedPast_.count(i));
            const bool headLost = line.message >= 0 && session_.lostHeads.count(line.message) != 0;
            lostAhead = lostAhead || (line.asks && !line.identityFirst && (line.lost || displaced || headLost));
            if (!line.identityFirst || initLines_.count(static_cast<size_t>(i))) continue;
            if (lostAhead && line.identityOnly) return true;
            // One whose place a line the session could not count took: which answer the session counts
            // owed from there on cannot be told.
            if (Uncounted(i)) return true;
            if (line.lost || line.message < 0 || !Judged(instrument_.messages[static_cast<size_t>(line.message)])) return true;
            if (endEvents_[static_cast<size_t>(line.message)] >= end) return true;
            // A recovery's query answered without its numbers, or in pieces: no sync line of its shape came. Nor
            // may one whose numbers the session counts otherwise (Uncertain): to it, an identity line with fields.
            const Message& first = instrument_.messages[static_cast<size_t>(line.message)];
            if (line.writer == Writer::Driver && (first.numbers < RecoveryNumbersOf(line.text) || Uncertain(first))) return true;
        }
        // A write of the driver's that asked "*IDN?" first and failed before its line went: the session
        // cannot tell what of a failed write went, and counts its answer owed (since the session was last in step
        // before the attempt: the attempt itself may since have ended in step).
        for (size_t e = a.inStepEventBefore; e < std::min(a.event, session_.events.size()); ++e) {
            const auto& w = session_.events[e];
            if (w.IsWrite() && w.writer == Writer::Driver && w.failed && w.lineEnd == w.firstLine && w.bytes.starts_with("*IDN?")) return true;
        }
        // The last recovery in step ended at an identity line alone, its sync line's answer coming after: that line was
        // no answer of its "*IDN?", whose answer the session counts passed, maybe still to come, until next in step.
        const long m = a.inStepBefore >= 0 ? LineAt(a.inStepBefore).message : -1;
        if (a.guess == Guess::Alone && m >= 0 && Ended(m) && endEvents_[static_cast<size_t>(m)] >= a.inStepEventBefore
            && endEvents_[static_cast<size_t>(m)] < a.event && instrument_.messages[static_cast<size_t>(m)].numbers > 0)
            return true;
        return false;
    }
    // Whether an earlier line of the attempt's shape (the identity and as many numbers) went out, since the session
    // was last in step, while a line that asked more was still to be answered with as many numbers (an instrument
    // answering fewer queries of a line): come or not, the wire cannot tell its answer from that one's, and the
    // session may count it owed ahead of the attempt's, the attempt's own sync line then paying for it.
    bool ShapeMayBeOwedAhead(const Attempt& a) const
    {
        const long from = std::max(static_cast<long>(sessionFirstLine_), a.inStepBefore + 1);
        size_t wrote = 0;  // the write that ended line `l`: what the session read before it had come
        for (long l = from; l < a.head; ++l) {
            while (wrote < session_.events.size() && !(session_.events[wrote].IsWrite() && session_.events[wrote].lineEnd > static_cast<size_t>(l)))
                ++wrote;
            const sim::Line& same = LineAt(l);
            if (!same.identityFirst || same.queries - 1 != a.numbers) continue;
            for (long i = from; i < l; ++i) {
                const sim::Line& more = LineAt(i);
                if (!more.identityFirst || more.queries - 1 <= a.numbers || more.message < 0 || more.lost) continue;
                if (OurSync(instrument_.messages[static_cast<size_t>(more.message)], a.numbers) && !(Ended(more.message) && endEvents_[static_cast<size_t>(more.message)] < wrote))
                    return true;
            }
        }
        return false;
    }
    // This instrument's identity lines without the numbers the attempt read after its "*IDN?" (an earlier
    // one's among them: the session may count one in another's place, an instrument's sync answer without
    // the numbers being an identity answer owed too; with fewer numbers than asked, its own sync query's or
    // one the wire cannot tell from it: README, a line of its own "of the recovery's shape, `<identity>;0;0`,
    // ends the recovery").
    long WithoutNumbersIn(const Attempt& a) const
    {
        if (!a.askedIdentity) return 0;
        const std::vector<Read> read = ReadIn(a, true);
        return static_cast<long>(std::count_if(read.begin(), read.end(), [&](const Read& r) {
            return r.WithoutNumbers(*this) || (!r.rest && MayEnd(a, r) && Ours(*r.m) && Joined(*r.m) && r.m->numbers < a.numbers);
        }));
    }
    // Whether the attempt read a line whose numbers the session may count otherwise than the README's
    // figure has them (see Uncertain).
    bool UncertainIn(const Attempt& a) const
    {
        const std::vector<Read> read = ReadIn(a, false);
        return std::any_of(read.begin(), read.end(), [&](const Read& r) { return r.Uncertain(*this); });
    }

    // [at-deadline] Whether an attempt that asked "*IDN?" too ended in step at its deadline.
    bool EndedAtDeadline(const Attempt& a) const
    {
        if (!a.askedIdentity || a.head < 0) return false;
        const Millis deadline = AttemptDeadline(a.head);
        return a.nextAt >= deadline && a.nextAt <= deadline + static_cast<Millis>(kQuietMs);
    }

    // Whether the attempt read another instrument's sync line of its shape.
    Seen ForeignSyncIn(const Attempt& a) const
    {
        Seen seen = Seen::No;
        for (const Read& r : ReadIn(a, false)) {
            const Seen one = r.ForeignSync(*this, a.numbers);
            if (one == Seen::Yes) return one;
            if (one == Seen::Either) seen = one;
        }
        return seen;
    }
    // Whether a write of the driver's failed in the attempt (its query, or the "*IDN?" it asked too).
    bool WriteFailedIn(const Attempt& a) const
    {
        for (size_t e = a.event; e < std::min(a.end, session_.events.size()); ++e)
            if (session_.events[e].IsWrite() && session_.events[e].writer == Writer::Driver && session_.events[e].failed) return true;
        return false;
    }

    // An attempt's reads are over: another attempt followed it, or it ended in step.
    void Over(Attempt& a)
    {
        a.over = true;
        if (a.end == kNoEvent) a.end = eventsSeen_;
    }

    // An attempt ended in step: at a sync line, at its deadline behind an identity line alone after its
    // "*IDN?", or (the last recovery having ended so) at its second identity line without the numbers.
    // How it ended is what the next recovery's wire shows; where the wire cannot tell (both came), the next
    // recovery's "*IDN?" right behind its query or not says it. An identity line alone that ended it before
    // its own answer came leaves the answers owed before it to come: the price (the README).
    void InStep(Attempt& a)
    {
        Over(a);
        a.inStep = true;
        recovering_ = false;
        if (a.head > lastInStep_) inStepBefore_ = lastInStep_;
        lastInStep_ = std::max(lastInStep_, a.head);
        countedFrom_ = std::max(countedFrom_, static_cast<size_t>(std::max(a.head, a.identityLine)) + 1);
        lastInStepEvent_ = eventsSeen_;
        atOnceDue_ = atOnceMay_ = false;
        const bool sync = SawOwnSync(a);
        // Ended at a line of its shape sent on its own, its "*IDN?"'s answer come before that line stays
        // counted owed.
        const std::vector<Read> all = ReadIn(a, false);
        if (std::any_of(all.begin(), all.end(), [&](const Read& r) { return r.Sync(*this, a.numbers) && r.m->line == a.head; }) && !EndedAtDeadline(a))
            lastSyncInStep_ = std::max(lastSyncInStep_, a.head);
        // In step with no query behind it (the settle met a message still arriving at the deadline): the wire
        // cannot tell at which line, its own sync line among those still arriving or not.
        if (UncertainIn(a) || a.next < 0) guess_ = Guess::Either;
        // At its deadline with a sync line of its shape read, that line was an earlier one's, or its own
        // whose quiet ran out then: the wire cannot tell.
        else if (EndedAtDeadline(a)) guess_ = sync ? Guess::Either : Guess::Alone;
        else if (!a.Alone() || !a.askedIdentity) guess_ = sync ? Guess::Joins : guess_;
        else guess_ = sync ? Guess::Either : Guess::Alone;
        if (sync && !EndedAtDeadline(a)) return PayShapePrice(a);
        // A line of its own whose numbers the session may count as the recovery's shape may have ended it too.
        if (!EndedAtDeadline(a)) PayShapePrice(a);
        ++ByForm(kEndedByIdentity);
        // The identity price (README): ended at its deadline, it took what is owed ahead for lost; those
        // answers, and its own still to come, come uncounted. So did one in step with no query behind it:
        // its settle met a message still arriving at the deadline.
        if (EndedAtDeadline(a) || a.next < 0) return PayPrice(a);
        // The price (README): only where an identity line not its own answer came in it (sent on its own,
        // or a late answer to an earlier "*IDN?"); ended at its own, everything before had come.
        const std::vector<Read> read = ReadIn(a, false);
        if (std::none_of(read.begin(), read.end(), [&](const Read& r) {
                return r.WithoutNumbers(*this) && MayEnd(a, r) && (r.rest || (r.m->line != a.head && r.m->line != a.identityLine));
            }))
            return;
        // Its own answers too, when still to come: the identity lines were others', and its own come
        // uncounted.
        PayPrice(a);
    }
    void PayPrice(const Attempt& a)
    {
        const long identity = a.askedIdentity ? a.identityLine : a.head;
        for (long i = 0; i <= identity; ++i)
            if (StillToCome(static_cast<size_t>(i))) price_.emplace(i, kPrice);
    }

    // A recovery that ended at a sync line of its shape: its own, after everything before it; or one the
    // session could not count (sent on its own, or an answer whose place another took), its own answers and
    // those before them then still to come (README: the case of such a line on its own).
    void PayShapePrice(const Attempt& a)
    {
        const std::vector<Read> read = ReadIn(a, false);
        if (std::any_of(read.begin(), read.end(), [&](const Read& r) { return r.MaySync(*this, a.numbers) && r.m->line == a.head; })) return;
        if (std::none_of(read.begin(), read.end(), [&](const Read& r) { return r.MaySync(*this, a.numbers) && MayEnd(a, r); })) return;
        const long last = std::max(a.head, a.identityLine);
        for (long i = 0; i <= last; ++i)
            if (StillToCome(static_cast<size_t>(i))) price_.emplace(i, kShapePrice);
    }

    // Why a price's answer reached a later read.
    static const char* PriceCause(Tally price)
    {
        return price == kPrice ? "an answer owed before a recovery that ended at its deadline, or at an identity line it could not count"
                               : "an answer owed before a recovery that a line of its shape sent on its own ended";
    }

    // ---- the caller's ----

    HRESULT CallerWriteBytes(const std::string& bytes)
    {
        Trace(clock_.now, "caller writes \"" + Printable(bytes) + "\"");
        const Millis start = clock_.now;
        const bool first = callerLines_.empty();
        const long reads = session_.besideReads;
        const HRESULT hr = session_.CallerWrite(bytes);
        // The session drops before the caller's first query only when it counts none of the caller's
        // lines owed: those it still counts (its lines may differ from ours after a wrong message) keep
        // the caller's lines as they were.
        const bool dropped = session_.besideReads != reads;
        callerOpen_ = bytes.empty() ? callerOpen_ : bytes.back() != '\n';
        callerOpenText_ = bytes.rfind('\n') == std::string::npos ? callerOpenText_ + bytes : bytes.substr(bytes.rfind('\n') + 1);
        Trace(clock_.now, "  -> " + Hex(hr));
        // The drop before it takes what has arrived and waits for nothing; an instrument that never pauses
        // it listens to for one I/O timeout and 10 s more (README).
        Bound("[caller-write]", "a direct write", start, instrument_.CutBetween(start, clock_.now) ? p_.timeout : 0, false);
        TakeCallerLines(false);
        // The write that asked the caller's first query dropped what the driver left before it.
        if (first && !callerLines_.empty() && dropped) StartCallerLines(clock_.now);
        // The session counts it as though every byte went (they did) and puts itself out of step.
        if (FAILED(hr)) {
            outOfStepExpected_ = true;
            Faulted();
        }
        FollowSession();
        return hr;
    }

    void CallerWrite()
    {
        static const char* const kForms[] = {"C#?", "*IDN?", "*idn?", ":*IDN?", "*IDN?;C#?", "C#?;*IDN?", "*IDN?;*IDN?",
                                             "C#?;C#?", "DISP \"a?b\"", "DATA #15*IDN?", "DATA #0?*IDN?", "*CLS;C#?", "*IDN?;*OPC?"};
        // An instrument that skips a query it does not know, sends each answer on a line of its own, or
        // answers no line of several queries or only its first queries, answers some lines in fewer or
        // more messages than one: the session counts one a line, and a caller who writes such lines to it
        // gets shifted answers (the README's case). Its caller writes lines it answers in one message.
        const bool oneMessageLines = instrument_.form == sim::AnswerForm::NoServiceEnable || instrument_.form == sim::AnswerForm::NoEnables
                                     || instrument_.form == sim::AnswerForm::LinePerAnswer || instrument_.severalUnanswered || instrument_.answersAtMost > 0;
        std::string bytes;
        for (long n = rng_.Between(1, 3); n > 0; --n) {
            std::string line;
            do {
                // Rarely a recovery's shape, or more numbers than any recovery asks (past the bits of the
                // session's sets of shapes): its read may fail, never take a wrong answer.
                static const long kCallerShapes[] = {2, 3, 34};
                line = rng_.Chance(0.03) ? RecoveryText(kCallerShapes[rng_.Between(0, 2)]) : kForms[rng_.Between(0, 12)];
                for (size_t at; (at = line.find('#')) != std::string::npos && line[at + 1] == '?';)
                    line.replace(at, 1, std::to_string(nextTag_++));
                // The first line goes on from what the caller's last write left without its end.
            } while (oneMessageLines && !instrument_.AnswersInOneMessage((bytes.empty() ? callerOpenText_ : "") + line));
            bytes += line + "\n";
        }
        // The caller writes it in pieces, and may leave the last line without its end.
        if (rng_.Chance(0.1)) bytes.pop_back();
        while (!bytes.empty()) {
            const size_t part = rng_.Chance(0.7) ? bytes.size() : static_cast<size_t>(rng_.Between(1, static_cast<long>(bytes.size())));
            (void)CallerWriteBytes(bytes.substr(0, part));
            bytes.erase(0, part);
        }
    }

    // The message of the caller's answer `a` (a line's answer, or one of its messages), once sent.
    const Message* AnswerMessage(const CallerAnswer& a) const
    {
        const sim::Line& line = LineAt(a.line);
        return static_cast<size_t>(a.part) < line.parts.size() ? &instrument_.messages[static_cast<size_t>(line.parts[static_cast<size_t>(a.part)])] : nullptr;
    }

    // Why a caller's read for its answer `target` took the message `piece` and not that answer, when a
    // cause in the README explains it; empty when none does. `count`: a value the read returned.
    // `oldestShape`: the queries after "*IDN?" of the caller's oldest line, when it asked the identity first.
    std::string CallerExcuse(const CallerAnswer& target, Piece piece, bool count, bool oldestAsksIdentity = true, long oldestShape = -1)
    {
        const Message* m = MessageOf(piece);
        if (healthyInStep_ || !m) return "";
        auto counted = [&](Tally counter, const char* cause) { return count ? Because(counter, cause) : Cited(counter, cause); };
        if (piece.rest) {
            if (!session_.lostHeads.count(piece.message)) return "";
            return counted(kRestOfCut, "the rest of a cut message whose first part a read that timed out took");
        }
        // A sync line of this instrument's is told from any answer but that of a line of its shape (README
        // "On the wire"): a read whose oldest line asked no such thing drops it, whoever's it is.
        if (count && OurSyncLine(*m) && m->numbers != oldestShape) return "";
        if (m->line < 0) {
            if (m->at <= callerSince_) return "";
            return counted(kCallerOwnLine, "a line of its own, come while the caller's lines waited");
        }
        if (staleLine_ >= 0 && m->line <= staleLine_) return counted(kStale, "an earlier session's answer after a reopen that took a line it left");
        if (m->line < target.line && price_.count(m->line)) return counted(price_.at(m->line), PriceCause(price_.at(m->line)));
        Tally cause = kDisplacedBehind;
        // (A cause the README names nothing of leaves the others to try.)
        if (m->line < target.line && !displaced_.count(m->line))
            if (const char* why = LateInTurn(m->line, &cause); why && kTallyRows[cause].readme) return counted(cause, why);
        // A read drops an identity answer where an earlier identity answer is counted owed (the README's
        // case), or a read that timed out took later lines' answers: the next read takes the first answer
        // of the caller's no read took, and each read after it the answer after its own, until one does not.
        if (aheadOf_ && (aheadOf_->line < target.line || (aheadOf_->line == target.line && aheadOf_->part <= target.part)) && IsNextAnswer(target, *m))
            return counted(kCallerAhead, "the next answer of the caller's not taken yet, a read having dropped its own for an identity answer counted owed, or later ones and failed");
        if (givenUp_.count(m->line))
            return counted(kLateGivenUp, "the late answer of a line of the caller's whose read found nothing in time");
        // A read took a message by a cause in the place of its line's answer: that answer comes to the
        // read after it.
        if (OldestBehind(m->line) && m->line != target.line)
            return counted(kCallerBehind, "the answer of an earlier line of the caller's whose read took a wrong message, the caller an answer behind");
        const sim::Line& line = LineAt(m->line);
        // The identity line of a line the driver's query made nobody's, with nothing counted owed ahead of
        // it, is that line's answer to the session ([identity-first]): a read whose oldest line asked an
        // ordinary answer drops it.
        // (A line whose read took a wrong message has its answer counted come.)
        const bool dropped = !oldestAsksIdentity && line.writer == Writer::Caller && line.identityFirst && OursAlone(*m) && MadeNobodys(m->line)
                             && !displaced_.count(m->line) && !AnswerMaybeOwedAhead(m->line, m->at) && !IdentityReadBetween(m->line, *m);
        if (line.readAt <= callerSince_ && m->at > callerSince_ && !dropped)
            return counted(kLateReply, "an answer later than the drop before the caller's lines");
        return "";
    }

    void CallerRead()
    {
        if (callerLines_.empty()) return;
        Trace(clock_.now, "caller reads");
        context_.reporter.clear();
        const Millis start = clock_.now;
        session_.besidePiece = session_.besideLast = Piece();
        const size_t firstEvent = session_.events.size();
        CStrA message;
        const HRESULT hr = session_.CallerRead(message);
        const std::string got(message.view());
        Trace(clock_.now, "  -> " + Hex(hr) + (SUCCEEDED(hr) ? " \"" + Printable(got) + "\"" : ""));
        Bound("[caller-read]", "a direct read", start, p_.timeout, false);
        const CallerAnswer oldest = callerLines_.front();
        Count(hr, FAILED(hr) && (RecoveryShapeRead(oldest) || !healthyInStep_));
        if (FAILED(hr)) {
            Faulted();
            FollowSession();
            // A read that found no answer gives its line up; one that gave up on a message part way
            // takes it for its line's answer, which is over. A message not the line's own taken so puts
            // the caller an answer behind, when a cause explains it. One that ended at a whole message
            // (a recovery's sync line of its line's shape, its line given up) took nothing of the caller's.
            const Piece cut = session_.besideLastCut ? session_.besideLast : Piece();
            const Message* m = MessageOf(cut);
            const bool foundNothing = !m && !MessageOf(session_.besideLast);
            if (foundNothing) givenUp_.insert(oldest.line);
            // Behind a read that took a wrong message by a cause, a read that dropped its line's answer, an
            // identity answer, for one counted owed (that earlier read took the one owed) and found none
            // leaves the answers of the caller's later lines to the reads after it: an answer ahead.
            // A read that took later lines' answers (dropped, or gave up on part way) leaves the read after
            // it the first answer after those: the README's case of a write right after a read timed out.
            const Message* own = AnswerMessage(oldest);
            bool ahead = CallerDisplaced() && own && own->identity && own->takenAt != kNever && own->takenAt >= start;
            ahead = ahead || std::any_of(callerLines_.begin() + 1, callerLines_.end(), [&](const CallerAnswer& later) {
                const Message* answer = AnswerMessage(later);
                return answer && answer->takenAt != kNever && answer->takenAt >= start;
            });
            if (m && !(m->line == oldest.line && m->part == oldest.part && !cut.rest)) {
                const std::string cause = CallerExcuse(oldest, cut, false);
                if (!cause.empty()) {
                    displaced_.insert(oldest.line);
                    ahead = ahead || m->line > oldest.line || (m->line == oldest.line && m->part > oldest.part);
                    Trace(clock_.now, "(the read gave up on a message not its line's: " + cause + ": " + Describe(cut) + ")");
                }
            }
            PassCallerLine();
            // One that found nothing took nothing: a caller ahead before it stays as far ahead.
            if (ahead && !callerLines_.empty()) SetAhead(callerLines_.front());
            else if (!foundNothing) aheadOf_.reset();
            return;
        }
        // An identity line for a line that did not ask it answers the caller's first later line whose
        // answer it is: the identity alone for a line that asked it alone, the identity and at least as
        // many units as a line asked after it (a sync line aside): the lines before that one drew no
        // answer (io/reply_state.h).
        CallerAnswer target = oldest;
        const sim::Line& first = LineAt(oldest.line);
        const std::string text = got.empty() || got.back() != '\n' ? got : got.substr(0, got.size() - 1);
        const long units = static_cast<long>(std::count(text.begin(), text.end(), ';'));
        const Piece piece = session_.besidePiece;
        const Message* took = MessageOf(piece);
        // (Its numbers joined past other fields than the identity Initialize read, the session reads by the wire:
        // fields past that identity's not all numbers make its identity alone, new text.)
        const bool identity = took && !piece.rest && Ours(*took) && (took->numbers == 0 || (Uncertain(*took) && !NumbersPastKnown(took->text)));
        if (!first.identityFirst && identity) {
            const auto asked = std::find_if(callerLines_.begin(), callerLines_.end(), [&](const CallerAnswer& a) {
                const sim::Line& later = LineAt(a.line);
                return a.part == 0 && (units == 0 ? later.identityOnly : later.identityFirst && !later.identityOnly && later.queries - 1 <= units);
            });
            if (asked != callerLines_.end()) target = *asked;
        }
        values_.insert({piece.message, piece.rest});
        FollowSession();
        const Message* m = MessageOf(piece);
        const sim::Line& line = LineAt(target.line);
        const bool right = m && !piece.rest && m->line == target.line && m->part == target.part;
        // The read took its answer, an identity answer, and dropped it.
        const Message* own = AnswerMessage(target);
        const bool ownSkipped = !right && own && own->identity && own->takenAt != kNever && own->takenAt >= start;
        if (ownSkipped) SetAhead(target);
        if (right && got != m->text + "\n") return Fail("[caller-read]", "the caller's read of \"" + line.text + "\" returned \"" + Printable(got) + "\", not the whole of " + Describe(piece));
        // An identity line alone that answers none of the caller's lines is the read's answer only when no
        // other message began within kQuietMs behind it (else it came on its own and is dropped).
        if (m && identity && units == 0 && !first.identityFirst && target.line == oldest.line) CheckAloneTaken(piece, firstEvent, start);
        // The lines before the one it answered drew no answer, as the session takes it: when it answered
        // none of them, their answers come after all, one read later each.
        std::vector<long> skipped;
        while (!(callerLines_.front().line == target.line && callerLines_.front().part == target.part)) {
            skipped.push_back(callerLines_.front().line);
            PassCallerLine();
        }
        PassCallerLine();
        if (right) {
            aheadOf_.reset();
            return;
        }
        const std::string cause = CallerExcuse(target, piece, true, first.identityFirst, first.identityFirst ? first.queries - 1 : -1);
        if (cause.empty()) return Fail("[caller-read]", "the caller's read of \"" + line.text + "\" returned \"" + Printable(got) + "\": " + Describe(piece) + ", not its answer");
        Excused(cause, piece);
        // A read that took a later answer than its own leaves the read after it the one after its own.
        const bool tookLater = m && (m->line > target.line || (m->line == target.line && m->part > target.part));
        if (tookLater && !callerLines_.empty()) SetAhead(callerLines_.front());
        else aheadOf_.reset();
        displaced_.insert(target.line);
        displaced_.insert(skipped.begin(), skipped.end());
    }

    // The README's case of a caller's line of a recovery's shape, read while that recovery's answer is
    // owed: the read ended at a sync line of the line's shape, which a recovery of the last call's still
    // awaited.
    bool RecoveryShapeRead(const CallerAnswer& oldest) const
    {
        const sim::Line& line = LineAt(oldest.line);
        const Message* m = MessageOf(session_.besideLast);
        const long k = line.queries - 1;
        if (!line.identityFirst || k < 2 || !m || session_.besideLastCut || !OurSync(*m, k)) return false;
        return std::any_of(attempts_.begin(), attempts_.end(), [&](const Attempt& a) { return a.numbers == k && !SawOwnSync(a); });
    }

    // Whether `line` is the oldest of the caller's lines whose read took a wrong message and whose answer had
    // not come to a read yet: those answers come in order, each to the next read, the caller behind by as
    // many.
    bool OldestBehind(long line) const
    {
        if (!displaced_.count(line) || !callerPast_.count(line)) return false;
        for (long earlier : callerPast_) {
            if (earlier >= line || !displaced_.count(earlier)) continue;
            const sim::Line& l = LineAt(earlier);
            if (l.parts.size() < l.answers.size()) return false;
            for (long id : l.parts)
                if (instrument_.messages[static_cast<size_t>(id)].takenAt == kNever) return false;
        }
        return true;
    }

    // The read for `from` may take the answer after its own, the caller an answer ahead.
    void SetAhead(const CallerAnswer& from) { aheadOf_ = from; }

    // Whether `m` is the first answer after `a`'s of the caller's lines (written since, perhaps) that no
    // read took before.
    bool IsNextAnswer(const CallerAnswer& a, const Message& m) const
    {
        const auto next = std::find_if(callerLines_.begin(), callerLines_.end(), [&](const CallerAnswer& later) {
            const Message* answer = AnswerMessage(later);
            const bool taken = answer && answer != &m && answer->takenAt != kNever;
            return (later.line > a.line || (later.line == a.line && later.part > a.part)) && !taken;
        });
        return next != callerLines_.end() && m.line == next->line && m.part == next->part;
    }

    // Whether a read of the caller's since its first query took a wrong message by a cause.
    bool CallerDisplaced() const
    {
        return std::any_of(callerPast_.begin(), callerPast_.end(), [&](long line) { return displaced_.count(line) != 0; });
    }

    // The caller's read took an identity line alone as its line's answer: it waited kQuietMs behind
    // it (or to its deadline) and nothing began in that time.
    void CheckAloneTaken(Piece piece, size_t firstEvent, Millis start)
    {
        Millis readAt = kNever;
        for (size_t e = firstEvent; e < session_.events.size(); ++e)
            if (!session_.events[e].IsWrite() && session_.events[e].message == piece.message) readAt = session_.events[e].at;
        if (readAt == kNever) return Fail("[alone]", "the caller's read returned " + Describe(piece) + ", which it never read to its end");
        const Millis until = std::min(readAt + static_cast<Millis>(kQuietMs), start + static_cast<Millis>(p_.timeout));
        if (NextPieceAfter(piece) <= until)
            return Fail("[alone]", "the caller's read took " + Describe(piece) + " for its answer though a message began within " + std::to_string(kQuietMs)
                        + " ms behind it");
        if (clock_.now < until)
            return Fail("[alone]", "the caller's read took " + Describe(piece) + " for its answer at " + std::to_string(clock_.now - kStart) + " ms, before the link was quiet for "
                        + std::to_string(kQuietMs) + " ms behind it");
        Counted(kCallerAloneTimed);
    }

    // The caller's oldest answer goes: read, or given up.
    void PassCallerLine()
    {
        callerPast_.insert(callerLines_.front().line);
        callerLines_.pop_front();
    }

    // The caller's first query since the driver's last: the drop before it ran at `at`.
    void StartCallerLines(Millis at = 0)
    {
        // The caller's new run does not end a chain its earlier lines made nobody's began: the session,
        // counting none of them owed, takes their answers still to come in later calls' places.
        if (at != 0) chainSince_ = nobodysSince_ == kNever ? kNever : std::min(chainSince_, nobodysSince_);
        callerSince_ = at;
        nobodysSince_ = kNever;
        callerPast_.clear();
        givenUp_.clear();
        aheadOf_.reset();
    }

    // The caller's lines the instrument has read since: the answers of those that ask are the caller's to
    // read (each message of one, for an instrument that sends each answer on a line of its own), until a
    // query of the driver's makes them nobody's.
    void TakeCallerLines(bool queryCame)
    {
        for (; seenLines_ < instrument_.lines.size(); ++seenLines_) {
            const sim::Line& line = instrument_.lines[seenLines_];
            if (line.writer != Writer::Caller || !line.asks) continue;
            for (size_t part = 0; part < line.answers.size(); ++part) callerLines_.push_back({static_cast<long>(seenLines_), static_cast<long>(part)});
        }
        if (queryCame) {
            // The first query since the caller's unread lines left: where their drops begin to count.
            const Millis since = callerLines_.empty() ? nobodysSince_ : callStart_;
            callerLines_.clear();
            StartCallerLines();
            nobodysSince_ = since;
        }
    }

    // ---- the oracle's other checks ----

    // After a failed exchange of the driver's the session is out of step: its next query gets back in
    // step first, at once (no wait for anything before its recovery's query).
    void CheckOutOfStepAtOnce(HRESULT hr)
    {
        const sim::Line* first = nullptr;
        for (size_t i = callFirstLine_; i < instrument_.lines.size() && !first; ++i)
            if (instrument_.lines[i].writer == Writer::Driver && instrument_.lines[i].asks && instrument_.lines[i].begunAt >= callStart_)
                first = &instrument_.lines[i];
        if (outOfStepExpected_ && first) {
            if (!IsRecoveryLine(static_cast<size_t>(LineOf(first))))
                Fail("[out-of-step]", "after a failed exchange \"" + first->text + "\" went out without getting back in step first");
            else if (!callerOpenAtStart_ && first->readAt > callStart_ + 1)
                Fail("[out-of-step]", "after a failed exchange the recovery went out only " + std::to_string(first->readAt - callStart_) + " ms into the call");
            else
                Counted(kOutOfStepAtOnce);
        }
        if (!first) return;
        // A line cut in the settle after the sync line leaves its rest owed, which the next drop waits for.
        const bool settleCut = !context_.reporter.reports.empty()
                               && context_.reporter.last().detail.find("still sending when the time to get back in step ran out") != std::string::npos;
        outOfStepExpected_ = FAILED(hr) && !settleCut;
    }

    // Whether a message was still on its way, in part or whole, when line `s` went out.
    bool StillToComeAt(const Message& m, Millis at) const
    {
        return m.takenAt == kNever || m.takenAt >= at || (m.restAt != kNever && (m.restTakenAt == kNever || m.restTakenAt >= at));
    }

    // What an attempt may meet before its own answer `answer` (null: none came in it), up to `until`.
    struct Window {
        bool ownSync = false;      // a line of the instrument Initialize took that could end it: its identity first,
                                   // numbers after (or alone, once it asked "*IDN?")
        bool foreignSync = false;  // another instrument's identity first, numbers after
        bool lostHead = false;     // the rest of a message whose first part a read that timed out took
        bool samePending = false;  // an earlier line of the same shape whose answer is still owed
        bool shapeShared = false;  // the same, with an ordinary answer after it
        long withoutNumbers = 0;   // this instrument's identity lines without the numbers read before the answer, that
                                   // it may take for its own (never an earlier "*IDN?"'s the session counts owed)
        bool uncountedSync = false;   // a sync line of its shape the session cannot count (sent on its own, or an answer
                                      // whose place another took): it may end the attempt first
        bool foreignAlone = false;    // once it asked "*IDN?", another instrument's identity alone that the session could
                                      // take for its answer: a line of its own, or an answer it no longer counts
        std::vector<std::string> foreign;  // the identities of other instruments that came
    };
    Window LookAt(const Attempt& a, const Message* answer, Millis until)
    {
        Window w;
        const sim::Line& head = LineAt(a.head);
        // The messages before lookCursor_ were read before an earlier attempt went out.
        while (lookCursor_ < instrument_.messages.size() && !StillToComeAt(instrument_.messages[lookCursor_], head.readAt)) ++lookCursor_;
        for (size_t id = lookCursor_; id < instrument_.messages.size(); ++id) {
            const Message& m = instrument_.messages[id];
            if (answer ? id >= static_cast<size_t>(answer - instrument_.messages.data()) : m.at > until) break;
            if (!StillToComeAt(m, head.readAt)) continue;
            if (session_.lostHeads.count(static_cast<long>(id))) w.lostHead = true;
            // After a reopen that took a stale line for the identity, lines of another kind may begin
            // with the maker and model it knows.
            const bool ours = Ours(m);
            if (!m.identity && !ours) continue;
            if (!ours) w.foreign.push_back(FirstUnitOf(m.text));
            if (m.line >= 0 && m.numbers > 0) (ours ? w.ownSync : w.foreignSync) = true;
            if (OurSync(m, a.numbers) && m.line != a.head && (m.line < 0 || Uncounted(m.line) || m.line < static_cast<long>(sessionFirstLine_)))
                w.uncountedSync = true;
            if (a.askedIdentity && OursAlone(m)) w.ownSync = true;
        }
        // A line shaped like another instrument's identity alone (a catalog, an error text) is taken for the
        // answer of the recovery's "*IDN?" when nothing ordinary is counted owed ahead of it: a line of its own
        // (the README's case), an answer the session no longer counts, or one not in that answer's place.
        if (a.askedIdentity) {
            const Millis from = LineAt(std::max(a.identityLine, a.head)).readAt;
            for (size_t id = lookCursor_; id < instrument_.messages.size(); ++id) {
                const Message& m = instrument_.messages[id];
                if (answer ? &m >= answer : m.at > until) break;
                if (!StillToComeAt(m, from) || m.text.find(';') != std::string::npos || m.text.find(',') == std::string::npos
                    || MakerAndModel(m.text) == MakerAndModel(known_))
                    continue;
                // So is another instrument's answer to a line that asked numbers too, joined by ","; and to a
                // caller's identity query, whose place a line of its own may have taken.
                w.foreignAlone = w.foreignAlone || m.line < 0 || Uncounted(m.line) || LineAt(m.line).queries > 1
                                 || (LineAt(m.line).writer == Writer::Caller && LineAt(m.line).identityFirst);
            }
            const long answerId = answer ? static_cast<long>(answer - instrument_.messages.data()) : -1;
            const size_t to = answer && Ended(answerId) ? endEvents_[static_cast<size_t>(answerId)] : session_.events.size();
            for (size_t e = a.identityEvent; e < to; ++e) {
                const SimSession::IoEvent& event = session_.events[e];
                const Read r{event.IsWrite() || !event.judged ? nullptr : &instrument_.messages[static_cast<size_t>(event.message)], event.rest};
                // (Fewer numbers than it asked count too: an instrument may answer fewer queries of a line.)
                const bool fewer = r.m && !r.rest && Ours(*r.m) && r.m->numbers > 0 && r.m->numbers < a.numbers;
                if (r.m && event.message != answerId) w.withoutNumbers += (r.WithoutNumbers(*this) || fewer) && MayEnd(a, r) ? 1 : 0;
            }
        }
        const long k = a.numbers;
        for (size_t l = 0; l < static_cast<size_t>(a.head) && !w.shapeShared; ++l) {
            const sim::Line& earlier = instrument_.lines[l];
            // So is a line that asked more, answered with k numbers (an instrument answering fewer queries of a
            // line), still to come.
            const Message* fewer = earlier.message >= 0 && !earlier.lost ? &instrument_.messages[static_cast<size_t>(earlier.message)] : nullptr;
            const bool fewerOwed = fewer && earlier.queries - 1 > k && fewer->numbers == k && StillToComeAt(*fewer, head.readAt);
            // Lost, it is owed as the session counts it: a line of k numbers may be taken for it just the same,
            // whatever form it would have come in (answers on lines of their own too: the wire shows none of it).
            const bool fewerLost = earlier.lost && earlier.queries - 1 > k && earlier.answered - 1 == k;
            // So is one cut beside the buffers, answered with k numbers: the session keeps it counted (syncCutLines_).
            const bool fewerCut = fewer && earlier.queries - 1 > k && fewer->numbers == k && syncCutLines_.count(l);
            if (!earlier.identityFirst || (earlier.queries - 1 != k && !fewerOwed && !fewerLost && !fewerCut)) continue;
            // A sync line cut beside the buffers stays owed as the session counts it: its rest answers nothing;
            // so does one that is no line of that shape (another instrument's joined by ",", or with fewer
            // numbers than asked), or one whose numbers it may count otherwise (Uncertain: to it, an identity
            // line with fields).
            const bool owed = earlier.lost || earlier.message < 0 || syncCutLines_.count(l)
                              || StillToComeAt(instrument_.messages[static_cast<size_t>(earlier.message)], head.readAt)
                              || instrument_.messages[static_cast<size_t>(earlier.message)].numbers != k
                              || Uncertain(instrument_.messages[static_cast<size_t>(earlier.message)]);
            if (!owed) continue;
            w.samePending = true;
            for (size_t o = l + 1; o < static_cast<size_t>(a.head) && !w.shapeShared; ++o)
                w.shapeShared = instrument_.lines[o].asks && !instrument_.lines[o].identityFirst;
        }
        // So is a sync query of more numbers whose write failed before the instrument read it ([owed]: the session
        // counts it as it counts a lost one), from an instrument that would have answered it with k numbers.
        for (const SimSession::IoEvent& e : session_.events) {
            if (w.samePending || (e.IsWrite() && e.lineEnd > static_cast<size_t>(a.head))) break;
            if (!e.IsWrite()) continue;
            const std::string first = e.bytes.substr(0, e.bytes.find('\n'));
            const long asked = first.rfind("*IDN?;", 0) == 0 ? static_cast<long>(std::count(first.begin(), first.end(), ';')) : 0;
            const bool read = std::any_of(instrument_.lines.begin() + static_cast<long>(e.firstLine), instrument_.lines.begin() + static_cast<long>(e.lineEnd),
                                          [&](const sim::Line& line) { return line.text == first; });
            w.samePending = e.failed && e.writer == Writer::Driver && asked > k && instrument_.answersAtMost == k + 1 && !read;
        }
        return w;
    }

    // [settle] When the settle behind the line that ended an attempt ends (README "On the wire": "then what
    // follows until the link is quiet for 50 ms"; the bound, 50 ms past three I/O timeouts): from `start`
    // (that line's arrival, or the deadline), the piece `from` on, the last message having ended at `last`,
    // a message that begins before the link has been quiet kQuietMs behind the last (and no later than
    // kQuietMs past the deadline) is read to its end: by the deadline when the wait for it began before,
    // else by that quiet's end. kNever: one still arriving then (the call fails, the instrument still
    // sending).
    Millis SettleAfter(size_t from, Millis last, Millis start, Millis deadline) const
    {
        const auto& pieces = instrument_.pieces;
        const Millis end = deadline + static_cast<Millis>(kQuietMs);
        Millis now = start;
        for (size_t i = from;; ++i) {
            const Millis quietEnd = std::min(last + static_cast<Millis>(kQuietMs), end);
            // Never quiet by the end: a message begun by then is one still arriving.
            if (quietEnd <= now && (last + static_cast<Millis>(kQuietMs) <= now || i >= pieces.size() || pieces[i].at > end)) return now;
            if (i >= pieces.size() || pieces[i].at > quietEnd) return quietEnd;
            const Millis restBy = now < deadline ? deadline : end;
            while (i < pieces.size() && !pieces[i].ends) ++i;
            if (i >= pieces.size() || pieces[i].at > restBy) return kNever;
            now = last = std::max(now, pieces[i].at);
        }
    }
    // When the settle behind the first line of the attempt's shape after message `id` ends (kNever: none,
    // or one still arriving then).
    Millis SettleBehindNextOfShape(const Attempt& a, long id, Millis deadline) const
    {
        for (size_t m = static_cast<size_t>(id) + 1; m < instrument_.messages.size() && instrument_.messages[m].at <= deadline; ++m)
            if (OurSync(instrument_.messages[m], a.numbers))
                return SettleAfter(PieceAfter(static_cast<long>(m)), instrument_.messages[m].End(), instrument_.messages[m].End(), deadline);
        return kNever;
    }
    // [identity-alone] When the settle behind the second identity line without the numbers that the attempt read
    // after its "*IDN?" ends, where its own sync line (with fewer numbers too) came in its query's place and the
    // session may have taken it for an answer it counts owed ahead: that line then counts for none of the two.
    // Where an earlier identity answer may be counted owed ahead too (IdentityOwedAhead), each line before the
    // end may have paid one: the settle behind any later one. None: no such sync line, or no second such
    // identity line by the deadline.
    std::vector<Millis> SettlesBehindSecondAlone(const Attempt& a, Millis deadline) const
    {
        std::vector<Millis> settles;
        const Message* sync = FirstAnswer(a.head, deadline);
        if (!a.askedIdentity || !sync || !Judged(*sync) || !Ours(*sync) || !Joined(*sync) || sync->numbers < 2 || sync->numbers > a.numbers)
            return settles;
        const bool owedAhead = IdentityOwedAhead(a);
        long seen = 0;
        for (const Read& r : ReadIn(a, true)) {
            if (!r.WithoutNumbers(*this) || !MayEnd(a, r) || ++seen < 2) continue;
            const long id = static_cast<long>(r.m - instrument_.messages.data());
            if (r.m->End() > deadline) break;
            settles.push_back(SettleAfter(PieceAfter(id), r.m->End(), r.m->End(), deadline));
            if (!owedAhead) break;
        }
        return settles;
    }
    // Whether a sync query of `numbers` whose write failed before event `before` is one the session may still
    // count (see EndCall): a later recovery of that shape may take its own line for that one's answer.
    bool FailedSyncWriteCounted(long numbers, size_t before) const
    {
        for (size_t e = phantomFrom_; e < std::min(before, session_.events.size()); ++e) {
            const SimSession::IoEvent& w = session_.events[e];
            if (w.IsWrite() && w.failed && w.writer == Writer::Driver && RecoveryNumbersOf(w.bytes.substr(0, w.bytes.find_first_of("\r\n"))) == numbers)
                return true;
        }
        return false;
    }
    // The piece after the one that ends message `id` (its rest, when cut).
    size_t PieceAfter(long id) const { return instrument_.messages[static_cast<size_t>(id)].lastPiece + 1; }
    // When the settle behind an attempt that ended at its deadline ends: from the last message it read
    // (or its query, none read). One begun by the deadline is the attempt's, its rest read past it (a
    // read that has begun a message waits at least 1 ms for the rest).
    Millis SettleAfterDeadline(const Attempt& a, Millis deadline) const
    {
        Millis last = LineAt(a.head).readAt;
        long lastMessage = -1;
        const auto began = [&](const SimSession::IoEvent& e) { const Message& m = instrument_.messages[static_cast<size_t>(e.message)]; return e.rest ? m.restAt : m.at; };
        for (size_t e = a.event; e < std::min(a.end, session_.events.size()); ++e)
            if (!session_.events[e].IsWrite() && (session_.events[e].at <= deadline || began(session_.events[e]) <= deadline)) {
                last = session_.events[e].at;
                lastMessage = session_.events[e].message;
            }
        size_t from = lastMessage >= 0 ? PieceAfter(lastMessage) : 0;
        if (lastMessage < 0)
            while (from < instrument_.pieces.size() && instrument_.pieces[from].at < LineAt(a.head).readAt) ++from;
        return SettleAfter(from, last, deadline, deadline);
    }

    // [foreign-sync] When the look behind another instrument's line `answer` in a recovery's place ends:
    // the link quiet for kQuietMs, each message that begins within it read to its end, all by `deadline`.
    // kNever: a message still arriving at the deadline.
    Millis SettleEnd(const Message& answer, Millis deadline) const
    {
        size_t i = answer.lastPiece;
        Millis end = answer.End();
        for (++i; end < deadline; ++i) {
            const Millis quiet = std::min<Millis>(kQuietMs, deadline - end);
            if (i >= instrument_.pieces.size() || instrument_.pieces[i].at > end + quiet) return end + quiet;
            while (i < instrument_.pieces.size() && !instrument_.pieces[i].ends) ++i;
            if (i >= instrument_.pieces.size() || instrument_.pieces[i].at > deadline) return kNever;
            end = std::max(end, instrument_.pieces[i].at);
        }
        return end;
    }

    // The first message of line `line`'s answer, when it came whole by `deadline`; null otherwise.
    const Message* FirstAnswer(long line, Millis deadline) const
    {
        if (line < 0) return nullptr;
        const sim::Line& l = LineAt(line);
        if (l.lost || l.message < 0) return nullptr;
        const Message& m = instrument_.messages[static_cast<size_t>(l.message)];
        return m.End() <= deadline ? &m : nullptr;
    }

    // The answer of its own that ends an attempt in step, read whole: its sync line; else, where an identity
    // line ends it (`identityEnds`), the answer to its "*IDN?". Null: none came in it.
    const Message* OwnEnd(const Attempt& a, Millis deadline, bool identityEnds) const
    {
        const Message* sync = FirstAnswer(a.head, deadline);
        if (sync && Judged(*sync) && OurSync(*sync, a.numbers)) return sync;
        if (!identityEnds || !a.askedIdentity) return nullptr;
        const Message* identity = FirstAnswer(a.identityLine, deadline);
        return identity && Judged(*identity) && OursAlone(*identity) ? identity : nullptr;
    }

    // Whether the session may no longer count the answer of line `line` where it comes.
    bool Uncounted(long line) const
    {
        return (staleLine_ >= 0 && line <= staleLine_) || displaced_.count(line) || price_.count(line) || uncounted_.count(line);
    }

    // Whether the session may count an answer owed ahead of line `line`'s identity answer as its message
    // arrives at `at`, so that the identity line is not that answer to it ([identity-first]): an answer
    // of a line before it, since the session was last back in step (a recovery's since Initialize: a
    // recovery keeps identity and sync answers counted), lost, in pieces or not read by then; a write that failed; a
    // message whose rest the session counts; a read that took a wrong message.
    bool AnswerMaybeOwedAhead(long line, Millis at) const
    {
        for (size_t e = 0; e < session_.events.size(); ++e) {
            const SimSession::IoEvent& event = session_.events[e];
            if (event.IsWrite() && event.failed && event.firstLine <= static_cast<size_t>(line) && event.firstLine >= sessionFirstLine_) return true;
        }
        if (!session_.cutsBeside.empty() || !session_.restCounted.empty() || !session_.lostHeads.empty()) return true;
        // A read that took a wrong message leaves the answer it took counted still to come.
        if (!displaced_.empty()) return true;
        for (long i = static_cast<long>(sessionFirstLine_); i < line; ++i) {
            const sim::Line& l = LineAt(i);
            if (!l.asks || (i <= lastInStep_ && !IsRecoveryLine(static_cast<size_t>(i)))) continue;
            // An identity answer owed ahead answers the identity line just as well, unless none had come by then and a
            // line shaped like another's identity, read since its query went out, took its place ([foreign]; README:
            // another instrument's answer to a "*IDN?" can answer it): the answer that line was stays counted owed.
            if (l.identityOnly) {
                if (!l.parts.empty() && instrument_.messages[static_cast<size_t>(l.parts.front())].takenAt <= at) continue;
                if (std::any_of(instrument_.messages.begin(), instrument_.messages.end(), [&](const Message& u) {
                        const long id = static_cast<long>(&u - instrument_.messages.data());  // (a read's value took no answer's place)
                        return u.line != i && u.at >= l.readAt && u.takenAt <= at && Judged(u) && !values_.count({id, false}) && !Ours(u) && u.text.find(';') == std::string::npos
                               && u.text.find(',') != std::string::npos && !IsNumberField(u.text.substr(0, u.text.find(',')));
                    }))
                    return true;
                continue;
            }
            if (l.writer == Writer::Caller) return true;  // a caller's read may keep an answer counted beside the one it took
            // Answered in several messages (each answer a line of its own): the session counts one a line,
            // and a sync line in pieces is none.
            if (l.lost || l.parts.size() < l.answers.size() || l.parts.size() > 1) return true;
            // A recovery's query answered without its numbers (an instrument that skips "*ESE?"): no sync line.
            if (l.writer == Writer::Driver && instrument_.messages[static_cast<size_t>(l.parts[0])].numbers < RecoveryNumbersOf(l.text)) return true;
            for (long id : l.parts) {
                const Message& m = instrument_.messages[static_cast<size_t>(id)];
                if (m.takenAt == kNever || m.takenAt > at || m.restAt != kNever) return true;
            }
        }
        return false;
    }

    // Whether another identity line alone of this instrument's came after line `line` went out and before
    // message `m`, and was read (before `m`, the link keeping its order): it may have taken the place of
    // that line's identity answer.
    bool IdentityReadBetween(long line, const Message& m) const
    {
        const Millis from = LineAt(line).readAt;
        for (const Message& u : instrument_.messages)
            if (&u != &m && u.takenAt != kNever && u.at >= from && u.at <= m.at && OursAlone(u)) return true;
        return false;
    }

    // Whether a query of the driver's went out after line `line` of the caller's, before its read: it made
    // the line nobody's ([nobody's]).
    bool MadeNobodys(long line) const
    {
        for (size_t i = static_cast<size_t>(line) + 1; i < instrument_.lines.size(); ++i)
            if (instrument_.lines[i].writer == Writer::Driver && instrument_.lines[i].asks) return true;
        return false;
    }

    // The deadline of the attempt whose query is line `head`.
    Millis AttemptDeadline(long head) const { return LineAt(head).readAt + static_cast<Millis>(kAttemptTimeouts * p_.timeout); }

    // Each recovery of this call: it ends at its own answer (its sync line, or the answer to its "*IDN?")
    // as the link is quiet behind it, or, answered by another instrument, fails the call naming it.
    void CheckRecoveries()
    {
        for (const Attempt& a : attempts_) {
            if (a.head < 0) continue;
            const sim::Line& head = LineAt(a.head);
            const Millis deadline = AttemptDeadline(a.head);
            const sim::Line* next = a.next >= 0 ? &LineAt(a.next) : nullptr;
            const std::string what = "the recovery \"" + head.text + "\"" + (a.askedIdentity ? " (and \"*IDN?\")" : "") + " at "
                                     + std::to_string(head.readAt - kStart) + " ms";
            CheckAskedAtOnce(a, what);
            if (!findings_.failure.empty()) return;
            if (!head.answers.empty() && MakerAndModel(head.answer) != MakerAndModel(known_)) {
                // Another instrument answers: only a line of the one Initialize took could end the attempt
                // in step, and none came.
                const Message* answer = FirstAnswer(a.head, deadline);
                const Window w = LookAt(a, answer, deadline);
                // (The rest of a message whose first part a read that timed out took is read by its text: it
                // may begin with the name the session knows.)
                if (w.ownSync || w.lostHead) continue;
                if (next) return Fail("[foreign-sync]", what + ", answered by another instrument, let \"" + next->text + "\" go out");
                if (!answer) continue;
                // It is named when its answer has the recovery's shape: the identity and as many numbers
                // joined in one message.
                const bool shaped = !a.askedIdentity && Joined(*answer) && answer->numbers == a.numbers;
                if (!shaped) continue;
                // An identity the one Initialize took ends with (a line an earlier session left, taken at a reopen:
                // kReadmeReopen) reads by its text as the rest of that one, cut: the wire cannot tell it from one.
                if (known_.size() > FirstUnitOf(answer->text).size() && RestShaped(FirstUnitOf(answer->text))) continue;
                bool named = false;
                std::vector<std::string> names = w.foreign;
                names.push_back(FirstUnitOf(answer->text));
                for (const std::string& name : names) named = named || Detail().find("with another identity, '" + name + "'") != std::string::npos;
                if (!named) return Fail("[foreign-sync]", what + " got another instrument's answer '" + answer->text + "', and the call's failure does not name it:" + Detail());
                // The call fails once the link is quiet for kQuietMs behind the answer, neither sooner (a message
                // right behind it would show it an earlier line's) nor later.
                const Millis quiet = SettleEnd(*answer, deadline);
                const Millis endsBy = quiet == kNever ? deadline : quiet;
                if (!w.foreignSync && !w.samePending && !phantomAtStart_ && clock_.now > endsBy + 1)
                    return Fail("[foreign-sync]", what + " got another instrument's answer at " + std::to_string(answer->End() - kStart) + " ms, and the call ended only at "
                                + std::to_string(clock_.now - kStart));
                if (!w.foreignSync && !w.samePending && !phantomAtStart_ && clock_.now + 1 < endsBy)
                    return Fail("[foreign-sync]", what + " got another instrument's answer at " + std::to_string(answer->End() - kStart) + " ms and named it at "
                                + std::to_string(clock_.now - kStart) + " ms, before the link was quiet for " + std::to_string(kQuietMs) + " ms behind it");
                Counted(kForeignNamed);
                continue;
            }
            // [at-deadline] An identity line alone after the attempt's "*IDN?" ends nothing at once: its sync
            // line does, or else the deadline; [identity-alone] where the last recovery ended so, its second
            // identity line without the numbers does too.
            const bool alone = a.Alone();
            if (UncertainIn(a)) continue;
            CheckOwnAnswerEnded(a, what, deadline, next);
            if (!findings_.failure.empty()) return;
            if (a.askedIdentity && !SawOwnSync(a) && (!alone || WithoutNumbersIn(a) < 2)) {
                CheckEndAtDeadline(a, what, deadline, next);
                if (!findings_.failure.empty()) return;
                continue;
            }
            CheckSyncEnded(a, what, deadline, next);
            if (!findings_.failure.empty()) return;
            const Message* answer = OwnEnd(a, deadline, alone);
            if (!answer) continue;
            const Window w = LookAt(a, answer, deadline);
            if (w.foreignSync || w.shapeShared || w.lostHead || w.foreignAlone || w.uncountedSync) continue;
            // Ended by identity lines, with an earlier identity answer the session may count owed ahead: its
            // own may pay for that one, the attempt ending at its deadline or failing ([own-answer]).
            if (alone && !OurSync(*answer, a.numbers) && IdentityOwedAhead(a)) continue;
            // Where identity lines end it, those before its own answer may have ended it first: its sync line
            // behind two of them, its "*IDN?"'s behind other than the one its sync query drew.
            if (alone && (OurSync(*answer, a.numbers) ? w.withoutNumbers >= 2 : w.withoutNumbers != 1)) continue;
            // Its own sync line passed for an earlier one of its shape still owed (the wire shows no answer to
            // it; a lost one too), or for one the session keeps counted (its write failed or its line cut; one
            // whose answer the wire cannot tell from a larger line's with fewer numbers: ShapeMayBeOwedAhead): an
            // identity alone after its "*IDN?" ended it at the deadline, whether identity lines or its sync line
            // end its recoveries. One that asked no "*IDN?" heard only lines counted owed: it too ends at its
            // deadline (README: the identity price).
            const bool atDeadline = a.nextAt >= deadline && a.nextAt <= deadline + static_cast<Millis>(kQuietMs);
            if ((EndedAtDeadline(a) || (!a.askedIdentity && atDeadline)) && (w.samePending || phantomAtStart_ || ShapeMayBeOwedAhead(a))) continue;
            const long answerId = static_cast<long>(answer - instrument_.messages.data());
            const Millis quiet = SettleAfter(PieceAfter(answerId), answer->End(), answer->End(), deadline);
            if (quiet == kNever) continue;
            if (!next) {
                // A write that failed may have stopped the query itself; an earlier answer of its shape the
                // session counts owed (one whose write failed too) takes its own for that one ([own-answer]:
                // the attempt fails).
                if (session_.writesFailed != writesFailedAtStart_ || w.samePending || (!alone && phantomAtStart_)) continue;
                // Where identity lines end it, its own line so taken leaves only those, and each read after its "*IDN?"
                // may pay an identity answer counted owed ahead: with none, or with such answers, it may fail.
                if (alone && phantomAtStart_ && FailedSyncWriteCounted(a.numbers, a.event) && (!IdentityAloneAfterQuery(a) || IdentityOwedAhead(a))) continue;
                return Fail("[settle]", what + " got its own answer whole at " + std::to_string(answer->End() - kStart) + " ms, yet the query never went out:"
                            + Detail());
            }
            // An earlier answer of its shape still to come may end it sooner; one counted owed may take its own
            // line, the next line of its shape then ending it (README: one sent on its own ends the recovery).
            // Where identity lines end it, its own line so taken is none of them: its second identity line alone after its
            // "*IDN?" ends it. So too for the answer counted of a sync query whose write failed (part of it may have gone).
            const Millis laterQuiet = w.samePending && next->readAt > quiet + 1 ? SettleBehindNextOfShape(a, answerId, deadline) : kNever;
            const std::vector<Millis> aloneQuiet = (w.samePending || phantomAtStart_) && alone && next->readAt > quiet + 1 ? SettlesBehindSecondAlone(a, deadline)
                                                                                                                           : std::vector<Millis>();
            const auto endsAt = [&](Millis q) { return q != kNever && next->readAt + 1 >= q && next->readAt <= q + 1; };
            if (endsAt(laterQuiet) || std::any_of(aloneQuiet.begin(), aloneQuiet.end(), endsAt)) {
                Counted(kRecoveriesTimed);
                continue;
            }
            if (next->readAt > quiet + 1 || (next->readAt + 1 < quiet && !w.samePending))
                return Fail("[settle]", what + " got its own answer at " + std::to_string(answer->End() - kStart) + " ms, the link quiet from "
                            + std::to_string(quiet - kQuietMs - kStart) + " ms, yet \"" + next->text + "\" went out at "
                            + std::to_string(next->readAt - kStart) + " ms");
            Counted(kRecoveriesTimed);
        }
    }

    // [own-answer] A recovery that asked "*IDN?" too and had no sync line of its own ends in step only at an
    // identity line it could take for its own answer: before its deadline ([identity-alone], the second
    // such), one behind which the link went quiet as its query went out (of lines that came together, any);
    // at its deadline, any that came after its "*IDN?" (CheckEndAtDeadline).
    void CheckOwnAnswerEnded(const Attempt& a, const std::string& what, Millis deadline, const sim::Line* next)
    {
        if (!next || !a.askedIdentity || SawOwnSync(a) || next->readAt >= deadline) return;
        std::string counted;  // a line it may have ended at, which the session counts owed to an earlier query
        for (const Read& r : ReadIn(a, true)) {
            if (!r.WithoutNumbers(*this)) continue;
            const long id = static_cast<long>(r.m - instrument_.messages.data());
            const Millis end = r.m->End();
            const Millis settled = SettleAfter(PieceAfter(id), end, end, deadline);
            if (settled == kNever || next->readAt + 1 < settled || next->readAt > settled + 1) continue;
            if (MayEnd(a, r)) return;
            if (counted.empty()) counted = Describe({id, r.rest});
        }
        if (!counted.empty())
            Fail("[own-answer]", what + " ended in step with \"" + next->text + "\" at " + std::to_string(next->readAt - kStart) + " ms behind " + counted
                 + ", an earlier query's identity answer the session counts owed, not an answer of its own");
    }

    // [own-answer] A recovery that ended in step at a sync line of its shape ended at its own, or at one the
    // session could not count (sent on its own, or an answer whose place another took): never at an earlier
    // attempt's of that shape it counts owed ahead of its own (a shape taken again, every one being owed).
    void CheckSyncEnded(const Attempt& a, const std::string& what, Millis deadline, const sim::Line* next)
    {
        if (!next) return;
        std::string counted;
        for (const Read& r : ReadIn(a, false)) {
            // Its own identity line without the numbers (its sync query's, its "*IDN?"'s) may end it too.
            const bool ownAlone = r.WithoutNumbers(*this) && !r.rest && (r.m->line == a.head || r.m->line == a.identityLine);
            if (!ownAlone && !r.Sync(*this, a.numbers)) continue;
            // Another's that came at its deadline, identity lines alone read after its "*IDN?": the wire cannot
            // tell an end there from one at the deadline on those (CheckEndAtDeadline, the identity price). Its
            // own there ended it either way: lines before it in one stream share its quiet and are not blamed.
            const bool atDeadlineToo = a.askedIdentity && HeardIdentityAlone(a) && r.m->line != a.head;
            if (atDeadlineToo && r.m->End() >= deadline) continue;
            const long id = static_cast<long>(r.m - instrument_.messages.data());
            const Millis settled = SettleAfter(PieceAfter(id), r.m->End(), r.m->End(), deadline);
            if (settled == kNever || next->readAt + 1 < settled || next->readAt > settled + 1) continue;
            // Nor at one before it whose stream ran on past the deadline: the next query goes out as one at the deadline sends it.
            if (atDeadlineToo && !CutIn(a) && SettleAfterDeadline(a, deadline) == settled) continue;
            if (ownAlone || r.m->line == a.head || MayEnd(a, r)) return;
            // An answer with other numbers than its line asked (an instrument answering fewer queries of a
            // line) has, as the session counts it, that line's shape, not this one's.
            if (r.m->line >= 0 && LineAt(r.m->line).queries - 1 != r.m->numbers) return;
            // So has an earlier line of this shape with fewer numbers than its own line asked, read after
            // this one's line went out: the session counts it this line's answer, and this one nobody's.
            const auto tookItsPlace = [&](const Message& o) {
                return o.line >= 0 && o.identity && o.numbers == r.m->numbers && LineAt(o.line).queries - 1 > o.numbers && o.takenAt != kNever
                       && o.at >= LineAt(r.m->line).readAt && o.at < r.m->at;
            };
            if (r.m->line >= 0 && std::any_of(instrument_.messages.begin(), instrument_.messages.end(), tookItsPlace)) return;
            if (counted.empty()) counted = Describe({id, false});
        }
        if (!counted.empty())
            Fail("[own-answer]", what + " ended in step with \"" + next->text + "\" at " + std::to_string(next->readAt - kStart) + " ms behind " + counted
                 + ", an earlier attempt's answer of its shape the session counts owed, not its own");
    }

    // [ask-identity] [identity-alone] "*IDN?" right behind the sync query exactly where its cause is on the
    // wire (README "On the wire": "Where the identity comes without the numbers, or an attempt before heard
    // none, the recovery sends "*IDN?" too"; "the next sends "*IDN?" right behind its query"): an attempt
    // since the session was last in step failed without asking it (nor reading another instrument's sync
    // line, nor losing a write), or the last recovery in step ended at the identity alone. Where the wire
    // cannot tell how that one ended, or whether another's line it read was a sync line, either.
    void CheckAskedAtOnce(const Attempt& a, const std::string& what)
    {
        if (session_.events[a.event].failed) return;
        const bool due = a.atOnceDue || a.guess == Guess::Alone;
        if (due && !a.atOnce)
            return Fail(a.atOnceDue ? "[ask-identity]" : "[identity-alone]",
                        what + " did not ask \"*IDN?\" right behind its query, though " + (a.atOnceDue ? "an attempt before failed without asking it"
                                                                                                          : "the last recovery in step ended at the identity alone"));
        if (a.atOnce && !due && !a.atOnceMay && a.guess == Guess::Joins)
            return Fail("[ask-identity]", what + " asked \"*IDN?\" right behind its query with no cause on the wire: the last recovery in step ended at its "
                        "sync line, and no attempt since failed without asking it");
    }

    // [at-deadline] A recovery that asked "*IDN?" too, with no sync line of its own come (and, where the last
    // recovery ended at the identity alone, fewer than two identity lines without the numbers): in step at
    // its deadline exactly (no settle: the deadline has passed) when this instrument's identity alone came
    // after that "*IDN?" and no message was still arriving then; else it fails.
    void CheckEndAtDeadline(const Attempt& a, const std::string& what, Millis deadline, const sim::Line* next)
    {
        const bool identityAlone = IdentityAloneAfterQuery(a);
        const bool due = OwnIdentityAnswered(a) && !CutIn(a);
        if (next) {
            // An identity line alone it read may be an earlier answer or one sent on its own: the wire
            // cannot tell it from its own, and the README prices what that costs (kReadmePrice).
            if (!identityAlone && !HeardIdentityAlone(a))
                return Fail("[own-answer]", what + " ended in step with \"" + next->text + "\" at " + std::to_string(next->readAt - kStart)
                            + " ms, with no sync line of its own and no identity line alone read");
            if (!identityAlone) Counted(kEndedAtOthers);
            if (CutIn(a)) return Fail("[at-deadline]", what + " ended in step with \"" + next->text + "\" though a message was still arriving at its deadline");
            const Millis settled = SettleAfterDeadline(a, deadline);
            // An answer the session could no longer count came in it (README, the identity price: "an answer
            // later than its deadline ... answers a later call"): in its place, later lines counted as its own.
            const std::vector<Read> read = ReadIn(a, false);
            const bool priced = std::any_of(read.begin(), read.end(), [&](const Read& r) { return !r.rest && r.m->line >= 0 && Uncounted(r.m->line); });
            if (priced && settled != kNever && next->readAt + 1 < settled) return Counted(kEndedAtOthers);
            if (settled != kNever && (next->readAt + 1 < settled || next->readAt > settled + 1))
                return Fail("[at-deadline]", what + " ended in step behind its identity alone with \"" + next->text + "\" at " + std::to_string(next->readAt - kStart)
                            + " ms, not at its deadline " + std::to_string(deadline - kStart) + " ms once the link was quiet (" + std::to_string(settled - kStart)
                            + " ms), no sync line of its own come");
            Counted(kEndedAtDeadline);
            return;
        }
        // Failed for what it heard: another instrument's line names it, a write that failed ends it early.
        if (due && !a.inStep && !WriteFailedIn(a) && Detail().find("with another identity") == std::string::npos)
            Fail("[at-deadline]", what + " failed, though its own identity answer came after its \"*IDN?\" with none owed ahead, no sync line of its own, "
                 "and nothing was arriving at its deadline:" + Detail());
    }

    // Whether the attempt read an identity line alone of this instrument's.
    bool HeardIdentityAlone(const Attempt& a) const
    {
        const std::vector<Read> read = ReadIn(a, false);
        return std::any_of(read.begin(), read.end(), [&](const Read& r) { return r.Alone(*this); });
    }

    // Whether a read of the attempt's gave up on a message part way (one still arriving at its deadline).
    bool CutIn(const Attempt& a) const
    {
        return std::any_of(session_.cutsBeside.begin(), session_.cutsBeside.end(), [&](size_t at) { return at > a.event && at <= a.end; });
    }

    // A failure that names another identity names a message the instrument sent, or the rest of a cut
    // one whose first part a read that timed out took: never a rest the session should have counted.
    void CheckForeignNamed(HRESULT hr)
    {
        if (SUCCEEDED(hr) || context_.reporter.reports.empty()) return;
        const std::string& detail = context_.reporter.last().detail;
        const std::string mark = "with another identity, '";
        const size_t at = detail.find(mark);
        if (at == std::string::npos) return;
        const size_t from = at + mark.size();
        const std::string name = detail.substr(from, detail.find('\'', from) - from);
        // A line is quoted cut after 80 characters, "..." behind.
        const bool cut = name.size() > 3 && name.compare(name.size() - 3, 3, "...") == 0;
        auto names = [&](const std::string& unit) { return cut ? unit.compare(0, name.size() - 3, name, 0, name.size() - 3) == 0 : unit == name; };
        for (size_t id = 0; id < instrument_.messages.size(); ++id) {
            const Message& m = instrument_.messages[id];
            if (names(FirstUnitOf(m.text))) {
                // A line sent on its own, shaped like another identity, in the place of the recovery's answers
                // (README: lines sent on their own are taken for the reply): those come uncounted.
                if (m.line < 0 && !attempts_.empty())
                    for (long own : {attempts_.back().head, attempts_.back().identityLine})
                        if (own >= 0 && StillToCome(static_cast<size_t>(own))) uncounted_.emplace(own, kForeignOwnLine);
                return;
            }
            if (session_.lostHeads.count(static_cast<long>(id)) && names(FirstUnitOf(m.text.substr(m.cutAt)))) return;
        }
        Fail("[foreign-sync]", "a call failed naming '" + name + "' as another identity, which no instrument sent");
    }

    // The README's bound of a call. A polled call of the driver's holds the poll's exchange too, with its
    // own drop, recovery and read; the caller's direct members poll nothing.
    void Bound(const char* rule, const char* what, Millis start, long bound, bool polled = true)
    {
        const Millis took = clock_.now - start;
        Millis allowed = static_cast<Millis>(bound) + 10 + (polled && p_.poll ? static_cast<Millis>(5 * p_.timeout + kQuietMs + 10) : 0);
        // A message the instrument cut keeps the drop listening for its rest, up to 10 s more.
        if (instrument_.CutBetween(start, clock_.now)) allowed += static_cast<Millis>(kReadmeKeepsTalkingMs);
        if (took > allowed) Fail(rule, std::string(what) + " took " + std::to_string(took) + " ms, past its bound of " + std::to_string(bound) + " ms");
    }

    // `caused`: a failure the README gives the caller's own line as the cause of.
    void Count(HRESULT hr, bool caused = false)
    {
        CheckFailureText(hr);
        ++findings_.calls;
        if (!healthy_) return;
        ++healthyCalls_;
        if (FAILED(hr) && healthyCalls_ > 1 && !caused) Fail("[recovery]", "call " + std::to_string(healthyCalls_) + " after the instrument behaves again failed");
    }

    // A failure a call returns is a row of the README's table of messages; the device's own timeout, and a
    // write the link refused, pass through as the device gave them.
    void CheckFailureText(HRESULT hr)
    {
        if (SUCCEEDED(hr) || hr == kDeviceTimeout || hr == E_FAIL) return;
        const std::string detail = context_.reporter.reports.empty() ? std::string() : context_.reporter.last().detail;
        static const std::vector<std::pair<unsigned long, std::string>> forms = [] {
            std::vector<std::pair<unsigned long, std::string>> all;
            for (const ReadmeMessage& row : kReadmeMessages) {
                std::vector<std::string> rowForms;
                ExpandReadmeRow(row.text, rowForms);
                for (std::string& form : rowForms) all.emplace_back(row.hr, std::move(form));
            }
            return all;
        }();
        for (const auto& [code, form] : forms)
            if (static_cast<unsigned long>(hr) == code && MatchesReadme(form, detail)) return Counted(kFailureTexts);
        Fail("(README table)", "a call failed with " + Hex(hr) + " '" + detail + "', no row of the README's table of messages");
    }

    static std::string Hex(HRESULT hr)
    {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
        return text;
    }

    std::string Detail() const
    {
        return context_.reporter.reports.empty() ? std::string() : " (" + context_.reporter.last().detail + ")";
    }

    static constexpr Millis kStart = 1000000;

    uint64_t seed_;
    Rng rng_;
    Personality p_;
    Quirks q_;
    Rng quirkRng_{seed_ ^ 0x9E6C63D0676A9A99ull};  // the quirks' own draws, apart from the schedule's
    Millis talkUntil_ = 0;                         // it keeps talking until then
    Millis talkFrom_ = 0;                          // from then, a line every talkGap_ ms
    long talkGap_ = 1;
    VirtualClock clock_;
    ModelInstrument instrument_;
    FakeSession context_;
    ScopedCall call_{context_, "put_Level", "IZelkorACPwrTest.Level"};
    StatusPoller poller_;
    NoEnums enums_;
    SimSession session_;
    std::ostringstream script_;
    Findings findings_;
    bool faulting_ = true;
    bool reopening_ = false;
    bool healthy_ = false;
    bool closed_ = false;      // Initialize failed: the session is closed until it is tried again
    bool callerOpen_ = false;  // the caller's last write left its line without its end
    std::string callerOpenText_;  // the text of that line so far
    long healthyCalls_ = 0;
    bool healthyInStep_ = false;  // behaving again, a call of the driver's has succeeded since
    long nextTag_ = 1;
    long otherSteps_ = 0;      // steps another instrument still stands in for this one
    Millis nextIdentityLine_ = 0;
    std::string known_;        // the identity the session took
    // The instrument's identity had other fields than the one the session took since Initialize, and it
    // joined its answers by "," since: the answers after the identity are counted after as many fields as
    // the identity the session knows has.
    bool otherFields_ = false;
    bool commaSince_ = false;
    sim::AnswerForm form0_ = sim::AnswerForm::Semicolon;  // the form the schedule's instrument began with
    // The call in progress, and the status polls it made.
    struct Poll {
        HRESULT hr;
        std::string reply;
        Piece piece;
    };
    std::vector<Poll> polls_;
    Millis callStart_ = 0;
    size_t callFirstLine_ = 0;
    bool callerOpenAtStart_ = false;
    std::set<long> callerPastAtStart_;  // the caller's lines read or given up as the call began
    Millis callerSinceAtStart_ = 0;
    long writesFailedAtStart_ = 0;
    long driverWritesFailedAtStart_ = 0;
    bool phantomAtStart_ = false;
    std::vector<Attempt> attempts_;  // the call's attempts to get back in step
    // A sync answer the session may still count though it came, or never will (see EndCall), from the
    // events since phantomFrom_.
    bool syncPhantom_ = false;
    size_t phantomFrom_ = 0;
    // The lines whose sync line was cut beside the buffers since: the session counts their answers owed.
    std::set<size_t> syncCutLines_;
    // Every message cut beside the buffers (the session counts its rest, and its answer stays counted).
    std::set<long> cutBesideSeen_;
    // A failed exchange of the driver's left the session out of step.
    bool outOfStepExpected_ = false;
    // The reopen's identity query, when Initialize took a line before its answer; -1: none.
    long staleLine_ = -1;
    // What the session did, as far as followed (FollowSession), and what it knows from it: the identity
    // text it judges by, how the instrument answers, how it judged each message.
    size_t eventsSeen_ = 0;
    size_t linesWritten_ = 0;
    size_t doneCursor_ = 0;   // every line before it has its answer read or lost
    size_t owedCursor_ = 0;   // every line before it had its answer read or lost by the last line NothingOwedAt saw
    size_t lookCursor_ = 0;   // every message before it was read before the last attempt LookAt saw went out
    // How the last recovery in step ended, read from the wire ([identity-alone]), and whether an attempt
    // since failed without asking "*IDN?" ([ask-identity]).
    Guess guess_ = Guess::Joins;
    bool atOnceDue_ = false;
    bool atOnceMay_ = false;
    // [out-of-step] Every exchange since the session was last in step went right: no recovery is due.
    bool clean_ = false;
    bool cleanAtStart_ = false;
    bool faultedInCall_ = false;
    bool inCall_ = false;  // a call of the driver's is under way: its attempts read

    std::set<size_t> initLines_;       // Initialize's identity queries
    size_t sessionFirstLine_ = 0;      // the first line of the session Initialize last opened
    std::map<long, long> recoveryHead_;  // the lines of recoveries, and the line of the query each began with
    long lastInStep_ = -1;               // the query of the last recovery that ended in step
    long inStepBefore_ = -1;             // of the one before it
    size_t countedFrom_ = 0;             // the first line after that recovery's
    long lastSyncInStep_ = -1;           // of the last that ended at a sync line of its own
    bool recovering_ = false;            // a recovery went out, and none has ended in step since
    size_t lastInStepEvent_ = 0;         // and the event at which it did
    // The messages the reads returned as values (a rest's by its message, rest).
    std::set<std::pair<long, bool>> values_;
    // The lines (the driver's and the caller's) whose read took a wrong message by a cause: their answers
    // may reach a later query, until the session is back in step with nothing owed.
    std::set<long> displaced_;
    // Those no longer excused so: the session, counting their late answers in later places, may still
    // hold an identity answer those passed as one that may come (IdentityOwedAhead).
    std::set<long> displacedPast_;
    // The answers owed before a recovery's "*IDN?" still to come when an identity line ended it.
    std::map<long, Tally> price_;  // and which price: kPrice or kShapePrice
    // The answers still to come when a message the session could not count where it came took the place
    // of the answer owed first: each may come one place late, and why.
    std::map<long, Tally> uncounted_;
    // The caller's answers, from its first query since the driver's last (the drop before it ran at
    // callerSince_): those not read yet, oldest first, and the lines read or given up.
    size_t seenLines_ = 0;
    Millis callerSince_ = 0;
    // The start of the call whose query made the caller's unread lines nobody's (kNever: none since).
    Millis nobodysSince_ = kNever;
    // The start of such a call before the caller's latest run began (kNever: none), and as the call began.
    Millis chainSince_ = kNever;
    Millis chainAtStart_ = kNever;
    std::deque<CallerAnswer> callerLines_;
    std::set<long> callerPast_;
    std::set<long> givenUp_;     // of those, the lines whose read found nothing in time
    // A read dropped its own answer for an identity answer counted owed, or gave up on a later one: the
    // read for aheadOf_ may take the answer after its own.
    std::optional<CallerAnswer> aheadOf_;
};

// The schedules, in shards that run side by side.
constexpr uint64_t kShards = 8;
constexpr uint64_t kSchedulesPerShard = 6250;

class ReplySimulation : public testing::TestWithParam<uint64_t> {};

// More schedules by hand: ZK_SIM_SCHEDULES=<count per shard> (ZK_SIM_FIRST=<first seed>).
uint64_t SchedulesPerShard()
{
    const char* text = std::getenv("ZK_SIM_SCHEDULES");
    return text ? std::strtoull(text, nullptr, 10) : kSchedulesPerShard;
}

uint64_t FirstSeed()
{
    const char* text = std::getenv("ZK_SIM_FIRST");
    return text ? std::strtoull(text, nullptr, 10) : 1;
}

// One schedule, by its seed, run by hand: ZK_SIM_SEED=<seed> with --gtest_also_run_disabled_tests
// prints the schedule's script, or what it found, and fails with what it found.
TEST(ReplySimulationSeed, DISABLED_OneScheduleFromTheEnvironment)
{
    const char* text = std::getenv("ZK_SIM_SEED");
    ASSERT_NE(text, nullptr) << "ZK_SIM_SEED=<seed> names the schedule to run";
    Schedule schedule(std::strtoull(text, nullptr, 10));
    const Findings f = schedule.Go();
    if (f.failure.empty()) std::printf("%s\n", schedule.Script().c_str());
    EXPECT_TRUE(f.failure.empty()) << f.failure;
}

// Schedules past the shards' seeds that failed once, in longer runs by hand: each names what it found.
TEST(ReplySimulationSeed, SchedulesLongerRunsFound)
{
    constexpr uint64_t kFound[] = {
        51529,  // a command's drop went on past its cap to the end of a message begun before it
        67950, 72403, 93575,  // a late answer of a failed call's recovery after the caller's next write
        96881, 112196, 124701, 137674, 143386,  // a line begun as the settle ended went to the query
        68565, 106221, 145913,  // another instrument's line before the recovery's own identity named it
        95219, 98494, 127544, 143046,  // an answer owed that a failed attempt waited for in vain held the next
        144352, 76011,  // an identity alone behind the sync line; another instrument's alone, one answer ahead
        63088, 90757, 114187, 141018, 107512,  // endings judged only by lines the session could take as its own
        238717,  // an earlier attempt's "*IDN?" whose write failed, counted owed ahead of the recovery's own
        244618,  // a caller's "*IDN?" answered behind a lost answer, counted owed ahead of the recovery's own
        192644, 183064,  // an identity sent on its own that a query's read took for a caller's "*IDN?" answer
        151911, 170311, 213802, 179430, 203802, 84938,  // a smaller shape taken while a larger one's answer, cut short, was owed
        188072,  // a recovery in step at its deadline with no query behind it took what was owed for lost
        257423,  // an instrument that never paused before a caller's line end, listened to again by the drop
        320700, 362283, 440019,  // another's identity alone named an attempt: the next did not ask "*IDN?" at once
        331413,  // an earlier attempt's larger sync answer, cut to the shape that ended a recovery, ended the next
        168866, 216833, 335549, 373866, 423162,  // a line of one number matched to a later caller's "*IDN?;X?"
        311611,  // a caller's "<identity>;c5" of a shape a line sent on its own passed took a later line's place
        141705, 214804,  // another's "<identity>,0,0", fields past an identity text of other fields: "*IDN?" either way
        416829,  // two numbers of four from one answering three queries a line: "*IDN?" not asked
        393675,  // another's identity alone in the sync query's place: the "*IDN?" asked behind it dropped
        253875, 388207,  // a sync answer's numbers on lines of their own took a caller's answer, passing those ahead
        455000,  // a caller's "<identity>;c10" kept owed as maybe a recovery's answer of more numbers, cut
        168492, 478364, 544175,  // an identity line alone right behind the answer ahead, passed for a later "*IDN?"'s
        632085,  // numbers past those of the sync answer an identity alone took were a larger one's, not a caller's
        825492,  // a sync line that passed a larger answer, taken as its shape's: that one's own came later
        642500,  // a query's drop cut off at its cap after a whole message counted a rest: the recovery's own line was dropped
        884759,  // its own line taken for an earlier one of its shape counted owed, a later line of its shape ended it
        615595, 977623, 1212095,  // an answer that took the place of one waited for in vain held every later attempt
        1363682, 1402820, 1671509,  // a caller's answer read with one waited for in vain ahead, counted not waited for
        1328666, 1593969, 1657025,  // an earlier answer of a reused shape passed in the recovery, its line taken as own
        1662124,  // an earlier sync line of the shape arrived at the deadline, the recovery ended at identity lines there
        1380135,  // a line of the recovery's shape on its own, "," past an identity Initialize took longer
        1338484, 1378474, 1450830, 1646395,  // as 615595: an answer in the place of one waited for in vain held later attempts
        1018643,  // an identity that gains a field, answers joined by ",": earlier answers taken ahead shifted the count
        1411689, 1529111,  // "<identity>;0;0" on its own, fewer numbers than asked: the first of two identity lines
        1620885,  // after a reopen took "c11,<identity>", "<identity>;0;0" reads as that one's rest, cut
        1887388,  // lost answers' places that lines on their own took, forgotten once no answer before could come
        2019442,  // another's "<identity>;0;0" a recovery left to come, read in a drop: answers behind it late
        2508897,  // a caller's read that timed out left its answer owed, not waited for: no attempt could end after
        3124653,  // identity lines taken as its own "*IDN?"'s, then an earlier sync line of its shape: ended at them
        2915526, 3328186,  // caller's answers whose places an earlier call's drop counted, taken a call later
        3253061,  // Initialize's choice read a talk line to its end past the timeout, then the quiet behind it
        2506717,  // a sync line of a shape an identity alone had passed, passing the recovery's shape, showed it lost
        623298, 3228067,  // a shape passed before, an earlier recovery's answer of it owed: its late line ended the next
        2439350,  // its own line paid a failed write's answer of its shape, where identity lines end recoveries
        1470499,  // numbers on lines of their own behind an identity taken for an earlier "*IDN?"'s: its own answer, whole
        4325998,  // identity lines on their own after numbers came on lines of their own: no [identity-alone] end
        542630,  // as 1470499, a late number among an earlier answer's taken for its own: its sync line still ended it
        570083, 2299096,  // its sync line on its own, arrived before the recovery's query, taken as its answer
        2970809,  // an identity alone's price: an earlier recovery's late "<identity>,0,0", fewer numbers, may end it
        264517,  // its own sync line passed for a failed write's, ended at the deadline where identity lines end it
        1412610,  // a line of the recovery's shape past a larger answer took the shared shape's: counted passed, not lost
        2632691,  // a caller ahead after a read that dropped later lines' answers stays ahead through a read that found nothing
        3449666,  // a caller's answer passed shape 2: every recovery's own answer, cut to two numbers, asked no "*IDN?"
        3200143,  // lines on their own shaped like another's identity took earlier "*IDN?" answers' places in a recovery
        2669323,  // a sync line cut short to a caller's line's shape passed the identity answers owed behind an earlier one
        3320666,  // as 2669323, but of a shape passed only: kept counted, the caller's "*IDN?;C1?" answers drew "c24,<identity>"
        1626007,  // a recovery's "*IDN?" owed ahead of the caller's took another's shape that was the caller's answer
        3765159,  // every shape taken, its own owed ahead by an earlier recovery: held to the deadline, failed by lines come before it
        3773776,  // as 2506717: a late sync line of a passed shape passed its shape owed ahead; an earlier line of it ended it
        1704574, 1865577, 2589681,  // earlier recoveries' answers cut to two numbers: each identity alone took one, a line behind
        2840857,  // a shape-8 answer cut to two numbers, arrived before the recovery's query, took the recovery's own
        3517419, 4202760, 4387079, 5133826,  // an identity line read before the first recovery's query answered nothing
        3823624,  // another's identity read before the recovery's query, for an earlier one's "*IDN?", kept that one owed
        3812552, 4726585,  // every shape passed after the look at what arrived: shared with one owed, no "*IDN?", held to the deadline
        4943473,  // "c15,<identity>" (answers joined by ",") taken for another's identity an owed "*IDN?" fits: the caller read "c16"
        2651989, 3170319, 3174661,  // answers passed by a short sync line, another's identity, more numbers came late, ending a recovery
        1552217, 5964996,  // as 2439350, ended before the deadline: its "*IDN?"'s answer and an identity sent on its own
        2650138, 5751149,  // a failed attempt's identity lines, read before the next recovery's query, taken for that one's own
        4651644,  // out of step at a caller's write, an identity line behind a driver's answer a caller took answered nothing
        6384802,  // shape 2 below owed 3..9: a shape-3 answer cut to two ended it; a caller's "<id>;<id>" it passed came behind
        6469244,  // a caller's "0,c17" (answers joined by ",") taken for another's identity a lost recovery's "*IDN?" fits
        7709355,  // a caller's "*IDN?;*IDN?" took its answer, a recovery's "*IDN?" before it kept owed: "c9,c10" went to it
        4217091, 4622333,  // "*IDN?" answers an identity line passed came late: two identity lines alone ended the recovery
        5113149,  // a caller's late "<identity>;0", its shape passed, taken for a recovery's answer cut short: that answer ended a later one
        4562766,  // its own sync line at the deadline ended it, back to back behind an earlier one of its shape
        7245345,  // a failed attempt's own two identity lines, read late in a drop, passed nothing: the next one's two still end it
        5261936, 5863428,  // a caller's late "*IDN?;*IDN?" answer joined by "," ended an [identity-alone] recovery as its second line
        5641918,  // a caller's "<identity>;0" took a failed recovery's answer as cut short: its shape reused, its whole line ended the next
        5554239,  // identity lines on their own took earlier recoveries' sync answers (asked "*IDN?" right behind): the price
        30235073, 30462460,  // a caller's identity-led answer passed in step came behind: the next [identity-alone] still ends early
        30410405,  // another's identity alone twice in a recovery that asked "*IDN?" at once left it owed: a caller's "c14,c15" took it
        8622137,  // a drop's line on its own passed a caller's "*IDN?;*IDN?" answer, which came late: the answers taken behind were not theirs
        7621399,  // an identity line before the query took a failed attempt's sync answer: its late line ended the next of that shape
        9045833,  // as 30235073, the passed answer's line dropped by a driver's read: it came all the same
        8799046,  // a cut own sync line's rest is ordinary, no other's sync line: the next asks "*IDN?" at once
        8914674,  // sync answers asked of more numbers, lost, cut to two: its own line taken for one, ended at the deadline
        9237471,  // another's "*IDN?" answer after the attempt named its sync line, kept owed for ever, passed: [identity-alone] held
        2695268,  // as 8799046, the numbers joined by ",": the rest without them is the identity's end, no other's sync line
        10040962,  // as 30235073, the passed answers' lines joined by ",": their fields are their shape
        31532622,  // a settle's line showed the recovery failed: restored, it forgot its own late answer the settle read
        10108083,  // a driver's read that timed out waited its answer out: the next attempt, its identity taken ahead, ends at it
        3133139,  // a recovery's "*IDN?" answer passed, then a sync line sent on its own of another shape passed: no sign, in step
        31797709,  // a late line of a passed shape passed shape 2, every shape then passed: shape 2 reused, its earlier line ended it
        32274320,  // a cut identity's rest between an identity line and numbers on lines of their own: they took the recovery's own
        14320915,  // a cut identity's numbers behind its rest, a failed attempt between: taken as ordinary, they passed shape 2
        11663134,  // numbers behind an identity line alone, a passed answer of more still to come, took a smaller sync answer owed
        15272641,  // a line of its shape taken for an earlier one's, passed answers late behind it: an earlier identity line ended it
        22840592,  // numbers behind a cut identity's rest took the sync answer of a recovery sent after its head: its own never counted
        22728338,  // as 13032575 (answers at most 3 queries a line): a larger answer cut ended the shape-2 recovery; a read took 'c17'
        22908448,  // as 15272641: a line of its shape taken for an earlier one's, passed answers behind it; an identity line ended the next
        23291032,  // as 18434017: a caller's answers joined by "," taken for another's identity a lost recovery's "*IDN?" fits
        23840504, 24421690, 24660918,  // mended with 11902306's rule (a failed attempt's own taken early): a read took 'c16'; a call failed; a settle
        4929451,  // identity lines on their own passed two shape-2 answers, every shape then passed: shape 2 reused, one ended it
        404411,  // an identity line on its own passed a shape-2 answer that came as another model's: that shape stayed doubted
        31279128,  // a drop read the head of an identity line cut: another's-shaped "SINE,SQUARE,W16" went for a "*idn?" it may have answered
        31776246,  // recoveries read heads of cut messages, a caller's "c8;<identity>" too: its answer stayed owed, no recovery ended
        31930186,  // the look read a caller's "c8" cut: its answer stayed owed, lines behind it matched one off to the deadline
        7216088,  // a caller's read took "c8" of a cut "c8;<identity>": its rest, judged whole with an older head, took "c9"'s count
        970563,  // the identity sent on its own, cut in the look: counted whole, it took a sync answer; a late identity ended a recovery
        10489539,  // as 7621399, but the taken sync answer's line came in the look: the next of that shape ends at its own
        11715455,  // another's sync line, the instrument talking on: each line begun past the deadline came whole, read on
        12416102,  // Initialize took "c11,<identity>": another's sync line "<identity>;0;0" reads as its own line's rest, no form shown
        12719914,  // sync answers with new firmware fields ("<identity>,build 7,0,0"): uncounted, identity answers stay owed ahead
        13303404,  // lines of its own took unread caller answers' places; the caller's next run did not end the calls taking them in turn
        14722463,  // a passed shape-2 answer joined by "," came at a caller's read, taken for a "*IDN?": shape 2 stayed doubted
        14553274,  // a sync line sent on its own took a caller's "*IDN?;*ESE?;*ESE?" answer: its own line ended the next recovery
        13169180,  // the rest of a sync line cut in the maker, of the firmware before, named another: no "*IDN?" asked at once
        21976838,  // Initialize took "c7,<identity>": the instrument's own line with new padding reads as that one's rest, cut
        18178224,  // a passed caller's "*IDN?" answer came as another's identity, never counted come: two identity lines ended nothing
        4870724,  // a list of names that answered the driver's query past a "*IDN?" answer was counted that answer come: two identity lines ended a recovery early
        21847046,  // its sync line came apart (identity, then its numbers on lines of their own), then its "*IDN?"'s: a stale passed "*IDN?" count kept it to the deadline
        11902306, 12193271,  // a failed attempt's own answer taken by a line of a passed shape, none behind it: that line, late, ended the next
        17871662,  // as 11902306, lines of its shape after the failed attempt's own with none owed: the next reused it, unshared
        18434017, 19381326,  // a caller's "c7,c8" (joined by ",") taken for another's identity a lost recovery's "*IDN?" fits
        13032575,  // an instrument cutting answers to 2 numbers: shape 2, below larger answers owed, taken by one cut; another's line then
        14649292,  // the same: a larger answer cut to 2 numbers ended the shape-2 recovery; the next read took a caller's answer
        15219829,  // the same (answers at most 3 queries a line): the recovery's line of 2 was an earlier larger answer, cut
        32598234,  // answers at most 3 queries a line: a caller's answer of 2 behind a larger one come cut, kept owed, took an own line
        971319,  // no cutting: a late answer of a shape asked, its count gone, is no sign of cut answers (larger ones were lost)
        15309686,  // the same as 13032575: lines come cut outnumbered the larger answers owed, some passed since by identity lines
        16830722,  // the same: a larger answer cut to 2 numbers ended the shape-2 recovery
        22006564,  // the same: a larger answer cut to 2 numbers ended the shape-2 recovery
        19458677,  // the same: a larger answer cut ended the recovery; a driver's read took a caller's 'c11'
        12283041,  // cut lines counted against larger answers owed: those identity lines passed since counted twice, one still to come ended it
        21976942,  // the same count: a larger answer cut ended the shape-2 recovery, an earlier attempt's own line then the next
        174933,  // a sync query of more numbers whose write failed is owed as a lost one: a line of k may be taken for it
        1505169,  // a caller's "C3?;*IDN?" answer joined by "," with new padding, read as another's line of one field: no cut sync line
        1140444,  // no cutting: a line of a recovery's shape on its own took a larger answer as cut, which then came whole
        905377,  // no cutting: that whole line still answers as any sync line does (passed answers come, their doubt goes)
        24238001,  // answers cut to 2 numbers, the failed attempt's own cut in bytes too: its whole at the rest kept no note, the next own line refused
        24910531,  // no cutting: a line of a recovery's shape on its own took a larger one as cut after lines of more came
        23150313,  // no cutting: a line on its own noted the shape-3 recovery's own cut, its whole came; the stale note refused later own lines
        27624423,  // a caller's "c9,<another's identity>" (joined by ","), a line of one number a larger answer owed kept from its shape's: dropped
        27149933,  // no cutting: lines of its shape on its own and a stale take refused the shape-2 recovery's own after a line of 6 came
        28816791,  // no cutting: a stale note of a lost own answer refused the shape-2 recovery's own after lines of up to 8 came
        31454564,  // no cutting: lines of 5 to 8 numbers came late, yet the shape-2 recovery's own whole line was refused as a larger one cut
        24681886,  // as 15272641, the passed answers behind only in the settle: an earlier identity line at the deadline ended it
        27835327,  // as 12719914, a later own line joined by ";": an earlier shape-9 answer, uncounted, stays owed ahead of it
        38134293, 38818164,  // oracle: an earlier line of its shape in a burst that ran past the deadline; ended at its identity alone there
        37012610,  // a late reply shaped like an identity took a lost "*IDN?"'s place; a caller's read took the "*IDN?" behind for its line's
        36327937,  // talk heard before the caller's line ended, then the drop waited a second wait-out for that line's answer
        38777173,  // the identity with a field more, on its own, taken for a passed "*IDN?;*IDN?" answer joined by ","
        34901297,  // as 27835327, the ",build 7" answers joined by ","; the own line refused for an uncounted earlier one of its shape
        36782973,  // as 27835327, joined by ";" again later
        39305613,  // as 27835327, joined by "," throughout
        38287802,  // a caller's line of 3 behind a lost answer of 6, yet lines of 8 numbers came: its answer refused, so the own line too
        37117762,  // oracle: a message begun at the deadline, its rest 1 ms past it, is the attempt's: the settle counts from its end
        43676653,  // an ordinary answer owed came first: its numbers apart between two identity lines went uncounted, ended at deadline
        45107755,  // one more line of a failed attempt's shape, none owed, no passed one as large: doubted, it held two identity lines
        47765410,  // as 45107755, every line of two numbers: the doubt renewed each time, its own whole line refused
        46439056,  // oracle: "*IDN?" answers counted owed ahead after another's lines apart; identity lines paid them, a later second ended it
        45468803,  // oracle: a failed write's sync query of its shape, counted; its identity line paid that, its own line doubted: failed
        50962560,  // own lines in a drop passed a caller's "*IDN?;C1?" answer, more came nobody owed: the answers taken, still to come
        53924778,  // another model's identity and ",c18" fits "*IDN?;C18?" owed first though as long as our identity of five fields
        55787885,  // a passed "*IDN?;*IDN?" answer joined by "," took a caller's line of shape 2, whose own then ended the recovery
        43537092,  // oracle: answers cut to 2 numbers, identity lines on their own: a caller's line of its shape that came counted owed
        51473954,  // another's identity alone in a recovery's place kept its sync answer owed yet counted it passed: [identity-alone] held
        52426279,  // oracle: a displaced answer passed a caller's "*IDN?" answer, which came as a line alone: [identity-alone] may wait
        53307385,  // a line of a failed attempt's shape, none owed, each query as large answered: doubted, no shape left undoubted
        57268698,  // oracle: larger answers lost while answers came on lines of their own, cut to 2: the own line taken for one
        56927873,  // two answers a caller's read took between: the number after them still counted as the identity line's, own refused
        54391700,  // the named one's identity alone, its "*IDN?" answer owed first, a caller's behind: taken as ordinary, passing it
        64557076,  // oracle: caller's "*IDN?" answers came behind an answer whose head a timed-out read took: still counted owed
        63557874,  // oracle: answers cut to 2, begun in a failed attempt, ended after it: still counted, the own line taken for one
        71704280,  // answers on lines of their own: a sync query whose write failed before its "*IDN?" went, its identity taken as own
        72909307,  // a passed answer of its shape came apart, then a passed "*IDN?"'s: taken for its own sync line and identity
        81138106,  // oracle: an earlier "*IDN?" whose write failed, owed ahead of a recovery judged after it ended in step
        91626053,  // oracle: a recovery ended at an identity alone, its sync line late: its "*IDN?"'s answer passed
        84924886,  // oracle: another's-shaped "SINE,SQUARE,W11" went for a lost "*IDN?": a nobody's identity, late, was no first answer
        64941142,  // a cut identity line maybe took a "*IDN?" answer, since passed: another's identity then no later one's answer
        83501210,  // answers cut to 2: a larger one's line taken for the own, passing a caller's answer still to come
        90109774,  // oracle: "<identity>,build 7,0" read for a later ":*IDN?" by the wire: the lines before it given up
        89436171,  // answers cut to 2: a caller's "*IDN?;*IDN?" answer refused behind its "*IDN?;*ESE?;*ESE?", lines of 2 come
    };
    for (const uint64_t seed : kFound) {
        Schedule schedule(seed);
        const Findings f = schedule.Go();
        EXPECT_TRUE(f.failure.empty()) << f.failure;
    }
}

TEST_P(ReplySimulation, EveryScheduleKeepsEveryAnswerItsOwn)
{
    Findings sum;
    long failed = 0;
    std::string first, headlines;
    const uint64_t count = SchedulesPerShard();
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t seed = FirstSeed() + GetParam() * count + i;
        Schedule schedule(seed);
        const Findings f = schedule.Go();
        sum.Add(f);
        if (!f.failure.empty()) {
            if (first.empty()) first = f.failure;
            if (failed < 40) headlines += f.failure.substr(0, f.failure.find('\n')) + "\n";
            ++failed;
        }
    }
    std::printf("%llu schedules, %ld calls; wrong values by their cause (the README's cases), and checks that met their case:\n",
                static_cast<unsigned long long>(count), sum.calls);
    for (const TallyRow& row : kTallyRows) {
        std::printf("  %-96s %-28s %ld\n", row.what, row.rules, sum.counts[row.count]);
        if (row.readme) std::printf("      README: \"%s\"\n", row.readme);
    }
    std::printf("  %-40s %9s %10s %12s %14s %12s %14s\n", "answer form", "schedules", "recoveries", "*IDN? too", "*IDN? at once",
                "after one", "ended by it");
    for (size_t form = 0; form < kForms; ++form) {
        const long* by = sum.byForm[form];
        std::printf("  %-40s %9ld %10ld %12ld %14ld %12ld %14ld\n", sim::FormName(static_cast<sim::AnswerForm>(form)), by[kSchedulesOfForm],
                    by[kRecoveriesOfForm], by[kAskedIdentityToo], by[kAskedIdentityAtOnce], by[kAfterIdentityAlone], by[kEndedByIdentity]);
    }
    for (size_t i = 0; i < kQuirkCounts; ++i) std::printf("  %-96s %ld\n", kQuirkRows[i], sum.quirks[i]);
    EXPECT_EQ(failed, 0) << headlines << first;
}

INSTANTIATE_TEST_SUITE_P(Shards, ReplySimulation, testing::Range<uint64_t>(0, kShards));

} // namespace
} // namespace zk::test::io_reply_sim
