// The command text writer: an IIoBuffer over a caller's string. Flushing a string does nothing, so
// the flushAndEnd arguments are ignored; every read and buffer-management operation is refused.
#include "format/formatted_io.h"
#include "base/hresult.h"
#include "base/textconv.h"
#include <cstring>

namespace zk {

using W = CFormattedIo::CCStringWriter;

HRESULT W::ReadChar(char*) { return E_NOTIMPL; }
HRESULT W::ReadToBstr(BSTR*, long, bool) { return E_NOTIMPL; }
HRESULT W::ReadToSafeArray(SAFEARRAY**, long, bool) { return E_NOTIMPL; }
HRESULT W::ReadBytes(BYTE*, long, long*, bool) { return E_NOTIMPL; }
HRESULT W::Read(BYTE*, long, long*, bool) { return E_NOTIMPL; }
HRESULT W::UnreadChar() { return E_NOTIMPL; }
HRESULT W::ReadBinary(BYTE*, long, long*, bool) { return E_NOTIMPL; }

HRESULT W::WriteChar(char c, bool flushAndEnd)
{
    return Write(reinterpret_cast<const BYTE*>(&c), 1, nullptr, flushAndEnd);
}

HRESULT W::WriteBstr(BSTR text, long* actual, bool flushAndEnd)
{
    const CStrA narrow = AFromBstr(text);
    return Write(reinterpret_cast<const BYTE*>(narrow.c_str()), static_cast<long>(narrow.size()), actual,
                 flushAndEnd);
}

HRESULT W::WriteSafeArray(SAFEARRAY* psa, long count, long* actual, bool flushAndEnd)
{
    RETURN_HR_IF_NULL(E_INVALIDARG, psa);
    void* data = nullptr;
    RETURN_IF_FAILED(SafeArrayAccessData(psa, &data));
    const HRESULT hr = Write(static_cast<const BYTE*>(data), count, actual, flushAndEnd);
    const HRESULT unlock = SafeArrayUnaccessData(psa);
    return FAILED(hr) ? hr : unlock;
}

HRESULT W::WriteText(const char* text, long* actual, bool flushAndEnd)
{
    RETURN_HR_IF_NULL(E_INVALIDARG, text);
    return Write(reinterpret_cast<const BYTE*>(text), static_cast<long>(std::strlen(text)), actual, flushAndEnd);
}

HRESULT W::Write(const BYTE* pBuf, long count, long* actual, bool)
{
    RETURN_HR_IF(E_POINTER, count > 0 && !pBuf);
    RETURN_HR_IF(E_INVALIDARG, count < 0 || !target_);
    if (count > 0) target_->Append(reinterpret_cast<const char*>(pBuf), static_cast<size_t>(count));
    if (actual) *actual = count;
    return S_OK;
}

HRESULT W::FlushRead() { return E_NOTIMPL; }
HRESULT W::FlushWrite(bool) { return S_OK; }
HRESULT W::SetBufferSize(long, long) { return E_NOTIMPL; }
HRESULT W::GetReadBufferSize(long*) { return E_NOTIMPL; }
HRESULT W::GetWriteBufferSize(long*) { return E_NOTIMPL; }
bool W::GetInstrumentBigEndian() { return false; }
void W::SetInstrumentBigEndian(bool) {}

} // namespace zk
