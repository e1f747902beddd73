/* The attribute functions as a C client calls them, against the registered driver in simulation:
 * every attribute of the map through every accessor (its type and access) with its simulated value,
 * a set and the value read back; the order of the checks; phase attributes through selectors; the
 * inherent attributes' exceptions; the calibration password kept out of error texts and the trace;
 * and the first attribute calls of two threads at once. */
#include <windows.h>
#include <stdlib.h>
#include "ZelkorACPwr.h"
#include "c_check.h"

/* Kept as a string literal so that the trace test can join more options to it at compile time. The
   model matters: the first values in the attribute table, such as the model name and the
   configuration text, belong to 1853eY. */
#define SIMULATE "Simulate=true, DriverSetup=Model=1853eY"
/* A handle other than 0 that the tests expect to belong to no session. It is used next to 0
   because some attributes accept Vi 0 and still refuse this one. */
#define BAD_HANDLE ((ViSession)0x7FFFFFF0)

/* The codes also index the counts array in EveryAttributeThroughEveryAccessor, which has 7 entries
   for that reason. A larger code needs a larger array. */
enum { I32 = 1, R64 = 3, BOOLV = 4, SESSION = 5, STR = 6 };
/* Bit flags: RW is R | W, so (access & R) holds for R and RW rows, and (access & W) for W and RW
   rows. A comparison with == picks out exactly one kind. */
enum { R = 1, W = 2, RW = 3 };

/* Opens with an empty resource name, which works because each caller's options begin with
   Simulate=true. The caller owns the handle and must close it. */
static ViSession OpenSimulated(const char* options)
{
    ViSession vi = 0;
    CHECK_STATUS(ZelkorACPwr_InitWithOptions("", VI_FALSE, VI_FALSE, options, &vi), VI_SUCCESS);
    CHECK(vi != 0, "no handle");
    return vi;
}

/* Returns a pointer to one static buffer, so the text holds only until the next call; compare or
   copy it before asking again. Not for use from two threads. The code pointer may be NULL. */
static const char* SessionError(ViSession vi, ViStatus* code)
{
    static char text[1024];
    ViStatus c = 0;
    /* Emptied first, so a GetError that writes nothing gives an empty text and not the one from
       the call before. */
    text[0] = '\0';
    ZelkorACPwr_GetError(vi, &c, sizeof text, text);
    if (code) *code = c;
    return text;
}

/* A text as expected: the whole text, or its start when the expectation ends in "...". */
static int TextMatches(const char* got, const char* expected)
{
    /* For "1853eY,951e,951eY,..." n is 21, so the first 18 characters must agree and the rest of
       the text is free. An expectation without the three dots must match to the end. */
    const size_t n = strlen(expected);
    if (n >= 3 && strcmp(expected + n - 3, "...") == 0) return strncmp(got, expected, n - 3) == 0;
    return strcmp(got, expected) == 0;
}

/* One attribute's value as text, whichever its type: "%ld", "%.15g", "%u" or the string. */
static ViStatus GetAsText(ViSession vi, const char* channel, ViAttr id, int type, char* text, size_t size)
{
    ViStatus status = 0;
    switch (type) {
    case I32: {
        /* A starting value that no row of the table expects. If the getter reports success without
           writing, the text becomes "-999" and the comparison fails. */
        ViInt32 v = -999;
        status = ZelkorACPwr_GetAttributeViInt32(vi, channel, id, &v);
        snprintf(text, size, "%ld", (long)v);
        break;
    }
    case R64: {
        ViReal64 v = -999;
        status = ZelkorACPwr_GetAttributeViReal64(vi, channel, id, &v);
        /* Fifteen significant digits are enough for the table's values and hide the binary
           rounding: 0.2 prints as "0.2" and not as 0.20000000000000001. The table's numbers must
           be written the way this format prints them, such as "9.9e+37". */
        snprintf(text, size, "%.15g", v);
        break;
    }
    case BOOLV: {
        /* 99 is neither 0 nor 1, so a Boolean that was never written shows up in the text. */
        ViBoolean v = 99;
        status = ZelkorACPwr_GetAttributeViBoolean(vi, channel, id, &v);
        snprintf(text, size, "%u", v);
        break;
    }
    default:
        /* The buffer is passed with its full size, so a text that fits gives 0. A text too long
           would give the needed size, a positive status, which does not equal VI_SUCCESS and so
           fails the callers' checks. */
        snprintf(text, size, "untouched");
        status = ZelkorACPwr_GetAttributeViString(vi, channel, id, (ViInt32)size, text);
        break;
    }
    return status;
}

/* The reverse of GetAsText: the text is turned into the attribute's type and set through the
   matching accessor. The status comes back unchecked, because some rows expect a refusal. */
static ViStatus SetFromText(ViSession vi, const char* channel, ViAttr id, int type, const char* text)
{
    switch (type) {
    case I32: return ZelkorACPwr_SetAttributeViInt32(vi, channel, id, strtol(text, NULL, 10));
    case R64: return ZelkorACPwr_SetAttributeViReal64(vi, channel, id, strtod(text, NULL));
    /* The number is passed on as it is, not reduced to 0 or 1. This lets "2" or "65535" reach the
       driver and show that anything other than 0 reads back as 1. */
    case BOOLV: return ZelkorACPwr_SetAttributeViBoolean(vi, channel, id, (ViBoolean)strtol(text, NULL, 10));
    default: return ZelkorACPwr_SetAttributeViString(vi, channel, id, text);
    }
}

/* Each accessor on an attribute: a getter or setter of another type gives 0xBFFA0015, the right type
 * without the callback 0xBFFA000E (get) or 0xBFFA000D (set); 0 here stands for "goes through". */
static ViStatus AccessorOn(ViSession vi, ViAttr id, int type, int set)
{
    /* The callers use this function only where a refusal is expected. That is why the channel is
       always NULL, even for phase attributes, and why the values got or set do not matter: the
       check on the id, type or access must answer first. */
    ViInt32 i = 0;
    ViReal64 r = 0;
    ViBoolean b = 0;
    ViSession s = 0;
    /* Small on purpose of no consequence: a refused string read has nothing to copy, and its size
       is passed along with it. */
    char text[8];
    if (!set) {
        switch (type) {
        case I32: return ZelkorACPwr_GetAttributeViInt32(vi, NULL, id, &i);
        case R64: return ZelkorACPwr_GetAttributeViReal64(vi, NULL, id, &r);
        case BOOLV: return ZelkorACPwr_GetAttributeViBoolean(vi, NULL, id, &b);
        case SESSION: return ZelkorACPwr_GetAttributeViSession(vi, NULL, id, &s);
        default: return ZelkorACPwr_GetAttributeViString(vi, NULL, id, sizeof text, text);
        }
    }
    switch (type) {
    case I32: return ZelkorACPwr_SetAttributeViInt32(vi, NULL, id, 0);
    case R64: return ZelkorACPwr_SetAttributeViReal64(vi, NULL, id, 0);
    case BOOLV: return ZelkorACPwr_SetAttributeViBoolean(vi, NULL, id, 0);
    case SESSION: return ZelkorACPwr_SetAttributeViSession(vi, NULL, id, 0);
    default: return ZelkorACPwr_SetAttributeViString(vi, NULL, id, "");
    }
}

/* One row drives up to three calls: a first read, a set, and a read after the set. The access
   decides which of them happen. Where a status is negative the value beside it is not compared, so
   such rows carry an empty string there. */
typedef struct {
    ViAttr id;
    int type;
    int access;
    const char* channel;    /* NULL for the driver's attributes, a phase for the phases' */
    ViStatus getStatus;     /* R, RW: the first read in a new simulated session... */
    const char* value;      /* ...and the value it gives */
    const char* set;        /* W, RW: the value set... */
    ViStatus setStatus;     /* ...and the set's status */
    ViStatus backStatus;    /* RW: the read after the set... */
    const char* back;       /* ...and its value */
} AttributeRow;

#define OK VI_SUCCESS
/* Fills getStatus and value for a row that cannot be read. Neither is looked at, because the R bit
   is missing. */
#define NO_GET 0, NULL
/* Fills the last four fields, set to back, for a row that cannot be written. A row needs either
   this or all four values, or the initializers slip out of place. */
#define NO_SET NULL, 0, 0, NULL

/* Every attribute, transcribed on its own from the attribute list: id, type, access, and in simulation
 * the value read first, the value set, and the value then read back, as the members answer them. A
 * read-write row is set back to its first value after its check, so that no row depends on another.
 *
 * A value ending in "..." is the start of the text. */
