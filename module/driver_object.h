// The driver COM class ZelkorACPwr: one object implements the root interface, the IVI inherent and
// class interfaces and every instrument-specific interface. A property that returns a child interface
// answers with another interface of the same object.
//
// The class's own members (the IVI inherent interfaces and the root's child getters) are one line each
// in driver_members.cpp, their hooks in driver_object.cpp. Every other interface's members are those of
// the layer class the base list names for it: a plain class declared beside the interface's rows in its
// header, whose one-line bodies are compiled once in the interface's source file and run on the driver
// node that the constructor hands it. A unit that derives from this class (a test's scripted driver)
// compiles none of them.
//
// ZK_INSTRUMENT_INTERFACES is the one source of the instrument-specific interfaces' entries in the
// interface map, which also answers which interfaces report errors. An interface listed there that no
// base implements does not compile; a base whose interface is missing there is an interface that
// QueryInterface does not give out, which the row walk reports (module/tests/row_walk_test.cpp).
#pragma once
#include "avionics/do160.h"
#include "avionics/mil704.h"
#include "avionics/ms704.h"
#include "combase/error_info.h"
#include "combase/object.h"
#include "core/driver.h"
#include "core/frame.h"
#include "measure/array.h"
#include "measure/harmonics.h"
#include "measure/measurement.h"
#include "measure/status.h"
#include "measure/trigger.h"
#include "measure/watt_hour_meter.h"
#include "module/inherent_rows.h"
#include "output/current.h"
#include "output/frequency.h"
#include "output/impedance.h"
#include "output/interharmonics.h"
#include "output/list.h"
#include "output/output_root.h"
#include "output/phase.h"
#include "output/pulse.h"
#include "output/voltage.h"
#include "output/waveform.h"
#include "output/waveform_arbitrary.h"
#include "phase/arb_waveform.h"
#include "phase/external_sync.h"
#include "phase/output_phases.h"
#include "system/calibration.h"
#include "system/display.h"
#include "system/instrument.h"
#include "system/limits.h"
#include "system/power_on_setup.h"
#include "system/system.h"
#include "ZelkorACPwr.h"

