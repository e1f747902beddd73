/* init and close against the simulated source over a loopback socket, as against an instrument:
 * the identification query and reset on, the firmware revision that the source reports, attributes
 * read and written on the instrument, the source's self test, its refusal of levels outside its limits
 * with and without the status query, its measurements of what it was set to, and a session on a port
 * where nothing listens.
 * Usage: ivic_source_c_test <simsource.exe> */
#include <windows.h>
#include <stdlib.h>
#include "ZelkorACPwr.h"
#include "c_check.h"
#include "c_source.h"

/* The source's calibration password: digits enough that a rounded number would not unlock it. */
static const char kPassword[] = "4711.123456789";


/* Attributes on the instrument, with the cache off so that every read asks it: a phase attribute
 * through a selector of two phases, a driver attribute, and the calibration password passed on as
 * it was given (the source opens its calibration only for the exact number) and shown in no text. */
static void AttributesOnTheSource(const char* resource)
{
    ViSession vi = 0;
    ViReal64 value = 0;
    ViStatus code = 0;
    char text[512];
    CHECK_STATUS(ZelkorACPwr_InitWithOptions(resource, VI_FALSE, VI_TRUE,
                                             "Cache=false, QueryInstrStatus=true, DriverSetup=Model=1853eY", &vi),
                 VI_SUCCESS);
    CHECK_STATUS(ZelkorACPwr_SetAttributeViReal64(vi, "OUTP1,OUTP2", ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASE_VOLTAGE_LEVEL, 118.5), VI_SUCCESS);
    CHECK_STATUS(ZelkorACPwr_GetAttributeViReal64(vi, "OUTP2", ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASE_VOLTAGE_LEVEL, &value), VI_SUCCESS);
    CHECK(value == 118.5, "OUTP2 level %g", value);
    CHECK_STATUS(ZelkorACPwr_GetAttributeViReal64(vi, "OUTP1,OUTP2", ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASE_VOLTAGE_LEVEL, &value), VI_SUCCESS);
    CHECK(value == 118.5, "OUTP1 level %g", value);
    CHECK_STATUS(ZelkorACPwr_SetAttributeViReal64(vi, NULL, ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASES_FREQUENCY, 60.0), VI_SUCCESS);
    CHECK_STATUS(ZelkorACPwr_GetAttributeViReal64(vi, NULL, ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASES_FREQUENCY, &value), VI_SUCCESS);
    CHECK(value == 60.0, "frequency %g", value);

    /* Locked until the password comes; then a calibration value is taken. */
    CHECK_STATUS(ZelkorACPwr_SetAttributeViReal64(vi, NULL, ZELKORACPWR_ATTR_CALIBRATION_PHASE_CALIBRATION_COEFFICIENT, 0.5),
                 IVI_ERROR_INSTRUMENT_STATUS);
    CHECK_STATUS(ZelkorACPwr_SetAttributeViReal64(vi, NULL, ZELKORACPWR_ATTR_CALIBRATION_PASSWORD, strtod(kPassword, NULL)), VI_SUCCESS);
    CHECK_STATUS(ZelkorACPwr_SetAttributeViReal64(vi, NULL, ZELKORACPWR_ATTR_CALIBRATION_PHASE_CALIBRATION_COEFFICIENT, 0.5), VI_SUCCESS);
    CHECK_STATUS(ZelkorACPwr_GetAttributeViReal64(vi, NULL, ZELKORACPWR_ATTR_CALIBRATION_PHASE_CALIBRATION_COEFFICIENT, &value), VI_SUCCESS);
    CHECK(value == 0.5, "calibration coefficient %g", value);
    /* A wrong password fails on the instrument; its text does not show the number. */
    CHECK_STATUS(ZelkorACPwr_SetAttributeViReal64(vi, NULL, ZELKORACPWR_ATTR_CALIBRATION_PASSWORD, 4711.12345678), IVI_ERROR_INSTRUMENT_STATUS);
    CHECK_STATUS(ZelkorACPwr_GetError(vi, &code, sizeof text, text), VI_SUCCESS);
    CHECK(code == IVI_ERROR_INSTRUMENT_STATUS && strstr(text, "4711") == NULL, "recorded 0x%08lX \"%s\"", (unsigned long)code, text);
    CHECK_STATUS(ZelkorACPwr_SetAttributeViReal64(vi, NULL, ZELKORACPWR_ATTR_CALIBRATION_PHASE_CALIBRATION_COEFFICIENT, 0.25),
                 IVI_ERROR_INSTRUMENT_STATUS);
    CHECK_STATUS(ZelkorACPwr_close(vi), VI_SUCCESS);
}

