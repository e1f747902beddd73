// Test doubles for the engine: an in-memory IIoBuffer and an enum formatter with a fixed vocabulary.
//
// FakeBuffer's write side collects bytes and cuts them into messages at each flushAndEnd. Its read
// side serves a script of messages, each made of chunks (the device reads that deliver it), so a test
// can put chunk and END boundaries where it wants. Like the instrument buffer it refuses a push-back
// at the start of a chunk, and a read after the last scripted message fails like a device timeout
// and is counted, so a test can prove the engine never reads past the end of a reply.
#pragma once
#include "format/io_interfaces.h"
#include "contracts/ienum_formatter.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace zk::test {

inline constexpr HRESULT kFakeTimeout = static_cast<HRESULT>(0x800705B4);     // ERROR_TIMEOUT
inline constexpr HRESULT kFakeUnreadRefused = static_cast<HRESULT>(0x80047056);
inline constexpr HRESULT kFakeEnumError = static_cast<HRESULT>(0x80047010);

class FakeBuffer final : public IIoBuffer {
public:
    using Message = std::vector<std::string>;  // chunks; the last one ends with END

    // --- write side ---
    std::vector<std::string> messages;  // completed with flushAndEnd
    std::string pending;                // written, not yet ended
    bool bigEndian = true;
    long writesBeforeFailure = -1;      // >= 0: that many writes succeed, then E_FAIL
    bool shortWrites = false;           // report one byte less than asked
    int writeCalls = 0;
    std::string binary;                 // the bytes that came through WriteBinary

    std::string All() const
    {
        std::string all;
        for (const auto& m : messages) all += m;
        return all + pending;
    }

    // --- read side ---
    std::vector<Message> script;
    bool honestBinaryStatus = true;     // false: ReadBinary answers S_OK as after switching termination
    int messagesStarted = 0;
    int readsPastEnd = 0;
    int unreadRefused = 0;

    explicit FakeBuffer(std::vector<Message> replies = {}) : script(std::move(replies)) {}

    // Bytes left in the current message (the first one before any read), not counting what has been read.
    std::string Rest() const
    {
        if (msg_ < 0) {
            std::string whole;
            if (!script.empty())
                for (const std::string& chunk : script[0]) whole += chunk;
            return whole;
        }
        if (msg_ >= static_cast<int>(script.size())) return {};
        std::string rest;
        const Message& m = script[msg_];
        for (size_t c = chunk_; c < m.size(); ++c) rest += c == chunk_ ? m[c].substr(pos_) : m[c];
        return rest;
    }

    [[nodiscard]] HRESULT ReadChar(char* c) override { return ReadBytes(reinterpret_cast<BYTE*>(c), 1, nullptr, false); }
    [[nodiscard]] HRESULT ReadToBstr(BSTR*, long, bool) override { return Unexpected("ReadToBstr"); }
    [[nodiscard]] HRESULT ReadToSafeArray(SAFEARRAY**, long, bool) override { return Unexpected("ReadToSafeArray"); }
    [[nodiscard]] HRESULT ReadBytes(BYTE* pBuf, long count, long* actual, bool discardRest) override
    {
        return Read(pBuf, count, actual, discardRest);
    }
    [[nodiscard]] HRESULT Read(BYTE* pBuf, long count, long* actual, bool discardRest) override
    {
        long n = 0;
        HRESULT hr = Take(pBuf, count, n);
        if (actual) *actual = n;
        if (FAILED(hr)) return hr;
        if (discardRest) return FlushRead();
        return hr;
    }
    [[nodiscard]] HRESULT UnreadChar() override
    {
        if (msg_ < 0 || pos_ == 0) {
            ++unreadRefused;
            return kFakeUnreadRefused;
        }
        --pos_;
        return S_OK;
    }
    [[nodiscard]] HRESULT ReadBinary(BYTE* pBuf, long count, long* actual, bool discardRest) override
    {
        const HRESULT hr = Read(pBuf, count, actual, discardRest);
        return SUCCEEDED(hr) && !honestBinaryStatus ? S_OK : hr;
    }
    // The fake's messages end with END, never at a termination character: block data stops there.
    [[nodiscard]] HRESULT ReadBlockData(BYTE* pBuf, long count, long* actual) override
    {
        if (actual) *actual = 0;
        if (count > 0 && msg_ >= 0 && MessageExhausted()) return S_OK;
        return ReadBinary(pBuf, count, actual, false);
    }
    [[nodiscard]] HRESULT WriteChar(char c, bool flushAndEnd) override
    {
        return Write(reinterpret_cast<const BYTE*>(&c), 1, nullptr, flushAndEnd);
    }
    [[nodiscard]] HRESULT WriteBstr(BSTR, long*, bool) override { return Unexpected("WriteBstr"); }
    [[nodiscard]] HRESULT WriteSafeArray(SAFEARRAY*, long, long*, bool) override { return Unexpected("WriteSafeArray"); }
    [[nodiscard]] HRESULT WriteText(const char* text, long* actual, bool flushAndEnd) override
    {
        return Write(reinterpret_cast<const BYTE*>(text), static_cast<long>(std::strlen(text)), actual, flushAndEnd);
    }
    [[nodiscard]] HRESULT Write(const BYTE* pBuf, long count, long* actual, bool flushAndEnd) override
    {
        ++writeCalls;
        if (writesBeforeFailure == 0) return E_FAIL;
        if (writesBeforeFailure > 0) --writesBeforeFailure;
        pending.append(reinterpret_cast<const char*>(pBuf), static_cast<size_t>(count));
        if (actual) *actual = shortWrites && count > 0 ? count - 1 : count;
        if (flushAndEnd) {
            messages.push_back(pending);
            pending.clear();
        }
        return S_OK;
    }
    [[nodiscard]] HRESULT WriteBinary(const BYTE* pBuf, long count, long* actual, bool flushAndEnd) override
    {
        binary.append(reinterpret_cast<const char*>(pBuf), static_cast<size_t>(count));
        return Write(pBuf, count, actual, flushAndEnd);
    }
    [[nodiscard]] HRESULT FlushRead() override
    {
        if (msg_ >= 0 && msg_ < static_cast<int>(script.size())) {
            chunk_ = script[msg_].size();
            pos_ = 0;
        }
        return S_OK;
    }
    [[nodiscard]] HRESULT FlushWrite(bool sendEnd) override
    {
        if (sendEnd && !pending.empty()) {
            messages.push_back(pending);
            pending.clear();
        }
        return S_OK;
    }
    [[nodiscard]] HRESULT SetBufferSize(long, long) override { return Unexpected("SetBufferSize"); }
    [[nodiscard]] HRESULT GetReadBufferSize(long*) override { return Unexpected("GetReadBufferSize"); }
    [[nodiscard]] HRESULT GetWriteBufferSize(long*) override { return Unexpected("GetWriteBufferSize"); }
    bool GetInstrumentBigEndian() override { return bigEndian; }
    void SetInstrumentBigEndian(bool b) override { bigEndian = b; }

private:
    [[nodiscard]] HRESULT Unexpected(const char* what)
    {
        ADD_FAILURE() << "unexpected call of IIoBuffer::" << what;
        return E_NOTIMPL;
    }