namespace zk {

// X(interface): the instrument-specific interfaces in interface-map order, after the IVI ones.
#define ZK_INSTRUMENT_INTERFACES(X)                                                                                \
    X(IZelkorACPwrDisplay) X(IZelkorACPwrSystem) X(IZelkorACPwrInstrument) X(IZelkorACPwrLimits)                    \
    X(IZelkorACPwrWattHourMeter) X(IZelkorACPwrMeasurement) X(IZelkorACPwrCalibration)                             \
    X(IZelkorACPwrMeasurementArray) X(IZelkorACPwrMeasurementHarmonics) X(IZelkorACPwrOutput)                      \
    X(IZelkorACPwrOutputCurrent) X(IZelkorACPwrOutputFrequency) X(IZelkorACPwrOutputWaveform)                      \
    X(IZelkorACPwrOutputPhase) X(IZelkorACPwrOutputWaveformArbitrary) X(IZelkorACPwrOutputPulse)                   \
    X(IZelkorACPwrOutputVoltage) X(IZelkorACPwrOutputList) X(IZelkorACPwrStatus) X(IZelkorACPwrStatusOperation)    \
    X(IZelkorACPwrStatusQuestionable) X(IZelkorACPwrStatusStandardEvent) X(IZelkorACPwrStatusStatusByte)           \
    X(IZelkorACPwrStatusQuestionablePhaseSpecific) X(IZelkorACPwrTrigger) X(IZelkorACPwrTriggerTransient)          \
    X(IZelkorACPwrTriggerSynchronous) X(IZelkorACPwrTriggerAcquisition) X(IZelkorACPwrDO160)                       \
    X(IZelkorACPwrDO160Normal) X(IZelkorACPwrDO160Emergency) X(IZelkorACPwrDO160Abnormal) X(IZelkorACPwrMIL704)    \
    X(IZelkorACPwrMIL704SteadyState) X(IZelkorACPwrMIL704Transient) X(IZelkorACPwrMIL704Abnormal)                  \
    X(IZelkorACPwrMIL704Emergency) X(IZelkorACPwrMS704) X(IZelkorACPwrMS704SteadyState) X(IZelkorACPwrMS704Abnormal) \
    X(IZelkorACPwrMS704Emergency) X(IZelkorACPwrMS704PowerFail) X(IZelkorACPwrMS704Transfer)                       \
    X(IZelkorACPwrOutputImpedance) X(IZelkorACPwrSystemPowerOnSetup) X(IZelkorACPwrOutputInterharmonics)

class ZelkorACPwr : public CDriver,
                    public com::SupportErrorInfoImpl<ZelkorACPwr>,
                    public com::ProvideClassInfo2Impl<&CLSID_ZelkorACPwr>,
                    public IZelkorACPwr,
                    public IIviDriverOperation,
                    public IIviDriverIdentity,
                    public IIviDriverUtility,
                    public IIviACPwr,
                    // The layers, by the interfaces they implement; each is handed the driver node.
                    public IviACPwrOutputPhasesImpl,     // IIviACPwrOutputPhases (phase/output_phases.h)
                    public IviACPwrArbWaveformImpl,      // IIviACPwrArbWaveform (phase/arb_waveform.h)
                    public IviACPwrExternalSyncImpl,     // IIviACPwrExternalSync (phase/external_sync.h)
                    public DisplayImpl,                  // IZelkorACPwrDisplay (system/display.h)
                    public SystemImpl,                   // IZelkorACPwrSystem (system/system.h)
                    public InstrumentImpl,               // IZelkorACPwrInstrument (system/instrument.h)
                    public LimitsImpl,                   // IZelkorACPwrLimits (system/limits.h)
                    public WattHourMeterImpl,            // IZelkorACPwrWattHourMeter (measure/watt_hour_meter.h)
                    public MeasurementImpl,              // IZelkorACPwrMeasurement (measure/measurement.h)
                    public CalibrationImpl,              // IZelkorACPwrCalibration (system/calibration.h)
                    public MeasurementArrayImpl,         // IZelkorACPwrMeasurementArray (measure/array.h)
                    public MeasurementHarmonicsImpl,     // IZelkorACPwrMeasurementHarmonics (measure/harmonics.h)
                    public OutputImpl,                   // IZelkorACPwrOutput (output/output_root.h)
                    public OutputCurrentImpl,            // IZelkorACPwrOutputCurrent (output/current.h)
                    public OutputFrequencyImpl,          // IZelkorACPwrOutputFrequency (output/frequency.h)
                    public OutputWaveformImpl,           // IZelkorACPwrOutputWaveform (output/waveform.h)
                    public OutputPhaseImpl,              // IZelkorACPwrOutputPhase (output/phase.h)
                    public OutputWaveformArbitraryImpl,  // IZelkorACPwrOutputWaveformArbitrary (output/waveform_arbitrary.h)
                    public OutputPulseImpl,              // IZelkorACPwrOutputPulse (output/pulse.h)
                    public OutputVoltageImpl,            // IZelkorACPwrOutputVoltage (output/voltage.h)
                    public OutputListImpl,               // IZelkorACPwrOutputList (output/list.h)
                    public StatusImpl,                   // IZelkorACPwrStatus (measure/status.h)
                    public StatusOperationImpl,          // IZelkorACPwrStatusOperation (measure/status.h)
                    public StatusQuestionableImpl,       // IZelkorACPwrStatusQuestionable (measure/status.h)
                    public StatusStandardEventImpl,      // IZelkorACPwrStatusStandardEvent (measure/status.h)
                    public StatusStatusByteImpl,         // IZelkorACPwrStatusStatusByte (measure/status.h)
                    public StatusQuestionablePhaseSpecificImpl,  // IZelkorACPwrStatusQuestionablePhaseSpecific (measure/status.h)
                    public TriggerImpl,                  // IZelkorACPwrTrigger (measure/trigger.h)
                    public TriggerTransientImpl,         // IZelkorACPwrTriggerTransient (measure/trigger.h)
                    public TriggerSynchronousImpl,       // IZelkorACPwrTriggerSynchronous (measure/trigger.h)
                    public TriggerAcquisitionImpl,       // IZelkorACPwrTriggerAcquisition (measure/trigger.h)
                    public DO160Impl,                    // IZelkorACPwrDO160 (avionics/do160.h)
                    public DO160NormalImpl,              // IZelkorACPwrDO160Normal (avionics/do160.h)
                    public DO160EmergencyImpl,           // IZelkorACPwrDO160Emergency (avionics/do160.h)
                    public DO160AbnormalImpl,            // IZelkorACPwrDO160Abnormal (avionics/do160.h)
                    public MIL704Impl,                   // IZelkorACPwrMIL704 (avionics/mil704.h)
                    public MIL704SteadyStateImpl,        // IZelkorACPwrMIL704SteadyState (avionics/mil704.h)
                    public MIL704TransientImpl,          // IZelkorACPwrMIL704Transient (avionics/mil704.h)
                    public MIL704AbnormalImpl,           // IZelkorACPwrMIL704Abnormal (avionics/mil704.h)
                    public MIL704EmergencyImpl,          // IZelkorACPwrMIL704Emergency (avionics/mil704.h)
                    public MS704Impl,                    // IZelkorACPwrMS704 (avionics/ms704.h)
                    public MS704SteadyStateImpl,         // IZelkorACPwrMS704SteadyState (avionics/ms704.h)
                    public MS704AbnormalImpl,            // IZelkorACPwrMS704Abnormal (avionics/ms704.h)
                    public MS704EmergencyImpl,           // IZelkorACPwrMS704Emergency (avionics/ms704.h)
                    public MS704PowerFailImpl,           // IZelkorACPwrMS704PowerFail (avionics/ms704.h)
                    public MS704TransferImpl,            // IZelkorACPwrMS704Transfer (avionics/ms704.h)
                    public OutputImpedanceImpl,          // IZelkorACPwrOutputImpedance (output/impedance.h)
                    public PowerOnSetupImpl,             // IZelkorACPwrSystemPowerOnSetup (system/power_on_setup.h)
                    public OutputInterharmonicsImpl,     // IZelkorACPwrOutputInterharmonics (output/interharmonics.h)
                    public com::ObjectRoot {
public:
    static const com::InterfaceEntry* InterfaceMap();
    // The class factory's creation function (aggregation supported).
    [[nodiscard]] static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) noexcept;

