// The driver COM class ZelkorACPwr: one object implements the root interface, the IVI inherent and
// class interfaces and every instrument-specific interface. A property that returns a child interface
// answers with another interface of the same object.
//
// The bodies of the class's own members (the IVI inherent interfaces and the root's child getters)
// are one line each in driver_object.cpp, beside their hooks: a unit that derives from the class
// (a test's scripted driver) then only refers to them instead of compiling them again.
//
// The interface list below is the one source of the class's bases, its interface map and its
// error-information answers. A layer that implements an interface's members replaces the bare
// interface in the list by its implementation (a class template over ZelkorACPwr that derives from
// the interface).
#pragma once
#include "avionics/avionics_interfaces.h"
#include "combase/error_info.h"
#include "combase/object.h"
#include "core/driver.h"
#include "core/frame.h"
#include "measure/measure_interfaces.h"
#include "measure/measurement_interfaces.h"
#include "module/inherent_rows.h"
#include "output/output_interfaces.h"
#include "phase/class_interfaces.h"
#include "system/system_interfaces.h"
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

// The class a layer implements an interface's members with (output/output_interfaces.h,
// system/system_interfaces.h, measure/, avionics/); the bare interface for the interfaces no layer implements yet.
template <class I>
struct BareInterface {
    using type = I;
};
template <class I>
BareInterface<I> ImplementationOf(I*);

#define ZK_AS_BASE(I) public decltype(ImplementationOf(static_cast<I*>(nullptr)))::type,

class ZelkorACPwr : public CDriver,
                    public com::SupportErrorInfoImpl<ZelkorACPwr>,
                    public com::ProvideClassInfo2Impl<&CLSID_ZelkorACPwr>,
                    public IZelkorACPwr,
                    public IIviDriverOperation,
                    public IIviDriverIdentity,
                    public IIviDriverUtility,
                    public IIviACPwr,
                    public IviACPwrOutputPhasesImpl<ZelkorACPwr>,
                    public IviACPwrArbWaveformImpl<ZelkorACPwr>,
                    public IviACPwrExternalSyncImpl<ZelkorACPwr>,
                    public IMeasurementHost,
                    ZK_INSTRUMENT_INTERFACES(ZK_AS_BASE)
                    public com::ObjectRoot {
public:
    static const com::InterfaceEntry* InterfaceMap();
    // The class factory's creation function (aggregation supported).
    static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) noexcept;

    HRESULT FinalConstruct();
    void FinalRelease();

    // ---- CNode / CDriver ----
    CriticalSection& NodeLock() noexcept override { return ObjectLock(); }
    const char* GetTypeName() const noexcept override { return "ZelkorACPwr"; }
    const RepCapDescriptor* const* GetChildRepCaps() const noexcept override;
    HRESULT OnInitialize() override;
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
    ZelkorACPwr() = default;
    ~ZelkorACPwr();

    // The driver's own identification: the framework's, with the model cleaned and the family pattern.
    HRESULT IdentifyInstrument() override;
    // The framework's open, then the serial set-up of a serial resource; a failed set-up closes the
    // session again.
    HRESULT OpenIoSession() override;
    // The instrument's settling waits (after "*RST", during the self test, before a measurement's
    // reading); tests count them instead.
    void Pause(DWORD milliseconds) override { Sleep(milliseconds); }

private:
    // The inherent members' own hooks (driver_object.cpp), each called by the frame with the driver
    // node and the member's arguments.
    static HRESULT InitializeHook(CNode& node, BSTR resourceName, VARIANT_BOOL idQuery, VARIANT_BOOL reset, BSTR optionString);
    static HRESULT InitializedHook(CNode& node, VARIANT_BOOL* val);
    static HRESULT CloseHook(CNode& node);
    static HRESULT LogicalNameHook(CNode& node, BSTR* val);
    static HRESULT IoResourceDescriptorHook(CNode& node, BSTR* val);
    static HRESULT GetCacheHook(CNode& node, VARIANT_BOOL* val);
    static HRESULT PutCacheHook(CNode& node, VARIANT_BOOL val);
    static HRESULT GetInterchangeCheckHook(CNode& node, VARIANT_BOOL* val);
    static HRESULT PutInterchangeCheckHook(CNode& node, VARIANT_BOOL val);
    static HRESULT GetQueryInstrumentStatusHook(CNode& node, VARIANT_BOOL* val);
    static HRESULT PutQueryInstrumentStatusHook(CNode& node, VARIANT_BOOL val);
    static HRESULT GetRangeCheckHook(CNode& node, VARIANT_BOOL* val);
    static HRESULT PutRangeCheckHook(CNode& node, VARIANT_BOOL val);
    static HRESULT GetRecordCoercionsHook(CNode& node, VARIANT_BOOL* val);
    static HRESULT PutRecordCoercionsHook(CNode& node, VARIANT_BOOL val);
    static HRESULT GetSimulateHook(CNode& node, VARIANT_BOOL* val);
    static HRESULT PutSimulateHook(CNode& node, VARIANT_BOOL val);
    static HRESULT DriverSetupHook(CNode& node, BSTR* val);
    static HRESULT InvalidateAllAttributesHook(CNode& node);
    static HRESULT NotSupportedHook(CNode& node);
    static HRESULT NotSupportedTextHook(CNode& node, BSTR* val);
    static HRESULT GetNextCoercionRecordHook(CNode& node, BSTR* val);
    static HRESULT DescriptionHook(CNode& node, BSTR* val);
    static HRESULT RevisionHook(CNode& node, BSTR* val);
    static HRESULT VendorHook(CNode& node, BSTR* val);
    static HRESULT InstrumentManufacturerHook(CNode& node, BSTR* val);
    static HRESULT InstrumentModelHook(CNode& node, BSTR* val);
    static HRESULT InstrumentFirmwareRevisionHook(CNode& node, BSTR* val);
    static HRESULT IdentifierHook(CNode& node, BSTR* val);
    static HRESULT SupportedInstrumentModelsHook(CNode& node, BSTR* val);
    static HRESULT SpecificationMajorVersionHook(CNode& node, long* val);
    static HRESULT SpecificationMinorVersionHook(CNode& node, long* val);
    static HRESULT GroupCapabilitiesHook(CNode& node, BSTR* val);
    static HRESULT ResetHook(CNode& node);
    static HRESULT ResetWithDefaultsHook(CNode& node);
    static HRESULT DisableHook(CNode& node);
    static HRESULT SelfTestHook(CNode& node, long* result, BSTR* message);
    static HRESULT ErrorQueryHook(CNode& node, long* code, BSTR* message);

    HRESULT ResetForInitialize() override { return Reset(); }
    HRESULT ResetInstrument();
    HRESULT ConfigureInterface();

    std::unique_ptr<CZelkorACPwrErrorReporter> reporter_;
    ComPtr<IUnknown> marshaler_;   // the aggregated free-threaded marshaler
    UINT timerPeriod_ = 0;            // the multimedia timer period this object asked for
    bool familyPattern_ = false;      // the last identified model matched the family pattern
};

