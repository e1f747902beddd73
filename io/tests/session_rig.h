// A session over the scripted device for the session's tests: the device operations that a real
// session gets from VISA-COM come from the script, the timeout is a plain value whose every get and
// set is logged, and the status poll is counted (and can ask "*ESR?" through the session, as the
// driver's poll does).
#pragma once
#include "io/io_session.h"
#include "io/tests/scripted_device.h"
#include "testsupport/recording_reporter.h"
#include <gtest/gtest.h>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace zk::test {

class TestSession : public CIoSession {
public:
    ScriptedDevice device;
    long timeout = 2000;
    std::vector<std::string> timeoutLog;  // "get", "set 5000"
    HRESULT getTimeoutResult = S_OK;
    HRESULT setTimeoutResult = S_OK;

    [[nodiscard]] HRESULT ReadStatusByte(short*) override { return Unexpected("ReadStatusByte"); }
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
    [[nodiscard]] HRESULT LowLevelReadNoPoll(BYTE* p, long n, long* a, long t) override { return device.LowLevelReadNoPoll(p, n, a, t); }
    [[nodiscard]] HRESULT LowLevelReadStringNoPoll(BSTR* p, long n, long t) override { return device.LowLevelReadStringNoPoll(p, n, t); }
    [[nodiscard]] HRESULT LowLevelReadStringNoPoll(CStrA& s, long n, long t) override { return device.LowLevelReadStringNoPoll(s, n, t); }
    [[nodiscard]] HRESULT LowLevelWriteNoPoll(SAFEARRAY* p, long n, long* a, long t) override { return device.LowLevelWriteNoPoll(p, n, a, t); }
    [[nodiscard]] HRESULT LowLevelWriteNoPoll(const BYTE* p, long n, long* a, long t) override { return device.LowLevelWriteNoPoll(p, n, a, t); }
    [[nodiscard]] HRESULT LowLevelWriteStringNoPoll(BSTR s, long* a, long t) override { return device.LowLevelWriteStringNoPoll(s, a, t); }
    [[nodiscard]] HRESULT LowLevelWriteStringNoPoll(const CStrA& s, long* a, long t) override { return device.LowLevelWriteStringNoPoll(s, a, t); }
    // The device's reads beside the buffers (the drop before a query, the resync). The script holds
    // what the device will send; `arrived` what has reached the machine already, which a read takes
    // first and without waiting. A timeout at the head of the script is a wait running out there; a
    // message whose chunks end in a timeout is one cut. The first wait of every read is logged, rounded
    // up to 50 ms (a wait counted down from a deadline may have lost a tick of the clock), and so is
    // the deadline of the rest's wait.
    std::deque<DeviceRead> arrived;
    std::vector<long> discards;
    std::vector<ULONGLONG> restDeadlines;
    // A caller's direct read (beside the buffers): whole messages from the script until one is the
    // caller's; what it took, or "<timeout>" when the script ran out first.
    std::string DirectRead()
    {
        for (;;) {
            std::string message;
            for (bool whole = false; !whole;) {
                std::deque<DeviceRead>& from = !arrived.empty() ? arrived : device.reads;
                if (from.empty() || FAILED(from.front().status)) {
                    if (!from.empty()) from.pop_front();
                    return "<timeout>";
                }
                message += from.front().bytes;
                whole = from.front().status != kMoreData;
                from.pop_front();
            }
            if (TakeDirectMessage(message)) return message;
        }
    }
    // A caller's direct write of these bytes, with the device's result.
    void DirectWrite(std::string_view bytes, HRESULT result = S_OK)
    {
        PrepareDirectWrite(bytes);
        if (SUCCEEDED(result)) device.writes.push_back({std::string(bytes), device.sendEnd});
        NoteDirectWrite(bytes, result);
    }
    [[nodiscard]] HRESULT ReadDeviceMessage(long firstMs, ULONGLONG restDeadline, size_t keep, CStrA& text,
                                            DeviceMessage* found) override
    {
        discards.push_back((firstMs + 49) / 50 * 50);
        restDeadlines.push_back(restDeadline);
        text.Clear();
        *found = DeviceMessage::None;
        // Nothing has arrived and the read waits for nothing: nothing begins.
        if (arrived.empty() && (firstMs == 0 || device.reads.empty())) return S_OK;
        // The rest of a message that has begun to arrive comes from the script.
        auto next = [this]() -> std::deque<DeviceRead>& { return !arrived.empty() ? arrived : device.reads; };
        if (next().front().status == kDeviceTimeout) {
            next().pop_front();
            return S_OK;
        }
        for (bool begun = false; !next().empty();) {
            const DeviceRead read = next().front();
            next().pop_front();
            if (FAILED(read.status)) {
                if (read.status != kDeviceTimeout) return read.status;
                *found = begun ? DeviceMessage::Cut : DeviceMessage::None;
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
