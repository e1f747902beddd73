#include "format/formatted_io.h"

namespace zk {

HRESULT CFormattedIo::VPrintf(IIoBuffer*, IEnumFormatter*, std::string_view, va_list) { return E_NOTIMPL; }
HRESULT CFormattedIo::VScanf(IIoBuffer*, IEnumFormatter*, std::string_view, va_list*) { return E_NOTIMPL; }

HRESULT CFormattedIo::Printf(IIoBuffer* buffer, IEnumFormatter* formatter, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const HRESULT hr = VPrintf(buffer, formatter, format, args);
    va_end(args);
    return hr;
}

HRESULT CFormattedIo::Scanf(IIoBuffer* buffer, IEnumFormatter* formatter, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const HRESULT hr = VScanf(buffer, formatter, format, &args);
    va_end(args);
    return hr;
}

HRESULT CFormattedIo::Sprintf(CStrA& out, IEnumFormatter* formatter, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const HRESULT hr = VSprintf(out, formatter, format, args);
    va_end(args);
    return hr;
}

HRESULT CFormattedIo::VSprintf(CStrA& out, IEnumFormatter* formatter, std::string_view format, va_list args)
{
    CCStringWriter writer(&out);
    return VPrintf(&writer, formatter, format, args);
}

bool IsValidInstrumentName(std::string_view) noexcept { return false; }
HRESULT CheckPrintfFormat(std::string_view) noexcept { return E_NOTIMPL; }
HRESULT CheckScanfFormat(std::string_view) noexcept { return E_NOTIMPL; }

} // namespace zk
