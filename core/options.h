// The IVI options of a session and the option string of Initialize.
#pragma once
#include "base/cstr.h"
#include "base/hashmap.h"
#include <string_view>
#include <utility>
#include <vector>

namespace zk {

struct OptionFlags {
    bool cache = true;
    bool interchangeCheck = false;
    bool queryInstrumentStatus = false;
    bool rangeCheck = true;
    bool recordCoercions = false;
    bool simulate = false;
};

// The pairs of one part of an option string, in the order they are written. The grammar: pairs are
// separated by commas; a pair is a name of one or more characters other than "," and "=", an "=",
// and a value of the same kind; both lose surrounding white space. Text that forms no pair (no "=",
// an empty name or value, what follows a second "=") is skipped silently. A later pair with the same
// name replaces the earlier one in the maps that the caller fills.
std::vector<std::pair<CStrA, CStrA>> SplitOptionPairs(std::string_view text);

// "true", "VI_TRUE", "1" / "false", "VI_FALSE", "0", ignoring case; false when it is none of them.
bool ParseOptionBool(std::string_view value, bool& out) noexcept;

// The option string split at its DriverSetup keyword ("DRIVERSETUP=" in any case, or the keyword, blanks
// and "="). hasDriverSetup false: the whole string is the IVI part.
struct SplitOptionString {
    std::string_view iviPart;
    bool hasDriverSetup = false;
    std::string_view driverSetup;
};
SplitOptionString SplitAtDriverSetup(std::string_view options) noexcept;

std::string_view TrimBlanks(std::string_view s) noexcept;
CStrA LowerAscii(std::string_view s);
// A decimal integer from the leading characters (optional sign, digits); 0 when there are none.
long LeadingInteger(std::string_view s) noexcept;

} // namespace zk
