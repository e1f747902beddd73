// One harmonic reading of the instrument's selected output (IZelkorACPwrMeasurementHarmonics): the
// amplitude or phase angle of harmonic 0 to 50 of the current, the neutral current or the voltage.
// Both members do their whole exchange in their own hooks, which refuse a harmonic number outside 0 to
// 50 before anything else, also while simulating (0.1 otherwise, no I/O). Measure's timeout applies to
// its exchange and the session's timeout is back afterwards.
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr.h"

#define ZK_HARMONICS(member) ZK_CALL(IZelkorACPwrMeasurementHarmonics, member)

namespace zk::rows::harmonics {

inline const MemberRow Fetch = {.call = ZK_HARMONICS(Fetch)};
inline const MemberRow Measure = {.call = ZK_HARMONICS(Measure)};

} // namespace zk::rows::harmonics

#undef ZK_HARMONICS

namespace zk {

// The own hooks (measure/harmonics.cpp).
[[nodiscard]] HRESULT MeasurementHarmonicsFetchHook(CDriver& driver, ZelkorACPwrHarmonicMeasurementEnum measurement,
                                                    long harmonicNumber, double* val);
[[nodiscard]] HRESULT MeasurementHarmonicsMeasureHook(CDriver& driver, ZelkorACPwrHarmonicMeasurementEnum measurement,
                                                      long harmonicNumber, long timeout, double* val);

// The members of IZelkorACPwrMeasurementHarmonics for the driver class D (a CDriver).
template <class D>
class MeasurementHarmonicsImpl : public IZelkorACPwrMeasurementHarmonics {
public:
    STDMETHODIMP Fetch(ZelkorACPwrHarmonicMeasurementEnum Measurement, long HarmonicNumber, double* Val) override { return Frame::Call(Driver(), rows::harmonics::Fetch, [&] { return MeasurementHarmonicsFetchHook(Driver(), Measurement, HarmonicNumber, Val); }, Arg("Measurement", Measurement), Arg("HarmonicNumber", HarmonicNumber), Arg("val", Val)); }
    STDMETHODIMP Measure(ZelkorACPwrHarmonicMeasurementEnum Measurement, long HarmonicNumber, long Timeout, double* Val) override { return Frame::Call(Driver(), rows::harmonics::Measure, [&] { return MeasurementHarmonicsMeasureHook(Driver(), Measurement, HarmonicNumber, Timeout, Val); }, Arg("Measurement", Measurement), Arg("HarmonicNumber", HarmonicNumber), Arg("Timeout", Timeout), Arg("val", Val)); }

private:
    CDriver& Driver() noexcept { return static_cast<D&>(*this); }
};

} // namespace zk
