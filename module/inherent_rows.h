// The rows of the IVI inherent members and of the root interface's child getters: one row per
// member, in interface order. The identity getters and get_Initialized work before Initialize; so do
// Initialize itself and every child getter.
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr.h"

namespace zk::rows {

// A child getter: no initialized check, the out value named "val".
#define ZK_CHILD_ROW(iface, member) MemberRow{.call = ZK_CALL(iface, member), .checkInitialized = false}
// A member whose own hook does all the work.
#define ZK_OWN_ROW(iface, member) MemberRow{.call = ZK_CALL(iface, member)}
#define ZK_STATIC_ROW(iface, member) MemberRow{.call = ZK_CALL(iface, member), .checkInitialized = false}

// IIviDriver
inline const MemberRow DriverOperation = ZK_CHILD_ROW(IIviDriver, get_DriverOperation);
inline const MemberRow Identity = ZK_CHILD_ROW(IIviDriver, get_Identity);
inline const MemberRow Utility = ZK_CHILD_ROW(IIviDriver, get_Utility);
inline const MemberRow Initialize = ZK_STATIC_ROW(IIviDriver, Initialize);
inline const MemberRow Initialized = ZK_STATIC_ROW(IIviDriver, get_Initialized);
inline const MemberRow Close = ZK_OWN_ROW(IIviDriver, Close);

// IZelkorACPwr
inline const MemberRow Display = ZK_CHILD_ROW(IZelkorACPwr, get_Display);
inline const MemberRow System = ZK_CHILD_ROW(IZelkorACPwr, get_System);
inline const MemberRow Instrument = ZK_CHILD_ROW(IZelkorACPwr, get_Instrument);
inline const MemberRow Limits = ZK_CHILD_ROW(IZelkorACPwr, get_Limits);
inline const MemberRow WattHourMeter = ZK_CHILD_ROW(IZelkorACPwr, get_WattHourMeter);
inline const MemberRow Measurement = ZK_CHILD_ROW(IZelkorACPwr, get_Measurement);
inline const MemberRow Calibration = ZK_CHILD_ROW(IZelkorACPwr, get_Calibration);
inline const MemberRow Output = ZK_CHILD_ROW(IZelkorACPwr, get_Output);
inline const MemberRow Status = ZK_CHILD_ROW(IZelkorACPwr, get_Status);
inline const MemberRow Trigger = ZK_CHILD_ROW(IZelkorACPwr, get_Trigger);
inline const MemberRow DO160 = ZK_CHILD_ROW(IZelkorACPwr, get_DO160);
inline const MemberRow MIL704 = ZK_CHILD_ROW(IZelkorACPwr, get_MIL704);
inline const MemberRow MS704 = ZK_CHILD_ROW(IZelkorACPwr, get_MS704);

// IIviACPwr
inline const MemberRow OutputPhases = ZK_CHILD_ROW(IIviACPwr, get_OutputPhases);
inline const MemberRow ArbWaveform = ZK_CHILD_ROW(IIviACPwr, get_ArbWaveform);

// IIviDriverOperation
inline const MemberRow LogicalName = ZK_OWN_ROW(IIviDriverOperation, get_LogicalName);
inline const MemberRow IoResourceDescriptor = ZK_OWN_ROW(IIviDriverOperation, get_IoResourceDescriptor);
inline const MemberRow GetCache = ZK_OWN_ROW(IIviDriverOperation, get_Cache);
inline const MemberRow PutCache = ZK_OWN_ROW(IIviDriverOperation, put_Cache);
inline const MemberRow GetInterchangeCheck = ZK_OWN_ROW(IIviDriverOperation, get_InterchangeCheck);
inline const MemberRow PutInterchangeCheck = ZK_OWN_ROW(IIviDriverOperation, put_InterchangeCheck);
inline const MemberRow GetQueryInstrumentStatus = ZK_OWN_ROW(IIviDriverOperation, get_QueryInstrumentStatus);
inline const MemberRow PutQueryInstrumentStatus = ZK_OWN_ROW(IIviDriverOperation, put_QueryInstrumentStatus);
inline const MemberRow GetRangeCheck = ZK_OWN_ROW(IIviDriverOperation, get_RangeCheck);
inline const MemberRow PutRangeCheck = ZK_OWN_ROW(IIviDriverOperation, put_RangeCheck);
inline const MemberRow GetRecordCoercions = ZK_OWN_ROW(IIviDriverOperation, get_RecordCoercions);
inline const MemberRow PutRecordCoercions = ZK_OWN_ROW(IIviDriverOperation, put_RecordCoercions);
inline const MemberRow GetSimulate = ZK_OWN_ROW(IIviDriverOperation, get_Simulate);
inline const MemberRow PutSimulate = ZK_OWN_ROW(IIviDriverOperation, put_Simulate);
inline const MemberRow DriverSetup = ZK_OWN_ROW(IIviDriverOperation, get_DriverSetup);
inline const MemberRow InvalidateAllAttributes = ZK_OWN_ROW(IIviDriverOperation, InvalidateAllAttributes);
inline const MemberRow ClearInterchangeWarnings = ZK_OWN_ROW(IIviDriverOperation, ClearInterchangeWarnings);
inline const MemberRow GetNextInterchangeWarning =
    MemberRow{.call = ZK_CALL(IIviDriverOperation, GetNextInterchangeWarning), .param = "pbstrWarning"};
inline const MemberRow ResetInterchangeCheck = ZK_OWN_ROW(IIviDriverOperation, ResetInterchangeCheck);
inline const MemberRow GetNextCoercionRecord = ZK_OWN_ROW(IIviDriverOperation, GetNextCoercionRecord);

// IIviComponentIdentity (also the first three members of IIviDriverIdentity)
inline const MemberRow Description = ZK_STATIC_ROW(IIviComponentIdentity, get_Description);
inline const MemberRow Revision = ZK_STATIC_ROW(IIviComponentIdentity, get_Revision);
inline const MemberRow Vendor = ZK_STATIC_ROW(IIviComponentIdentity, get_Vendor);

// IIviDriverIdentity
inline const MemberRow InstrumentManufacturer = ZK_OWN_ROW(IIviDriverIdentity, get_InstrumentManufacturer);
inline const MemberRow InstrumentModel = ZK_OWN_ROW(IIviDriverIdentity, get_InstrumentModel);
inline const MemberRow InstrumentFirmwareRevision = ZK_OWN_ROW(IIviDriverIdentity, get_InstrumentFirmwareRevision);
inline const MemberRow Identifier = ZK_STATIC_ROW(IIviDriverIdentity, get_Identifier);
inline const MemberRow SupportedInstrumentModels = ZK_STATIC_ROW(IIviDriverIdentity, get_SupportedInstrumentModels);
inline const MemberRow SpecificationMajorVersion = ZK_STATIC_ROW(IIviDriverIdentity, get_SpecificationMajorVersion);
inline const MemberRow SpecificationMinorVersion = ZK_STATIC_ROW(IIviDriverIdentity, get_SpecificationMinorVersion);
inline const MemberRow GroupCapabilities = ZK_OWN_ROW(IIviDriverIdentity, get_GroupCapabilities);

// IIviDriverUtility
inline const MemberRow Reset = ZK_OWN_ROW(IIviDriverUtility, Reset);
inline const MemberRow ResetWithDefaults = ZK_OWN_ROW(IIviDriverUtility, ResetWithDefaults);
inline const MemberRow Disable = ZK_OWN_ROW(IIviDriverUtility, Disable);
inline const MemberRow SelfTest = ZK_OWN_ROW(IIviDriverUtility, SelfTest);
inline const MemberRow ErrorQuery = ZK_OWN_ROW(IIviDriverUtility, ErrorQuery);
inline const MemberRow LockObject = ZK_OWN_ROW(IIviDriverUtility, LockObject);
inline const MemberRow UnlockObject = ZK_OWN_ROW(IIviDriverUtility, UnlockObject);

#undef ZK_CHILD_ROW
#undef ZK_OWN_ROW
#undef ZK_STATIC_ROW

} // namespace zk::rows
