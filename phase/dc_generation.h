// The output phase's DC generation: the mode (AC only, DC only, AC plus DC) is the output's mode, and
// the DC level is the output's DC level in DC mode and its DC offset in AC plus DC mode; in AC mode
// there is none. The DC ranges are the model family's, from a table; only reading the range of the
// present level asks the instrument anything.
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr/IZelkorACPwrOutput.h"
#include <span>
#include <string_view>

namespace zk::rows::ivi_dc_generation {

// Mode, then level, through this phase's own members, each with its own selection.
inline const MemberRow Configure = ZK_ROW(IIviACPwrDCGeneration, Configure, .params = {In("Mode"), In("DCVoltageLevel")});
// Simulating, the first range of the default model, for any Range.
inline const MemberRow QueryCapabilities = ZK_ROW(IIviACPwrDCGeneration, QueryCapabilities,
    .params = {In("Range"), Out("Minimum"), Out("Maximum")});
inline const MemberRow ConfigureRange = ZK_ROW(IIviACPwrDCGeneration, ConfigureRange, .params = {In("Minimum"), In("Maximum")});
inline const MemberRow GetMode = ZK_ROW(IIviACPwrDCGeneration, get_Mode, .sim = Sim::CachedRead,
    .simDefault = Word(IviACPwrDCGenerationModeACOnly), .phase = PhaseSelect::Phase, .forward = To<&IZelkorACPwrOutput::get_Mode>);
// A mode outside the three is refused before the selection.
inline const MemberRow PutMode = ZK_ROW(IIviACPwrDCGeneration, put_Mode, .sim = Sim::CachedWrite);
inline const MemberRow GetDCVoltageLevel = ZK_ROW(IIviACPwrDCGeneration, get_DCVoltageLevel, .sim = Sim::CachedRead,
    .simDefault = Real(0.0), .phase = PhaseSelect::Phase);
inline const MemberRow PutDCVoltageLevel = ZK_ROW(IIviACPwrDCGeneration, put_DCVoltageLevel, .sim = Sim::CachedWrite,
    .phase = PhaseSelect::Phase);
inline const MemberRow GetRangeMin = ZK_ROW(IIviACPwrDCGeneration, get_RangeMin, .sim = Sim::BuiltinRead, .simDefault = Real(-200.0));
// Answered from the table also while simulating.
inline const MemberRow GetNumRanges = ZK_ROW(IIviACPwrDCGeneration, get_NumRanges);
inline const MemberRow GetRangeMax = ZK_ROW(IIviACPwrDCGeneration, get_RangeMax, .sim = Sim::BuiltinRead, .simDefault = Real(200.0));

} // namespace zk::rows::ivi_dc_generation

namespace zk {

struct DcRange {
    double minimum;  // volts
    double maximum;
};
struct DcRangeRow {
    const char* family;
    std::span<const DcRange> ranges;
};
// The row of the session's model family; null for a model without DC ranges.
const DcRangeRow* FindDcRangeRow(CNode& node);
// The first range holding the level, bounds included; null for none (and for a level that is not a number).
const DcRange* RangeHolding(std::span<const DcRange> ranges, double level);
// Whether one range holds both ends (in either order).
bool RangeHoldsInterval(std::span<const DcRange> ranges, double minimum, double maximum);

[[nodiscard]] HRESULT IviDCGenerationConfigureHook(const HookCall& call, IviACPwrDCGenerationEnum Mode, double DCVoltageLevel);
[[nodiscard]] HRESULT IviDCGenerationQueryCapabilitiesHook(const HookCall& call, long Range, double* Minimum, double* Maximum);
[[nodiscard]] HRESULT IviDCGenerationConfigureRangeHook(const HookCall& call, double Minimum, double Maximum);
[[nodiscard]] HRESULT IviDCGenerationPutModeHook(const HookCall& call, IviACPwrDCGenerationEnum val);
[[nodiscard]] HRESULT IviDCGenerationGetDCVoltageLevelHook(const HookCall& call, double* val);
[[nodiscard]] HRESULT IviDCGenerationPutDCVoltageLevelHook(const HookCall& call, double val);
[[nodiscard]] HRESULT IviDCGenerationGetRangeMinHook(const HookCall& call, double* val);
[[nodiscard]] HRESULT IviDCGenerationGetNumRangesHook(const HookCall& call, long* val);
[[nodiscard]] HRESULT IviDCGenerationGetRangeMaxHook(const HookCall& call, double* val);

} // namespace zk

namespace zk {

// The members of IIviACPwrDCGeneration, run on the phase's node; their bodies, one line each, in
// dc_generation.cpp.
class IviACPwrDCGenerationImpl : public IIviACPwrDCGeneration {
public:
    STDMETHODIMP Configure(IviACPwrDCGenerationEnum Mode, double DCVoltageLevel) override;
    STDMETHODIMP QueryCapabilities(LONG Range, double* Minimum, double* Maximum) override;
    STDMETHODIMP ConfigureRange(double Minimum, double Maximum) override;
    STDMETHODIMP get_Mode(IviACPwrDCGenerationEnum* val) override;
    STDMETHODIMP put_Mode(IviACPwrDCGenerationEnum val) override;
    STDMETHODIMP get_DCVoltageLevel(double* val) override;
    STDMETHODIMP put_DCVoltageLevel(double val) override;
    STDMETHODIMP get_RangeMin(double* val) override;
    STDMETHODIMP get_NumRanges(LONG* val) override;
    STDMETHODIMP get_RangeMax(double* val) override;

protected:
    explicit IviACPwrDCGenerationImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

} // namespace zk
