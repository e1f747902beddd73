/* The instrument functions against the simulated source, for the cases where the wire matters: the
 * source (simsource.exe --wire FILE) writes every line it receives to a file, and each row compares
 * the lines one call sent with what it should send. A fan-out goes phase by phase in the selector's
 * order and stops at the first phase that fails; a selector naming an unknown phase, a range given to
 * a single-phase function, a null pointer (input or result), a negative count or a ramp whose slew
 * point is no number send nothing; strings, lists and bytes come back under the buffer rules; the
 * over-voltage switch turned on from off is on at the new limit; external synchronization turned off
 * with an offset given sends the disabling alone; a viWrite that stops inside a block's data holds the
 * next function back until the block is whole.
 * Usage: ivic_functions_source_c_test <simsource.exe> */
#include <windows.h>
#include <stdlib.h>
#include "ZelkorACPwr.h"
#include "c_check.h"
#include "c_source.h"

#define WIRE_FILE "ivic_functions_wire.txt"

/* The wire file's size, and its lines from an offset on, each followed by '|'. */
static long WireSize(void)
{
    FILE* f = fopen(WIRE_FILE, "rb");
    long size;
    if (!f) return -1;
    fseek(f, 0, SEEK_END);
    size = ftell(f);
    fclose(f);
    return size;
}

static void WireSince(long offset, char* out, size_t size)
{
    FILE* f = fopen(WIRE_FILE, "rb");
    size_t used = 0;
    int c;
    out[0] = '\0';
    if (!f) return;
    fseek(f, offset, SEEK_SET);
    while ((c = fgetc(f)) != EOF && used + 1 < size) {
        if (c == '\r') continue;
        out[used++] = c == '\n' ? '|' : (char)c;
    }
    out[used] = '\0';
    fclose(f);
}

static ViSession vi;
/* What a call stored, for its row. */
static char g_result[256];

/* Every line before a reply has been handled, and so written: a query through the session makes
 * sure the lines a call sent are in the file. Its own line is dropped from the row's wire. */
static const char kSyncLine[] = "*OPC?|";
static void Sync(void)
{
    ViByte reply[16];
    ViInt64 count = 0;
    ZelkorACPwr_viWrite(vi, (ViByte*)"*OPC?\n", 6, &count);
    ZelkorACPwr_viRead(vi, sizeof reply, reply, &count);
}

