#include "core/identification.h"
#include "core/options.h"
#include <algorithm>

namespace zk {

namespace {

bool IsLetter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// A decimal number, exponent and all ("+1.5E+02"): its letter names nothing.
bool IsNumber(std::string_view text) noexcept
{
    text = TrimBlanks(text);
    size_t i = 0, digits = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    for (; i < text.size() && IsDigit(text[i]); ++i) ++digits;
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && IsDigit(text[i]); ++i) ++digits;
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        if (++i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (i == text.size() || !IsDigit(text[i])) return false;
        while (i < text.size() && IsDigit(text[i])) ++i;
    }
    return i == text.size();
}

bool IsName(std::string_view field) noexcept
{
    return std::any_of(field.begin(), field.end(), IsLetter) && !IsNumber(field);
}

} // namespace

bool IsIdentificationShaped(std::string_view reply) noexcept
{
    const size_t firstComma = reply.find(',');
    if (firstComma == std::string_view::npos) return false;
    for (char c : reply)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r' && c != '\n') return false;
    if (reply.find_first_of("\"'") != std::string_view::npos) return false;
    const std::string_view manufacturer = reply.substr(0, firstComma);
    const std::string_view model = reply.substr(firstComma + 1, reply.find(',', firstComma + 1) - firstComma - 1);
    return IsName(manufacturer) || IsName(model);
}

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
