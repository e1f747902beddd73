// The hand-written tokenizer of the format language. Each kind is a fixed sequence of optional parts
// after "%". Kinds that share their leading parts form a group (numbers, binary data, texts, enums);
// a matcher walks a group's parts left to right and its conversion letter decides the kind. Groups
// are tried in kind order, and no text fits two groups, so the result is the kind that trying every
// kind in order would give. Blanks (space or tab) may follow every part. Nothing needs backtracking
// beyond the one case noted at StarWidth, so one pass over the text decides a token.
#include "format/format_token.h"
#include <climits>

namespace zk::fmt {
namespace {

bool IsBlank(char c) noexcept { return c == ' ' || c == '\t'; }
bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) noexcept
{
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
// A plain loop: string_view::find calls the C runtime's memchr, which costs more than these sets do.
bool OneOf(char c, std::string_view set) noexcept
{
    if (c == 0) return false;
    for (char s : set)
        if (s == c) return true;
    return false;
}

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

bool MatchLiteral(Matcher& m) noexcept
{
    if (m.Peek() == '%') return m.Peek(1) == '%' && (m.i += 2, true);
    while (m.i < m.s.size() && m.s[m.i] != '%') ++m.i;
    return m.i > 0;
}

bool AtSeparator(const Matcher& m) noexcept { return m.Peek() == ',' || m.Peek() == '('; }

// Size letter and conversion of the four numeric kinds; -1 when they do not fit together.
int NumericKind(Matcher& m, bool list, uint8_t intKind, uint8_t intListKind, uint8_t realKind,
                uint8_t realListKind) noexcept
{
    m.Size("lhbIL");
    char conv = 0;
    if (!m.EatOneOf("diouxfeEgG", conv)) return -1;
    m.spec.conv = conv;
    if (OneOf(conv, kIntConv)) return m.spec.size == 'L' ? -1 : list ? intListKind : intKind;
    if (m.spec.size && m.spec.size != 'l' && m.spec.size != 'L') return -1;
    return list ? realListKind : realKind;
}

// The write kinds in four groups that share their leading parts. The groups are tried in kind order
// and no text fits two groups, so the first group that fits gives the kind the kind order would.
int MatchWriteGroup(int group, Matcher& m) noexcept
{
    if (group == 0) return MatchLiteral(m) ? kWLiteral : -1;
    if (!m.Open()) return -1;
    switch (group) {
    case 1: {  // integer, integer list, real, real list
        m.Flags();
        m.Modifier();
        m.StarWidth();
        if (!m.Precision()) return -1;
        const bool list = AtSeparator(m);
        if (list) {
            if (!m.Separator(false)) return -1;
            m.Count('*');
            m.SafeArray();
        }
        return NumericKind(m, list, kWInteger, kWIntegerList, kWReal, kWRealList);
    }
    case 2: {  // definite block, indefinite block, raw binary
        m.Count('*');
        const bool ordered = m.Peek() == '!';
        m.ByteOrder();
        m.SafeArray();
        m.Size("hlzZI");
        if (m.Conv("y")) return OneOf(m.spec.size, "zZ") ? -1 : kWRaw;
        if (ordered || !m.Conv("bB")) return -1;
        return m.spec.conv == 'b' ? kWDefiniteBlock : kWIndefiniteBlock;
    }
    case 3:  // character, string, string list
        if (!m.TextPrefix()) return -1;
        if (m.Conv("c")) return kWCharacter;
        if (AtSeparator(m)) {
            if (!m.Separator(false)) return -1;
            m.Count('*');
            m.SafeArray();
            m.Source();
            m.Quote();
            return m.Conv("s") ? kWStringList : -1;
        }
        m.Source();
        m.Quote();
        return m.Conv("s") ? kWString : -1;
    case 4: {  // enum item, enum list
        if (!m.EnumName() || !m.TextPrefix()) return -1;
        const bool list = AtSeparator(m);
        if (list) {
            if (!m.Separator(false)) return -1;
            m.Count('*');
            m.SafeArray();
        }
        m.Quote();
        return m.Conv("s") ? (list ? kWEnumList : kWEnum) : -1;
    }
    default:
        return -1;
    }
}

int MatchReadGroup(int group, Matcher& m) noexcept
{
    if (group == 0) return MatchLiteral(m) ? kRLiteral : -1;
    if (!m.Open()) return -1;
    m.spec.space = false;  // no flags on the read side
    if (group == 4 && !m.EnumName()) return -1;
    m.Suppress();
    switch (group) {
    case 1: {  // integer, integer list, real, real list
        m.Modifier();
        m.Width('#');
        const bool list = AtSeparator(m);
        if (list) {
            if (!m.Separator(true)) return -1;
            m.Count('#');
            m.SafeArray();
        }
        return NumericKind(m, list, kRInteger, kRIntegerList, kRReal, kRRealList);
    }
    case 2: {  // block, raw binary
        m.Count('#');
        const bool ordered = m.Peek() == '!';
        m.ByteOrder();
        m.SafeArray();
        m.Size("hlzZI");
        if (m.Conv("y")) return OneOf(m.spec.size, "zZ") ? -1 : kRRaw;
        return !ordered && m.Conv("b") ? kRBlock : -1;
    }
    case 3:  // character, "%T", "%t", "%s", character set, string list
        m.Width('#');
        if (m.Conv("c")) return kRCharacter;
        if (AtSeparator(m)) {
            if (!m.Separator(true)) return -1;
            m.Count('#');
            m.SafeArray();
            m.Source();
            m.Quote();
            return m.Conv("s") ? kRStringList : -1;
        }
        m.Source();
        m.Quote();  // a quoted word: "%Qs" only
        if (m.spec.quote) return m.Conv("s") ? kRString : -1;
        if (m.Conv("T")) return kRLine;
        if (m.Conv("t")) return kRRest;
        if (m.Conv("s")) return kRString;
        if (!m.CharSet()) return -1;
        m.spec.conv = '[';
        return kRCharSet;
    case 4:  // enum item, enum character set, enum list
        m.Width('#');
        if (AtSeparator(m)) {
            if (!m.Separator(true)) return -1;
            m.Count('#');
            m.SafeArray();
            m.Quote();
            return m.Conv("s") ? kREnumList : -1;
        }
        if (m.CharSet()) {
            m.spec.conv = '[';
            return kREnumCharSet;
        }
        m.Quote();
        return m.Conv("s") ? kREnum : -1;
    default:
        return -1;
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
    // A literal run never starts with "%" and every other group does: one look picks the side.
    int first = text.empty() || text[0] != '%' || (text.size() > 1 && text[1] == '%') ? 0 : 1;
    int last = first == 0 ? 0 : 4;
    if (first == 1) {
        // Some characters right after "%" start only one group: go straight to it.
        size_t i = 1;
        while (i < text.size() && IsBlank(text[i])) ++i;
        const char c = i < text.size() ? text[i] : '\0';
        if (c == '{') first = 4;
        else if (OneOf(c, dir == Dir::Write ? "scqQ" : "scTt[")) first = last = 3;
    }
    for (int group = first; group <= last; ++group) {
        spec = FormatSpec{};
        Matcher m{text, 0, spec};
        const int kind = dir == Dir::Write ? MatchWriteGroup(group, m) : MatchReadGroup(group, m);
        if (kind >= 0 && !m.bad) {
            spec.kind = static_cast<uint8_t>(kind);
            spec.text = text.substr(0, m.i);
            return m.i;
        }
        if (kind >= 0) break;  // an oversized number: refused rather than read as another kind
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
