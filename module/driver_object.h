// The driver COM class ZelkorACPwr: one object implements the root interface, the IVI inherent and
// class interfaces and every instrument-specific interface. A property that returns a child interface
// answers with another interface of the same object.
//
// The interface list below is the one source of the class's bases, its interface map and its
// error-information answers. A layer that implements an interface's members replaces the bare
// interface in the list by its implementation (a class template over ZelkorACPwr that derives from
// the interface).
#pragma once
#include "combase/error_info.h"
#include "combase/object.h"
#include "core/driver.h"
#include "core/frame.h"
#include "module/inherent_rows.h"
#include "output/output_interfaces.h"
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

// The class a layer implements an interface's members with (see output/output_interfaces.h); the
// bare interface for the interfaces no layer implements yet.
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
                    public IIviACPwrOutputPhases,
                    public IIviACPwrArbWaveform,
                    public IIviACPwrExternalSync,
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
    bool MatchedFamilyPattern() const noexcept { return familyPattern_; }

    // ---- IIviDriver (also the first members of IZelkorACPwr and IIviACPwr) ----
    STDMETHODIMP get_DriverOperation(IIviDriverOperation** val) override { return Frame::Child(*this, rows::DriverOperation, IID_IIviDriverOperation, val); }
    STDMETHODIMP get_Identity(IIviDriverIdentity** val) override { return Frame::Child(*this, rows::Identity, IID_IIviDriverIdentity, val); }
    STDMETHODIMP get_Utility(IIviDriverUtility** val) override { return Frame::Child(*this, rows::Utility, IID_IIviDriverUtility, val); }
    STDMETHODIMP Initialize(BSTR ResourceName, VARIANT_BOOL IdQuery, VARIANT_BOOL Reset, BSTR OptionString) override { return Frame::Call(*this, rows::Initialize, [&] { return InitializeSession(ResourceName, IdQuery, Reset, OptionString); }, Arg("ResourceName", ResourceName), Arg("IdQuery", IdQuery), Arg("Reset", Reset), Arg("OptionString", OptionString)); }
    STDMETHODIMP get_Initialized(VARIANT_BOOL* val) override { return Frame::Get(*this, rows::Initialized, val, [&] { return Bool(val, IsInitialized()); }); }
    STDMETHODIMP Close() override { return Frame::Call(*this, rows::Close, [&] { return CloseSession(); }); }

    // ---- IZelkorACPwr ----
    STDMETHODIMP get_Display(IZelkorACPwrDisplay** val) override { return Frame::Child(*this, rows::Display, IID_IZelkorACPwrDisplay, val); }
    STDMETHODIMP get_System(IZelkorACPwrSystem** val) override { return Frame::Child(*this, rows::System, IID_IZelkorACPwrSystem, val); }
    STDMETHODIMP get_Instrument(IZelkorACPwrInstrument** val) override { return Frame::Child(*this, rows::Instrument, IID_IZelkorACPwrInstrument, val); }
    STDMETHODIMP get_Limits(IZelkorACPwrLimits** val) override { return Frame::Child(*this, rows::Limits, IID_IZelkorACPwrLimits, val); }
    STDMETHODIMP get_WattHourMeter(IZelkorACPwrWattHourMeter** val) override { return Frame::Child(*this, rows::WattHourMeter, IID_IZelkorACPwrWattHourMeter, val); }
    STDMETHODIMP get_Measurement(IZelkorACPwrMeasurement** val) override { return Frame::Child(*this, rows::Measurement, IID_IZelkorACPwrMeasurement, val); }
    STDMETHODIMP get_Calibration(IZelkorACPwrCalibration** val) override { return Frame::Child(*this, rows::Calibration, IID_IZelkorACPwrCalibration, val); }
    STDMETHODIMP get_Output(IZelkorACPwrOutput** val) override { return Frame::Child(*this, rows::Output, IID_IZelkorACPwrOutput, val); }
    STDMETHODIMP get_Status(IZelkorACPwrStatus** val) override { return Frame::Child(*this, rows::Status, IID_IZelkorACPwrStatus, val); }
    STDMETHODIMP get_Trigger(IZelkorACPwrTrigger** val) override { return Frame::Child(*this, rows::Trigger, IID_IZelkorACPwrTrigger, val); }
    STDMETHODIMP get_DO160(IZelkorACPwrDO160** val) override { return Frame::Child(*this, rows::DO160, IID_IZelkorACPwrDO160, val); }
    STDMETHODIMP get_MIL704(IZelkorACPwrMIL704** val) override { return Frame::Child(*this, rows::MIL704, IID_IZelkorACPwrMIL704, val); }
    STDMETHODIMP get_MS704(IZelkorACPwrMS704** val) override { return Frame::Child(*this, rows::MS704, IID_IZelkorACPwrMS704, val); }

    // ---- IIviACPwr ----
    STDMETHODIMP get_OutputPhases(IIviACPwrOutputPhases** val) override { return Frame::Child(*this, rows::OutputPhases, IID_IIviACPwrOutputPhases, val); }
    STDMETHODIMP get_ArbWaveform(IIviACPwrArbWaveform** val) override { return Frame::Child(*this, rows::ArbWaveform, IID_IIviACPwrArbWaveform, val); }

    // ---- IIviDriverOperation ----
    STDMETHODIMP get_LogicalName(BSTR* val) override { return Frame::Get(*this, rows::LogicalName, val, [&] { return Text(val, LogicalName()); }); }
    STDMETHODIMP get_IoResourceDescriptor(BSTR* val) override { return Frame::Get(*this, rows::IoResourceDescriptor, val, [&] { return Text(val, ResourceDescriptor()); }); }
    STDMETHODIMP get_Cache(VARIANT_BOOL* val) override { return Frame::Get(*this, rows::GetCache, val, [&] { return Bool(val, Options().cache); }); }
    STDMETHODIMP put_Cache(VARIANT_BOOL val) override { return Frame::Put(*this, rows::PutCache, val, [&] { return PutCacheHook(val); }); }
    STDMETHODIMP get_InterchangeCheck(VARIANT_BOOL* val) override { return Frame::Get(*this, rows::GetInterchangeCheck, val, [&] { return Bool(val, Options().interchangeCheck); }); }
    STDMETHODIMP put_InterchangeCheck(VARIANT_BOOL val) override { return Frame::Put(*this, rows::PutInterchangeCheck, val, [&] { return PutInterchangeCheckHook(val); }); }
    STDMETHODIMP get_QueryInstrumentStatus(VARIANT_BOOL* val) override { return Frame::Get(*this, rows::GetQueryInstrumentStatus, val, [&] { return Bool(val, Options().queryInstrumentStatus); }); }
    STDMETHODIMP put_QueryInstrumentStatus(VARIANT_BOOL val) override { return Frame::Put(*this, rows::PutQueryInstrumentStatus, val, [&] { return PutQueryInstrumentStatusHook(val); }); }
    STDMETHODIMP get_RangeCheck(VARIANT_BOOL* val) override { return Frame::Get(*this, rows::GetRangeCheck, val, [&] { return Bool(val, Options().rangeCheck); }); }
    STDMETHODIMP put_RangeCheck(VARIANT_BOOL val) override { return Frame::Put(*this, rows::PutRangeCheck, val, [&] { return Store(&OptionFlags::rangeCheck, val); }); }
    STDMETHODIMP get_RecordCoercions(VARIANT_BOOL* val) override { return Frame::Get(*this, rows::GetRecordCoercions, val, [&] { return Bool(val, Options().recordCoercions); }); }
    STDMETHODIMP put_RecordCoercions(VARIANT_BOOL val) override { return Frame::Put(*this, rows::PutRecordCoercions, val, [&] { return Store(&OptionFlags::recordCoercions, val); }); }
    STDMETHODIMP get_Simulate(VARIANT_BOOL* val) override { return Frame::Get(*this, rows::GetSimulate, val, [&] { return Bool(val, Options().simulate); }); }
    STDMETHODIMP put_Simulate(VARIANT_BOOL val) override { return Frame::Put(*this, rows::PutSimulate, val, [&] { return PutSimulateHook(val); }); }
    STDMETHODIMP get_DriverSetup(BSTR* val) override { return Frame::Get(*this, rows::DriverSetup, val, [&] { return Text(val, DriverSetup()); }); }
    STDMETHODIMP InvalidateAllAttributes() override { return Frame::Call(*this, rows::InvalidateAllAttributes, [&] { InvalidateCacheTree(); return S_OK; }); }
    STDMETHODIMP ClearInterchangeWarnings() override { return Frame::Call(*this, rows::ClearInterchangeWarnings, [&] { return NotSupported("ClearInterchangeWarnings"); }); }
    STDMETHODIMP GetNextInterchangeWarning(BSTR* pbstrWarning) override { return Frame::Get(*this, rows::GetNextInterchangeWarning, pbstrWarning, [&] { return NotSupported("GetNextInterchangeWarning"); }); }
    STDMETHODIMP ResetInterchangeCheck() override { return Frame::Call(*this, rows::ResetInterchangeCheck, [&] { return NotSupported("ResetInterchangeCheck"); }); }
    STDMETHODIMP GetNextCoercionRecord(BSTR* val) override { return Frame::Get(*this, rows::GetNextCoercionRecord, val, [&] { return Text(val, CStrA()); }); }

    // ---- IIviComponentIdentity / IIviDriverIdentity ----
    STDMETHODIMP get_Description(BSTR* val) override { return Frame::Get(*this, rows::Description, val, [&] { return Text(val, identity_.description + " [Compiled for 64-bit.]"); }); }
    STDMETHODIMP get_Revision(BSTR* val) override { return Frame::Get(*this, rows::Revision, val, [&] { return Text(val, identity_.revision); }); }
    STDMETHODIMP get_Vendor(BSTR* val) override { return Frame::Get(*this, rows::Vendor, val, [&] { return Text(val, identity_.vendor); }); }
    STDMETHODIMP get_InstrumentManufacturer(BSTR* val) override { return Frame::Get(*this, rows::InstrumentManufacturer, val, [&] { return Text(val, Options().simulate ? identity_.vendor : Manufacturer()); }); }
    STDMETHODIMP get_InstrumentModel(BSTR* val) override { return Frame::Get(*this, rows::InstrumentModel, val, [&] { return Text(val, Model()); }); }
    STDMETHODIMP get_InstrumentFirmwareRevision(BSTR* val) override { return Frame::Get(*this, rows::InstrumentFirmwareRevision, val, [&] { return Text(val, Options().simulate ? CStrA("Sim") + identity_.revision.view() : FirmwareRevision()); }); }
    STDMETHODIMP get_Identifier(BSTR* val) override { return Frame::Get(*this, rows::Identifier, val, [&] { return Text(val, identity_.identifier); }); }
    STDMETHODIMP get_SupportedInstrumentModels(BSTR* val) override { return Frame::Get(*this, rows::SupportedInstrumentModels, val, [&] { return Text(val, identity_.supportedInstrumentModels); }); }
    STDMETHODIMP get_SpecificationMajorVersion(long* val) override { return Frame::Get(*this, rows::SpecificationMajorVersion, val, [&] { *val = identity_.specificationMajorVersion; return S_OK; }); }
    STDMETHODIMP get_SpecificationMinorVersion(long* val) override { return Frame::Get(*this, rows::SpecificationMinorVersion, val, [&] { *val = identity_.specificationMinorVersion; return S_OK; }); }
    STDMETHODIMP get_GroupCapabilities(BSTR* val) override { return Frame::Get(*this, rows::GroupCapabilities, val, [&] { return Text(val, identity_.groupCapabilities); }); }

    // ---- IIviDriverUtility ----
    STDMETHODIMP Reset() override { return Frame::Call(*this, rows::Reset, [&] { return ResetHook(); }); }
    STDMETHODIMP ResetWithDefaults() override { return Frame::Call(*this, rows::ResetWithDefaults, [&] { return ResetWithDefaultsHook(); }); }
    STDMETHODIMP Disable() override { return Frame::Call(*this, rows::Disable, [&] { return DisableHook(); }); }
    STDMETHODIMP SelfTest(long* TestResult, BSTR* TestMessage) override { return Frame::Call(*this, rows::SelfTest, [&] { return SelfTestHook(TestResult, TestMessage); }, Arg("TestResult", TestResult), Arg("TestMessage", TestMessage)); }
    STDMETHODIMP ErrorQuery(long* ErrorCode, BSTR* ErrorMessage) override { return Frame::Call(*this, rows::ErrorQuery, [&] { return ErrorQueryHook(ErrorCode, ErrorMessage); }, Arg("ErrorCode", ErrorCode), Arg("ErrorMessage", ErrorMessage)); }
    STDMETHODIMP LockObject() override { return Frame::Call(*this, rows::LockObject, [&] { return NotSupported("LockObject"); }); }
    STDMETHODIMP UnlockObject() override { return Frame::Call(*this, rows::UnlockObject, [&] { return NotSupported("UnlockObject"); }); }

