#include "core/identification.h"
#include "core/options.h"
#include <algorithm>

namespace zk {

IdentificationFields SplitIdentification(std::string_view reply)
{
    IdentificationFields out;
    CStrA* const fields[] = {&out.manufacturer, &out.model, &out.serialNumber, &out.firmwareRevision};
    size_t start = 0;
    for (CStrA* field : fields) {
        if (start > reply.size()) break;
        size_t comma = reply.find(',', start);
        if (comma == std::string_view::npos) comma = reply.size();
        *field = CStrA(TrimBlanks(reply.substr(start, comma - start)));
        start = comma + 1;
    }
    out.model = CleanModel(out.model.view());
    return out;
}

CStrA CleanModel(std::string_view model)
{
    constexpr std::string_view kSuffix = " AC SOURCE";
    std::string_view m = TrimBlanks(model);
    if (m.size() >= kSuffix.size() && m.substr(m.size() - kSuffix.size()) == kSuffix)
        m.remove_suffix(kSuffix.size());
    return CStrA(TrimBlanks(m));
}

bool MatchesFamilyPattern(std::string_view m) noexcept
{
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (m.size() != 9 && m.size() != 10) return false;
    if (upper(m[0]) != 'O' || upper(m[1]) != 'R' || upper(m[2]) != 'V') return false;
    for (size_t i = 3; i < 7; ++i)
        if (!digit(m[i])) return false;
    if (upper(m[7]) != 'A' || m[8] < '1' || m[8] > '3') return false;
    return m.size() == 9 || upper(m[9]) == 'B';
}

} // namespace zk
