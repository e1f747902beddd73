// The driver-interface getters on the real driver object: made by the built DLL's class factory (no
// registration needed) and parked in a session as init parks it, every interface of the list answers.
#include "ivic/session.h"
#include "ZelkorACPwr.h"  // every interface of the driver object
#include "ivicshared/IviCShared.h"
#include "testsupport/registry.h"
#include "ZelkorACPwr/classes.h"
#include <gtest/gtest.h>

namespace zk::test::ivic_driver_interfaces {

using namespace zk::ivic;  // the layer under test

namespace {

// The interfaces the C layer reaches on the driver object.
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

TEST(DriverInterfaces, EveryGetterAnswersOnTheDriverObject)
{
    // COM must be running on this thread before the driver object is made and parked in a session.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // With the altered search path Windows looks for the DLL's own dependencies beside the DLL
    // instead of beside the test program. That flag needs a full path to work as documented.
    const HMODULE dll = LoadLibraryExW(zk::test::DosPath(ZK_DLL_DIR "/ZelkorACPwr.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(dll, nullptr);
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    // The step through void* turns the untyped export address into a typed pointer without a
    // direct cast between unrelated function types. The signature and STDAPICALLTYPE must match
    // the export exactly.
    const auto getClassObject = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
    ASSERT_NE(getClassObject, nullptr);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject(CLSID_ZelkorACPwr, IID_IClassFactory, factory.put_void()), S_OK);
    ComPtr<IUnknown> driver;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, driver.put_void()), S_OK);
    ViSession vi = 0;
    // The object is registered without a call of Initialize here, so the getters below are checked
    // on a driver that this test has not opened on any instrument.
    ASSERT_EQ(RegisterDriverSession(driver.get(), &vi), VI_SUCCESS);

    int answered = 0;
// Each expansion has a block of its own, so the pointer is released before the next interface is
// asked for. The failure text carries the interface name, and the counter rises only for a pointer
// that was really filled, whatever the status said.
#define ZK_CHECK_GETTER(I)                                                    \
    {                                                                         \
        ComPtr<I> p;                                                          \
        EXPECT_EQ(GetDriverInterface(vi, p), VI_SUCCESS) << #I;               \
        EXPECT_TRUE(p) << #I;                                                 \
        if (p) ++answered;                                                    \
    }
    // The list holds 50 interfaces. The total checked after it must change together with the list,
    // so an entry dropped by accident is noticed.
    ZK_IVIC_DRIVER_INTERFACES(ZK_CHECK_GETTER)
#undef ZK_CHECK_GETTER
#undef ZK_IVIC_DRIVER_INTERFACES
    EXPECT_EQ(answered, 50);

    // After this the handle is dead: the getter must report an invalid session and leave the
    // pointer empty, although the test still holds its own reference to the driver.
    EXPECT_EQ(DisposeSession(vi), VI_SUCCESS);
    ComPtr<IIviDriverUtility> gone;
    EXPECT_EQ(GetDriverInterface(vi, gone), IVICSHARED_ERROR_INVALID_SESSION_HANDLE);
    EXPECT_FALSE(gone);
    // The test's own references go last, the object before its factory. The DLL is not unloaded
    // here, so the code that these releases run is still mapped.
    driver = nullptr;
    factory = nullptr;
}

} // namespace
} // namespace zk::test::ivic_driver_interfaces