    [[nodiscard]] HRESULT FinalConstruct();
    void FinalRelease();

    // ---- CNode / CDriver ----
    CriticalSection& NodeLock() noexcept override { return ObjectLock(); }
    const char* GetTypeName() const noexcept override { return "ZelkorACPwr"; }
    const RepCapDescriptor* const* GetChildRepCaps() const noexcept override;
    [[nodiscard]] HRESULT OnInitialize() override;
    CZelkorACPwrErrorReporter& Reporter() override { return *reporter_; }
    // The model table, or the family pattern for models the table does not list yet.
    bool IsCurrentModelSupported() override { return CDriver::IsCurrentModelSupported() || familyPattern_; }
    bool MatchedFamilyPattern() const noexcept override { return familyPattern_; }

    // ---- IIviDriver (also the first members of IZelkorACPwr and IIviACPwr) ----
    STDMETHODIMP get_DriverOperation(IIviDriverOperation** val) override;
    STDMETHODIMP get_Identity(IIviDriverIdentity** val) override;
    STDMETHODIMP get_Utility(IIviDriverUtility** val) override;
    STDMETHODIMP Initialize(BSTR ResourceName, VARIANT_BOOL IdQuery, VARIANT_BOOL Reset, BSTR OptionString) override;
    STDMETHODIMP get_Initialized(VARIANT_BOOL* val) override;
    STDMETHODIMP Close() override;

    // ---- IZelkorACPwr ----
    STDMETHODIMP get_Display(IZelkorACPwrDisplay** val) override;
    STDMETHODIMP get_System(IZelkorACPwrSystem** val) override;
    STDMETHODIMP get_Instrument(IZelkorACPwrInstrument** val) override;
    STDMETHODIMP get_Limits(IZelkorACPwrLimits** val) override;
    STDMETHODIMP get_WattHourMeter(IZelkorACPwrWattHourMeter** val) override;
    STDMETHODIMP get_Measurement(IZelkorACPwrMeasurement** val) override;
    STDMETHODIMP get_Calibration(IZelkorACPwrCalibration** val) override;
    STDMETHODIMP get_Output(IZelkorACPwrOutput** val) override;
    STDMETHODIMP get_Status(IZelkorACPwrStatus** val) override;
    STDMETHODIMP get_Trigger(IZelkorACPwrTrigger** val) override;
    STDMETHODIMP get_DO160(IZelkorACPwrDO160** val) override;
    STDMETHODIMP get_MIL704(IZelkorACPwrMIL704** val) override;
    STDMETHODIMP get_MS704(IZelkorACPwrMS704** val) override;

    // ---- IIviACPwr ----
    STDMETHODIMP get_OutputPhases(IIviACPwrOutputPhases** val) override;
    STDMETHODIMP get_ArbWaveform(IIviACPwrArbWaveform** val) override;

