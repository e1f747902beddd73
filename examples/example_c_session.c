/* An IVI-C client of the driver: opens a session in simulation, reads the revisions, shows a failed
 * initialization read back through GetError on handle 0, and closes the session. Built as C against
 * the generated header ZelkorACPwr.h and the driver's import library; the driver must be registered
 * (its C functions create the driver's COM object), with IviCShared.dll beside it. */
#include <stdio.h>
#include "ZelkorACPwr.h"

static void Show(const char* step, ViStatus status)
{
    char message[256] = "";
    ZelkorACPwr_error_message(VI_NULL, status, message);
    printf("%-28s status 0x%08lX %s\n", step, (unsigned long)status, message);
}

int main(void)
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

    {
        ViSession failed = 0;
        status = ZelkorACPwr_init("NOT::A::RESOURCE", VI_FALSE, VI_FALSE, &failed);
        Show("Init (bogus resource)", status);
        ZelkorACPwr_GetError(VI_NULL, &code, sizeof description, description);
        {
            /* The description may run over several lines; one line reads better here. */
            char* c;
            for (c = description; *c; ++c)
                if (*c == '\r' || *c == '\n') *c = ' ';
        }
        printf("  GetError on handle 0: 0x%08lX %s\n", (unsigned long)code, description);
    }

    status = ZelkorACPwr_close(vi);
    Show("Close", status);
    printf("Closed.\n");
    return status < 0 ? 1 : 0;
}