static ViStatus VoltageAllThree(void) { return ZelkorACPwr_ConfigureVoltageLevel(vi, "OUTP1-OUTP3", 115.0); }
static ViStatus VoltageListed(void) { return ZelkorACPwr_ConfigureVoltageLevel(vi, "OUTP3,OUTP1", 117.0); }
static ViStatus VoltageBogus(void) { return ZelkorACPwr_ConfigureVoltageLevel(vi, "OUTP1,Bogus", 99.0); }
static ViStatus VoltagePhaseB(void) { return ZelkorACPwr_ConfigureVoltageLevel(vi, "PhaseB", 99.0); }
static ViStatus AngleStopsAtAllPhases(void) { return ZelkorACPwr_ConfigurePhaseAngle(vi, "OUTP2,AllPhases,OUTP3", 120.0); }
static ViStatus WaveformEach(void) { return ZelkorACPwr_ConfigureWaveform(vi, "[OUTP1,OUTP2]", "SINE"); }
static ViStatus RangeToSingle(void)
{
    ViReal64 min = -1, max = -1;
    return ZelkorACPwr_QueryVoltageRangeCapabilities(vi, "OUTP1-OUTP2", 0, "SINE", &min, &max);
}
/* The ranges are the same for every waveform: the name, not used, may be VI_NULL. */
static ViStatus RangesOfNoWaveform(void)
{
    ViReal64 min = -1, max = -1;
    const ViStatus status = ZelkorACPwr_QueryVoltageRangeCapabilities(vi, "OUTP1", 2, VI_NULL, &min, &max);
    snprintf(g_result, sizeof g_result, "%g %g", min, max);
    return status;
}
static ViStatus MeasurementOfThree(void)
{
    ViReal64 value = -1;
    return ZelkorACPwr_FetchMeasurement(vi, "OUTP1-OUTP3", 0, &value);
}
static ViStatus TrippedFirstOfTwo(void)
{
    ViBoolean tripped = 99;
    const ViStatus status = ZelkorACPwr_QueryCurrentProtectionTripped(vi, "OUTP2,OUTP3", &tripped);
    snprintf(g_result, sizeof g_result, "%u", tripped);
    return status;
}
/* OUTP1's protection is off at Initialize (its level at the source's maximum, 600 V). */
static ViStatus OverVoltageOnAt250(void) { return ZelkorACPwr_ConfigureVoltageProtection(vi, "OUTP1", VI_FALSE, VI_TRUE, 0.0, 250.0); }
/* A boolean attribute's value, as the result ("0" or "1"). */
static ViStatus BooleanAttribute(ViConstString channel, ViAttr attribute)
{
    ViBoolean on = 99;
    const ViStatus status = ZelkorACPwr_GetAttributeViBoolean(vi, channel, attribute, &on);
    snprintf(g_result, sizeof g_result, "%u", on);
    return status;
}
static ViStatus OverVoltageEnabled(void) { return BooleanAttribute("OUTP1", ZELKORACPWR_ATTR_ACPWR_VOLTAGE_PROTECTION_OVER_ENABLED); }
static ViStatus OverVoltageLimit(void)
{
    ViReal64 limit = -1;
    const ViStatus status = ZelkorACPwr_GetAttributeViReal64(vi, "OUTP1", ZELKORACPWR_ATTR_ACPWR_VOLTAGE_PROTECTION_OVER_LIMIT, &limit);
    snprintf(g_result, sizeof g_result, "%g", limit);
    return status;
}
static ViStatus DCMaximumNull(void)
{
    ViReal64 min = -1;
    return ZelkorACPwr_QueryDCCapabilities(vi, "OUTP1", 0, &min, VI_NULL);
}
static ViStatus PhaseName(ViInt32 index, ViInt32 size, int nullBuffer)
{
    char name[16] = "~~~~~~~~";
    const ViStatus status = ZelkorACPwr_GetOutputPhaseName(vi, index, size, nullBuffer ? VI_NULL : name);
    snprintf(g_result, sizeof g_result, "\"%s\"", name);
    return status;
}
static ViStatus NameWhole(void) { return PhaseName(2, 16, 0); }
static ViStatus NameCut(void) { return PhaseName(1, 3, 0); }
static ViStatus NameExact(void) { return PhaseName(3, 6, 0); }
static ViStatus NameOneShort(void) { return PhaseName(3, 5, 0); }
static ViStatus NameSizeQuery(void) { return PhaseName(1, 0, 1); }
static ViStatus NameNegativeSize(void) { return PhaseName(1, -1, 0); }
static ViStatus Catalog(void)
{
    char catalog[256] = "";
    const ViStatus status = ZelkorACPwr_QueryArbWaveformCatalog(vi, 2, sizeof catalog, catalog);
    snprintf(g_result, sizeof g_result, "\"%s\"", catalog);
    return status;
}
static ViStatus VoltageListOfFive(void)
{
    static const ViReal64 values[] = {100, 110, 120, 130, 140};
    return ZelkorACPwr_SetVoltageList(vi, 5, (ViReal64*)values);
}
static ViStatus VoltageListCut(void)
{
    ViReal64 values[3] = {-1, -1, -1};
    ViInt32 actual = -1;
    const ViStatus status = ZelkorACPwr_GetVoltageList(vi, 2, values, &actual);
    snprintf(g_result, sizeof g_result, "%g %g %g actual %ld", values[0], values[1], values[2], (long)actual);
    return status;
}
/* A refused call's status, its description as the result. */
static ViStatus Described(ViStatus status)
{
    ViStatus code = 0;
    char description[sizeof g_result];
    description[0] = '\0';
    ZelkorACPwr_GetError(vi, &code, sizeof description, description);
    snprintf(g_result, sizeof g_result, "%s", description);
    return status;
}
static ViStatus VoltageListNullArray(void)
{
    ViInt32 actual = -1;
    const ViStatus status = Described(ZelkorACPwr_GetVoltageList(vi, 2, VI_NULL, &actual));
    if (actual != -1) strcat(g_result, " (the actual size stored)");
    return status;
}
static ViStatus VoltageListOfNoArray(void) { return Described(ZelkorACPwr_SetVoltageList(vi, 2, VI_NULL)); }
static ViStatus SwitchListOfNoArray(void) { return Described(ZelkorACPwr_SetTriggerOutputList(vi, 2, VI_NULL)); }
static ViStatus WaveformWithoutAName(void)
{
    static const ViReal64 points[] = {1, -1};
    return Described(ZelkorACPwr_CreateArbitraryWaveform(vi, VI_NULL, 2, (ViReal64*)points));
}
static ViStatus WaveformOfNoData(void) { return Described(ZelkorACPwr_WriteArbWaveform(vi, "W7", 2, VI_NULL)); }
static ViStatus NoCalibrationDate(void) { return Described(ZelkorACPwr_SetNextCalibrationDate(vi, VI_NULL)); }
static ViStatus NoWaveformForAPhase(void) { return Described(ZelkorACPwr_ConfigureWaveform(vi, "OUTP1", VI_NULL)); }
static ViStatus NoTestConditions(void)
{
    return Described(ZelkorACPwr_SetAttributeViString(vi, "", ZELKORACPWR_ATTR_MS704_TEST_CONDITIONS, VI_NULL));
}
static ViStatus ReadIntoNoBuffer(void)
{
    ViInt64 count = -1;
    return Described(ZelkorACPwr_viRead(vi, 8, VI_NULL, &count));
}
static ViStatus WriteOfNoBuffer(void)
{
    ViInt64 count = -1;
    return Described(ZelkorACPwr_viWrite(vi, VI_NULL, 5, &count));
}
/* The least duration makes the slew point an infinity. */
static ViStatus RampWhoseSlewIsNoNumber(void) { return Described(ZelkorACPwr_RampVoltage(vi, "OUTP1", 4.94e-324, 1.0, 4.94e-324)); }
static ViStatus VoltageListNegativeSize(void)
{
    ViReal64 values[2];
    ViInt32 actual = -1;
    return ZelkorACPwr_GetVoltageList(vi, -1, values, &actual);
}
static ViStatus VoltageListNegative(void)
{
    static const ViReal64 values[] = {100};
    return ZelkorACPwr_SetVoltageList(vi, -1, (ViReal64*)values);
}
static ViStatus VoltageListEmpty(void)
{
    static const ViReal64 values[] = {100};
    return ZelkorACPwr_SetVoltageList(vi, 0, (ViReal64*)values);
}
static ViStatus TriggerList(void)
{
    static const ViBoolean flags[] = {0, 1, 255};
    return ZelkorACPwr_SetTriggerOutputList(vi, 3, (ViBoolean*)flags);
}
static ViStatus TriggerListBack(void)
{
    ViBoolean flags[4] = {99, 99, 99, 99};
    ViInt32 actual = -1;
    const ViStatus status = ZelkorACPwr_GetTriggerOutputList(vi, 4, flags, &actual);
    snprintf(g_result, sizeof g_result, "%u %u %u %u actual %ld", flags[0], flags[1], flags[2], flags[3], (long)actual);
    return status;
}
static ViStatus WriteClear(void)
{
    ViInt64 count = -1;
    const ViStatus status = ZelkorACPwr_viWrite(vi, (ViByte*)"*CLS\n", 5, &count);
    snprintf(g_result, sizeof g_result, "count %lld", (long long)count);
    return status;
}
static ViStatus Read(ViInt32 size)
{
    ViByte reply[64];
    ViInt64 count = -1;
    ViStatus status;
    memset(reply, '~', sizeof reply);
    status = ZelkorACPwr_viRead(vi, size, reply, &count);
    snprintf(g_result, sizeof g_result, "\"%.*s\" count %lld", count > 0 ? (int)count : 0, (const char*)reply, (long long)count);
    if (count >= 0 && count < (ViInt64)sizeof reply && reply[count] != '~') strcat(g_result, " wrote past the count");
    return status;
}
/* A query written and its reply read: nothing stays pending for the next row. */
static ViStatus QueryAndRead(ViInt32 size)
{
    ViInt64 count = 0;
    ZelkorACPwr_viWrite(vi, (ViByte*)"*IDN?\n", 6, &count);
    return Read(size);
}
static ViStatus ReadWhole(void) { return QueryAndRead(64); }
static ViStatus ReadCut(void) { return QueryAndRead(6); }
static ViStatus ReadNegative(void) { return Read(-1); }
static ViStatus WriteNegative(void)
{
    ViInt64 count = -1;
    const ViStatus status = ZelkorACPwr_viWrite(vi, (ViByte*)"*RST\n", -1, &count);
    snprintf(g_result, sizeof g_result, "count %lld", (long long)count);
    return status;
}
/* A query written directly and never read: its reply, whenever it comes, answers no later function. */
static ViStatus CatalogAfterAnUnreadQuery(void)
{
    ViInt64 count = 0;
    const ViStatus status = ZelkorACPwr_viWrite(vi, (ViByte*)"SYST:TEMP?\n", 11, &count);
    return status < 0 ? status : Catalog();
}
static ViStatus StartMS704(void) { return ZelkorACPwr_MS704SteadyStateStartVoltageTest(vi, 1); }
static ViStatus ExternalSyncOn(void) { return ZelkorACPwr_ConfigureExternalSync(vi, VI_TRUE, 0.0); }
/* Disabling applies no offset: whatever offset comes with it, the source goes back to its own frequency. */
static ViStatus ExternalSyncOffWithAnOffset(void) { return ZelkorACPwr_ConfigureExternalSync(vi, VI_FALSE, 5.0); }
static ViStatus ExternalSyncEnabled(void) { return BooleanAttribute("", ZELKORACPWR_ATTR_ACPWR_EXTERNAL_SYNC_ENABLED); }
/* A viWrite that stops inside a block's data leaves the source reading data: the next function sends
 * nothing and fails at once, saying how many data bytes the block lacks; the rest of the block, written
 * after it, ends the block and its line. */