protected:
    ZelkorACPwr() = default;
    ~ZelkorACPwr();

    // The driver's own identification: the framework's, with the model cleaned and the family pattern.
    HRESULT IdentifyInstrument() override;
    // The framework's open, then the serial set-up of a serial resource; a failed set-up closes the
    // session again.
    HRESULT OpenIoSession() override;
    // The instrument's settling waits (after "*RST", during the self test); tests count them instead.
    virtual void Pause(DWORD milliseconds) { Sleep(milliseconds); }

private:
    // A new BSTR of the text; a string that cannot be allocated gives E_OUTOFMEMORY.
    static HRESULT Text(BSTR* val, const CStrA& text) { return BstrFromA(text.view(), val); }
    static HRESULT Bool(VARIANT_BOOL* val, bool b) { *val = b ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
    HRESULT Store(bool OptionFlags::*flag, VARIANT_BOOL val) { MutableOptions().*flag = val != VARIANT_FALSE; return S_OK; }
    HRESULT NotSupported(const char* method) { return Reporter().ReportMethodNotSupported(method, CStrA()); }
    HRESULT PutCacheHook(VARIANT_BOOL val);
    HRESULT PutInterchangeCheckHook(VARIANT_BOOL val);
    HRESULT PutQueryInstrumentStatusHook(VARIANT_BOOL val);
    HRESULT PutSimulateHook(VARIANT_BOOL val);
    HRESULT ResetForInitialize() override { return Reset(); }
    HRESULT ResetHook();
    HRESULT ResetWithDefaultsHook();
    HRESULT ResetInstrument();
    HRESULT DisableHook();
    HRESULT ConfigureInterface();
    HRESULT SelfTestHook(long* result, BSTR* message);
    HRESULT ErrorQueryHook(long* code, BSTR* message);

    std::unique_ptr<CZelkorACPwrErrorReporter> reporter_;
    IUnknown* marshaler_ = nullptr;   // the aggregated free-threaded marshaler
    UINT timerPeriod_ = 0;            // the multimedia timer period this object asked for
    bool familyPattern_ = false;      // the last identified model matched the family pattern
};

#undef ZK_AS_BASE

} // namespace zk