/* The source passes its self test; the driver waits its 10 s for it first (the instrument's time). */
static void SelfTestPasses(const char* resource)
{
    ViSession vi = 0;
    ViInt16 result = 77;
    char message[256] = "";
    CHECK_STATUS(ZelkorACPwr_InitWithOptions(resource, VI_FALSE, VI_FALSE, "QueryInstrStatus=true, DriverSetup=Model=1853eY", &vi),
                 VI_SUCCESS);
    CHECK_STATUS(ZelkorACPwr_self_test(vi, &result, message), VI_SUCCESS);
    CHECK(result == 0, "self test result %d", result);
    CHECK_TEXT(message, "Selftest passed");
    CHECK_STATUS(ZelkorACPwr_close(vi), VI_SUCCESS);
}

/* A level through its function, and read back from the source (the cache is off). */
static ViStatus SetOutp2Level(ViSession vi, ViReal64 v) { return ZelkorACPwr_ConfigureVoltageLevel(vi, "OUTP2", v); }
static ViStatus GetOutp2Level(ViSession vi, ViReal64* v)
{
    return ZelkorACPwr_GetAttributeViReal64(vi, "OUTP2", ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASE_VOLTAGE_LEVEL, v);
}
static ViStatus SetFrequency(ViSession vi, ViReal64 v) { return ZelkorACPwr_ConfigureFrequency(vi, v); }
static ViStatus GetFrequency(ViSession vi, ViReal64* v)
{
    return ZelkorACPwr_GetAttributeViReal64(vi, VI_NULL, ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASES_FREQUENCY, v);
}
static ViStatus SetOutp3Current(ViSession vi, ViReal64 v) { return ZelkorACPwr_ConfigureCurrentLimit(vi, "OUTP3", v); }
static ViStatus GetOutp3Current(ViSession vi, ViReal64* v)
{
    return ZelkorACPwr_GetAttributeViReal64(vi, "OUTP3", ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASE_CURRENT_LIMIT, v);
}

/* The source's error queue through error_query, each entry as "code text;". */
static void ErrorQueue(ViSession vi, char* out, size_t size)
{
    int i;
    out[0] = '\0';
    for (i = 0; i < 5; ++i) {
        ViInt32 code = 77;
        char message[256] = "";
        char entry[300];
        CHECK_STATUS(ZelkorACPwr_error_query(vi, &code, message), VI_SUCCESS);
        if (code == 0) return;
        snprintf(entry, sizeof entry, "%ld %s;", (long)code, message);
        if (strlen(out) + strlen(entry) < size) strcat(out, entry);
    }
}

/* Each level set in range, then outside the source's limits: with the status query the function fails
 * with the instrument's status, without it the function succeeds; either way the source kept its
 * level and error_query reads its error once. RangeCheck changes nothing: the driver checks no value. */
