// The query a session sends to get back in step, as a test that reads the wire tells it apart from the
// commands under test: "*IDN?" and then "*ESE?" and "*SRE?" in turn, in one line.
#pragma once
#include <string_view>

namespace zk::test {

inline bool IsRecoveryQuery(std::string_view line)
{
    constexpr std::string_view kIdentity = "*IDN?";
    if (line.substr(0, kIdentity.size()) != kIdentity) return false;
    line.remove_prefix(kIdentity.size());
    if (line.empty()) return false;
    for (bool ese = true; !line.empty(); ese = !ese) {
        const std::string_view unit = ese ? ";*ESE?" : ";*SRE?";
        if (line.substr(0, unit.size()) != unit) return false;
        line.remove_prefix(unit.size());
    }
    return true;
}

} // namespace zk::test
