// The calibration password through COM on a traced session: simulating, sent to the instrument, and
// sent in a write that fails. Neither the trace file nor the test sink's events (the library the
// "trace_sink" fixture registers) show it; every record names the value "val" and its direction only.
#include "output/tests/output_rig.h"
#include "trace/tests/sink_library.h"
#include "trace/tests/trace_test_util.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include "ZelkorACPwr/IZelkorACPwrCalibration.h"
#include <gtest/gtest.h>

namespace zk::test::trace_password_trace {
namespace {

TEST(PasswordTrace, NeverInTheFileOrTheEventsAlsoWhenTheCallFails)
{
    SinkLibrary sinks;
    ASSERT_TRUE(sinks.Loaded()) << "zk_trace_sink.dll not beside the test";
    sinks.Reset();
    ScratchFolder folder;
    struct Session {
        bool simulate;
        bool writeFails;
        HRESULT expected;  // S_OK, or only a failure
    } const sessions[] = {{true, false, S_OK}, {false, false, S_OK}, {false, true, E_FAIL}};
    LONG calls = 0;
    for (const Session& s : sessions) {
        SCOPED_TRACE(s.simulate ? "simulating" : s.writeFails ? "a failing write" : "sent");
        const std::string path = folder.file(std::to_string(calls) + ".xml");
        ComPtr<IUnknown> driver = NewDriver();
        ASSERT_TRUE(driver);
        ComPtr<IZelkorACPwr> root;
        ASSERT_EQ(driver->QueryInterface(IID_IZelkorACPwr, root.put_void()), S_OK);
        ScriptedState* scripted = &StateOf(driver.get());
        if (!s.simulate) ScriptPhaseStart(scripted->session.device);
        ASSERT_EQ(InitializeDriver(driver.get(), std::string(s.simulate ? "Simulate=true" : "Simulate=false") +
                                                     ", DriverSetup=Trace=true, TraceName=" + path),
                  S_OK)
            << TakeErrorDescription();
        scripted->session.device.writes.clear();
        if (s.writeFails) scripted->session.device.writeResults.push_back({0, kDeviceTimeout});
        ComPtr<IZelkorACPwrCalibration> calibration;
        ASSERT_EQ(driver->QueryInterface(IID_IZelkorACPwrCalibration, calibration.put_void()), S_OK);
        const HRESULT hr = calibration->put_Password(4711.25);
        if (s.expected == S_OK) EXPECT_EQ(hr, S_OK) << TakeErrorDescription();
        else EXPECT_TRUE(FAILED(hr));
        ++calls;
        if (!s.simulate && !s.writeFails) {
            ASSERT_EQ(scripted->session.device.writes.size(), 1u);
            EXPECT_EQ(scripted->session.device.writes[0].bytes, "CAL:PASS 4711.25\n") << "the instrument gets the password";
        }
        EXPECT_EQ(root->Close(), S_OK);
        ++calls;
        const std::string whole = ReadWholeFile(path);
        // The clocks are blanked first: a counter can hold "4711" by chance.
        EXPECT_EQ(BlankVolatile(whole).find("4711"), std::string::npos) << whole;
        // The records from the password's own on (Initialize's phase start comes before it).
        const size_t own = whole.find("put_Password");
        ASSERT_NE(own, std::string::npos) << whole;
        const std::string text = whole.substr(whole.rfind('\n', own) + 1);
        const auto records = LinesWith(text, {"<Parameter"});
        ASSERT_EQ(records.size(), 1u) << text;
        EXPECT_EQ(records[0], "\t\t<Parameter Name=\"val\" Direction=\"In\"/>");
        EXPECT_EQ(BlankVolatile(text).find("4711"), std::string::npos) << text;
        // The failed call has its record too, with its failure.
        EXPECT_EQ(LinesWith(text, {"<HRESULT Value=\"0x00000000\""}).size(), s.writeFails ? 1u : 2u) << text;
    }
    const LONG events = sinks.Count(L"Recording");
    EXPECT_GE(events, calls) << "each call and each Close";
    for (LONG i = 0; i < events; ++i)
        EXPECT_EQ(BlankVolatile(sinks.Received(L"Recording", i).text).find(L"4711"), std::wstring::npos) << "event " << i;
}

} // namespace
} // namespace zk::test::trace_password_trace
