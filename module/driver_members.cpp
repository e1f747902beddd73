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
STDMETHODIMP ZelkorACPwr::get_Identity(IIviDriverIdentity** val) { return Frame::Child(*this, rows::Identity, IID_IIviDriverIdentity, val); }
STDMETHODIMP ZelkorACPwr::get_Utility(IIviDriverUtility** val) { return Frame::Child(*this, rows::Utility, IID_IIviDriverUtility, val); }
STDMETHODIMP ZelkorACPwr::Initialize(BSTR ResourceName, VARIANT_BOOL IdQuery, VARIANT_BOOL Reset, BSTR OptionString) { return Frame::Member(*this, rows::Initialize, &InitializeHook, ResourceName, IdQuery, Reset, OptionString); }
STDMETHODIMP ZelkorACPwr::get_Initialized(VARIANT_BOOL* val) { return Frame::Member(*this, rows::Initialized, &InitializedHook, val); }
STDMETHODIMP ZelkorACPwr::Close() { return Frame::Member(*this, rows::Close, &CloseHook); }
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
STDMETHODIMP ZelkorACPwr::get_LogicalName(BSTR* val) { return Frame::Member(*this, rows::LogicalName, &LogicalNameHook, val); }
STDMETHODIMP ZelkorACPwr::get_IoResourceDescriptor(BSTR* val) { return Frame::Member(*this, rows::IoResourceDescriptor, &IoResourceDescriptorHook, val); }
STDMETHODIMP ZelkorACPwr::get_Cache(VARIANT_BOOL* val) { return Frame::Member(*this, rows::GetCache, &GetCacheHook, val); }
STDMETHODIMP ZelkorACPwr::put_Cache(VARIANT_BOOL val) { return Frame::Member(*this, rows::PutCache, &PutCacheHook, val); }
STDMETHODIMP ZelkorACPwr::get_InterchangeCheck(VARIANT_BOOL* val) { return Frame::Member(*this, rows::GetInterchangeCheck, &GetInterchangeCheckHook, val); }
STDMETHODIMP ZelkorACPwr::put_InterchangeCheck(VARIANT_BOOL val) { return Frame::Member(*this, rows::PutInterchangeCheck, &PutInterchangeCheckHook, val); }
STDMETHODIMP ZelkorACPwr::get_QueryInstrumentStatus(VARIANT_BOOL* val) { return Frame::Member(*this, rows::GetQueryInstrumentStatus, &GetQueryInstrumentStatusHook, val); }
STDMETHODIMP ZelkorACPwr::put_QueryInstrumentStatus(VARIANT_BOOL val) { return Frame::Member(*this, rows::PutQueryInstrumentStatus, &PutQueryInstrumentStatusHook, val); }
STDMETHODIMP ZelkorACPwr::get_RangeCheck(VARIANT_BOOL* val) { return Frame::Member(*this, rows::GetRangeCheck, &GetRangeCheckHook, val); }
STDMETHODIMP ZelkorACPwr::put_RangeCheck(VARIANT_BOOL val) { return Frame::Member(*this, rows::PutRangeCheck, &PutRangeCheckHook, val); }
STDMETHODIMP ZelkorACPwr::get_RecordCoercions(VARIANT_BOOL* val) { return Frame::Member(*this, rows::GetRecordCoercions, &GetRecordCoercionsHook, val); }
STDMETHODIMP ZelkorACPwr::put_RecordCoercions(VARIANT_BOOL val) { return Frame::Member(*this, rows::PutRecordCoercions, &PutRecordCoercionsHook, val); }
STDMETHODIMP ZelkorACPwr::get_Simulate(VARIANT_BOOL* val) { return Frame::Member(*this, rows::GetSimulate, &GetSimulateHook, val); }
STDMETHODIMP ZelkorACPwr::put_Simulate(VARIANT_BOOL val) { return Frame::Member(*this, rows::PutSimulate, &PutSimulateHook, val); }
STDMETHODIMP ZelkorACPwr::get_DriverSetup(BSTR* val) { return Frame::Member(*this, rows::DriverSetup, &DriverSetupHook, val); }
STDMETHODIMP ZelkorACPwr::InvalidateAllAttributes() { return Frame::Member(*this, rows::InvalidateAllAttributes, &InvalidateAllAttributesHook); }
STDMETHODIMP ZelkorACPwr::ClearInterchangeWarnings() { return Frame::Member(*this, rows::ClearInterchangeWarnings, &NotSupportedHook); }
STDMETHODIMP ZelkorACPwr::GetNextInterchangeWarning(BSTR* pbstrWarning) { return Frame::Member(*this, rows::GetNextInterchangeWarning, &NotSupportedTextHook, pbstrWarning); }
STDMETHODIMP ZelkorACPwr::ResetInterchangeCheck() { return Frame::Member(*this, rows::ResetInterchangeCheck, &NotSupportedHook); }
STDMETHODIMP ZelkorACPwr::GetNextCoercionRecord(BSTR* val) { return Frame::Member(*this, rows::GetNextCoercionRecord, &GetNextCoercionRecordHook, val); }
STDMETHODIMP ZelkorACPwr::get_Description(BSTR* val) { return Frame::Member(*this, rows::Description, &DescriptionHook, val); }
STDMETHODIMP ZelkorACPwr::get_Revision(BSTR* val) { return Frame::Member(*this, rows::Revision, &RevisionHook, val); }
STDMETHODIMP ZelkorACPwr::get_Vendor(BSTR* val) { return Frame::Member(*this, rows::Vendor, &VendorHook, val); }
STDMETHODIMP ZelkorACPwr::get_InstrumentManufacturer(BSTR* val) { return Frame::Member(*this, rows::InstrumentManufacturer, &InstrumentManufacturerHook, val); }
STDMETHODIMP ZelkorACPwr::get_InstrumentModel(BSTR* val) { return Frame::Member(*this, rows::InstrumentModel, &InstrumentModelHook, val); }
STDMETHODIMP ZelkorACPwr::get_InstrumentFirmwareRevision(BSTR* val) { return Frame::Member(*this, rows::InstrumentFirmwareRevision, &InstrumentFirmwareRevisionHook, val); }
STDMETHODIMP ZelkorACPwr::get_Identifier(BSTR* val) { return Frame::Member(*this, rows::Identifier, &IdentifierHook, val); }
STDMETHODIMP ZelkorACPwr::get_SupportedInstrumentModels(BSTR* val) { return Frame::Member(*this, rows::SupportedInstrumentModels, &SupportedInstrumentModelsHook, val); }
STDMETHODIMP ZelkorACPwr::get_SpecificationMajorVersion(long* val) { return Frame::Member(*this, rows::SpecificationMajorVersion, &SpecificationMajorVersionHook, val); }
STDMETHODIMP ZelkorACPwr::get_SpecificationMinorVersion(long* val) { return Frame::Member(*this, rows::SpecificationMinorVersion, &SpecificationMinorVersionHook, val); }
STDMETHODIMP ZelkorACPwr::get_GroupCapabilities(BSTR* val) { return Frame::Member(*this, rows::GroupCapabilities, &GroupCapabilitiesHook, val); }
STDMETHODIMP ZelkorACPwr::Reset() { return Frame::Member(*this, rows::Reset, &ResetHook); }
STDMETHODIMP ZelkorACPwr::ResetWithDefaults() { return Frame::Member(*this, rows::ResetWithDefaults, &ResetWithDefaultsHook); }
STDMETHODIMP ZelkorACPwr::Disable() { return Frame::Member(*this, rows::Disable, &DisableHook); }
STDMETHODIMP ZelkorACPwr::SelfTest(long* TestResult, BSTR* TestMessage) { return Frame::Member(*this, rows::SelfTest, &SelfTestHook, TestResult, TestMessage); }
STDMETHODIMP ZelkorACPwr::ErrorQuery(long* ErrorCode, BSTR* ErrorMessage) { return Frame::Member(*this, rows::ErrorQuery, &ErrorQueryHook, ErrorCode, ErrorMessage); }
STDMETHODIMP ZelkorACPwr::LockObject() { return Frame::Member(*this, rows::LockObject, &NotSupportedHook); }
STDMETHODIMP ZelkorACPwr::UnlockObject() { return Frame::Member(*this, rows::UnlockObject, &NotSupportedHook); }

} // namespace zk
