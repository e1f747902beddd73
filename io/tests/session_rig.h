// A session over the scripted device for the session's tests: the device operations that a real
// session gets from VISA-COM come from the script, the timeout is a plain value whose every get and
// set is logged, and the status poll is counted (and can ask "*ESR?" through the session, as the
// driver's poll does). The session runs in virtual time: a scripted wait that runs out moves the
// clock on by the time the wait had, and nothing else does.
#pragma once
#include "io/io_session.h"
#include "io/tests/scripted_device.h"
#include "testsupport/recording_reporter.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace zk::test {

// A clock that moves only when told.
class VirtualClock final : public IClock {
public:
    Millis now = 1000000;
    Millis NowMs() noexcept override { return now; }
    void Advance(long ms) { now += static_cast<Millis>(std::max(ms, 0L)); }
};

// A script entry: the next message begins this many ms later.
inline constexpr HRESULT kDeviceLater = static_cast<HRESULT>(0x00040099);
inline DeviceRead Later(long ms) { return {std::to_string(ms), kDeviceLater}; }
// A script entry: the next message began to arrive with the one before, so that a read that waits for
// nothing finds it (kTogether, Later(ms): it begins ms later all the same, as one that never pauses).
inline constexpr HRESULT kDeviceTogether = static_cast<HRESULT>(0x0004009A);
inline const DeviceRead kTogether{"", kDeviceTogether};

class TestSession : public CIoSession {
public:
    TestSession() { SetClock(clock); }
    // A link each session opens anew (a socket), as the VISA-COM session sets it.
    void FreshLink() { SetFreshLinkEachSession(true); }
    VirtualClock clock;
    ScriptedDevice device;
    long timeout = 2000;
    std::vector<std::string> timeoutLog;  // "get", "set 5000"
    HRESULT getTimeoutResult = S_OK;
    HRESULT setTimeoutResult = S_OK;

