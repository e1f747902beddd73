/* Every instrument function of the C interface in simulation, one row each: the status, the results
 * it stores, and the VI_NULL refusals naming each pointer, input or result (every one null: the first
 * named) with the caller's variables untouched; a string result's buffer may be null (its size asked). The rows are the published function list, written out
 * here on their own rather than read from the table the library is generated from, so a function
 * missing from the library fails to link and one routed to the wrong member shows in its row. An
 * external-sync offset other than 0 is refused with its status and text. */
#include <stdlib.h>
#include "ZelkorACPwr.h"
#include "c_check.h"

/* Both the rows and the selector, offset and ramp checks run in one session opened with these
   options. The numbers they expect, such as voltage ranges of 150 and 300, were written for this
   setup, so a change to the options means going over the expected results again. */
#define SIMULATE "Simulate=true, DriverSetup=Model=1853eY"

/* Which pointer a call passes null: 0 none, k the k-th, -1 every one. */
static int g_null;
/* Expands inside the Call_ functions, so g_null is read when the call is made and one compiled
   call serves all the null tests. With g_null 2, P(1, p) passes p and P(2, p) passes NULL; with -1
   both pass NULL; with 0 neither does, which is why k has to start at 1. */
#define P(k, p) ((g_null == (k) || g_null < 0) ? NULL : (p))

/* The results, reset to markers before each call; what a call changed is what it stored. */
#define MARK (-999)
/* The results are at file scope because the Call_ functions take nothing but the session: a row's
   arguments point here, Mark resets them before the call and Changed reads them after it. A call
   that stored exactly the marker value would look as if it had stored nothing. */
static ViReal64 d[4];
/* n takes the element count of the functions that return arrays, and Changed looks at the arrays
   once n has been stored. The three elements of l are for GetAccumulatedTime, which returns hours,
   minutes and seconds. */
static ViInt32 l[3], n;
static ViInt16 s;
static ViBoolean b;
static ViInt64 q;
/* Rows pass this buffer without P, since a null string buffer is a request for the size and not an
   error; that is also why those rows list no VI_NULL names for it. */
static ViChar text[40];
/* The rows that fill an array pass 8 as its capacity, written as a plain number. These sizes and
   the loops to 8 in Mark and Changed must move together with it. */
static ViReal64 da[8];
static ViReal32 fa[8];
static ViInt16 sa[8];
static ViBoolean ba[8];
static ViByte bytes[16];

/* Inputs. */
static ViReal64 values[3] = {1.5, 2.5, 3.5};
/* The 7 is neither VI_TRUE nor VI_FALSE. The SetTriggerOutputList row expects success, so any
   nonzero flag in the list has to be accepted and not refused as out of range. */
static ViBoolean flags[3] = {0, 1, 7};
/* The viWrite row passes a count of 5, which is the four characters of *CLS plus the newline,
   without the terminating zero that the array also holds. */
static ViByte command[] = "*CLS\n";

/* Has to run before each call whose results are read through Changed, because the globals keep
   what the previous call stored. Every marker set here has its counterpart in a comparison in
   Changed, so a new result variable needs a line in both. */
static void Mark(void)
{
    int i;
    for (i = 0; i < 4; ++i) d[i] = MARK;
    for (i = 0; i < 3; ++i) l[i] = MARK;
    n = MARK;
    s = MARK;
    /* ViBoolean is an unsigned 16-bit type, so MARK would be kept as 64537 and would not compare
       equal to -999 afterwards. 99 fits the type and is neither VI_TRUE nor VI_FALSE. */
    b = 99;
    q = MARK;
    strcpy(text, "~");
    for (i = 0; i < 8; ++i) {
        da[i] = MARK;
        fa[i] = MARK;
        sa[i] = MARK;
        ba[i] = 99;
    }
    /* Fills the whole buffer and leaves no terminating zero, so whoever prints it has to bound the
       length, as Changed does. */
    memset(bytes, '~', sizeof bytes);
}

