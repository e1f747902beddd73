#include "visacom/visa_status.h"
#include "base/error_object.h"
#include "base/resource.h"
#include <winsock2.h>
#include <oleauto.h>
#include <cstdarg>
#include <cstdio>
#include <iterator>

namespace zk::visa {

namespace {

void SetErrorText(REFIID iid, const char* text)
{
    wchar_t wide[1024];
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, static_cast<int>(std::size(wide)));
    if (n <= 0) wide[0] = L'\0';
    wide[std::size(wide) - 1] = L'\0';
    // A failure's code goes back whether or not its description could be attached.
    (void)SetThreadErrorObject({.iid = iid, .source = L"VISA.GlobalRM", .description = wide});
}

} // namespace

HRESULT Fail(HRESULT hr, REFIID iid, const char* format, ...)
{
    char text[768];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    SetErrorText(iid, text);
    return hr;
}

HRESULT FromSystemError(DWORD code, REFIID iid, const char* what)
{
    struct Row { DWORD code; HRESULT hr; const char* text; };
    static const Row rows[] = {
        {.code = WSAETIMEDOUT, .hr = kErrorTimeout, .text = "timed out"},
        {.code = WAIT_TIMEOUT, .hr = kErrorTimeout, .text = "timed out"},
        {.code = WSAECONNREFUSED, .hr = kErrorRsrcNotFound, .text = "connection refused"},
        {.code = WSAEHOSTUNREACH, .hr = kErrorRsrcNotFound, .text = "host unreachable"},
        {.code = WSAENETUNREACH, .hr = kErrorRsrcNotFound, .text = "network unreachable"},
        {.code = WSAHOST_NOT_FOUND, .hr = kErrorRsrcNotFound, .text = "host not found"},
        {.code = WSANO_DATA, .hr = kErrorRsrcNotFound, .text = "host has no address"},
        {.code = WSAECONNRESET, .hr = kErrorConnLost, .text = "connection reset by the device"},
        {.code = WSAECONNABORTED, .hr = kErrorConnLost, .text = "connection aborted"},
        {.code = WSAESHUTDOWN, .hr = kErrorConnLost, .text = "connection shut down"},
        {.code = WSAENOTCONN, .hr = kErrorConnLost, .text = "not connected"},
        {.code = ERROR_FILE_NOT_FOUND, .hr = kErrorRsrcNotFound, .text = "no such serial port"},
        {.code = ERROR_PATH_NOT_FOUND, .hr = kErrorRsrcNotFound, .text = "no such serial port"},
        {.code = ERROR_ACCESS_DENIED, .hr = kErrorRsrcLocked, .text = "serial port in use"},
    };
    for (const Row& row : rows)
        if (row.code == code) return Fail(row.hr, iid, "%s: %s (system error %lu).", what, row.text, code);
    return Fail(kErrorIo, iid, "%s: unexpected system error %lu.", what, code);
}

} // namespace zk::visa
