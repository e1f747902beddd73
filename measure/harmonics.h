// One harmonic reading of the instrument's selected output (IZelkorACPwrMeasurementHarmonics): the
// amplitude or phase angle of harmonic 0 to 50 of the current, the neutral current or the voltage.
// Both members do their whole exchange in their own hooks, which refuse a harmonic number outside 0 to
// 50 before anything else, also while simulating (0.1 otherwise, no I/O). Measure's timeout applies to
// its exchange and the session's timeout is back afterwards.
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurementHarmonics.h"

namespace zk::rows::harmonics {

inline const MemberRow Fetch = ZK_ROW(IZelkorACPwrMeasurementHarmonics, Fetch, .params = {In("Measurement"), In("HarmonicNumber"), Out("val")});
inline const MemberRow Measure = ZK_ROW(IZelkorACPwrMeasurementHarmonics, Measure,
    .params = {In("Measurement"), In("HarmonicNumber"), In("Timeout"), Out("val")});

} // namespace zk::rows::harmonics

namespace zk {

// The own hooks (measure/harmonics.cpp).
[[nodiscard]] HRESULT MeasurementHarmonicsFetchHook(const HookCall& call, ZelkorACPwrHarmonicMeasurementEnum Measurement, long HarmonicNumber,
                                                    double* Val);
[[nodiscard]] HRESULT MeasurementHarmonicsMeasureHook(const HookCall& call, ZelkorACPwrHarmonicMeasurementEnum Measurement, long HarmonicNumber,
                                                      long Timeout, double* Val);

// The members of IZelkorACPwrMeasurementHarmonics, run on the driver; their bodies, one line each, in
// harmonics.cpp.
class MeasurementHarmonicsImpl : public IZelkorACPwrMeasurementHarmonics {
public:
    STDMETHODIMP Fetch(ZelkorACPwrHarmonicMeasurementEnum Measurement, long HarmonicNumber, double* Val) override;
    STDMETHODIMP Measure(ZelkorACPwrHarmonicMeasurementEnum Measurement, long HarmonicNumber, long Timeout, double* Val) override;

protected:
    explicit MeasurementHarmonicsImpl(CDriver* driver) noexcept : driver_(*driver) {}

private:
    CDriver& driver_;
};

} // namespace zk