    bool MessageExhausted() const
    {
        if (msg_ < 0) return true;
        const Message& m = script[msg_];
        for (size_t c = chunk_; c < m.size(); ++c)
            if ((c == chunk_ ? m[c].size() - pos_ : m[c].size()) > 0) return false;
        return true;
    }

    // Copies up to count bytes of the current message; an exhausted message makes the next read a
    // new device read, which starts the next scripted message or times out.
    [[nodiscard]] HRESULT Take(BYTE* out, long count, long& n)
    {
        if (count <= 0) return MessageExhausted() ? S_OK : kMoreData;
        if (MessageExhausted()) {
            if (msg_ + 1 >= static_cast<int>(script.size())) {
                ++readsPastEnd;
                return kFakeTimeout;
            }
            ++msg_;
            ++messagesStarted;
            chunk_ = 0;
            pos_ = 0;
        }
        const Message& m = script[msg_];
        while (n < count && chunk_ < m.size()) {
            if (pos_ == m[chunk_].size()) {
                if (chunk_ + 1 == m.size()) break;
                ++chunk_;  // the refill: a push-back cannot reach into the chunk before
                pos_ = 0;
                continue;
            }
            out[n++] = static_cast<BYTE>(m[chunk_][pos_++]);
        }
        return MessageExhausted() ? S_OK : kMoreData;
    }

    int msg_ = -1;
    size_t chunk_ = 0;
    size_t pos_ = 0;
};

// A fixed vocabulary: VARIANT_BOOL ("1"/"0", also reading "ON"/"OFF"), "TestModeEnum"
// (0 "NORM", 1 "WAVE", 2 "ABCD"), "BadWordEnum" (1 is a word with a line feed), and "EmptyEnum"
// without words.
class FakeEnumFormatter final : public IEnumFormatter {
public:
    int formatCalls = 0;
    int parseCalls = 0;

    [[nodiscard]] HRESULT FormatEnum(const CStrA& typeName, long value, CStrA& word) override
    {
        ++formatCalls;
        for (const Row& r : kRows)
            if (EqualsNoCase(typeName.view(), r.type) && r.value == value && r.written) {
                word = r.word;
                return S_OK;
            }
        return kFakeEnumError;
    }
    [[nodiscard]] HRESULT ParseEnum(const CStrA& typeName, const CStrA& response, long* value) override
    {
        ++parseCalls;
        for (const Row& r : kRows)
            if (EqualsNoCase(typeName.view(), r.type) && response.view() == r.word) {
                *value = r.value;
                return S_OK;
            }
        return kFakeEnumError;
    }
    long GetMaxEnumLength(const CStrA& typeName) override
    {
        long max = 0;
        for (const Row& r : kRows)
            if (EqualsNoCase(typeName.view(), r.type) && static_cast<long>(std::strlen(r.word)) > max)
                max = static_cast<long>(std::strlen(r.word));
        return max;
    }

private:
    struct Row {
        const char* type;
        long value;
        const char* word;
        bool written;  // the first word of a value is the one written
    };
    static constexpr Row kRows[] = {
        {.type = "VARIANT_BOOL", .value = -1, .word = "1", .written = true},
        {.type = "VARIANT_BOOL", .value = 0, .word = "0", .written = true},
        {.type = "VARIANT_BOOL", .value = -1, .word = "ON", .written = false},
        {.type = "VARIANT_BOOL", .value = 0, .word = "OFF", .written = false},
        {.type = "TestModeEnum", .value = 0, .word = "NORM", .written = true},
        {.type = "TestModeEnum", .value = 1, .word = "WAVE", .written = true},
        {.type = "TestModeEnum", .value = 2, .word = "ABCD", .written = true},
        {.type = "BadWordEnum", .value = 1, .word = "A\nB", .written = true},
    };
};

} // namespace zk::test
