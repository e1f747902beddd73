/* init and close against the simulated source over a loopback socket, as against an instrument:
 * the identification query and reset on, the firmware revision that the source reports, and a
 * session on a port where nothing listens. Usage: ivic_source_c_test <simsource.exe> */
#include <windows.h>
#include <stdlib.h>
#include "ZelkorACPwr.h"
#include "c_check.h"
#include "c_source.h"

int main(int argc, char** argv)
{
    Source source;
    char resource[128], driverRev[256], firmware[256];
    ViSession vi = 0;
    ViStatus code = 0;
    char text[256];
    if (argc < 2 || !StartSource(argv[1], "Zelkor,1853eY,C-API-1,7.89", "", &source)) {
        printf("cannot start the simulated source %s\n", argc > 1 ? argv[1] : "(none given)");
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
    StopSource(&source);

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