/* What changed since Mark, as "name=value" words; arrays as name=[...] of n elements. */
static const char* Changed(void)
{
    /* One static buffer is returned each time, so a second call overwrites the text of the first.
       RunRow calls Changed twice within one CHECK, which works because the globals do not change
       in between and both calls build the same text. */
    static char out[512];
    size_t used = 0;
    int i;
/* snprintf returns the length it wrote without the terminating zero, so used ends up on that zero
   and the next word overwrites it. The words therefore join into one string, each bringing its own
   trailing blank. */
#define ADD(...) (used += (size_t)snprintf(out + used, sizeof out - used, __VA_ARGS__))
    out[0] = '\0';
    /* The order of these blocks fixes the order of the words, and the rows' expected strings must
       follow it: d, l, s, b, q, text, then n with its arrays, then bytes. %g keeps six significant
       digits, so 819.05 prints as written in its row. */
    for (i = 0; i < 4; ++i)
        if (d[i] != MARK) ADD("d%d=%g ", i, d[i]);
    for (i = 0; i < 3; ++i)
        if (l[i] != MARK) ADD("l%d=%ld ", i, (long)l[i]);
    if (s != MARK) ADD("s=%d ", s);
    if (b != 99) ADD("b=%u ", b);
    if (q != MARK) ADD("q=%lld ", (long long)q);
    if (strcmp(text, "~") != 0) ADD("text=\"%s\" ", text);
    /* A stored n is what marks an array result. The elements that follow are picked by having
       changed, not by being below n, so an element written past the count would show as an extra
       word. GetVoltageRanges, for instance, gives "n=2 da0=150 da1=300", one word for each
       element. */
    if (n != MARK) {
        ADD("n=%ld ", (long)n);
        for (i = 0; i < 8; ++i)
            if (da[i] != MARK) ADD("da%d=%g ", i, da[i]);
        /* A ViReal32 of 0.1 is slightly more than 0.1 once widened to double, but the six digits
           of %g hide the difference, so the rows can expect "fa0=0.1". The marker -999 is exact in
           a float, so the comparison with MARK holds as well. */
        for (i = 0; i < 8; ++i)
            if (fa[i] != MARK) ADD("fa%d=%g ", i, fa[i]);
        for (i = 0; i < 8; ++i)
            if (sa[i] != MARK) ADD("sa%d=%d ", i, sa[i]);
        for (i = 0; i < 8; ++i)
            if (ba[i] != 99) ADD("ba%d=%u ", i, ba[i]);
    }
    /* One changed byte is enough to show the whole buffer, and the break keeps it from being added
       once per changed byte. The precision stops the print at 16 characters, needed because Mark
       leaves the buffer without a terminating zero. */
    for (i = 0; i < (int)sizeof bytes; ++i)
        if (bytes[i] != '~') {
            ADD("bytes=\"%.*s\" ", (int)sizeof bytes, (const char*)bytes);
            break;
        }
#undef ADD
    /* Drops the blank after the last word, so the rows' strings are written without one. The test
       on used matters when nothing changed: there is then no character before the end to look at,
       and the result is the empty string RunRow compares with. */
    if (used && out[used - 1] == ' ') out[used - 1] = '\0';
    return out;
}

/* The statuses a row expects besides success. */
#define NOT_SUPPORTED IVI_ERROR_FUNCTION_NOT_SUPPORTED
/* Members that reach the instrument even while simulating: message 12, no connection. */
#define NEEDS_INSTRUMENT IVI_ERROR_NOT_INITIALIZED
/* Direct I/O while simulating: the I/O error. */
#define NO_DIRECT_IO ZELKORACPWR_ERROR_IO

/* X(name, arguments, status, VI_NULL names in order, results stored). The first table of
 * functions that take only Vi (four fan-out over a selector), the avionics steps, the driver-level
 * functions with arguments and the phase functions, in the published order. */
