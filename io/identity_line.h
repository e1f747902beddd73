// What an instrument's answer to the identity query ("*IDN?") looks like, and when two answers
// name the same instrument. IEEE 488.2 gives the answer four comma-separated fields (maker, model,
// serial number, firmware) of at most 72 characters; instruments pad fields, add fields and change
// the serial or firmware text, so only the maker and the model identify the instrument.
#pragma once
#include "base/cstr.h"
#include <cstddef>
#include <string_view>

namespace zk {

// The identity query of IEEE 488.2, the one query every instrument answers with its identity.
inline constexpr std::string_view kIdentityQuery = "*IDN?";
// The longest line the session examines as an identity answer, line ends included: far above the
// 72 characters of the standard, far below any reply worth reading twice.
inline constexpr size_t kMaxIdentityBytes = 256;

// Whether a line can be an identity answer: no control characters (tabs and trailing line ends
// aside), at least two fields in its first response unit, no quotes in the maker or the model (quoted
// text may follow them, a serial number written as a string), no number as the maker, and a name (a
// letter, and not a number like "1E3") as the maker or the model. A number, a list of numbers, an
// enumeration word, a string, an error-queue entry or answers joined by "," that begin with a number
// ("0,c17"), as late replies leave them, are none; so is one with the identity after a unit ("c7;ZK,1").
[[nodiscard]] bool IsIdentityShaped(std::string_view line) noexcept;

// Whether two identity answers name the same instrument: both shaped like one, with the same maker and
// model (blanks around them aside). Serial number, firmware and any further field may differ.
[[nodiscard]] bool SameInstrument(std::string_view answer, std::string_view other) noexcept;

// The units that follow the identity in a line, when each is a number: the answer to a line that asks the
// identity and then k number queries ("*IDN?;*ESE?" answers "<identity>;<number>") has k. 0 for any other
// line: no identity first, nothing after it, or a unit that is no number (split at ";" outside quotes).
[[nodiscard]] long NumbersAfterIdentity(std::string_view line) noexcept;

// The numbers in a line shaped like an identity whose answers an instrument joined with "," rather than ";"
// ("<identity>,0,0"): the fields after as many as `identity` has, each a number. 0 for any other line.
[[nodiscard]] long NumbersAfterIdentityByComma(std::string_view line, std::string_view identity) noexcept;

// The numbers joined to the identity in a line, by ";" or by "," (a sync line's shape); 0 for any other line.
[[nodiscard]] long NumbersJoinedToIdentity(std::string_view line, std::string_view identity) noexcept;
// Whether a line, its line ends aside, is one number: an answer to "*ESE?" on a line of its own.
[[nodiscard]] bool IsNumberLine(std::string_view line) noexcept;

// A line's first response unit (up to a ";" outside quoted text), without its line ends: the identity
// of an answer to "*IDN?;*ESE?".
[[nodiscard]] std::string_view FirstUnit(std::string_view line) noexcept;

// Whether a message holds more than one response unit: a ";" outside quoted text.
[[nodiscard]] bool HasUnitSeparator(std::string_view message) noexcept;

// Whether a message's text is the identity query alone (blanks and line ends aside, any case).
[[nodiscard]] bool IsIdentityQuery(std::string_view text) noexcept;

// A line from the instrument without the line ends after it.
[[nodiscard]] std::string_view WithoutLineEnds(std::string_view line) noexcept;

// A line from the instrument as a failure message quotes it: in single quotes, without its line
// ends, control characters as "?", cut after 80 characters ("...").
[[nodiscard]] CStrA QuotedLine(std::string_view line);

} // namespace zk