static ViStatus BlockLeftOpen(void)
{
    ViInt64 count = 0;
    ViInt32 chassis = -1;
    ViStatus status, code = 0, rest;
    char description[512] = "";
    ZelkorACPwr_viWrite(vi, (ViByte*)"DIAG:DATA #15ab", 15, &count);
    status = ZelkorACPwr_GetAttributeViInt32(vi, "", ZELKORACPWR_ATTR_SYSTEM_CHASSIS_COUNT, &chassis);
    ZelkorACPwr_GetError(vi, &code, sizeof description, description);
    rest = ZelkorACPwr_viWrite(vi, (ViByte*)"cde\n", 4, &count);
    snprintf(g_result, sizeof g_result, "%s, the rest 0x%08lX",
             strcmp(description, "ZelkorACPwr: I/O error: A direct write left a block open.\r\n"
                                 "A direct write stopped inside a block: the instrument waits for 3 more data bytes. "
                                 "Finish the block with WriteBytes (ZelkorACPwr_viWrite in C) before the driver's next call.") == 0
                 ? "3 bytes named" : description,
             (unsigned long)rest);
    return status;
}

/* The statuses of the rows. */
#define CUT(n) ((ViStatus)(n))
#define UNKNOWN_PHYSICAL ((ViStatus)0xBFFA0067)