static void LevelsOutsideTheLimits(const char* resource)
{
    static const struct {
        const char* label;
        ViStatus (*set)(ViSession, ViReal64);
        ViStatus (*get)(ViSession, ViReal64*);
        ViReal64 good;
        ViReal64 bad;
    } levels[] = {
        {"OUTP2's voltage above 300 V", SetOutp2Level, GetOutp2Level, 120.0, 400.0},
        {"the frequency above 1 kHz", SetFrequency, GetFrequency, 400.0, 1200.0},
        {"the frequency below 16 Hz", SetFrequency, GetFrequency, 50.0, 10.0},
        {"OUTP3's current limit above 5 A", SetOutp3Current, GetOutp3Current, 4.5, 6.0},
    };
    static const struct {
        const char* options;
        ViStatus refused;
    } sessions[] = {
        {"Cache=false, QueryInstrStatus=false, RangeCheck=true, DriverSetup=Model=1853eY", VI_SUCCESS},
        {"Cache=false, QueryInstrStatus=true, RangeCheck=true, DriverSetup=Model=1853eY", IVI_ERROR_INSTRUMENT_STATUS},
        {"Cache=false, QueryInstrStatus=true, RangeCheck=false, DriverSetup=Model=1853eY", IVI_ERROR_INSTRUMENT_STATUS},
    };
    size_t s, l;
    for (s = 0; s < sizeof sessions / sizeof sessions[0]; ++s) {
        ViSession vi = 0;
        CHECK_STATUS(ZelkorACPwr_InitWithOptions(resource, VI_FALSE, VI_TRUE, sessions[s].options, &vi), VI_SUCCESS);
        for (l = 0; l < sizeof levels / sizeof levels[0]; ++l) {
            const char* label = levels[l].label;
            const char* options = sessions[s].options;
            ViStatus status, code = 0;
            ViReal64 value = -1;
            char queue[512], text[512] = "";
            status = levels[l].set(vi, levels[l].good);
            CHECK(status == VI_SUCCESS, "%s, %s: in range gave 0x%08lX", label, options, (unsigned long)status);
            ErrorQueue(vi, queue, sizeof queue);
            CHECK(strcmp(queue, "") == 0, "%s, %s: in range left \"%s\"", label, options, queue);
            ZelkorACPwr_ClearError(vi);
            status = levels[l].set(vi, levels[l].bad);
            CHECK(status == sessions[s].refused, "%s, %s: gave 0x%08lX, expected 0x%08lX", label, options, (unsigned long)status,
                  (unsigned long)sessions[s].refused);
            ZelkorACPwr_GetError(vi, &code, sizeof text, text);
            if (sessions[s].refused != VI_SUCCESS)
                CHECK(code == sessions[s].refused && strstr(text, "Instrument error detected.") != NULL,
                      "%s, %s: recorded 0x%08lX \"%s\"", label, options, (unsigned long)code, text);
            ErrorQueue(vi, queue, sizeof queue);
            CHECK(strcmp(queue, "-222 Data out of range;") == 0, "%s, %s: the queue held \"%s\"", label, options, queue);
            status = levels[l].get(vi, &value);
            CHECK(status == VI_SUCCESS && value == levels[l].good, "%s, %s: read back 0x%08lX, %g", label, options,
                  (unsigned long)status, value);
        }
        CHECK_STATUS(ZelkorACPwr_close(vi), VI_SUCCESS);
    }
}

/* The IviACPwr class's measurement types (FetchMeasurement's MeasurementType; the header has no
 * constants for them). */
enum { kVoltageRms = 0, kCurrentRms = 1, kFrequency = 2 };

/* After ConfigureFrequency 400 every output measures 400 Hz, each output its own voltage and the
 * current its 10 ohm load draws; a refused level changes no reading. */