static const AttributeRow kAttributes[] = {
    {1050002, BOOLV, RW, NULL, OK, "1", "0", OK, OK, "0"}, /* Operation.RangeCheck */
    {1050003, BOOLV, RW, NULL, OK, "0", "2", OK, OK, "1"}, /* Operation.QueryInstrumentStatus */
    {1050004, BOOLV, RW, NULL, OK, "1", "0", OK, OK, "0"}, /* Operation.Cache */
    {1050005, BOOLV, RW, NULL, OK, "1", "0", IVI_ERROR_CANNOT_CHANGE_SIMULATION_STATE, OK, "1"}, /* Operation.Simulate */
    {1050006, BOOLV, RW, NULL, OK, "0", "2", OK, OK, "1"}, /* Operation.RecordCoercions */
    {1050007, STR, R, NULL, OK, "Model=1853eY", NO_SET}, /* Operation.DriverSetup */
    {1050021, BOOLV, RW, NULL, OK, "0", "2", IVI_ERROR_VALUE_NOT_SUPPORTED, OK, "0"}, /* Operation.InterchangeCheck */
    {1050302, STR, R, NULL, OK, "ZelkorACPwr", NO_SET}, /* the driver prefix */
    {1050304, STR, R, NULL, OK, "", NO_SET}, /* Operation.IoResourceDescriptor */
    {1050305, STR, R, NULL, OK, "", NO_SET}, /* Operation.LogicalName */
    {1050327, STR, R, NULL, OK, "1853eY,951e,951eY,...", NO_SET}, /* Identity.SupportedInstrumentModels */
    {1050401, STR, R, NULL, OK, "IviACPwrBase,IviACPwrMeasurement,IviACPwrPhase,IviACPwrExternalSync,IviACPwrCurrentProtection,IviACPwrVoltageProtection,IviACPwrArbWaveform,IviACPwrImpedance,IviACPwrDCGeneration,IviACPwrVoltageRamp,IviACPwrFrequencyRamp", NO_SET}, /* Identity.GroupCapabilities */
    {1050510, STR, R, NULL, OK, "Sim1.1.6.0", NO_SET}, /* Identity.InstrumentFirmwareRevision */
    {1050511, STR, R, NULL, OK, "Zelkor", NO_SET}, /* Identity.InstrumentManufacturer */
    {1050512, STR, R, NULL, OK, "1853eY", NO_SET}, /* Identity.InstrumentModel */
    {1050513, STR, R, NULL, OK, "Zelkor", NO_SET}, /* Identity.Vendor */
    {1050514, STR, R, NULL, OK, "IVI Driver for Zelkor A/C Power Sources [Compiled for 64-bit.]", NO_SET}, /* Identity.Description */
    {1050515, I32, R, NULL, OK, "1", NO_SET}, /* Identity.SpecificationMajorVersion */
    {1050516, I32, R, NULL, OK, "0", NO_SET}, /* Identity.SpecificationMinorVersion */
    {1050551, STR, R, NULL, OK, "1.1.6.0", NO_SET}, /* Identity.Revision */
    {1150001, BOOLV, RW, NULL, OK, "1", "0", OK, OK, "0"}, /* Display.Enabled */
    {1150002, STR, RW, NULL, OK, "Front Panel", "ZK text", OK, OK, "ZK text"}, /* Display.Text */
    {1150003, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* Display.Mode */
    {1150005, BOOLV, RW, NULL, OK, "1", "0", OK, OK, "0"}, /* Instrument.OutputsCoupled */
    {1150008, R64, R, NULL, OK, "5", NO_SET}, /* Limits.MaxCurrent */
    {1150009, R64, R, NULL, OK, "1000", NO_SET}, /* Limits.MaxFrequency */
    {1150010, R64, R, NULL, OK, "16", NO_SET}, /* Limits.MinFrequency */
    {1150011, R64, R, NULL, OK, "120", NO_SET}, /* Limits.PhaseMode */
    {1150014, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* Instrument.ActivePhase */
    {1150015, I32, RW, NULL, OK, "1", "2", OK, OK, "2"}, /* Instrument.Mode */
    {1150016, BOOLV, RW, NULL, OK, "1", "0", OK, OK, "0"}, /* WattHourMeter.Enabled */
    {1150017, R64, R, NULL, OK, "0", NO_SET}, /* WattHourMeter.KilowattHours */
    {1150018, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* SystemPowerOnSetup.Clock */
    {1150019, BOOLV, RW, NULL, OK, "1", "0", OK, OK, "0"}, /* SystemPowerOnSetup.PeakCurrentProtectionEnabled */
    {1150020, R64, RW, NULL, OK, "0.2", "12.5", OK, OK, "12.5"}, /* SystemPowerOnSetup.RelayHold */
    {1150022, R64, R, NULL, OK, "25", NO_SET}, /* System.Temperature */
    {1150023, STR, R, NULL, OK, "LANG,NOUT,ADV,DO160,MIL704,0,WHM,0,0,0,ABD,0,0,OPT2,OPT1,OPT0,LAN,1853eY", NO_SET}, /* System.Configuration */
    {1150024, STR, R, NULL, OK, "1991.0", NO_SET}, /* System.SCPIVersion */
    {1150025, BOOLV, RW, NULL, OK, "0", "2", OK, OK, "1"}, /* System.PowerOnStatusClearEnabled */
    {1150026, STR, R, NULL, OK, "LANG,NOUT,ADV,DO160,MIL704,0,WHM,0,0,0,ABD,0,0,OPT2,OPT1,OPT0,LAN,1853eY", NO_SET}, /* System.InstalledOptions */
    {1150027, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* Measurement.THDMode */
    {1150028, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* Measurement.CouplingMode */
    {1150029, R64, RW, NULL, OK, "0", "12.5", OK, OK, "12.5"}, /* Measurement.TriggerDelay */
    {1150030, R64, RW, NULL, OK, "0", "12.5", OK, OK, "12.5"}, /* Measurement.TriggerDelayPoints */
    {1150031, R64, RW, NULL, OK, "1.04167e-05", "12.5", OK, OK, "12.5"}, /* Measurement.SamplePeriod */
    {1150032, R64, R, NULL, OK, "-2473.26", NO_SET}, /* Calibration.CurrentCalibrationCoefficient */
    {1150033, R64, R, NULL, OK, "-2473.26", NO_SET}, /* Calibration.SinglePhaseCurrentCalibrationCoefficient */
    {1150034, R64, R, NULL, OK, "150.25", NO_SET}, /* Calibration.ActualVoltageCalibrationCoefficient */
    {1150035, R64, W, NULL, NO_GET, "12.5", OK, 0, NULL}, /* Calibration.Password */
    {1150036, R64, RW, NULL, OK, "0", "12.5", OK, OK, "12.5"}, /* Calibration.PhaseCalibrationCoefficient */
    {1150038, R64, R, NULL, OK, "74", NO_SET}, /* Calibration.OutputVoltageCalibrationCoefficient */
    {1150039, I32, RW, NULL, OK, "1", "2", OK, OK, "2"}, /* MeasurementArray.DataFormat */
    {1150041, BOOLV, RW, NULL, OK, "0", "2", OK, OK, "1"}, /* Output.DFIEnabled */
    {1150042, I32, RW, NULL, OK, "4", "1", OK, OK, "1"}, /* Output.DFISource */
    {1150043, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* Output.PowerOnState */
    {1150044, R64, RW, NULL, OK, "0.1", "12.5", OK, OK, "12.5"}, /* Output.ProtectionDelay */
    {1150045, I32, RW, NULL, OK, "2", "1", OK, OK, "1"}, /* Output.RemoteInhibitMode */
    {1150046, BOOLV, RW, NULL, OK, "0", "2", OK, OK, "1"}, /* Output.TTLTriggerEnabled */
    {1150047, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* Output.TTLTriggerMode */
    {1150048, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* Output.TTLTriggerSource */
    {1150049, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* Output.Mode */
    {1150050, R64, RW, NULL, OK, "2.77", "12.5", OK, OK, "12.5"}, /* OutputCurrent.Level */
    {1150054, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* OutputFrequency.Mode */
    {1150055, R64, RW, NULL, OK, "9.9e+37", "12.5", OK, OK, "12.5"}, /* OutputFrequency.SlewRate */
    {1150056, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* OutputFrequency.SlewMode */
    {1150057, R64, RW, NULL, OK, "9.9e+37", "12.5", OK, OK, "12.5"}, /* OutputFrequency.TriggeredSlewRate */
    {1150058, R64, RW, NULL, OK, "60", "12.5", OK, OK, "12.5"}, /* OutputFrequency.TriggeredValue */
    {1150061, STR, RW, NULL, OK, "CSINUSOID", "ZK text", OK, OK, "ZK text"}, /* OutputWaveform.TriggeredShape */
    {1150063, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* OutputWaveform.Mode */
    {1150064, R64, RW, NULL, OK, "100", "12.5", OK, OK, "12.5"}, /* OutputWaveform.ClippingLevel */
    {1150065, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* OutputPhase.Mode */
    {1150066, R64, RW, NULL, OK, "0", "12.5", OK, OK, "12.5"}, /* OutputPhase.Value */
    {1150067, R64, RW, NULL, OK, "0", "12.5", OK, OK, "12.5"}, /* OutputPhase.TriggeredValue */
    {1150068, R64, RW, NULL, OK, "1", "12.5", OK, OK, "12.5"}, /* OutputPulse.Count */
    {1150069, R64, RW, NULL, OK, "50", "12.5", OK, OK, "12.5"}, /* OutputPulse.DutyCycle */
    {1150070, R64, RW, NULL, OK, "0.03334", "12.5", OK, OK, "12.5"}, /* OutputPulse.Period */
    {1150071, R64, RW, NULL, OK, "0.01667", "12.5", OK, OK, "12.5"}, /* OutputPulse.Width */
    {1150072, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* OutputPulse.HoldMode */
    {1150073, I32, RW, NULL, OK, "1", "2", OK, OK, "2"}, /* OutputVoltage.ALCMode */
    {1150075, R64, RW, NULL, OK, "0", "12.5", OK, OK, "12.5"}, /* OutputVoltage.ACLevel */
    {1150076, R64, RW, NULL, OK, "0", "12.5", OK, OK, "12.5"}, /* OutputVoltage.TriggeredLevel */
    {1150077, R64, RW, NULL, OK, "600", "12.5", OK, OK, "12.5"}, /* OutputVoltage.OVPLevel */
    {1150078, R64, RW, NULL, OK, "9.9e+37", "12.5", OK, OK, "12.5"}, /* OutputVoltage.SlewRate */
    {1150079, R64, RW, NULL, OK, "0", "12.5", OK, OK, "12.5"}, /* OutputVoltage.TriggeredSlewRate */
    {1150080, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* OutputVoltage.Mode */
    {1150081, R64, RW, NULL, OK, "150", "12.5", OK, OK, "12.5"}, /* OutputVoltage.Range */
    {1150082, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* OutputVoltage.SlewMode */
    {1150083, I32, RW, NULL, OK, "1", "2", OK, OK, "2"}, /* OutputList.Count */
    {1150084, I32, R, NULL, OK, "0", NO_SET}, /* OutputList.DwellPointsCount */
    {1150085, I32, R, NULL, OK, "0", NO_SET}, /* OutputList.FrequencyPointsCount */
    {1150086, I32, R, NULL, OK, "0", NO_SET}, /* OutputList.FrequencySlewPointsCount */
    {1150087, I32, R, NULL, OK, "0", NO_SET}, /* OutputList.PhasePointsCount */
    {1150088, I32, R, NULL, OK, "0", NO_SET}, /* OutputList.ShapePointsCount */
    {1150089, I32, R, NULL, OK, "0", NO_SET}, /* OutputList.TriggerOutputListPointsCount */
    {1150090, I32, R, NULL, OK, "0", NO_SET}, /* OutputList.VoltageListPointsCount */
    {1150091, I32, R, NULL, OK, "0", NO_SET}, /* OutputList.VoltageSlewListPointsCount */
    {1150092, I32, RW, NULL, OK, "1", "2", OK, OK, "2"}, /* OutputList.StepMode */
    {1150093, I32, R, NULL, OK, "0", NO_SET}, /* StatusOperation.ConditionRegister */
    {1150094, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* StatusOperation.EnableRegister */
    {1150095, I32, R, NULL, OK, "0", NO_SET}, /* StatusOperation.EventRegister */
    {1150098, I32, R, NULL, OK, "0", NO_SET}, /* StatusQuestionable.ConditionRegister */
    {1150099, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* StatusQuestionable.EnableRegister */
    {1150100, I32, R, NULL, OK, "0", NO_SET}, /* StatusQuestionable.EventRegister */
    {1150103, I32, R, NULL, OK, "0", NO_SET}, /* StatusQuestionablePhaseSpecific.ConditionRegister */
    {1150104, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* StatusQuestionablePhaseSpecific.EnableRegister */
    {1150105, I32, R, NULL, OK, "0", NO_SET}, /* StatusQuestionablePhaseSpecific.EventRegister */
    {1150108, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* StatusStandardEvent.EnableRegister */
    {1150109, I32, R, NULL, OK, "0", NO_SET}, /* StatusStandardEvent.EventRegister */
    {1150110, I32, R, NULL, OK, "0", NO_SET}, /* StatusStatusByte.ConditionRegister */
    {1150111, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* StatusStatusByte.EnableRegister */
    {1150112, BOOLV, RW, NULL, OK, "0", "2", OK, OK, "1"}, /* TriggerTransient.InitContinuousEnabled */
    {1150113, R64, RW, NULL, OK, "0", "12.5", OK, OK, "12.5"}, /* TriggerTransient.Delay */
    {1150114, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* TriggerTransient.Source */
    {1150115, BOOLV, RW, NULL, OK, "0", "2", OK, OK, "1"}, /* TriggerAcquisition.InitContinuousEnabled */
    {1150116, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* TriggerAcquisition.Source */
    {1150117, R64, RW, NULL, OK, "0", "12.5", OK, OK, "12.5"}, /* TriggerSynchronous.Phase */
    {1150118, I32, RW, NULL, OK, "1", "2", OK, OK, "2"}, /* TriggerSynchronous.Source */
    {1150119, I32, RW, NULL, IVI_ERROR_NOT_INITIALIZED, "", "1", IVI_ERROR_NOT_INITIALIZED, IVI_ERROR_NOT_INITIALIZED, ""}, /* DO160.Standard */
    {1150120, I32, RW, NULL, IVI_ERROR_NOT_INITIALIZED, "", "1", IVI_ERROR_NOT_INITIALIZED, IVI_ERROR_NOT_INITIALIZED, ""}, /* DO160.Group */
    {1150121, R64, RW, NULL, OK, "1", "12.5", OK, OK, "12.5"}, /* DO160Normal.VoltageModulation */
    {1150122, I32, RW, NULL, OK, "1", "2", OK, OK, "2"}, /* DO160Normal.VoltageInterruption */
    {1150123, R64, RW, NULL, OK, "0.01", "12.5", OK, OK, "12.5"}, /* DO160Normal.FrequencyModulation */
    {1150124, I32, RW, NULL, OK, "1", "2", OK, OK, "2"}, /* MIL704.Version */
    {1150125, I32, RW, NULL, OK, "1", "2", OK, OK, "2"}, /* MIL704.Frequency */
    {1150126, I32, RW, NULL, OK, "2", "1", OK, OK, "1"}, /* MS704.Frequency */
    {1150127, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* MS704.Group */
    {1150128, I32, RW, NULL, OK, "4", "1", OK, OK, "1"}, /* MS704.Revision */
    {1150129, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* MS704.StepMode */
    {1150130, STR, RW, NULL, OK, "A", "ZK text", OK, OK, "ZK text"}, /* MS704.TestConditions */
    {1150131, STR, R, NULL, OK, "IDLE", NO_SET}, /* MS704.Status */
    {1150132, R64, RW, NULL, OK, "0", "12.5", OK, OK, "12.5"}, /* OutputVoltage.DCLevel */
    {1150133, R64, RW, NULL, OK, "0", "12.5", OK, OK, "12.5"}, /* OutputVoltage.DCOffset */
    {1150134, R64, R, NULL, OK, "600", NO_SET}, /* Limits.MaxOVPLevel */
    {1150138, I32, R, NULL, OK, "0", NO_SET}, /* Trigger.State */
    {1150139, I32, RW, NULL, ZELKORACPWR_ERROR_IO, "", "1", ZELKORACPWR_ERROR_IO, ZELKORACPWR_ERROR_IO, ""}, /* System.IOTimeout */
    {1150140, I32, R, NULL, OK, "1", NO_SET}, /* System.ChassisCount */
    {1150141, STR, RW, NULL, OK, "", "ZK text", OK, OK, "ZK text"}, /* System.Date */
    {1150142, STR, RW, NULL, OK, "", "ZK text", OK, OK, "ZK text"}, /* System.Time */
    {1150143, R64, RW, NULL, OK, "0", "12.5", OK, OK, "12.5"}, /* OutputVoltage.ReferenceLevel */
    {1150144, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* OutputVoltage.ReferenceMode */
    {1150145, R64, RW, NULL, OK, "0", "12.5", OK, OK, "12.5"}, /* SystemPowerOnSetup.ReferenceLevel */
    {1150146, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* SystemPowerOnSetup.ReferenceMode */
    {1150147, R64, RW, NULL, OK, "0", "12.5", OK, OK, "12.5"}, /* Calibration.ExternalGain */
    {1150148, R64, R, NULL, OK, "0", NO_SET}, /* Calibration.ExternalInputVoltage */
    {1150149, R64, R, NULL, OK, "0", NO_SET}, /* Calibration.ExternalOffset */
    {1150150, BOOLV, RW, NULL, OK, "1", "0", OK, OK, "0"}, /* SystemPowerOnSetup.ALCEnabled */
    {1150151, BOOLV, RW, NULL, OK, "1", "0", OK, OK, "0"}, /* OutputInterharmonics.CouplingEnabled */
    {1150152, BOOLV, RW, NULL, OK, "1", "0", OK, OK, "0"}, /* OutputInterharmonics.Enabled */
    {1150153, R64, RW, NULL, OK, "0", "12.5", OK, OK, "12.5"}, /* OutputInterharmonics.Frequency */
    {1150154, R64, RW, NULL, OK, "0", "12.5", OK, OK, "12.5"}, /* OutputInterharmonics.Reference */
    {1150155, R64, RW, NULL, OK, "0", "12.5", OK, OK, "12.5"}, /* OutputInterharmonics.Voltage */
    {1150156, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* Trigger.PhaseSynchronization */
    {1150157, R64, RW, NULL, OK, "0", "12.5", OK, OK, "12.5"}, /* SystemPowerOnSetup.CurrentLimit */
    {1150158, R64, RW, NULL, OK, "0", "12.5", OK, OK, "12.5"}, /* SystemPowerOnSetup.Frequency */
    {1150159, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* SystemPowerOnSetup.OutputConfiguration */
    {1150160, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* SystemPowerOnSetup.OutputRelayState */
    {1150161, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* SystemPowerOnSetup.OverCurrentMode */
    {1150162, R64, RW, NULL, OK, "0", "12.5", OK, OK, "12.5"}, /* SystemPowerOnSetup.PhaseAngle */
    {1150163, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* SystemPowerOnSetup.Sense */
    {1150164, R64, RW, NULL, OK, "0", "12.5", OK, OK, "12.5"}, /* SystemPowerOnSetup.VoltageLevel */
    {1150165, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* SystemPowerOnSetup.VoltageMode */
    {1150166, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* SystemPowerOnSetup.VoltageRange */
    {1150167, I32, RW, NULL, OK, "0", "1", OK, OK, "1"}, /* SystemPowerOnSetup.WaveformGroup */
    {1250001, R64, RW, NULL, OK, "50", "12.5", OK, OK, "12.5"}, /* OutputPhases.Frequency */
    {1250002, I32, R, NULL, OK, "3", NO_SET}, /* OutputPhases.NumPhases */
    {1250003, I32, R, NULL, OK, "1", NO_SET}, /* OutputPhases.NumFrequencyRanges */
    {1250004, R64, RW, NULL, OK, "819.05", "12.5", OK, OK, "819.05"}, /* OutputPhases.FrequencyRange */
    {1250005, I32, R, NULL, OK, "53", NO_SET}, /* ArbWaveform.NumWaveformsMax */
    {1250006, I32, R, NULL, OK, "1024", NO_SET}, /* ArbWaveform.NumOptimalDataPoints */
    {1250007, I32, R, NULL, OK, "3", NO_SET}, /* ArbWaveform.FixedWaveformCount */
    {1250008, I32, R, NULL, OK, "0", NO_SET}, /* ArbWaveform.UserWaveformCount */
    {1250009, I32, R, NULL, OK, "50", NO_SET}, /* ArbWaveform.AvailableWaveformCount */
    {1250010, BOOLV, RW, NULL, OK, "0", "2", OK, OK, "1"}, /* ExternalSync.Enabled */
    {1250011, R64, RW, NULL, IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED, "", "12.5", IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED, IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED, ""}, /* ExternalSync.PhaseOffset (not offered: not supported both ways) */
    {1250012, BOOLV, R, NULL, OK, "0", NO_SET}, /* ExternalSync.Locked */
    {1250036, I32, R, NULL, OK, "4", NO_SET}, /* OutputPhases.Count */
    {1250039, BOOLV, R, NULL, OK, "0", NO_SET}, /* OutputPhases.FrequencyRampBusy */
    {1250013, R64, RW, "OUTP1", OK, "0", "12.5", OK, OK, "12.5"}, /* OutputPhase.CurrentLimit */
    {1250014, BOOLV, RW, "OUTP1", OK, "1", "0", OK, OK, "0"}, /* OutputPhase.Enabled */
    {1250015, I32, R, "OUTP1", OK, "2", NO_SET}, /* OutputPhase.NumVoltageRanges */
    {1250016, R64, RW, "OUTP1", OK, "0", "12.5", OK, OK, "12.5"}, /* OutputPhase.VoltageLevel */
    {1250017, STR, RW, "OUTP1", OK, "Sine", "ZK text", OK, OK, "ZK TEXT"}, /* OutputPhase.Waveform */
    {1250018, R64, RW, "OUTP1", OK, "150", "12.5", OK, OK, "150"}, /* OutputPhase.VoltageRange */
    {1250019, R64, RW, "OUTP1", OK, "0", "12.5", OK, OK, "12.5"}, /* OutputPhase.PhaseAngle */
    {1250020, R64, RW, "OUTP1", OK, "0", "12.5", OK, OK, "12.5"}, /* Impedance.Inductive */
    {1250021, BOOLV, RW, "OUTP1", OK, "0", "2", OK, OK, "1"}, /* Impedance.Enabled */
    {1250022, R64, RW, "OUTP1", OK, "0", "12.5", OK, OK, "12.5"}, /* Impedance.Resistive */
    {1250023, R64, RW, "OUTP1", OK, "0.1", "12.5", OK, OK, "12.5"}, /* CurrentProtection.Delay */
    {1250024, BOOLV, RW, "OUTP1", OK, "0", "2", OK, OK, "1"}, /* CurrentProtection.Enabled */
    {1250025, R64, RW, "OUTP1", OK, "2.77", "12.5", OK, OK, "12.5"}, /* CurrentProtection.Threshold */
    {1250026, BOOLV, R, "OUTP1", OK, "0", NO_SET}, /* CurrentProtection.Tripped */
    {1250027, BOOLV, RW, "OUTP1", OK, "0", "2", OK, OK, "1"}, /* VoltageProtection.OverEnabled */
    {1250028, R64, RW, "OUTP1", OK, "600", "12.5", OK, OK, "12.5"}, /* VoltageProtection.OverLimit */
    {1250029, BOOLV, RW, "OUTP1", OK, "0", "2", IVI_ERROR_VALUE_NOT_SUPPORTED, OK, "0"}, /* VoltageProtection.UnderEnabled (under-voltage not offered: a set of true is refused) */
    {1250030, R64, RW, "OUTP1", IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED, "", "12.5", IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED, IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED, ""}, /* VoltageProtection.UnderLimit (not offered: not supported both ways) */
    {1250031, BOOLV, R, "OUTP1", OK, "0", NO_SET}, /* VoltageProtection.Tripped */
    {1250032, I32, RW, "OUTP1", OK, "0", "1", OK, OK, "1"}, /* DCGeneration.Mode */
    {1250033, R64, RW, "OUTP1", OK, "0", "12.5", OK, OK, "12.5"}, /* DCGeneration.DCVoltageLevel */
    {1250035, I32, R, "OUTP1", OK, "2", NO_SET}, /* DCGeneration.NumRanges */
    {1250037, BOOLV, R, "OUTP1", OK, "0", NO_SET}, /* OutputPhase.VoltageRampBusy */
    {1250038, BOOLV, R, "OUTP1", OK, "0", NO_SET}, /* OutputPhase.CurrentRampBusy (no current ramps: never busy) */
    {1250040, R64, R, "OUTP1", OK, "-200", NO_SET}, /* DCGeneration.RangeMin */
    {1250041, R64, R, "OUTP1", OK, "200", NO_SET}, /* DCGeneration.RangeMax */
};

/* Takes each table row through the ten pairings of five accessor types with get and set, then
   through its real reads and sets. A single session serves the whole table, so a value left
   changed by one row could alter what a later row reads. */
static void EveryAttributeThroughEveryAccessor(void)
{
    static const int kTypes[] = {I32, R64, BOOLV, SESSION, STR};
    const ViSession vi = OpenSimulated(SIMULATE);
    size_t i, t;
    int counts[7] = {0}, readOnly = 0, readWrite = 0, writeOnly = 0;
    /* Guards the table's length: a row lost or doubled in an edit is reported before its effects
       on the totals below. */
    CHECK(sizeof kAttributes / sizeof kAttributes[0] == 203, "%u rows", (unsigned)(sizeof kAttributes / sizeof kAttributes[0]));
    for (i = 0; i < sizeof kAttributes / sizeof kAttributes[0]; ++i) {
        const AttributeRow* row = &kAttributes[i];
        /* Static because two buffers of 4 KB are large for the stack. The first read stays in
           value until the end of the row, where it is used to set the attribute back. */
        static char value[4096], back[4096];
        ++counts[row->type];
        readOnly += row->access == R;
        readWrite += row->access == RW;
        writeOnly += row->access == W;
        for (t = 0; t < sizeof kTypes / sizeof kTypes[0]; ++t) {
            int set;
            for (set = 0; set <= 1; ++set) {
                /* Not 0 when the row's access includes this direction. */
                const int allowed = set ? (row->access & W) : (row->access & R);
                /* The type is judged before the access. For the write-only 1150035, an R64
                   attribute, a get as I32 must give the type error, and only a get as R64 gives
                   "not readable". */
                ViStatus expected = kTypes[t] != row->type ? IVI_ERROR_TYPES_DO_NOT_MATCH
                                  : !allowed ? (set ? IVI_ERROR_ATTR_NOT_WRITABLE : IVI_ERROR_ATTR_NOT_READABLE)
                                  : VI_SUCCESS;
                /* Only the pairings that must be refused are called here: eight of ten for a
                   read-write row, nine for the others. The permitted ones follow below with the
                   row's real channel and value, which AccessorOn does not use. */
                if (expected != VI_SUCCESS) {
                    const ViStatus got = AccessorOn(vi, row->id, kTypes[t], set);
                    CHECK(got == expected, "%lu: %s of type %d gave 0x%08lX, expected 0x%08lX", (unsigned long)row->id,
                          set ? "set" : "get", kTypes[t], (unsigned long)got, (unsigned long)expected);
                }
            }
        }
        if (row->access & R) {
            const ViStatus got = GetAsText(vi, row->channel, row->id, row->type, value, sizeof value);
            /* The status must equal the row's exactly. The text counts only when that status is
               not negative, since a refused read gives no value. */
            CHECK(got == row->getStatus && (got < 0 || TextMatches(value, row->value)),
                  "%lu: read 0x%08lX \"%s\", expected 0x%08lX \"%s\"", (unsigned long)row->id, (unsigned long)got, value,
                  (unsigned long)row->getStatus, row->value);
        }
        if (row->access & W) {
            /* The refusals are part of the expected behaviour: a set of Simulate to "0" gives an
               error, and the read after it must still find "1". */
            const ViStatus got = SetFromText(vi, row->channel, row->id, row->type, row->set);
            CHECK(got == row->setStatus, "%lu: set \"%s\" gave 0x%08lX, expected 0x%08lX", (unsigned long)row->id, row->set,
                  (unsigned long)got, (unsigned long)row->setStatus);
        }
        if (row->access == RW) {
            /* The value read back need not be the one set. FrequencyRange accepts 12.5 and answers
               819.05, and a Boolean set to 2 answers 1, so the table keeps set and back apart. */
            const ViStatus got = GetAsText(vi, row->channel, row->id, row->type, back, sizeof back);
            CHECK(got == row->backStatus && (got < 0 || TextMatches(back, row->back)),
                  "%lu: read back 0x%08lX \"%s\", expected 0x%08lX \"%s\"", (unsigned long)row->id, (unsigned long)got, back,
                  (unsigned long)row->backStatus, row->back);
            /* Puts back the value from the first read. When that read failed, value holds no real
               setting but the text of the starting value, such as "-999", and must not be written. */
            if (row->getStatus == VI_SUCCESS) SetFromText(vi, row->channel, row->id, row->type, value);
        }
    }
    /* The four totals, 82 + 69 + 30 + 22, add up to the 203 rows. A new attribute changes one
       total here, one in the next check and the row count above. */
    CHECK(counts[I32] == 82 && counts[R64] == 69 && counts[BOOLV] == 30 && counts[STR] == 22,
          "types %d %d %d %d", counts[I32], counts[R64], counts[BOOLV], counts[STR]);
    /* Also 203 in all: 67 + 135 + 1. The single write-only attribute is the calibration password. */
    CHECK(readOnly == 67 && readWrite == 135 && writeOnly == 1, "access R %d, RW %d, W %d", readOnly, readWrite, writeOnly);
    CHECK_STATUS(ZelkorACPwr_close(vi), VI_SUCCESS);
}

/* Unknown ids, with every accessor and also with a handle that is no session; then the order of the
 * checks (the type before the access) and the texts they store. */
static void CheckOrder(void)
{
    /* Most of these lie right beside known ids or in gaps between them, where a wrong bound would
       show: 1150004 between 1150003 and 1150005, 1150037 between 1150036 and 1150038, 1150168 and
       1250042 one past the last of their groups. 0 and 0xFFFFFFFF are the ends of the 32-bit
       range. */
    static const ViAttr kUnknown[] = {0, 1050000, 1150000, 1250000, 1050001, 1050008, 1050303, 1050552, 1150004,
                                      1150037, 1150168, 1250034, 1250042, 1350001, 0xFFFFFFFFu};
    static const int kTypes[] = {I32, R64, BOOLV, SESSION, STR};
    /* One call per entry, with the status it returns and the text it must leave in the session.
       The entries with both a wrong type and a forbidden direction show which check comes first:
       1150035 read as I32 gives the type error although it cannot be read at all. */
    static const struct {
        ViAttr id;
        int type;
        int set;
        ViStatus status;
        const char* text;
    } kOrder[] = {
        {1150035, R64, 0, IVI_ERROR_ATTR_NOT_READABLE, "Attribute is write-only."},
        {1150035, I32, 0, IVI_ERROR_TYPES_DO_NOT_MATCH, "Wrong attribute accessor invoked for attribute type."},
        {1150035, I32, 1, IVI_ERROR_TYPES_DO_NOT_MATCH, "Wrong attribute accessor invoked for attribute type."},
        {1050007, BOOLV, 1, IVI_ERROR_TYPES_DO_NOT_MATCH, "Wrong attribute accessor invoked for attribute type."},
        {1050007, STR, 1, IVI_ERROR_ATTR_NOT_WRITABLE, "Attribute is read-only."},
        {1250002, I32, 1, IVI_ERROR_ATTR_NOT_WRITABLE, "Attribute is read-only."},
        {1150001, I32, 0, IVI_ERROR_TYPES_DO_NOT_MATCH, "Wrong attribute accessor invoked for attribute type."},
        {1250016, SESSION, 0, IVI_ERROR_TYPES_DO_NOT_MATCH, "Wrong attribute accessor invoked for attribute type."},
        {1150008, STR, 1, IVI_ERROR_TYPES_DO_NOT_MATCH, "Wrong attribute accessor invoked for attribute type."},
        {4242, SESSION, 1, IVI_ERROR_INVALID_ATTRIBUTE, "Attribute ID not recognized."},
    };
    const ViSession vi = OpenSimulated(SIMULATE);
    /* The same answer for all three proves that the id is checked before the session is looked up;
       otherwise the last two would give an invalid-handle error. */
    const ViSession handles[] = {vi, BAD_HANDLE, 0};
    size_t i, t, h;
    int set;
    /* 15 ids, 3 handles, 5 types and 2 directions make 450 calls, all with the same expected
       status. */
    for (i = 0; i < sizeof kUnknown / sizeof kUnknown[0]; ++i)
        for (h = 0; h < sizeof handles / sizeof handles[0]; ++h)
            for (t = 0; t < sizeof kTypes / sizeof kTypes[0]; ++t)
                for (set = 0; set <= 1; ++set) {
                    const ViStatus got = AccessorOn(handles[h], kUnknown[i], kTypes[t], set);
                    CHECK(got == IVI_ERROR_INVALID_ATTRIBUTE, "id %lu, handle %lu, %s of type %d gave 0x%08lX",
                          (unsigned long)kUnknown[i], (unsigned long)handles[h], set ? "set" : "get", kTypes[t],
                          (unsigned long)got);
                }
    {
        /* The last calls of the loop went to the handles that are no session. What is read here is
           the record made by the calls with vi, which those later failures must not have replaced
           with anything else. */
        ViStatus code = 0;
        const char* text = SessionError(vi, &code);
        CHECK(code == IVI_ERROR_INVALID_ATTRIBUTE, "recorded 0x%08lX", (unsigned long)code);
        CHECK_TEXT(text, "Attribute ID not recognized.");
    }
    for (i = 0; i < sizeof kOrder / sizeof kOrder[0]; ++i) {
        ViStatus code = 0;
        const char* text;
        /* Cleared before each entry, so the code and text read afterwards can only come from this
           entry's call and not from an earlier one with the same error. */
        ZelkorACPwr_ClearError(vi);
        CHECK(AccessorOn(vi, kOrder[i].id, kOrder[i].type, kOrder[i].set) == kOrder[i].status,
              "%lu %s type %d: not 0x%08lX", (unsigned long)kOrder[i].id, kOrder[i].set ? "set" : "get", kOrder[i].type,
              (unsigned long)kOrder[i].status);
        text = SessionError(vi, &code);
        CHECK(code == kOrder[i].status && strcmp(text, kOrder[i].text) == 0, "%lu: recorded 0x%08lX \"%s\"",
              (unsigned long)kOrder[i].id, (unsigned long)code, text);
    }
    CHECK_STATUS(ZelkorACPwr_close(vi), VI_SUCCESS);
}

/* Phase attributes on the simulated phases: a set through a selection of two sets both, a read of
 * two gives the first; a selector that names no phase is badly formed, for get and set alike. */
static void PhaseAttributes(void)
{
    const ViSession vi = OpenSimulated(SIMULATE);
    /* An empty bracket pair, a blank and a lone range sign: three selectors that name nothing.
       They must be refused, not taken as "all phases" or as the first phase. */
    static const char* const kNoPhase[] = {"[]", " ", ":"};
    ViReal64 level = 0;
    char waveform[64];
    size_t i;
    CHECK_STATUS(ZelkorACPwr_SetAttributeViReal64(vi, "OUTP1,OUTP2", ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASE_VOLTAGE_LEVEL, 123.5), VI_SUCCESS);
    /* A different level on the third phase, so that the reads below can tell which phase answered. */
    CHECK_STATUS(ZelkorACPwr_SetAttributeViReal64(vi, "OUTP3", ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASE_VOLTAGE_LEVEL, 99.0), VI_SUCCESS);
    CHECK_STATUS(ZelkorACPwr_GetAttributeViReal64(vi, "OUTP1", ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASE_VOLTAGE_LEVEL, &level), VI_SUCCESS);
    CHECK(level == 123.5, "OUTP1 %g", level);
    /* The lower-case name shows that phase names match without regard to case, and the value shows
       that the set above reached the second phase of its list. */
    CHECK_STATUS(ZelkorACPwr_GetAttributeViReal64(vi, "outp2", ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASE_VOLTAGE_LEVEL, &level), VI_SUCCESS);
    CHECK(level == 123.5, "OUTP2 %g", level);
    /* "First" means first in the selector, not the lowest phase: OUTP3 is named first, so the
       answer is 99 and not the 123.5 of OUTP1. */
    CHECK_STATUS(ZelkorACPwr_GetAttributeViReal64(vi, "OUTP3,OUTP1", ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASE_VOLTAGE_LEVEL, &level), VI_SUCCESS);
    CHECK(level == 99.0, "OUTP3,OUTP1 gave %g", level);
    /* The string attribute: one BSTR per phase. */
    CHECK_STATUS(ZelkorACPwr_SetAttributeViString(vi, "OUTP1-OUTP2", ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASE_WAVEFORM, "SQUARE"), VI_SUCCESS);
    /* Reads the far end of the range OUTP1-OUTP2, which proves that the range was expanded and the
       text given to its last phase too. */
    CHECK_STATUS(ZelkorACPwr_GetAttributeViString(vi, "OUTP2", ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASE_WAVEFORM, sizeof waveform, waveform), VI_SUCCESS);
    CHECK_TEXT(waveform, "SQUARE");
    for (i = 0; i < sizeof kNoPhase / sizeof kNoPhase[0]; ++i) {
        ViStatus code = 0;
        /* Set again in each round, so a refused read that still wrote its output is caught. */
        level = 42;
        CHECK_STATUS(ZelkorACPwr_GetAttributeViReal64(vi, kNoPhase[i], ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASE_VOLTAGE_LEVEL, &level),
                     IVI_ERROR_BADLY_FORMED_SELECTOR);
        CHECK(level == 42, "selector \"%s\" wrote %g", kNoPhase[i], level);
        /* The same selector must be refused for a set as well. The value 1.0 differs from every
           level set above, so a set that slipped through to OUTP1 would show in the read after the
           loop. */
        CHECK_STATUS(ZelkorACPwr_SetAttributeViReal64(vi, kNoPhase[i], ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASE_VOLTAGE_LEVEL, 1.0),
                     IVI_ERROR_BADLY_FORMED_SELECTOR);
        CHECK_TEXT(SessionError(vi, &code), "The repeated capability selector is badly-formed.");
    }
    CHECK_STATUS(ZelkorACPwr_GetAttributeViReal64(vi, "OUTP1", ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASE_VOLTAGE_LEVEL, &level), VI_SUCCESS);
    CHECK(level == 123.5, "OUTP1 %g after the refused sets", level);
    /* Names the collection does not know. */
    CHECK_STATUS(ZelkorACPwr_GetAttributeViReal64(vi, "PhaseB", ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASE_VOLTAGE_LEVEL, &level),
                 IVI_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER);
    /* One unknown name is enough to fail the call, even when it follows a known one. */
    CHECK_STATUS(ZelkorACPwr_SetAttributeViReal64(vi, "OUTP1,PhaseB", ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASE_VOLTAGE_LEVEL, 5.0),
                 IVI_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER);
    CHECK_STATUS(ZelkorACPwr_close(vi), VI_SUCCESS);
}

/* A driver attribute gives the same with any ChannelName. */
static void ChannelNameIgnoredByDriverAttributes(void)
{
    /* "PhaseB" and "[]" are refused for phase attributes in PhaseAttributes. Here they must go
       through, because a driver attribute does not look at the channel at all; NULL and the empty
       string must do the same. */
    static const char* const kChannels[] = {"PhaseB", "", NULL, "[]"};
    const ViSession vi = OpenSimulated(SIMULATE);
    size_t i;
    for (i = 0; i < sizeof kChannels / sizeof kChannels[0]; ++i) {
        ViReal64 level = 0;
        /* A new value per round, 100 to 103, so a set that did nothing cannot pass on the value
           left by the round before. */
        ViReal64 wanted = 100.0 + (double)i;
        char text[64];
        CHECK_STATUS(ZelkorACPwr_SetAttributeViReal64(vi, kChannels[i], ZELKORACPWR_ATTR_OUTPUT_VOLTAGE_AC_LEVEL, wanted), VI_SUCCESS);
        CHECK_STATUS(ZelkorACPwr_GetAttributeViReal64(vi, kChannels[i], ZELKORACPWR_ATTR_OUTPUT_VOLTAGE_AC_LEVEL, &level), VI_SUCCESS);
        /* NULL is replaced for the message only, since printing a null pointer with %s is
           undefined in C. */
        CHECK(level == wanted, "channel \"%s\": %g", kChannels[i] ? kChannels[i] : "(null)", level);
        CHECK_STATUS(ZelkorACPwr_GetAttributeViString(vi, kChannels[i], ZELKORACPWR_ATTR_DRIVER_OPERATION_DRIVER_SETUP, sizeof text, text),
                     VI_SUCCESS);
        CHECK_TEXT(text, "Model=1853eY");
    }
    CHECK_STATUS(ZelkorACPwr_close(vi), VI_SUCCESS);
}

/* Values go to the members as given: an enumeration value no enumeration has, a number near the
 * limit, any Boolean other than 0; the simulating members store them unchecked. */
static void ValuesPassUnchanged(void)
{
    /* The order matters for the Booleans: the "0" row comes just before "32768", so the 1 read
       back must come from that set. 32768 has only the top bit of the 16-bit type, so a test of
       the low bits alone would take it for false. The last text row sets an empty string over a
       non-empty one. */
    static const struct { ViAttr id; int type; const char* set; const char* back; } kRows[] = {
        {ZELKORACPWR_ATTR_DISPLAY_MODE, I32, "99", "99"},
        {ZELKORACPWR_ATTR_DISPLAY_MODE, I32, "-2147483648", "-2147483648"},
        {ZELKORACPWR_ATTR_OUTPUT_VOLTAGE_AC_LEVEL, R64, "-1.5e+300", "-1.5e+300"},
        {ZELKORACPWR_ATTR_DISPLAY_ENABLED, BOOLV, "0", "0"},
        {ZELKORACPWR_ATTR_DISPLAY_ENABLED, BOOLV, "32768", "1"},
        {ZELKORACPWR_ATTR_DISPLAY_ENABLED, BOOLV, "65535", "1"},
        {ZELKORACPWR_ATTR_DISPLAY_TEXT, STR, "It's \"quoted\"", "It's \"quoted\""},
        {ZELKORACPWR_ATTR_DISPLAY_TEXT, STR, "", ""},
    };
    const ViSession vi = OpenSimulated(SIMULATE);
    size_t i;
    for (i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
        char back[256];
        /* NULL serves as the channel because all the attributes in the rows belong to the driver,
           not to a phase. */
        CHECK_STATUS(SetFromText(vi, NULL, kRows[i].id, kRows[i].type, kRows[i].set), VI_SUCCESS);
        CHECK_STATUS(GetAsText(vi, NULL, kRows[i].id, kRows[i].type, back, sizeof back), VI_SUCCESS);
        CHECK(strcmp(back, kRows[i].back) == 0, "%lu set \"%s\": read \"%s\", expected \"%s\"", (unsigned long)kRows[i].id,
              kRows[i].set, back, kRows[i].back);
    }
    /* A null string is no text: refused as any null pointer is, simulating too, the text kept. */
    CHECK_STATUS(ZelkorACPwr_SetAttributeViString(vi, NULL, ZELKORACPWR_ATTR_DISPLAY_TEXT, "kept"), VI_SUCCESS);
    /* Unlike the empty string in the last row above, which is a valid text and is stored. */
    CHECK_STATUS(ZelkorACPwr_SetAttributeViString(vi, NULL, ZELKORACPWR_ATTR_DISPLAY_TEXT, VI_NULL), IVI_ERROR_NULL_POINTER);
    {
        /* Long enough for the error text, and not empty at first, so the comparison cannot succeed
           on a buffer that GetError left alone. */
        char back[64] = "untouched";
        ViStatus code = 0;
        CHECK_STATUS(ZelkorACPwr_GetError(vi, &code, sizeof back, back), VI_SUCCESS);
        CHECK(code == IVI_ERROR_NULL_POINTER, "the error recorded: 0x%08lX", (unsigned long)code);
        CHECK_TEXT(back, "Parameter AttributeValue is VI_NULL.");
        /* The refused set must not have changed the stored text: the value from before it is still
           there. */
        CHECK_STATUS(ZelkorACPwr_GetAttributeViString(vi, NULL, ZELKORACPWR_ATTR_DISPLAY_TEXT, sizeof back, back), VI_SUCCESS);
        CHECK_TEXT(back, "kept");
    }
    CHECK_STATUS(ZelkorACPwr_close(vi), VI_SUCCESS);
}

/* The inherent attributes' own rules. */
static void InherentExceptions(void)
{
    /* Covers the attributes that depart from the common path: those that answer without a session,
       the one that sees a null pointer late, and the prefix, which needs no driver object.
       Sessions of three sorts take turns: vi, Vi 0 and a handle that is none. */
    const ViSession vi = OpenSimulated(SIMULATE);
    ViStatus code = 0;
    char text[256];
    /* Static for their size. The two answers are kept side by side to be compared. */
    static char withSession[2048], withNone[2048];
    size_t i;

    /* A null AttributeValue: refused before the member for a driver attribute... */
    CHECK_STATUS(ZelkorACPwr_GetAttributeViBoolean(vi, NULL, ZELKORACPWR_ATTR_DISPLAY_ENABLED, VI_NULL), IVI_ERROR_NULL_POINTER);
    /* The text names the C function's parameter, AttributeValue, and not the attribute that was
       asked for. */
    CHECK_TEXT(SessionError(vi, &code), "Parameter AttributeValue is VI_NULL.");
    /* (no session is looked up first: a handle that is none gives the same) */
    CHECK_STATUS(ZelkorACPwr_GetAttributeViBoolean(BAD_HANDLE, NULL, ZELKORACPWR_ATTR_DISPLAY_ENABLED, VI_NULL), IVI_ERROR_NULL_POINTER);
    /* The same bad handle and null pointer as in the call above, but the other error: this
       attribute looks up the session before it notices the null pointer. */
    CHECK_STATUS(ZelkorACPwr_GetAttributeViBoolean(BAD_HANDLE, NULL, ZELKORACPWR_ATTR_DRIVER_OPERATION_QUERY_INSTRUMENT_STATUS, VI_NULL),
                 IVI_ERROR_INVALID_SESSION_HANDLE);
    /* ...seen after the member for QueryInstrumentStatus: 0x80000000, and no text stored. */
    ZelkorACPwr_ClearError(vi);
    /* The error record was cleared just before this call, so the check after it can show that this
       failure leaves the record empty. */
    CHECK_STATUS(ZelkorACPwr_GetAttributeViBoolean(vi, NULL, ZELKORACPWR_ATTR_DRIVER_OPERATION_QUERY_INSTRUMENT_STATUS, VI_NULL),
                 (ViStatus)0x80000000);
    /* Both the text and the code must be empty: the caller learns of this failure from the
       returned status alone. */
    CHECK(SessionError(vi, &code)[0] == '\0' && code == 0, "recorded 0x%08lX", (unsigned long)code);
    CHECK_STATUS(ZelkorACPwr_GetAttributeViInt32(vi, NULL, ZELKORACPWR_ATTR_DRIVER_IDENTITY_SPECIFICATION_MAJOR_VERSION, VI_NULL),
                 IVI_ERROR_NULL_POINTER);
    /* With Vi 0 the answer is still the null-pointer error, so this identity attribute does not
       refuse the missing session. */
    CHECK_STATUS(ZelkorACPwr_GetAttributeViInt32(VI_NULL, NULL, ZELKORACPWR_ATTR_DRIVER_IDENTITY_SPECIFICATION_MINOR_VERSION, VI_NULL),
                 IVI_ERROR_NULL_POINTER);

    /* The identity values with Vi 0 are the driver's own, the same as with a session. */
    {
        static const ViAttr kStrings[] = {ZELKORACPWR_ATTR_COMPONENT_IDENTITY_VENDOR, ZELKORACPWR_ATTR_COMPONENT_IDENTITY_DESCRIPTION,
                                          ZELKORACPWR_ATTR_COMPONENT_IDENTITY_REVISION,
                                          ZELKORACPWR_ATTR_DRIVER_IDENTITY_SUPPORTED_INSTRUMENT_MODELS};
        static const ViAttr kNumbers[] = {ZELKORACPWR_ATTR_DRIVER_IDENTITY_SPECIFICATION_MAJOR_VERSION,
                                          ZELKORACPWR_ATTR_DRIVER_IDENTITY_SPECIFICATION_MINOR_VERSION};
        for (i = 0; i < sizeof kStrings / sizeof kStrings[0]; ++i) {
            CHECK_STATUS(ZelkorACPwr_GetAttributeViString(vi, NULL, kStrings[i], sizeof withSession, withSession), VI_SUCCESS);
            CHECK_STATUS(ZelkorACPwr_GetAttributeViString(VI_NULL, NULL, kStrings[i], sizeof withNone, withNone), VI_SUCCESS);
            /* Two empty strings would be equal too, so the text without a session must also be
               non-empty. */
            CHECK(withNone[0] != '\0' && strcmp(withNone, withSession) == 0, "%lu: \"%s\" with Vi 0, \"%s\" with the session",
                  (unsigned long)kStrings[i], withNone, withSession);
        }
        for (i = 0; i < sizeof kNumbers / sizeof kNumbers[0]; ++i) {
            /* Two different starting values, so two getters that wrote nothing cannot agree by
               chance. Both are negative, which the a >= 0 test below excludes as an answer. */
            ViInt32 a = -1, b = -2;
            CHECK_STATUS(ZelkorACPwr_GetAttributeViInt32(vi, NULL, kNumbers[i], &a), VI_SUCCESS);
            CHECK_STATUS(ZelkorACPwr_GetAttributeViInt32(VI_NULL, NULL, kNumbers[i], &b), VI_SUCCESS);
            CHECK(a == b && a >= 0, "%lu: %ld with Vi 0, %ld with the session", (unsigned long)kNumbers[i], (long)b, (long)a);
        }
    }
    /* GroupCapabilities needs an initialized driver: Vi 0's driver object is not. */
    CHECK_STATUS(ZelkorACPwr_GetAttributeViString(vi, NULL, ZELKORACPWR_ATTR_DRIVER_IDENTITY_GROUP_CAPABILITIES, sizeof text, text), VI_SUCCESS);
    /* The successful read above filled the buffer, so it is marked again. The failing call must
       leave the mark in place. */
    strcpy(text, "untouched");
    CHECK_STATUS(ZelkorACPwr_GetAttributeViString(VI_NULL, NULL, ZELKORACPWR_ATTR_DRIVER_IDENTITY_GROUP_CAPABILITIES, sizeof text, text),
                 IVI_ERROR_NOT_INITIALIZED);
    CHECK_TEXT(text, "untouched");
    /* The operation and instrument strings need the session: Vi 0 fails at its look-up. */
    CHECK_STATUS(ZelkorACPwr_GetAttributeViString(VI_NULL, NULL, ZELKORACPWR_ATTR_DRIVER_IDENTITY_INSTRUMENT_FIRMWARE_REVISION, sizeof text, text),
                 IVI_ERROR_INVALID_SESSION_HANDLE);
    /* The operation string is asked for with a bad handle, the instrument string above with Vi 0;
       both must end in the same error. */
    CHECK_STATUS(ZelkorACPwr_GetAttributeViString(BAD_HANDLE, NULL, ZELKORACPWR_ATTR_DRIVER_OPERATION_DRIVER_SETUP, sizeof text, text),
                 IVI_ERROR_INVALID_SESSION_HANDLE);

    /* The prefix: a constant for any handle, by the buffer rule ("ZelkorACPwr" needs 12). */
    {
        /* The live session is missing here because a static initializer in C must be constant; the
           loop below adds it as the fourth handle. */
        static const ViSession kHandles[] = {0, BAD_HANDLE, 1};
        /* Eleven characters and the terminator make 12. A buffer of 12 takes it all and gives 0;
           one of 11 gets ten characters and a terminator, "ZelkorACPw", and the result 12; one of
           5 gets "Zelk". Size 0 writes nothing, a null buffer only asks for the size, and a
           negative size means that the copy has no limit. */
        static const struct { ViInt32 size; int nullBuffer; ViStatus result; const char* text; } kSizes[] = {
            {sizeof text, 0, 0, "ZelkorACPwr"}, {12, 0, 0, "ZelkorACPwr"}, {11, 0, 12, "ZelkorACPw"},
            {5, 0, 12, "Zelk"}, {0, 0, 12, "untouched"}, {64, 1, 12, NULL}, {-1, 0, 0, "ZelkorACPwr"},
        };
        size_t h;
        for (h = 0; h < 4; ++h) {
            const ViSession handle = h < 3 ? kHandles[h] : vi;
            for (i = 0; i < sizeof kSizes / sizeof kSizes[0]; ++i) {
                ViStatus got;
                strcpy(text, "untouched");
                /* The channel name is arbitrary, since the prefix does not depend on it any more
                   than on the handle. */
                got = ZelkorACPwr_GetAttributeViString(handle, "anything", ZELKORACPWR_ATTR_DRIVER_PREFIX, kSizes[i].size,
                                                       kSizes[i].nullBuffer ? VI_NULL : text);
                /* A row without a text has a null buffer, so only its result is compared. */
                CHECK(got == kSizes[i].result && (!kSizes[i].text || strcmp(text, kSizes[i].text) == 0),
                      "prefix, handle %lu, size %ld: %ld \"%s\"", (unsigned long)handle, (long)kSizes[i].size, (long)got, text);
            }
        }
    }

    /* String sizes: 0 asks for the size and writes nothing; a short buffer gets the start. */
    {
        /* The letters fill part exactly, seven and a terminator, so a stray write to any place in
           it would show. */
        char whole[512], part[8] = "abcdefg";
        ViInt32 needed;
        CHECK_STATUS(ZelkorACPwr_GetAttributeViString(vi, NULL, ZELKORACPWR_ATTR_SYSTEM_CONFIGURATION, sizeof whole, whole), VI_SUCCESS);
        /* The size a caller must provide, terminator included. It is worked out from the complete
           text, so this block does not depend on what the configuration says. */
        needed = (ViInt32)strlen(whole) + 1;
        /* Without this the read with size 5 below might not be cut, and would then test nothing. */
        CHECK(needed > 5, "configuration \"%s\"", whole);
        CHECK_STATUS(ZelkorACPwr_GetAttributeViString(vi, NULL, ZELKORACPWR_ATTR_SYSTEM_CONFIGURATION, 0, part), needed);
        CHECK_TEXT(part, "abcdefg");
        /* Of the 5 bytes, four hold the start of the text and the fifth the terminator, so a cut
           text is still a proper string. The result is the full need, the same as for size 0. */
        CHECK_STATUS(ZelkorACPwr_GetAttributeViString(vi, NULL, ZELKORACPWR_ATTR_SYSTEM_CONFIGURATION, 5, part), needed);
        CHECK(strncmp(part, whole, 4) == 0 && part[4] == '\0', "short buffer \"%s\"", part);
        /* sizeof counts the literal's terminator: 12 characters and 1 make 13, the size that the
           buffer rule reports. */
        CHECK_STATUS(ZelkorACPwr_GetAttributeViString(vi, NULL, ZELKORACPWR_ATTR_DRIVER_OPERATION_DRIVER_SETUP, 0, VI_NULL),
                     (ViStatus)sizeof "Model=1853eY");
        /* A null buffer asks for the size whatever size is passed with it, so the 100 must not
           lead to a write. */
        CHECK_STATUS(ZelkorACPwr_GetAttributeViString(vi, NULL, ZELKORACPWR_ATTR_DRIVER_OPERATION_DRIVER_SETUP, 100, VI_NULL),
                     (ViStatus)sizeof "Model=1853eY");
        /* Filled again, because the cut configuration text from above is still in it. */
        strcpy(part, "abcdefg");
        CHECK_STATUS(ZelkorACPwr_GetAttributeViString(vi, NULL, ZELKORACPWR_ATTR_DRIVER_OPERATION_DRIVER_SETUP, 6, part),
                     (ViStatus)sizeof "Model=1853eY");
        CHECK_TEXT(part, "Model");
        /* The rule holds for a phase's string as well, reached through a selector: 4 characters
           and the terminator make 5. */
        CHECK_STATUS(ZelkorACPwr_GetAttributeViString(vi, "OUTP1", ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASE_WAVEFORM, 0, VI_NULL),
                     (ViStatus)sizeof "SINE");
    }
    CHECK_STATUS(ZelkorACPwr_close(vi), VI_SUCCESS);
}

/* The calibration password on a traced simulated session: the set goes through, a read is refused,
 * and the number is in no error text and no trace record. */
static void PasswordKeptNowhere(void)
{
    /* The 128 bytes beyond the path leave room for the fixed options in front of it. */
    char path[MAX_PATH], options[MAX_PATH + 128];
    ViReal64 value = 7;
    ViStatus code = 0;
    ViSession vi;
    FILE* file;
    static char whole[1 << 16];
    size_t length;
    /* An absolute path, so the file named in the options and the one opened later are the same
       whatever directory the trace writer would start from. */
    GetFullPathNameA("ivic_attributes_trace.xml", sizeof path, path, NULL);
    /* Removes a file left by an earlier run; otherwise the searches below could read old records. */
    DeleteFileA(path);
    snprintf(options, sizeof options, SIMULATE ", Trace=true, TraceName=%s", path);
    vi = OpenSimulated(options);
    /* A number that is easy to find in a text, and exact in binary because of its .25, so it would
       be printed as these same digits. */
    CHECK_STATUS(ZelkorACPwr_SetAttributeViReal64(vi, NULL, ZELKORACPWR_ATTR_CALIBRATION_PASSWORD, 4711.25), VI_SUCCESS);
    CHECK_STATUS(ZelkorACPwr_GetAttributeViReal64(vi, NULL, ZELKORACPWR_ATTR_CALIBRATION_PASSWORD, &value), IVI_ERROR_ATTR_NOT_READABLE);
    /* The refused read must leave the output variable at its starting value, and so give nothing
       of the password away there either. */
    CHECK(value == 7, "the refused read wrote %g", value);
    CHECK(strstr(SessionError(vi, &code), "4711") == NULL, "the error text shows the password");
    /* A refused number: the text names the value's parameter, not the password. */
    CHECK(ZelkorACPwr_SetAttributeViReal64(vi, NULL, ZELKORACPWR_ATTR_CALIBRATION_PASSWORD, strtod("inf", NULL)) < 0, "infinity taken");
    CHECK(strstr(SessionError(vi, &code), "4711") == NULL, "the error text shows the password");
    /* Closed before the file is opened, so the searches work on the trace as the session leaves it
       at its end, the close included. */
    CHECK_STATUS(ZelkorACPwr_close(vi), VI_SUCCESS);
    file = fopen(path, "rb");
    CHECK(file != NULL, "no trace file %s", path);
    if (!file) return;
    /* One byte is kept back for the terminator that strstr needs. At most 65535 bytes are read, so
       a trace that grows beyond this needs a larger buffer, or its end goes unsearched. */
    length = fread(whole, 1, sizeof whole - 1, file);
    whole[length] = '\0';
    fclose(file);
    /* Proves that the set was traced at all. Without it an empty trace would pass the password
       check that follows. */
    CHECK(strstr(whole, "put_Password") != NULL, "no record of put_Password in the trace");
    /* The whole number: the records' clock counters can hold "4711" by chance, never "4711.25". */
    CHECK(strstr(whole, "4711.25") == NULL, "the trace shows the password");
    DeleteFileA(path);
}

/* Two threads make the process's first attribute calls at the same moment: both answers right. */
static HANDLE g_go;
/* Counted up by both threads with InterlockedIncrement, so no count is lost, and read by
   FirstCallsAtOnce after it has waited for them. */
static volatile LONG g_wrong;
/* The thread body. A non-null argument picks the prefix, which is a constant, and a null one the
   major version number, so the two threads enter the attribute functions by different accessors.
   They count their failures instead of using CHECK, and the main thread reports the total. */
static DWORD WINAPI FirstAttributeCall(LPVOID arg)
{
    /* The starting values are no valid answers: an empty prefix and a negative version both count
       as wrong. */
    char prefix[32] = "";
    ViInt32 major = -1;
    ViReal64 r = 0;
    /* Both threads stop here until the event is set, so that their creation times do not decide
       who calls first. */
    WaitForSingleObject(g_go, INFINITE);
    if (arg) {
        if (ZelkorACPwr_GetAttributeViString(VI_NULL, NULL, ZELKORACPWR_ATTR_DRIVER_PREFIX, sizeof prefix, prefix) != 0
            || strcmp(prefix, "ZelkorACPwr") != 0)
            InterlockedIncrement(&g_wrong);
    } else {
        if (ZelkorACPwr_GetAttributeViInt32(VI_NULL, NULL, ZELKORACPWR_ATTR_DRIVER_IDENTITY_SPECIFICATION_MAJOR_VERSION, &major) != 0
            || major < 0)
            InterlockedIncrement(&g_wrong);
    }
    /* 1250002 is an integer attribute, so reading it as a real must give the type error. With a
       bad handle this also needs the attribute to be found without a session, by whichever thread
       gets there first. */
    if (ZelkorACPwr_GetAttributeViReal64(BAD_HANDLE, NULL, 1250002, &r) != IVI_ERROR_TYPES_DO_NOT_MATCH) InterlockedIncrement(&g_wrong);
    return 0;
}

static void FirstCallsAtOnce(void)
{
    HANDLE threads[2];
    /* A manual-reset event, not signalled at first. One SetEvent then frees both threads and the
       event stays set for a thread that arrives late; an auto-reset event would free just one of
       them. */
    g_go = CreateEventW(NULL, TRUE, FALSE, NULL);
    threads[0] = CreateThread(NULL, 0, FirstAttributeCall, NULL, 0, NULL);
    /* The 1 is never used as an address; it only has to differ from NULL to choose the other
       branch. */
    threads[1] = CreateThread(NULL, 0, FirstAttributeCall, (LPVOID)1, 0, NULL);
    SetEvent(g_go);
    /* Waits for both threads, for at most 60 seconds, so a deadlock in the first calls does not
       hang the test run for ever. */
    WaitForMultipleObjects(2, threads, TRUE, 60000);
    CloseHandle(threads[0]);
    CloseHandle(threads[1]);
    CloseHandle(g_go);
    CHECK(g_wrong == 0, "%ld wrong answers in the first attribute calls of two threads", g_wrong);
}

/* Each test opens and closes the sessions it needs, so only the first call has a fixed place.
   Finish gives the process its exit code. */
int main(void)
{
    FirstCallsAtOnce();  /* first: no attribute call before it in this process */
    EveryAttributeThroughEveryAccessor();
    CheckOrder();
    PhaseAttributes();
    ChannelNameIgnoredByDriverAttributes();
    ValuesPassUnchanged();
    InherentExceptions();
    PasswordKeptNowhere();
    return Finish("ivic_attributes_c_test");
}
