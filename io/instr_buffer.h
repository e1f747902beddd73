// CInstrBuffer: the session's read and write buffers (4096 bytes each unless resized) over the
// session's unbuffered device interface.
//
// Write side: bytes wait until a message is ended (sent with END and the write terminator) or until
// more bytes need the room of a full buffer (the full buffer then goes out as a chunk without END).
// A full buffer is sent only when more bytes follow, so the last chunk of a message always leaves
// with END: a message that exactly fills the buffer is never left without its end. A send that
// fails drops what waited, and the next message starts with the write terminator alone: it must not go
// out glued to the rest of a failed one, which the instrument may hold.
//
// Read side: the device's message arrives in chunks; readers take it byte by byte or in blocks and
// never see a read terminator that ends the message. Once readers have taken the whole of a message,
// the buffer does not start another device read for them (that read would only wait for the
// timeout): the next message is read only after FlushRead, after a command went out, or after the
// session opened a new read with BeginRead. A definite-length block is the exception: its data is
// read to the length its header announced, and a read that stopped at a data byte equal to the
// read terminator (the termination character) does not end its message. When a new command goes
// out, what is left of the last message is dropped: a response answers the command before it only.
// A message whose first device read ends it is shown to the reply state first: an identity line that
// answers no query of the driver's is dropped and the next message read in its place (io/reply_state.h),
// within the time the read's first device read had: a dropped line never starts the wait again.
//
// Failures are reported through the driver's error reporter; device failures pass through unreported.
// The buffer has no lock: its session's callers serialise access.
#pragma once
#include "base/cstr.h"
#include "contracts/services.h"
#include "format/io_interfaces.h"
#include "io/clock.h"
#include <memory>

namespace zk {

class ReplyState;

// What the buffer asks of its session: the clock the session's waits count on, the I/O timeout of one
// device read (below 0: none; kKeepTimeout when unknown), a drop of what has reached the machine
// before the buffer ends a caller's line that asks (what arrived before it ends answers something
// else), and a failed read's description by the whole time it waited, when its last device read had
// only what was left of it.
class ISessionSide {
public:
    [[nodiscard]] virtual Millis NowMs() noexcept = 0;
    [[nodiscard]] virtual long ReadTimeoutMs() noexcept = 0;
    virtual void DropArrivedBeforeCallerLineEnds() noexcept = 0;
    [[nodiscard]] virtual HRESULT RedescribeTimeout(HRESULT hr, long wholeMs) noexcept = 0;

protected:
    ~ISessionSide() = default;
};

class CInstrBuffer final : public IIoBuffer {
public:
    static constexpr long kDefaultCapacity = 4096;
    // Chunk size of the device reads that discard the rest of a message.
    static constexpr long kDiscardChunk = 1000;
    // Largest capacity a resize accepts: far above any response the instruments send, and small
    // enough that a mistaken size cannot take the process's memory.
    static constexpr long kMaxCapacity = 64L * 1024 * 1024;

    // replies: the session's reply state, told of every message a device read ends or leaves; time:
    // the session's clock and timeout. Both outlive the buffer.
    CInstrBuffer(ILowLevelIo* owner, IErrorReporter* reporter, ReplyState& replies, ISessionSide& time,
                 const char* readTerminator, long readTerminatorLength, const char* writeTerminator,
                 long writeTerminatorLength);
    virtual ~CInstrBuffer();
    CInstrBuffer(const CInstrBuffer&) = delete;
    CInstrBuffer& operator=(const CInstrBuffer&) = delete;

    // False when the storage could not be allocated at construction; such a buffer refuses every
    // read and write with the allocation report.
    bool HasStorage() const noexcept { return readStorage_ && writeStorage_; }

    [[nodiscard]] HRESULT ReadChar(char* c) override;
    [[nodiscard]] HRESULT ReadToBstr(BSTR* pbstrBuf, long count, bool discardRest) override;
    [[nodiscard]] HRESULT ReadToSafeArray(SAFEARRAY** ppsaBuf, long count, bool discardRest) override;
    [[nodiscard]] HRESULT ReadBytes(BYTE* pBuf, long count, long* actual, bool discardRest) override;
    [[nodiscard]] HRESULT Read(BYTE* pBuf, long count, long* actual, bool discardRest) override;
    [[nodiscard]] HRESULT UnreadChar() override;
    [[nodiscard]] HRESULT ReadBinary(BYTE* pBuf, long count, long* actual, bool discardRest) override;
    [[nodiscard]] HRESULT WriteChar(char c, bool flushAndEnd) override;
    [[nodiscard]] HRESULT WriteBstr(BSTR text, long* actual, bool flushAndEnd) override;
    [[nodiscard]] HRESULT WriteSafeArray(SAFEARRAY* psa, long count, long* actual, bool flushAndEnd) override;
    [[nodiscard]] HRESULT WriteText(const char* text, long* actual, bool flushAndEnd) override;
    [[nodiscard]] HRESULT Write(const BYTE* pBuf, long count, long* actual, bool flushAndEnd) override;
    [[nodiscard]] HRESULT FlushRead() override;
    [[nodiscard]] HRESULT FlushWrite(bool sendEnd) override;
    [[nodiscard]] HRESULT SetBufferSize(long selector, long size) override;
    [[nodiscard]] HRESULT GetReadBufferSize(long* size) override;
    [[nodiscard]] HRESULT GetWriteBufferSize(long* size) override;
    bool GetInstrumentBigEndian() override { return bigEndian_; }
    void SetInstrumentBigEndian(bool bigEndian) override { bigEndian_ = bigEndian; }
    [[nodiscard]] HRESULT WriteBinary(const BYTE* pBuf, long count, long* actual, bool flushAndEnd) override;
    [[nodiscard]] HRESULT ReadBlockData(BYTE* pBuf, long count, long* actual) override;