static void MeasurementsFollowTheSettings(const char* resource)
{
    static const struct {
        const char* channel;
        ViInt32 type;
        ViReal64 expected;
    } readings[] = {
        {"OUTP1", kFrequency, 400.0},  {"OUTP2", kFrequency, 400.0},  {"OUTP3", kFrequency, 400.0},
        {"OUTP1", kVoltageRms, 110.0}, {"OUTP2", kVoltageRms, 120.0}, {"OUTP3", kVoltageRms, 130.0},
        {"OUTP2", kCurrentRms, 12.0},
    };
    ViSession vi = 0;
    size_t i;
    CHECK_STATUS(ZelkorACPwr_InitWithOptions(resource, VI_FALSE, VI_TRUE, "QueryInstrStatus=true, DriverSetup=Model=1853eY", &vi),
                 VI_SUCCESS);
    CHECK_STATUS(ZelkorACPwr_ConfigureVoltageLevel(vi, "OUTP1", 110.0), VI_SUCCESS);
    CHECK_STATUS(ZelkorACPwr_ConfigureVoltageLevel(vi, "OUTP2", 120.0), VI_SUCCESS);
    CHECK_STATUS(ZelkorACPwr_ConfigureVoltageLevel(vi, "OUTP3", 130.0), VI_SUCCESS);
    /* Set while OUTP3 is selected on its own: still every output's frequency. */
    CHECK_STATUS(ZelkorACPwr_ConfigureFrequency(vi, 400.0), VI_SUCCESS);
    CHECK_STATUS(ZelkorACPwr_ConfigureFrequency(vi, 2000.0), IVI_ERROR_INSTRUMENT_STATUS);
    CHECK_STATUS(ZelkorACPwr_ConfigureVoltageLevel(vi, "OUTP2", 350.0), IVI_ERROR_INSTRUMENT_STATUS);
    for (i = 0; i < sizeof readings / sizeof readings[0]; ++i) {
        ViReal64 value = -1;
        const ViStatus status = ZelkorACPwr_FetchMeasurement(vi, readings[i].channel, readings[i].type, &value);
        CHECK(status == VI_SUCCESS && value == readings[i].expected, "%s, type %ld: 0x%08lX, %g, expected %g", readings[i].channel,
              (long)readings[i].type, (unsigned long)status, value, readings[i].expected);
    }
    CHECK_STATUS(ZelkorACPwr_close(vi), VI_SUCCESS);
}

int main(int argc, char** argv)
{
    Source source;
    char resource[128], driverRev[256], firmware[256];
    ViSession vi = 0;
    ViStatus code = 0;
    char text[256];
    char extra[64];
    snprintf(extra, sizeof extra, "--calibration-password %s", kPassword);
    if (argc < 2 || !StartSource(argv[1], "Zelkor,1853eY,C-API-1,7.89", extra, &source)) {
        printf("cannot start the simulated source: %s\n", argc > 1 ? source.child.failure : "no program given");
        return 1;
    }
    snprintf(resource, sizeof resource, "TCPIP0::127.0.0.1::%u::SOCKET", source.port);

    CHECK_STATUS(ZelkorACPwr_init(resource, VI_TRUE, VI_TRUE, &vi), VI_SUCCESS);
    CHECK_STATUS(ZelkorACPwr_revision_query(vi, driverRev, firmware), VI_SUCCESS);
    CHECK_TEXT(firmware, "7.89");
    CHECK_STATUS(ZelkorACPwr_reset(vi), VI_SUCCESS);
    CHECK_STATUS(ZelkorACPwr_close(vi), VI_SUCCESS);

    /* Options with the resource: cache off, the instrument's status read after each call. */
    CHECK_STATUS(ZelkorACPwr_InitWithOptions(resource, VI_FALSE, VI_FALSE,
                                             "Cache=false, QueryInstrStatus=true, DriverSetup=Model=1853eY", &vi),
                 VI_SUCCESS);
    CHECK_STATUS(ZelkorACPwr_reset(vi), VI_SUCCESS);
    CHECK_STATUS(ZelkorACPwr_close(vi), VI_SUCCESS);
    AttributesOnTheSource(resource);
    SelfTestPasses(resource);
    LevelsOutsideTheLimits(resource);
    MeasurementsFollowTheSettings(resource);
    CHECK(StopSource(&source), "%s", source.child.failure);

    /* The source is gone: its port refuses the connection. */
    vi = 5;
    code = ZelkorACPwr_init(resource, VI_TRUE, VI_FALSE, &vi);
    CHECK(code < 0 && vi == 0, "init on a closed port gave 0x%08lX, handle %lu", (unsigned long)code, (unsigned long)vi);
    {
        ViStatus recorded = 0;
        CHECK_STATUS(ZelkorACPwr_GetError(VI_NULL, &recorded, sizeof text, text), VI_SUCCESS);
        CHECK(recorded == code && text[0] != '\0', "handle 0 holds 0x%08lX \"%s\"", (unsigned long)recorded, text);
    }
    return Finish("ivic_source_c_test");
}
