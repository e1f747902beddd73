// The rows of the IVI inherent members and of the root interface's child getters: one row per
// member, in interface order. The identity getters fixed at creation and get_Initialized work before
// Initialize; so do Initialize itself and every child getter.
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr/IZelkorACPwr.h"

namespace zk::rows {

// IIviDriver
inline const MemberRow DriverOperation = ZK_ROW(IIviDriver, get_DriverOperation, .checkInitialized = false);
inline const MemberRow Identity = ZK_ROW(IIviDriver, get_Identity, .checkInitialized = false);
inline const MemberRow Utility = ZK_ROW(IIviDriver, get_Utility, .checkInitialized = false);
// A null option string is an empty one; a null resource name is refused by the hook, naming its value 0.
inline const MemberRow Initialize = ZK_ROW(IIviDriver, Initialize,
    .params = {In("ResourceName"), In("IdQuery"), In("Reset"), In("OptionString")}, .checkInitialized = false,
    .anyPointer = {"ResourceName", "OptionString"});
inline const MemberRow Initialized = ZK_ROW(IIviDriver, get_Initialized, .checkInitialized = false);
inline const MemberRow Close = ZK_ROW(IIviDriver, Close);

// IZelkorACPwr
inline const MemberRow Display = ZK_ROW(IZelkorACPwr, get_Display, .checkInitialized = false);
inline const MemberRow System = ZK_ROW(IZelkorACPwr, get_System, .checkInitialized = false);
inline const MemberRow Instrument = ZK_ROW(IZelkorACPwr, get_Instrument, .checkInitialized = false);
inline const MemberRow Limits = ZK_ROW(IZelkorACPwr, get_Limits, .checkInitialized = false);
inline const MemberRow WattHourMeter = ZK_ROW(IZelkorACPwr, get_WattHourMeter, .checkInitialized = false);
inline const MemberRow Measurement = ZK_ROW(IZelkorACPwr, get_Measurement, .checkInitialized = false);
inline const MemberRow Calibration = ZK_ROW(IZelkorACPwr, get_Calibration, .checkInitialized = false);
inline const MemberRow Output = ZK_ROW(IZelkorACPwr, get_Output, .checkInitialized = false);
inline const MemberRow Status = ZK_ROW(IZelkorACPwr, get_Status, .checkInitialized = false);
inline const MemberRow Trigger = ZK_ROW(IZelkorACPwr, get_Trigger, .checkInitialized = false);
inline const MemberRow DO160 = ZK_ROW(IZelkorACPwr, get_DO160, .checkInitialized = false);
inline const MemberRow MIL704 = ZK_ROW(IZelkorACPwr, get_MIL704, .checkInitialized = false);
inline const MemberRow MS704 = ZK_ROW(IZelkorACPwr, get_MS704, .checkInitialized = false);

// IIviACPwr
inline const MemberRow OutputPhases = ZK_ROW(IIviACPwr, get_OutputPhases, .checkInitialized = false);
inline const MemberRow ArbWaveform = ZK_ROW(IIviACPwr, get_ArbWaveform, .checkInitialized = false);

// IIviDriverOperation
inline const MemberRow LogicalName = ZK_ROW(IIviDriverOperation, get_LogicalName);
inline const MemberRow IoResourceDescriptor = ZK_ROW(IIviDriverOperation, get_IoResourceDescriptor);
inline const MemberRow GetCache = ZK_ROW(IIviDriverOperation, get_Cache);
inline const MemberRow PutCache = ZK_ROW(IIviDriverOperation, put_Cache);
inline const MemberRow GetInterchangeCheck = ZK_ROW(IIviDriverOperation, get_InterchangeCheck);
inline const MemberRow PutInterchangeCheck = ZK_ROW(IIviDriverOperation, put_InterchangeCheck);
inline const MemberRow GetQueryInstrumentStatus = ZK_ROW(IIviDriverOperation, get_QueryInstrumentStatus);
inline const MemberRow PutQueryInstrumentStatus = ZK_ROW(IIviDriverOperation, put_QueryInstrumentStatus);
inline const MemberRow GetRangeCheck = ZK_ROW(IIviDriverOperation, get_RangeCheck);
inline const MemberRow PutRangeCheck = ZK_ROW(IIviDriverOperation, put_RangeCheck);
inline const MemberRow GetRecordCoercions = ZK_ROW(IIviDriverOperation, get_RecordCoercions);
inline const MemberRow PutRecordCoercions = ZK_ROW(IIviDriverOperation, put_RecordCoercions);
inline const MemberRow GetSimulate = ZK_ROW(IIviDriverOperation, get_Simulate);
inline const MemberRow PutSimulate = ZK_ROW(IIviDriverOperation, put_Simulate);
inline const MemberRow DriverSetup = ZK_ROW(IIviDriverOperation, get_DriverSetup);
inline const MemberRow InvalidateAllAttributes = ZK_ROW(IIviDriverOperation, InvalidateAllAttributes);
inline const MemberRow ClearInterchangeWarnings = ZK_ROW(IIviDriverOperation, ClearInterchangeWarnings);
inline const MemberRow GetNextInterchangeWarning = ZK_ROW(IIviDriverOperation, GetNextInterchangeWarning,
    .params = {Out("pbstrWarning")});
inline const MemberRow ResetInterchangeCheck = ZK_ROW(IIviDriverOperation, ResetInterchangeCheck);
inline const MemberRow GetNextCoercionRecord = ZK_ROW(IIviDriverOperation, GetNextCoercionRecord, .params = {Out("val")});

// IIviComponentIdentity (also the first three members of IIviDriverIdentity)
inline const MemberRow Description = ZK_ROW(IIviComponentIdentity, get_Description, .checkInitialized = false);
inline const MemberRow Revision = ZK_ROW(IIviComponentIdentity, get_Revision, .checkInitialized = false);
inline const MemberRow Vendor = ZK_ROW(IIviComponentIdentity, get_Vendor, .checkInitialized = false);

// IIviDriverIdentity
inline const MemberRow InstrumentManufacturer = ZK_ROW(IIviDriverIdentity, get_InstrumentManufacturer);
inline const MemberRow InstrumentModel = ZK_ROW(IIviDriverIdentity, get_InstrumentModel);
inline const MemberRow InstrumentFirmwareRevision = ZK_ROW(IIviDriverIdentity, get_InstrumentFirmwareRevision);
inline const MemberRow Identifier = ZK_ROW(IIviDriverIdentity, get_Identifier, .checkInitialized = false);
inline const MemberRow SupportedInstrumentModels = ZK_ROW(IIviDriverIdentity, get_SupportedInstrumentModels, .checkInitialized = false);
inline const MemberRow SpecificationMajorVersion = ZK_ROW(IIviDriverIdentity, get_SpecificationMajorVersion, .checkInitialized = false);
inline const MemberRow SpecificationMinorVersion = ZK_ROW(IIviDriverIdentity, get_SpecificationMinorVersion, .checkInitialized = false);
inline const MemberRow GroupCapabilities = ZK_ROW(IIviDriverIdentity, get_GroupCapabilities);

// IIviDriverUtility
inline const MemberRow Reset = ZK_ROW(IIviDriverUtility, Reset);
inline const MemberRow ResetWithDefaults = ZK_ROW(IIviDriverUtility, ResetWithDefaults);
inline const MemberRow Disable = ZK_ROW(IIviDriverUtility, Disable);
inline const MemberRow SelfTest = ZK_ROW(IIviDriverUtility, SelfTest, .params = {InOut("TestResult"), InOut("TestMessage")});
inline const MemberRow ErrorQuery = ZK_ROW(IIviDriverUtility, ErrorQuery, .params = {InOut("ErrorCode"), InOut("ErrorMessage")});
inline const MemberRow LockObject = ZK_ROW(IIviDriverUtility, LockObject);
inline const MemberRow UnlockObject = ZK_ROW(IIviDriverUtility, UnlockObject);

} // namespace zk::rows
