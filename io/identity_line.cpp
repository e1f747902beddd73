#include "io/identity_line.h"
#include <algorithm>

namespace zk {

namespace {

bool IsLetter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }
bool IsBlank(char c) noexcept { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view s) noexcept
{
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// A decimal number, exponent and all ("+1.5E+02"): its letter names nothing.
bool IsNumber(std::string_view text) noexcept
{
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

bool HasQuote(std::string_view field) noexcept { return field.find_first_of("\"'") != std::string_view::npos; }

struct MakerModel {
    std::string_view maker;
    std::string_view model;
    bool shaped = false;
};

MakerModel Split(std::string_view line) noexcept
{
    MakerModel out;
    line = WithoutLineEnds(line);
    if (std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; })) return out;
    const size_t first = line.find(',');
    // The identity is the line's first response unit: a ";" before its first field ends that unit.
    if (first == std::string_view::npos || line.substr(0, first).find(';') != std::string_view::npos) return out;
    const std::string_view rest = line.substr(first + 1);
    out.maker = Trimmed(line.substr(0, first));
    // The answer to a line that asked more than the identity goes on after a ";".
    out.model = Trimmed(rest.substr(0, rest.find_first_of(",;")));
    out.shaped = !HasQuote(out.maker) && !HasQuote(out.model) && !IsNumber(out.maker) && (IsName(out.maker) || IsName(out.model));
    return out;
}

// Calls part(text) for each part of a line split at `separator` outside quoted text, until one returns false.
template <typename Part>
void ForEachSplit(std::string_view line, char separator, Part&& part)
{
    char quote = 0;
    size_t start = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == separator) {
            if (!part(line.substr(start, i - start))) return;
            start = i + 1;
        }
    }
    (void)part(line.substr(start));
}

} // namespace

bool IsNumberLine(std::string_view line) noexcept { return IsNumber(Trimmed(WithoutLineEnds(line))); }

bool IsIdentityShaped(std::string_view line) noexcept { return Split(line).shaped; }

bool SameInstrument(std::string_view answer, std::string_view other) noexcept
{
    const MakerModel a = Split(answer);
    const MakerModel b = Split(other);
    return a.shaped && b.shaped && a.maker == b.maker && a.model == b.model;
}

long NumbersAfterIdentity(std::string_view line) noexcept
{
    line = WithoutLineEnds(line);
    long units = 0;
    bool numbers = true;
    ForEachSplit(line, ';', [&](std::string_view unit) {
        numbers = units == 0 ? Split(unit).shaped : IsNumber(Trimmed(unit));
        ++units;
        return numbers;
    });
    return numbers ? units - 1 : 0;
}

long NumbersAfterIdentityByComma(std::string_view line, std::string_view identity) noexcept
{
    line = WithoutLineEnds(line);
    identity = WithoutLineEnds(identity);
    if (identity.empty() || HasUnitSeparator(line) || !IsIdentityShaped(line)) return 0;
    // The identity's own fields come first, whatever their text now: the fields after them.
    long own = 0;
    ForEachSplit(identity, ',', [&](std::string_view) { return ++own > 0; });
    long field = 0;
    long numbers = 0;
    bool allNumbers = true;
    ForEachSplit(line, ',', [&](std::string_view text) {
        if (++field <= own) return true;
        ++numbers;
        allNumbers = IsNumber(Trimmed(text));
        return allNumbers;
    });
    return allNumbers ? numbers : 0;
}

long NumbersJoinedToIdentity(std::string_view line, std::string_view identity) noexcept
{
    return HasUnitSeparator(line) ? NumbersAfterIdentity(line) : NumbersAfterIdentityByComma(line, identity);
}

std::string_view FirstUnit(std::string_view line) noexcept
{
    std::string_view first;
    ForEachSplit(WithoutLineEnds(line), ';', [&](std::string_view unit) {
        first = unit;
        return false;
    });
    return first;
}

bool HasUnitSeparator(std::string_view message) noexcept
{
    long units = 0;
    ForEachSplit(message, ';', [&](std::string_view) { return ++units < 2; });
    return units > 1;
}

bool IsIdentityQuery(std::string_view text) noexcept
{
    text = Trimmed(WithoutLineEnds(text));
    return text.size() == kIdentityQuery.size()
        && std::equal(text.begin(), text.end(), kIdentityQuery.begin(), [](char a, char b) {
               return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
           });
}

std::string_view WithoutLineEnds(std::string_view line) noexcept
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

CStrA QuotedLine(std::string_view line)
{
    constexpr size_t kQuotedChars = 80;
    line = WithoutLineEnds(line);
    CStrA out("'");
    for (size_t i = 0; i < line.size() && i < kQuotedChars; ++i) {
        const char c = line[i];
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    }
    if (line.size() > kQuotedChars) out += "...";
    out += "'";
    return out;
}

} // namespace zk
