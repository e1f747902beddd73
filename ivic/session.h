// The IVI-C session over the driver's COM object: each session's driver object lives in the process's
// Global Interface Table, its cookie in the session's data pointer, so any thread, in any apartment,
// gets a pointer valid where it runs. The C layer reaches the driver only as a client would: through
// the type library's interfaces and CoCreateInstance of the driver class.
#pragma once
#include "base/resource.h"
#include "ivicshared/vi_types.h"
#include "ZelkorACPwr/types.h"  // the type library's declarations; a unit includes the interfaces it calls

namespace zk::ivic {

// Joins the calling thread to the multithreaded apartment once; a thread that is in an apartment of
// its own already is served there (S_OK), and the next call asks again.
HRESULT EnsureComInitialized();
HRESULT CreateDriverObject(IUnknown** out);
// The session's driver object, under the session's lock only until the table look-up is done.
ViStatus GetDriverUnknown(ViSession vi, ComPtr<IUnknown>& out);
// Opens a session whose data pointer holds the object's GIT cookie. On a failure after the session
// was made, the GIT entry is revoked, the session disposed, *out is 0 and the status and text stand
// on the calling thread's record (handle 0).
ViStatus RegisterDriverSession(IUnknown* driver, ViSession* out);
// Revokes the GIT entry and disposes of the session.
ViStatus DisposeSession(ViSession vi);

// The session's driver object as one of its interfaces, one overload per interface in this list.
#define ZK_IVIC_DRIVER_INTERFACES(X)                                                                      \
    X(IZelkorACPwrCalibration) X(IZelkorACPwrDO160) X(IZelkorACPwrDO160Abnormal) X(IZelkorACPwrDO160Emergency) \
    X(IZelkorACPwrDO160Normal) X(IZelkorACPwrDisplay) X(IZelkorACPwrInstrument) X(IZelkorACPwrLimits)        \
    X(IZelkorACPwrMIL704) X(IZelkorACPwrMIL704Abnormal) X(IZelkorACPwrMIL704Emergency)                      \
    X(IZelkorACPwrMIL704SteadyState) X(IZelkorACPwrMIL704Transient) X(IZelkorACPwrMS704)                    \
    X(IZelkorACPwrMS704Abnormal) X(IZelkorACPwrMS704Emergency) X(IZelkorACPwrMS704PowerFail)                \
    X(IZelkorACPwrMS704SteadyState) X(IZelkorACPwrMS704Transfer) X(IZelkorACPwrMeasurement)                 \
    X(IZelkorACPwrMeasurementArray) X(IZelkorACPwrMeasurementHarmonics) X(IZelkorACPwrOutput)               \
    X(IZelkorACPwrOutputCurrent) X(IZelkorACPwrOutputFrequency) X(IZelkorACPwrOutputInterharmonics)         \
    X(IZelkorACPwrOutputList) X(IZelkorACPwrOutputPhase) X(IZelkorACPwrOutputPulse)                         \
    X(IZelkorACPwrOutputVoltage) X(IZelkorACPwrOutputWaveform) X(IZelkorACPwrOutputWaveformArbitrary)       \
    X(IZelkorACPwrStatusOperation) X(IZelkorACPwrStatusQuestionable)                                        \
    X(IZelkorACPwrStatusQuestionablePhaseSpecific) X(IZelkorACPwrStatusStandardEvent)                       \
    X(IZelkorACPwrStatusStatusByte) X(IZelkorACPwrSystem) X(IZelkorACPwrSystemPowerOnSetup)                 \
    X(IZelkorACPwrTrigger) X(IZelkorACPwrTriggerAcquisition) X(IZelkorACPwrTriggerSynchronous)              \
    X(IZelkorACPwrTriggerTransient) X(IZelkorACPwrWattHourMeter) X(IIviACPwrArbWaveform)                    \
    X(IIviACPwrExternalSync) X(IIviACPwrOutputPhases) X(IIviDriverIdentity) X(IIviDriverOperation)          \
    X(IIviDriverUtility)

#define ZK_IVIC_DECLARE_GETTER(I) ViStatus GetDriverInterface(ViSession vi, ComPtr<I>& out);
ZK_IVIC_DRIVER_INTERFACES(ZK_IVIC_DECLARE_GETTER)
#undef ZK_IVIC_DECLARE_GETTER

} // namespace zk::ivic
