// The read side's view of a response: characters one at a time from the buffer, with the state of
// the instrument's message kept here so no reader can start a new device read once the message has
// ended (a reply that stops early must fail, not hang on the next device read). A definite-length
// block's data is the one exception: its header announced it, so ReadBlock goes on reading.
#pragma once
#include "base/hresult.h"
#include "format/io_interfaces.h"
#include <cstdint>

namespace zk::fmt {

class ScanSource {
public:
    explicit ScanSource(IIoBuffer* buffer) noexcept : buffer_(buffer) {}

    IIoBuffer* buffer() const noexcept { return buffer_; }
    bool Ended() const noexcept { return ended_; }
    // kMoreData while the message goes on, S_OK once its last byte has been taken.
    [[nodiscard]] HRESULT Status() const noexcept { return ended_ ? S_OK : kMoreData; }

    // One character into c, or -1 when the message ended without another byte (an empty message).
    // After the end of the message: E_UNEXPECTED, without touching the buffer.
    [[nodiscard]] HRESULT Get(int& c)
    {
        if (ended_) return E_UNEXPECTED;
        BYTE b = 0;
        long n = 0;
        const HRESULT hr = buffer_->ReadBytes(&b, 1, &n, false);
        if (FAILED(hr)) return hr;
        ended_ = hr != kMoreData;
        c = n == 1 ? b : -1;
        if (n != 1) ended_ = true;
        return Status();
    }

    // Pushes back the character just read; it is then the message's next character again, so the
    // message goes on even when that character was its last.
    [[nodiscard]] HRESULT Unget()
    {
        RETURN_IF_FAILED(buffer_->UnreadChar());
        ended_ = false;
        return S_OK;
    }

    // Up to n bytes in one buffer read; `binary` bypasses the termination character. A short read means
    // the message ended. Binary reads may answer S_OK although the message goes on; the caller decides
    // from the counts where it matters.
    [[nodiscard]] HRESULT ReadRaw(BYTE* out, long n, long& actual, bool binary)
    {
        actual = 0;
        if (n <= 0) return Status();
        if (ended_) return E_UNEXPECTED;
        const HRESULT hr = binary ? buffer_->ReadBinary(out, n, &actual, false)
                                  : buffer_->ReadBytes(out, n, &actual, false);
        if (FAILED(hr)) return hr;
        if (actual < 0 || actual > n) return E_UNEXPECTED;  // a buffer must not claim more than it was given
        ended_ = hr != kMoreData || actual < n;
        return hr == kMoreData && actual == n ? kMoreData : S_OK;
    }

    // The data of a definite-length block: up to n bytes, read on past a stop at a terminator byte
    // (the header promised them) even when the message seemed to have ended there. Short only when
    // the message really ended.
    [[nodiscard]] HRESULT ReadBlock(BYTE* out, long n, long& actual)
    {
        actual = 0;
        if (n <= 0) return Status();
        const HRESULT hr = buffer_->ReadBlockData(out, n, &actual);
        if (FAILED(hr)) return hr;
        if (actual < 0 || actual > n) return E_UNEXPECTED;  // a buffer must not claim more than it was given
        ended_ = hr != kMoreData;
        return hr == kMoreData ? kMoreData : S_OK;
    }

    // After a binary read that answered S_OK while whole: the message may still go on.
    void Reopen() noexcept { ended_ = false; }

private:
    IIoBuffer* buffer_;
    bool ended_ = false;
};

} // namespace zk::fmt
