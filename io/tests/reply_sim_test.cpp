// The way back in step, searched by a machine: seeded random schedules run the real session (CIoSession
// with its CInstrBuffer and ReplyState) against a model instrument in virtual time (model_instrument.h)
// that answers late by any amount, loses and cuts answers, garbles them, sends its identity line on
// its own at any moment and other lines between calls, changes its identity text, and is reopened with
// answers still on their way; a caller writes and reads beside the driver, the identity query in every
// form, and leaves blocks open. The oracle:
//  - a driver's query returns its own answer or fails;
//  - a caller's direct read returns the answer of the caller's oldest line not read yet, or fails;
//  - once the instrument behaves again, calls are right within two calls;
//  - every call ends within its bound: the drop's wait-out, one attempt to get back in step and its
//    own exchange (and kMaxDropMs more while a message the instrument cut is on its way);
//  - Initialize takes the instrument's identity, never a line an earlier session left on the link.
// The README's inherent cases are counted, not failed: a driver's answer later than the drop that
// gave up on it reaching a caller's read, and an identity line a recovery took for its answer while an
// earlier answer was more than an I/O timeout behind it (the rules' one guess, io/reply_state.h). A
// failing seed prints its schedule as the script of everything the session and the instrument did.
#include "io/io_session.h"
#include "io/tests/model_instrument.h"
#include "io/tests/session_rig.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

namespace zk::test::io_reply_sim {
namespace {

using sim::kNever;
using sim::ModelInstrument;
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

const std::string kIdentity = "Zelkor,1853eY,SN000001,1.00";

// The identity texts the instrument may change to: the same instrument, then others.
const char* const kSameInstrument[] = {"Zelkor,1853eY,SN000002,1.00", "Zelkor,1853eY,SN000001,1.01", "Zelkor,1853eY,SN000001,1.00 ",
                                       "Zelkor,1853eY,SN000001,1.00,build 7"};
const char* const kOtherInstruments[] = {"Acme,X9,SN1,2.0", "Zelkor,3501eY,SN000001,1.00"};

std::string MakerAndModel(const std::string& identity)
{
    const size_t first = identity.find(',');
    const size_t second = identity.find_first_of(",;", first + 1);
    return identity.substr(0, second);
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
    double lost;         // chance an answer is lost
    double cut;          // chance an answer comes in two pieces
    double garbage;      // chance a number comes garbled
    long identityEvery;  // mean time between identity lines of its own; 0: none
    double caller;       // chance a step is the caller's
    double chatter;      // chance a pause brings lines of its own
    double rare;         // chance of an identity change, a reopened session or a block left open
    double writeFails;   // chance a write fails part way
    bool poll;           // the driver polls the instrument's status after each exchange
};

// The session over the model instrument: the device's reads and writes move the clock as a real link
// would wait, and nothing else does.
class SimSession final : public CIoSession {
public:
    SimSession(VirtualClock& clock, ModelInstrument& instrument) : clock_(clock), instrument_(instrument) { SetClock(clock); }

    long timeout = 1000;
    double writeFails = 0;
    bool tookPart = false;  // a read gave up part way through a message: what it took is gone
    Rng* rng = nullptr;
    Writer writer = Writer::Driver;

    [[nodiscard]] HRESULT ReadStatusByte(short*) override { return Unexpected("ReadStatusByte"); }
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
            while (instrument_.Take(clock_.now, &c)) {
                if (text.size() < keep) text += c;
                if (c == '\n') {
                    *found = DeviceMessage::Whole;
                    return S_OK;
                }
            }
            const Millis more = instrument_.NextArrival(clock_.now);
            if (more == kNever || more > rest) {
                clock_.now = std::max(clock_.now, rest);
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
        for (;;) {
            char c = 0;
            while (static_cast<long>(bytes.size()) < count && instrument_.Take(clock_.now, &c)) {
                bytes += c;
                if (c == '\n') return S_OK;
            }
            if (static_cast<long>(bytes.size()) >= count) return kMoreData;
            const Millis next = instrument_.NextArrival(clock_.now);
            if (next == kNever || next > deadline) {
                clock_.now = std::max(clock_.now, deadline);
                if (!bytes.empty()) tookPart = true;
                bytes.clear();
                return kDeviceTimeout;
            }
            clock_.now = next;
        }
    }

