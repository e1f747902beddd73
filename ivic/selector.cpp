/*
 * Turns a channel-name selector into the COM interfaces of the phases it names. Parse cuts the
 * text into levels and items, and ParseItem collects the names of the current path. AddPaths and
 * ExpandRows multiply a finished path out into rows_, the shared result that Fail empties again.
 * PhaseInterfaces then joins each row into one name, asks the driver's collection for it and
 * queries the answer for the wanted interface. Parse has to succeed before the rows or their
 * counts are read.
 */
#include "ivic/selector.h"
#include "ivic/session.h"
#include "ivic/status.h"
#include "ivicshared/IviCShared.h"
#include "base/hresult.h"
#include <type_traits>
#include <utility>

namespace zk::ivic {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsPrefixChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '!'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) { return IsPrefixChar(c) || IsDigit(c); }

// A run of characters of one class from pos on.
template <typename Pred>
std::string_view Run(std::string_view text, size_t& pos, Pred pred)
{
    // An empty run is a valid result that leaves pos where it was, so MatchItem can skip optional
    // blanks by ignoring the return value.
    const size_t start = pos;
    while (pos < text.size() && pred(text[pos])) ++pos;
    return text.substr(start, pos - start);
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The trim of a level token: every kind of white space.
std::string_view Trim(std::string_view s)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// Empty parts are dropped, so "A,,B" gives A and B, and "A:" gives A alone. The parts are views
// into text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The value of 1 to kMaxRangeDigits decimal digits.
unsigned long Decimal(std::string_view digits)
{
    // Callers check the digit count first: nine digits give at most 999999999, which fits a 32-bit
    // unsigned long.
    unsigned long value = 0;
    for (char c : digits) value = value * 10 + static_cast<unsigned long>(c - '0');
    return value;
}

// The texts of the parser's three errors.
const char* SelectorText(ViStatus status)
{
    switch (status) {
    case kStatusInvalidLevels: return "Invalid or inconsistent number of levels specified in repeated capability selector.";
    case kStatusInvalidRange: return "Invalid range specified in repeated capability selector.";
    default: return "The repeated capability selector is badly-formed.";
    }
}

} // namespace

// Each attempt must consume the whole item. '-' is not a name character, so no item fits both
// forms. "1-3" and "OUTP1-3" match neither, as each end of a range needs its own prefix.
ItemMatch MatchItem(std::string_view item) noexcept
{
    ItemMatch m;
    // The range first, as the pattern tries it first.
    size_t pos = 0;
    Run(item, pos, IsBlank);
    const auto p1 = Run(item, pos, IsPrefixChar);
    const auto n1 = Run(item, pos, IsDigit);
    Run(item, pos, IsBlank);
    if (!p1.empty() && !n1.empty() && pos < item.size() && item[pos] == '-') {
        ++pos;
        Run(item, pos, IsBlank);
        const auto p2 = Run(item, pos, IsPrefixChar);
        const auto n2 = Run(item, pos, IsDigit);
        Run(item, pos, IsBlank);
        if (!p2.empty() && !n2.empty() && pos == item.size()) {
            m.kind = ItemMatch::Range;
            m.prefix1 = p1; m.number1 = n1; m.prefix2 = p2; m.number2 = n2;
            return m;
        }
    }
    pos = 0;
    Run(item, pos, IsBlank);
    const auto name = Run(item, pos, IsNameChar);
    Run(item, pos, IsBlank);
    if (!name.empty() && pos == item.size()) {
        m.kind = ItemMatch::Name;
        m.name = name;
    }
    return m;
}

ViStatus CIviCSelector::Fail(ViSession vi, ViStatus status)
{
    rows_.clear();  // nothing of a refused selector is resolved
    // A record that cannot be kept is the status the caller gets.
    const ViStatus recorded = IviSession_SetError(vi, status, SelectorText(status));
    return recorded ? recorded : status;
}

