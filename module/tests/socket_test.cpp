// The member tables again, end to end: the driver's own exchange steps over the I/O session to the
// simulated AC source on a loopback socket, the commands checked in the source's transcript. This
// program holds the VISA-COM layer's registration lock; the scripted runs of the same tables, in
// their folders' programs, need no lock and run in parallel.
#include "output/tests/socket_instrument.h"
#include "format/tests/test_arrays.h"
#include "ZelkorACPwr/IZelkorACPwrCalibration.h"
#include "ZelkorACPwr/IZelkorACPwrDisplay.h"
#include "ZelkorACPwr/IZelkorACPwrMS704.h"
#include "ZelkorACPwr/IZelkorACPwrOutputList.h"
#include "ZelkorACPwr/IZelkorACPwrOutputWaveform.h"
#include "ZelkorACPwr/IZelkorACPwrOutputWaveformArbitrary.h"
#include "ZelkorACPwr/IZelkorACPwrSystem.h"
#include <limits>

namespace zk::test::module_socket {
namespace {

// Checks the driver against a simulated AC source in two ways. The first test walks kTables and
// hands each table's property cases to RunExchanges, all over one instrument. The second passes
// bad arguments to a driver with a live session and to one that simulates, comparing result code
// and error text on both and the sent commands on the live one. Its cases reach the interface they
// need through OnDriver or OnPhase, and each builds its own arguments inside the call, because the
// same call runs once per driver.
struct Table {
    const char* name;
    // Points at a table defined elsewhere and does not own it.
    const std::vector<PropertyCase>* cases;
};
// Only the addresses of the vectors are stored here; their contents are first read when the test
// runs, so the order in which the globals are initialized does not matter.
const Table kTables[] = {
    {"voltage", &kVoltage}, {"current", &kCurrent}, {"frequency", &kFrequency}, {"pulse", &kPulse},
    {"phase", &kPhase}, {"impedance", &kImpedance}, {"interharmonics", &kInterharmonics},
    {"output state", &kOutputState}, {"waveform", &kWaveform}, {"list", &kList}, {"instrument", &kInstrument},
};

TEST(MembersOverSocket, CommandsAndReplies)
{
    SocketInstrument instrument;
    // A fatal assertion, so the loop never runs without an instrument. The streamed text, and with
    // it TakeErrorDescription, is evaluated only when the assertion fails.
    ASSERT_TRUE(instrument.Available()) << "the simulated source or the VISA-COM layer is missing: " << TakeErrorDescription();
    for (const Table& t : kTables) {
        // Adds the table's name to failures raised inside RunExchanges, which would otherwise
        // report the same helper lines for all eleven tables.
        SCOPED_TRACE(t.name);
        RunExchanges(instrument, *t.cases);
    }
}

// A member of interface I of the driver, or of its OUTP1 phase object.
template <class I>
HRESULT OnDriver(IUnknown* driver, HRESULT (*call)(I*))
{
    ComPtr<I> face;
    // An interface the object does not have ends the call here, and the failing HRESULT becomes
    // the case's result, where it shows up as a mismatch with the expected code.
    RETURN_IF_FAILED(driver->QueryInterface(__uuidof(I), face.put_void()));
    return call(face.get());
}
template <class I>
HRESULT OnPhase(IUnknown* driver, HRESULT (*call)(I*))
{
    ComPtr<IIviACPwrOutputPhases> phases;
    RETURN_IF_FAILED(driver->QueryInterface(IID_IIviACPwrOutputPhases, phases.put_void()));
    ComPtr<IIviACPwrOutputPhase> phase;
    // A BSTR carries its length in front of the text, so a plain wide literal will not do; the
    // wrapper frees it after the lookup.
    UniqueBstr name(SysAllocString(L"OUTP1"));
    RETURN_IF_FAILED(phases->get_Item(name.get(), phase.put()));
    ComPtr<I> face;
    RETURN_IF_FAILED(phase->QueryInterface(__uuidof(I), face.put_void()));
    return call(face.get());
}

UniqueSafeArray Doubles(std::vector<double> values) { return MakeVector<double>(VT_R8, values); }
// Builds an array for its shape alone: one bound per dimension, elements left at the zeros
// SafeArrayCreate gives them. A bound of 2 elements from 5 has the indices 5 and 6, and two bounds
// make a two-dimensional array.
UniqueSafeArray Shaped(VARTYPE vt, std::vector<SAFEARRAYBOUND> bounds)
{
    return UniqueSafeArray(SafeArrayCreate(vt, static_cast<UINT>(bounds.size()), bounds.data()));
}

// Whatever the member, a text or array a caller passes that no instrument takes is refused before
// anything is sent, with the driver's message naming the member and the parameter (a null one the
// null-pointer message, an array of another shape or type the invalid-value message saying which), and
// a simulated session refuses it alike: a program written in simulation meets the same errors on the
// instrument. So is a ramp whose slew point, a value the driver derives, is no number, and an impedance
// no number in the instrument's units: the refusal names the caller's member and value.
TEST(MembersOverSocket, RefusedInputsSendNothingSimulatedOrNot)
{
// The leading + turns each captureless lambda into a plain function pointer, the type that
// Case::call and the two helpers take. A body therefore cannot use local variables of the test. It
// is passed as variadic arguments, so a comma in it does not break the macro.
#define ZK_ON(where, I, ...) +[](IUnknown* d) -> HRESULT { return where<I>(d, +[](I* face) -> HRESULT { __VA_ARGS__ }); }
// Both arguments must be string literals, since the message is joined by the compiler. Some cases
// append a second line the same way, by writing another literal after the macro.
#define ZK_NULL(member, parameter) "ZelkorACPwr: Null pointer passed for method '" member "', parameter '" parameter "'."
// For these refusals the message holds a fixed text in place of the value. Cases that expect the
// offending number in the message, such as NaN or 1e+308, spell it out in full instead.
#define ZK_SHAPE(member, parameter, detail) \
    "ZelkorACPwr: Invalid value '<Unknown Value>' for method '" member "', parameter '" parameter "'.\r\n" detail
    struct Case {
        const char* what;
        // Runs twice, first on the live driver and then on the simulated one, so it must not
        // depend on anything an earlier run left behind.
        HRESULT (*call)(IUnknown* driver);
        HRESULT hr;
        const char* description;
    };
    // The numeric cases overflow a double, whose largest value is about 1.8e308. A rise of 1.0
    // over 4.94e-324 would be a slew near 2e323; the span from -1e308 to 1e308 is 2e308; and 1e303
    // times the 1e6 of the microhenry conversion is 1e309. Each input is finite by itself, so only
    // a check of the derived value can refuse it.
    static const Case cases[] = {
        {"display text", ZK_ON(OnDriver, IZelkorACPwrDisplay, return face->put_Text(nullptr);), kNullPointer, ZK_NULL("put_Text", "val")},
        {"system date", ZK_ON(OnDriver, IZelkorACPwrSystem, return face->put_Date(nullptr);), kNullPointer, ZK_NULL("put_Date", "val")},
        {"system time", ZK_ON(OnDriver, IZelkorACPwrSystem, return face->put_Time(nullptr);), kNullPointer, ZK_NULL("put_Time", "val")},
        {"calibration date", ZK_ON(OnDriver, IZelkorACPwrCalibration, return face->SetCurrentCalibrationDate(nullptr);),
         kNullPointer, ZK_NULL("SetCurrentCalibrationDate", "Date")},
        {"shape", ZK_ON(OnDriver, IZelkorACPwrOutputWaveform, return face->put_Shape(nullptr);), kNullPointer, ZK_NULL("put_Shape", "val")},
        {"MS704 test conditions", ZK_ON(OnDriver, IZelkorACPwrMS704, return face->put_TestConditions(nullptr);), kNullPointer,
         ZK_NULL("put_TestConditions", "val")},
        {"waveform without a name", ZK_ON(OnDriver, IZelkorACPwrOutputWaveformArbitrary,
            UniqueSafeArray a = Doubles({1.0}); SAFEARRAY* raw = a.get(); return face->Create(nullptr, &raw);),
         kNullPointer, ZK_NULL("Create", "Name")},
        {"waveform points from 5", ZK_ON(OnDriver, IZelkorACPwrOutputWaveformArbitrary,
            UniqueBstr name(SysAllocString(L"W1")); UniqueSafeArray a = Shaped(VT_R8, {{.cElements = 2, .lLbound = 5}});
            SAFEARRAY* raw = a.get(); return face->Create(name.get(), &raw);),
         kInvalidValue, ZK_SHAPE("Create", "Values", "SAFEARRAY is not zero-based.")},
        {"waveform deleted by no name", ZK_ON(OnDriver, IZelkorACPwrOutputWaveformArbitrary, return face->Delete(nullptr);),
         kNullPointer, ZK_NULL("Delete", "Name")},
        {"voltage list of no array", ZK_ON(OnDriver, IZelkorACPwrOutputList, SAFEARRAY* raw = nullptr; return face->SetVoltageList(&raw);),
         kNullPointer, ZK_NULL("SetVoltageList", "Values") "\r\nSAFEARRAY is NULL."},
        {"voltage list of floats", ZK_ON(OnDriver, IZelkorACPwrOutputList,
            UniqueSafeArray a = MakeVector<float>(VT_R4, {1.0f}); SAFEARRAY* raw = a.get(); return face->SetVoltageList(&raw);),
         kInvalidValue, ZK_SHAPE("SetVoltageList", "Values", "SAFEARRAY was not of the expected type.")},
        {"voltage list of two dimensions", ZK_ON(OnDriver, IZelkorACPwrOutputList,
            UniqueSafeArray a = Shaped(VT_R8, {{.cElements = 1, .lLbound = 0}, {.cElements = 1, .lLbound = 0}});
            SAFEARRAY* raw = a.get(); return face->SetVoltageList(&raw);),
         kInvalidValue, ZK_SHAPE("SetVoltageList", "Values", "SAFEARRAY is not one-dimensional.")},
        {"dwell times from 5", ZK_ON(OnDriver, IZelkorACPwrOutputList,
            UniqueSafeArray a = Shaped(VT_R8, {{.cElements = 2, .lLbound = 5}}); SAFEARRAY* raw = a.get(); return face->SetDwellTimes(&raw);),
         kInvalidValue, ZK_SHAPE("SetDwellTimes", "Values", "SAFEARRAY is not zero-based.")},
        {"phase list with NaN", ZK_ON(OnDriver, IZelkorACPwrOutputList,
            UniqueSafeArray a = Doubles({0.0, std::numeric_limits<double>::quiet_NaN()}); SAFEARRAY* raw = a.get();
            return face->SetPhaseList(&raw);),
         kInvalidValue, "ZelkorACPwr: Invalid value 'NaN' for method 'SetPhaseList', parameter 'Values'.\r\nNot a finite number."},
        {"shape list with a null name", ZK_ON(OnDriver, IZelkorACPwrOutputList,
            UniqueSafeArray a = MakeVector<BSTR>(VT_BSTR, {nullptr}); SAFEARRAY* raw = a.get(); return face->SetShapeList(&raw);),
         kNullPointer, ZK_NULL("SetShapeList", "Values") "\r\nElement 0 is NULL."},
        {"trigger output list of numbers", ZK_ON(OnDriver, IZelkorACPwrOutputList,
            UniqueSafeArray a = Doubles({1.0}); SAFEARRAY* raw = a.get(); return face->SetTriggerOutputList(&raw);),
         kInvalidValue, ZK_SHAPE("SetTriggerOutputList", "Values", "SAFEARRAY was not of the expected type.")},
        {"class waveform cleared by no name", ZK_ON(OnDriver, IIviACPwrArbWaveform, return face->Clear(nullptr);), kNullPointer,
         ZK_NULL("Clear", "WaveformName")},
        {"class waveform of no array", ZK_ON(OnDriver, IIviACPwrArbWaveform,
            UniqueBstr name(SysAllocString(L"W7")); SAFEARRAY* raw = nullptr; return face->Write(name.get(), &raw);),
         kNullPointer, ZK_NULL("Write", "WaveformData") "\r\nSAFEARRAY is NULL."},
        {"class waveform of no point", ZK_ON(OnDriver, IIviACPwrArbWaveform,
            UniqueBstr name(SysAllocString(L"W7")); UniqueSafeArray a = Doubles({}); SAFEARRAY* raw = a.get();
            return face->Write(name.get(), &raw);),
         kInvalidValue, ZK_SHAPE("Write", "WaveformData", "The array holds no data point.")},
        {"phase waveform", ZK_ON(OnPhase, IIviACPwrOutputPhase, return face->put_Waveform(nullptr);), kNullPointer,
         ZK_NULL("put_Waveform", "val")},
        {"voltage ramp over the least duration", ZK_ON(OnPhase, IIviACPwrOutputPhase, return face->RampVoltage(4.94e-324, 1.0, 4.94e-324);),
         kInvalidValue, "ZelkorACPwr: Invalid value '4.94065645841247e-324' for method 'RampVoltage', parameter 'Duration'.\r\n"
                        "The ramp's slew rate, (EndVoltage - StartVoltage) / Duration, is not a finite number."},
        {"voltage ramp over a span wider than a number", ZK_ON(OnPhase, IIviACPwrOutputPhase, return face->RampVoltage(-1e308, 1e308, 1.0);),
         kInvalidValue, "ZelkorACPwr: Invalid value '1e+308' for method 'RampVoltage', parameter 'EndVoltage'.\r\n"
                        "The ramp's span, EndVoltage - StartVoltage, is not a finite number."},
        {"frequency ramp over the least duration", ZK_ON(OnDriver, IIviACPwrOutputPhases, return face->RampFrequency(50.0, 60.0, 4.94e-324);),
         kInvalidValue, "ZelkorACPwr: Invalid value '4.94065645841247e-324' for method 'RampFrequency', parameter 'Duration'.\r\n"
                        "The ramp's slew rate, (EndFrequency - StartFrequency) / Duration, is not a finite number."},
        {"impedance no number in microhenries", ZK_ON(OnPhase, IIviACPwrImpedance, return face->Configure(VARIANT_TRUE, 0.0, 1e303);),
         kInvalidValue, "ZelkorACPwr: Invalid value '1e+303' for method 'Configure', parameter 'InductiveValue'.\r\n"
                        "In microhenries it is not a finite number."},
    };
#undef ZK_ON
#undef ZK_NULL
#undef ZK_SHAPE
    SocketInstrument instrument;
    ASSERT_TRUE(instrument.Available()) << "the simulated source or the VISA-COM layer is missing: " << TakeErrorDescription();
    // A model with a programmable impedance.
    ComPtr<IUnknown> simulated = instrument.Start(true, "3501eY");
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    // Both pointers are used unchecked in the loop, so a failed start has to end the test here.
    ASSERT_TRUE(simulated && driver);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The checks in the loop are non-fatal: a case that fails still lets the later ones run.
        EXPECT_EQ(c.call(driver.get()), c.hr);
        // Read directly after the call, before either driver is used again, so that the text
        // compared belongs to this case.
        EXPECT_EQ(TakeErrorDescription(), c.description);
        // Compared with an empty vector instead of being tested for emptiness, so a failure prints
        // the commands that did go out.
        EXPECT_EQ(instrument.TakeSentBeforeMarker(driver.get()), std::vector<std::string>{}) << "nothing is sent";
        EXPECT_EQ(c.call(simulated.get()), c.hr) << "simulating";
        EXPECT_EQ(TakeErrorDescription(), c.description) << "simulating";
    }
}

} // namespace
} // namespace zk::test::module_socket