    // ---- IIviDriverOperation ----
    STDMETHODIMP get_LogicalName(BSTR* val) override;
    STDMETHODIMP get_IoResourceDescriptor(BSTR* val) override;
    STDMETHODIMP get_Cache(VARIANT_BOOL* val) override;
    STDMETHODIMP put_Cache(VARIANT_BOOL val) override;
    STDMETHODIMP get_InterchangeCheck(VARIANT_BOOL* val) override;
    STDMETHODIMP put_InterchangeCheck(VARIANT_BOOL val) override;
    STDMETHODIMP get_QueryInstrumentStatus(VARIANT_BOOL* val) override;
    STDMETHODIMP put_QueryInstrumentStatus(VARIANT_BOOL val) override;
    STDMETHODIMP get_RangeCheck(VARIANT_BOOL* val) override;
    STDMETHODIMP put_RangeCheck(VARIANT_BOOL val) override;
    STDMETHODIMP get_RecordCoercions(VARIANT_BOOL* val) override;
    STDMETHODIMP put_RecordCoercions(VARIANT_BOOL val) override;
    STDMETHODIMP get_Simulate(VARIANT_BOOL* val) override;
    STDMETHODIMP put_Simulate(VARIANT_BOOL val) override;
    STDMETHODIMP get_DriverSetup(BSTR* val) override;
    STDMETHODIMP InvalidateAllAttributes() override;
    STDMETHODIMP ClearInterchangeWarnings() override;
    STDMETHODIMP GetNextInterchangeWarning(BSTR* pbstrWarning) override;
    STDMETHODIMP ResetInterchangeCheck() override;
    STDMETHODIMP GetNextCoercionRecord(BSTR* val) override;

    // ---- IIviComponentIdentity / IIviDriverIdentity ----
    STDMETHODIMP get_Description(BSTR* val) override;
    STDMETHODIMP get_Revision(BSTR* val) override;
    STDMETHODIMP get_Vendor(BSTR* val) override;
    STDMETHODIMP get_InstrumentManufacturer(BSTR* val) override;
    STDMETHODIMP get_InstrumentModel(BSTR* val) override;
    STDMETHODIMP get_InstrumentFirmwareRevision(BSTR* val) override;
    STDMETHODIMP get_Identifier(BSTR* val) override;
    STDMETHODIMP get_SupportedInstrumentModels(BSTR* val) override;
    STDMETHODIMP get_SpecificationMajorVersion(long* val) override;
    STDMETHODIMP get_SpecificationMinorVersion(long* val) override;
    STDMETHODIMP get_GroupCapabilities(BSTR* val) override;

    // ---- IIviDriverUtility ----
    STDMETHODIMP Reset() override;
    STDMETHODIMP ResetWithDefaults() override;
    STDMETHODIMP Disable() override;
    STDMETHODIMP SelfTest(long* TestResult, BSTR* TestMessage) override;
    STDMETHODIMP ErrorQuery(long* ErrorCode, BSTR* ErrorMessage) override;
    STDMETHODIMP LockObject() override;
    STDMETHODIMP UnlockObject() override;

protected:
    // Hands every layer the driver node (by pointer: a reference to this object would fit each layer's
    // copy constructor as well).
    ZelkorACPwr();
    ~ZelkorACPwr();

