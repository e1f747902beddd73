// Number text is collected into a small stack buffer under a state machine and converted with the
// locale-free routines of number_text. A decimal integer item reads real text too: "1.5E2" into an
// integer is 150, "1.5" is refused, so an instrument answering in real form never yields a silently
// truncated value.
#include "format/scan_number.h"
#include "format/number_text.h"
#include <cmath>
#include <limits>
#include <type_traits>

namespace zk::fmt {
namespace {

bool IsSpace(int c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }
// A control character that is no white space: where a number stops at one, the reply is garbage
// ("2", NUL, "5.5" is no 2).
bool IsControl(int c) noexcept { return (c >= 0 && c < 0x20 && !IsSpace(c)) || c == 0x7F; }
bool IsDecimal(int c) noexcept { return c >= '0' && c <= '9'; }

bool IsDigitOfRadix(int c, int radix) noexcept
{
    switch (radix) {
    case 2: return c == '0' || c == '1';
    case 8: return c >= '0' && c <= '7';
    case 10: return IsDecimal(c);
    case 16: return IsDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    default: return false;
    }
}

// Number text: longer than any sensible number; a reply that goes on past it is malformed.
class NumberText {
public:
    bool Add(int c) noexcept
    {
        if (size_ == sizeof text_) return false;
        text_[size_++] = static_cast<char>(c);
        return true;
    }
    std::string_view view() const noexcept { return {text_, size_}; }

private:
    char text_[128];
    size_t size_ = 0;
};

template <typename T>
bool Store(std::string_view text, int radix, T& value) noexcept
{
    if constexpr (std::is_floating_point_v<T>) {
        double d;
        if (radix == 10) {
            if (!TextToDouble(text, d)) return false;
        } else {
            // The radix forms hold integers; as reals they must fit the 32-bit integer they stand for.
            int64_t i;
            if (!TextToInt64(text, radix, i) || i >= INT32_MAX || i <= INT32_MIN) return false;
            d = static_cast<double>(i);
        }
        if constexpr (std::is_same_v<T, float>) {
            const double m = std::fabs(d);
            if (m > 3.4028234663852886e38) return false;
            if (m > 2.2250738585072014e-308 && m < 1.1754943508222875e-38) return false;  // would underflow
        }
        value = static_cast<T>(d);
        return true;
    } else {
        int64_t i;
        if (!TextToInt64(text, radix, i)) return false;
        if (i < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
            i > static_cast<int64_t>(std::numeric_limits<T>::max()))
            return false;
        value = static_cast<T>(i);
        return true;
    }
}

// Pushes back the character c that stopped a number, unless it ended the message.
HRESULT Stop(ScanSource& src, int c)
{
    if (IsControl(c)) return E_UNEXPECTED;
    RETURN_IF_FAILED(src.Unget());
    return src.Status();
}

// Decimal text under the real-number state machine: sign, digits, point, exponent.
HRESULT ReadDecimalText(ScanSource& src, uint32_t width, NumberText& text)
{
    enum { kStart, kInteger, kFraction, kExponentMark, kExponent } state = kStart;
    uint32_t taken = 0;
    for (;;) {
        if (width && taken == width) return src.Status();
        int c;
        const HRESULT hr = src.Get(c);
        if (FAILED(hr)) return hr;
        if (c < 0) return hr;
        bool take = false;
        switch (state) {
        case kStart:
            if (IsSpace(c)) {
                if (src.Ended()) return hr;
                continue;
            }
            if (c == '+' || c == '-' || IsDecimal(c)) take = true, state = kInteger;
            else if (c == '.') take = true, state = kFraction;
            break;
        case kInteger:
            if (IsDecimal(c)) take = true;
            else if (c == '.') take = true, state = kFraction;
            else if (c == 'e' || c == 'E') take = true, state = kExponentMark;
            break;
        case kFraction:
            if (IsDecimal(c)) take = true;
            else if (c == 'e' || c == 'E') take = true, state = kExponentMark;
            break;
        case kExponentMark:
            if (c == '+' || c == '-' || IsDecimal(c)) take = true, state = kExponent;
            break;
        case kExponent:
            take = IsDecimal(c);
            break;
        }
        if (!take) return Stop(src, c);
        if (!text.Add(c)) return E_UNEXPECTED;
        ++taken;
        if (src.Ended()) return hr;
    }
}

// "x" and "o" integers: sign, "0x" (hexadecimal only), digits of the radix.
HRESULT ReadRadixText(ScanSource& src, int radix, uint32_t width, NumberText& text)
{
    int c;
    HRESULT hr;
    do {
        hr = src.Get(c);
        if (FAILED(hr)) return hr;
        if (c < 0) return hr;
    } while (IsSpace(c) && !src.Ended());
    uint32_t taken = 0;
    const auto take = [&]() -> bool {
        ++taken;
        return text.Add(c);
    };
    const auto next = [&]() -> HRESULT {
        // The number needs another character: after the end of the message there is none.
        if (src.Ended()) return E_UNEXPECTED;
        hr = src.Get(c);
        if (SUCCEEDED(hr) && c < 0) return E_UNEXPECTED;
        return hr;
    };
    if (c == '+' || c == '-') {
        if (width == 1 || !take()) return E_UNEXPECTED;
        RETURN_IF_FAILED(next());
        if (!IsDigitOfRadix(c, radix)) return E_UNEXPECTED;
    }
    if (radix == 16 && c == '0' && !src.Ended() && (!width || taken + 1 < width)) {
        if (!take()) return E_UNEXPECTED;
        RETURN_IF_FAILED(next());
        if (c == 'x' || c == 'X') {
            if (!take() || (width && taken == width)) return E_UNEXPECTED;
            RETURN_IF_FAILED(next());
            if (!IsDigitOfRadix(c, radix)) return E_UNEXPECTED;
        }
    }
    while (IsDigitOfRadix(c, radix)) {
        if (!take()) return E_UNEXPECTED;
        if (src.Ended() || (width && taken == width)) return src.Status();
        hr = src.Get(c);
        if (FAILED(hr)) return hr;
        if (c < 0) return hr;
    }
    return Stop(src, c);
}

// "#H", "#Q", "#B": white space, "#", the letter (exact case), then digits of the radix.
HRESULT ReadPrefixedText(ScanSource& src, char letter, int radix, NumberText& text)
{
    int c;
    HRESULT hr;
    do {
        hr = src.Get(c);
        if (FAILED(hr)) return hr;
    } while (c >= 0 && IsSpace(c) && !src.Ended());
    if (c != '#' || src.Ended()) return E_UNEXPECTED;
    RETURN_IF_FAILED(src.Get(c));
    if (c != letter || src.Ended()) return E_UNEXPECTED;
    for (;;) {
        hr = src.Get(c);
        if (FAILED(hr)) return hr;
        if (c < 0) return hr;
        if (!IsDigitOfRadix(c, radix)) return Stop(src, c);
        if (!text.Add(c)) return E_UNEXPECTED;
        if (src.Ended()) return hr;
    }
}

} // namespace

template <typename T>
HRESULT ReadNumber(ScanSource& src, const FormatSpec& spec, uint32_t width, T& value)
{
    NumberText text;
    int radix = 10;
    HRESULT hr;
    switch (spec.modifier) {
    case 'H': radix = 16; hr = ReadPrefixedText(src, 'H', 16, text); break;
    case 'Q': radix = 8; hr = ReadPrefixedText(src, 'Q', 8, text); break;
    case 'B': radix = 2; hr = ReadPrefixedText(src, 'B', 2, text); break;
    case '1': case '2': case '3': hr = ReadDecimalText(src, width, text); break;
    default:
        if (!std::is_floating_point_v<T> && (spec.conv == 'x' || spec.conv == 'o')) {
            radix = spec.conv == 'x' ? 16 : 8;
            hr = ReadRadixText(src, radix, width, text);
        } else {
            hr = ReadDecimalText(src, width, text);
        }
        break;
    }
    if (FAILED(hr)) return hr;
    T parsed{};
    if (!Store(text.view(), radix, parsed)) return E_UNEXPECTED;
    value = parsed;
    return hr;
}

template HRESULT ReadNumber<BYTE>(ScanSource&, const FormatSpec&, uint32_t, BYTE&);
template HRESULT ReadNumber<short>(ScanSource&, const FormatSpec&, uint32_t, short&);
template HRESULT ReadNumber<long>(ScanSource&, const FormatSpec&, uint32_t, long&);
template HRESULT ReadNumber<LONGLONG>(ScanSource&, const FormatSpec&, uint32_t, LONGLONG&);
template HRESULT ReadNumber<float>(ScanSource&, const FormatSpec&, uint32_t, float&);
template HRESULT ReadNumber<double>(ScanSource&, const FormatSpec&, uint32_t, double&);

} // namespace zk::fmt
