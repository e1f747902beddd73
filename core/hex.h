// Hexadecimal-coded 32-bit values as some measurement replies carry them ("0A1B2C3D").
#pragma once
#include <cstdint>
#include <string_view>

namespace zk {

// Reads exactly eight hexadecimal digits (either case), the first pair the most significant byte.
// The out value is 0 first and keeps the bytes converted before a character that is no digit;
// false then, and false for text shorter than eight characters (nothing past its end is read).
[[nodiscard]] inline bool ParseHex32(std::string_view text, uint32_t* value) noexcept
{
    *value = 0;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t pair = 0; pair < 4; ++pair) {
        if (text.size() < 2 * pair + 2) return false;
        const int hi = digit(text[2 * pair]);
        if (hi < 0) return false;
        const int lo = digit(text[2 * pair + 1]);
        if (lo < 0) return false;
        *value |= static_cast<uint32_t>(hi * 16 + lo) << (8 * (3 - pair));
    }
    return true;
}

} // namespace zk
