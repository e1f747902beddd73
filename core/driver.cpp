#include "core/driver.h"
#include "base/textconv.h"
#include "contracts/message_ids.h"
#include "io/identity_line.h"
#include "io/visacom_session.h"
#include "models/enum_formatter.h"
#include "models/model_table.h"
#include <mmsystem.h>
#include <algorithm>
#include <climits>

namespace zk {

namespace {
// The supported-models list is the model table's rows in their published order, comma-separated.
CStrA SupportedModelsList()
{
    CStrA list;
    for (const ModelFamilyPair& row : GetSupportedModelRows()) {
        if (!list.empty()) list += ',';
        list += row.model;
    }
    return list;
}

// A register value as the instrument sends it: an optional sign and decimal digits, nothing else
// (surrounding white space aside). Anything else is no value, never 0 in disguise.
bool ParseRegisterValue(std::string_view text, long* value) noexcept
{
    text = TrimBlanks(text);
    const std::string_view digits = !text.empty() && (text[0] == '+' || text[0] == '-') ? text.substr(1) : text;
    if (digits.empty()) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    *value = LeadingInteger(text);
    return true;
}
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
    r.supportedInstrumentModels = SupportedModelsList();
    r.defaultModel = GetSupportedModelRows().front().model;
    r.specificationMinorVersion = 0;
    r.specificationMajorVersion = 1;
    r.interchangeCheckSupported = false;
    r.selfTestTimeout = 15000;
    r.disableTimeout = 5000;
    r.resetTimeout = 5000;
    r.coercionRecordLimit = 1000;
    return r;
}

CDriver::CDriver() : io_(std::make_unique<CVisaComSession>()), link_(ComPtr<DriverLink>::Attach(new DriverLink(this)))
{
    enumFormatter_ = std::make_unique<CEnumFormatter>(session_);
    trace_ = std::make_unique<TraceWriter>();
}

CDriver::~CDriver()
{
    // The COM class's final release has run ShutDown already; this only covers a failed construction.
    link_->Detach();
    ReleaseChildren();
}

void CDriver::StartExternalSyncClock() noexcept { externalSyncEnabled_ = timeGetTime(); }

void CDriver::ShutDown() noexcept
{
    // Children may be inside a call that holds this driver's lock: detach first, then wait for them.
    link_->Detach();
    NodeLock().Lock();
    NodeLock().Unlock();
    ReleaseChildren();
    CloseIoSession();
    initialized_ = false;
}

IIoSession& CDriver::Io() noexcept
{
    return *io_;
}

bool CDriver::IsCurrentModelSupported()
{
    return CNode::IsCurrentModelSupported();
}

HRESULT CDriver::FormatEnum(const CStrA& typeName, long value, CStrA& commandWord)
{
    return enumFormatter_->FormatEnum(typeName, value, commandWord);
}

HRESULT CDriver::FormatEnumWord(const CStrA& typeName, long value, CStrA& holder, std::string_view& word)
{
    return enumFormatter_->FormatEnumWord(typeName, value, holder, word);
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
    store_ = StoreConfiguration{};
}

bool CDriver::GetInitialSetting(std::string_view name, VARIANT* value) const
{
    const UniqueVariant* v = Find(store_.initialSettings, name);
    if (!v) return false;
    VariantInit(value);
    return SUCCEEDED(VariantCopy(value, const_cast<UniqueVariant*>(v)));
}

namespace {
bool ConvertSetting(const NoCaseMap<UniqueVariant>& settings, std::string_view name, VARTYPE type, UniqueVariant& out)
{
    const UniqueVariant* v = Find(settings, name);
    return v && SUCCEEDED(VariantChangeType(out.put(), const_cast<UniqueVariant*>(v), 0, type));
}
} // namespace

bool CDriver::GetInitialSettingBool(std::string_view name, bool* value) const
{
    UniqueVariant v;
    if (!ConvertSetting(store_.initialSettings, name, VT_BOOL, v)) return false;
    *value = v.boolVal != VARIANT_FALSE;
    return true;
}

bool CDriver::GetInitialSettingLong(std::string_view name, long* value) const
{
    UniqueVariant v;
    if (!ConvertSetting(store_.initialSettings, name, VT_I4, v)) return false;
    *value = v.lVal;
    return true;
}

bool CDriver::GetInitialSettingDouble(std::string_view name, double* value) const
{
    UniqueVariant v;
    if (!ConvertSetting(store_.initialSettings, name, VT_R8, v)) return false;
    *value = v.dblVal;
    return true;
}

bool CDriver::GetInitialSettingString(std::string_view name, CStrA* value) const
{
    const UniqueVariant* v = Find(store_.initialSettings, name);
    if (!v || v->vt != VT_BSTR) return false;
    *value = AFromBstr(v->bstrVal);
    return true;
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
    // A DriverSetup replaces the one before it (the store's, when the option string has its own) as
    // a whole; what its keys set elsewhere (the model, the trace settings) stays unless this text
    // sets it again.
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

HRESULT CDriver::ApplyConfiguration(BSTR resourceName, std::string_view options)
{
    StoreConfiguration store;
    RETURN_IF_FAILED(LoadStoreConfiguration(resourceName, identity_.driverPrefix.view(), Reporter(), store));
    logicalName_ = store.logicalName;
    resourceDescriptor_ = store.resourceDescriptor;
    if (store.source == StoreSource::DriverSession) {
        options_.cache = store.flags.cache;
        options_.interchangeCheck = store.flags.interchangeCheck;
        options_.queryInstrumentStatus = store.flags.queryInstrStatus;
        options_.rangeCheck = store.flags.rangeCheck;
        options_.recordCoercions = store.flags.recordCoercions;
        options_.simulate = store.flags.simulate;
        RETURN_IF_FAILED(ParseDriverSetup(store.driverSetup.view()));
    }
    // The initial settings come after the session's DriverSetup: a string setting "model" wins over
    // its Model key. The option string then overrides both: its DriverSetup replaces the session's.
    store_.initialSettings = std::move(store.initialSettings);
    CStrA model;
    if (GetInitialSettingString("model", &model)) model_ = model;
    RETURN_IF_FAILED(ParseOptionString(options));
    store_.virtualNames = std::move(store.virtualNames);
    store_.reverseNames = std::move(store.reverseNames);
    store_.physicalNames = std::move(store.physicalNames);
    return S_OK;
}

HRESULT CDriver::LoadConfiguration(BSTR resourceName, BSTR optionString)
{
    const CStrA options = AFromBstr(optionString);
    ResetConfiguration();
    const HRESULT hr = ApplyConfiguration(resourceName, options.view());
    // The model is no part of what a new configuration clears: a session that configures none keeps
    // the one configured or identified before (also a simulated session after a real one); the
    // default model only when there has never been one.
    if (options_.simulate && model_.empty()) model_ = identity_.defaultModel;
    initialOptions_ = options_;
    return hr;
}

HRESULT CDriver::OpenIoSession()
{
    if (options_.simulate) return S_OK;
    const HRESULT hr = Io().Initialize(resourceDescriptor_, this, &Reporter(), this);
    if (FAILED(hr)) {
        // A half-made session (its buffers, a resource that opened before a later step failed) goes.
        (void)Io().Close();
        if (hr != MessageHResult(MSG_RESOURCE_UNKNOWN)) return hr;
        CStrA detail("Resource descriptor = ");
        detail += resourceDescriptor_;
        detail += ".";
        return Reporter().ReportResourceUnknown(detail);
    }
    ioOpen_ = true;
    return S_OK;
}

void CDriver::CloseIoSession() noexcept
{
    if (!ioOpen_) return;
    ioOpen_ = false;
    (void)Io().Close();
}

HRESULT CDriver::ClearInstrumentStatus()
{
    if (options_.simulate) return S_OK;
    return Io().WriteString("*CLS", true, kKeepTimeout);
}

void CDriver::NoteMemberResult(HRESULT hr) noexcept
{
    if (hr == MessageHResult(MSG_UNEXPECTED_RESPONSE) && ioOpen_) Io().NoteReplyMismatch();
}

void CDriver::SetIdentification(const CStrA& reply, const IdentificationFields& fields)
{
    // Only the identity query gets this answer: the session finds its way back in step by it.
    if (ioOpen_) Io().SetIdentity(reply);
    identificationReply_ = reply;
    manufacturer_ = fields.manufacturer;
    model_ = fields.model;
    serialNumber_ = fields.serialNumber;
    firmwareRevision_ = fields.firmwareRevision;
}

HRESULT CDriver::QueryIdentity(CStrA& reply)
{
    CStrA other;  // the last line that came and was no identity
    const HRESULT hr = Io().QueryIdentity(reply, other);
    // The instrument answered, only not with an identity: that is what went wrong, not the wait.
    if (FAILED(hr) && !other.empty())
        return Reporter().ReportUnexpectedResponse(CStrA("The instrument answered ") + QuotedLine(other.view())
                                                   + " to *IDN?, which is not an identity.");
    RETURN_IF_FAILED(hr);
    return Io().PollInstrumentStatus();
}

HRESULT CDriver::IdentifyInstrument()
{
    if (options_.simulate) return S_OK;
    CStrA reply;
    RETURN_IF_FAILED(QueryIdentity(reply));
    SetIdentification(reply, SplitIdentification(reply.view()));
    return S_OK;
}

HRESULT CDriver::PollInstrumentStatus()
{
    if (!options_.queryInstrumentStatus || !ioOpen_) return S_OK;
    // The standard event status bits that mean an error: query (2), device-dependent (3),
    // execution (4) and command (5). Operation complete and power on are no errors.
    constexpr long kErrorBits = 0x3C;
    CStrA reply;
    const HRESULT hr = Io().QueryStringNoPoll("*ESR?", reply, kKeepTimeout);
    if (FAILED(hr)) {
        // The link is in an unknown state; a device clear gives the next exchange a clean start.
        (void)Io().Clear();
        return Reporter().ReportInstrumentStatus(CStrA());
    }
    long status = 0;
    if (!ParseRegisterValue(reply.view(), &status))
        return Reporter().ReportUnexpectedResponse(CStrA("The answer to \"*ESR?\" is not a number."));
    if (status & kErrorBits) return Reporter().ReportInstrumentStatus(CStrA());
    return S_OK;
}

// Without an open session (simulating since Initialize, or never opened) an exchange answers as the
// session itself would: no connection to the instrument has been established.
HRESULT CDriver::SendCommand(const CStrA& command)
{
    if (!ioOpen_) return Reporter().ReportNotInitialized(CStrA());
    return Io().WriteString(command, true, kKeepTimeout);
}

HRESULT CDriver::QueryCommand(const CStrA& command, const CStrA& responseFormat, void* out)
{
    if (!ioOpen_) return Reporter().ReportNotInitialized(CStrA());
    // The command goes as an argument, never as format text.
    return Io().Queryf("%$Cs", responseFormat.c_str(), &command, out);
}

HRESULT CDriver::InitializeNodeTree()
{
    RETURN_IF_FAILED(InitializeChildren(*this, *link_.get()));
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

    RETURN_IF_FAILED(LoadConfiguration(resourceName, optionString));
    if (options_.interchangeCheck && !identity_.interchangeCheckSupported)
        return Reporter().ReportBadOptionValue("True", CStrA("Interchange checking is not supported by the driver."));

    // Tracing starts before the instrument is touched.
    RETURN_IF_FAILED(trace_->Start(identity_.identifier, Reporter()));
    HRESULT hr = OpenIoSession();
    if (SUCCEEDED(hr)) {
        initialized_ = true;
        if (options_.queryInstrumentStatus) hr = ClearInstrumentStatus();
        if (SUCCEEDED(hr)) hr = IdentifyInstrument();
        if (SUCCEEDED(hr) && idQueryOnInitialize_ && !IsModelSupported()) {
            CStrA detail("Unrecognized model: ");
            detail += model_;
            detail += ".";
            // The model field alone cannot show a line that was no identity at all (an error-queue
            // entry such as "-113,Undefined header" has the shape of one); simulating, no line came.
            if (!options_.simulate) {
                detail += " The driver took ";
                detail += QuotedLine(identificationReply_.view());
                detail += " as the instrument's identity.";
            }
            hr = Reporter().ReportIdQueryFailed(detail);
        }
        if (SUCCEEDED(hr)) hr = InitializeNodeTree();
        if (SUCCEEDED(hr) && resetOnInitialize_) {
            const HRESULT resetHr = ResetForInitialize();
            // A warning of the reset is Initialize's result; a failure becomes "reset failed".
            hr = FAILED(resetHr) ? Reporter().ReportResetFailed(CStrA()) : resetHr;
        }
    }
    if (FAILED(hr)) {
        // A failed start leaves nothing behind: no session, no tree, no trace file (the file ends
        // after the record of this Initialize call).
        CloseIoSession();
        initialized_ = false;
        link_->NextGeneration();
        ReleaseChildren();
        if (trace_->GetState() != TraceWriter::kClosed) trace_->RequestClose();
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
