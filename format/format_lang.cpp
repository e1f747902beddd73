// The hand-written tokenizer of the format language. Each kind is a fixed sequence of optional parts
// after "%"; a matcher walks them left to right and the first kind, in kind order, that reaches its
// conversion letter wins. Blanks (space or tab) may follow every part. No kind needs backtracking
// beyond the one case noted at ParseStarWidth, so one pass over the text decides a token.
#include "format/format_spec.h"
#include <climits>

namespace zk::fmt {
namespace {

bool IsBlank(char c) noexcept { return c == ' ' || c == '\t'; }
bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) noexcept
{
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool OneOf(char c, std::string_view set) noexcept { return c != 0 && set.find(c) != std::string_view::npos; }

struct Matcher {
    std::string_view s;
    size_t i = 0;
    FormatSpec& spec;
    bool bad = false;  // a number too large for 32 bits: the token is refused

    char Peek(size_t ahead = 0) const noexcept { return i + ahead < s.size() ? s[i + ahead] : '\0'; }
    bool Eat(char c) noexcept
    {
        if (Peek() != c) return false;
        ++i;
        return true;
    }
    bool EatOneOf(std::string_view set, char& out) noexcept
    {
        if (!OneOf(Peek(), set)) return false;
        out = s[i++];
        return true;
    }
    void Blanks() noexcept
    {
        while (IsBlank(Peek())) ++i;
    }
    bool Digits(int32_t& value) noexcept
    {
        if (!IsDigit(Peek())) return false;
        int64_t v = 0;
        while (IsDigit(Peek())) {
            v = v * 10 + (s[i++] - '0');
            if (v > INT32_MAX) bad = true, v = INT32_MAX;
        }
        value = static_cast<int32_t>(v);
        return true;
    }

    // "%" and the blanks after it. On the numeric write kinds a blank there is the C space flag,
    // as it would be for printf given the token's text.
    bool Open() noexcept
    {
        if (!Eat('%')) return false;
        while (IsBlank(Peek())) {
            if (Peek() == ' ') spec.space = true;
            ++i;
        }
        return true;
    }
    void Flags() noexcept
    {
        for (;;) {
            switch (Peek()) {
            case '-': spec.minus = true; break;
            case '+': spec.plus = true; break;
            case '0': spec.zero = true; break;
            case ' ': spec.space = true; break;
            default: return;
            }
            ++i;
        }
    }
    void Modifier() noexcept
    {
        if (Peek() == '@' && OneOf(Peek(1), "123HQB")) {
            spec.modifier = s[i + 1];
            i += 2;
            Blanks();
        }
    }
    // Numeric write width: digits, or "*" after any number of "0"s. "%@H00*d" is the one place
    // where the digits must be given back: zeros followed by "*" are the star form.
    void StarWidth() noexcept
    {
        size_t j = i;
        while (j < s.size() && s[j] == '0') ++j;
        if (j < s.size() && s[j] == '*') {
            if (j > i) spec.zero = true;
            i = j + 1;
            spec.widthArg = true;
            Blanks();
            return;
        }
        if (Peek() == '0') spec.zero = true;  // "%@H08d": the leading zero is printf's zero flag
        if (Digits(spec.width)) Blanks();
    }
    // Width of the text kinds and of reads: digits, or the argument character ("*" or "#").
    void Width(char argChar) noexcept
    {
        if (Eat(argChar)) {
            spec.widthArg = true;
            Blanks();
        } else if (Digits(spec.width)) {
            Blanks();
        }
    }
    bool Precision() noexcept
    {
        if (Peek() != '.') return true;
        if (Peek(1) == '*') {
            i += 2;
            spec.precisionArg = true;
        } else if (IsDigit(Peek(1))) {
            ++i;
            Digits(spec.precision);
        } else {
            return false;
        }
        Blanks();
        return true;
    }
    // "," or "(" separators ")"; one separator on the write side, any number on the read side.
    bool Separator(bool many) noexcept
    {
        if (Eat(',')) {
            spec.separators = s.substr(i - 1, 1);
        } else if (Eat('(')) {
            const size_t start = i;
            while (OneOf(Peek(), ",;:strn")) ++i;
            const size_t n = i - start;
            if (n == 0 || (!many && n != 1) || !Eat(')')) return false;
            spec.separators = s.substr(start, n);
        } else {
            return false;
        }
        Blanks();
        return true;
    }
    void Count(char argChar) noexcept
    {
        if (Eat(argChar)) {
            spec.countArg = true;
            Blanks();
        } else if (Digits(spec.count)) {
            Blanks();
        }
    }
    void SafeArray() noexcept
    {
        if (Peek() == '$' && Peek(1) == 'S') {
            i += 2;
            spec.safeArray = true;
            Blanks();
        }
    }
    void Source() noexcept
    {
        if (Peek() == '$' && (Peek(1) == 'B' || Peek(1) == 'C')) {
            spec.source = s[i + 1];
            i += 2;
            Blanks();
        }
    }
    void ByteOrder() noexcept
    {
        if (Peek() == '!' && Peek(1) == 'o' && (Peek(2) == 'b' || Peek(2) == 'l')) {
            spec.littleEndian = Peek(2) == 'l';
            i += 3;
            Blanks();
        }
    }
    void Quote() noexcept { EatOneOf("qQ", spec.quote); }
    void Size(std::string_view letters) noexcept { EatOneOf(letters, spec.size); }
    bool Conv(std::string_view letters) noexcept { return EatOneOf(letters, spec.conv); }
    void Suppress() noexcept
    {
        if (Eat('*')) {
            spec.suppress = true;
            Blanks();
        }
    }
    bool EnumName() noexcept
    {
        if (!Eat('{')) return false;
        Blanks();
        const size_t start = i;
        while (IsNameChar(Peek())) ++i;
        if (i == start) return false;
        spec.typeName = s.substr(start, i - start);
        Blanks();
        if (!Eat('}')) return false;
        Blanks();
        return true;
    }
    bool CharSet() noexcept
    {
        if (!Eat('[')) return false;
        const size_t start = i;
        while (i < s.size() && s[i] != ']') ++i;
        if (!Eat(']')) return false;
        spec.charSet = s.substr(start, i - 1 - start);
        return true;
    }
    // The text-kind prefix on the write side: ["-"] [width] [precision].
    bool TextPrefix() noexcept
    {
        if (Eat('-')) spec.minus = true;
        Blanks();
        Width('*');
        return Precision();
    }
};

constexpr std::string_view kIntConv = "dioux";
constexpr std::string_view kRealConv = "feEgG";

bool MatchLiteral(Matcher& m) noexcept
{
    if (m.Peek() == '%') return m.Peek(1) == '%' && (m.i += 2, true);
    while (m.i < m.s.size() && m.s[m.i] != '%') ++m.i;
    return m.i > 0;
}

bool MatchWrite(uint8_t kind, Matcher& m) noexcept
{
    if (kind == kWLiteral) return MatchLiteral(m);
    if (!m.Open()) return false;
    switch (kind) {
    case kWInteger: case kWIntegerList: case kWReal: case kWRealList: {
        const bool real = kind == kWReal || kind == kWRealList;
        m.Flags();
        m.Modifier();
        m.StarWidth();
        if (!m.Precision()) return false;
        if (kind == kWIntegerList || kind == kWRealList) {
            if (!m.Separator(false)) return false;
            m.Count('*');
            m.SafeArray();
        }
        m.Size(real ? "lL" : "lhbI");
        return m.Conv(real ? kRealConv : kIntConv);
    }
    case kWDefiniteBlock: case kWIndefiniteBlock:
        m.Count('*');
        m.SafeArray();
        m.Size("hlzZI");
        return m.Conv(kind == kWDefiniteBlock ? "b" : "B");
    case kWRaw:
        m.Count('*');
        m.ByteOrder();
        m.SafeArray();
        m.Size("hlI");
        return m.Conv("y");
    case kWCharacter:
        return m.TextPrefix() && m.Conv("c");
    case kWString:
        if (!m.TextPrefix()) return false;
        m.Source();
        m.Quote();
        return m.Conv("s");
    case kWStringList:
        if (!m.TextPrefix() || !m.Separator(false)) return false;
        m.Count('*');
        m.SafeArray();
        m.Source();
        m.Quote();
        return m.Conv("s");
    case kWEnum: case kWEnumList:
        if (!m.EnumName() || !m.TextPrefix()) return false;
        if (kind == kWEnumList) {
            if (!m.Separator(false)) return false;
            m.Count('*');
            m.SafeArray();
        }
        m.Quote();
        return m.Conv("s");
    default:
        return false;
    }
}

bool MatchRead(uint8_t kind, Matcher& m) noexcept
{
    if (kind == kRLiteral) return MatchLiteral(m);
    if (!m.Open()) return false;
    m.spec.space = false;  // no flags on the read side
    const bool isEnum = kind >= kREnum;
    if (isEnum && !m.EnumName()) return false;
    m.Suppress();
    switch (kind) {
    case kRInteger: case kRIntegerList: case kRReal: case kRRealList: {
        const bool real = kind == kRReal || kind == kRRealList;
        m.Modifier();
        m.Width('#');
        if (kind == kRIntegerList || kind == kRRealList) {
            if (!m.Separator(true)) return false;
            m.Count('#');
            m.SafeArray();
        }
        m.Size(real ? "lL" : "lhbI");
        return m.Conv(real ? kRealConv : kIntConv);
    }
    case kRBlock:
        m.Count('#');
        m.SafeArray();
        m.Size("hlzZI");
        return m.Conv("b");
    case kRRaw:
        m.Count('#');
        m.ByteOrder();
        m.SafeArray();
        m.Size("hlI");
        return m.Conv("y");
    case kRCharacter:
        m.Width('#');
        return m.Conv("c");
    case kRLine: case kRRest: case kRString:
        m.Width('#');
        m.Source();
        return m.Conv(kind == kRLine ? "T" : kind == kRRest ? "t" : "s");
    case kRCharSet: case kREnumCharSet:
        m.Width('#');
        if (kind == kRCharSet) m.Source();
        if (!m.CharSet()) return false;
        m.spec.conv = '[';
        return true;
    case kRStringList: case kREnumList:
        m.Width('#');
        if (!m.Separator(true)) return false;
        m.Count('#');
        m.SafeArray();
        if (kind == kRStringList) m.Source();
        m.Quote();
        return m.Conv("s");
    case kREnum:
        m.Width('#');
        m.Quote();
        return m.Conv("s");
    default:
        return false;
    }
}

HRESULT Tokenize(Dir dir, std::string_view format, std::vector<FormatToken>& tokens)
{
    for (size_t pos = 0; pos < format.size();) {
        FormatSpec spec;
        const size_t n = MatchToken(dir, format.substr(pos), spec);
        if (n == 0) return E_UNEXPECTED;
        tokens.push_back({spec.kind, pos, static_cast<int64_t>(n)});
        pos += n;
    }
    return S_OK;
}

} // namespace

size_t MatchToken(Dir dir, std::string_view text, FormatSpec& spec) noexcept
{
    const uint8_t kinds = dir == Dir::Write ? kWEnumList + 1 : kREnumList + 1;
    for (uint8_t kind = 0; kind < kinds; ++kind) {
        spec = FormatSpec{};
        Matcher m{text, 0, spec};
        const bool ok = dir == Dir::Write ? MatchWrite(kind, m) : MatchRead(kind, m);
        if (ok && !m.bad) {
            spec.kind = kind;
            spec.text = text.substr(0, m.i);
            return m.i;
        }
        if (ok) break;  // an oversized number: refused rather than read as another kind
    }
    spec = FormatSpec{};
    return 0;
}

HRESULT ParsePrintfFormat(std::string_view format, std::vector<FormatToken>& tokens)
{
    return Tokenize(Dir::Write, format, tokens);
}

HRESULT ParseScanfFormat(std::string_view format, std::vector<FormatToken>& tokens)
{
    return Tokenize(Dir::Read, format, tokens);
}

SeparatorSet DecodeSeparators(std::string_view codes) noexcept
{
    SeparatorSet set;
    for (char c : codes) {
        if (set.size == kMaxSeparators) break;
        switch (c) {
        case 's': c = ' '; break;
        case 't': c = '\t'; break;
        case 'r': c = '\r'; break;
        case 'n': c = '\n'; break;
        default: break;  // "," ";" ":" stand for themselves
        }
        set.chars[set.size++] = c;
    }
    return set;
}

} // namespace zk::fmt
