// The members of the driver class's own interfaces, one line each (their rows in inherent_rows.h, their
// hooks in driver_object.cpp), in a unit of their own so that the two build side by side.
#include "module/driver_object.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include "ZelkorACPwr/IZelkorACPwrCalibration.h"
#include "ZelkorACPwr/IZelkorACPwrDO160.h"
#include "ZelkorACPwr/IZelkorACPwrDisplay.h"
#include "ZelkorACPwr/IZelkorACPwrInstrument.h"
#include "ZelkorACPwr/IZelkorACPwrLimits.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704.h"
#include "ZelkorACPwr/IZelkorACPwrMS704.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurement.h"
#include "ZelkorACPwr/IZelkorACPwrOutput.h"
#include "ZelkorACPwr/IZelkorACPwrStatus.h"
#include "ZelkorACPwr/IZelkorACPwrSystem.h"
#include "ZelkorACPwr/IZelkorACPwrTrigger.h"
#include "ZelkorACPwr/IZelkorACPwrWattHourMeter.h"

namespace zk {

// ---- the members of the class's own interfaces: one line each, their rows in inherent_rows.h ----

STDMETHODIMP ZelkorACPwr::get_DriverOperation(IIviDriverOperation** val) { return Frame::Child(*this, rows::DriverOperation, IID_IIviDriverOperation, val); }
// A child getter names no hook: it passes its row, the IID and the out pointer. The IID must be
// that of the pointer's interface type, or the caller would use the result through the wrong
// vtable.
STDMETHODIMP ZelkorACPwr::get_Identity(IIviDriverIdentity** val) { return Frame::Child(*this, rows::Identity, IID_IIviDriverIdentity, val); }
STDMETHODIMP ZelkorACPwr::get_Utility(IIviDriverUtility** val) { return Frame::Child(*this, rows::Utility, IID_IIviDriverUtility, val); }
// The hook hands all four arguments to InitializeSession and returns its result unchanged.
// ZelkorACPwr::OnInitialize reads the NumPhases setup option: absent it changes nothing, 1 or 3
// sets the instrument mode, and another number such as 2 is reported as a bad option value.
STDMETHODIMP ZelkorACPwr::Initialize(BSTR ResourceName, VARIANT_BOOL IdQuery, VARIANT_BOOL Reset, BSTR OptionString) { return Frame::Member(*this, rows::Initialize, &IviDriverInitializeHook, ResourceName, IdQuery, Reset, OptionString); }
STDMETHODIMP ZelkorACPwr::get_Initialized(VARIANT_BOOL* val) { return Frame::Member(*this, rows::Initialized, &IviDriverGetInitializedHook, val); }
// Closing explicitly is optional for cleanup: FinalRelease calls ShutDown, which frees the phases
// and the session of a driver released without it.
STDMETHODIMP ZelkorACPwr::Close() { return Frame::Member(*this, rows::Close, &IviDriverCloseHook); }
// The interface map lists the children's interfaces as offsets into this same object, so a client
// can also reach them from the driver by QueryInterface.
STDMETHODIMP ZelkorACPwr::get_Display(IZelkorACPwrDisplay** val) { return Frame::Child(*this, rows::Display, IID_IZelkorACPwrDisplay, val); }
STDMETHODIMP ZelkorACPwr::get_System(IZelkorACPwrSystem** val) { return Frame::Child(*this, rows::System, IID_IZelkorACPwrSystem, val); }
STDMETHODIMP ZelkorACPwr::get_Instrument(IZelkorACPwrInstrument** val) { return Frame::Child(*this, rows::Instrument, IID_IZelkorACPwrInstrument, val); }
STDMETHODIMP ZelkorACPwr::get_Limits(IZelkorACPwrLimits** val) { return Frame::Child(*this, rows::Limits, IID_IZelkorACPwrLimits, val); }
STDMETHODIMP ZelkorACPwr::get_WattHourMeter(IZelkorACPwrWattHourMeter** val) { return Frame::Child(*this, rows::WattHourMeter, IID_IZelkorACPwrWattHourMeter, val); }
STDMETHODIMP ZelkorACPwr::get_Measurement(IZelkorACPwrMeasurement** val) { return Frame::Child(*this, rows::Measurement, IID_IZelkorACPwrMeasurement, val); }
STDMETHODIMP ZelkorACPwr::get_Calibration(IZelkorACPwrCalibration** val) { return Frame::Child(*this, rows::Calibration, IID_IZelkorACPwrCalibration, val); }
STDMETHODIMP ZelkorACPwr::get_Output(IZelkorACPwrOutput** val) { return Frame::Child(*this, rows::Output, IID_IZelkorACPwrOutput, val); }
STDMETHODIMP ZelkorACPwr::get_Status(IZelkorACPwrStatus** val) { return Frame::Child(*this, rows::Status, IID_IZelkorACPwrStatus, val); }
STDMETHODIMP ZelkorACPwr::get_Trigger(IZelkorACPwrTrigger** val) { return Frame::Child(*this, rows::Trigger, IID_IZelkorACPwrTrigger, val); }
STDMETHODIMP ZelkorACPwr::get_DO160(IZelkorACPwrDO160** val) { return Frame::Child(*this, rows::DO160, IID_IZelkorACPwrDO160, val); }
STDMETHODIMP ZelkorACPwr::get_MIL704(IZelkorACPwrMIL704** val) { return Frame::Child(*this, rows::MIL704, IID_IZelkorACPwrMIL704, val); }
STDMETHODIMP ZelkorACPwr::get_MS704(IZelkorACPwrMS704** val) { return Frame::Child(*this, rows::MS704, IID_IZelkorACPwrMS704, val); }
STDMETHODIMP ZelkorACPwr::get_OutputPhases(IIviACPwrOutputPhases** val) { return Frame::Child(*this, rows::OutputPhases, IID_IIviACPwrOutputPhases, val); }
STDMETHODIMP ZelkorACPwr::get_ArbWaveform(IIviACPwrArbWaveform** val) { return Frame::Child(*this, rows::ArbWaveform, IID_IIviACPwrArbWaveform, val); }
// Text getters build a new BSTR for each call, which the caller frees; a failed allocation is
// returned as E_OUTOFMEMORY.
STDMETHODIMP ZelkorACPwr::get_LogicalName(BSTR* val) { return Frame::Member(*this, rows::LogicalName, &IviDriverOperationGetLogicalNameHook, val); }
STDMETHODIMP ZelkorACPwr::get_IoResourceDescriptor(BSTR* val) { return Frame::Member(*this, rows::IoResourceDescriptor, &IviDriverOperationGetIoResourceDescriptorHook, val); }
// The option getters read the current options, which the setters change; the ones given at
// Initialize are kept apart for put_Simulate and ResetWithDefaults.
STDMETHODIMP ZelkorACPwr::get_Cache(VARIANT_BOOL* val) { return Frame::Member(*this, rows::GetCache, &IviDriverOperationGetCacheHook, val); }
// Switching the cache off also empties the cache tree at once, so values stored earlier cannot
// come back when it is switched on again. Switching it on leaves the tree alone.
STDMETHODIMP ZelkorACPwr::put_Cache(VARIANT_BOOL val) { return Frame::Member(*this, rows::PutCache, &IviDriverOperationPutCacheHook, val); }
STDMETHODIMP ZelkorACPwr::get_InterchangeCheck(VARIANT_BOOL* val) { return Frame::Member(*this, rows::GetInterchangeCheck, &IviDriverOperationGetInterchangeCheckHook, val); }
// Turning the check on is refused with a value-not-supported report unless the driver's identity
// says it is supported; turning it off is accepted.
STDMETHODIMP ZelkorACPwr::put_InterchangeCheck(VARIANT_BOOL val) { return Frame::Member(*this, rows::PutInterchangeCheck, &IviDriverOperationPutInterchangeCheckHook, val); }
STDMETHODIMP ZelkorACPwr::get_QueryInstrumentStatus(VARIANT_BOOL* val) { return Frame::Member(*this, rows::GetQueryInstrumentStatus, &IviDriverOperationGetQueryInstrumentStatusHook, val); }
// The option is stored before "*CLS" is sent, so if the send fails the caller gets the error with
// the option already on. The command clears old status, which later polls would otherwise report;
// it is not sent when switching off or simulating.
STDMETHODIMP ZelkorACPwr::put_QueryInstrumentStatus(VARIANT_BOOL val) { return Frame::Member(*this, rows::PutQueryInstrumentStatus, &IviDriverOperationPutQueryInstrumentStatusHook, val); }
STDMETHODIMP ZelkorACPwr::get_RangeCheck(VARIANT_BOOL* val) { return Frame::Member(*this, rows::GetRangeCheck, &IviDriverOperationGetRangeCheckHook, val); }
// Any value but VARIANT_FALSE counts as true, so a caller passing 1 instead of -1 still turns the
// option on.
STDMETHODIMP ZelkorACPwr::put_RangeCheck(VARIANT_BOOL val) { return Frame::Member(*this, rows::PutRangeCheck, &IviDriverOperationPutRangeCheckHook, val); }
STDMETHODIMP ZelkorACPwr::get_RecordCoercions(VARIANT_BOOL* val) { return Frame::Member(*this, rows::GetRecordCoercions, &IviDriverOperationGetRecordCoercionsHook, val); }
STDMETHODIMP ZelkorACPwr::put_RecordCoercions(VARIANT_BOOL val) { return Frame::Member(*this, rows::PutRecordCoercions, &IviDriverOperationPutRecordCoercionsHook, val); }
STDMETHODIMP ZelkorACPwr::get_Simulate(VARIANT_BOOL* val) { return Frame::Member(*this, rows::GetSimulate, &IviDriverOperationGetSimulateHook, val); }
// A driver initialized in simulation cannot leave it, since interface setup and identification
// were skipped then. One initialized live can switch to simulation and back.
STDMETHODIMP ZelkorACPwr::put_Simulate(VARIANT_BOOL val) { return Frame::Member(*this, rows::PutSimulate, &IviDriverOperationPutSimulateHook, val); }
STDMETHODIMP ZelkorACPwr::get_DriverSetup(BSTR* val) { return Frame::Member(*this, rows::DriverSetup, &IviDriverOperationGetDriverSetupHook, val); }
// Drops cached values only and sends nothing to the instrument. The hook starts at the call's own
// node, where put_Cache and Reset start at the driver.
STDMETHODIMP ZelkorACPwr::InvalidateAllAttributes() { return Frame::Member(*this, rows::InvalidateAllAttributes, &IviDriverOperationInvalidateAllAttributesHook); }
STDMETHODIMP ZelkorACPwr::ClearInterchangeWarnings() { return Frame::Member(*this, rows::ClearInterchangeWarnings, &IviDriverNotSupportedHook); }
// Needs a hook of its own only because of the extra parameter; that hook ignores the pointer and
// forwards to the plain not-supported one.
STDMETHODIMP ZelkorACPwr::GetNextInterchangeWarning(BSTR* pbstrWarning) { return Frame::Member(*this, rows::GetNextInterchangeWarning, &IviDriverNotSupportedTextHook, pbstrWarning); }
STDMETHODIMP ZelkorACPwr::ResetInterchangeCheck() { return Frame::Member(*this, rows::ResetInterchangeCheck, &IviDriverNotSupportedHook); }
// Succeeds with an empty string whatever RecordCoercions is set to, so a client that reads records
// until an empty one stops at its first call.
STDMETHODIMP ZelkorACPwr::GetNextCoercionRecord(BSTR* val) { return Frame::Member(*this, rows::GetNextCoercionRecord, &IviDriverOperationGetNextCoercionRecordHook, val); }
// Comes from the identity filled in by FinalConstruct, not from the instrument, with a fixed
// 64-bit note appended.
STDMETHODIMP ZelkorACPwr::get_Description(BSTR* val) { return Frame::Member(*this, rows::Description, &IviComponentIdentityGetDescriptionHook, val); }
STDMETHODIMP ZelkorACPwr::get_Revision(BSTR* val) { return Frame::Member(*this, rows::Revision, &IviComponentIdentityGetRevisionHook, val); }
STDMETHODIMP ZelkorACPwr::get_Vendor(BSTR* val) { return Frame::Member(*this, rows::Vendor, &IviComponentIdentityGetVendorHook, val); }
STDMETHODIMP ZelkorACPwr::get_InstrumentManufacturer(BSTR* val) { return Frame::Member(*this, rows::InstrumentManufacturer, &IviDriverIdentityGetInstrumentManufacturerHook, val); }
STDMETHODIMP ZelkorACPwr::get_InstrumentModel(BSTR* val) { return Frame::Member(*this, rows::InstrumentModel, &IviDriverIdentityGetInstrumentModelHook, val); }
STDMETHODIMP ZelkorACPwr::get_InstrumentFirmwareRevision(BSTR* val) { return Frame::Member(*this, rows::InstrumentFirmwareRevision, &IviDriverIdentityGetInstrumentFirmwareRevisionHook, val); }
STDMETHODIMP ZelkorACPwr::get_Identifier(BSTR* val) { return Frame::Member(*this, rows::Identifier, &IviDriverIdentityGetIdentifierHook, val); }
STDMETHODIMP ZelkorACPwr::get_SupportedInstrumentModels(BSTR* val) { return Frame::Member(*this, rows::SupportedInstrumentModels, &IviDriverIdentityGetSupportedInstrumentModelsHook, val); }
STDMETHODIMP ZelkorACPwr::get_SpecificationMajorVersion(long* val) { return Frame::Member(*this, rows::SpecificationMajorVersion, &IviDriverIdentityGetSpecificationMajorVersionHook, val); }
STDMETHODIMP ZelkorACPwr::get_SpecificationMinorVersion(long* val) { return Frame::Member(*this, rows::SpecificationMinorVersion, &IviDriverIdentityGetSpecificationMinorVersionHook, val); }
STDMETHODIMP ZelkorACPwr::get_GroupCapabilities(BSTR* val) { return Frame::Member(*this, rows::GroupCapabilities, &IviDriverIdentityGetGroupCapabilitiesHook, val); }
// Sends "*RST", waits 500 ms and then queries "*OPC?" for completion. The result is held back
// until the cached settings are dropped, so they are forgotten even when the instrument fails;
// simulating skips only the commands.
STDMETHODIMP ZelkorACPwr::Reset() { return Frame::Member(*this, rows::Reset, &IviDriverUtilityResetHook); }
// Calls the public Reset and then the option setters, stopping at the first failure, so the
// options after that one keep their current values. Simulate is restored last.
STDMETHODIMP ZelkorACPwr::ResetWithDefaults() { return Frame::Member(*this, rows::ResetWithDefaults, &IviDriverUtilityResetWithDefaultsHook); }
// Runs the same "*RST" and "*OPC?" sequence as Reset, and does nothing while simulating.
STDMETHODIMP ZelkorACPwr::Disable() { return Frame::Member(*this, rows::Disable, &IviDriverUtilityDisableHook); }
// TestMessage must hold null or a valid BSTR on entry, because the hook frees the old one. Outside
// simulation the call blocks for at least ten seconds before reading the answer; result 0 means
// passed, and a failed HRESULT leaves result 0 with a null message, so check the HRESULT first.
STDMETHODIMP ZelkorACPwr::SelfTest(long* TestResult, BSTR* TestMessage) { return Frame::Member(*this, rows::SelfTest, &IviDriverUtilitySelfTestHook, TestResult, TestMessage); }
// ErrorMessage is in-out like the self test's message. A reply of -113,"Undefined header" gives
// code -113 and the text without quotes; one without a number and a comma is reported as an
// unexpected response. The status poll is off only during the query and is restored before the
// result is checked.
STDMETHODIMP ZelkorACPwr::ErrorQuery(long* ErrorCode, BSTR* ErrorMessage) { return Frame::Member(*this, rows::ErrorQuery, &IviDriverUtilityErrorQueryHook, ErrorCode, ErrorMessage); }
STDMETHODIMP ZelkorACPwr::LockObject() { return Frame::Member(*this, rows::LockObject, &IviDriverNotSupportedHook); }
STDMETHODIMP ZelkorACPwr::UnlockObject() { return Frame::Member(*this, rows::UnlockObject, &IviDriverNotSupportedHook); }

} // namespace zk