#define FUNCTIONS(X)                                                                                        \
    X(AbortCurrentRamp, (vi, "OUTP1-OUTP3"), NOT_SUPPORTED, "", "") \
    X(AbortVoltageRamp, (vi, "OUTP1-OUTP3"), 0, "", "") \
    X(AbortFrequencyRamp, (vi), 0, "", "") \
    X(AbortTrigger, (vi), 0, "", "")                                                                         \
    X(CalibrateCurrent, (vi), 0, "", "")                                                                     \
    X(CalibrateVoltage, (vi), 0, "", "")                                                                     \
    X(Clear, (vi), 0, "", "")                                                                                \
    X(ClearInterchangeWarnings, (vi), NOT_SUPPORTED, "", "")                                                 \
    X(ClearProtection, (vi), 0, "", "")                                                                      \
    X(DeleteAllArbitraryWaveforms, (vi), 0, "", "")                                                          \
    X(Disable, (vi), 0, "", "")                                                                              \
    X(InitiateAcquisitionTrigger, (vi), 0, "", "")                                                           \
    X(InitiateTransientTrigger, (vi), 0, "", "")                                                             \
    X(InvalidateAllAttributes, (vi), 0, "", "")                                                              \
    X(PowerOnReset, (vi), 0, "", "")                                                                         \
    X(ResetCurrentProtection, (vi, "OUTP1,OUTP3"), 0, "", "")                                                \
    X(ResetVoltageProtection, (vi, "OUTP2"), 0, "", "") \
    X(ResetInterchangeCheck, (vi), NOT_SUPPORTED, "", "")                                                    \
    X(ResetPeakCurrent, (vi), 0, "", "")                                                                     \
    X(ResetWithDefaults, (vi), 0, "", "")                                                                    \
    X(SaveCalibration, (vi), 0, "", "")                                                                      \
    X(SendAcquisitionSoftwareTrigger, (vi), 0, "", "")                                                       \
    X(SendTransientSoftwareTrigger, (vi), 0, "", "")                                                         \
    X(ZeroCalibrationExternalOffset, (vi), NEEDS_INSTRUMENT, "", "")                                                        \
    X(MS704Skip, (vi), 0, "", "")                                                                            \
    X(MS704TransferStartTest, (vi), 0, "", "")                                                               \
    X(DO160AbnormalFrequencyTransient, (vi), 0, "", "")                                                      \
    X(DO160AbnormalSetVoltageMax, (vi), 0, "", "")                                                           \
    X(DO160AbnormalSetVoltageMin, (vi), 0, "", "")                                                           \
    X(DO160AbnormalSetVoltageOver, (vi), 0, "", "")                                                          \
    X(DO160AbnormalSetVoltageUnbalance, (vi), 0, "", "")                                                     \
    X(DO160AbnormalSetVoltageUnder, (vi), 0, "", "")                                                         \
    X(DO160EmergencySetVoltageAndFrequencyMax, (vi), 0, "", "")                                              \
    X(DO160EmergencySetVoltageAndFrequencyMin, (vi), 0, "", "")                                              \
    X(DO160EmergencyUnbalanceVoltage, (vi), 0, "", "")                                                       \
    X(DO160NormalFrequencyTransient, (vi), 0, "", "")                                                        \
    X(DO160NormalFrequencyVariation, (vi), 0, "", "")                                                        \
    X(DO160NormalGenerateVoltageSurge, (vi), 0, "", "")                                                      \
    X(DO160NormalSetVoltageAndFrequencyMax, (vi), 0, "", "")                                                 \
    X(DO160NormalSetVoltageAndFrequencyMin, (vi), 0, "", "")                                                 \
    X(DO160NormalSetVoltageDistortion, (vi), 0, "", "")                                                      \
    X(DO160NormalUnbalanceVoltage, (vi), 0, "", "")                                                          \
    X(MIL704AbnormalSetFrequencyOver, (vi), 0, "", "")                                                       \
    X(MIL704AbnormalSetFrequencyUnder, (vi), 0, "", "")                                                      \
    X(MIL704AbnormalSetVoltageOver, (vi), 0, "", "")                                                         \
    X(MIL704AbnormalSetVoltageUnder, (vi), 0, "", "")                                                        \
    X(MIL704EmergencySetFrequencyLevel, (vi), 0, "", "")                                                     \
    X(MIL704EmergencySetVoltageLevel, (vi), 0, "", "")                                                       \
    X(MIL704SteadyStateSetFrequencyLevel, (vi), 0, "", "")                                                   \
    X(MIL704SteadyStateSetFrequencyModulation, (vi), 0, "", "")                                              \
    X(MIL704SteadyStateSetPhaseAngleUnbalance, (vi), 0, "", "")                                              \
    X(MIL704SteadyStateSetVoltageDistortion, (vi), 0, "", "")                                                \
    X(MIL704SteadyStateSetVoltageLevel, (vi), 0, "", "")                                                     \
    X(MIL704SteadyStateSetVoltageModulation, (vi), 0, "", "")                                                \
    X(MIL704SteadyStateSetVoltageUnbalance, (vi), 0, "", "")                                                 \
    X(MIL704TransientSetFrequencyHigh, (vi), 0, "", "")                                                      \
    X(MIL704TransientSetFrequencyLow, (vi), 0, "", "")                                                       \
    X(MIL704TransientSetVoltageHigh, (vi), 0, "", "")                                                        \
    X(MIL704TransientSetVoltageLow, (vi), 0, "", "")                                                         \
    X(CalibrateExternalInput, (vi, 115.0), NEEDS_INSTRUMENT, "", "")                                                        \
    X(ClearArbWaveform, (vi, P(1, "WAVE1")), 0, "WaveformName", "")  \
    X(ConfigureExternalSync, (vi, VI_TRUE, 0.0), 0, "", "") \
    X(ConfigureFrequency, (vi, 400.0), 0, "", "")                                                            \
    X(ConfigureFrequencyRange, (vi, 500.0), 0, "", "")                                                       \
    X(CreateArbitraryWaveform, (vi, P(1, "WAVE1"), 3, P(2, values)), 0, "Name Values", "")                                          \
    X(DeleteArbitraryWaveform, (vi, P(1, "WAVE1")), 0, "Name", "")                                                     \
    X(WriteArbWaveform, (vi, P(1, "WAVE1"), 3, P(2, values)), 0, "WaveformName WaveformData", "") \
    X(InitiateMeasurement, (vi, 1), 0, "", "")                                                               \
    X(RampFrequency, (vi, 50.0, 60.0, 1.0), 0, "", "") \
    X(RecallState, (vi, 3), 0, "", "")                                                                       \
    X(SaveState, (vi, 3), 0, "", "")                                                                         \
    X(WaitForOperationComplete, (vi, 1000), 0, "", "")                                                       \
    X(SetCurrentCalibrationDate, (vi, P(1, "2026-12-15")), NEEDS_INSTRUMENT, "Date", "")                                              \
    X(SetNextCalibrationDate, (vi, P(1, "2027-12-15")), NEEDS_INSTRUMENT, "Date", "")                                                 \
    X(MS704AbnormalStartFrequencyTest, (vi, 1), 0, "", "")                                                   \
    X(MS704AbnormalStartLimitTest, (vi, 1), 0, "", "")                                                       \
    X(MS704AbnormalStartVoltageTest, (vi, 1), 0, "", "")                                                     \
    X(MS704EmergencyStartLimitTest, (vi, 1), 0, "", "")                                                      \
    X(MS704PowerFailStartTest, (vi, 1), 0, "", "")                                                           \
    X(MS704SteadyStateStartFrequencyTest, (vi, 1), 0, "", "")                                                \
    X(MS704SteadyStateStartLimitTest, (vi, 1), 0, "", "")                                                    \
    X(MS704SteadyStateStartVoltageTest, (vi, 1), 0, "", "")                                                  \
    X(SetDwellTimes, (vi, 3, P(1, values)), 0, "Values", "")                                                             \
    X(SetFrequencyList, (vi, 3, P(1, values)), 0, "Values", "")                                                          \
    X(SetFrequencySlewList, (vi, 3, P(1, values)), 0, "Values", "")                                                      \
    X(SetPhaseList, (vi, 3, P(1, values)), 0, "Values", "")                                                              \
    X(SetVoltageList, (vi, 3, P(1, values)), 0, "Values", "")                                                            \
    X(SetVoltageSlewList, (vi, 3, P(1, values)), 0, "Values", "")                                                        \
    X(SetTriggerOutputList, (vi, 3, P(1, flags)), 0, "Values", "")                                                       \
    X(Fetch, (vi, 1, P(1, &d[0])), 0, "Val", "d0=0.1")                                                         \
    X(Measure, (vi, 1, 1000, P(1, &d[0])), 0, "Val", "d0=0.1")                                                 \
    X(FetchHarmonic, (vi, 0, 3, P(1, &d[0])), 0, "Val", "d0=0.1")                                              \
    X(MeasureHarmonic, (vi, 0, 3, 1000, P(1, &d[0])), 0, "Val", "d0=0.1")                                      \
    X(FetchArray, (vi, 0, 8, P(1, fa), P(2, &n)), 0, "Val ValActualSize", "n=5 fa0=0.1 fa1=0.2 fa2=0.3 fa3=0.4 fa4=0.5")                                       \
    X(MeasureArray, (vi, 0, 1000, 8, P(1, fa), P(2, &n)), 0, "Val ValActualSize", "n=5 fa0=0.1 fa1=0.2 fa2=0.3 fa3=0.4 fa4=0.5")                               \
    X(GetAccumulatedTime, (vi, P(1, &l[0]), P(2, &l[1]), P(3, &l[2])), 0, "Hours Minutes Seconds", "l0=0 l1=0 l2=0")       \
    X(GetWHMTotalTime, (vi, P(1, &d[0]), P(2, &d[1]), P(3, &d[2]), P(4, &d[3])), 0,                          \
      "Hours Minutes Seconds Milliseconds", "d0=0 d1=0 d2=0 d3=0")                                                              \
    X(GetModulesPresent, (vi, 1, P(1, &s)), NEEDS_INSTRUMENT, "Val", "")                                                    \
    X(GetModulesStatus, (vi, 1, P(1, &s)), NEEDS_INSTRUMENT, "Val", "")                                                     \
    X(GetAllModulesPresent, (vi, 8, P(1, sa), P(2, &n)), NEEDS_INSTRUMENT, "Val ValActualSize", "")                                   \
    X(GetAllModulesStatus, (vi, 8, P(1, sa), P(2, &n)), NEEDS_INSTRUMENT, "Val ValActualSize", "")                                    \
    X(GetDwellTimes, (vi, 8, P(1, da), P(2, &n)), 0, "Val ValActualSize", "n=0")                                          \
    X(GetFrequencyList, (vi, 8, P(1, da), P(2, &n)), 0, "Val ValActualSize", "n=0")                                       \
    X(GetFrequencySlewList, (vi, 8, P(1, da), P(2, &n)), 0, "Val ValActualSize", "n=0")                                   \
    X(GetPhaseList, (vi, 8, P(1, da), P(2, &n)), 0, "Val ValActualSize", "n=0")                                           \
    X(GetVoltageList, (vi, 8, P(1, da), P(2, &n)), 0, "Val ValActualSize", "n=0")                                         \
    X(GetVoltageSlewList, (vi, 8, P(1, da), P(2, &n)), 0, "Val ValActualSize", "n=0")                                     \
    X(GetTriggerOutputList, (vi, 8, P(1, ba), P(2, &n)), 0, "Val ValActualSize", "n=0")                                   \
    X(GetVoltageRanges, (vi, 8, P(1, da), P(2, &n)), 0, "Ranges RangesActualSize", "n=2 da0=150 da1=300")                                    \
    X(GetNextCoercionRecord, (vi, sizeof text, text), 0, "", "text=\"\"")                                    \
    X(GetNextInterchangeWarning, (vi, sizeof text, text), NOT_SUPPORTED, "", "")                             \
    X(GetOutputPhaseName, (vi, 2, sizeof text, text), 0, "", "text=\"OUTP2\"")                               \
    X(QueryArbWaveformCatalog, (vi, 2, sizeof text, text), 0, "", "text=\"SINUSOID,CSINUSOID,SQUARE\"") \
    X(QueryExternalSyncLocked, (vi, P(1, &b)), 0, "Locked", "b=0") \
    X(QueryFrequencyRampBusy, (vi, P(1, &b)), 0, "Busy", "b=0") \
    X(QueryFrequencyRangeCapabilities, (vi, 0, P(1, &d[0]), P(2, &d[1])), 0, "MinFrequency MaxFrequency", "d0=16 d1=819.05") \
    X(viRead, (vi, sizeof bytes, P(1, bytes), P(2, &q)), NO_DIRECT_IO, "Buffer ReturnCount", "")                                     \
    X(viWrite, (vi, P(1, command), 5, P(2, &q)), NO_DIRECT_IO, "Buffer ReturnCount", "")                                             \
    X(ConfigureCurrentLimit, (vi, "OUTP1-OUTP3", 10.0), 0, "", "")                                           \
    X(ConfigureOutputEnabled, (vi, "OUTP1-OUTP3", VI_TRUE), 0, "", "")                                       \
    X(ConfigurePhaseAngle, (vi, "OUTP2", 120.0), 0, "", "")                                                  \
    X(ConfigureVoltageLevel, (vi, "OUTP1-OUTP3", 115.0), 0, "", "")                                          \
    X(ConfigureVoltageRange, (vi, "OUTP1", 150.0), 0, "", "")                                                \
    X(ConfigureWaveform, (vi, "OUTP1-OUTP3", P(1, "SINE")), 0, "Waveform", "")                                             \
    X(RampCurrent, (vi, "OUTP1", 1.0, 2.0, 1.0), NOT_SUPPORTED, "", "") \
    X(RampVoltage, (vi, "OUTP1", 100.0, 120.0, 1.0), 0, "", "") \
    X(ConfigureCurrentProtection, (vi, "OUTP1-OUTP3", VI_TRUE, 5.0, 0.5), 0, "", "")                         \
    X(ConfigureVoltageProtection, (vi, "OUTP1", VI_FALSE, VI_TRUE, 90.0, 130.0), 0, "", "") \
    X(ConfigureDC, (vi, "OUTP1", 2, 10.0), 0, "", "") \
    X(ConfigureDCRange, (vi, "OUTP1", 0.0, 100.0), 0, "", "") \
    X(ConfigureOutputImpedance, (vi, "OUTP1", VI_TRUE, 0.1, 0.0001), 0, "", "") \
    X(FetchMeasurement, (vi, "OUTP2", 0, P(1, &d[0])), 0, "Measurement", "d0=0.1") \
    X(FetchMeasurementArray, (vi, "OUTP2", 4, 8, P(1, da), P(2, &n)), 0x100, "Measurement MeasurementActualSize", "n=8 da0=0.001 da1=0.002 da2=0.003 da3=0.004 da4=0.005 da5=0.006 da6=0.007 da7=0.008") \
    X(QueryCurrentRampBusy, (vi, "OUTP1", P(1, &b)), 0, "Busy", "b=0") \
    X(QueryVoltageRampBusy, (vi, "OUTP1", P(1, &b)), 0, "Busy", "b=0") \
    X(QueryVoltageRangeCapabilities, (vi, "OUTP3", 1, "SINE", P(1, &d[0]), P(2, &d[1])), 0, "MinVoltage MaxVoltage", "d0=0 d1=150") \
    X(QueryCurrentProtectionTripped, (vi, "OUTP3", P(1, &b)), 0, "Tripped", "b=0")                           \
    X(QueryVoltageProtectionTripped, (vi, "OUTP3", P(1, &b)), 0, "Tripped", "b=0") \
    X(QueryDCCapabilities, (vi, "OUTP1", 0, P(1, &d[0]), P(2, &d[1])), 0, "Minimum Maximum", "d0=-200 d1=200") \
    X(QueryOutputImpedanceCapabilities, (vi, "OUTP1", P(1, &d[0]), P(2, &d[1]), P(3, &d[2]), P(4, &d[3])), 0, \
      "ResistiveMin ResistiveMax InductiveMin InductiveMax", "d0=0 d1=0 d2=0 d3=0")

