// The two interfaces every byte passes through between the formatting code and the device.
// IIoBuffer is what the formatted write and read engines and the typed session operations write into
// and read from (the instrument buffer, or the command text writer); ILowLevelIo is the unbuffered
// device beneath the instrument buffer (the I/O session).
//
// Reads return S_OK when the message is complete and nothing of it is left, and the more-data status
// when the message goes on. Counts are 32-bit signed.
#pragma once
#include "base/cstr.h"
#include <windows.h>
#include <oaidl.h>

namespace zk {

class IErrorReporter;

inline constexpr HRESULT kMoreData = 0x00040102;  // success: the current message goes on
inline constexpr long kKeepTimeout = -2;          // a timeout argument that keeps the session's timeout

class IIoBuffer {
public:
    [[nodiscard]] virtual HRESULT ReadChar(char* c) = 0;
    [[nodiscard]] virtual HRESULT ReadToBstr(BSTR* pbstrBuf, long count, bool discardRest) = 0;
    [[nodiscard]] virtual HRESULT ReadToSafeArray(SAFEARRAY** ppsaBuf, long count, bool discardRest) = 0;
    [[nodiscard]] virtual HRESULT ReadBytes(BYTE* pBuf, long count, long* actual, bool discardRest) = 0;
    [[nodiscard]] virtual HRESULT Read(BYTE* pBuf, long count, long* actual, bool discardRest) = 0;
    [[nodiscard]] virtual HRESULT UnreadChar() = 0;
    [[nodiscard]] virtual HRESULT ReadBinary(BYTE* pBuf, long count, long* actual, bool discardRest) = 0;
    [[nodiscard]] virtual HRESULT WriteChar(char c, bool flushAndEnd) = 0;
    [[nodiscard]] virtual HRESULT WriteBstr(BSTR text, long* actual, bool flushAndEnd) = 0;
    [[nodiscard]] virtual HRESULT WriteSafeArray(SAFEARRAY* psa, long count, long* actual, bool flushAndEnd) = 0;
    [[nodiscard]] virtual HRESULT WriteText(const char* text, long* actual, bool flushAndEnd) = 0;
    [[nodiscard]] virtual HRESULT Write(const BYTE* pBuf, long count, long* actual, bool flushAndEnd) = 0;
    [[nodiscard]] virtual HRESULT FlushRead() = 0;
    [[nodiscard]] virtual HRESULT FlushWrite(bool sendEnd) = 0;
    [[nodiscard]] virtual HRESULT SetBufferSize(long selector, long size) = 0;  // 0 read, 1 write, 2 both
    [[nodiscard]] virtual HRESULT GetReadBufferSize(long* size) = 0;
    [[nodiscard]] virtual HRESULT GetWriteBufferSize(long* size) = 0;
    virtual bool GetInstrumentBigEndian() = 0;
    virtual void SetInstrumentBigEndian(bool bigEndian) = 0;
    // Write for binary data (block and raw elements). A buffer that appends the write terminator
    // when a message ends must not take a data byte that happens to equal it for the terminator, so
    // it needs to know which bytes are data; buffers without a terminator need not care.
    [[nodiscard]] virtual HRESULT WriteBinary(const BYTE* pBuf, long count, long* actual, bool flushAndEnd)
    {
        return Write(pBuf, count, actual, flushAndEnd);
    }
    // Read for the data of a definite-length block: its header announced count bytes, and they are
    // read whatever they hold. A read that stopped at a data byte equal to the read terminator ends
    // nothing there (the termination character ends a message only outside a block); only the
    // message's real end stops the read short. Buffers that read whole messages need not care.
    [[nodiscard]] virtual HRESULT ReadBlockData(BYTE* pBuf, long count, long* actual)
    {
        return ReadBinary(pBuf, count, actual, false);
    }
protected:
    ~IIoBuffer() = default;
};

class ILowLevelIo {
public:
    [[nodiscard]] virtual HRESULT SetTerminationCharacterEnabled(bool enabled) = 0;
    [[nodiscard]] virtual HRESULT GetTerminationCharacterEnabled(bool* pbEnabled) = 0;
    [[nodiscard]] virtual HRESULT SetSendEndEnabled(bool enabled) = 0;
    [[nodiscard]] virtual HRESULT GetSendEndEnabled(bool* pbEnabled) = 0;
    [[nodiscard]] virtual HRESULT LowLevelRead(SAFEARRAY** ppsaBuf, long count, long timeout) = 0;
    [[nodiscard]] virtual HRESULT LowLevelRead(BYTE* pBuf, long count, long* actual, long timeout) = 0;
    [[nodiscard]] virtual HRESULT LowLevelReadNoPoll(SAFEARRAY** ppsaBuf, long count, long timeout) = 0;
    [[nodiscard]] virtual HRESULT LowLevelReadNoPoll(BYTE* pBuf, long count, long* actual, long timeout) = 0;
    [[nodiscard]] virtual HRESULT LowLevelReadString(BSTR* pbstrBuf, long count, long timeout) = 0;
    [[nodiscard]] virtual HRESULT LowLevelReadString(CStrA& buf, long count, long timeout) = 0;
    [[nodiscard]] virtual HRESULT LowLevelReadStringNoPoll(BSTR* pbstrBuf, long count, long timeout) = 0;
    [[nodiscard]] virtual HRESULT LowLevelReadStringNoPoll(CStrA& buf, long count, long timeout) = 0;
    [[nodiscard]] virtual HRESULT LowLevelWrite(SAFEARRAY* psaBuf, long count, long* actual, long timeout) = 0;
    [[nodiscard]] virtual HRESULT LowLevelWrite(const BYTE* pBuf, long count, long* actual, long timeout) = 0;
    [[nodiscard]] virtual HRESULT LowLevelWriteNoPoll(SAFEARRAY* psaBuf, long count, long* actual, long timeout) = 0;
    [[nodiscard]] virtual HRESULT LowLevelWriteNoPoll(const BYTE* pBuf, long count, long* actual, long timeout) = 0;
    [[nodiscard]] virtual HRESULT LowLevelWriteString(BSTR bstrBuf, long* actual, long timeout) = 0;
    [[nodiscard]] virtual HRESULT LowLevelWriteString(const CStrA& buf, long* actual, long timeout) = 0;
    [[nodiscard]] virtual HRESULT LowLevelWriteStringNoPoll(BSTR bstrBuf, long* actual, long timeout) = 0;
    [[nodiscard]] virtual HRESULT LowLevelWriteStringNoPoll(const CStrA& buf, long* actual, long timeout) = 0;
protected:
    ~ILowLevelIo() = default;
};

// The shape check of a safe-array argument: one dimension, lower bound 0, the expected element type
// (VT_NULL accepts any). Failures are reported through the reporter when there is one, naming the
// running member and the parameter (the I/O layers' own "psa", or a member's parameter).
[[nodiscard]] HRESULT ValidateSafeArray(SAFEARRAY* psa, VARTYPE expected, IErrorReporter* reporter, const char* parameter = "psa");

} // namespace zk
