#include "trace/trace_options.h"
#include "base/cstr.h"

namespace zk {

namespace {

std::string_view Trim(std::string_view s) noexcept
{
    constexpr std::string_view kBlanks = " \t\r\n\f\v";
    const size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

} // namespace

bool ParseOptionBool(std::string_view text, bool* value) noexcept
{
    static constexpr struct { std::string_view word; bool value; } kWords[] = {
        {"true", true}, {"VI_TRUE", true}, {"1", true}, {"false", false}, {"VI_FALSE", false}, {"0", false},
    };
    text = Trim(text);
    for (const auto& w : kWords) {
        if (EqualsNoCase(text, w.word)) {
            *value = w.value;
            return true;
        }
    }
    return false;
}

bool ParseOptionCount(std::string_view text, int64_t max, int64_t* value) noexcept
{
    text = Trim(text);
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

    // The significant digits, without leading zeros, and the power of ten that scales them.
    char digits[40];
    size_t count = 0;
    bool sawDigit = false, overflow = false;
    int64_t scale = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        sawDigit = true;
        if (count == 0 && text[i] == '0') continue;
        if (count < sizeof digits) digits[count++] = text[i]; else { overflow = true; ++scale; }
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && IsDigit(text[i]); ++i) {
            sawDigit = true;
            if (count == 0 && text[i] == '0') { --scale; continue; }
            if (count < sizeof digits) { digits[count++] = text[i]; --scale; }
            else if (text[i] != '0') return false;  // more precision than any whole count can need
        }
    }
    if (!sawDigit) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
        if (i >= text.size() || !IsDigit(text[i])) return false;
        int64_t exponent = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i)
            if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
        scale += expNegative ? -exponent : exponent;
    }
    if (i != text.size()) return false;

    if (count == 0) {  // zero in any spelling, "-0" included
        *value = 0;
        return max >= 0;
    }
    // A negative scale must only drop trailing zeros, or the value is not whole.
    while (scale < 0 && count > 0 && digits[count - 1] == '0') { --count; ++scale; }
    if (scale < 0 || overflow || negative) return false;
    if (count + static_cast<uint64_t>(scale) > 18) return false;  // beyond any limit we keep
    int64_t v = 0;
    for (size_t k = 0; k < count; ++k) v = v * 10 + (digits[k] - '0');
    for (int64_t k = 0; k < scale; ++k) v *= 10;
    if (v > max) return false;
    *value = v;
    return true;
}

} // namespace zk
