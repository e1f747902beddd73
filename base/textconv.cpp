#include "base/textconv.h"
#include "base/hresult.h"
#include <climits>
#include <cwchar>

namespace zk {

BSTR BstrFromA(std::string_view text)
{
    if (text.size() > INT_MAX) ThrowHr(E_OUTOFMEMORY);
    const int n = text.empty() ? 0
        : MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (!text.empty() && n <= 0) ThrowHr(HRESULT_FROM_WIN32(GetLastError()));
    BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(n));
    if (!b) ThrowHr(E_OUTOFMEMORY);
    if (n) MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), b, n);
    b[n] = L'\0';
    return b;
}

HRESULT BstrFromA(std::string_view text, BSTR* out) noexcept
{
    if (!out) return E_POINTER;
    *out = nullptr;
    try {
        *out = BstrFromA(text);
        return S_OK;
    } CATCH_RETURN()
}

CStrA AFromWide(const wchar_t* text, size_t length)
{
    if (!text || length == 0) return {};
    if (length > INT_MAX) ThrowHr(E_OUTOFMEMORY);
    const int n = WideCharToMultiByte(CP_THREAD_ACP, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (n <= 0) ThrowHr(HRESULT_FROM_WIN32(GetLastError()));
    CStrA out;
    char* p = out.GetBufferSetLength(static_cast<size_t>(n));
    WideCharToMultiByte(CP_THREAD_ACP, 0, text, static_cast<int>(length), p, n, nullptr, nullptr);
    return out;
}

CStrA AFromBstr(BSTR text)
{
    // A BSTR knows its length and may hold embedded NULs; a plain wide string does not.
    return text ? AFromWide(text, SysStringLen(text)) : CStrA();
}

} // namespace zk
