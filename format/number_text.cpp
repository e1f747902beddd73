// printf-equivalent number conversions built on std::to_chars/from_chars, so neither the text on the
// wire nor its parsing depends on the process locale or the C runtime's printf (msvcrt writes
// three-digit exponents).
#include "format/number_text.h"
#include "base/hresult.h"
#include <charconv>
#include <cmath>
#include <limits>

namespace zk::fmt {

char* TextBuf::Reserve(size_t n)
{
    if (size_ + n > capacity_) {
        size_t capacity = capacity_ * 2;
        if (capacity < size_ + n) capacity = size_ + n;
        auto fresh = std::make_unique<char[]>(capacity + 1);  // throws bad_alloc: the caller's boundary maps it
        std::memcpy(fresh.get(), data_, size_ + 1);
        heap_ = std::move(fresh);
        data_ = heap_.get();
        capacity_ = capacity;
    }
    return data_ + size_;
}

namespace {

// Lays out sign/prefix, leading zeros and body in the field as printf does: "-" pads on the right,
// the zero flag pads between the sign and the digits (only where the caller allows it), otherwise
// blanks pad on the left.
void Pad(TextBuf& out, const NumberShape& shape, std::string_view sign, size_t zeros, std::string_view body,
         bool zeroPadAllowed)
{
    const size_t len = sign.size() + zeros + body.size();
    const size_t width = shape.width > 0 ? static_cast<size_t>(shape.width) : 0;
    const size_t fill = width > len ? width - len : 0;
    if (shape.minus) {
        out.Append(sign);
        out.Append('0', zeros);
        out.Append(body);
        out.Append(' ', fill);
    } else if (shape.zero && zeroPadAllowed) {
        out.Append(sign);
        out.Append('0', zeros + fill);
        out.Append(body);
    } else {
        out.Append(' ', fill);
        out.Append(sign);
        out.Append('0', zeros);
        out.Append(body);
    }
}

std::string_view SignOf(const NumberShape& shape, bool negative) noexcept
{
    if (negative) return "-";
    if (shape.plus) return "+";
    if (shape.space) return " ";
    return {};
}

size_t UnsignedDigits(char* buf, uint64_t mag, int base, bool upper) noexcept
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char tmp[64];
    size_t n = 0;
    do {
        tmp[n++] = digits[mag % static_cast<unsigned>(base)];
        mag /= static_cast<unsigned>(base);
    } while (mag);
    for (size_t k = 0; k < n; ++k) buf[k] = tmp[n - 1 - k];
    return n;
}

uint64_t MaskBits(int64_t value, int bits) noexcept
{
    const uint64_t u = static_cast<uint64_t>(value);
    return bits >= 64 ? u : u & ((uint64_t{1} << bits) - 1);
}

// Real to integer for the NR1 and radix forms: the nearest integer, halves upward, held to the
// signed 32-bit range (values beyond it have no meaning for these forms).
int64_t RoundHalfUp(double v) noexcept
{
    if (std::isnan(v)) return 0;
    const double r = std::floor(v + 0.5);
    if (r >= 2147483647.0) return 2147483647;
    if (r <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int64_t>(r);
}

void FormatBinary(TextBuf& out, const NumberShape& shape, uint64_t bits)
{
    char digits[64];
    const size_t n = UnsignedDigits(digits, bits, 2, false);
    const size_t precision = shape.precision > 0 ? static_cast<size_t>(shape.precision) : 0;
    const size_t zeros = precision > n ? precision - n : 0;
    const size_t len = 2 + zeros + n;
    const size_t width = shape.width > 0 ? static_cast<size_t>(shape.width) : 0;
    const size_t fill = width > len ? width - len : 0;
    if (shape.minus) {
        out.Append("#B");
        out.Append('0', zeros);
        out.Append({digits, n});
        out.Append(' ', fill);
    } else if (shape.zero && shape.precision < 0) {
        out.Append("#B");
        out.Append('0', zeros + fill);
        out.Append({digits, n});
    } else {
        out.Append(' ', fill);
        out.Append("#B");
        out.Append('0', zeros);
        out.Append({digits, n});
    }
}

// "#H"/"#Q" in a printf field: the prefix takes the place of up to two padding characters, so the
// field keeps its width where there is padding to give. A lone "0" is the value, not padding.
void PlacePrefix(TextBuf& out, const NumberShape& shape, std::string_view prefix, std::string_view t)
{
    if (shape.minus) {
        const size_t blank = t.find(' ');
        std::string_view digits = t.substr(0, blank);
        std::string_view padding = blank == std::string_view::npos ? std::string_view{} : t.substr(blank);
        padding.remove_prefix(padding.size() < 2 ? padding.size() : 2);
        out.Append(prefix);
        out.Append(digits);
        out.Append(padding);
    } else if (!t.empty() && t[0] == ' ') {
        size_t run = 0;
        while (run < t.size() && t[run] == ' ') ++run;
        const size_t keep = run > 2 ? run - 2 : 0;
        out.Append(' ', keep);
        out.Append(prefix);
        out.Append(t.substr(run));
    } else if (!t.empty() && t[0] == '0' && shape.precision < 0) {
        size_t run = 0;
        while (run < t.size() && t[run] == '0') ++run;
        size_t drop = run > 2 ? 2 : run;
        if (drop == t.size()) drop = t.size() - 1;
        out.Append(prefix);
        out.Append(t.substr(drop));
    } else if (!t.empty() && t[0] == '0') {
        const size_t precision = static_cast<size_t>(shape.precision);
        size_t drop = 0;
        while (drop < 2 && t.size() - drop > precision && t[drop] == '0' && t.size() - drop > 1) ++drop;
        out.Append(prefix);
        out.Append(t.substr(drop));
    } else {
        out.Append(prefix);
        out.Append(t);
    }
}

} // namespace

void FormatInteger(TextBuf& out, const NumberShape& shape, char conv, int64_t value, int bits)
{
    const bool isSigned = conv == 'd' || conv == 'i';
    bool negative = false;
    uint64_t mag;
    if (isSigned) {
        negative = value < 0;
        mag = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    } else {
        mag = MaskBits(value, bits);
    }
    const int base = conv == 'o' ? 8 : (conv == 'x' || conv == 'X') ? 16 : 10;
    char digits[64];
    size_t n = UnsignedDigits(digits, mag, base, conv == 'X');
    if (shape.precision == 0 && mag == 0) n = 0;  // printf: an explicit zero precision prints no digit
    const size_t precision = shape.precision > 0 ? static_cast<size_t>(shape.precision) : 0;
    const size_t zeros = precision > n ? precision - n : 0;
    Pad(out, shape, isSigned ? SignOf(shape, negative) : std::string_view{}, zeros, {digits, n},
        shape.precision < 0);
}

void FormatReal(TextBuf& out, const NumberShape& shape, char conv, double value)
{
    const bool upper = conv == 'E' || conv == 'G';
    const bool negative = std::signbit(value);
    const double mag = std::fabs(value);
    const int precision = shape.precision < 0 ? 6 : shape.precision;
    if (!std::isfinite(mag)) {
        const std::string_view body = std::isnan(mag) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        Pad(out, shape, SignOf(shape, negative && !std::isnan(mag)), 0, body, false);
        return;
    }
    const std::chars_format format = (conv == 'f') ? std::chars_format::fixed
                                     : (conv == 'e' || conv == 'E') ? std::chars_format::scientific
                                                                    : std::chars_format::general;
    // Fixed notation of a large double needs 309 digits before the point; the common precisions fit
    // on the stack, only long ones take the heap.
    char local[400];
    std::unique_ptr<char[]> heap;
    const size_t room = 330 + static_cast<size_t>(precision);
    char* first = local;
    if (room > sizeof local) {
        heap = std::make_unique<char[]>(room);
        first = heap.get();
    }
    const auto result = std::to_chars(first, first + room, mag, format, precision);
    if (result.ec != std::errc{}) ThrowHr(E_UNEXPECTED);  // cannot happen with the room reserved
    const size_t n = static_cast<size_t>(result.ptr - first);
    if (upper)
        for (size_t k = 0; k < n; ++k)
            if (first[k] == 'e') first[k] = 'E';
    Pad(out, shape, SignOf(shape, negative), 0, std::string_view(first, n), true);
}

void FormatModified(TextBuf& out, const NumberShape& shape, char modifier, int64_t intValue, double realValue,
                    bool isInteger, int bits)
{
    const double asReal = isInteger ? static_cast<double>(intValue) : realValue;
    const int64_t asInt = isInteger ? intValue : RoundHalfUp(realValue);
    const int radixBits = isInteger && bits == 64 ? 64 : 32;
    switch (modifier) {
    case '1': FormatInteger(out, shape, 'd', asInt, 64); return;
    case '2': FormatReal(out, shape, 'f', asReal); return;
    case '3': FormatReal(out, shape, 'E', asReal); return;
    case 'B': FormatBinary(out, shape, MaskBits(asInt, radixBits)); return;
    case 'H': case 'Q': {
        TextBuf t;
        FormatInteger(t, shape, modifier == 'H' ? 'X' : 'o', asInt, radixBits);
        PlacePrefix(out, shape, modifier == 'H' ? "#H" : "#Q", t.view());
        return;
    }
    default: ThrowHr(E_UNEXPECTED);
    }
}

namespace {

int DigitValue(char c) noexcept
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

} // namespace

bool TextToDouble(std::string_view text, double& value) noexcept
{
    std::string_view t = text;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    // from_chars takes no sign of its own here, and nothing but digits, point and exponent may follow.
    if (t.empty() || t.front() == '-' || t.front() == '+') return false;
    double v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow is refused; an underflow is a value too small for a double: zero.
        const size_t e = t.find_first_of("eE");
        if (e == std::string_view::npos || e + 1 >= t.size() || t[e + 1] != '-') return false;
        v = 0;
    } else if (r.ec != std::errc{}) {
        return false;
    } else {
        // A trailing exponent mark without digits ("1e", "1e+") adds nothing; anything else is garbage.
        std::string_view rest(r.ptr, static_cast<size_t>(t.data() + t.size() - r.ptr));
        if (!rest.empty() && (rest[0] == 'e' || rest[0] == 'E')) rest.remove_prefix(1);
        if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) rest.remove_prefix(1);
        if (!rest.empty()) return false;
    }
    if (!std::isfinite(v)) return false;
    value = negative ? -v : v;
    return true;
}

bool TextToInt64(std::string_view text, int radix, int64_t& value) noexcept
{
    std::string_view t = text;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    if (radix == 10 && t.find_first_of(".eE") != std::string_view::npos) {
        // A real where an integer is expected: its value when integral, else malformed.
        double d;
        if (!TextToDouble(t, d) || d != std::floor(d)) return false;
        if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return false;
        value = static_cast<int64_t>(d);
        return true;
    }
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    if (radix == 16 && t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.remove_prefix(2);
    if (t.empty()) return false;
    uint64_t mag = 0;
    for (char c : t) {
        const int d = DigitValue(c);
        if (d >= radix) return false;
        if (mag > (std::numeric_limits<uint64_t>::max() - static_cast<unsigned>(d)) / static_cast<unsigned>(radix))
            return false;
        mag = mag * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
    }
    if (negative) {
        if (mag > uint64_t{1} << 63) return false;
        value = static_cast<int64_t>(0 - mag);
    } else {
        if (mag > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
        value = static_cast<int64_t>(mag);
    }
    return true;
}

} // namespace zk::fmt
