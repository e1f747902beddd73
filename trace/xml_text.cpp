#include "trace/xml_text.h"
#include "base/hresult.h"
#include <charconv>
#include <climits>
#include <vector>

namespace zk {

namespace {

void AppendUtf8(CStrA& out, char32_t c)
{
    char b[4];
    size_t n;
    if (c < 0x80) {
        b[0] = static_cast<char>(c);
        n = 1;
    } else if (c < 0x800) {
        b[0] = static_cast<char>(0xC0 | (c >> 6));
        b[1] = static_cast<char>(0x80 | (c & 0x3F));
        n = 2;
    } else if (c < 0x10000) {
        b[0] = static_cast<char>(0xE0 | (c >> 12));
        b[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        b[2] = static_cast<char>(0x80 | (c & 0x3F));
        n = 3;
    } else {
        b[0] = static_cast<char>(0xF0 | (c >> 18));
        b[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        b[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        b[3] = static_cast<char>(0x80 | (c & 0x3F));
        n = 4;
    }
    out.Append(b, n);
}

// One character of the value; returns false for the ones it does not handle (non-ASCII).
bool AppendAsciiEscaped(CStrA& out, char32_t c)
{
    switch (c) {
    case '&': out += "&amp;"; return true;
    case '<': out += "&lt;"; return true;
    case '>': out += "&gt;"; return true;
    case '"': out += "&quot;"; return true;
    case '\'': out += "&apos;"; return true;
    case '\t': out += "&#9;"; return true;
    case '\n': out += "&#10;"; return true;
    case '\r': out += "&#13;"; return true;
    default: break;
    }
    if (c < 0x20) {
        AppendUtf8(out, 0x2400 + c);
        return true;
    }
    if (c < 0x80) {
        out += static_cast<char>(c);
        return true;
    }
    return false;
}

constexpr char32_t kReplacement = 0xFFFD;

} // namespace

void AppendXmlEscaped(CStrA& out, const wchar_t* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        char32_t c = static_cast<char16_t>(text[i]);
        if (AppendAsciiEscaped(out, c)) continue;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length) {
            const char32_t low = static_cast<char16_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) c = kReplacement;
        AppendUtf8(out, c);
    }
}

void AppendXmlEscapedAnsi(CStrA& out, std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && AppendAsciiEscaped(out, static_cast<unsigned char>(text[i]))) ++i;
    if (i == text.size()) return;
    const std::string_view rest = text.substr(i);
    if (rest.size() > INT_MAX) ThrowHr(E_OUTOFMEMORY);
    const int n = MultiByteToWideChar(CP_THREAD_ACP, 0, rest.data(), static_cast<int>(rest.size()), nullptr, 0);
    if (n <= 0) ThrowHr(HRESULT_FROM_WIN32(GetLastError()));
    std::vector<wchar_t> wide(static_cast<size_t>(n));
    MultiByteToWideChar(CP_THREAD_ACP, 0, rest.data(), static_cast<int>(rest.size()), wide.data(), n);
    AppendXmlEscaped(out, wide.data(), wide.size());
}

BSTR BstrFromUtf8(std::string_view text)
{
    if (text.size() > INT_MAX) ThrowHr(E_OUTOFMEMORY);
    const int n = text.empty() ? 0
        : MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (!text.empty() && n <= 0) ThrowHr(HRESULT_FROM_WIN32(GetLastError()));
    BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(n));
    if (!b) ThrowHr(E_OUTOFMEMORY);
    if (n) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), b, n);
    b[n] = L'\0';
    return b;
}

namespace {

template <typename... A>
CStrA ToChars(A... args)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, args...);
    return CStrA(buf, static_cast<size_t>(r.ptr - buf));
}

} // namespace

CStrA FormatInt(int64_t value) { return ToChars(value); }
CStrA FormatUnsigned(uint64_t value) { return ToChars(value); }
CStrA FormatDouble15g(double value) { return ToChars(value, std::chars_format::general, 15); }
CStrA FormatExponent(double value) { return ToChars(value, std::chars_format::scientific, 6); }

CStrA FormatHResult(HRESULT hr)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    char buf[10] = {'0', 'x'};
    const auto v = static_cast<uint32_t>(hr);
    for (int i = 0; i < 8; ++i) buf[2 + i] = kHex[(v >> (28 - 4 * i)) & 0xF];
    return CStrA(buf, sizeof buf);
}

} // namespace zk
