/* Compiled, never run: the generated header as a client's C or C++ unit includes it, with every warning
 * an error, string literals passed for the strings. With ZK_VISA_TYPES_FIRST a VISA type header comes
 * first (tests/visa_types_first.h), and the header must take its types instead of defining its own. */
#ifdef ZK_VISA_TYPES_FIRST
#include "visa_types_first.h"
#endif
#include "ZelkorACPwr.h"

#ifdef ZK_VISA_TYPES_FIRST
/* VISA's resource name type is a writable string: a caller passes a buffer of its own. */
static ViChar resource[] = "TCPIP0::10.0.0.5::5025::SOCKET";
#define RESOURCE resource
#else
#define RESOURCE "TCPIP0::10.0.0.5::5025::SOCKET"
#endif

ViStatus OpenSession(ViSession* vi);

ViStatus OpenSession(ViSession* vi)
{
    ViReal64 level = 0;
    ViStatus status = ZelkorACPwr_init(RESOURCE, VI_TRUE, VI_FALSE, vi);
    if (status < VI_SUCCESS) status = ZelkorACPwr_InitWithOptions(RESOURCE, VI_TRUE, VI_FALSE, "Simulate=true", vi);
    if (status < VI_SUCCESS) return status;
    status = ZelkorACPwr_SetAttributeViString(*vi, "OUTP1", ZELKORACPWR_ATTR_DISPLAY_TEXT, "Ready");
    if (status < VI_SUCCESS) return status;
    status = ZelkorACPwr_FetchMeasurement(*vi, "OUTP1", ZELKORACPWR_VAL_MEASUREMENT_TYPE_VOLTAGE_RMS_LN, &level);
    if (status < VI_SUCCESS) return status;
    return ZelkorACPwr_GetAttributeViReal64(*vi, "OUTP1", ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASE_VOLTAGE_LEVEL, &level);
}
