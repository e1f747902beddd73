// The value rules of the trace keys of the driver setup, for the option parser: the boolean words and
// the counts. A count is read whole or refused: "1e6" is a million and "ten", "12abc" or "1.5" are
// no counts, so a typo can never turn into a limit of 0 or 1 behind the caller's back.
#pragma once
#include <cstdint>
#include <string_view>

namespace zk {

// "true", "VI_TRUE", "1" and "false", "VI_FALSE", "0", ignoring case and surrounding blanks.
[[nodiscard]] bool ParseOptionBool(std::string_view text, bool* value) noexcept;

// A non-negative whole number up to max in decimal, with optional sign, fraction and exponent as long
// as the value is whole ("2.5e3", "+10", "1E6"); surrounding blanks are ignored.
[[nodiscard]] bool ParseOptionCount(std::string_view text, int64_t max, int64_t* value) noexcept;

} // namespace zk