/* args is a whole parenthesised list, pasted straight after the function's name, so the parameter
   here must be called vi for the rows' vi to find it. The Fetch row becomes Call_Fetch(ViSession
   vi) returning ZelkorACPwr_Fetch (vi, 1, P(1, &d[0])). Functions of very different signatures
   thus end up with one common type that a table can hold. */
#define DEFINE_CALL(name, args, status, nulls, results) \
    static ViStatus Call_##name(ViSession vi) { return ZelkorACPwr_##name args; }
/* No semicolon follows, since each expansion is a complete function definition. It has to stand
   before kRows, whose initialisers name these functions. */
FUNCTIONS(DEFINE_CALL)

typedef struct {
    /* The full C name, for the messages of failed checks; it plays no part in choosing the
       function that is called. */
    const char* name;
    ViStatus (*call)(ViSession vi);
    /* What the call returns when no pointer is null. Errors are negative; a positive value, such
       as the 0x100 of FetchMeasurementArray, still counts as success, and its results are
       compared. */
    ViStatus status;
    const char* nulls;   /* the pointers tested, in order, blank-separated */
    const char* results; /* what a successful call stored */
} Row;

#define ROW(name, args, status, nulls, results) {"ZelkorACPwr_" #name, Call_##name, status, nulls, results},
/* Built from the same list as the Call_ functions, so a name, its call and its expectations cannot
   drift apart. The rows keep the order of the list, and main runs them in that order on one
   session. */
