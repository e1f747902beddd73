/* An IVI-C client of the driver: opens a session in simulation, reads the revisions, writes and reads
 * attributes, shows a failed initialization read back through GetError on handle 0, and closes the
 * session. Given a resource (and an option string), it then drives that instrument: its self test, the
 * voltage of three phases at once and a measurement of one, a frequency of 400 Hz and its measurement,
 * a voltage the simulated source refuses (400 V) with the instrument status query on and off, an MS704
 * test started, a selector the driver refuses with its description, and the same attributes written
 * and read. It is made for the simulated source (simsource.exe), not for an instrument with a load on
 * it. Built as C against the generated header ZelkorACPwr.h (whose ZELKORACPWR_VAL_ constants name
 * the enumeration values the functions take) and the driver's import library; the driver must be
 * registered (its C functions create the driver's COM object), with IviCShared.dll beside it.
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

/* The first entry of the instrument's error queue, through error_query. */
static void ShowErrorQuery(ViSession vi)
{
    ViInt32 code = 0;
    char message[256] = "";
    const ViStatus status = ZelkorACPwr_error_query(vi, &code, message);
    if (status < 0) {
        Show("Error query", status);
        return;
    }
    printf("  Error query: %ld, \"%s\"\n", (long)code, message);
}

/* The driver waits 10 s for the instrument's self test before it reads the result. */
static void SelfTest(ViSession vi)
{
    ViInt16 result = -1;
    char message[256] = "";
    ViStatus status;
    printf("Self test: the driver waits 10 s for the instrument to test itself...\n");
    fflush(stdout);
    status = ZelkorACPwr_self_test(vi, &result, message);
    Show("Self test", status);
    if (status >= 0) printf("  Result %d, \"%s\"\n", result, message);
}

/* A measurement of one phase after setting what it measures. */
static void SetAndMeasure(ViSession vi, const char* step, ViStatus status, ViInt32 type, const char* what, const char* unit)
{
    ViReal64 measured = 0;
    Show(step, status);
    status = ZelkorACPwr_FetchMeasurement(vi, "OUTP2", type, &measured);
    Show("Measurement of OUTP2", status);
    if (status >= 0) printf("  %-17s %g %s\n", what, measured, unit);
}

/* A voltage the instrument refuses, once with the instrument status query on and once with it off;
 * the option is back as it was at the end. The driver checks no value (RangeCheck neither): with the
 * query on, the call fails at once; with it off, the call succeeds and only the error queue tells. */
static void OutOfRange(ViSession vi)
{
    static const struct {
        ViBoolean on;
        const char* text;
    } rounds[] = {
        {VI_TRUE, "QueryInstrStatus on: the driver clears the instrument's status (\"*CLS\"), then reads it (\"*ESR?\")\n"
                  "after each command."},
        {VI_FALSE, "QueryInstrStatus off: the driver does not ask."},
    };
    ViBoolean initial = VI_FALSE;
    ViStatus status;
    int i;
    printf("400 V is above the simulated source's 300 V. The driver sends it as it is: it checks no value,\n"
           "whatever RangeCheck says, and the instrument refuses it.\n");
    ZelkorACPwr_GetAttributeViBoolean(vi, VI_NULL, ZELKORACPWR_ATTR_DRIVER_OPERATION_QUERY_INSTRUMENT_STATUS, &initial);
    for (i = 0; i < 2; ++i) {
        printf("%s\n", rounds[i].text);
        ZelkorACPwr_SetAttributeViBoolean(vi, VI_NULL, ZELKORACPWR_ATTR_DRIVER_OPERATION_QUERY_INSTRUMENT_STATUS, rounds[i].on);
        status = ZelkorACPwr_ConfigureVoltageLevel(vi, "OUTP1", 400.0);
        Show("Voltage 400 V on OUTP1", status);
        if (status < 0) ShowDescription(vi);
        ShowErrorQuery(vi);
    }
    /* Turned on again, the query starts with "*CLS": the last refusal's error bit, still in the
     * instrument's status, fails no later call. */
    ZelkorACPwr_SetAttributeViBoolean(vi, VI_NULL, ZELKORACPWR_ATTR_DRIVER_OPERATION_QUERY_INSTRUMENT_STATUS, initial);
}

static int DriveInstrument(const char* resource, const char* options)
{
    ViSession vi = 0;
    ViStatus status;
    printf("Resource %s\n", resource);
    status = ZelkorACPwr_InitWithOptions(resource, VI_TRUE, VI_TRUE, options, &vi);
    Show("Init", status);
    if (status < 0) return 1;
    SelfTest(vi);
    SetAndMeasure(vi, "Voltage of OUTP1-OUTP3", ZelkorACPwr_ConfigureVoltageLevel(vi, "OUTP1-OUTP3", 115.0),
                  ZELKORACPWR_VAL_MEASUREMENT_TYPE_VOLTAGE_RMS_LN, "Voltage (rms)", "V");
    SetAndMeasure(vi, "Frequency 400 Hz", ZelkorACPwr_ConfigureFrequency(vi, 400.0), ZELKORACPWR_VAL_MEASUREMENT_TYPE_FREQUENCY, "Frequency", "Hz");
    OutOfRange(vi);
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
