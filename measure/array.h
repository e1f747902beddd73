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
#include "measure/measurement_host.h"
#include "ZelkorACPwr.h"

#define ZK_ARRAY(member) ZK_CALL(IZelkorACPwrMeasurementArray, member)

namespace zk::rows::measurement_array {

inline const MemberRow Fetch = {.call = ZK_ARRAY(Fetch)};
inline const MemberRow Measure = {.call = ZK_ARRAY(Measure)};
inline const MemberRow GetDataFormat = {.call = ZK_ARRAY(get_DataFormat), .sim = Sim::CachedRead, .command = "MEAS:ARR:MODE?",
                                        .response = "%{ZelkorACPwrMeasurementDataFormatEnum}s", .hook = Hook::QueryCommand,
                                        .simDefault = {.l = ZelkorACPwrMeasurementDataFormatBinary}};
inline const MemberRow PutDataFormat = {.call = ZK_ARRAY(put_DataFormat), .sim = Sim::CachedWrite,
                                        .command = "MEAS:ARR:MODE %{ZelkorACPwrMeasurementDataFormatEnum}s",
                                        .hook = Hook::SendCommand};

} // namespace zk::rows::measurement_array

#undef ZK_ARRAY

namespace zk {

// The own hooks (measure/array.cpp). `self` is the same object's interface, whose put_DataFormat the
// sampled-waveform reads call as a member of their own.
[[nodiscard]] HRESULT MeasurementArrayFetchHook(CDriver& driver, IMeasurementHost& host, IZelkorACPwrMeasurementArray& self,
                                                ZelkorACPwrArrayMeasurementEnum measurement, SAFEARRAY** val);
[[nodiscard]] HRESULT MeasurementArrayMeasureHook(CDriver& driver, IMeasurementHost& host, IZelkorACPwrMeasurementArray& self,
                                                  ZelkorACPwrArrayMeasurementEnum measurement, SAFEARRAY** val);

// The members of IZelkorACPwrMeasurementArray for the driver class D (a CDriver and an IMeasurementHost).
template <class D>
class MeasurementArrayImpl : public IZelkorACPwrMeasurementArray {
public:
    STDMETHODIMP Fetch(ZelkorACPwrArrayMeasurementEnum Measurement, SAFEARRAY** Val) override { return Frame::Call(Driver(), rows::measurement_array::Fetch, [&] { return MeasurementArrayFetchHook(Driver(), Host(), *this, Measurement, Val); }, Arg("Measurement", Measurement), Arg("val", Val)); }
    STDMETHODIMP Measure(ZelkorACPwrArrayMeasurementEnum Measurement, long Timeout, SAFEARRAY** Val) override { return Frame::Call(Driver(), rows::measurement_array::Measure, [&] { return MeasurementArrayMeasureHook(Driver(), Host(), *this, Measurement, Val); }, Arg("Measurement", Measurement), Arg("Timeout", Timeout), Arg("val", Val)); }
    STDMETHODIMP get_DataFormat(ZelkorACPwrMeasurementDataFormatEnum* val) override { return Frame::Get(Driver(), rows::measurement_array::GetDataFormat, val); }
    STDMETHODIMP put_DataFormat(ZelkorACPwrMeasurementDataFormatEnum val) override { return Frame::Put(Driver(), rows::measurement_array::PutDataFormat, val); }

private:
    CDriver& Driver() noexcept { return static_cast<D&>(*this); }
    IMeasurementHost& Host() noexcept { return static_cast<D&>(*this); }
};

} // namespace zk