    // The session's terminators changed. The write storage keeps room to append the terminator, so a
    // new write terminator resizes it (waiting bytes kept); on failure nothing changes.
    [[nodiscard]] HRESULT SetReadTerminator(const char* bytes, long length);
    [[nodiscard]] HRESULT SetWriteTerminator(const char* bytes, long length);

    // A session read operation starts: when the last message has been read to its end, the next
    // read fetches a new message. Unread bytes of the current message stay for this read.
    void BeginRead() noexcept;
    // Discards the response a session read is for, also when nothing of it has been read yet (a
    // plain FlushRead would then leave it waiting at the device for the next read to take).
    [[nodiscard]] HRESULT DiscardMessage();
    // Drops the bytes waiting to be sent, after a refused or failed write: nothing of that message may
    // go out in front of the next one. When part of the message has gone out already, its end is
    // sent so that the next message starts on a line of its own.
    void DiscardWrite() noexcept;

    // Drops what is left of the message being read, without a device read; the rest of a message the
    // device has not finished sending is owed.
    void DropReadSide() noexcept;
    // A caller's direct write left a message without its end: it is ended with the write terminator
    // alone, its bytes as they were, so that nothing of the driver's goes into it.
    [[nodiscard]] HRESULT EndCallerMessage();
    // A write of ours failed after part of its line may have gone (NoteFailedWrite, or a send of the
    // buffer's): the line is ended with the write terminator alone before anything else of ours goes,
    // so that the instrument never reads the next line onto the rest of it.
    [[nodiscard]] HRESULT EndOpenLine();
    void NoteFailedWrite() noexcept { lineOpen_ = true; }
    // Part of a message of ours has gone out without its end (a message longer than the buffer).
    [[nodiscard]] bool MidMessage() const noexcept { return messageOpen_; }
    // The device writes started so far: a write that failed before starting one sent nothing.
    [[nodiscard]] unsigned long DeviceWrites() const noexcept { return deviceWrites_; }

private:
    // Tests read what the write storage still holds after a call.
    friend class SessionBuffersTestAccess;
    using Storage = std::unique_ptr<BYTE[]>;

    [[nodiscard]] HRESULT Refill();
    // An identity line was all that came for a query of the driver's: the read fails saying so.
    [[nodiscard]] HRESULT IdentityForAnswer(const CStrA& line);
    // A device read ended the message: the reply owed has come whole.
    void NoteDeviceRead(HRESULT status) noexcept;
    void RecomputeAvailable() noexcept;
    void CopyOut(BYTE* dest, long n, bool limited) noexcept;
    void EmptyReadSide() noexcept;
    [[nodiscard]] bool MessageFullyRead() const noexcept { return eom_ && inMessage_ && available_ == 0; }
    // Whether a device read that ended the message with this byte may have stopped at the
    // termination character rather than at the message's end.
    [[nodiscard]] bool EndsAtTerminator(BYTE last) const noexcept
    {
        return !readTerminator_.empty() && static_cast<char>(last) == readTerminator_.view().back();
    }
    [[nodiscard]] HRESULT AppendBytes(const BYTE* pBuf, long count, long* actual, bool flushAndEnd, bool binary);
    [[nodiscard]] HRESULT SendWaiting(bool sendEnd);
    // The write terminator alone, with END; shortDetail is the I/O error's when the device took less.
    [[nodiscard]] HRESULT WriteLineEnd(const char* shortDetail);
    [[nodiscard]] HRESULT ResizeRead(long size);
    [[nodiscard]] HRESULT ResizeWrite(long size);
    [[nodiscard]] HRESULT ReportStorage(bool readSide, long size);
    [[nodiscard]] HRESULT CheckCount(const char* parameter, long count);

    ILowLevelIo* owner_;
    IErrorReporter* reporter_;
    ReplyState& replies_;
    ISessionSide& time_;
    unsigned long deviceWrites_ = 0;

    Storage readStorage_;
    long readCapacity_ = kDefaultCapacity;
    long remaining_ = 0;   // unread bytes, a trailing read terminator included
    long available_ = 0;   // unread bytes readers may take
    long position_ = 0;    // next unread byte
    long readFilled_ = 0;  // bytes of the read storage that device reads filled since it was last zeroed
    bool eom_ = true;      // the last device read ended the message
    // The buffer holds (or has held) part of the message being read, so once it ends no device read
    // may start until a new read begins.
    bool inMessage_ = false;
    // The last device read ended the message on a byte equal to the read terminator: outside a block
    // that is the message's end, inside a block's data it is data and the message goes on.
    bool endedAtTerminator_ = false;
    // Bytes of the hidden terminator consumed with the last byte read, so a push-back restores the
    // state before that read.
    long consumedTerminator_ = 0;

    Storage writeStorage_;           // write capacity + terminator length bytes
    long writeCapacity_ = kDefaultCapacity;
    long writeCount_ = 0;
    bool binaryTail_ = false;        // the waiting bytes end with binary data, never a terminator
    bool messageOpen_ = false;       // a chunk went out without END; the message still needs its end
    bool sentTailIsTerminator_ = false;  // that chunk's text ended with the write terminator
    bool lineOpen_ = false;          // a failed write may have left part of a line at the instrument

    CStrA readTerminator_;
    CStrA writeTerminator_;
    bool bigEndian_ = true;
};

} // namespace zk
