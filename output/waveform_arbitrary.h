// The user-defined (arbitrary) waveforms the instrument stores under names: define one from its data
// points, delete one or all, and list the names the instrument holds ("TRAC" commands).
//
// The members have no simulation step and no command template: their hooks (waveform_arbitrary.cpp)
// test Simulate and talk to the I/O session themselves. While simulating they send nothing and keep
// nothing, and the catalog is the fixed one-name list "UNITTEST".
// One row per member in type-library order; the bodies hand their row to the frame.
#pragma once
#include "output/member_rows.h"

#define ZK_ARBITRARY(member) MemberRow{.call = ZK_CALL(IZelkorACPwrOutputWaveformArbitrary, member)}

namespace zk::rows::output_waveform_arbitrary {

inline const MemberRow Create = ZK_ARBITRARY(Create);
inline const MemberRow Delete = ZK_ARBITRARY(Delete);
inline const MemberRow DeleteAll = ZK_ARBITRARY(DeleteAll);
inline const MemberRow GetCatalog = ZK_ARBITRARY(GetCatalog);

} // namespace zk::rows::output_waveform_arbitrary

#undef ZK_ARBITRARY

namespace zk {

// "TRAC:DEF <name>", then "TRAC:DATA <name>,<points>" with each point as "%1.2lf" writes it. The name
// (the instrument's name syntax) and the array (one-dimensional, zero-based VT_R8 of finite numbers)
// are checked before the first message, so a refused call leaves no empty waveform behind.
[[nodiscard]] HRESULT OutputWaveformArbitraryCreateHook(CDriver& driver, BSTR name, SAFEARRAY** values);
// "TRAC:DEL <name>", the name checked as for Create.
[[nodiscard]] HRESULT OutputWaveformArbitraryDeleteHook(CDriver& driver, BSTR name);
// "TRAC:DEL:ALL".
[[nodiscard]] HRESULT OutputWaveformArbitraryDeleteAllHook(CDriver& driver);
// "TRAC:CAT?": the names of the reply, quotes dropped, split at commas and blanks; an array also
// when the reply names nothing (callers count its elements).
[[nodiscard]] HRESULT OutputWaveformArbitraryGetCatalogHook(CDriver& driver, SAFEARRAY** catalog);

// The members of IZelkorACPwrOutputWaveformArbitrary for the driver class D (a CDriver).
template <class D>
class OutputWaveformArbitraryImpl : public IZelkorACPwrOutputWaveformArbitrary {
public:
    STDMETHODIMP Create(BSTR Name, SAFEARRAY** Values) override { return ArrayFrame::Put(Node(), rows::output_waveform_arbitrary::Create, Values, [&] { return OutputWaveformArbitraryCreateHook(Driver(), Name, Values); }, Arg("Name", Name)); }
    STDMETHODIMP Delete(BSTR Name) override { return Frame::Call(Node(), rows::output_waveform_arbitrary::Delete, [&] { return OutputWaveformArbitraryDeleteHook(Driver(), Name); }, Arg("Name", Name)); }
    STDMETHODIMP DeleteAll() override { return Frame::Call(Node(), rows::output_waveform_arbitrary::DeleteAll, [&] { return OutputWaveformArbitraryDeleteAllHook(Driver()); }); }
    STDMETHODIMP GetCatalog(SAFEARRAY** Val) override { return ArrayFrame::Get(Node(), rows::output_waveform_arbitrary::GetCatalog, Val, [&] { return OutputWaveformArbitraryGetCatalogHook(Driver(), Val); }); }

private:
    CNode& Node() noexcept { return static_cast<D&>(*this); }
    CDriver& Driver() noexcept { return static_cast<D&>(*this); }
};

} // namespace zk
