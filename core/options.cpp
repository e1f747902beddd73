#include "core/options.h"
#include <climits>

namespace zk {

std::string_view TrimBlanks(std::string_view s) noexcept
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

CStrA LowerAscii(std::string_view s)
{
    CStrA out(s);
    char* p = out.GetBufferSetLength(out.size());
    for (size_t i = 0; i < out.size(); ++i)
        if (p[i] >= 'A' && p[i] <= 'Z') p[i] = static_cast<char>(p[i] - 'A' + 'a');
    return out;
}

long LeadingInteger(std::string_view s) noexcept
{
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        value = value * 10 + (s[i] - '0');
        if (value > static_cast<long long>(LONG_MAX) + 1) value = static_cast<long long>(LONG_MAX) + 1;  // saturate
    }
    if (negative) value = -value;
    if (value > LONG_MAX) value = LONG_MAX;
    if (value < LONG_MIN) value = LONG_MIN;
    return static_cast<long>(value);
}

std::vector<std::pair<CStrA, CStrA>> SplitOptionPairs(std::string_view text)
{
    // A regular-expression scan for [^,=]+=[^,=]+, each search starting where the last match ended.
    std::vector<std::pair<CStrA, CStrA>> pairs;
    size_t pos = 0;
    const size_t n = text.size();
    while (pos < n) {
        // Find the first place where a match can start: a run of name characters followed by "=" and
        // at least one value character.
        size_t start = pos;
        bool matched = false;
        while (start < n) {
            if (text[start] == ',' || text[start] == '=') {
                ++start;
                continue;
            }
            size_t eq = start;
            while (eq < n && text[eq] != ',' && text[eq] != '=') ++eq;
            if (eq < n && text[eq] == '=' && eq + 1 < n && text[eq + 1] != ',' && text[eq + 1] != '=') {
                size_t end = eq + 1;
                while (end < n && text[end] != ',' && text[end] != '=') ++end;
                std::string_view name = TrimBlanks(text.substr(start, eq - start));
                std::string_view value = TrimBlanks(text.substr(eq + 1, end - eq - 1));
                pairs.emplace_back(CStrA(name), CStrA(value));
                pos = end;
                matched = true;
                break;
            }
            // No match can start anywhere in this run: the leftmost-match search moves on past it.
            start = eq;
        }
        if (!matched) break;
    }
    return pairs;
}

bool ParseOptionBool(std::string_view value, bool& out) noexcept
{
    static constexpr std::string_view kTrue[] = {"true", "vi_true", "1"};
    static constexpr std::string_view kFalse[] = {"false", "vi_false", "0"};
    for (auto t : kTrue)
        if (EqualsNoCase(value, t)) { out = true; return true; }
    for (auto f : kFalse)
        if (EqualsNoCase(value, f)) { out = false; return true; }
    return false;
}

SplitOptionString SplitAtDriverSetup(std::string_view options) noexcept
{
    constexpr std::string_view kKeyword = "DRIVERSETUP";
    auto findNoCase = [&](std::string_view what) -> size_t {
        if (options.size() < what.size()) return std::string_view::npos;
        for (size_t i = 0; i + what.size() <= options.size(); ++i)
            if (EqualsNoCase(options.substr(i, what.size()), what)) return i;
        return std::string_view::npos;
    };
    SplitOptionString r{options, false, {}};
    size_t at = findNoCase("DRIVERSETUP=");
    size_t keywordEnd = 0;
    if (at != std::string_view::npos) {
        keywordEnd = at + kKeyword.size() + 1;
    } else {
        at = findNoCase("DRIVERSETUP ");
        if (at == std::string_view::npos) return r;
        size_t i = at + kKeyword.size();
        while (i < options.size() && (options[i] == ' ' || options[i] == '\t' || options[i] == '\r' ||
                                      options[i] == '\n' || options[i] == '\v' || options[i] == '\f'))
            ++i;
        if (i < options.size() && options[i] != '=') return r;   // not a DriverSetup part
        keywordEnd = i < options.size() ? i + 1 : i;
    }
    r.iviPart = options.substr(0, at);
    r.hasDriverSetup = true;
    r.driverSetup = options.substr(keywordEnd);
    return r;
}

} // namespace zk