typedef struct {
    const char* label;
    ViStatus (*call)(void);
    ViStatus status;
    const char* result; /* NULL: not looked at */
    const char* wire;   /* the lines sent, '|' after each */
} Row;

static const Row kRows[] = {
    {"fan-out over a range", VoltageAllThree, 0, NULL,
     "INST:COUP NONE|INST:SEL OUTP1|VOLT 115|INST:COUP NONE|INST:SEL OUTP2|VOLT 115|INST:COUP NONE|INST:SEL OUTP3|VOLT 115|"},
    {"fan-out in the selector's order", VoltageListed, 0, NULL,
     "INST:COUP NONE|INST:SEL OUTP3|VOLT 117|INST:COUP NONE|INST:SEL OUTP1|VOLT 117|"},
    {"unknown name: nothing set", VoltageBogus, UNKNOWN_PHYSICAL, NULL, ""},
    {"PhaseB is no phase", VoltagePhaseB, UNKNOWN_PHYSICAL, NULL, ""},
    /* OUTP2 set; the all-phases object refuses a phase angle before sending anything; OUTP3 untouched. */
    {"fan-out stops at the first failing phase", AngleStopsAtAllPhases, IVIACPWR_ERROR_SINGLE_PHASE_ONLY, NULL,
     "INST:COUP NONE|INST:SEL OUTP2|PHAS 120|"},
    {"a string for each phase", WaveformEach, 0, NULL,
     "INST:COUP NONE|INST:SEL OUTP1|FUNC SINUSOID|INST:COUP NONE|INST:SEL OUTP2|FUNC SINUSOID|"},
    {"single phase refuses a range", RangeToSingle, IVI_ERROR_BADLY_FORMED_SELECTOR, NULL, ""},
    {"single phase refuses a range (measurement)", MeasurementOfThree, IVI_ERROR_BADLY_FORMED_SELECTOR, NULL, ""},
    {"ranges of no waveform", RangesOfNoWaveform, 0, "0 300",
     "INST:COUP NONE|INST:SEL OUTP1|MODE?|MODE AC|LIM:VOLT:LOW?|LIM:VOLT:HIGH?|"},
    {"single phase acts on the first name", TrippedFirstOfTwo, 0, "0", "INST:COUP NONE|INST:SEL OUTP2|STAT:QUES:INST:ISUM:COND?|"},
    {"a null result sends nothing", DCMaximumNull, IVI_ERROR_NULL_POINTER, NULL, ""},
    /* Switched on from off: the new limit alone, and on it stays. */
    {"over-voltage on at 250 from off", OverVoltageOnAt250, 0, NULL, "INST:COUP NONE|INST:SEL OUTP1|VOLT:PROT 250|"},
    {"over-voltage reads on", OverVoltageEnabled, 0, "1", "INST:COUP NONE|INST:SEL OUTP1|VOLT:PROT?|"},
    {"over-voltage limit reads 250", OverVoltageLimit, 0, "250", "INST:COUP NONE|INST:SEL OUTP1|VOLT:PROT?|"},
    {"phase name whole", NameWhole, 0, "\"OUTP2\"", ""},
    {"phase name cut", NameCut, CUT(6), "\"OU\"", ""},
    {"phase name of size - 1 fits", NameExact, 0, "\"OUTP3\"", ""},
    {"phase name of size bytes is cut", NameOneShort, CUT(6), "\"OUTP\"", ""},
    {"phase name size query", NameSizeQuery, CUT(6), "\"~~~~~~~~\"", ""},
    {"phase name, negative size", NameNegativeSize, 0, "\"OUTP1\"", ""},
    {"catalog", Catalog, 0, "\"SINUSOID,CSINUSOID,SQUARE\"", "TRAC:CAT?|"},
    {"list of five", VoltageListOfFive, 0, NULL, "SOUR:LIST:VOLT 100,110,120,130,140|"},
    {"list cut to two", VoltageListCut, CUT(5), "100 110 -1 actual 2", "SOUR:LIST:VOLT:POIN?|SOUR:LIST:VOLT?|"},
    /* A null pointer, input or result, is refused before the member runs: nothing is sent. */
    {"list into no array", VoltageListNullArray, IVI_ERROR_NULL_POINTER, "Parameter Val is VI_NULL.", ""},
    {"list of no array", VoltageListOfNoArray, IVI_ERROR_NULL_POINTER, "Parameter Values is VI_NULL.", ""},
    {"switch list of no array", SwitchListOfNoArray, IVI_ERROR_NULL_POINTER, "Parameter Values is VI_NULL.", ""},
    {"a waveform without a name", WaveformWithoutAName, IVI_ERROR_NULL_POINTER, "Parameter Name is VI_NULL.", ""},
    {"a class waveform of no data", WaveformOfNoData, IVI_ERROR_NULL_POINTER, "Parameter WaveformData is VI_NULL.", ""},
    {"no calibration date", NoCalibrationDate, IVI_ERROR_NULL_POINTER, "Parameter Date is VI_NULL.", ""},
    {"no waveform for a phase", NoWaveformForAPhase, IVI_ERROR_NULL_POINTER, "Parameter Waveform is VI_NULL.", ""},
    {"no text for a string attribute", NoTestConditions, IVI_ERROR_NULL_POINTER, "Parameter AttributeValue is VI_NULL.", ""},
    {"viRead into no buffer", ReadIntoNoBuffer, IVI_ERROR_NULL_POINTER, "Parameter Buffer is VI_NULL.", ""},
    {"viWrite of no buffer", WriteOfNoBuffer, IVI_ERROR_NULL_POINTER, "Parameter Buffer is VI_NULL.", ""},
    /* A value the driver derives that is no number: refused naming what the caller gave, nothing sent. */
    {"a ramp whose slew is no number", RampWhoseSlewIsNoNumber, IVI_ERROR_INVALID_VALUE,
     "ZelkorACPwr: Invalid value '4.94065645841247e-324' for method 'RampVoltage', parameter 'Duration'.\r\n"
     "The ramp's slew rate, (EndVoltage - StartVoltage) / Duration, is not a finite number.", ""},
    {"list of negative size", VoltageListNegativeSize, IVI_ERROR_INVALID_VALUE, NULL, ""},
    {"negative count sends nothing", VoltageListNegative, IVI_ERROR_INVALID_VALUE, NULL, ""},
    {"count 0: an empty list", VoltageListEmpty, 0, NULL, "SOUR:LIST:VOLT |"},
    {"switches as 0 and 1", TriggerList, 0, NULL, "SOUR:LIST:TTLT 0,1,1|"},
    {"switches back", TriggerListBack, 0, "0 1 1 99 actual 3", "SOUR:LIST:TTLT:POIN?|SOUR:LIST:TTLT?|"},
    {"viWrite", WriteClear, 0, "count 5", "*CLS|"},
    {"viRead whole", ReadWhole, 0, "\"Zelkor,1853eY,C-API-2,7.89\n\" count 27", "*IDN?|"},
    {"viRead cut", ReadCut, CUT(27), "\"Zelkor\" count 6", "*IDN?|"},
    {"viRead, negative count", ReadNegative, IVI_ERROR_INVALID_VALUE, "\"\" count -1", ""},
    {"viWrite, negative count", WriteNegative, IVI_ERROR_INVALID_VALUE, "count -1", ""},
    {"a query written with viWrite and never read", CatalogAfterAnUnreadQuery, 0, "\"SINUSOID,CSINUSOID,SQUARE\"",
     "SYST:TEMP?|TRAC:CAT?|"},
    {"an MS704 start", StartMS704, 0, NULL, "MS704:NORM:VOLT:MOD|"},
    {"external sync on", ExternalSyncOn, 0, NULL, "FREQ:MODE?|FREQ:MODE SENS|"},
    {"external sync off, an offset given", ExternalSyncOffWithAnOffset, 0, NULL, "FREQ:MODE?|FREQ:MODE FIX|"},
    {"external sync reads off", ExternalSyncEnabled, 0, "0", "FREQ:MODE?|"},
    {"a block left open holds the next function back", BlockLeftOpen, ZELKORACPWR_ERROR_IO, "3 bytes named, the rest 0x00000000",
     "DIAG:DATA #15abcde|"},
};

