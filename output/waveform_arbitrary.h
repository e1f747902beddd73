// The user-defined (arbitrary) waveforms the instrument stores under names: define one from its data
// points, delete one or all, and list the names the instrument holds ("TRAC" commands).
//
// The members have no simulation step and no command template: their hooks (waveform_arbitrary.cpp)
// test Simulate and talk to the I/O session themselves. While simulating they send nothing and keep
// nothing, and the catalog is the fixed one-name list "UNITTEST".
// One row per member in type-library order; the bodies hand their row to the frame.
#pragma once
#include "output/member_rows.h"
#include "ZelkorACPwr/IZelkorACPwrOutputWaveformArbitrary.h"

namespace zk::rows::output_waveform_arbitrary {

inline const MemberRow Create = ZK_ROW(IZelkorACPwrOutputWaveformArbitrary, Create, .params = {In("Name"), InArray("*Values", VT_R8)});
inline const MemberRow Delete = ZK_ROW(IZelkorACPwrOutputWaveformArbitrary, Delete, .params = {In("Name")});
inline const MemberRow DeleteAll = ZK_ROW(IZelkorACPwrOutputWaveformArbitrary, DeleteAll);
inline const MemberRow GetCatalog = ZK_ROW(IZelkorACPwrOutputWaveformArbitrary, GetCatalog, .params = {Out("val")});

} // namespace zk::rows::output_waveform_arbitrary

namespace zk {

// "TRAC:DEF <name>", then "TRAC:DATA <name>,<points>" with each point as "%1.2lf" writes it. The name
// (the instrument's name syntax) and the array (one-dimensional, zero-based VT_R8 of finite numbers)
// are checked before the first message, so a refused call leaves no empty waveform behind.
[[nodiscard]] HRESULT OutputWaveformArbitraryCreateHook(const HookCall& call, BSTR Name, SAFEARRAY** Values);
// "TRAC:DEL <name>", the name checked as for Create.
[[nodiscard]] HRESULT OutputWaveformArbitraryDeleteHook(const HookCall& call, BSTR Name);
// "TRAC:DEL:ALL".
[[nodiscard]] HRESULT OutputWaveformArbitraryDeleteAllHook(const HookCall& call);
// "TRAC:CAT?": the names of the reply, quotes dropped, split at commas and blanks; an array also
// when the reply names nothing (callers count its elements).
[[nodiscard]] HRESULT OutputWaveformArbitraryGetCatalogHook(const HookCall& call, SAFEARRAY** Val);

// The members of IZelkorACPwrOutputWaveformArbitrary, run on the driver's node; their bodies, one line
// each, in waveform_arbitrary.cpp.
class OutputWaveformArbitraryImpl : public IZelkorACPwrOutputWaveformArbitrary {
public:
    STDMETHODIMP Create(BSTR Name, SAFEARRAY** Values) override;
    STDMETHODIMP Delete(BSTR Name) override;
    STDMETHODIMP DeleteAll() override;
    STDMETHODIMP GetCatalog(SAFEARRAY** Val) override;

protected:
    explicit OutputWaveformArbitraryImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

} // namespace zk