    HRESULT Write(const std::string& bytes, long* written)
    {
        // The line end alone that ends a caller's message before the driver's query never fails here: the
        // oracle could not tell whether that query made the caller's lines nobody's.
        if (rng && writeFails > 0 && bytes != "\n" && rng->Chance(writeFails)) {
            const size_t part = static_cast<size_t>(rng->Between(0, static_cast<long>(bytes.size())));
            instrument_.Receive(bytes.substr(0, part), clock_.now, writer);
            if (written) *written = static_cast<long>(part);
            return E_FAIL;
        }
        instrument_.Receive(bytes, clock_.now, writer);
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
};

// The driver's instrument-status poll after each exchange, when the schedule has it: "*ESR?" through
// the session, whose answer must be the poll's own.
class StatusPoller final : public IInstrErrorPoller {
public:
    IIoSession* session = nullptr;
    bool asks = false;
    std::string wrong;  // an answer the poll took that was not "+0"
    [[nodiscard]] HRESULT PollInstrumentStatus() override
    {
        if (!asks || !session) return S_OK;
        CStrA reply;
        const HRESULT hr = session->QueryStringNoPoll(CStrA("*ESR?"), reply, kKeepTimeout);
        if (SUCCEEDED(hr) && reply.view() != "+0" && wrong.empty()) wrong = std::string(reply.view());
        return hr;
    }
};

// What a run found.
struct Findings {
    long calls = 0;
    long inherentLateReply = 0;   // an answer later than the drop that gave up on it reached a caller's read
    long inherentStale = 0;       // Initialize took a line an earlier session left, the link quiet after it
    long inherentCut = 0;         // a read gave up part way through a cut message, its part gone
    long inherentOwnLine = 0;     // a caller's read took an identity line of the instrument's own
    std::string failure;          // the first oracle failure, with its schedule; empty: none
};

// One schedule: its instrument, its session and its oracle.
class Schedule {
public:
    explicit Schedule(uint64_t seed) : seed_(seed), rng_(seed), session_(clock_, instrument_)
    {
        p_ = Draw();
        instrument_.identity = kIdentity;
        instrument_.trace = [this](Millis at, const std::string& text) { Trace(at, "instrument " + text); };
        instrument_.faultFor = [this](const sim::Line& line) { return FaultFor(line); };
        session_.timeout = p_.timeout;
        session_.rng = &rng_;
        poller_.session = &session_;
        poller_.asks = p_.poll;
    }

    std::string Script() const { return script_.str(); }

    Findings Go()
    {
        Open();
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
        return p;
    }

    ModelInstrument::Fault FaultFor(const sim::Line& line)
    {
        ModelInstrument::Fault f;
        // The caller's answers are late at most: a caller's read that gave up on one cannot tell.
        // Initialize's identity query is answered in time (its quiet wait is the whole rule there).
        if (!faulting_ || reopening_) return f;
        if (rng_.Chance(p_.late)) f.lateMs = rng_.Between(1, p_.lateMaxMs);
        if (line.writer == Writer::Caller) return f;
        if (rng_.Chance(p_.lost)) f.lost = true;
        if (rng_.Chance(p_.cut)) {
            f.cutAt = static_cast<size_t>(rng_.Between(1, 3));
            f.gapMs = rng_.Between(1, p_.timeout * 4);
        }
        f.garbage = rng_.Chance(p_.garbage);
        return f;
    }

    void Trace(Millis at, const std::string& text)
    {
        script_ << "  " << at - kStart << " ms: " << text << "\n";
    }

