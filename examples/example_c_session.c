/* An IVI-C client of the driver: opens a session in simulation, reads the revisions, writes and reads
 * attributes, shows a failed initialization read back through GetError on handle 0, and closes the
 * session. Given a resource (and an option string), it then drives that instrument: the voltage of
 * three phases at once, a measurement of one, an MS704 test started, a selector the driver refuses
 * with its description, and the same attributes written and read. Built as C against the generated
 * header ZelkorACPwr.h (whose ZELKORACPWR_VAL_ constants name the enumeration values the functions
 * take) and the driver's import library; the driver must be registered (its C functions create the
 * driver's COM object), with IviCShared.dll beside it.
 *   example_c_session [resource [option string]] */
#include <stdio.h>
#include "ZelkorACPwr.h"

static void Show(const char* step, ViStatus status)
{
    char message[256] = "";
    ZelkorACPwr_error_message(VI_NULL, status, message);
    printf("%-28s status 0x%08lX %s\n", step, (unsigned long)status, message);
}

/* Attributes by id: a phase attribute through a selector of two phases, read back from one of them,
 * and an attribute of the driver. */
static void AttributeReadsAndWrites(ViSession vi, ViReal64 level, ViReal64 frequency)
{
    ViReal64 value = 0;
    ViStatus status;
    status = ZelkorACPwr_SetAttributeViReal64(vi, "OUTP1,OUTP2", ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASE_VOLTAGE_LEVEL, level);
    Show("Set OUTP1,OUTP2 level", status);
    status = ZelkorACPwr_GetAttributeViReal64(vi, "OUTP2", ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASE_VOLTAGE_LEVEL, &value);
    Show("Get OUTP2 level", status);
    printf("  OUTP2 voltage level %g V\n", value);
    status = ZelkorACPwr_SetAttributeViReal64(vi, VI_NULL, ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASES_FREQUENCY, frequency);
    Show("Set frequency", status);
    status = ZelkorACPwr_GetAttributeViReal64(vi, VI_NULL, ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASES_FREQUENCY, &value);
    Show("Get frequency", status);
    printf("  Frequency          %g Hz\n", value);
}

/* The description may run over several lines; one line reads better here. */
static void OnOneLine(char* text)
{
    for (; *text; ++text)
        if (*text == '\r' || *text == '\n') *text = ' ';
}

/* The session's error description on one line. */
static void ShowDescription(ViSession vi)
{
    char description[256] = "";
    ViStatus code = 0;
    ZelkorACPwr_GetError(vi, &code, sizeof description, description);
    OnOneLine(description);
    printf("  Description: %s\n", description);
}

static int DriveInstrument(const char* resource, const char* options)
{
    ViSession vi = 0;
    ViStatus status;
    ViReal64 measured = 0;
    printf("Resource %s\n", resource);
    status = ZelkorACPwr_InitWithOptions(resource, VI_TRUE, VI_TRUE, options, &vi);
    Show("Init", status);
    if (status < 0) return 1;
    status = ZelkorACPwr_ConfigureVoltageLevel(vi, "OUTP1-OUTP3", 115.0);
    Show("Voltage of OUTP1-OUTP3", status);
    status = ZelkorACPwr_FetchMeasurement(vi, "OUTP2", ZELKORACPWR_VAL_MEASUREMENT_TYPE_VOLTAGE_RMS_LN, &measured);
    Show("Measurement of OUTP2", status);
    if (status >= 0) printf("  Voltage (rms)     %g V\n", measured);
    status = ZelkorACPwr_MS704SteadyStateStartVoltageTest(vi, ZELKORACPWR_VAL_MS704_STEADY_STATE_VOLTAGE_TEST_MODULATION);
    Show("MS704 voltage test", status);
    status = ZelkorACPwr_ConfigureVoltageLevel(vi, "OUTP1,Bogus", 99.0);
    Show("Voltage of OUTP1,Bogus", status);
    ShowDescription(vi);
    AttributeReadsAndWrites(vi, 120.0, 60.0);
    status = ZelkorACPwr_close(vi);
    Show("Close", status);
    return status < 0;
}

int main(int argc, char** argv)
{
    ViSession vi = 0;
    ViStatus status;
    char driverRev[256] = "", firmwareRev[256] = "", description[256] = "";
    ViStatus code = 0;

    status = ZelkorACPwr_InitWithOptions("", VI_TRUE, VI_TRUE, "Simulate=true, DriverSetup=Model=1853eY", &vi);
    Show("Init (simulated)", status);
    if (status < 0) return 1;

    status = ZelkorACPwr_revision_query(vi, driverRev, firmwareRev);
    Show("Revision query", status);
    printf("  Driver revision    %s\n  Firmware revision  %s\n", driverRev, firmwareRev);
    AttributeReadsAndWrites(vi, 230.0, 50.0);

    {
        ViSession failed = 0;
        status = ZelkorACPwr_init("NOT::A::RESOURCE", VI_FALSE, VI_FALSE, &failed);
        Show("Init (bogus resource)", status);
        ZelkorACPwr_GetError(VI_NULL, &code, sizeof description, description);
        OnOneLine(description);
        printf("  GetError on handle 0: 0x%08lX %s\n", (unsigned long)code, description);
    }

    status = ZelkorACPwr_close(vi);
    Show("Close", status);
    if (status >= 0 && argc > 1 && DriveInstrument(argv[1], argc > 2 ? argv[2] : "")) return 1;
    printf("Closed.\n");
    return status < 0 ? 1 : 0;
}
