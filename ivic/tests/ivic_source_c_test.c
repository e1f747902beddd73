/* init and close against the simulated source over a loopback socket, as against an instrument:
 * the identification query and reset on, the firmware revision that the source reports, attributes
 * read and written on the instrument, and a session on a port where nothing listens.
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
