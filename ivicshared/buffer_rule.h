// The IVI-C string buffer rule, shared by the stand-in's GetError and the driver's C layer:
// a null buffer or size 0 asks for the size (text length + 1, nothing written); a negative size or a
// buffer that holds the text and its NUL gets the whole text and 0; a shorter buffer gets the first
// size - 1 bytes and a NUL, and the result is the size that would have held the whole text.
#pragma once
#include "ivicshared/vi_types.h"
#include <climits>
#include <cstring>
#include <string_view>

namespace zk::ivic {

inline ViInt32 CopyTextToBuffer(std::string_view text, ViChar* buffer, ViInt32 size) noexcept
{
    // A text longer than a ViInt32 can count reports the largest size it can.
    const ViInt32 needed = text.size() < static_cast<size_t>(LONG_MAX) ? static_cast<ViInt32>(text.size() + 1) : LONG_MAX;
    if (!buffer || size == 0) return needed;
    if (size < 0 || needed <= size) {
        std::memcpy(buffer, text.data(), text.size());
        buffer[text.size()] = '\0';
        return 0;
    }
    std::memcpy(buffer, text.data(), static_cast<size_t>(size - 1));
    buffer[size - 1] = '\0';
    return needed;
}

} // namespace zk::ivic