    void Fail(const std::string& what)
    {
        if (!findings_.failure.empty()) return;
        std::ostringstream out;
        out << "seed " << seed_ << ": " << what << "\n  (T " << p_.timeout << " ms" << (p_.poll ? ", polled" : "") << "; answers late " << p_.late << " by up to "
            << p_.lateMaxMs << " ms, lost " << p_.lost << ", cut " << p_.cut << ", garbled " << p_.garbage
            << ", identity on its own every " << p_.identityEvery << " ms, caller " << p_.caller << ", chatter " << p_.chatter
            << ", rare " << p_.rare << ", writes failing " << p_.writeFails << ")\n"
            << script_.str();
        findings_.failure = out.str();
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
        const HRESULT hr = session_.QueryIdentity(answer, other);
        reopening_ = false;
        Trace(clock_.now, "  -> " + Hex(hr) + (SUCCEEDED(hr) ? " '" + std::string(answer.view()) + "'" : Detail()));
        closed_ = FAILED(hr);
        if (closed_) {
            (void)session_.Close();
            if (!faulting_) Fail("Initialize's identity query failed on a healthy instrument");
            return;
        }
        // The answer comes last, after whatever an earlier session left on its way: Initialize takes a
        // line before it only when the link was quiet after that line for the time Initialize waits, and
        // the earlier session's answers still on their way then answer the new session's first queries
        // (the README's case).
        const sim::Line* own = nullptr;
        for (const sim::Line& line : instrument_.lines)
            if (line.writer == Writer::Driver) own = &line;
        if (own && !own->lost && own->arrivedAt <= clock_.now) {
            if (MakerAndModel(std::string(answer.view())) != MakerAndModel(own->answer))
                return Fail("Initialize took '" + std::string(answer.view()) + "' for the identity");
        } else {
            ++findings_.inherentStale;
            behind_ = true;
            Trace(clock_.now, "(a line left on its way, the link quiet after it)");
        }
        session_.SetIdentity(answer);
        known_ = std::string(answer.view());
        instrument_.announces = MakerAndModel(instrument_.identity) == MakerAndModel(known_);
    }

    void ScheduleIdentityLines()
    {
        if (!faulting_ || p_.identityEvery == 0) return;
        if (nextIdentityLine_ == 0) nextIdentityLine_ = clock_.now + static_cast<Millis>(rng_.Between(0, p_.identityEvery * 2));
        while (nextIdentityLine_ < clock_.now + static_cast<Millis>(5 * p_.timeout)) {
            instrument_.SendIdentityOnItsOwn(nextIdentityLine_);
            nextIdentityLine_ += static_cast<Millis>(rng_.Between(1, p_.identityEvery * 2));
        }
    }