ViStatus CIviCSelector::Parse(ViSession vi, bool allowMany)
{
    if (parsed_) return VI_SUCCESS;
    // Set before any work, so a second call returns 0 even after a refusal; the first call's
    // status is the one to act on.
    parsed_ = true;
    if (text_.empty()) {
        // A null or empty selector still gives one row, of one empty name, so the look-up is made
        // once.
        rows_.assign(1, Row{std::string()});
        return VI_SUCCESS;
    }
    // One plain name, the common selector: one level of one item, whose parse below would give one
    // row of that name; taken here without building the levels and rows.
    if (text_.find_first_of(":,[") == std::string::npos) {
        const ItemMatch m = MatchItem(Trim(text_));
        if (m.kind == ItemMatch::Name) {
            single_ = m.name;
            return VI_SUCCESS;
        }
    }
    // path holds the levels read so far of the path being built. In "[A,B]:C,D:E" the ',' before D
    // ends the path [A,B]:C, which gives the rows A:C and B:C; D then starts a new path, and the
    // end of the text completes D:E.
    Path path;
    for (std::string_view token : Split(text_, ':')) {
        path.emplace_back();
        token = Trim(token);
        bool bracketed = false;
        if (!token.empty() && token.front() == '[') {
            if (token.size() < 2 || token.back() != ']') return Fail(vi, kStatusBadlyFormedSelector);
            token = token.substr(1, token.size() - 2);
            bracketed = true;
        }
        int index = 0;
        for (std::string_view item : Split(token, ',')) {
            if (const ViStatus status = ParseItem(vi, item, bracketed, index++, path, allowMany)) return status;
        }
    }
    // The last path has no ',' after it to add it, so it is expanded here, under the same level
    // check as in AddPaths.
    if (!path.empty()) {
        if (!rows_.empty() && rows_.front().size() != path.size()) return Fail(vi, kStatusInvalidLevels);
        if (const ViStatus status = ExpandRows(vi, path, 0, 0)) return status;
    }
    if (rows_.empty()) return Fail(vi, kStatusBadlyFormedSelector);
    std::vector<std::string> keys;
    for (const Row& row : rows_) {
        // Names cannot contain ':', so two keys are equal only when their rows are.
        // "OUTP1,OUTP1-OUTP2" is refused because OUTP1 comes twice; the comparison is
        // case-sensitive, so OUTP1 and outp1 count as different.
        std::string key;
        for (const std::string& name : row) key += name + ':';
        for (const std::string& earlier : keys)
            if (earlier == key) return Fail(vi, kStatusBadlyFormedSelector);
        keys.push_back(std::move(key));
    }
    return VI_SUCCESS;
}

const std::vector<CIviCSelector::Row>& CIviCSelector::Rows()
{
    // Emptying single_ makes RowCount, LevelCount and Name read from rows_ from here on.
    if (!single_.empty()) rows_.assign(1, Row{std::string(std::exchange(single_, {}))});
    return rows_;
}

ViStatus CIviCSelector::ParseItem(ViSession vi, std::string_view item, bool bracketed, int index, Path& path, bool allowMany)
{
    if (!bracketed && index > 0) {
        // Outside brackets a ',' ends a path; inside, items are alternatives of one level.
        if (const ViStatus status = AddPaths(vi, path)) return status;
        // The new path starts at its first level and inherits nothing: "A:B,C" gives A:B and then
        // C alone, which fails the level check.
        path.assign(1, Level());
    }
    const ItemMatch m = MatchItem(item);
    if (m.kind == ItemMatch::None) return Fail(vi, kStatusBadlyFormedSelector);
    Level& level = path.back();
    if (m.kind == ItemMatch::Name) {
        level.emplace_back(m.name);
        return VI_SUCCESS;
    }
    // Only ranges are refused here, even one of a single name such as "OUTP1-OUTP1"; a list of
    // names still parses for a single-phase caller.
    if (!allowMany) return Fail(vi, kStatusBadlyFormedSelector);
    if (m.number1.size() > kMaxRangeDigits || m.number2.size() > kMaxRangeDigits) return Fail(vi, kStatusInvalidRange);
    // The second prefix may be a shorter beginning of the first, in either case: "OUTP1-o3" gives
    // OUTP1, OUTP2 and OUTP3, spelled with the first prefix.
    if (m.prefix2.size() > m.prefix1.size()) return Fail(vi, kStatusInvalidRange);
    for (size_t i = 0; i < m.prefix2.size(); ++i)
        if (Lower(m.prefix1[i]) != Lower(m.prefix2[i])) return Fail(vi, kStatusInvalidRange);
    const unsigned long first = Decimal(m.number1), last = Decimal(m.number2);
    // The order is tested first because the unsigned difference would wrap. 1 to 64 differs by 63
    // and passes; 1 to 65 is refused.
    if (last < first || last - first >= kMaxRangeNames) return Fail(vi, kStatusInvalidRange);
    // The numbers are written anew, so leading zeros are lost: "OUTP01-OUTP02" gives OUTP1 and
    // OUTP2.
    for (unsigned long k = first; k <= last; ++k) level.push_back(std::string(m.prefix1) + std::to_string(k));
    return VI_SUCCESS;
}

ViStatus CIviCSelector::AddPaths(ViSession vi, const Path& path)
{
    // Comparing with the first row is enough, since each path added before passed this same check.
    if (!rows_.empty() && rows_.front().size() != path.size()) return Fail(vi, kStatusInvalidLevels);
    return ExpandRows(vi, path, 0, 0);
}

