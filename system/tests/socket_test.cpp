// The power-on setup, display and calibration against the simulated source on a loopback socket:
// the member tables end to end, the setup kept through a reset, the display text read back as the
// source keeps it, the calibration lock, and the calibration reads' settling pause decided by the
// identification the source gives.
#include "measure/tests/measurement_rig.h"
#include "output/tests/socket_instrument.h"
#include "simsource/system_rows.h"
#include "system/tests/calibration_calls.h"
#include "io/tests/session_buffers_access.h"
#include "testsupport/com_error_text.h"
#include "ZelkorACPwr/IZelkorACPwrCalibration.h"
#include "ZelkorACPwr/IZelkorACPwrDisplay.h"
#include "ZelkorACPwr/IZelkorACPwrSystemPowerOnSetup.h"

namespace zk::test::system_socket {
namespace {

TEST(SystemOverSocket, CommandsAndReplies)
{
    SocketInstrument instrument;
    ASSERT_TRUE(instrument.Available()) << "the simulated source or the VISA-COM layer is missing: " << TakeErrorDescription();
    const std::pair<const char*, const std::vector<PropertyCase>*> tables[] = {
        {"power-on setup", &kPowerOnSetup}, {"display", &kDisplay}, {"calibration", &kCalibration}};
    for (const auto& [name, cases] : tables) {
        SCOPED_TRACE(name);
        RunExchanges(instrument, *cases);
    }
}

TEST(SystemOverSocket, DisplayTextAsTheSourceKeepsIt)
{
    SocketInstrument instrument;
    ASSERT_TRUE(instrument.Available()) << TakeErrorDescription();
    RunTextRoundTrips(instrument, kDisplayText, false);
    // Each text arrived as one string: no command error, nothing reset.
    EXPECT_EQ(instrument.Source().EventStatus(), 0);
}

TEST(SystemOverSocket, PowerOnSetupOutlivesAReset)
{
    SocketInstrument instrument;
    ASSERT_TRUE(instrument.Available()) << TakeErrorDescription();
    ComPtr<IUnknown> driver = instrument.StartWithOptions("Simulate=false, QueryInstrStatus=true");
    ASSERT_TRUE(driver);
    ComPtr<IZelkorACPwrSystemPowerOnSetup> setup;
    ComPtr<IZelkorACPwrDisplay> display;
    ComPtr<IIviDriverUtility> utility;
    ASSERT_EQ(driver->QueryInterface(IID_IZelkorACPwrSystemPowerOnSetup, setup.put_void()), S_OK);
    ASSERT_EQ(driver->QueryInterface(IID_IZelkorACPwrDisplay, display.put_void()), S_OK);
    ASSERT_EQ(driver->QueryInterface(IID_IIviDriverUtility, utility.put_void()), S_OK);
    EXPECT_EQ(setup->put_VoltageLevel(115), S_OK) << TakeErrorDescription();
    EXPECT_EQ(setup->put_OutputRelayState(ZelkorACPwrRelayStateOff), S_OK) << TakeErrorDescription();
    EXPECT_EQ(setup->put_OutputConfiguration(ZelkorACPwrPowerOnOutputConfigurationThreePhase), S_OK) << TakeErrorDescription();
    EXPECT_EQ(display->put_Mode(ZelkorACPwrDisplayModeText), S_OK) << TakeErrorDescription();
    EXPECT_EQ(utility->Reset(), S_OK) << TakeErrorDescription();
    double level = 0;
    ZelkorACPwrRelayStateEnum relay = ZelkorACPwrRelayStateOn;
    ZelkorACPwrPowerOnOutputConfigurationEnum outputs = ZelkorACPwrPowerOnOutputConfigurationOnePhase;
    ZelkorACPwrDisplayModeEnum mode = ZelkorACPwrDisplayModeText;
    EXPECT_EQ(setup->get_VoltageLevel(&level), S_OK) << TakeErrorDescription();
    EXPECT_EQ(level, 115);
    EXPECT_EQ(setup->get_OutputRelayState(&relay), S_OK) << TakeErrorDescription();
    EXPECT_EQ(relay, ZelkorACPwrRelayStateOff);
    EXPECT_EQ(setup->get_OutputConfiguration(&outputs), S_OK) << TakeErrorDescription();
    EXPECT_EQ(outputs, ZelkorACPwrPowerOnOutputConfigurationThreePhase);
    // The display is a present setting: the reset brought its default back.
    EXPECT_EQ(display->get_Mode(&mode), S_OK) << TakeErrorDescription();
    EXPECT_EQ(mode, ZelkorACPwrDisplayModeNormal);
}

constexpr char kPassword[] = "4711.25";

// The lines sent, without the status polls between them.
Lines WithoutPolls(Lines lines)
{
    std::erase(lines, std::string("*ESR?"));
    return lines;
}

TEST(SystemOverSocket, CalibrationIsLockedUntilThePasswordMatches)
{
    MeasurementRig rig;
    ASSERT_TRUE(rig.Start(false, kPatternIdentity, "QueryInstrStatus=true"));
    ComPtr<IZelkorACPwrCalibration> calibration = rig.As<IZelkorACPwrCalibration>();
    const HRESULT instrumentError = MessageHResult(MSG_INSTRUMENT_STATUS);
    // No password set: nothing unlocks the source.
    EXPECT_EQ(calibration->put_Password(4711.25), instrumentError);
    EXPECT_EQ(calibration->CalibrateCurrent(), instrumentError);
    sim::SetCalibrationPassword(rig.source, kPassword);
    EXPECT_EQ(calibration->put_Password(4711.5), instrumentError) << "a wrong password";
    EXPECT_EQ(calibration->Save(), instrumentError);
    // Queries answer while locked.
    double v = -1;
    EXPECT_EQ(calibration->get_PhaseCalibrationCoefficient(&v), S_OK) << TakeErrorDescription();
    EXPECT_EQ(calibration->put_Password(4711.25), S_OK) << TakeErrorDescription();
    (void)rig.Sent();
    for (const CalibrationCall& c : kCalibrationCalls) {
        EXPECT_EQ(c.call(calibration.get()), S_OK) << c.name << ": " << TakeErrorDescription();
        EXPECT_EQ(WithoutPolls(rig.Sent()), Lines{c.wire}) << c.name;
    }
    EXPECT_EQ(calibration->put_PhaseCalibrationCoefficient(0.5), S_OK) << TakeErrorDescription();
    EXPECT_EQ(calibration->put_ExternalGain(5000), S_OK) << TakeErrorDescription();
    EXPECT_EQ(calibration->get_PhaseCalibrationCoefficient(&v), S_OK);
    EXPECT_EQ(v, 0.5);
    EXPECT_EQ(calibration->get_ExternalGain(&v), S_OK);
    EXPECT_EQ(v, 5000);
    EXPECT_EQ(calibration->get_ExternalInputVoltage(&v), S_OK) << TakeErrorDescription();
    EXPECT_EQ(v, 115) << "the external input as calibrated";
    EXPECT_EQ(calibration->get_ExternalOffset(&v), S_OK);
    EXPECT_EQ(v, 0) << "the external offset as zeroed";
    // The date arrived whole, its quote included, as one string.
    EXPECT_EQ(rig.source.Kept("CAL:NEXT"), "2027-12-14\"; CAL:SAVE");
}

TEST(SystemOverSocket, CalibrationReadsPauseUnlessTheIdentityMatchesThePattern)
{
    MeasurementRig rig;
    const double sourceValues[] = {std::stod(sim::kSimCurrentCoefficient), std::stod(sim::kSimSinglePhaseCurrentCoefficient),
                                   std::stod(sim::kSimActualVoltageCoefficient), 0.0, std::stod(sim::kSimExternalOffset),
                                   std::stod(sim::kSimOutputVoltageCoefficient), 0.0, 0.0};
    ASSERT_EQ(std::size(sourceValues), kCalibrationReads.size());
    for (const char* identity : {kPausingIdentity, kPatternIdentity}) {
        SCOPED_TRACE(identity);
        ASSERT_TRUE(rig.Start(false, identity));
        const bool pauses = identity == kPausingIdentity;
        ComPtr<IZelkorACPwrCalibration> calibration = rig.As<IZelkorACPwrCalibration>();
        for (size_t i = 0; i < kCalibrationReads.size(); ++i) {
            const CalibrationRead& r = kCalibrationReads[i];
            SCOPED_TRACE(r.name);
            rig.pauses().clear();
            double v = -1;
            EXPECT_EQ((calibration.get()->*r.get)(&v), S_OK) << TakeErrorDescription();
            EXPECT_EQ(v, sourceValues[i]);
            if (r.settles && pauses) {
                ASSERT_EQ(rig.pauses().size(), 1u);
                EXPECT_EQ(rig.pauses()[0].milliseconds, 500u);
                EXPECT_EQ(rig.pauses()[0].sentBefore, Lines{r.query}) << "the pause comes after the query";
            } else {
                EXPECT_TRUE(rig.pauses().empty());
            }
            EXPECT_EQ(rig.Sent(), Lines{r.query});
        }
    }
}

// The password's text in a buffer: the number as sent, and its first digits alone.
bool HoldsPassword(std::string_view bytes) { return bytes.find("8259") != std::string_view::npos; }

// Once put_Password returns, sent or refused or failed, no buffer of the driver holds the password:
// not the node's kept command string, not the session's write buffer, not the byte array the session
// hands to VISA-COM.
TEST(SystemOverSocket, NoBufferKeepsThePasswordAfterTheCall)
{
    constexpr double kSecret = 8259.125;
    const struct {
        const char* label;
        bool simulate;
        const char* sourcePassword;  // the source's own; null: none set
        bool dropLink;               // the source goes away before the call
        HRESULT hr;                  // S_FALSE: any failure
    } cases[] = {
        {"accepted", false, "8259.125", false, S_OK},
        {"refused by the instrument", false, "1234", false, MessageHResult(MSG_INSTRUMENT_STATUS)},
        {"the link gone", false, "8259.125", true, S_FALSE},
        {"simulated: formatted, never sent", true, nullptr, false, S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        MeasurementRig rig;
        ASSERT_TRUE(rig.Start(c.simulate, kPatternIdentity, "QueryInstrStatus=true"));
        if (c.sourcePassword) sim::SetCalibrationPassword(rig.source, c.sourcePassword);
        if (c.dropLink) rig.source.DropConnectionNow();
        const HRESULT hr = rig.As<IZelkorACPwrCalibration>()->put_Password(kSecret);
        if (c.hr == S_FALSE) {
            EXPECT_TRUE(FAILED(hr)) << Hex(hr);
        } else {
            EXPECT_EQ(hr, c.hr) << TakeErrorDescription();
        }
        (void)TakeErrorDescription();

        // The node's command string, as the next command step takes it: every byte the command had.
        CDriver& driver = rig.Driver();
        CStrA kept = driver.TakeCommandBuffer();
        kept.Reserve(32);  // the room the command had, so the bytes below are the buffer's own
        EXPECT_FALSE(HoldsPassword(std::string_view(kept.c_str(), 32))) << "the node's kept command";
        driver.KeepCommandBuffer(std::move(kept));
        if (c.simulate) continue;
        auto* session = dynamic_cast<CVisaComSession*>(&driver.Io());
        ASSERT_NE(session, nullptr);
        const std::string storage = SessionBuffersTestAccess::WriteStorage(*session);
        const std::string array = SessionBuffersTestAccess::WriteArray(*session);
        EXPECT_FALSE(storage.empty());
        EXPECT_FALSE(array.empty());
        EXPECT_FALSE(HoldsPassword(storage)) << "the session's write buffer";
        EXPECT_FALSE(HoldsPassword(array)) << "the array handed to VISA-COM";
        if (!c.dropLink) {
            EXPECT_EQ(WithoutPolls(rig.Sent()), Lines{"CAL:PASS 8259.125"}) << "the instrument had it";
        }
    }
}

} // namespace
} // namespace zk::test::system_socket
