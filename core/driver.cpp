#include "core/driver.h"
#include "base/textconv.h"
#include "models/enum_formatter.h"
#include "models/model_table.h"

namespace zk {

namespace {
constexpr char kSupportedModels[] =
    "1853eY,951e,951eY,1201e,1201eY,1853e,4101eYC,1851e,1851eY,3501eY,4101eY,8202eY,6401eY,6403eY,13001eY,"
    "13002eY,11501eY,11503eY,24502eY,17503eY,4101e,3501e,8202e,6401e,6403e,13001e,13002e,11501e,11503e,24502e,"
    "17503e,8201e,8201eY,ZQ42-1,ZQ42-1Qm,ZQ105-1,ZQ24-1,ZQ105-3,ZQ24-3,ZQ68-3,ZQ195-3,ZQ36-3,ZQ105-3Qm,ZQ24-3Qm,"
    "ZQ195-3Qm,ZQ68-3Qm,ZQ36-3Qm,ZQ85-3Qm,ZQ160-3Qm,ZQ54-3Qm,ZQ68-2Qm,ZQ24-1Qm,ZQ250-2Qm,ZQ105-2Qm,ZQ310-2Qm,"
    "ZQ105-1Qm,ZQ195-2Qm,ZQ85-2Qm,HV1250-3Qm,HV960-3Qm,HV1530-3Qm,HV680-3Qm,HV215-3Qm,HV1170-3Qm,HV330-2Qm,"
    "HV140-2Qm,HV75-2Qm,HV680-2Qm,HV290-3Qm,HV960-2Qm,HV865-3Qm,HV410-2Qm,HV1390-3Qm,HV505-3Qm,7200Tk,2600Tk,"
    "11400Tk,5300Tk,16800Tk,3900Tk,8700Tk,7200Tn,2600Tn,11400Tn,5300Tn,16800Tn,3900Tn,8700Tn,PLV27,PLV12,PLV41,"
    "KTR4630,KTR12870,KTR6940,KTR15310,KTR10450,KTR8120,KTR3280,KTR9770,ORV-A641,ORV-A1101,ORV-A851,ORV-A4301,"
    "ORV-A3901,ORV-A1103,ORV-A853,ORV-A4303,ORV-A1703,ORV-A3903,ORV-A21503,ORV-A34603,ORV-A641L,ORV-A1101L,"
    "ORV-A851L,ORV-A4301L,ORV-A3901L,ORV-A1103L,ORV-A853L,ORV-A4303L,ORV-A1703L,ORV-A3903L,ORV-A21503L,"
    "ORV-A34603L";
} // namespace

DriverIdentityRecord MakeZelkorIdentity()
{
    DriverIdentityRecord r;
    r.driverPrefix = "ZelkorACPwr";
    r.identifier = "ZelkorACPwr";
    r.vendor = "Zelkor";
    r.description = "IVI Driver for Zelkor A/C Power Sources";
    r.revision = "1.1.6.0";
    r.groupCapabilities =
        "IviACPwrBase,IviACPwrMeasurement,IviACPwrPhase,IviACPwrExternalSync,IviACPwrCurrentProtection,"
        "IviACPwrVoltageProtection,IviACPwrArbWaveform,IviACPwrImpedance,IviACPwrDCGeneration,IviACPwrVoltageRamp,"
        "IviACPwrFrequencyRamp";
    r.supportedInstrumentModels = kSupportedModels;
    r.defaultModel = "1853eY";
    r.specificationMinorVersion = 0;
    r.specificationMajorVersion = 1;
    r.interchangeCheckSupported = false;
    r.selfTestTimeout = 15000;
    r.disableTimeout = 5000;
    r.resetTimeout = 5000;
    r.coercionRecordLimit = 1000;
    return r;
}

CDriver::CDriver() : link_(new DriverLink(this))
{
    enumFormatter_ = std::make_unique<CEnumFormatter>(session_);
    trace_ = std::make_unique<TraceWriter>();
}

CDriver::~CDriver()
{
    // The COM class's final release has run ShutDown already; this only covers a failed construction.
    link_->Detach();
    ReleaseChildren();
    link_->Release();
}

void CDriver::ShutDown() noexcept
{
    // Children may be inside a call that holds this driver's lock: detach first, then wait for them.
    link_->Detach();
    NodeLock().Lock();
    NodeLock().Unlock();
    ReleaseChildren();
    if (initialized_) CloseIoSession();
    initialized_ = false;
}

bool CDriver::IsCurrentModelSupported()
{
    return CNode::IsCurrentModelSupported();
}

HRESULT CDriver::FormatEnum(const CStrA& typeName, long value, CStrA& commandWord)
{
    return enumFormatter_->FormatEnum(typeName, value, commandWord);
}

HRESULT CDriver::ParseEnum(const CStrA& typeName, const CStrA& response, long* value)
{
    return enumFormatter_->ParseEnum(typeName, response, value);
}

long CDriver::GetMaxEnumLength(const CStrA& typeName)
{
    return enumFormatter_->GetMaxEnumLength(typeName);
}

CStrA CDriver::LookupInitOption(std::string_view name) const
{
    const CStrA* v = Find(initOptions_, name);
    return v ? *v : CStrA();
}

CStrA CDriver::LookupDriverSetupOption(std::string_view name) const
{
    const CStrA* v = Find(driverSetupOptions_, name);
    return v ? *v : CStrA();
}

void CDriver::ResetConfiguration()
{
    options_ = OptionFlags{};
    initOptions_.clear();
    driverSetupOptions_.clear();
    driverSetup_.Clear();
    logicalName_.Clear();
    resourceDescriptor_.Clear();
    model_.Clear();
}

HRESULT CDriver::ProcessInitOption(std::string_view rawName, std::string_view rawValue)
{
    const CStrA name = LowerAscii(TrimBlanks(rawName));
    const std::string_view value = TrimBlanks(rawValue);
    struct Flag { const char* name; bool OptionFlags::*flag; };
    static constexpr Flag kFlags[] = {
        {"cache", &OptionFlags::cache},
        {"interchangecheck", &OptionFlags::interchangeCheck},
        {"queryinstrstatus", &OptionFlags::queryInstrumentStatus},
        {"rangecheck", &OptionFlags::rangeCheck},
        {"recordcoercions", &OptionFlags::recordCoercions},
        {"simulate", &OptionFlags::simulate},
    };
    for (const Flag& f : kFlags) {
        if (name != f.name) continue;
        bool b;
        if (!ParseOptionBool(value, b)) return Reporter().ReportBadOptionValue(CStrA(value).c_str(), CStrA());
        options_.*f.flag = b;
    }
    initOptions_[name] = CStrA(value);
    return S_OK;
}

HRESULT CDriver::ApplyDriverSetupValue(std::string_view rawName, std::string_view value)
{
    const CStrA name = LowerAscii(TrimBlanks(rawName));
    HRESULT hr = S_OK;
    if (name == "model") {
        model_ = CStrA(value);
    } else if (TraceWriter::IsSetupKey(name.view())) {
        hr = trace_->ApplySetupValue(name.view(), value, Reporter());
    }
    driverSetupOptions_[name] = CStrA(value);
    return hr;
}

HRESULT CDriver::ParseDriverSetup(std::string_view text)
{
    driverSetupOptions_.clear();
    driverSetup_ = CStrA(text);
    // "NumPhases:" is the form the instrument's own tools write; it means "NumPhases=".
    CStrA copy;
    for (size_t i = 0; i < text.size();) {
        if (text.substr(i, 10) == "NumPhases:") {
            copy += "NumPhases=";
            i += 10;
        } else {
            copy += text[i++];
        }
    }
    for (const auto& [name, value] : SplitOptionPairs(copy.view())) RETURN_IF_FAILED(ApplyDriverSetupValue(name, value));
    return S_OK;
}

HRESULT CDriver::ParseOptionString(std::string_view options)
{
    initOptions_.clear();
    if (options.empty()) return S_OK;
    const SplitOptionString parts = SplitAtDriverSetup(options);
    if (parts.hasDriverSetup) RETURN_IF_FAILED(ParseDriverSetup(parts.driverSetup));
    // Pairs are applied in the order they are written, so the text alone decides the result.
    for (const auto& [name, value] : SplitOptionPairs(parts.iviPart)) RETURN_IF_FAILED(ProcessInitOption(name, value));
    return S_OK;
}

HRESULT CDriver::OpenIoSession()
{
    if (options_.simulate) return S_OK;
    // The instrument session is not part of this build yet: only simulated sessions can start.
    CStrA detail("Resource descriptor = ");
    detail += resourceDescriptor_;
    detail += ".";
    return Reporter().ReportResourceUnknown(detail);
}

HRESULT CDriver::SendCommand(const CStrA&)
{
    // No instrument session exists in this build; a member that talks to the instrument while
    // simulating (the few without a simulation step) gets the I/O error.
    return Reporter().ReportIoError(CStrA("No instrument session is open."));
}

HRESULT CDriver::QueryCommand(const CStrA&, const CStrA&, void*)
{
    return Reporter().ReportIoError(CStrA("No instrument session is open."));
}

HRESULT CDriver::InitializeNodeTree()
{
    RETURN_IF_FAILED(InitializeChildren(*this, *link_));
    RETURN_IF_FAILED(OnInitialize());
    return ForEachChildPreOrder();
}

HRESULT CDriver::InitializeSession(BSTR resourceName, VARIANT_BOOL idQuery, VARIANT_BOOL reset, BSTR optionString)
{
    if (!resourceName)
        return Reporter().ReportInvalidLong("Initialize", "ResourceName", 0, CStrA("%d"), CStrA());
    if (initialized_) return Reporter().ReportAlreadyInitialized(CStrA());
    idQueryOnInitialize_ = idQuery != VARIANT_FALSE;
    resetOnInitialize_ = reset != VARIANT_FALSE;

    ResetConfiguration();
    resourceName_ = AFromBstr(resourceName);
    resourceDescriptor_ = resourceName_;
    RETURN_IF_FAILED(ParseOptionString(AFromBstr(optionString).view()));
    if (options_.simulate && model_.empty()) model_ = identity_.defaultModel;
    initialOptions_ = options_;

    if (options_.interchangeCheck && !identity_.interchangeCheckSupported)
        return Reporter().ReportBadOptionValue("True", CStrA("Interchange checking is not supported by the driver."));

    // Tracing starts before the instrument is touched.
    RETURN_IF_FAILED(trace_->Start(identity_.identifier));
    RETURN_IF_FAILED(OpenIoSession());
    initialized_ = true;

    HRESULT hr = S_OK;
    if (idQueryOnInitialize_ && !IsModelSupported()) {
        CStrA detail("Unrecognized model: ");
        detail += model_;
        detail += ".";
        hr = Reporter().ReportIdQueryFailed(detail);
    }
    if (SUCCEEDED(hr)) hr = InitializeNodeTree();
    if (SUCCEEDED(hr) && resetOnInitialize_) {
        const HRESULT reset = ResetForInitialize();
        // A warning of the reset is Initialize's result; a failure becomes "reset failed".
        hr = FAILED(reset) ? Reporter().ReportResetFailed(CStrA()) : reset;
    }
    if (FAILED(hr)) {
        // A failed start leaves no tree and no session behind.
        CloseIoSession();
        initialized_ = false;
        link_->NextGeneration();
        ReleaseChildren();
    }
    return hr;
}

HRESULT CDriver::CloseSession()
{
    if (!initialized_) return Reporter().ReportNotInitialized(CStrA());
    // The trace file closes once the record of this Close call has ended.
    trace_->RequestClose();
    CloseIoSession();
    Cache().Clear();
    initialized_ = false;
    // Phases a client still holds fail their calls from now on; the next Initialize makes new ones.
    link_->NextGeneration();
    HRESULT hr = ForEachChildPostOrder();
    if (SUCCEEDED(hr)) hr = OnClose();
    ReleaseChildren();
    return hr;
}

} // namespace zk
