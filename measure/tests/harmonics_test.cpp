// IZelkorACPwrMeasurementHarmonics through COM: the harmonic number's range (also simulating), the
// exact exchanges against the simulated source, and Measure's timeout applied to its exchange only.
#include "measure/tests/measurement_rig.h"
#include "io/iio_session.h"
#include "simsource/measurements.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurementHarmonics.h"

namespace zk::test::measure_harmonics {
namespace {

using H = IZelkorACPwrMeasurementHarmonics;

// VISA-COM's timeout status (VI_ERROR_TMO as an HRESULT), which the session passes on.
constexpr HRESULT kVisaTimeout = static_cast<HRESULT>(0x80040015);

HRESULT Read(H* h, bool measure, long measurement, long harmonic, double* v, long timeout = 0)
{
    const auto m = static_cast<ZelkorACPwrHarmonicMeasurementEnum>(measurement);
    return measure ? h->Measure(m, harmonic, timeout, v) : h->Fetch(m, harmonic, v);
}

TEST(Harmonics, TheHarmonicNumberIsRefusedOutsideZeroToFiftyAlsoSimulating)
{
    struct Case {
        bool simulate;
        bool measure;
        long measurement;
        long harmonic;
        HRESULT hr;
        double value;
        const char* description;
    } cases[] = {
        {true, false, 4, 0, S_OK, 0.1, ""},
        {true, true, 9, 50, S_OK, 0.1, ""},  // any measurement value while simulating
        {true, false, 4, 51, kInvalidValue, 0.0, "ZelkorACPwr: Invalid value '51' for method 'Fetch', parameter 'HarmonicNumber'."},
        {true, true, 4, -1, kInvalidValue, 0.0, "ZelkorACPwr: Invalid value '-1' for method 'Measure', parameter 'HarmonicNumber'."},
        {false, false, 4, 51, kInvalidValue, 0.0, "ZelkorACPwr: Invalid value '51' for method 'Fetch', parameter 'HarmonicNumber'."},
        {false, true, 0, -2147483647 - 1, kInvalidValue, 0.0,
         "ZelkorACPwr: Invalid value '-2147483648' for method 'Measure', parameter 'HarmonicNumber'."},
        {false, false, 6, 3, kInvalidValue, 0.0, "ZelkorACPwr: Invalid value '6' for method 'Fetch', parameter 'Measurement'."},
    };
    MeasurementRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.simulate ? "simulating, " : "") + (c.measure ? "Measure " : "Fetch ") +
                     std::to_string(c.measurement) + ", harmonic " + std::to_string(c.harmonic));
        if (!rig.Started(c.simulate)) {
            ASSERT_TRUE(rig.Start(c.simulate));
        }
        double v = -1;
        EXPECT_EQ(Read(rig.As<H>().get(), c.measure, c.measurement, c.harmonic, &v), c.hr);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(TakeErrorDescription(), c.description);
        EXPECT_EQ(rig.source.Transcript(), Lines{});
    }
}

// The query with the number after a blank, read at once (no pause, whatever the identity), from the
// source's model: the fundamental of 120 V, a third harmonic of 0.5 % in antiphase, on 10 ohms.
TEST(Harmonics, ExactExchangesAndValues)
{
    struct Case {
        bool measure;
        ZelkorACPwrHarmonicMeasurementEnum measurement;
        long harmonic;
        const char* wire;
        double expected;
    } cases[] = {
        {false, ZelkorACPwrHarmonicMeasurementVoltageAmplitude, 1, "FETC:SCAL:VOLT:HARM:AMPL? 1", 120.0},
        {true, ZelkorACPwrHarmonicMeasurementVoltageAmplitude, 3, "MEAS:SCAL:VOLT:HARM:AMPL? 3", sim::kThirdHarmonic * 120.0},
        {false, ZelkorACPwrHarmonicMeasurementCurrentAmplitude, 1, "FETC:SCAL:CURR:HARM:AMPL? 1", 12.0},
        {true, ZelkorACPwrHarmonicMeasurementNeutralCurrentAmplitude, 0, "MEAS:SCAL:CURR:NEUT:HARM:AMPL? 0", 0.0},
        {false, ZelkorACPwrHarmonicMeasurementCurrentPhaseAngle, 3, "FETC:SCAL:CURR:HARM:PHAS? 3", 180.0},
        {true, ZelkorACPwrHarmonicMeasurementNeutralCurrentPhaseAngle, 50, "MEAS:SCAL:CURR:NEUT:HARM:PHAS? 50", 0.0},
        {false, ZelkorACPwrHarmonicMeasurementVoltagePhaseAngle, 3, "FETC:SCAL:VOLT:HARM:PHAS? 3", 180.0},
    };
    MeasurementRig rig;
    ASSERT_TRUE(rig.Start(false, kPausingIdentity));
    ComPtr<H> h = rig.As<H>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wire);
        double v = -1;
        EXPECT_EQ(Read(h.get(), c.measure, c.measurement, c.harmonic, &v, 2000), S_OK) << TakeErrorDescription();
        EXPECT_EQ(v, c.expected);
        EXPECT_EQ(rig.Sent(), Lines{c.wire});
    }
    EXPECT_TRUE(rig.pauses().empty());
}

// Measure's timeout covers its exchange and the session's timeout is back afterwards; -2 keeps the
// session's. The source answers 700 ms late; the session waits 300 ms.
TEST(Harmonics, MeasuresTimeoutAppliesToItsExchangeOnly)
{
    struct Case {
        long timeout;
        bool arrives;
    } cases[] = {{2000, true}, {-2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeout);
        MeasurementRig rig;
        ASSERT_TRUE(rig.Start(false));
        ASSERT_EQ(rig.Io().SetTimeout(300), S_OK);
        rig.source.SetReplyDelay(700);
        double v = -1;
        const HRESULT hr = rig.As<H>()->Measure(ZelkorACPwrHarmonicMeasurementVoltageAmplitude, 1, c.timeout, &v);
        if (c.arrives) {
            EXPECT_EQ(hr, S_OK) << TakeErrorDescription();
            EXPECT_EQ(v, 120.0);
        } else {
            EXPECT_EQ(hr, kVisaTimeout) << "the session's timeout, passed on";
            EXPECT_EQ(v, 0.0);
        }
        long timeout = 0;
        EXPECT_EQ(rig.Io().GetTimeout(&timeout), S_OK);
        EXPECT_EQ(timeout, 300);
    }
}

} // namespace
} // namespace zk::test::measure_harmonics