    [[nodiscard]] HRESULT Clear() override { return Unexpected("Clear"); }
    [[nodiscard]] HRESULT SetTimeout(long t) override
    {
        timeoutLog.push_back("set " + std::to_string(t));
        if (SUCCEEDED(setTimeoutResult)) timeout = t;
        return setTimeoutResult;
    }
    [[nodiscard]] HRESULT GetTimeout(long* t) override
    {
        timeoutLog.push_back("get");
        *t = timeout;
        return getTimeoutResult;
    }
    [[nodiscard]] HRESULT SetTerminationCharacter(char) override { return Unexpected("SetTerminationCharacter"); }
    [[nodiscard]] HRESULT GetTerminationCharacter(char*) override { return Unexpected("GetTerminationCharacter"); }
    [[nodiscard]] HRESULT SetTerminationCharacterEnabled(bool enabled) override { return device.SetTerminationCharacterEnabled(enabled); }
    [[nodiscard]] HRESULT GetTerminationCharacterEnabled(bool* enabled) override { return device.GetTerminationCharacterEnabled(enabled); }
    [[nodiscard]] HRESULT Lock(long, long, const CStrA&, CStrA&) override { return Unexpected("Lock"); }
    [[nodiscard]] HRESULT Unlock() override { return Unexpected("Unlock"); }
    [[nodiscard]] HRESULT SetSendEndEnabled(bool enabled) override { return device.SetSendEndEnabled(enabled); }
    [[nodiscard]] HRESULT GetSendEndEnabled(bool* enabled) override { return device.GetSendEndEnabled(enabled); }
    [[nodiscard]] HRESULT LowLevelReadNoPoll(SAFEARRAY** p, long n, long t) override { return device.LowLevelReadNoPoll(p, n, t); }
    [[nodiscard]] HRESULT LowLevelReadNoPoll(BYTE* p, long n, long* a, long t) override
    {
        // A scripted timeout is a wait that ran out: the read's own time, or the session's. A message
        // that begins later is waited for.
        if (!device.reads.empty() && device.reads.front().status == kDeviceTimeout) clock.Advance(t > kKeepTimeout ? t : timeout);
        if (!device.reads.empty() && device.reads.front().status == kDeviceLater) {
            clock.Advance(std::stol(device.reads.front().bytes));
            device.reads.pop_front();
        }
        return device.LowLevelReadNoPoll(p, n, a, t);
    }
    [[nodiscard]] HRESULT LowLevelReadStringNoPoll(BSTR* p, long n, long t) override { return device.LowLevelReadStringNoPoll(p, n, t); }
    [[nodiscard]] HRESULT LowLevelReadStringNoPoll(CStrA& s, long n, long t) override { return device.LowLevelReadStringNoPoll(s, n, t); }
    [[nodiscard]] HRESULT LowLevelWriteNoPoll(SAFEARRAY* p, long n, long* a, long t) override { return device.LowLevelWriteNoPoll(p, n, a, t); }
    [[nodiscard]] HRESULT LowLevelWriteNoPoll(const BYTE* p, long n, long* a, long t) override { return device.LowLevelWriteNoPoll(p, n, a, t); }
    [[nodiscard]] HRESULT LowLevelWriteStringNoPoll(BSTR s, long* a, long t) override { return device.LowLevelWriteStringNoPoll(s, a, t); }
    [[nodiscard]] HRESULT LowLevelWriteStringNoPoll(const CStrA& s, long* a, long t) override { return device.LowLevelWriteStringNoPoll(s, a, t); }
    // The device's reads beside the buffers (the drop before a query, the resync, a caller's direct
    // read). The script holds what the device will send; `arrived` what has reached the machine
    // already, which a read takes first and without waiting. A timeout at the head of the script is a
    // wait running out there; a message whose chunks end in a timeout is one cut; Later(ms) at the head
    // makes the next message begin that much later (a wait shorter than that runs out). The first wait
    // of every read is logged, and so is the deadline of the rest's wait.
    std::deque<DeviceRead> arrived;
    std::vector<long> discards;
    std::vector<Millis> restDeadlines;
    // A caller's direct read through the session: what it took, or "<timeout>" when none came in time.
    std::string DirectRead()
    {
        CStrA message;
        return SUCCEEDED(ReadDirectMessage(message)) ? std::string(message.view()) : "<timeout>";
    }
    // A caller's direct write of these bytes, with the device's result.
    void DirectWrite(std::string_view bytes, HRESULT result = S_OK)
    {
        PrepareDirectWrite(bytes);
        if (SUCCEEDED(result)) device.writes.push_back({std::string(bytes), device.sendEnd});
        NoteDirectWrite(bytes, result);
    }
    [[nodiscard]] HRESULT ReadDeviceMessage(long firstMs, Millis restDeadline, size_t keep, CStrA& text,
                                            DeviceMessage* found, HRESULT* status) override
    {
        discards.push_back(firstMs);
        restDeadlines.push_back(restDeadline);
        text.Clear();
        *found = DeviceMessage::None;
        auto ranOut = [&](long waited) {
            clock.Advance(waited);
            if (status) *status = kDeviceTimeout;
            return S_OK;
        };
        // Nothing has arrived and the read waits for nothing: nothing begins.
        const bool together = arrived.empty() && !device.reads.empty() && device.reads.front().status == kDeviceTogether;
        if (together) device.reads.pop_front();
        else if (arrived.empty() && (firstMs == 0 || device.reads.empty())) return ranOut(firstMs);
        // The rest of a message that has begun to arrive comes from the script.
        auto next = [this]() -> std::deque<DeviceRead>& { return !arrived.empty() ? arrived : device.reads; };
        if (next().front().status == kDeviceLater) {
            const long later = std::stol(next().front().bytes);
            if (firstMs < later && !together) {
                next().front().bytes = std::to_string(later - firstMs);
                return ranOut(firstMs);
            }
            clock.Advance(later);
            next().pop_front();
            if (next().empty()) return ranOut(firstMs - later);
        }
        if (next().front().status == kDeviceTimeout) {
            next().pop_front();
            return ranOut(firstMs);
        }
        for (bool begun = false; !next().empty();) {
            const DeviceRead read = next().front();
            next().pop_front();
            if (FAILED(read.status)) {
                if (read.status != kDeviceTimeout) return read.status;
                *found = begun ? DeviceMessage::Cut : DeviceMessage::None;
                if (restDeadline == 0) clock.Advance(timeout);
                else if (restDeadline > clock.now) clock.now = restDeadline;
                if (status) *status = kDeviceTimeout;
                return S_OK;
            }
            begun = true;
            if (text.size() < keep) text += std::string_view(read.bytes).substr(0, keep - text.size());
            if (read.status != kMoreData) {
                *found = DeviceMessage::Whole;
                return S_OK;
            }
        }
        *found = DeviceMessage::Cut;  // the script ended inside the message
        return S_OK;
    }

private:
    [[nodiscard]] static HRESULT Unexpected(const char* what)
    {
        ADD_FAILURE() << "unexpected session call " << what;
        return E_NOTIMPL;
    }
};

class CountingPoller : public IInstrErrorPoller {
public:
    explicit CountingPoller(TestSession& session) : session_(session) {}
    int polls = 0;
    std::vector<long> timeoutAtPoll;
    bool askEsr = false;                 // query "*ESR?" like the driver's poll
    std::vector<std::string> esrReplies;
    HRESULT result = S_OK;

    [[nodiscard]] HRESULT PollInstrumentStatus() override
    {
        ++polls;
        timeoutAtPoll.push_back(session_.timeout);
        if (askEsr) {
            EXPECT_EQ(session_.WriteStringNoPoll("*ESR?", true, kKeepTimeout), S_OK);
            CStrA reply;
            EXPECT_EQ(session_.ReadStringNoPoll(reply, kKeepTimeout), S_OK);
            esrReplies.emplace_back(reply.view());
        }
        return result;
    }

private:
    TestSession& session_;
};

class NoEnums : public IEnumFormatter {
public:
    [[nodiscard]] HRESULT FormatEnum(const CStrA&, long, CStrA&) override { return E_NOTIMPL; }
    [[nodiscard]] HRESULT ParseEnum(const CStrA&, const CStrA&, long*) override { return E_NOTIMPL; }
    long GetMaxEnumLength(const CStrA&) override { return 0; }
};

// An initialized session inside a member call.
struct SessionRig {
    SessionRig()
    {
        EXPECT_EQ(session.Initialize("GPIB0::5::INSTR", &poller, &context.reporter, &enums), S_OK);
    }
    FakeSession context;
    ScopedCall call{context, "put_Level", "IZelkorACPwrTest.Level"};
    TestSession session;
    CountingPoller poller{session};
    NoEnums enums;

    ScriptedDevice& device() { return session.device; }
    const std::vector<ReportRecord>& reports() const { return context.reporter.reports; }
};

} // namespace zk::test