static const Row kRows[] = {FUNCTIONS(ROW)};

/* Code and text are cleared first, so if GetError stored nothing the caller would compare 0 and an
   empty string, not leftovers of an earlier error. The status of GetError itself is not looked at;
   callers judge by the code and text. */
static void SessionError(ViSession vi, ViStatus* code, char* out, ViInt32 size)
{
    *code = 0;
    out[0] = '\0';
    ZelkorACPwr_GetError(vi, code, size, out);
}

/* Calls the row's function once with good pointers and checks status and results, then again for
   each pointer it lists with that one null, then once with all of them null. k counts the listed
   names as it goes and doubles as the number of the pointer to drop, so the names in nulls must
   stand in the order of the P numbers. */
static void RunRow(ViSession vi, const Row* row)
{
    char names[128], expected[160], description[256];
    char* name;
    int k = 0;
    ViStatus status, code;

    /* The previous row may have left this at -1 from its last test, which would turn this first
       call into a null test. */
    g_null = 0;
    Mark();
    /* Clears what the session still holds from earlier calls, so the text shown if the status is
       wrong belongs to this call. */
    ZelkorACPwr_ClearError(vi);
    status = row->call(vi);
    SessionError(vi, &code, description, sizeof description);
    CHECK(status == row->status, "%s gave 0x%08lX (%s), expected 0x%08lX", row->name, (unsigned long)status,
          description, (unsigned long)row->status);
    /* Results are compared only for a status that is not an error. For a row such as
       GetModulesPresent, which expects NEEDS_INSTRUMENT, the empty results string is therefore not
       compared at this point. */
    if (status >= 0) CHECK(strcmp(Changed(), row->results) == 0, "%s stored \"%s\", expected \"%s\"", row->name, Changed(), row->results);

    /* Each pointer null on its own, then all of them: the text names that one, then the first, and
     * nothing is stored. */
    strcpy(names, row->nulls);
    /* strtok cuts up the string it walks, so it works on the copy in names and not on the row's
       constant. It also keeps its place between calls, so nothing inside this loop may start
       strtok on another string. A row with an empty list gives no name and leaves k at 0. */
    for (name = strtok(names, " "); name; name = strtok(NULL, " ")) {
        /* For GetAccumulatedTime, "Hours Minutes Seconds", the second pass sets g_null to 2, which
           drops &l[1] and expects "Parameter Minutes is VI_NULL." */
        g_null = ++k;
        Mark();
        /* Holds also for rows whose ordinary status is an error: viRead with a null buffer must
           report the null pointer and not NO_DIRECT_IO. The pointer checks therefore have to come
           before whatever else refuses the call. */
        CHECK_STATUS(row->call(vi), IVI_ERROR_NULL_POINTER);
        SessionError(vi, &code, description, sizeof description);
        snprintf(expected, sizeof expected, "Parameter %s is VI_NULL.", name);
        CHECK(code == IVI_ERROR_NULL_POINTER && strcmp(description, expected) == 0, "%s, null #%d: 0x%08lX \"%s\"",
              row->name, k, (unsigned long)code, description);
        /* The pointers that are not null are still valid here, so this catches a function that
           stores one result before it has checked the others. */
        CHECK(Changed()[0] == '\0', "%s, null #%d stored \"%s\"", row->name, k, Changed());
    }
    /* A row without listed pointers has to skip this part: its call would simply run as before,
       and there would be no first name for strtok to return. */
    if (k) {
        g_null = -1;
        Mark();
        CHECK_STATUS(row->call(vi), IVI_ERROR_NULL_POINTER);
        SessionError(vi, &code, description, sizeof description);
        strcpy(names, row->nulls);
        /* Takes just the first name from the fresh copy. With both pointers of QueryDCCapabilities
           null the text must be "Parameter Minimum is VI_NULL.", so the function has to check its
           pointers in the order listed. */
        snprintf(expected, sizeof expected, "Parameter %s is VI_NULL.", strtok(names, " "));
        CHECK(strcmp(description, expected) == 0, "%s, all null: \"%s\"", row->name, description);
    }
}

