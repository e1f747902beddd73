// Number text on the wire, in both directions, without the C library's locale: printf-style
// conversions (flags, width, precision; d i o u x X f e E g G), the IEEE 488.2 "#H" "#Q" "#B" forms,
// and the conversions from response text to typed values.
#pragma once
#include "format/format_token.h"
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace zk::fmt {

// Widths and precisions above this are refused: the field would only be padding, and a caller's
// "*" argument must not size an allocation.
inline constexpr int32_t kMaxFieldWidth = 1 << 20;

// A text under construction that lives on the stack while it is short (one converted item almost
// always is) and moves to the heap only for long padded fields. Always NUL-terminated.
class TextBuf {
public:
    TextBuf() noexcept { data_[0] = '\0'; }
    TextBuf(const TextBuf&) = delete;
    TextBuf& operator=(const TextBuf&) = delete;

    const char* c_str() const noexcept { return data_; }
    size_t size() const noexcept { return size_; }
    std::string_view view() const noexcept { return {data_, size_}; }
    void clear() noexcept { size_ = 0; data_[0] = '\0'; }

    // Room for n more characters; returns where they go. Commit(n) then makes them part of the text.
    char* Reserve(size_t n);
    void Commit(size_t n) noexcept { size_ += n; data_[size_] = '\0'; }
    void Append(std::string_view text)
    {
        std::memcpy(Reserve(text.size()), text.data(), text.size());
        Commit(text.size());
    }
    void Append(char c, size_t n = 1) { std::memset(Reserve(n), c, n); Commit(n); }

private:
    static constexpr size_t kInline = 320;
    char inline_[kInline];
    std::unique_ptr<char[]> heap_;
    char* data_ = inline_;
    size_t size_ = 0;
    size_t capacity_ = kInline - 1;
};

// The parts of a printf spec that shape one number: flags, width and precision (-1 when absent).
struct NumberShape {
    bool minus = false, plus = false, zero = false, space = false;
    int32_t width = -1, precision = -1;
};

// printf conversions of integers ('d' 'i' signed; 'o' 'u' 'x' 'X' of the unsigned bits) and of doubles
// ('f' 'e' 'E' 'g' 'G'), appended to out. `bits` is the value's width for the unsigned conversions.
void FormatInteger(TextBuf& out, const NumberShape& shape, char conv, int64_t value, int bits);
void FormatReal(TextBuf& out, const NumberShape& shape, char conv, double value);

// The "@" forms: NR1 ('1'), NR2 ('2'), NR3 ('3'), hexadecimal ('H'), octal ('Q'), binary ('B').
// An integer value is used as it is (`isInteger`), a real one is rounded half up for 1, H, Q and B.
void FormatModified(TextBuf& out, const NumberShape& shape, char modifier, int64_t intValue, double realValue,
                    bool isInteger, int bits);

// Response text to typed values. Each returns false for malformed text or a value outside the range.
// Decimal integer text may be written as a real ("1.5E2"): it is accepted when the value is integral.
bool TextToInt64(std::string_view text, int radix, int64_t& value) noexcept;
bool TextToDouble(std::string_view text, double& value) noexcept;

} // namespace zk::fmt