#undef ZK_AS_BASE

// The member layers' classes over the driver class are compiled once, beside the driver class
// (driver_output_members.cpp, driver_layer_members.cpp); a unit that derives from the driver class refers to them
// instead of compiling them again.
extern template class OutputImpl<ZelkorACPwr>;
extern template class OutputCurrentImpl<ZelkorACPwr>;
extern template class OutputFrequencyImpl<ZelkorACPwr>;
extern template class OutputPhaseImpl<ZelkorACPwr>;
extern template class OutputPulseImpl<ZelkorACPwr>;
extern template class OutputVoltageImpl<ZelkorACPwr>;
extern template class OutputImpedanceImpl<ZelkorACPwr>;
extern template class OutputInterharmonicsImpl<ZelkorACPwr>;
extern template class OutputListImpl<ZelkorACPwr>;
extern template class OutputWaveformImpl<ZelkorACPwr>;
extern template class OutputWaveformArbitraryImpl<ZelkorACPwr>;
extern template class SystemImpl<ZelkorACPwr>;
extern template class InstrumentImpl<ZelkorACPwr>;
extern template class LimitsImpl<ZelkorACPwr>;
extern template class PowerOnSetupImpl<ZelkorACPwr>;
extern template class DisplayImpl<ZelkorACPwr>;
extern template class CalibrationImpl<ZelkorACPwr>;
extern template class MeasurementImpl<ZelkorACPwr>;
extern template class MeasurementHarmonicsImpl<ZelkorACPwr>;
extern template class MeasurementArrayImpl<ZelkorACPwr>;
extern template class WattHourMeterImpl<ZelkorACPwr>;
extern template class StatusImpl<ZelkorACPwr>;
extern template class StatusOperationImpl<ZelkorACPwr>;
extern template class StatusQuestionableImpl<ZelkorACPwr>;
extern template class StatusQuestionablePhaseSpecificImpl<ZelkorACPwr>;
extern template class StatusStandardEventImpl<ZelkorACPwr>;
extern template class StatusStatusByteImpl<ZelkorACPwr>;
extern template class TriggerImpl<ZelkorACPwr>;
extern template class TriggerTransientImpl<ZelkorACPwr>;
extern template class TriggerSynchronousImpl<ZelkorACPwr>;
extern template class TriggerAcquisitionImpl<ZelkorACPwr>;
extern template class DO160Impl<ZelkorACPwr>;
extern template class DO160NormalImpl<ZelkorACPwr>;
extern template class DO160EmergencyImpl<ZelkorACPwr>;
extern template class DO160AbnormalImpl<ZelkorACPwr>;
extern template class MIL704Impl<ZelkorACPwr>;
extern template class MIL704SteadyStateImpl<ZelkorACPwr>;
extern template class MIL704TransientImpl<ZelkorACPwr>;
extern template class MIL704AbnormalImpl<ZelkorACPwr>;
extern template class MIL704EmergencyImpl<ZelkorACPwr>;
extern template class MS704Impl<ZelkorACPwr>;
extern template class MS704SteadyStateImpl<ZelkorACPwr>;
extern template class MS704AbnormalImpl<ZelkorACPwr>;
extern template class MS704EmergencyImpl<ZelkorACPwr>;
extern template class MS704PowerFailImpl<ZelkorACPwr>;
extern template class MS704TransferImpl<ZelkorACPwr>;
extern template class IviACPwrOutputPhasesImpl<ZelkorACPwr>;
extern template class IviACPwrArbWaveformImpl<ZelkorACPwr>;
extern template class IviACPwrExternalSyncImpl<ZelkorACPwr>;

} // namespace zk