// Goes depth first: the last level creates the rows, and each level above writes its name into the
// rows its recursion just appended. "[A,B]:[C,D]" gives A:C, A:D, B:C, B:D. The path needs at
// least one level.
ViStatus CIviCSelector::ExpandRows(ViSession vi, const Path& path, size_t level, size_t depth)
{
    for (const std::string& name : path[level]) {
        if (level + 1 < path.size()) {
            const size_t before = rows_.size();
            if (const ViStatus status = ExpandRows(vi, path, level + 1, depth + 1)) return status;
            for (size_t r = before; r < rows_.size(); ++r) rows_[r][depth] = name;
        } else {
            // Checked before each append and counted over all paths of the selector, so the limit
            // holds for their sum.
            if (rows_.size() >= kMaxRows) return Fail(vi, kStatusBadlyFormedSelector);
            rows_.emplace_back(depth + 1);
            rows_.back()[depth] = name;
        }
    }
    return VI_SUCCESS;
}

namespace {

// A row of the selector as get_Item takes it: its names with ':' between the levels. Names are made of
// ASCII letters, digits, '_' and '!' (the item pattern and the range's decimal numbers), which every
// ANSI code page maps to the same characters: the thread's code page need not be asked.
UniqueBstr RowToBstr(const CIviCSelector& selector, size_t row)
{
    const size_t levels = selector.LevelCount();
    // Room for the separators, one fewer than the levels; a parsed row has at least one level, so
    // this cannot wrap. "OUTP1:A" needs 1 + 5 + 1 = 7 characters.
    size_t length = levels - 1;
    for (size_t level = 0; level < levels; ++level) length += selector.Name(row, level).size();
    // With a null source the characters are left unset and only the terminator is written, so the
    // loop below must fill exactly length characters.
    UniqueBstr out(SysAllocStringLen(nullptr, static_cast<UINT>(length)));
    if (!out) ThrowHr(E_OUTOFMEMORY);
    BSTR next = out.get();
    for (size_t level = 0; level < levels; ++level) {
        if (level > 0) *next++ = L':';
        for (char c : selector.Name(row, level)) *next++ = static_cast<unsigned char>(c);
    }
    return out;
}

template <typename I>
ViStatus PhaseInterfaces(ViSession vi, const char* channelName, bool allowMany, PhaseList<I>& out)
{
    // out is emptied first and filled only once every row is resolved. A failure at a later row
    // releases the phases already gathered in the local list.
    out = PhaseList<I>();
    CIviCSelector selector(channelName);
    // Parsed before the driver is fetched, so a malformed selector costs no COM call.
    if (const ViStatus status = selector.Parse(vi, allowMany)) return status;
    PhaseList<I> phases;
    // One look-up of the driver object (the costly step of a call) for all the selector's names.
    ComPtr<IIviACPwrOutputPhases> collection;
    if (const ViStatus status = GetDriverInterface(vi, collection)) return status;
    for (size_t row = 0; row < selector.RowCount(); ++row) {
        const UniqueBstr name = RowToBstr(selector, row);
        ComPtr<IIviACPwrOutputPhase> phase;
        if (const ViStatus status = StatusFromHResult(vi, collection->get_Item(name.get(), phase.put()))) return status;
        ComPtr<I> wanted;
        if constexpr (std::is_same_v<I, IIviACPwrOutputPhase>) wanted = phase;  // get_Item's own answer
        else if (FAILED(phase.query_to(wanted.put()))) wanted = nullptr;
        // Also catches a get_Item that succeeds without giving a phase. PhaseList takes a null
        // first pointer for an empty list, so none may be appended.
        if (!wanted) return kStatusUnmapped;
        phases.push_back(std::move(wanted));
    }
    out = std::move(phases);
    return VI_SUCCESS;
}

} // namespace

// Gives each listed interface an ordinary overload that other units can link to, as the template
// is local to this one. The header declares them from the same list, so an interface added there
// gets both.
#define ZK_IVIC_DEFINE_PHASE_GETTER(I)                                                                          \
    ViStatus GetPhaseInterfaces(ViSession vi, const char* channelName, bool allowMany, PhaseList<I>& out)           \
    {                                                                                                           \
        return PhaseInterfaces(vi, channelName, allowMany, out);                                                \
    }
ZK_IVIC_PHASE_INTERFACES(ZK_IVIC_DEFINE_PHASE_GETTER)
#undef ZK_IVIC_DEFINE_PHASE_GETTER

} // namespace zk::ivic
