// The class's arbitrary waveforms, on the driver: class rules over the driver's own waveform members.
// Before anything is written or deleted the rules are checked against a catalog read anew from the
// instrument: the three built-in waveforms (and the class's "Sine") cannot be cleared, nor the one the
// output uses; a name is written once; the memory has three fixed and 50 user places; a waveform
// whose samples add up to more than a small share of their span (a DC offset) is refused. The driver
// keeps no waveform state; while simulating the counts are those of an empty memory.
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr/types.h"
#include <span>

namespace zk::rows::ivi_arb_waveform {

inline const MemberRow Clear = ZK_ROW(IIviACPwrArbWaveform, Clear, .params = {In("WaveformName")});
inline const MemberRow QueryCatalog = ZK_ROW(IIviACPwrArbWaveform, QueryCatalog, .params = {In("CatalogType"), Out("Catalog")});
// A name the instrument cannot take, and data without a point, are refused before anything is sent,
// also while simulating.
inline const MemberRow Write = ZK_ROW(IIviACPwrArbWaveform, Write, .params = {In("WaveformName"), InArray("*WaveformData", VT_R8)});
inline const MemberRow GetNumWaveformsMax = ZK_ROW(IIviACPwrArbWaveform, get_NumWaveformsMax, .sim = Sim::BuiltinRead, .simDefault = Word(53));
inline const MemberRow GetNumOptimalDataPoints = ZK_ROW(IIviACPwrArbWaveform, get_NumOptimalDataPoints, .sim = Sim::BuiltinRead,
    .simDefault = Word(1024));
inline const MemberRow GetFixedWaveformCount = ZK_ROW(IIviACPwrArbWaveform, get_FixedWaveformCount, .sim = Sim::BuiltinRead,
    .simDefault = Word(3));
inline const MemberRow GetUserWaveformCount = ZK_ROW(IIviACPwrArbWaveform, get_UserWaveformCount, .sim = Sim::BuiltinRead,
    .simDefault = Word(0));
inline const MemberRow GetAvailableWaveformCount = ZK_ROW(IIviACPwrArbWaveform, get_AvailableWaveformCount, .sim = Sim::BuiltinRead,
    .simDefault = Word(50));

} // namespace zk::rows::ivi_arb_waveform

namespace zk {

// Whether the samples add up to more than a thousandth of a percent of their span (a DC offset).
// The sum, not the mean: a waveform written twice over sums to twice as much.
bool HasDcOffset(std::span<const double> samples);

[[nodiscard]] HRESULT IviArbWaveformClearHook(const HookCall& call, BSTR WaveformName);
[[nodiscard]] HRESULT IviArbWaveformQueryCatalogHook(const HookCall& call, IviACPwrWaveformCatalogEnum CatalogType, BSTR* Catalog);
[[nodiscard]] HRESULT IviArbWaveformWriteHook(const HookCall& call, BSTR WaveformName, SAFEARRAY** WaveformData);
[[nodiscard]] HRESULT IviArbWaveformGetNumWaveformsMaxHook(const HookCall& call, long* val);
[[nodiscard]] HRESULT IviArbWaveformGetNumOptimalDataPointsHook(const HookCall& call, long* val);
[[nodiscard]] HRESULT IviArbWaveformGetFixedWaveformCountHook(const HookCall& call, long* val);
[[nodiscard]] HRESULT IviArbWaveformGetUserWaveformCountHook(const HookCall& call, long* val);
[[nodiscard]] HRESULT IviArbWaveformGetAvailableWaveformCountHook(const HookCall& call, long* val);

} // namespace zk

namespace zk {

// The members of IIviACPwrArbWaveform, run on the driver's node; their bodies, one line each, in
// arb_waveform.cpp.
class IviACPwrArbWaveformImpl : public IIviACPwrArbWaveform {
public:
    STDMETHODIMP Clear(BSTR WaveformName) override;
    STDMETHODIMP QueryCatalog(IviACPwrWaveformCatalogEnum CatalogType, BSTR* Catalog) override;
    STDMETHODIMP Write(BSTR WaveformName, SAFEARRAY** WaveformData) override;
    STDMETHODIMP get_NumWaveformsMax(LONG* val) override;
    STDMETHODIMP get_NumOptimalDataPoints(LONG* val) override;
    STDMETHODIMP get_FixedWaveformCount(LONG* val) override;
    STDMETHODIMP get_UserWaveformCount(LONG* val) override;
    STDMETHODIMP get_AvailableWaveformCount(LONG* val) override;

protected:
    explicit IviACPwrArbWaveformImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

} // namespace zk
