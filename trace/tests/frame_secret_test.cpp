// A secret value through the member frame of a real driver object (C++ side): a row whose parameter
// is kWithheldVal gets a withheld record from the frame itself, in the file and in the events of the
// test sink library (registered by the ctest fixture "trace_sink"). The calibration password's row is
// one (password_trace_test.cpp drives it through COM).
#include "core/driver.h"
#include "core/frame.h"
#include "base/textconv.h"
#include "module/driver_factory.h"
#include "trace/tests/sink_library.h"
#include "trace/tests/trace_test_util.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include "ZelkorACPwr/IZelkorACPwrCalibration.h"
#include <gtest/gtest.h>

namespace zk::test::trace_frame_secret {
namespace {

// Rows of the kind the calibration layer will write for its password.
const MemberRow kPassword = ZK_ROW(IZelkorACPwrCalibration, put_Password, .command = "CAL:PASS %0.15lg",
    .hook = Hook::SendIfNotSimulating, .param = kWithheldVal);
// The same, sent even while simulating: it fails (no instrument session) and its record carries a message.
const MemberRow kPasswordSent = ZK_ROW(IZelkorACPwrCalibration, put_Password, .command = "CAL:PASS %0.15lg",
    .hook = Hook::SendCommand, .param = kWithheldVal);
// An ordinary value of the same name, for contrast.
const MemberRow kPlain = ZK_ROW(IZelkorACPwrCalibration, put_ExternalGain, .command = "CAL:EXT:GAIN %0.15lg",
    .hook = Hook::SendIfNotSimulating);

TEST(FrameSecret, RowMarkedSecretNeverShowsItsValueInTheFileOrTheEvents)
{
    ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    SinkLibrary sinks;
    ASSERT_TRUE(sinks.Loaded()) << "zk_trace_sink.dll not beside the test";
    sinks.Reset();
    ScratchFolder folder;
    const std::string path = folder.file("t.xml");
    {
        ComPtr<IZelkorACPwr> iface;
        ASSERT_HRESULT_SUCCEEDED(CreateDriverObject(nullptr, IID_IZelkorACPwr, iface.put_void()));
        CDriver* driver = &DriverOf(iface.get());
        UniqueBstr resource(SysAllocString(L"GPIB0::5::INSTR"));
        UniqueBstr options(BstrFromA("Simulate=true, DriverSetup=Trace=true, TraceName=" + path));
        ASSERT_EQ(iface->Initialize(resource.get(), VARIANT_FALSE, VARIANT_FALSE, options.get()), S_OK);

        struct Row {
            const MemberRow& row;
            double value;
            bool succeeds;
        } rows[] = {
            {kPassword, 4711.25, true},
            {kPasswordSent, 4711.25, false},
            {kPlain, 815.5, true},
        };
        for (const Row& r : rows)
            EXPECT_EQ(SUCCEEDED(Frame::Member(*driver, r.row, r.value)), r.succeeds) << r.row.call.memberName;
        EXPECT_EQ(iface->Close(), S_OK);
    }
    const std::string text = ReadWholeFile(path);
    const auto lines = LinesWith(text, {"<Parameter", "<HRESULT"});
    ASSERT_EQ(lines.size(), 7u) << text;  // Close adds its HRESULT line
    EXPECT_EQ(lines[0], "\t\t<Parameter Name=\"val\" Direction=\"In\"/>");
    EXPECT_EQ(lines[2], "\t\t<Parameter Name=\"val\" Direction=\"In\"/>");
    EXPECT_NE(lines[3].find(" Message=\""), std::string::npos) << "the failed send has its message: " << lines[3];
    EXPECT_EQ(lines[4], "\t\t<Parameter Name=\"val\" Direction=\"In\" Value=\"815.5\" DataType=\"Double\"/>");
    // The clocks are blanked first: a counter can hold "4711" by chance.
    EXPECT_EQ(BlankVolatile(text).find("4711"), std::string::npos) << text;

    const LONG events = sinks.Count(L"Recording");
    EXPECT_EQ(events, 4) << "three calls and Close";
    for (LONG i = 0; i < events; ++i)
        EXPECT_EQ(BlankVolatile(sinks.Received(L"Recording", i).text).find(L"4711"), std::wstring::npos) << "event " << i;
    CoUninitialize();
}

} // namespace
} // namespace zk::test::trace_frame_secret
