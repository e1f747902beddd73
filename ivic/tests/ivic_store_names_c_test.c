/* Selectors with the virtual names of a driver session in the IVI configuration store, as a C client
 * passes them: a session opened by its name in a store file of the test's own (through the registered
 * configuration server) takes its virtual names wherever a phase name goes, alone or in a list, in any
 * letter case, one that holds a ':' matched whole before the selector's levels are counted; a refused
 * name's description lists the session's virtual names beside the phases; a session opened without the
 * store knows none of them, and refuses the name with a ':' for its levels. */
#include <windows.h>
#include "ZelkorACPwr.h"
#include "c_check.h"

/* A simulated session "Bench" whose virtual names are PhaseB for OUTP2, PhaseD for OUTP4, which is no
 * phase of the driver, and Colon:Name for OUTP3. */
static const char kStore[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<IviConfigStore>"
    "<SoftwareModules><IviSoftwareModule><Name>ZelkorACPwr</Name><Prefix>ZelkorACPwr</Prefix>"
    "<DataComponents><IviStructure><Name>Configurable Initial Settings</Name><DataComponents/></IviStructure></DataComponents>"
    "</IviSoftwareModule></SoftwareModules>"
    "<HardwareAssets><IviHardwareAsset><Name>AC1</Name><IOResourceDescriptor>GPIB0::5::INSTR</IOResourceDescriptor>"
    "</IviHardwareAsset></HardwareAssets>"
    "<DriverSessions><IviDriverSession><Name>Bench</Name><SoftwareModule>ZelkorACPwr</SoftwareModule>"
    "<HardwareAsset>AC1</HardwareAsset><Simulate>true</Simulate><DriverSetup>Model=1853eY</DriverSetup>"
    "<VirtualNames><IviVirtualName><Name>PhaseB</Name><MapTo>OUTP2</MapTo></IviVirtualName>"
    "<IviVirtualName><Name>PhaseD</Name><MapTo>OUTP4</MapTo></IviVirtualName>"
    "<IviVirtualName><Name>Colon:Name</Name><MapTo>OUTP3</MapTo></IviVirtualName></VirtualNames>"
    "<DataComponents><IviStructure><Name>Configurable Initial Settings</Name><DataComponents/></IviStructure></DataComponents>"
    "</IviDriverSession></DriverSessions></IviConfigStore>\n";

#define UNKNOWN "ZelkorACPwr: Unknown physical repeated capability selector.\r\n"
#define PHASES " The phases are OUTP1, OUTP2, OUTP3 and AllPhases, in any letter case"
#define WITH_STORE PHASES "; the session's virtual names are PhaseB for OUTP2, Colon:Name for OUTP3."
#define WITHOUT_STORE PHASES "."
#define LEVELS "ZelkorACPwr: The number of levels in the selector is not valid for the 'OutputPhase' repeated capability.\r\n"
#define ONE_LEVEL " levels; the output phases take 1, a phase's name alone."

/* Each selector through a single-phase and a fan-out function, with the store's names and without
 * them: the status, and a refusal's description. */
static const struct {
    const char* selector;
    ViStatus stored;
    const char* storedDescription;
    ViStatus plain;
    const char* plainDescription;
} kRows[] = {
    {"PhaseB", VI_SUCCESS, "", IVI_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER, UNKNOWN "'PhaseB' names no output phase." WITHOUT_STORE},
    {" phaseb ", VI_SUCCESS, "", IVI_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER, UNKNOWN "'phaseb' names no output phase." WITHOUT_STORE},
    {"OUTP1,PhaseB", VI_SUCCESS, "", IVI_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER, UNKNOWN "'PhaseB' names no output phase." WITHOUT_STORE},
    {"OUTP2", VI_SUCCESS, "", VI_SUCCESS, ""},
    {"PhaseA", IVI_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER, UNKNOWN "'PhaseA' names no output phase." WITH_STORE,
     IVI_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER, UNKNOWN "'PhaseA' names no output phase." WITHOUT_STORE},
    {"PhaseD", IVI_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER,
     UNKNOWN "'PhaseD' is the session's virtual name for 'OUTP4', which names no output phase." WITH_STORE,
     IVI_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER, UNKNOWN "'PhaseD' names no output phase." WITHOUT_STORE},
    {"Colon:Name", VI_SUCCESS, "", IVI_ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR, LEVELS "'Colon:Name' has 2" ONE_LEVEL},
    {" colon : NAME ", VI_SUCCESS, "", IVI_ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR, LEVELS "'colon:NAME' has 2" ONE_LEVEL},
    {"OUTP1:OUTP3", IVI_ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR, LEVELS "'OUTP1:OUTP3' has 2" ONE_LEVEL,
     IVI_ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR, LEVELS "'OUTP1:OUTP3' has 2" ONE_LEVEL},
    {"Colon:Name:OUTP2", IVI_ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR, LEVELS "'Colon:Name:OUTP2' has 3" ONE_LEVEL,
     IVI_ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR, LEVELS "'Colon:Name:OUTP2' has 3" ONE_LEVEL},
    {"OUTP2:OutputPhase!!OUTP3", IVI_ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR,
     LEVELS "'OUTP2:OutputPhase!!OUTP3' has 2" ONE_LEVEL, IVI_ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR,
     LEVELS "'OUTP2:OutputPhase!!OUTP3' has 2" ONE_LEVEL},
    {"Colon", IVI_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER, UNKNOWN "'Colon' names no output phase." WITH_STORE,
     IVI_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER, UNKNOWN "'Colon' names no output phase." WITHOUT_STORE},
};
#undef UNKNOWN
#undef PHASES
#undef WITH_STORE
#undef WITHOUT_STORE
#undef LEVELS
#undef ONE_LEVEL

static void CheckSelectors(ViSession vi, int stored)
{
    size_t i;
    for (i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
        const ViStatus expected = stored ? kRows[i].stored : kRows[i].plain;
        const char* description = stored ? kRows[i].storedDescription : kRows[i].plainDescription;
        const char* how = stored ? "with the store" : "without it";
        ViBoolean tripped = 99;
        ViStatus status, code;
        char text[512];
        int fanOut;
        for (fanOut = 0; fanOut < 2; ++fanOut) {
            ZelkorACPwr_ClearError(vi);
            status = fanOut ? ZelkorACPwr_ResetCurrentProtection(vi, kRows[i].selector)
                            : ZelkorACPwr_QueryCurrentProtectionTripped(vi, kRows[i].selector, &tripped);
            CHECK(status == expected, "%s, %s, selector \"%s\": 0x%08lX, expected 0x%08lX", how,
                  fanOut ? "fan-out" : "single phase", kRows[i].selector, (unsigned long)status, (unsigned long)expected);
            code = 0;
            text[0] = '\0';
            ZelkorACPwr_GetError(vi, &code, sizeof text, text);
            CHECK(strcmp(text, description) == 0, "%s, %s, selector \"%s\": described \"%s\", expected \"%s\"", how,
                  fanOut ? "fan-out" : "single phase", kRows[i].selector, text, description);
        }
    }
}

int main(void)
{
    char folder[MAX_PATH], path[MAX_PATH];
    HANDLE file;
    DWORD written = 0;
    ViSession vi = 0;
    if (!GetTempPathA(sizeof folder, folder) || !GetTempFileNameA(folder, "zks", 0, path)) {
        printf("no temporary file for the store\n");
        return 1;
    }
    file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    CHECK(file != INVALID_HANDLE_VALUE && WriteFile(file, kStore, sizeof kStore - 1, &written, NULL) &&
              written == sizeof kStore - 1,
          "cannot write the store %s", path);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    SetEnvironmentVariableA("ZK_IVI_MASTER_STORE", path);

    CHECK_STATUS(ZelkorACPwr_InitWithOptions("Bench", VI_FALSE, VI_FALSE, "", &vi), VI_SUCCESS);
    if (vi) {
        CheckSelectors(vi, 1);
        CHECK_STATUS(ZelkorACPwr_close(vi), VI_SUCCESS);
    }

    /* The same selectors on a session that names no store session: a plain resource in simulation. */
    vi = 0;
    CHECK_STATUS(ZelkorACPwr_InitWithOptions("GPIB0::5::INSTR", VI_FALSE, VI_FALSE, "Simulate=true, DriverSetup=Model=1853eY", &vi),
                 VI_SUCCESS);
    if (vi) {
        CheckSelectors(vi, 0);
        CHECK_STATUS(ZelkorACPwr_close(vi), VI_SUCCESS);
    }
    SetEnvironmentVariableA("ZK_IVI_MASTER_STORE", NULL);
    DeleteFileA(path);
    return Finish("ivic_store_names_c_test");
}