    // The driver's own identification: the framework's, with the model cleaned and the family pattern.
    [[nodiscard]] HRESULT IdentifyInstrument() override;
    // The framework's open, then the serial set-up of a serial resource; a failed set-up closes the
    // session again.
    [[nodiscard]] HRESULT OpenIoSession() override;

private:
    // The inherent members' own hooks (driver_object.cpp), each called by the frame with the call on
    // the driver node and the member's arguments.
    [[nodiscard]] static HRESULT IviDriverInitializeHook(const HookCall& call, BSTR resourceName, VARIANT_BOOL idQuery, VARIANT_BOOL reset, BSTR optionString);
    [[nodiscard]] static HRESULT IviDriverGetInitializedHook(const HookCall& call, VARIANT_BOOL* val);
    [[nodiscard]] static HRESULT IviDriverCloseHook(const HookCall& call);
    [[nodiscard]] static HRESULT IviDriverOperationGetLogicalNameHook(const HookCall& call, BSTR* val);
    [[nodiscard]] static HRESULT IviDriverOperationGetIoResourceDescriptorHook(const HookCall& call, BSTR* val);
    [[nodiscard]] static HRESULT IviDriverOperationGetCacheHook(const HookCall& call, VARIANT_BOOL* val);
    [[nodiscard]] static HRESULT IviDriverOperationPutCacheHook(const HookCall& call, VARIANT_BOOL val);
    [[nodiscard]] static HRESULT IviDriverOperationGetInterchangeCheckHook(const HookCall& call, VARIANT_BOOL* val);
    [[nodiscard]] static HRESULT IviDriverOperationPutInterchangeCheckHook(const HookCall& call, VARIANT_BOOL val);
    [[nodiscard]] static HRESULT IviDriverOperationGetQueryInstrumentStatusHook(const HookCall& call, VARIANT_BOOL* val);
    [[nodiscard]] static HRESULT IviDriverOperationPutQueryInstrumentStatusHook(const HookCall& call, VARIANT_BOOL val);
    [[nodiscard]] static HRESULT IviDriverOperationGetRangeCheckHook(const HookCall& call, VARIANT_BOOL* val);
    [[nodiscard]] static HRESULT IviDriverOperationPutRangeCheckHook(const HookCall& call, VARIANT_BOOL val);
    [[nodiscard]] static HRESULT IviDriverOperationGetRecordCoercionsHook(const HookCall& call, VARIANT_BOOL* val);
    [[nodiscard]] static HRESULT IviDriverOperationPutRecordCoercionsHook(const HookCall& call, VARIANT_BOOL val);
    [[nodiscard]] static HRESULT IviDriverOperationGetSimulateHook(const HookCall& call, VARIANT_BOOL* val);
    [[nodiscard]] static HRESULT IviDriverOperationPutSimulateHook(const HookCall& call, VARIANT_BOOL val);
    [[nodiscard]] static HRESULT IviDriverOperationGetDriverSetupHook(const HookCall& call, BSTR* val);
    [[nodiscard]] static HRESULT IviDriverOperationInvalidateAllAttributesHook(const HookCall& call);
    [[nodiscard]] static HRESULT IviDriverNotSupportedHook(const HookCall& call);
    [[nodiscard]] static HRESULT IviDriverNotSupportedTextHook(const HookCall& call, BSTR* val);
    [[nodiscard]] static HRESULT IviDriverOperationGetNextCoercionRecordHook(const HookCall& call, BSTR* val);
    [[nodiscard]] static HRESULT IviComponentIdentityGetDescriptionHook(const HookCall& call, BSTR* val);
    [[nodiscard]] static HRESULT IviComponentIdentityGetRevisionHook(const HookCall& call, BSTR* val);
    [[nodiscard]] static HRESULT IviComponentIdentityGetVendorHook(const HookCall& call, BSTR* val);
    [[nodiscard]] static HRESULT IviDriverIdentityGetInstrumentManufacturerHook(const HookCall& call, BSTR* val);
    [[nodiscard]] static HRESULT IviDriverIdentityGetInstrumentModelHook(const HookCall& call, BSTR* val);
    [[nodiscard]] static HRESULT IviDriverIdentityGetInstrumentFirmwareRevisionHook(const HookCall& call, BSTR* val);
    [[nodiscard]] static HRESULT IviDriverIdentityGetIdentifierHook(const HookCall& call, BSTR* val);
    [[nodiscard]] static HRESULT IviDriverIdentityGetSupportedInstrumentModelsHook(const HookCall& call, BSTR* val);
    [[nodiscard]] static HRESULT IviDriverIdentityGetSpecificationMajorVersionHook(const HookCall& call, long* val);
    [[nodiscard]] static HRESULT IviDriverIdentityGetSpecificationMinorVersionHook(const HookCall& call, long* val);
    [[nodiscard]] static HRESULT IviDriverIdentityGetGroupCapabilitiesHook(const HookCall& call, BSTR* val);
    [[nodiscard]] static HRESULT IviDriverUtilityResetHook(const HookCall& call);
    [[nodiscard]] static HRESULT IviDriverUtilityResetWithDefaultsHook(const HookCall& call);
    [[nodiscard]] static HRESULT IviDriverUtilityDisableHook(const HookCall& call);
    [[nodiscard]] static HRESULT IviDriverUtilitySelfTestHook(const HookCall& call, long* result, BSTR* message);
    [[nodiscard]] static HRESULT IviDriverUtilityErrorQueryHook(const HookCall& call, long* code, BSTR* message);

    [[nodiscard]] HRESULT ResetForInitialize() override { return Reset(); }
    [[nodiscard]] HRESULT ResetInstrument();
    [[nodiscard]] HRESULT ConfigureInterface();

    std::unique_ptr<CZelkorACPwrErrorReporter> reporter_;
    ComPtr<IUnknown> marshaler_;   // the aggregated free-threaded marshaler
    UINT timerPeriod_ = 0;            // the multimedia timer period this object asked for
    bool familyPattern_ = false;      // the last identified model matched the family pattern
};

} // namespace zk