int main(int argc, char** argv)
{
    Source source;
    char resource[128], wire[4096], description[256];
    size_t i;
    if (argc < 2 || !StartSource(argv[1], "Zelkor,1853eY,C-API-2,7.89", "--wire " WIRE_FILE, &source)) {
        printf("cannot start the simulated source: %s\n", argc > 1 ? source.child.failure : "no program given");
        return 1;
    }
    snprintf(resource, sizeof resource, "TCPIP0::127.0.0.1::%u::SOCKET", source.port);
    CHECK_STATUS(ZelkorACPwr_InitWithOptions(resource, VI_TRUE, VI_TRUE, "Cache=false, QueryInstrStatus=false, DriverSetup=Model=1853eY", &vi), VI_SUCCESS);
    for (i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
        const Row* row = &kRows[i];
        long mark;
        ViStatus status, code = 0;
        size_t length;
        Sync();
        mark = WireSize();
        g_result[0] = '\0';
        ZelkorACPwr_ClearError(vi);
        status = row->call();
        ZelkorACPwr_GetError(vi, &code, sizeof description, description);
        Sync();
        WireSince(mark, wire, sizeof wire);
        length = strlen(wire);
        if (length >= strlen(kSyncLine) && strcmp(wire + length - strlen(kSyncLine), kSyncLine) == 0)
            wire[length - strlen(kSyncLine)] = '\0';
        CHECK(status == row->status, "%s: 0x%08lX, expected 0x%08lX (%s)", row->label, (unsigned long)status,
              (unsigned long)row->status, description);
        if (row->result) CHECK(strcmp(g_result, row->result) == 0, "%s: stored %s, expected %s", row->label, g_result, row->result);
        CHECK(strcmp(wire, row->wire) == 0, "%s: sent \"%s\", expected \"%s\"", row->label, wire, row->wire);
    }
    CHECK_STATUS(ZelkorACPwr_close(vi), VI_SUCCESS);
    CHECK(StopSource(&source), "%s", source.child.failure);
    remove(WIRE_FILE);
    return Finish("ivic_functions_source_c_test");
}
