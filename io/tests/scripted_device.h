// A scripted device beneath the instrument buffer and the session: a queue of device reads (the
// bytes each delivers and its status, so every chunk boundary is placed on purpose) and a record of
// every device write with its END flag. Any call the script does not expect fails the test; a read
// with nothing scripted is reported as the read that would wait for the timeout.
#pragma once
#include "base/textconv.h"
#include "format/io_interfaces.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

namespace zk::test {

inline constexpr HRESULT kDeviceTimeout = static_cast<HRESULT>(0xBFFF0015);

struct DeviceRead {
    std::string bytes;
    HRESULT status;  // kMoreData, S_OK or a failure
};

struct DeviceWrite {
    std::string bytes;
    bool end;  // send-END was on, so the last byte carried END
    friend bool operator==(const DeviceWrite& a, const DeviceWrite& b) { return a.bytes == b.bytes && a.end == b.end; }
};

// A readable form of a byte string for failure messages.
inline std::string Printable(const std::string& s)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c < 0x20 || c >= 0x7f) { out += "\\x"; out += hex[c >> 4]; out += hex[c & 15]; }
        else out += static_cast<char>(c);
    }
    return out;
}

inline std::ostream& operator<<(std::ostream& os, const DeviceWrite& w)
{
    return os << '{' << Printable(w.bytes) << (w.end ? ", END}" : ", no END}");
}

class ScriptedDevice : public ILowLevelIo {
public:
    struct WriteResult {
        long accept;     // bytes the device takes; -1 for all
        HRESULT status;
    };

    std::deque<DeviceRead> reads;
    std::vector<long> readCounts;     // the count asked by each device read
    std::vector<DeviceWrite> writes;
    std::deque<WriteResult> writeResults;  // for the next writes; empty: take everything
    bool termCharEnabled = true;
    bool sendEnd = true;
    std::vector<std::string> switches;     // "term off", "term on", "end off", "end on"
    HRESULT setTermCharResult = S_OK;
    HRESULT setSendEndResult = S_OK;

    void Script(std::initializer_list<DeviceRead> r) { reads.insert(reads.end(), r); }
    bool Drained() const { return reads.empty(); }

    [[nodiscard]] HRESULT SetTerminationCharacterEnabled(bool enabled) override
    {
        switches.push_back(enabled ? "term on" : "term off");
        if (SUCCEEDED(setTermCharResult)) termCharEnabled = enabled;
        return setTermCharResult;
    }
    [[nodiscard]] HRESULT GetTerminationCharacterEnabled(bool* pbEnabled) override
    {
        *pbEnabled = termCharEnabled;
        return S_OK;
    }
    [[nodiscard]] HRESULT SetSendEndEnabled(bool enabled) override
    {
        switches.push_back(enabled ? "end on" : "end off");
        if (SUCCEEDED(setSendEndResult)) sendEnd = enabled;
        return setSendEndResult;
    }
    [[nodiscard]] HRESULT GetSendEndEnabled(bool* pbEnabled) override
    {
        *pbEnabled = sendEnd;
        return S_OK;
    }

    std::vector<long> readTimeouts;       // the timeout asked by each buffered device read

    [[nodiscard]] HRESULT LowLevelReadNoPoll(BYTE* pBuf, long count, long* actual, long timeout) override
    {
        readTimeouts.push_back(timeout);
        std::string bytes;
        const HRESULT hr = Take(count, bytes);
        std::memcpy(pBuf, bytes.data(), bytes.size());
        if (actual) *actual = static_cast<long>(bytes.size());
        return hr;
    }
    [[nodiscard]] HRESULT LowLevelReadStringNoPoll(BSTR* pbstrBuf, long count, long timeout) override
    {
        EXPECT_EQ(timeout, kKeepTimeout);
        std::string bytes;
        const HRESULT hr = Take(count, bytes);
        *pbstrBuf = FAILED(hr) ? nullptr : BstrFromA(bytes);
        return hr;
    }
    [[nodiscard]] HRESULT LowLevelWriteNoPoll(const BYTE* pBuf, long count, long* actual, long timeout) override
    {
        EXPECT_EQ(timeout, kKeepTimeout);
        WriteResult r{-1, S_OK};
        if (!writeResults.empty()) {
            r = writeResults.front();
            writeResults.pop_front();
        }
        if (FAILED(r.status)) return r.status;
        const long taken = r.accept < 0 ? count : std::min(count, r.accept);
        writes.push_back({std::string(reinterpret_cast<const char*>(pBuf), static_cast<size_t>(taken)), sendEnd});
        if (actual) *actual = taken;
        return r.status;
    }