/* Selectors resolved by the driver's own phase collection: its names without regard to case and
 * blanks, "AllPhases" among them, "PhaseA" and the empty name none of them; a single-phase function
 * refuses a range, a fan-out takes one. A refused name's description says what was asked for and
 * names the phases there are; the selector's own refusals have their texts alone. The phases have one
 * level: a selector of more ("OUTP1:OUTP3", a range written with a colon) is refused for its count by
 * the collection, as a COM caller's name is, naming the first path refused; empty levels name nothing. */
#define UNKNOWN "ZelkorACPwr: Unknown physical repeated capability selector.\r\n"
/* These macros are pieces of text that the compiler joins with the literals beside them. The row
   for "PhaseA" expects UNKNOWN, then "'PhaseA' names no output phase.", then this list, as one
   string. */
#define PHASES " The phases are OUTP1, OUTP2, OUTP3 and AllPhases, in any letter case."
#define BADLY_FORMED "The repeated capability selector is badly-formed."
#define LEVELS "ZelkorACPwr: The number of levels in the selector is not valid for the 'OutputPhase' repeated capability.\r\n"
#define ONE_LEVEL " levels; the output phases take 1, a phase's name alone."
static void Selectors(ViSession vi)
{
    /* single is the status of QueryCurrentProtectionTripped and fanOut that of
       ResetCurrentProtection for the same selector. A NULL description leaves the text unchecked:
       "OUTP3-OUTP1" needs that because the first function refuses any range as badly formed, while
       the second reads it and refuses the range itself, so one text cannot fit both. In the level
       rows the quoted path is tidied: " outp1 :: OUTP2 : OUTP3 " appears as 'outp1:OUTP2:OUTP3'
       with 3 levels, its blanks and empty level gone but its letter case kept. */
    static const struct { const char* selector; ViStatus single, fanOut; const char* description; } rows[] = {
        {"OUTP2", 0, 0, ""},
        {" outp2 ", 0, 0, ""},
        {"AllPhases", 0, 0, ""},
        {"OUTP3,OUTP1", 0, 0, ""},
        {"[OUTP1,OUTP2]", 0, 0, ""},
        {"OUTP1-OUTP3", IVI_ERROR_BADLY_FORMED_SELECTOR, 0, BADLY_FORMED},
        {"PhaseA", IVI_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER, IVI_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER,
         UNKNOWN "'PhaseA' names no output phase." PHASES},
        {"OUTP1,Bogus", IVI_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER, IVI_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER,
         UNKNOWN "'Bogus' names no output phase." PHASES},
        {"OUTP4", IVI_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER, IVI_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER,
         UNKNOWN "'OUTP4' names no output phase." PHASES},
        {"", IVI_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER, IVI_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER, UNKNOWN "No phase name was given." PHASES},
        {VI_NULL, IVI_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER, IVI_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER,
         UNKNOWN "No phase name was given." PHASES},
        {"OUTP3-OUTP1", IVI_ERROR_BADLY_FORMED_SELECTOR, IVI_ERROR_INVALID_RANGE_IN_SELECTOR, NULL},
        {"[]", IVI_ERROR_BADLY_FORMED_SELECTOR, IVI_ERROR_BADLY_FORMED_SELECTOR, BADLY_FORMED},
        {"OUTP1:OUTP3", IVI_ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR, IVI_ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR,
         LEVELS "'OUTP1:OUTP3' has 2" ONE_LEVEL},
        {" outp1 :: OUTP2 : OUTP3 ", IVI_ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR,
         IVI_ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR, LEVELS "'outp1:OUTP2:OUTP3' has 3" ONE_LEVEL},
        {"[OUTP2,OUTP1]:OUTP3", IVI_ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR,
         IVI_ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR, LEVELS "'OUTP2:OUTP3' has 2" ONE_LEVEL},
        {"OUTP2:", 0, 0, ""},
    };
    size_t i;
    for (i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        /* One row passes VI_NULL as the selector, and a null pointer must not reach %s in the
           messages below. The call itself still gets the null. */
        const char* shown = rows[i].selector ? rows[i].selector : "(null)";
        /* 99 is neither boolean value, so the check below can tell a stored VI_FALSE from a
           variable left alone. */
        ViBoolean tripped = 99;
        ViStatus status, code;
        char description[512];
        ZelkorACPwr_ClearError(vi);
        status = ZelkorACPwr_QueryCurrentProtectionTripped(vi, rows[i].selector, &tripped);
        CHECK(status == rows[i].single, "single phase, selector \"%s\": 0x%08lX, expected 0x%08lX", shown,
              (unsigned long)status, (unsigned long)rows[i].single);
        /* A refused selector must leave the caller's variable untouched; an accepted one must
           store 0, as no protection has tripped in this session. */
        CHECK(status < 0 ? tripped == 99 : tripped == 0, "single phase, selector \"%s\": stored %u", shown, tripped);
        SessionError(vi, &code, description, sizeof description);
        /* Rows that succeed carry an empty description, so this also checks that a successful call
           leaves no error text behind in the session. */
        CHECK(!rows[i].description || strcmp(description, rows[i].description) == 0,
              "single phase, selector \"%s\": described \"%s\", expected \"%s\"", shown, description, rows[i].description);
        /* Cleared again between the two calls, so the text read next comes from the fan-out
           function and not from the single-phase one just refused. */
        ZelkorACPwr_ClearError(vi);
        status = ZelkorACPwr_ResetCurrentProtection(vi, rows[i].selector);
        CHECK(status == rows[i].fanOut, "fan-out, selector \"%s\": 0x%08lX, expected 0x%08lX", shown,
              (unsigned long)status, (unsigned long)rows[i].fanOut);
        SessionError(vi, &code, description, sizeof description);
        /* Skipped when the fan-out succeeds, because the row's text may then belong to the
           single-phase refusal alone: "OUTP1-OUTP3" is badly formed for one function and accepted
           by the other. */
        CHECK(status == 0 || !rows[i].description || strcmp(description, rows[i].description) == 0,
              "fan-out, selector \"%s\": described \"%s\", expected \"%s\"", shown, description, rows[i].description);
    }
}
#undef UNKNOWN
#undef PHASES
#undef BADLY_FORMED
#undef LEVELS
#undef ONE_LEVEL

