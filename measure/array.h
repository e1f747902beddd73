// Measurement arrays of the instrument's selected output (IZelkorACPwrMeasurementArray): sampled
// waveforms of the current, the neutral current and the voltage, and the harmonic amplitudes and phase
// angles of each, as one-dimensional VT_R4 arrays with lower bound 0.
//
// Quirks: Fetch and Measure do their whole exchange in their own hooks; while simulating they answer
// the five values of the library's string resources (Fetch 101, Measure 102) for every measurement
// value. A sampled waveform comes in two halves, each a definite-length block of ASCII hexadecimal
// digits (eight per single-precision sample, most significant byte first), after the member has set
// the instrument's data format to ASCII through its own put_DataFormat: after any sampled-waveform
// read the instrument's format is ASCII, whatever the client set.
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurementArray.h"

namespace zk::rows::measurement_array {

inline const MemberRow Fetch = ZK_ROW(IZelkorACPwrMeasurementArray, Fetch, .params = {In("Measurement"), Out("val")});
inline const MemberRow Measure = ZK_ROW(IZelkorACPwrMeasurementArray, Measure, .params = {In("Measurement"), In("Timeout"), Out("val")});
inline const MemberRow GetDataFormat = ZK_ROW(IZelkorACPwrMeasurementArray, get_DataFormat, .sim = Sim::CachedRead, .command = "MEAS:ARR:MODE?",
    .response = "%{ZelkorACPwrMeasurementDataFormatEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrMeasurementDataFormatBinary));
inline const MemberRow PutDataFormat = ZK_ROW(IZelkorACPwrMeasurementArray, put_DataFormat, .sim = Sim::CachedWrite,
    .command = "MEAS:ARR:MODE %{ZelkorACPwrMeasurementDataFormatEnum}s", .hook = Hook::SendCommand);

} // namespace zk::rows::measurement_array

namespace zk {

// The own hooks (measure/array.cpp). The sampled-waveform reads call the same object's put_DataFormat
// as a member of their own. Measure's timeout is not used: the reading follows the settling pause.
[[nodiscard]] HRESULT MeasurementArrayFetchHook(const HookCall& call, ZelkorACPwrArrayMeasurementEnum Measurement, SAFEARRAY** Val);
[[nodiscard]] HRESULT MeasurementArrayMeasureHook(const HookCall& call, ZelkorACPwrArrayMeasurementEnum Measurement, long Timeout,
                                                  SAFEARRAY** Val);

// The members of IZelkorACPwrMeasurementArray, run on the driver; their bodies, one line each, in
// array.cpp.
class MeasurementArrayImpl : public IZelkorACPwrMeasurementArray {
public:
    STDMETHODIMP Fetch(ZelkorACPwrArrayMeasurementEnum Measurement, SAFEARRAY** Val) override;
    STDMETHODIMP Measure(ZelkorACPwrArrayMeasurementEnum Measurement, long Timeout, SAFEARRAY** Val) override;
    STDMETHODIMP get_DataFormat(ZelkorACPwrMeasurementDataFormatEnum* val) override;
    STDMETHODIMP put_DataFormat(ZelkorACPwrMeasurementDataFormatEnum val) override;

protected:
    explicit MeasurementArrayImpl(CDriver* driver) noexcept : driver_(*driver) {}

private:
    CDriver& driver_;
};

} // namespace zk
