// The query a session sends to get back in step, as a test that reads the wire tells it apart from the
// commands under test: "*IDN?" and then "*ESE?" units, in one line.
#pragma once
#include <string_view>

namespace zk::test {

inline bool IsRecoveryQuery(std::string_view line)
{
    constexpr std::string_view kIdentity = "*IDN?";
    constexpr std::string_view kUnit = ";*ESE?";
    if (line.substr(0, kIdentity.size()) != kIdentity) return false;
    line.remove_prefix(kIdentity.size());
    if (line.empty()) return false;
    for (; !line.empty(); line.remove_prefix(kUnit.size()))
        if (line.substr(0, kUnit.size()) != kUnit) return false;
    return true;
}

} // namespace zk::test