    void FaultStep()
    {
        ScheduleIdentityLines();
        if (closed_) return Reopen();
        if (rng_.Chance(p_.rare)) {
            switch (rng_.Between(0, 2)) {
            case 0: return ChangeIdentity();
            case 1: return Reopen();
            default: return BlockLeftOpen();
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
        behind_ = false;
        instrument_.ForgetSilenced();
        clock_.now = std::max(clock_.now, instrument_.BusyUntil());
        while (!instrument_.Quiet(clock_.now)) clock_.now = std::max(clock_.now + 1, instrument_.NextArrival(clock_.now));
        instrument_.identity = kIdentity;
        instrument_.announces = true;
        Trace(clock_.now, "the instrument behaves again");
        if (closed_ || MakerAndModel(known_) != MakerAndModel(kIdentity)) Reopen();
        healthyCalls_ = 0;
        healthy_ = true;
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
    }

    void Pause()
    {
        const Millis until = clock_.now + static_cast<Millis>(rng_.Between(0, 3 * p_.timeout));
        Trace(clock_.now, "pause until " + std::to_string(until - kStart));
        // Lines of its own come only between calls while nothing is owed: one while a query waits, or
        // between a caller's unread answers, could not be told from an answer.
        if (faulting_ && rng_.Chance(p_.chatter) && instrument_.AnswersArrived(clock_.now) && callerLines_.empty()) {
            static const char* const kLines[] = {"U", "SINE,SAW,U", "-410,Query INTERRUPTED U"};
            const long count = rng_.Between(1, 5);
            for (long i = 0; i < count; ++i)
                instrument_.SendOnItsOwn(kLines[rng_.Between(0, 2)] + std::to_string(nextTag_++), clock_.now + 1 + static_cast<Millis>(5 * i),
                                         "a line of its own");
            clock_.now = std::max(until, clock_.now + static_cast<Millis>(5 * count + 1));
        }
        clock_.now = std::max(clock_.now, until);
    }

    void ChangeIdentity()
    {
        const bool other = rng_.Chance(0.3);
        instrument_.identity = other ? kOtherInstruments[rng_.Between(0, 1)] : kSameInstrument[rng_.Between(0, 3)];
        instrument_.announces = MakerAndModel(instrument_.identity) == MakerAndModel(known_);
        Trace(clock_.now, "the instrument's identity is now '" + instrument_.identity + "'");
    }

    void Reopen()
    {
        // A message the caller left open would take the new session's first line (the README says so).
        if (callerOpen_) (void)CallerWriteBytes("\n");
        Trace(clock_.now, "driver Close, Initialize on the same link");
        (void)session_.Close();
        callerLines_.clear();
        const Millis start = clock_.now;
        Open();
        Bound("Initialize's identity query", start, 2 * p_.timeout + kSettleQuietMs);
        healthyCalls_ = 0;
    }

    void BlockLeftOpen()
    {
        if (callerOpen_) (void)CallerWriteBytes("\n");  // the block starts a line of its own
        const long taken = rng_.Between(0, 199);
        if (FAILED(CallerWriteBytes("C" + std::to_string(nextTag_++) + " #3200" + std::string(static_cast<size_t>(taken), 'x')))) return;
        // The driver's next call fails before it sends anything.
        const size_t lines = instrument_.lines.size();
        const Millis start = clock_.now;
        CStrA value;
        context_.reporter.clear();
        Trace(clock_.now, "driver QueryString with the caller's block open");
        const HRESULT hr = session_.QueryString(CStrA("Q" + std::to_string(nextTag_++) + "?"), value, kKeepTimeout);
        if (hr != MessageHResult(MSG_IO_ERROR)) return Fail("a call with the caller's block open did not fail at once");
        if (clock_.now != start || instrument_.lines.size() != lines) return Fail("a call with the caller's block open sent or waited");
        (void)CallerWriteBytes(std::string(static_cast<size_t>(200 - taken), 'y') + "\n");
    }

    // ---- the driver's calls ----

    void Command()
    {
        const std::string command = "C" + std::to_string(nextTag_++) + " 1";
        Trace(clock_.now, "driver WriteString \"" + command + "\"");
        callerOpen_ = false;
        const Millis start = clock_.now;
        const HRESULT hr = session_.WriteString(CStrA(command), true, kKeepTimeout);
        Trace(clock_.now, "  -> " + Hex(hr));
        Bound("a command", start, 0);
        const bool first = callerLines_.empty();
        // The status poll after a command that went out is a query of the driver's.
        bool wentOut = false;
        for (size_t i = seenLines_; i < instrument_.lines.size(); ++i) wentOut = wentOut || instrument_.lines[i].text == command;
        TakeCallerLines(p_.poll && wentOut);
        // The caller's line this command ended is its first query: no drop ran before it.
        if (first && !callerLines_.empty()) callerSince_ = start;
        Count(hr);
    }

    void Query()
    {
        const long tag = nextTag_++;
        const long form = rng_.Between(0, 5);
        static const char* const kPrefixes[] = {"Q", "QS", "QE", "QN", "QN", "Q"};
        const std::string header = kPrefixes[form] + std::to_string(tag) + "?";
        callerOpen_ = false;
        const Millis start = clock_.now;
        context_.reporter.clear();
        CStrA value;
        HRESULT hr = S_OK;
        long bound = 5 * p_.timeout;
        if (form == 3 || form == 4) {
            Trace(clock_.now, "driver Queryf \"" + header + "\" %ld");
            long number = -1;
            hr = session_.Queryf(header.c_str(), "%ld", &number);
            if (SUCCEEDED(hr)) value = CStrA(std::to_string(number));
        } else if (form == 5) {
            Trace(clock_.now, "driver WriteQueryNoPoll \"" + header + "\", ReadString");
            hr = session_.WriteQueryNoPoll(CStrA(header), kKeepTimeout);
            Bound("WriteQueryNoPoll", start, 4 * p_.timeout);
            const Millis read = clock_.now;
            if (SUCCEEDED(hr)) hr = session_.ReadString(value, kKeepTimeout);
            bound = static_cast<long>(read - start) + p_.timeout;
        } else {
            Trace(clock_.now, "driver QueryString \"" + header + "\"");
            hr = session_.QueryString(CStrA(header), value, kKeepTimeout);
        }
        Trace(clock_.now, "  -> " + Hex(hr) + (SUCCEEDED(hr) ? " \"" + std::string(value.view()) + "\"" : Detail()));
        Bound("a query", start, bound);
        const bool blockOpen = !context_.reporter.reports.empty() && context_.reporter.last().detail.find("Finish the block") != std::string::npos;
        TakeCallerLines(!blockOpen);
        if (SUCCEEDED(hr)) CheckDriverValue(header, std::string(value.view()));
        Count(hr);
    }

    void CheckDriverValue(const std::string& header, const std::string& value)
    {
        const sim::Line* own = nullptr;
        for (const sim::Line& line : instrument_.lines)
            if (line.text == header) own = &line;
        if (own && !own->lost && value == own->answer) return;
        // A line the instrument sent on its own while the query waited for its answer is taken for it
        // (the README's case).
        for (const auto& [at, text] : instrument_.ownLines)
            if (own && at >= own->readAt && at <= clock_.now && text == value) {
                ++findings_.inherentOwnLine;
                Trace(clock_.now, "(a line of its own, taken while the query waited)");
                return;
            }
        if (InherentlyWrong()) return;
        for (const sim::Line& line : instrument_.lines)
            if (line.answer == value && &line != own) return Fail("\"" + header + "\" returned the answer of \"" + line.text + "\"");
        Fail("\"" + header + "\" returned '" + value + "', which is not its answer");
    }

    // Whether a wrong value is one of the README's cases: a read that gave up part way through a
    // message the instrument cut took that part with it (VISA hands back nothing of a read that times
    // out), so the rest answers the reads after it.
    bool InherentlyWrong()
    {
        if (!behind_ && session_.tookPart) {
            behind_ = true;
            ++findings_.inherentCut;
        }
        if (behind_) Trace(clock_.now, "(an answer behind after a read that took part of a message)");
        return behind_;
    }

    // ---- the caller's ----

    HRESULT CallerWriteBytes(const std::string& bytes)
    {
        Trace(clock_.now, "caller writes \"" + Printable(bytes) + "\"");
        const Millis start = clock_.now;
        const bool first = callerLines_.empty();
        const HRESULT hr = session_.CallerWrite(bytes);
        callerOpen_ = bytes.empty() ? callerOpen_ : bytes.back() != '\n';
        Trace(clock_.now, "  -> " + Hex(hr));
        Bound("a direct write", start, p_.timeout);
        TakeCallerLines(false);
        // The write that asked the caller's first query dropped what the driver left before it.
        if (first && !callerLines_.empty()) callerSince_ = clock_.now;
        return hr;
    }

    void CallerWrite()
    {
        static const char* const kForms[] = {"C#?", "*IDN?", "*idn?", ":*IDN?", "*IDN?;C#?", "C#?;*IDN?", "*IDN?;*IDN?",
                                             "C#?;C#?", "DISP \"a?b\"", "DATA #15*IDN?", "DATA #0?*IDN?", "*CLS;C#?"};
        std::string bytes;
        for (long n = rng_.Between(1, 3); n > 0; --n) {
            std::string line = kForms[rng_.Between(0, 11)];
            for (size_t at; (at = line.find('#')) != std::string::npos && line[at + 1] == '?';)
                line.replace(at, 1, std::to_string(nextTag_++));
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

    void CallerRead()
    {
        if (callerLines_.empty()) return;
        Trace(clock_.now, "caller reads");
        const Millis start = clock_.now;
        CStrA message;
        const HRESULT hr = session_.CallerRead(message);
        const std::string got(message.view());
        Trace(clock_.now, "  -> " + Hex(hr) + (SUCCEEDED(hr) ? " \"" + Printable(got) + "\"" : ""));
        Bound("a direct read", start, p_.timeout);
        Count(hr);
        if (FAILED(hr)) {
            // A late answer that was nobody's, cut while this read waited for it: the read took it for its
            // own line's, which is over; the caller is an answer behind (the README's case).
            for (const sim::Line& line : instrument_.lines)
                if (line.asks && line.readAt <= callerSince_ && line.arrivedAt <= clock_.now && line.restAt != kNever && line.restAt > clock_.now) {
                    ++findings_.inherentLateReply;
                    callerBehind_ = true;
                    Trace(clock_.now, "(the answer to \"" + line.text + "\", later than the drop before the caller's lines, cut)");
                }
            // A read that found no answer gives its line up: the next read is the next line's.
            callerLines_.pop_front();
            return;
        }
        const sim::Line& oldest = instrument_.lines[static_cast<size_t>(callerLines_.front())];
        // An identity line the instrument sent on its own answers "who is there" as well as the answer
        // does: no read can tell them apart.
        bool ownIdentity = false;
        for (const auto& [at, text] : instrument_.ownLines) ownIdentity = ownIdentity || (at <= clock_.now && text + "\n" == got);
        const bool right = oldest.identityOnly ? !got.empty() && got.back() == '\n' && (ownIdentity || MakerAndModel(got) == MakerAndModel(oldest.answer))
                                               : got == oldest.answer + "\n";
        if (right) {
            callerLines_.pop_front();
            return;
        }
        // Its identity line of its own, come while the caller's lines waited, with nothing right behind
        // it: the read takes it (the README's case), for the caller's first line that asked the identity
        // when a line before that one asked something else (those drew no answer, as the read takes
        // it). Their answers, still to come, reach the caller's later reads: an answer behind.
        bool ownWhileWaiting = false;
        for (const auto& [at, text] : instrument_.ownLines) ownWhileWaiting = ownWhileWaiting || (at >= callerSince_ && at <= clock_.now && text + "\n" == got);
        if (ownWhileWaiting) {
            ++findings_.inherentOwnLine;
            callerBehind_ = true;
            Trace(clock_.now, "(an identity line of its own, taken by the caller's read)");
            const auto asked = std::find_if(callerLines_.begin(), callerLines_.end(),
                                            [&](long i) { return instrument_.lines[static_cast<size_t>(i)].identityOnly; });
            callerLines_.erase(callerLines_.begin(), asked == callerLines_.end() ? callerLines_.begin() + 1 : asked + 1);
            return;
        }
        // An answer (or the rest of one) that was nobody's when the caller's lines began, later than the
        // drop before them: the README's case.
        for (size_t i = 0; i < instrument_.lines.size(); ++i) {
            const sim::Line& line = instrument_.lines[i];
            const std::string whole = line.answer + "\n";
            const bool match = whole == got || (got.size() < whole.size() && whole.compare(whole.size() - got.size(), got.size(), got) == 0);
            const bool callers = std::find(callerLines_.begin(), callerLines_.end(), static_cast<long>(i)) != callerLines_.end();
            const Millis came = line.restAt != kNever ? line.restAt : line.arrivedAt;
            if (match && !callers && line.asks && line.readAt <= callerSince_ && came > callerSince_) {
                ++findings_.inherentLateReply;
                // The caller is then an answer behind, until the driver's next query.
                callerBehind_ = true;
                Trace(clock_.now, "(the answer to \"" + line.text + "\", later than the drop before the caller's lines)");
                callerLines_.pop_front();
                return;
            }
        }
        if (callerBehind_) {
            Trace(clock_.now, "(an answer behind after a late one)");
            callerLines_.pop_front();
            return;
        }
        if (InherentlyWrong()) {
            callerLines_.pop_front();
            return;
        }
        for (const sim::Line& line : instrument_.lines)
            if (line.answer + "\n" == got) return Fail("the caller's read of \"" + oldest.text + "\" returned the answer of \"" + line.text + "\"");
        Fail("the caller's read of \"" + oldest.text + "\" returned \"" + Printable(got) + "\", which answers nothing of the caller's");
    }

    // The caller's lines the instrument has read since: those that ask are the caller's to read, until
    // a query of the driver's makes them nobody's.
    void TakeCallerLines(bool queryCame)
    {
        for (; seenLines_ < instrument_.lines.size(); ++seenLines_) {
            const sim::Line& line = instrument_.lines[seenLines_];
            if (line.writer == Writer::Caller && line.asks) callerLines_.push_back(static_cast<long>(seenLines_));
        }
        if (queryCame) {
            callerLines_.clear();
            callerBehind_ = false;
        }
    }

    // ---- the oracle's other checks ----

    void Bound(const char* what, Millis start, long bound)
    {
        const Millis took = clock_.now - start;
        // A polled call holds the poll's exchange too, with its own drop, recovery and read.
        Millis allowed = static_cast<Millis>(bound) + 10 + (p_.poll ? static_cast<Millis>(5 * p_.timeout + 10) : 0);
        // A message the instrument cut keeps the drop listening for its rest, up to kMaxDropMs.
        for (const auto& [from, to] : instrument_.cuts)
            if (to > start && from < clock_.now) allowed += static_cast<Millis>(kMaxDropMs);
        if (took > allowed) Fail(std::string(what) + " took " + std::to_string(took) + " ms, past its bound of " + std::to_string(bound) + " ms");
    }

    void Count(HRESULT hr)
    {
        ++findings_.calls;
        if (!poller_.wrong.empty() && !InherentlyWrong()) Fail("the status poll took '" + poller_.wrong + "'");
        poller_.wrong.clear();
        if (!healthy_) return;
        ++healthyCalls_;
        if (FAILED(hr) && healthyCalls_ > 2) Fail("call " + std::to_string(healthyCalls_) + " after the instrument behaves again failed");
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
    bool behind_ = false;      // the guess went wrong: the session may be an answer behind
    bool callerBehind_ = false;  // a late answer reached the caller's read: the caller is an answer behind
    bool callerOpen_ = false;  // the caller's last write left its line without its end
    long healthyCalls_ = 0;
    long nextTag_ = 1;
    Millis nextIdentityLine_ = 0;
    Millis callerSince_ = 0;
    size_t seenLines_ = 0;
    std::deque<long> callerLines_;  // the caller's lines not read yet, oldest first
    std::string known_;             // the identity the session took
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

// One schedule, by its seed: ZK_SIM_SEED=<seed> prints its script whatever it found.
TEST(ReplySimulationSeed, OneScheduleFromTheEnvironment)
{
    const char* text = std::getenv("ZK_SIM_SEED");
    if (!text) return;
    Schedule schedule(std::strtoull(text, nullptr, 10));
    const Findings f = schedule.Go();
    std::printf("%s\n", f.failure.empty() ? schedule.Script().c_str() : f.failure.c_str());
}

TEST_P(ReplySimulation, EveryScheduleKeepsEveryAnswerItsOwn)
{
    long calls = 0, lateReplies = 0, stale = 0, ownLines = 0, cuts = 0, failed = 0;
    std::string first, headlines;
    const uint64_t count = SchedulesPerShard();
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t seed = FirstSeed() + GetParam() * count + i;
        Schedule schedule(seed);
        const Findings f = schedule.Go();
        calls += f.calls;
        lateReplies += f.inherentLateReply;
        stale += f.inherentStale;
        ownLines += f.inherentOwnLine;
        cuts += f.inherentCut;
        if (!f.failure.empty()) {
            if (first.empty()) first = f.failure;
            if (failed < 40) headlines += f.failure.substr(0, f.failure.find('\n')) + "\n";
            ++failed;
        }
    }
    std::printf("%llu schedules, %ld calls; the README's cases: %ld late answers at a caller's read, %ld lines left on the link "
                "taken by Initialize, %ld lines of its own taken while a read waited, %ld reads that took part of a cut message\n",
                static_cast<unsigned long long>(count), calls, lateReplies, stale, ownLines, cuts);
    EXPECT_EQ(failed, 0) << headlines << first;
}

INSTANTIATE_TEST_SUITE_P(Shards, ReplySimulation, testing::Range<uint64_t>(0, kShards));

} // namespace
} // namespace zk::test::io_reply_sim