/* 4.94e-324 becomes the smallest positive double, 2 to the power -1074. The span from it to 1.0
   rounds to 1, and 1 divided by that duration would be 2 to the power 1074, beyond the largest
   double, so the slew rate is infinite although each argument is finite. */
static ViStatus RampVoltageOverTheLeastDuration(ViSession vi) { return ZelkorACPwr_RampVoltage(vi, "OUTP1", 4.94e-324, 1.0, 4.94e-324); }
/* Here the subtraction already overflows: 1e308 minus -1e308 is 2e308, above the largest double of
   about 1.8e308. The duration of 1.0 is harmless, which is why the expected text names EndVoltage
   and not Duration. */
static ViStatus RampVoltageOverTooWideASpan(ViSession vi) { return ZelkorACPwr_RampVoltage(vi, "OUTP1", -1e308, 1e308, 1.0); }
/* The span is an ordinary 10, but divided by the smallest positive double it overflows in the same
   way as the voltage ramp. */
static ViStatus RampFrequencyOverTheLeastDuration(ViSession vi) { return ZelkorACPwr_RampFrequency(vi, 50.0, 60.0, 4.94e-324); }

/* An external-sync offset other than 0 cannot be applied: the function fails with the offset
 * properties' status and text, naming Configure, and leaves the synchronization as it was. */