    // Nothing below the buffer calls these; the session's own tests override what they expect.
    [[nodiscard]] HRESULT LowLevelRead(SAFEARRAY**, long, long) override { return Unexpected("LowLevelRead(SAFEARRAY)"); }
    [[nodiscard]] HRESULT LowLevelRead(BYTE*, long, long*, long) override { return Unexpected("LowLevelRead(BYTE)"); }
    [[nodiscard]] HRESULT LowLevelReadNoPoll(SAFEARRAY**, long, long) override { return Unexpected("LowLevelReadNoPoll(SAFEARRAY)"); }
    [[nodiscard]] HRESULT LowLevelReadString(BSTR*, long, long) override { return Unexpected("LowLevelReadString(BSTR)"); }
    [[nodiscard]] HRESULT LowLevelReadString(CStrA&, long, long) override { return Unexpected("LowLevelReadString(CStrA)"); }
    [[nodiscard]] HRESULT LowLevelReadStringNoPoll(CStrA&, long, long) override { return Unexpected("LowLevelReadStringNoPoll(CStrA)"); }
    [[nodiscard]] HRESULT LowLevelWrite(SAFEARRAY*, long, long*, long) override { return Unexpected("LowLevelWrite(SAFEARRAY)"); }
    [[nodiscard]] HRESULT LowLevelWrite(const BYTE*, long, long*, long) override { return Unexpected("LowLevelWrite(BYTE)"); }
    [[nodiscard]] HRESULT LowLevelWriteNoPoll(SAFEARRAY*, long, long*, long) override { return Unexpected("LowLevelWriteNoPoll(SAFEARRAY)"); }
    [[nodiscard]] HRESULT LowLevelWriteString(BSTR, long*, long) override { return Unexpected("LowLevelWriteString(BSTR)"); }
    [[nodiscard]] HRESULT LowLevelWriteString(const CStrA&, long*, long) override { return Unexpected("LowLevelWriteString(CStrA)"); }
    [[nodiscard]] HRESULT LowLevelWriteStringNoPoll(BSTR, long*, long) override { return Unexpected("LowLevelWriteStringNoPoll(BSTR)"); }
    [[nodiscard]] HRESULT LowLevelWriteStringNoPoll(const CStrA&, long*, long) override { return Unexpected("LowLevelWriteStringNoPoll(CStrA)"); }

protected:
    [[nodiscard]] static HRESULT Unexpected(const char* what)
    {
        ADD_FAILURE() << "unexpected device call " << what;
        return E_NOTIMPL;
    }

    // Delivers at most count bytes of the next scripted read; a longer one keeps its rest for the
    // next read and reports more data, as a device does when the count fills first.
    [[nodiscard]] HRESULT Take(long count, std::string& bytes)
    {
        readCounts.push_back(count);
        if (reads.empty()) {
            ADD_FAILURE() << "unexpected device read of " << count << " bytes: it would wait for the timeout";
            return kDeviceTimeout;
        }
        DeviceRead& next = reads.front();
        if (FAILED(next.status)) {
            const HRESULT hr = next.status;
            reads.pop_front();
            return hr;
        }
        if (next.bytes.size() > static_cast<size_t>(count)) {
            bytes = next.bytes.substr(0, static_cast<size_t>(count));
            next.bytes.erase(0, static_cast<size_t>(count));
            return kMoreData;
        }
        bytes = next.bytes;
        const HRESULT hr = next.status;
        reads.pop_front();
        return hr;
    }
};

} // namespace zk::test
