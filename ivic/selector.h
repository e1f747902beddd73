// Repeated-capability selectors: "OUTP1", "OUTP1,OUTP3", "[OUTP1,OUTP2]", "OUTP1-OUTP3", levels split
// by ':'. The parser turns a selector into rows of names (one name per level); each row is resolved
// through the driver's IIviACPwrOutputPhases::get_Item, which knows the physical and virtual names and
// how many levels the phases take: a row of several levels goes to it whole, its names joined by ':',
// where it finds a store's virtual name that holds a ':' and is else refused with the count of levels,
// as a COM caller's name is.
#pragma once
#include "base/resource.h"
#include "ivicshared/vi_types.h"
#include "ZelkorACPwr/types.h"  // the type library's declarations; a unit includes the interfaces it calls
#include <string>
#include <string_view>
#include <vector>

namespace zk::ivic {

// One item of a level, matched whole: a range (blanks, prefix of letters, '_' or '!', decimal digits,
// '-', again prefix and digits, blanks) or a plain name of letters, digits, '_' and '!' with blanks
// around it. Blanks are spaces and tabs.
struct ItemMatch {
    enum Kind { None, Range, Name } kind = None;
    std::string_view prefix1, number1, prefix2, number2, name;
};
ItemMatch MatchItem(std::string_view item) noexcept;

// A range gives at most this many names, and its numbers at most this many digits; either limit
// exceeded is an invalid range, refused before anything is allocated.
inline constexpr size_t kMaxRangeNames = 64;
inline constexpr size_t kMaxRangeDigits = 9;
// A selector expands to at most this many rows (levels multiply): a bad selector, not a huge allocation.
inline constexpr size_t kMaxRows = 4096;

class CIviCSelector {
public:
    using Row = std::vector<std::string>;
    using Level = std::vector<std::string>;
    using Path = std::vector<Level>;

    explicit CIviCSelector(const char* channelName) : text_(channelName ? channelName : "") {}

    // Fills the rows once; a second call returns 0. Errors are recorded on Vi. A selector that yields
    // no row (blanks only, "[]", ':' only) is badly formed: there is no phase to act on.
    ViStatus Parse(ViSession vi, bool allowMany);
    // The rows; for a selector of one plain name, built at this first request (the parse of the
    // common selector allocates nothing).
    const std::vector<Row>& Rows();
    // The number of rows, of levels (every row has as many) and a row's name at a level, without
    // building the rows.
    size_t RowCount() const noexcept { return single_.empty() ? rows_.size() : 1; }
    size_t LevelCount() const noexcept { return single_.empty() ? (rows_.empty() ? 0 : rows_.front().size()) : 1; }
    std::string_view Name(size_t row, size_t level) const noexcept { return single_.empty() ? rows_[row][level] : single_; }

private:
    ViStatus ParseItem(ViSession vi, std::string_view item, bool bracketed, int index, Path& path, bool allowMany);
    ViStatus AddPaths(ViSession vi, const Path& path);
    ViStatus ExpandRows(ViSession vi, const Path& path, size_t level, size_t depth);
    ViStatus Fail(ViSession vi, ViStatus status);

    std::string text_;
    bool parsed_ = false;
    std::string_view single_;  // the one plain name, in text_, while its row is not built
    std::vector<Row> rows_;
};

// The selected phases as one interface, one referenced pointer per row in row order. The common
// selector names one phase: that one is held in place, so a call on it takes nothing from the heap.
template <typename I>
class PhaseList {
public:
    size_t size() const noexcept { return first_ ? 1 + more_.size() : 0; }
    bool empty() const noexcept { return !first_; }
    const ComPtr<I>& operator[](size_t i) const noexcept { return i == 0 ? first_ : more_[i - 1]; }
    const ComPtr<I>& front() const noexcept { return first_; }
    // Pointers are appended in row order, none of them null.
    void push_back(ComPtr<I> phase)
    {
        if (!first_) first_ = std::move(phase);
        else more_.push_back(std::move(phase));
    }

private:
    ComPtr<I> first_;
    std::vector<ComPtr<I>> more_;
};

// The selected phases as one of their interfaces; a single-phase caller (allowMany false) refuses
// ranges. On a failure the list is empty.
#define ZK_IVIC_PHASE_INTERFACES(X) \
    X(IIviACPwrCurrentProtection) X(IIviACPwrDCGeneration) X(IIviACPwrImpedance) X(IIviACPwrOutputPhase) \
    X(IIviACPwrVoltageProtection)

#define ZK_IVIC_DECLARE_PHASE_GETTER(I) \
    ViStatus GetPhaseInterfaces(ViSession vi, const char* channelName, bool allowMany, PhaseList<I>& out);
ZK_IVIC_PHASE_INTERFACES(ZK_IVIC_DECLARE_PHASE_GETTER)
#undef ZK_IVIC_DECLARE_PHASE_GETTER

} // namespace zk::ivic