static void ExternalSyncOffset(ViSession vi)
{
    /* A positive, a negative and a minute offset. 1e-300 shows that the comparison with 0 is
       exact: no tolerance lets a tiny offset through as if it were none. */
    static const ViReal64 offsets[] = {30.0, -0.5, 1e-300};
    char description[256];
    ViStatus code;
    ViBoolean enabled = 99;
    size_t i;
    /* Switched off first because the ConfigureExternalSync row has already run on this session
       with VI_TRUE. The refused calls all ask for VI_TRUE, so if one of them took effect, the
       attribute read at the end would show it. */
    CHECK_STATUS(ZelkorACPwr_ConfigureExternalSync(vi, VI_FALSE, 0.0), VI_SUCCESS);
    for (i = 0; i < sizeof offsets / sizeof offsets[0]; ++i) {
        ZelkorACPwr_ClearError(vi);
        /* The refusal is checked twice: as the returned status here, and as the code and text the
           session keeps for GetError below. */
        CHECK_STATUS(ZelkorACPwr_ConfigureExternalSync(vi, VI_TRUE, offsets[i]), IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED);
        SessionError(vi, &code, description, sizeof description);
        CHECK(code == IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED, "offset %g: code 0x%08lX", offsets[i], (unsigned long)code);
        CHECK_TEXT(description, "ZelkorACPwr: Does not support this class-compliant feature: property 'Configure'.\r\n"
                                "Phase offset should be controlled via the appropriate repeated capability instance.");
    }
    /* Read once after the loop, which is enough since nothing in the loop switches the
       synchronization off again. enabled starts at 99, so a read that stored nothing would fail
       the comparison too. */
    CHECK_STATUS(ZelkorACPwr_GetAttributeViBoolean(vi, "", ZELKORACPWR_ATTR_ACPWR_EXTERNAL_SYNC_ENABLED, &enabled), VI_SUCCESS);
    CHECK(enabled == VI_FALSE, "enabled %u after the refused offsets", enabled);
}

/* A ramp whose slew point is no number is refused naming the function's own member, the argument to
 * change and its value, simulating as on an instrument, where nothing is sent. */
static void RampsThatOverflow(ViSession vi)
{
/* Fills in the text for a slew rate that overflows, where Duration is the parameter blamed. value
   is written with 15 significant digits, so the 4.94e-324 of the calls appears as
   4.94065645841247e-324. */
#define SLEW(value, member, end, start) \
    "ZelkorACPwr: Invalid value '" value "' for method '" member "', parameter 'Duration'.\r\nThe ramp's slew rate, (" end \
    " - " start ") / Duration, is not a finite number."
    /* The middle row writes its text out because it is the span that overflows there, and SLEW
       speaks of the slew rate and Duration. The calls are wrapped in functions taking just the
       session so that voltage and frequency ramps fit one table. */
    static const struct { const char* what; ViStatus (*call)(ViSession vi); const char* description; } rows[] = {
        {"voltage over the least duration", RampVoltageOverTheLeastDuration,
         SLEW("4.94065645841247e-324", "RampVoltage", "EndVoltage", "StartVoltage")},
        {"voltage over a span wider than a number", RampVoltageOverTooWideASpan,
         "ZelkorACPwr: Invalid value '1e+308' for method 'RampVoltage', parameter 'EndVoltage'.\r\n"
         "The ramp's span, EndVoltage - StartVoltage, is not a finite number."},
        {"frequency over the least duration", RampFrequencyOverTheLeastDuration,
         SLEW("4.94065645841247e-324", "RampFrequency", "EndFrequency", "StartFrequency")},
    };
#undef SLEW
    char description[256];
    ViStatus code;
    size_t i;
    for (i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        /* Each ramp starts without a kept error, so the text compared is the one this refusal
           produced. */
        ZelkorACPwr_ClearError(vi);
        CHECK(rows[i].call(vi) == IVI_ERROR_INVALID_VALUE, "%s: not refused", rows[i].what);
        SessionError(vi, &code, description, sizeof description);
        CHECK(strcmp(description, rows[i].description) == 0, "%s: described \"%s\"", rows[i].what, description);
    }
}

int main(void)
{
    ViSession vi = 0;
    size_t i;
    CHECK_STATUS(ZelkorACPwr_InitWithOptions("", VI_FALSE, VI_TRUE, SIMULATE, &vi), VI_SUCCESS);
    /* The number is written by hand and must be changed along with the list in FUNCTIONS. It makes
       a row lost by accident show up, which the loop over kRows could not notice by itself. */
    CHECK(sizeof kRows / sizeof kRows[0] == 140, "%u rows", (unsigned)(sizeof kRows / sizeof kRows[0]));
    /* The rows share the session, so each runs on whatever state the earlier ones left. The list
       rows show that this does not always carry over: GetVoltageList expects n=0 although
       SetVoltageList was given three values before it. */
    for (i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) RunRow(vi, &kRows[i]);
    Selectors(vi);
    ExternalSyncOffset(vi);
    RampsThatOverflow(vi);
    /* A closed session refuses every function alike. */
    CHECK_STATUS(ZelkorACPwr_close(vi), VI_SUCCESS);
    /* Uses the handle just closed. Rows that otherwise expect NOT_SUPPORTED or NEEDS_INSTRUMENT
       are held to the same status as the rest, so the session has to be checked before the
       function's own refusals. */
    for (i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
        /* The pointer tests leave g_null at -1. With valid pointers again, the closed session is
           the one reason left for refusing the call, and a null pointer error cannot take its
           place. */
        g_null = 0;
        CHECK(kRows[i].call(vi) == IVI_ERROR_INVALID_SESSION_HANDLE, "%s on a closed session", kRows[i].name);
    }
    return Finish("ivic_functions_c_test");
}
