#include "module/driver_object.h"
#include "module/driver_factory.h"
#include "module/phase_class.h"
#include "core/serial_setup.h"
#include "io/visacom_session.h"
#include "ZelkorACPwr/classes.h"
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
#include <mmsystem.h>
#include <utility>

namespace zk {

#define ZK_DRIVER_ENTRY(I) {&IID_##I, com::InterfaceEntry::Offset, com::InterfaceOffset<ZelkorACPwr, I>()},

const com::InterfaceEntry* ZelkorACPwr::InterfaceMap()
{
    using E = com::InterfaceEntry;
    using com::InterfaceOffset;
    static const E map[] = {
        {&IID_ISupportErrorInfo, E::Offset, InterfaceOffset<ZelkorACPwr, ISupportErrorInfo>()},
        {&IID_IProvideClassInfo, E::Offset, InterfaceOffset<ZelkorACPwr, IProvideClassInfo, IProvideClassInfo2>()},
        {&IID_IProvideClassInfo2, E::Offset, InterfaceOffset<ZelkorACPwr, IProvideClassInfo2>()},
        {&IID_IZelkorACPwr, E::Offset, InterfaceOffset<ZelkorACPwr, IZelkorACPwr>()},
        {&IID_IIviDriver, E::Offset, InterfaceOffset<ZelkorACPwr, IIviDriver, IZelkorACPwr>()},
        {&IID_IIviDriverOperation, E::Offset, InterfaceOffset<ZelkorACPwr, IIviDriverOperation>()},
        {&IID_IIviDriverIdentity, E::Offset, InterfaceOffset<ZelkorACPwr, IIviDriverIdentity>()},
        {&IID_IIviComponentIdentity, E::Offset, InterfaceOffset<ZelkorACPwr, IIviComponentIdentity, IIviDriverIdentity>()},
        {&IID_IIviDriverUtility, E::Offset, InterfaceOffset<ZelkorACPwr, IIviDriverUtility>()},
        {&IID_IIviACPwr, E::Offset, InterfaceOffset<ZelkorACPwr, IIviACPwr>()},
        {&IID_IIviACPwrOutputPhases, E::Offset, InterfaceOffset<ZelkorACPwr, IIviACPwrOutputPhases>()},
        {&IID_IIviACPwrArbWaveform, E::Offset, InterfaceOffset<ZelkorACPwr, IIviACPwrArbWaveform>()},
        {&IID_IIviACPwrExternalSync, E::Offset, InterfaceOffset<ZelkorACPwr, IIviACPwrExternalSync>()},
        ZK_INSTRUMENT_INTERFACES(ZK_DRIVER_ENTRY)
        {&IID_IMarshal, E::Delegate, com::MemberOffset<ZelkorACPwr>(&ZelkorACPwr::marshaler_)},
        {},
    };
    return map;
}

#undef ZK_DRIVER_ENTRY

HRESULT ZelkorACPwr::CreateInstance(IUnknown* outer, REFIID iid, void** out) noexcept
{
    return com::CreateAggregatable<ZelkorACPwr>(outer, iid, out);
}

ZelkorACPwr::ZelkorACPwr()
    : IviACPwrOutputPhasesImpl(this),
      IviACPwrArbWaveformImpl(this),
      IviACPwrExternalSyncImpl(this),
      DisplayImpl(this),
      SystemImpl(this),
      InstrumentImpl(this),
      LimitsImpl(this),
      WattHourMeterImpl(this),
      MeasurementImpl(this),
      CalibrationImpl(this),
      MeasurementArrayImpl(this),
      MeasurementHarmonicsImpl(this),
      OutputImpl(this),
      OutputCurrentImpl(this),
      OutputFrequencyImpl(this),
      OutputWaveformImpl(this),
      OutputPhaseImpl(this),
      OutputWaveformArbitraryImpl(this),
      OutputPulseImpl(this),
      OutputVoltageImpl(this),
      OutputListImpl(this),
      StatusImpl(this),
      StatusOperationImpl(this),
      StatusQuestionableImpl(this),
      StatusStandardEventImpl(this),
      StatusStatusByteImpl(this),
      StatusQuestionablePhaseSpecificImpl(this),
      TriggerImpl(this),
      TriggerTransientImpl(this),
      TriggerSynchronousImpl(this),
      TriggerAcquisitionImpl(this),
      DO160Impl(this),
      DO160NormalImpl(this),
      DO160EmergencyImpl(this),
      DO160AbnormalImpl(this),
      MIL704Impl(this),
      MIL704SteadyStateImpl(this),
      MIL704TransientImpl(this),
      MIL704AbnormalImpl(this),
      MIL704EmergencyImpl(this),
      MS704Impl(this),
      MS704SteadyStateImpl(this),
      MS704AbnormalImpl(this),
      MS704EmergencyImpl(this),
      MS704PowerFailImpl(this),
      MS704TransferImpl(this),
      OutputImpedanceImpl(this),
      PowerOnSetupImpl(this),
      OutputInterharmonicsImpl(this)
{
}

ZelkorACPwr::~ZelkorACPwr() = default;

HRESULT ZelkorACPwr::FinalConstruct()
{
    identity_ = MakeZelkorIdentity();
    reporter_ = std::make_unique<CZelkorACPwrErrorReporter>(CLSID_ZelkorACPwr, this);
    // Instrument timing (settling waits) needs the finest timer period the system offers.
    TIMECAPS caps;
    if (timeGetDevCaps(&caps, sizeof caps) != MMSYSERR_NOERROR) return E_UNEXPECTED;
    UINT period = caps.wPeriodMin < 1 ? 1 : caps.wPeriodMin;
    if (period > caps.wPeriodMax) period = caps.wPeriodMax;
    if (timeBeginPeriod(period) != TIMERR_NOERROR) return E_UNEXPECTED;
    timerPeriod_ = period;
    IUnknown* controlling = OuterUnknown() ? OuterUnknown() : static_cast<IZelkorACPwr*>(this);
    return CoCreateFreeThreadedMarshaler(controlling, marshaler_.put());
}

void ZelkorACPwr::FinalRelease()
{
    // A driver released without Close frees its phases and its session here.
    ShutDown();
    marshaler_.reset();
    // Each object's request for a finer timer ends with the object, so none outlives its driver.
    if (timerPeriod_) timeEndPeriod(timerPeriod_);
    timerPeriod_ = 0;
}

const RepCapDescriptor* const* ZelkorACPwr::GetChildRepCaps() const noexcept
{
    static const RepCapDescriptor* const caps[] = {&kOutputPhaseRepCap, nullptr};
    return caps;
}

HRESULT ZelkorACPwr::OnInitialize()
{
    // A frequency mode that is Sense already counts as locked once the settling time has passed.
    StartExternalSyncClock();
    const CStrA phases = GetDriverSetupOption("NumPhases");
    if (phases.empty()) return S_OK;
    const long n = LeadingInteger(phases.view());
    // The refused value is the insert, as for every other option value; the detail says what is taken.
    if (n != 1 && n != 3)
        return Reporter().ReportBadOptionValue(phases.c_str(), CStrA("NumPhases takes 1 (single-phase) or 3 (three-phase), "
                                                                     "written NumPhases=3 or NumPhases:3."));
    const auto mode = n == 1 ? ZelkorACPwrInstrumentModeSinglePhase : ZelkorACPwrInstrumentModeThreePhase;
    // Through the instrument interface's own member: its whole frame, so simulating only stores it.
    return static_cast<IZelkorACPwrInstrument*>(this)->put_Mode(mode);
}

// ---- the inherent members' own hooks ----

namespace {

ZelkorACPwr& Self(const HookCall& call) noexcept { return static_cast<ZelkorACPwr&>(call.driver); }

// A new BSTR of the text; a string that cannot be allocated gives E_OUTOFMEMORY.
HRESULT Text(BSTR* val, const CStrA& text) { return BstrFromA(text.view(), val); }
HRESULT Bool(VARIANT_BOOL* val, bool b)
{
    *val = b ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

} // namespace

HRESULT ZelkorACPwr::IviDriverInitializeHook(const HookCall& call, BSTR resourceName, VARIANT_BOOL idQuery, VARIANT_BOOL reset, BSTR optionString)
{
    return Self(call).InitializeSession(resourceName, idQuery, reset, optionString);
}

HRESULT ZelkorACPwr::IviDriverGetInitializedHook(const HookCall& call, VARIANT_BOOL* val) { return Bool(val, Self(call).IsInitialized()); }
HRESULT ZelkorACPwr::IviDriverCloseHook(const HookCall& call) { return Self(call).CloseSession(); }
HRESULT ZelkorACPwr::IviDriverOperationGetLogicalNameHook(const HookCall& call, BSTR* val) { return Text(val, Self(call).LogicalName()); }
HRESULT ZelkorACPwr::IviDriverOperationGetIoResourceDescriptorHook(const HookCall& call, BSTR* val) { return Text(val, Self(call).ResourceDescriptor()); }
HRESULT ZelkorACPwr::IviDriverOperationGetDriverSetupHook(const HookCall& call, BSTR* val) { return Text(val, Self(call).DriverSetup()); }
HRESULT ZelkorACPwr::IviDriverOperationGetCacheHook(const HookCall& call, VARIANT_BOOL* val) { return Bool(val, Self(call).Options().cache); }
HRESULT ZelkorACPwr::IviDriverOperationGetInterchangeCheckHook(const HookCall& call, VARIANT_BOOL* val) { return Bool(val, Self(call).Options().interchangeCheck); }
HRESULT ZelkorACPwr::IviDriverOperationGetQueryInstrumentStatusHook(const HookCall& call, VARIANT_BOOL* val) { return Bool(val, Self(call).Options().queryInstrumentStatus); }
HRESULT ZelkorACPwr::IviDriverOperationGetRangeCheckHook(const HookCall& call, VARIANT_BOOL* val) { return Bool(val, Self(call).Options().rangeCheck); }
HRESULT ZelkorACPwr::IviDriverOperationGetRecordCoercionsHook(const HookCall& call, VARIANT_BOOL* val) { return Bool(val, Self(call).Options().recordCoercions); }
HRESULT ZelkorACPwr::IviDriverOperationGetSimulateHook(const HookCall& call, VARIANT_BOOL* val) { return Bool(val, Self(call).Options().simulate); }

HRESULT ZelkorACPwr::IviDriverOperationPutRangeCheckHook(const HookCall& call, VARIANT_BOOL val)
{
    Self(call).MutableOptions().rangeCheck = val != VARIANT_FALSE;
    return S_OK;
}

HRESULT ZelkorACPwr::IviDriverOperationPutRecordCoercionsHook(const HookCall& call, VARIANT_BOOL val)
{
    Self(call).MutableOptions().recordCoercions = val != VARIANT_FALSE;
    return S_OK;
}

HRESULT ZelkorACPwr::IviDriverOperationPutCacheHook(const HookCall& call, VARIANT_BOOL val)
{
    ZelkorACPwr& d = Self(call);
    d.MutableOptions().cache = val != VARIANT_FALSE;
    if (val == VARIANT_FALSE) d.InvalidateCacheTree();
    return S_OK;
}

HRESULT ZelkorACPwr::IviDriverOperationPutInterchangeCheckHook(const HookCall& call, VARIANT_BOOL val)
{
    ZelkorACPwr& d = Self(call);
    if (val != VARIANT_FALSE && !d.identity_.interchangeCheckSupported)
        return d.Reporter().ReportValueNotSupported("VARIANT_TRUE", "val", "put_InterchangeCheck", CStrA());
    d.MutableOptions().interchangeCheck = val != VARIANT_FALSE;
    return S_OK;
}

HRESULT ZelkorACPwr::IviDriverOperationPutQueryInstrumentStatusHook(const HookCall& call, VARIANT_BOOL val)
{
    ZelkorACPwr& d = Self(call);
    d.MutableOptions().queryInstrumentStatus = val != VARIANT_FALSE;
    if (val != VARIANT_FALSE && !d.Options().simulate) return d.SendCommand("*CLS");
    return S_OK;
}

HRESULT ZelkorACPwr::IviDriverOperationPutSimulateHook(const HookCall& call, VARIANT_BOOL val)
{
    ZelkorACPwr& d = Self(call);
    if (d.InitialOptions().simulate && val == VARIANT_FALSE) return d.Reporter().ReportCannotChangeSimulationState(CStrA());
    d.MutableOptions().simulate = val != VARIANT_FALSE;
    return S_OK;
}

HRESULT ZelkorACPwr::IviDriverOperationInvalidateAllAttributesHook(const HookCall& call)
{
    call.node.InvalidateCacheTree();
    return S_OK;
}

// Interchange checking and locks spanning several calls are not supported; the report names the
// running member.
HRESULT ZelkorACPwr::IviDriverNotSupportedHook(const HookCall& call) { return Self(call).Reporter().ReportCurrentMethodNotSupported(CStrA()); }
HRESULT ZelkorACPwr::IviDriverNotSupportedTextHook(const HookCall& call, BSTR*) { return IviDriverNotSupportedHook(call); }

// RecordCoercions keeps no records: the driver coerces no value.
HRESULT ZelkorACPwr::IviDriverOperationGetNextCoercionRecordHook(const HookCall&, BSTR* val) { return Text(val, CStrA()); }

HRESULT ZelkorACPwr::IviComponentIdentityGetDescriptionHook(const HookCall& call, BSTR* val) { return Text(val, Self(call).identity_.description + " [Compiled for 64-bit.]"); }
HRESULT ZelkorACPwr::IviComponentIdentityGetRevisionHook(const HookCall& call, BSTR* val) { return Text(val, Self(call).identity_.revision); }
HRESULT ZelkorACPwr::IviComponentIdentityGetVendorHook(const HookCall& call, BSTR* val) { return Text(val, Self(call).identity_.vendor); }
HRESULT ZelkorACPwr::IviDriverIdentityGetIdentifierHook(const HookCall& call, BSTR* val) { return Text(val, Self(call).identity_.identifier); }
HRESULT ZelkorACPwr::IviDriverIdentityGetSupportedInstrumentModelsHook(const HookCall& call, BSTR* val) { return Text(val, Self(call).identity_.supportedInstrumentModels); }
HRESULT ZelkorACPwr::IviDriverIdentityGetGroupCapabilitiesHook(const HookCall& call, BSTR* val) { return Text(val, Self(call).identity_.groupCapabilities); }
HRESULT ZelkorACPwr::IviDriverIdentityGetInstrumentModelHook(const HookCall& call, BSTR* val) { return Text(val, Self(call).Model()); }

HRESULT ZelkorACPwr::IviDriverIdentityGetSpecificationMajorVersionHook(const HookCall& call, long* val)
{
    *val = Self(call).identity_.specificationMajorVersion;
    return S_OK;
}

HRESULT ZelkorACPwr::IviDriverIdentityGetSpecificationMinorVersionHook(const HookCall& call, long* val)
{
    *val = Self(call).identity_.specificationMinorVersion;
    return S_OK;
}

// While simulating the instrument is the driver's own: its manufacturer is the vendor and its
// firmware "Sim" and the driver's revision.
HRESULT ZelkorACPwr::IviDriverIdentityGetInstrumentManufacturerHook(const HookCall& call, BSTR* val)
{
    ZelkorACPwr& d = Self(call);
    return Text(val, d.Options().simulate ? d.identity_.vendor : d.Manufacturer());
}

HRESULT ZelkorACPwr::IviDriverIdentityGetInstrumentFirmwareRevisionHook(const HookCall& call, BSTR* val)
{
    ZelkorACPwr& d = Self(call);
    return Text(val, d.Options().simulate ? CStrA("Sim") + d.identity_.revision.view() : d.FirmwareRevision());
}

HRESULT ZelkorACPwr::IdentifyInstrument()
{
    familyPattern_ = false;
    if (Options().simulate) return S_OK;
    CStrA reply;
    RETURN_IF_FAILED(QueryIdentity(reply));
    IdentificationFields fields = SplitIdentification(reply.view());
    fields.model = CleanModel(fields.model.view());
    familyPattern_ = MatchesFamilyPattern(fields.model.view());
    SetIdentification(reply, fields);
    return S_OK;
}

HRESULT ZelkorACPwr::OpenIoSession()
{
    RETURN_IF_FAILED(CDriver::OpenIoSession());
    if (Options().simulate) return S_OK;
    const HRESULT hr = ConfigureInterface();
    if (FAILED(hr)) CloseIoSession();
    return hr;
}

HRESULT ZelkorACPwr::ConfigureInterface()
{
    VisaInterfaceType type = kVisaIntfOther;
    RETURN_IF_FAILED(VisaSession().GetSessionInfo()->GetInterfaceType(&type));
    if (type != kVisaIntfSerial) return S_OK;
    // Not yet initialized here: the node accessor would answer empty, so the map is read directly.
    const CStrA setting = LookupDriverSetupOption("BaudRate");
    long baudRate = 0;
    RETURN_IF_FAILED(SerialBaudRate(setting.view(), Reporter(), &baudRate));
    ComPtr<IVisaSession> session;
    RETURN_IF_FAILED(VisaSession().GetDirectIo()->GetIVisaSessionPointer(session.put()));
    return ConfigureSerialPort(session.get(), baudRate);
}

HRESULT ZelkorACPwr::ResetInstrument()
{
    RETURN_IF_FAILED(Io().WriteString("*RST", true, kKeepTimeout));
    Pause(500);
    // Only the completion matters; the value "*OPC?" answers is not examined.
    long complete = 0;
    return Io().QueryNumber("*OPC?", &complete, true, identity_.resetTimeout);
}

HRESULT ZelkorACPwr::IviDriverUtilityResetHook(const HookCall& call)
{
    ZelkorACPwr& d = Self(call);
    const HRESULT hr = d.Options().simulate ? S_OK : d.ResetInstrument();
    // Whatever the instrument did, the driver forgets what it knew of its settings.
    d.NotifyResetTree();
    d.InvalidateCacheTree();
    return hr;
}

HRESULT ZelkorACPwr::IviDriverUtilityDisableHook(const HookCall& call)
{
    ZelkorACPwr& d = Self(call);
    return d.Options().simulate ? S_OK : d.ResetInstrument();
}

HRESULT ZelkorACPwr::IviDriverUtilityResetWithDefaultsHook(const HookCall& call)
{
    ZelkorACPwr& d = Self(call);
    RETURN_IF_FAILED(d.Reset());
    // Back to the options of the last Initialize, each through its own member.
    const OptionFlags initial = d.InitialOptions();
    auto b = [](bool v) { return v ? VARIANT_TRUE : VARIANT_FALSE; };
    RETURN_IF_FAILED(d.put_Cache(b(initial.cache)));
    RETURN_IF_FAILED(d.put_InterchangeCheck(b(initial.interchangeCheck)));
    RETURN_IF_FAILED(d.put_QueryInstrumentStatus(b(initial.queryInstrumentStatus)));
    RETURN_IF_FAILED(d.put_RangeCheck(b(initial.rangeCheck)));
    RETURN_IF_FAILED(d.put_RecordCoercions(b(initial.recordCoercions)));
    return d.put_Simulate(b(initial.simulate));
}

// Both values are in-out: the frame has checked the pointers; the caller's old text is freed here.
HRESULT ZelkorACPwr::IviDriverUtilitySelfTestHook(const HookCall& call, long* result, BSTR* message)
{
    ZelkorACPwr& d = Self(call);
    UniqueBstr old(std::exchange(*message, nullptr));
    *result = 0;
    if (!d.Options().simulate) {
        RETURN_IF_FAILED(d.Io().WriteQueryNoPoll("*TST?", d.identity_.selfTestTimeout));
        // The instrument needs this long for its self test before it answers.
        d.Pause(10000);
        HRESULT hr = d.Io().ReadNumber(result, true, d.identity_.selfTestTimeout);
        if (SUCCEEDED(hr)) hr = d.PollInstrumentStatus();
        if (FAILED(hr)) {
            *result = 0;  // no half-read number passes for a result
            return hr;
        }
    }
    *message = BstrFromA(*result == 0 ? "Selftest passed" : "Selftest failed");
    return S_OK;
}

namespace {

// The ":SYST:ERR?" reply: a decimal number, a comma and the text. False for anything else.
bool ParseErrorReply(std::string_view reply, long* code, CStrA* text)
{
    size_t i = 0;
    if (i < reply.size() && (reply[i] == '+' || reply[i] == '-')) ++i;
    const size_t digits = i;
    while (i < reply.size() && reply[i] >= '0' && reply[i] <= '9') ++i;
    if (i == digits || i >= reply.size() || reply[i] != ',') return false;
    // More than nine digits is no error number of this instrument (and would not fit).
    if (i - digits > 9) return false;
    *code = LeadingInteger(reply.substr(0, i));
    std::string_view t = TrimBlanks(reply.substr(i + 1));
    while (!t.empty() && t.front() == '"') t.remove_prefix(1);
    while (!t.empty() && t.back() == '"') t.remove_suffix(1);
    *text = CStrA(TrimBlanks(t));
    return true;
}

} // namespace

// Both values are in-out: the frame has checked the pointers; the caller's old text is freed here.
HRESULT ZelkorACPwr::IviDriverUtilityErrorQueryHook(const HookCall& call, long* code, BSTR* message)
{
    ZelkorACPwr& d = Self(call);
    UniqueBstr old(std::exchange(*message, nullptr));
    *code = 0;
    if (d.Options().simulate) {
        *message = BstrFromA("No error.");
        return S_OK;
    }
    // The error queue is read without the status poll: "*ESR?" would only repeat what it reports.
    const bool queryStatus = std::exchange(d.MutableOptions().queryInstrumentStatus, false);
    CStrA reply;
    const HRESULT hr = d.Io().QueryString(":SYST:ERR?", reply, kKeepTimeout);
    d.MutableOptions().queryInstrumentStatus = queryStatus;
    // A link that failed or timed out is reported as such; only a reply of the wrong form is an
    // unexpected response.
    RETURN_IF_FAILED(hr);
    long number = 0;
    CStrA text;
    if (!ParseErrorReply(reply.view(), &number, &text)) return d.Reporter().ReportUnexpectedResponse(CStrA());
    *message = BstrFromA(text.view());
    *code = number;
    return S_OK;
}

HRESULT CreateDriverObject(IUnknown* outer, REFIID iid, void** out) noexcept
{
    return ZelkorACPwr::CreateInstance(outer, iid, out);
}

CDriver& DriverOf(IUnknown* driver) noexcept
{
    // The object's IZelkorACPwr is the class's own, so the cast from it is the one QueryInterface made;
    // the reference it added goes again, the caller's keeps the object.
    ComPtr<IZelkorACPwr> root;
    (void)driver->QueryInterface(IID_IZelkorACPwr, root.put_void());
    return *static_cast<ZelkorACPwr*>(root.get());
}

} // namespace zk
