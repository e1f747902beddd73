#include "io/instr_buffer.h"
#include "io/reply_state.h"
#include "io/identity_line.h"
#include "base/hresult.h"
#include "base/resource.h"
#include "base/textconv.h"
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <cwchar>
#include <new>

namespace zk {

namespace {

// Decimal text of a count for the report details; the locale plays no part.
void AppendLong(CStrA& out, long value)
{
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    out.Append(digits, static_cast<size_t>(r.ptr - digits));
}

CStrA CapacityDetail(bool readSide, long size)
{
    CStrA text(readSide ? "Couldn't allocate formatted I/O read buffer with a capacity of "
                        : "Couldn't allocate formatted I/O write buffer with a capacity of ");
    AppendLong(text, size);
    text += " bytes.";
    return text;
}

std::unique_ptr<BYTE[]> AllocateZeroed(long size) noexcept
{
    if (size < 0) return nullptr;
    return std::unique_ptr<BYTE[]>(new (std::nothrow) BYTE[static_cast<size_t>(size)]());
}

bool EndsWith(const BYTE* data, long count, const CStrA& tail) noexcept
{
    const long n = static_cast<long>(tail.size());
    return n > 0 && count >= n && std::memcmp(data + count - n, tail.c_str(), static_cast<size_t>(n)) == 0;
}

CStrA TerminatorCopy(const char* bytes, long length)
{
    return bytes && length > 0 ? CStrA(bytes, static_cast<size_t>(length)) : CStrA();
}

} // namespace

CInstrBuffer::CInstrBuffer(ILowLevelIo* owner, IErrorReporter* reporter, ReplyState& replies, ISessionSide& time,
                           const char* readTerminator, long readTerminatorLength, const char* writeTerminator,
                           long writeTerminatorLength)
    : owner_(owner), reporter_(reporter), replies_(replies), time_(time),
      readTerminator_(TerminatorCopy(readTerminator, readTerminatorLength)),
      writeTerminator_(TerminatorCopy(writeTerminator, writeTerminatorLength))
{
    readStorage_ = AllocateZeroed(readCapacity_);
    if (!readStorage_) (void)ReportStorage(true, readCapacity_);
    writeStorage_ = AllocateZeroed(writeCapacity_ + static_cast<long>(writeTerminator_.size()));
    if (!writeStorage_) (void)ReportStorage(false, writeCapacity_);
}

CInstrBuffer::~CInstrBuffer() = default;

HRESULT CInstrBuffer::ReportStorage(bool readSide, long size)
{
    return reporter_->ReportOutOfMemory(CapacityDetail(readSide, size));
}

HRESULT CInstrBuffer::CheckCount(const char* parameter, long count)
{
    return count < 0 ? reporter_->ReportCurrentInvalidLong(parameter, count, "%d", "") : S_OK;
}

// ---- read side -------------------------------------------------------------------------------

void CInstrBuffer::NoteDeviceRead(HRESULT status) noexcept
{
    if (SUCCEEDED(status) && status != kMoreData) replies_.MessageEnded();
}

void CInstrBuffer::RecomputeAvailable() noexcept
{
    const long t = static_cast<long>(readTerminator_.size());
    // Only a terminator that arrived whole in the message's last chunk is hidden.
    const bool hide = eom_ && t > 0 && remaining_ >= t
        && std::memcmp(readStorage_.get() + position_ + remaining_ - t, readTerminator_.c_str(),
                       static_cast<size_t>(t)) == 0;
    available_ = hide ? remaining_ - t : remaining_;
}

HRESULT CInstrBuffer::Refill()
{
    // Only a message's first read can hold a whole identity line to judge.
    const bool fresh = !inMessage_ || eom_;
    // The first device read waits the session's timeout; after a dropped line the next waits only
    // what is left of it.
    long timeout = kKeepTimeout;
    long whole = kKeepTimeout;  // the read's timeout, asked for once a line is dropped
    const Millis start = time_.NowMs();
    CStrA alone;  // an identity line that answers nothing owed: what came, unless a message follows it
    for (;;) {
        long got = 0;
        HRESULT hr = S_OK;
        if (alone.empty()) {
            hr = owner_->LowLevelReadNoPoll(readStorage_.get(), readCapacity_, &got, timeout);
        } else {
            // One byte first: a read that runs out hands back nothing of what it took, and one byte
            // cannot be part of a message lost with it.
            const long quiet = LookBehindMs(kAloneQuietMs, timeout);
            hr = owner_->LowLevelReadNoPoll(readStorage_.get(), 1, &got, quiet);
            if (FAILED(hr) || got <= 0) return IdentityForAnswer(alone);
            alone.Clear();  // it came on its own
            if (hr == kMoreData && readCapacity_ > 1) {
                long more = 0;
                hr = owner_->LowLevelReadNoPoll(readStorage_.get() + 1, readCapacity_ - 1, &more, timeout);
                got += std::clamp(more, 0L, readCapacity_ - 1);
                // Its first byte came: what this read fails to take comes as a message of its own.
                if (FAILED(hr)) replies_.RestOwed();
            }
        }
        if (FAILED(hr) && fresh && got <= 0) replies_.DriverReadTimedOut();  // no message began in the read's time
        if (FAILED(hr)) return timeout == kKeepTimeout || whole < 0 ? hr : time_.RedescribeTimeout(hr, whole);
        remaining_ = std::clamp(got, 0L, readCapacity_);  // the device layer never claims more than asked
        readFilled_ = std::max(readFilled_, remaining_);
        position_ = 0;
        consumedTerminator_ = 0;
        eom_ = hr != kMoreData;
        endedAtTerminator_ = eom_ && remaining_ > 0 && EndsAtTerminator(readStorage_[static_cast<size_t>(remaining_ - 1)]);
        inMessage_ = true;
        const std::string_view message(reinterpret_cast<const char*>(readStorage_.get()), static_cast<size_t>(remaining_));
        const ReplyState::Verdict verdict = fresh && eom_ ? replies_.DriverMessage(message) : ReplyState::Verdict::Take;
        if (verdict == ReplyState::Verdict::Take) {
            NoteDeviceRead(hr);
            RecomputeAvailable();
            return hr;
        }
        // No answer to this query: dropped, the reply still owed.
        if (verdict == ReplyState::Verdict::Alone) alone = CStrA(message);
        EmptyReadSide();
        if (whole == kKeepTimeout) whole = time_.ReadTimeoutMs();
        if (whole >= 0) timeout = std::max(MsUntil(time_.NowMs(), start + static_cast<Millis>(whole)), 0L);
    }
}

HRESULT CInstrBuffer::IdentityForAnswer(const CStrA& line)
{
    // The query's answer may still come: the session is out of step until it gets back in step.
    replies_.ReplyDidNotFit();
    CStrA detail("The instrument sent ");
    detail += QuotedLine(line.view());
    detail += ", a line that names the instrument as its identity does, where the answer to the query was expected.";
    return reporter_->ReportUnexpectedResponse(detail);
}

void CInstrBuffer::CopyOut(BYTE* dest, long n, bool limited) noexcept
{
    std::memcpy(dest, readStorage_.get() + position_, static_cast<size_t>(n));
    remaining_ -= n;
    available_ = std::max(0L, available_ - n);
    position_ += n;
    consumedTerminator_ = 0;
    const long t = static_cast<long>(readTerminator_.size());
    if (limited && eom_ && t > 0 && remaining_ == t
        && std::memcmp(readStorage_.get() + position_, readTerminator_.c_str(), static_cast<size_t>(t)) == 0) {
        position_ += t;
        remaining_ = 0;
        consumedTerminator_ = t;
    }
}

void CInstrBuffer::EmptyReadSide() noexcept
{
    if (readStorage_) std::memset(readStorage_.get(), 0, static_cast<size_t>(std::min(readFilled_, readCapacity_)));
    readFilled_ = 0;
    remaining_ = available_ = position_ = 0;
    consumedTerminator_ = 0;
    eom_ = true;
    endedAtTerminator_ = false;
    inMessage_ = false;
}

void CInstrBuffer::BeginRead() noexcept
{
    if (eom_ && available_ == 0) inMessage_ = false;
}

void CInstrBuffer::DropReadSide() noexcept
{
    if (inMessage_ && !eom_) replies_.MessageCut();
    if (readStorage_) EmptyReadSide();
}

HRESULT CInstrBuffer::DiscardMessage()
{
    if (!readStorage_) return ReportStorage(true, readCapacity_);
    if (!inMessage_ && available_ == 0) RETURN_IF_FAILED(Refill());
    return FlushRead();
}

HRESULT CInstrBuffer::Read(BYTE* pBuf, long count, long* actual, bool discardRest)
{
    if (actual) *actual = 0;
    if (!pBuf) return reporter_->ReportCurrentNullPointer("pBuf", "");
    RETURN_IF_FAILED(CheckCount("count", count));
    if (!readStorage_) return ReportStorage(true, readCapacity_);

    HRESULT status = S_OK;
    long copied = 0;
    // An empty buffer starts a device read, unless the message it held has been read to its end:
    // nothing more will come for it, and a device read would only wait for the timeout.
    if (count >= 1 && available_ == 0 && !MessageFullyRead()) status = Refill();
    while (SUCCEEDED(status)) {
        if (available_ > 0) {
            const long n = std::min(count - copied, available_);
            CopyOut(pBuf + copied, n, true);
            copied += n;
        }
        if (count - copied > available_ && !eom_) status = Refill();
        if (copied >= count || available_ == 0) break;
    }
    if (actual) *actual = copied;
    if (FAILED(status)) return status;
    if (discardRest) return FlushRead();
    return available_ > 0 || !eom_ ? kMoreData : S_OK;
}

HRESULT CInstrBuffer::ReadBytes(BYTE* pBuf, long count, long* actual, bool discardRest)
{
    return Read(pBuf, count, actual, discardRest);
}

HRESULT CInstrBuffer::ReadChar(char* c)
{
    long got = 0;
    const HRESULT hr = Read(reinterpret_cast<BYTE*>(c), 1, &got, false);
    if (FAILED(hr) || got == 1) return hr;
    // Nothing was left of the message: a caller without a count must not take *c for a character.
    *c = '\0';
    return E_UNEXPECTED;
}

HRESULT CInstrBuffer::UnreadChar()
{
    // The terminator hidden behind the last byte read was consumed with it; step back over it too so
    // that the state before that read returns and the pushed-back byte is read next.
    if (position_ - consumedTerminator_ <= 0)
        return reporter_->ReportOutOfMemory("Can't push character back into read buffer.  Buffer has not been read from.");
    position_ -= consumedTerminator_ + 1;
    remaining_ += consumedTerminator_ + 1;
    available_ += 1;
    consumedTerminator_ = 0;
    return S_OK;
}

HRESULT CInstrBuffer::ReadToBstr(BSTR* pbstrBuf, long count, bool discardRest)
{
    if (!pbstrBuf) return reporter_->ReportCurrentNullPointer("pbstrBuf", "");
    *pbstrBuf = nullptr;
    RETURN_IF_FAILED(CheckCount("count", count));
    std::unique_ptr<BYTE[]> temp(new (std::nothrow) BYTE[static_cast<size_t>(count) + 1]);
    if (!temp) return reporter_->ReportOutOfMemory("Could not allocate BSTR memory for Read.");
    long got = 0;
    const HRESULT hr = Read(temp.get(), count, &got, discardRest);
    if (FAILED(hr)) return hr;
    temp[static_cast<size_t>(got)] = 0;
    UniqueBstr text(SysAllocStringByteLen(reinterpret_cast<const char*>(temp.get()), static_cast<UINT>(got)));
    if (!text) return reporter_->ReportOutOfMemory("Could not allocate BSTR memory for Read.");
    *pbstrBuf = text.release();
    return hr;
}

HRESULT CInstrBuffer::ReadToSafeArray(SAFEARRAY** ppsaBuf, long count, bool discardRest)
{
    if (!ppsaBuf) return reporter_->ReportCurrentNullPointer("ppsaBuf", "");
    *ppsaBuf = nullptr;
    RETURN_IF_FAILED(CheckCount("count", count));
    SAFEARRAYBOUND bound{static_cast<ULONG>(count), 0};
    UniqueSafeArray array(SafeArrayCreate(VT_UI1, 1, &bound));
    if (!array) return reporter_->ReportOutOfMemory("Could not allocate SAFEARRAY memory for Read.");
    void* data = nullptr;
    RETURN_IF_FAILED(SafeArrayAccessData(array.get(), &data));
    long got = 0;
    const HRESULT hr = Read(static_cast<BYTE*>(data), count, &got, discardRest);
    const HRESULT unlock = SafeArrayUnaccessData(array.get());
    if (FAILED(hr)) return hr;
    RETURN_IF_FAILED(unlock);
    if (got < count) {
        bound.cElements = static_cast<ULONG>(got);
        RETURN_IF_FAILED(SafeArrayRedim(array.get(), &bound));
    }
    *ppsaBuf = array.release();
    return hr;
}

HRESULT CInstrBuffer::ReadBinary(BYTE* pBuf, long count, long* actual, bool discardRest)
{
    if (actual) *actual = 0;
    if (!pBuf) return reporter_->ReportCurrentNullPointer("pBuf", "");
    RETURN_IF_FAILED(CheckCount("count", count));
    if (!readStorage_) return ReportStorage(true, readCapacity_);

    consumedTerminator_ = 0;  // a push-back after this read steps back over data only
    bool termEnabled = false;
    RETURN_IF_FAILED(owner_->GetTerminationCharacterEnabled(&termEnabled));
    HRESULT first = S_OK;  // the first failure
    HRESULT last = S_OK;   // the status of the last step that ran
    if (termEnabled) first = owner_->SetTerminationCharacterEnabled(false);

    if (SUCCEEDED(first)) {
        // Buffered bytes are data here, a trailing read terminator included.
        const long fromBuffer = std::min(count, remaining_);
        if (fromBuffer > 0) CopyOut(pBuf, fromBuffer, false);
        const bool messageEnded = eom_ && inMessage_;
        long total = count;
        if (fromBuffer < count && !messageEnded) {
            long direct = 0;
            last = owner_->LowLevelReadNoPoll(pBuf + fromBuffer, count - fromBuffer, &direct, kKeepTimeout);
            if (FAILED(last)) {
                first = last;
                total = fromBuffer;
            } else {
                total = fromBuffer + std::clamp(direct, 0L, count - fromBuffer);
                eom_ = last != kMoreData;
                NoteDeviceRead(last);
                endedAtTerminator_ = eom_ && total > fromBuffer && EndsAtTerminator(pBuf[total - 1]);
                inMessage_ = true;
            }
        } else if (fromBuffer < count) {
            total = fromBuffer;  // the message ended inside the buffer; nothing more will come
        }
        if (actual) *actual = total;
        if (SUCCEEDED(first) && discardRest) {
            last = FlushRead();
            if (FAILED(last)) first = last;
        }
    }
    if (termEnabled) {
        const HRESULT restore = owner_->SetTerminationCharacterEnabled(true);
        if (SUCCEEDED(first)) return restore;
    }
    return FAILED(first) ? first : last;
}

HRESULT CInstrBuffer::ReadBlockData(BYTE* pBuf, long count, long* actual)
{
    if (actual) *actual = 0;
    if (!pBuf) return reporter_->ReportCurrentNullPointer("pBuf", "");
    RETURN_IF_FAILED(CheckCount("count", count));
    if (!readStorage_) return ReportStorage(true, readCapacity_);

    // A terminator hidden behind the header's last byte was the block's first data byte.
    position_ -= consumedTerminator_;
    remaining_ += consumedTerminator_;
    consumedTerminator_ = 0;

    bool termEnabled = false;
    RETURN_IF_FAILED(owner_->GetTerminationCharacterEnabled(&termEnabled));
    HRESULT first = termEnabled ? owner_->SetTerminationCharacterEnabled(false) : S_OK;
    long got = 0;
    if (SUCCEEDED(first)) {
        got = std::min(count, remaining_);
        if (got > 0) CopyOut(pBuf, got, false);
        // All of a message that stopped at a terminator byte went into the block: it goes on, and its
        // rest is owed again.
        if (remaining_ == 0 && endedAtTerminator_) {
            eom_ = endedAtTerminator_ = false;
            replies_.MessageCut();
        }
        // The rest straight from the device, with no termination character; a read that stops at a
        // terminator byte (a serial port ends reads there whatever the setting) is read on from.
        while (got < count && !(eom_ && inMessage_)) {
            long direct = 0;
            const HRESULT hr = owner_->LowLevelReadNoPoll(pBuf + got, count - got, &direct, kKeepTimeout);
            if (FAILED(hr)) {
                first = hr;
                break;
            }
            direct = std::clamp(direct, 0L, count - got);
            got += direct;
            inMessage_ = true;
            eom_ = hr != kMoreData && !(direct > 0 && EndsAtTerminator(pBuf[got - 1]));
            if (eom_) replies_.MessageEnded();
            endedAtTerminator_ = false;
            if (direct == 0) break;  // a device that delivers nothing cannot keep this loop going
        }
    }
    if (actual) *actual = got;
    if (termEnabled) {
        const HRESULT restore = owner_->SetTerminationCharacterEnabled(true);
        if (SUCCEEDED(first)) first = restore;
    }
    RETURN_IF_FAILED(first);
    return available_ > 0 || !eom_ ? kMoreData : S_OK;
}

HRESULT CInstrBuffer::FlushRead()
{
    HRESULT hr = S_OK;
    if (!eom_) {
        do {
            UniqueBstr chunk;
            hr = owner_->LowLevelReadStringNoPoll(chunk.put(), kDiscardChunk, kKeepTimeout);
            // A device that reports more data but delivers none would keep this loop going forever.
            if (hr == kMoreData && SysStringByteLen(chunk.get()) == 0) break;
        } while (hr == kMoreData);
        NoteDeviceRead(hr);
        if (FAILED(hr)) replies_.MessageCut();  // the rest may still be on its way
    }
    EmptyReadSide();
    return hr;
}

// ---- write side ------------------------------------------------------------------------------

HRESULT CInstrBuffer::AppendBytes(const BYTE* pBuf, long count, long* actual, bool flushAndEnd, bool binary)
{
    if (actual) *actual = 0;
    if (!pBuf) return reporter_->ReportCurrentNullPointer("pBuf", "");
    RETURN_IF_FAILED(CheckCount("count", count));
    if (!writeStorage_) return ReportStorage(false, writeCapacity_);

    HRESULT status = S_OK;
    long written = 0;
    while (written < count) {
        // A full buffer goes out only when more bytes need its room, so the last chunk of a message
        // is still here when the message is ended and leaves with END.
        if (writeCount_ == writeCapacity_) {
            status = FlushWrite(false);
            RETURN_IF_FAILED(status);
        }
        const long n = std::min(count - written, writeCapacity_ - writeCount_);
        std::memcpy(writeStorage_.get() + writeCount_, pBuf + written, static_cast<size_t>(n));
        writeCount_ += n;
        written += n;
        binaryTail_ = binary;
    }
    if (flushAndEnd) {
        status = FlushWrite(true);
        RETURN_IF_FAILED(status);
    }
    if (actual) *actual = written;
    return status;
}

HRESULT CInstrBuffer::Write(const BYTE* pBuf, long count, long* actual, bool flushAndEnd)
{
    return AppendBytes(pBuf, count, actual, flushAndEnd, false);
}

HRESULT CInstrBuffer::WriteBinary(const BYTE* pBuf, long count, long* actual, bool flushAndEnd)
{
    return AppendBytes(pBuf, count, actual, flushAndEnd, true);
}

HRESULT CInstrBuffer::WriteChar(char c, bool flushAndEnd)
{
    return Write(reinterpret_cast<const BYTE*>(&c), 1, nullptr, flushAndEnd);
}

HRESULT CInstrBuffer::WriteText(const char* text, long* actual, bool flushAndEnd)
{
    if (actual) *actual = 0;
    if (!text) return reporter_->ReportCurrentNullPointer("pBuf", "");
    const size_t n = std::strlen(text);
    if (n > static_cast<size_t>(LONG_MAX)) return reporter_->ReportCurrentInvalidValue("pBuf", "<Unknown Value>", "Text too long.");
    return Write(reinterpret_cast<const BYTE*>(text), static_cast<long>(n), actual, flushAndEnd);
}

HRESULT CInstrBuffer::WriteBstr(BSTR text, long* actual, bool flushAndEnd)
{
    if (actual) *actual = 0;
    try {
        const CStrA bytes = text ? AFromWide(text, std::wcslen(text)) : CStrA();
        if (bytes.size() > static_cast<size_t>(LONG_MAX))
            return reporter_->ReportCurrentInvalidValue("bstrBuf", "<Unknown Value>", "Text too long.");
        return Write(reinterpret_cast<const BYTE*>(bytes.c_str()), static_cast<long>(bytes.size()), actual,
                     flushAndEnd);
    } CATCH_RETURN()
}

HRESULT CInstrBuffer::WriteSafeArray(SAFEARRAY* psa, long count, long* actual, bool flushAndEnd)
{
    if (actual) *actual = 0;
    RETURN_IF_FAILED(ValidateSafeArray(psa, VT_UI1, reporter_));
    LONG upper = -1;
    RETURN_IF_FAILED(SafeArrayGetUBound(psa, 1, &upper));
    if (count < 0 || count > upper + 1)
        return reporter_->ReportCurrentInvalidLong("count", count, "%d", "Count exceeds the elements of the SAFEARRAY.");
    void* data = nullptr;
    RETURN_IF_FAILED(SafeArrayAccessData(psa, &data));
    const HRESULT hr = Write(static_cast<const BYTE*>(data), count, actual, flushAndEnd);
    const HRESULT unlock = SafeArrayUnaccessData(psa);
    return FAILED(hr) || FAILED(unlock) ? (FAILED(hr) ? hr : unlock) : hr;
}

HRESULT CInstrBuffer::SendWaiting(bool sendEnd)
{
    const long t = static_cast<long>(writeTerminator_.size());
    BYTE* data = writeStorage_.get();
    long total = writeCount_;
    if (total == 0) {
        // A chunk went out without END: the message still needs its end. With the terminator already
        // sent as its last text (or no terminator at all) there is nothing that could carry END.
        if (!(sendEnd && messageOpen_ && t > 0 && !sentTailIsTerminator_)) {
            if (sendEnd) messageOpen_ = false;
            return S_OK;
        }
    }

    if (!messageOpen_) {
        // A new message of ours: nothing of it goes into a line a failed write of ours or a caller's
        // direct write left open, and what is left of the last response answers nothing any more.
        RETURN_IF_FAILED(EndOpenLine());
        RETURN_IF_FAILED(EndCallerMessage());
        DropReadSide();
    }
    bool endWasEnabled = false;
    if (!sendEnd) {
        RETURN_IF_FAILED(owner_->GetSendEndEnabled(&endWasEnabled));
        if (endWasEnabled) {
            const HRESULT off = owner_->SetSendEndEnabled(false);
            if (FAILED(off)) {
                (void)owner_->SetSendEndEnabled(true);
                return off;
            }
        }
    }
    // Text that already ends with the terminator is not given a second one; data bytes that equal
    // it are data, and the terminator still follows them.
    const bool textEndsWithTerminator = !binaryTail_ && EndsWith(data, total, writeTerminator_);
    if (sendEnd && t > 0 && !textEndsWithTerminator) {
        std::memcpy(data + total, writeTerminator_.c_str(), static_cast<size_t>(t));
        total += t;
    }

    long sent = 0;
    ++deviceWrites_;
    HRESULT hr = owner_->LowLevelWriteNoPoll(data, total, &sent, kKeepTimeout);
    if (FAILED(hr)) {
        // What the device took of it is unknown: nothing more of this message goes out, and none of
        // it waits to go out in front of the next one; the line may be open at the instrument.
        messageOpen_ = false;
        lineOpen_ = true;
    } else {
        if (sent < total) {
            lineOpen_ = true;
            CStrA detail("Flush of formatted I/O write buffer only successfully sent ");
            AppendLong(detail, sent);
            detail += " of ";
            AppendLong(detail, total);
            detail += " bytes to the device.";
            hr = reporter_->ReportIoError(detail);
            messageOpen_ = false;
        } else {
            sentTailIsTerminator_ = sendEnd || textEndsWithTerminator;
            messageOpen_ = !sendEnd;
        }
    }
    std::memset(data, 0, static_cast<size_t>(writeCapacity_ + t));
    writeCount_ = 0;
    binaryTail_ = false;
    if (endWasEnabled) {
        const HRESULT on = owner_->SetSendEndEnabled(true);
        if (SUCCEEDED(hr)) return on;
    }
    return hr;
}

HRESULT CInstrBuffer::EndCallerMessage()
{
    if (!replies_.CallerMessageOpen()) return S_OK;
    // Inside a block's data a line end is data: the instrument would read ours as the caller's block.
    const long long blockLeft = replies_.CallerBlockBytesLeft();
    // The I/O error's insert is the failure beneath it, which its report takes off the thread: here no
    // device call failed, so the cause is reported first, for the insert to say it.
    if (blockLeft != 0) (void)reporter_->ReportError(E_FAIL, "A direct write left a block open");
    if (blockLeft == ProgramScan::kLengthUnread)
        return reporter_->ReportIoError("A direct write stopped inside the length of a block: the instrument waits for the "
                                        "rest of its length and its data. Finish the block with WriteBytes (ZelkorACPwr_viWrite in C) before the driver's next call.");
    if (blockLeft > 0) {
        CStrA detail("A direct write stopped inside a block: the instrument waits for ");
        AppendLong(detail, static_cast<long>(blockLeft));
        detail += blockLeft == 1 ? " more data byte" : " more data bytes";
        detail += ". Finish the block with WriteBytes (ZelkorACPwr_viWrite in C) before the driver's next call.";
        return reporter_->ReportIoError(detail);
    }
    // The instrument answers the caller's line only once it has its end.
    if (replies_.CallerLineAsks()) time_.DropArrivedBeforeCallerLineEnds();
    RETURN_IF_FAILED(WriteLineEnd("The end of a direct write's message could not be sent to the device."));
    replies_.CallerMessageEnded();
    return S_OK;
}

HRESULT CInstrBuffer::EndOpenLine()
{
    if (!lineOpen_) return S_OK;
    RETURN_IF_FAILED(WriteLineEnd("The end of a line a failed write left open could not be sent to the device."));
    lineOpen_ = false;
    return S_OK;
}

HRESULT CInstrBuffer::WriteLineEnd(const char* shortDetail)
{
    const long t = static_cast<long>(writeTerminator_.size());
    if (t == 0) return S_OK;
    // With END on, as every message of ours ends.
    bool endEnabled = true;
    RETURN_IF_FAILED(owner_->GetSendEndEnabled(&endEnabled));
    if (!endEnabled) RETURN_IF_FAILED(owner_->SetSendEndEnabled(true));
    ++deviceWrites_;
    long sent = 0;
    HRESULT hr = owner_->LowLevelWriteNoPoll(reinterpret_cast<const BYTE*>(writeTerminator_.c_str()), t, &sent, kKeepTimeout);
    if (!endEnabled) {
        const HRESULT off = owner_->SetSendEndEnabled(false);
        if (SUCCEEDED(hr)) hr = off;
    }
    RETURN_IF_FAILED(hr);
    if (sent < t) return reporter_->ReportIoError(shortDetail);
    return S_OK;
}

void CInstrBuffer::DiscardWrite() noexcept
{
    if (!writeStorage_) return;
    std::memset(writeStorage_.get(), 0, static_cast<size_t>(writeCount_));
    writeCount_ = 0;
    binaryTail_ = false;
    if (messageOpen_) (void)SendWaiting(true);
    messageOpen_ = false;
}

HRESULT CInstrBuffer::FlushWrite(bool sendEnd)
{
    if (!writeStorage_) return S_OK;  // nothing can be waiting
    const HRESULT hr = SendWaiting(sendEnd);
    // A failed send leaves nothing of its message to go out in front of the next one.
    if (FAILED(hr)) DiscardWrite();
    return hr;
}

// ---- sizes and terminators --------------------------------------------------------------------

HRESULT CInstrBuffer::ResizeRead(long size)
{
    if (size <= 0) return reporter_->ReportCurrentInvalidLong("size", size, "%d", "");
    Storage fresh = size <= kMaxCapacity ? AllocateZeroed(size) : nullptr;
    if (!fresh) return ReportStorage(true, size);
    RETURN_IF_FAILED(FlushRead());
    readStorage_ = std::move(fresh);
    readCapacity_ = size;
    EmptyReadSide();
    return S_OK;
}

HRESULT CInstrBuffer::ResizeWrite(long size)
{
    if (size <= 0) return reporter_->ReportCurrentInvalidLong("size", size, "%d", "");
    const long t = static_cast<long>(writeTerminator_.size());
    Storage fresh = size <= kMaxCapacity ? AllocateZeroed(size + t) : nullptr;
    if (!fresh) return ReportStorage(false, size);
    RETURN_IF_FAILED(FlushWrite(true));
    writeStorage_ = std::move(fresh);
    writeCapacity_ = size;
    writeCount_ = 0;
    binaryTail_ = false;
    return S_OK;
}

HRESULT CInstrBuffer::SetBufferSize(long selector, long size)
{
    switch (selector) {
    case 0: return ResizeRead(size);
    case 1: return ResizeWrite(size);
    case 2: RETURN_IF_FAILED(ResizeRead(size)); return ResizeWrite(size);
    default: return S_OK;
    }
}

HRESULT CInstrBuffer::GetReadBufferSize(long* size)
{
    if (!size) return E_POINTER;
    *size = readCapacity_;
    return S_OK;
}

HRESULT CInstrBuffer::GetWriteBufferSize(long* size)
{
    if (!size) return E_POINTER;
    *size = writeCapacity_;
    return S_OK;
}

HRESULT CInstrBuffer::SetReadTerminator(const char* bytes, long length)
{
    try {
        readTerminator_ = TerminatorCopy(bytes, length);
    } CATCH_RETURN()
    if (readStorage_) RecomputeAvailable();
    return S_OK;
}

HRESULT CInstrBuffer::SetWriteTerminator(const char* bytes, long length)
{
    try {
        CStrA terminator = TerminatorCopy(bytes, length);
        const long t = static_cast<long>(terminator.size());
        Storage fresh = writeCapacity_ <= LONG_MAX - t ? AllocateZeroed(writeCapacity_ + t) : nullptr;
        if (!fresh) return ReportStorage(false, writeCapacity_);
        if (writeStorage_) std::memcpy(fresh.get(), writeStorage_.get(), static_cast<size_t>(writeCount_));
        writeStorage_ = std::move(fresh);
        writeTerminator_ = std::move(terminator);
        return S_OK;
    } CATCH_RETURN()
}

} // namespace zk
