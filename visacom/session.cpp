#include "visacom/session.h"
#include "visacom/lock_table.h"
#include "visacom/visa_status.h"
#include "base/hresult.h"
#include "base/resource.h"
#include "base/textconv.h"
#include <algorithm>
#include <cstring>

namespace zk::visa {

namespace {

constexpr LONG kImplementationVersion = 0x00100000;  // 1.0.0 in VISA's version layout
constexpr LONG kSpecVersion = 0x00500800;            // the VISA version whose behaviour is followed
constexpr short kManufacturerId = 0x3FFF;            // no VXI manufacturer id of our own
constexpr const char kManufacturerName[] = "Zelkor VISA-COM layer";

[[nodiscard]] HRESULT PutBstr(std::string_view text, BSTR* out)
{
    if (!out) return E_POINTER;
    return BstrFromA(text, out);
}

// Device text in a description: printable ASCII only, and not much of it.
std::string Printable(std::string_view text)
{
    std::string shown;
    for (char c : text.substr(0, 40)) shown += (c >= 0x20 && c < 0x7F) ? c : '.';
    if (text.size() > 40) shown += "...";
    return shown;
}

// The VISA event types a caller may name; every other value is refused before anything happens.
constexpr LONG kKnownEvents[] = {
    0x3FFF2009, static_cast<LONG>(0xBFFF200A), 0x3FFF200B, static_cast<LONG>(0xBFFF200E), 0x3FFF2012,
    0x3FFF2013, 0x3FFF2014, 0x3FFF201D, 0x3FFF201E, 0x3FFF2020, static_cast<LONG>(0xBFFF2021),
    0x3FFF2036, 0x3FFF2037, 0x3FFF7FFF, -1,
};
constexpr HRESULT kErrorNotEnabled = static_cast<HRESULT>(0x80040033);
constexpr HRESULT kErrorInvHandlerRef = static_cast<HRESULT>(0x80040028);

} // namespace

// ---- attribute table --------------------------------------------------------------------------

// One VISA attribute the session serves through GetAttribute/SetAttribute. The value travels as
// `type`; `set` is null for read-only attributes. Rows marked for one resource kind answer
// "not supported" on the other.
struct CSession::AttributeRow {
    LONG id;
    VARTYPE type;
    int onlyKind;  // -1 both, else a ResourceKind
    HRESULT (*get)(CSession* s, VARIANT* v);
    HRESULT (*set)(CSession* s, const VARIANT& v);
};

#define ZK_ANY (-1)
#define ZK_SERIAL (static_cast<int>(ResourceKind::Serial))
#define ZK_SOCKET (static_cast<int>(ResourceKind::Socket))

const CSession::AttributeRow CSession::kAttributes[] = {
    {.id = static_cast<LONG>(0xBFFF0001), .type = VT_BSTR, .onlyKind = ZK_ANY,
     .get = [](CSession* s, VARIANT* v) { return s->get_ResourceClass(&v->bstrVal); }, .set = nullptr},
    {.id = static_cast<LONG>(0xBFFF0002), .type = VT_BSTR, .onlyKind = ZK_ANY,
     .get = [](CSession* s, VARIANT* v) { return s->get_ResourceName(&v->bstrVal); }, .set = nullptr},
    {.id = 0x3FFF0003, .type = VT_I4, .onlyKind = ZK_ANY,
     .get = [](CSession* s, VARIANT* v) { return s->get_ResourceImplementationVersion(&v->lVal); }, .set = nullptr},
    {.id = 0x3FFF0004, .type = VT_I4, .onlyKind = ZK_ANY,
     .get = [](CSession* s, VARIANT* v) { return s->get_LockState(reinterpret_cast<AccessMode*>(&v->lVal)); }, .set = nullptr},
    {.id = 0x3FFF0005, .type = VT_I4, .onlyKind = ZK_ANY,
     .get = [](CSession* s, VARIANT* v) { return s->get_MaximumQueueLength(&v->lVal); },
     .set = [](CSession* s, const VARIANT& v) { return s->put_MaximumQueueLength(v.lVal); }},
    {.id = 0x3FFF0016, .type = VT_BOOL, .onlyKind = ZK_ANY,
     .get = [](CSession* s, VARIANT* v) { return s->get_SendEndEnabled(&v->boolVal); },
     .set = [](CSession* s, const VARIANT& v) { return s->put_SendEndEnabled(v.boolVal); }},
    {.id = 0x3FFF0018, .type = VT_UI1, .onlyKind = ZK_ANY,
     .get = [](CSession* s, VARIANT* v) { return s->get_TerminationCharacter(&v->bVal); },
     .set = [](CSession* s, const VARIANT& v) { return s->put_TerminationCharacter(v.bVal); }},
    {.id = 0x3FFF001A, .type = VT_I4, .onlyKind = ZK_ANY,
     .get = [](CSession* s, VARIANT* v) { return s->get_Timeout(&v->lVal); },
     .set = [](CSession* s, const VARIANT& v) { return s->put_Timeout(v.lVal); }},
    {.id = 0x3FFF001C, .type = VT_I2, .onlyKind = ZK_ANY,
     .get = [](CSession* s, VARIANT* v) { return s->get_IOProtocol(&v->iVal); },
     .set = [](CSession* s, const VARIANT& v) { return s->put_IOProtocol(v.iVal); }},
    {.id = 0x3FFF0021, .type = VT_I4, .onlyKind = ZK_SERIAL,
     .get = [](CSession* s, VARIANT* v) { return s->get_BaudRate(&v->lVal); },
     .set = [](CSession* s, const VARIANT& v) { return s->put_BaudRate(v.lVal); }},
    {.id = 0x3FFF0022, .type = VT_I2, .onlyKind = ZK_SERIAL,
     .get = [](CSession* s, VARIANT* v) { return s->get_DataBits(&v->iVal); },
     .set = [](CSession* s, const VARIANT& v) { return s->put_DataBits(v.iVal); }},
    {.id = 0x3FFF0036, .type = VT_BOOL, .onlyKind = ZK_SOCKET,
     .get = [](CSession* s, VARIANT* v) { v->boolVal = s->suppressEnd_ ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; },
     .set = [](CSession* s, const VARIANT& v) { s->suppressEnd_ = v.boolVal != VARIANT_FALSE; return S_OK; }},
    {.id = 0x3FFF0038, .type = VT_BOOL, .onlyKind = ZK_ANY,
     .get = [](CSession* s, VARIANT* v) { return s->get_TerminationCharacterEnabled(&v->boolVal); },
     .set = [](CSession* s, const VARIANT& v) { return s->put_TerminationCharacterEnabled(v.boolVal); }},
    {.id = 0x3FFF0170, .type = VT_I4, .onlyKind = ZK_ANY,
     .get = [](CSession* s, VARIANT* v) { return s->get_ResourceSpecVersion(&v->lVal); }, .set = nullptr},
    {.id = 0x3FFF0171, .type = VT_I2, .onlyKind = ZK_ANY,
     .get = [](CSession* s, VARIANT* v) { return s->get_HardwareInterfaceType(&v->iVal); }, .set = nullptr},
    {.id = 0x3FFF0176, .type = VT_I2, .onlyKind = ZK_ANY,
     .get = [](CSession* s, VARIANT* v) { return s->get_HardwareInterfaceNumber(&v->iVal); }, .set = nullptr},
    {.id = static_cast<LONG>(0xBFFF0195), .type = VT_BSTR, .onlyKind = ZK_SOCKET,
     .get = [](CSession* s, VARIANT* v) { return PutBstr(s->address_.host, &v->bstrVal); }, .set = nullptr},
    {.id = 0x3FFF0197, .type = VT_I4, .onlyKind = ZK_SOCKET,
     .get = [](CSession* s, VARIANT* v) { v->lVal = s->address_.port; return S_OK; }, .set = nullptr},
};

#undef ZK_ANY
#undef ZK_SERIAL
#undef ZK_SOCKET

// ---- life cycle -------------------------------------------------------------------------------

CSession::CSession(const ResourceAddress& address) : address_(address), ops_(&TransportFor(address.kind)) {}

CSession::~CSession() { (void)Close(); }

HRESULT CSession::Open(const ResourceAddress& address, AccessMode mode, long openTimeout, IVisaSession** out)
{
    *out = nullptr;
    if ((mode & ~(EXCLUSIVE_LOCK | LOAD_CONFIG)) != 0)
        return Fail(kErrorInvAccMode, IID_IResourceManager, "Access mode %d is not valid for opening %s.", mode, address.canonical.c_str());
    // The first reference belongs to `owner` until the open has succeeded.
    ComPtr<ISerial> owner = ComPtr<ISerial>::Attach(new (std::nothrow) CSession(address));
    RETURN_IF_NULL_ALLOC(owner.get());
    CSession* session = static_cast<CSession*>(owner.get());
    const DWORD timeout = openTimeout < 0 ? kInfinite : static_cast<DWORD>(openTimeout);
    HRESULT hr = session->ops_->open(address, timeout, &session->channel_);
    if (SUCCEEDED(hr) && (mode & EXCLUSIVE_LOCK)) {
        std::string key;
        hr = LockTable::Instance().Lock(address.canonical, session, 1, timeout, {}, &key);
    }
    RETURN_IF_FAILED(hr);
    *out = owner.detach();
    return S_OK;
}

STDMETHODIMP CSession::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IVisaSession) || IsEqualIID(iid, IID_IBaseMessage) ||
        IsEqualIID(iid, IID_IMessage) || (IsSerial() && IsEqualIID(iid, IID_ISerial)))
        *out = static_cast<ISerial*>(this);
    else if (IsEqualIID(iid, IID_IEventManager))
        *out = static_cast<IEventManager*>(this);
    else
        return E_NOINTERFACE;  // register, shared-memory and asynchronous I/O are not offered
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CSession::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&ref_)); }

STDMETHODIMP_(ULONG) CSession::Release()
{
    LONG ref = InterlockedDecrement(&ref_);
    if (ref == 0) delete this;
    return static_cast<ULONG>(ref);
}

STDMETHODIMP CSession::Init(BSTR, AccessMode, LONG, BSTR)
{
    return Done(Fail(kErrorNsupOper, IID_IVisaSession, "Sessions of this layer are opened by the resource manager's Open."));
}

STDMETHODIMP CSession::Close()
{
    if (closed_) return S_OK;
    closed_ = true;
    LockTable::Instance().ReleaseAll(address_.canonical, this);
    ops_->close(&channel_);
    input_.clear();
    inputPos_ = 0;
    return S_OK;
}

HRESULT CSession::CheckUsable(REFIID iid)
{
    if (closed_) return Done(Fail(kErrorInvObject, iid, "The session to %s is closed.", address_.canonical.c_str()));
    if (LockTable::Instance().IsLockedAgainst(address_.canonical, this))
        return Done(Fail(kErrorRsrcLocked, iid, "%s is locked by another session.", address_.canonical.c_str()));
    if (!channel_.open)
        return Done(Fail(kErrorConnLost, iid, "The connection to %s was lost.", address_.canonical.c_str()));
    return S_OK;
}

// ---- IVisaSession -----------------------------------------------------------------------------

STDMETHODIMP CSession::get_ComponentVersion(BSTR* pVal) { return PutBstr("1.0.0", pVal); }

STDMETHODIMP CSession::get_HardwareInterfaceName(BSTR* pVal)
{
    std::string name = IsSerial() ? "ASRL" + std::to_string(address_.board) + " (COM" + std::to_string(address_.board) + ")"
                                  : "TCPIP" + std::to_string(address_.board) + " (WinSock)";
    return PutBstr(name, pVal);
}

STDMETHODIMP CSession::get_HardwareInterfaceNumber(short* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = static_cast<short>(address_.board);
    return S_OK;
}

STDMETHODIMP CSession::get_HardwareInterfaceType(short* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = IsSerial() ? 4 : 6;  // VISA's interface types: 4 serial, 6 TCP/IP
    return S_OK;
}

STDMETHODIMP CSession::get_LockState(AccessMode* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = static_cast<AccessMode>(LockTable::Instance().State(address_.canonical));
    return S_OK;
}

STDMETHODIMP CSession::get_ResourceClass(BSTR* pVal) { return PutBstr(IsSerial() ? "INSTR" : "SOCKET", pVal); }

STDMETHODIMP CSession::get_ResourceImplementationVersion(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = kImplementationVersion;
    return S_OK;
}

STDMETHODIMP CSession::get_ResourceManufacturerID(short* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = kManufacturerId;
    return S_OK;
}

STDMETHODIMP CSession::get_ResourceManufacturerName(BSTR* pVal) { return PutBstr(kManufacturerName, pVal); }

STDMETHODIMP CSession::get_ResourceName(BSTR* pVal) { return PutBstr(address_.canonical, pVal); }

STDMETHODIMP CSession::get_ResourceSpecVersion(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = kSpecVersion;
    return S_OK;
}

STDMETHODIMP CSession::get_SessionType(BSTR* pVal) { return PutBstr(IsSerial() ? "ASRL INSTR" : "TCPIP SOCKET", pVal); }

STDMETHODIMP CSession::get_Timeout(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = timeout_;
    return S_OK;
}

STDMETHODIMP CSession::put_Timeout(LONG newVal)
{
    // VISA's infinite timeout is all bits set; any other negative value has no meaning.
    if (newVal < -1) return Done(Fail(kErrorNsupAttrState, IID_IVisaSession, "Timeout %ld ms is not valid.", newVal));
    timeout_ = newVal;
    return Done(S_OK);
}

STDMETHODIMP CSession::get_LastStatus(HRESULT* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = lastStatus_;
    return S_OK;
}

STDMETHODIMP CSession::GetAttribute(LONG attribute, VARIANT* pAttrState)
try {
    if (!pAttrState) return E_POINTER;
    VariantInit(pAttrState);
    for (const AttributeRow& row : kAttributes) {
        if (row.id != attribute) continue;
        if (row.onlyKind >= 0 && row.onlyKind != static_cast<int>(address_.kind)) break;
        UniqueVariant value;
        value.vt = row.type;
        value.bstrVal = nullptr;
        RETURN_IF_FAILED(row.get(this, &value));
        *pAttrState = value.release();
        return Done(S_OK);
    }
    return Done(Fail(kErrorNsupAttr, IID_IVisaSession, "Attribute 0x%08lX is not supported by %s.",
                     static_cast<unsigned long>(attribute), address_.canonical.c_str()));
}
CATCH_RETURN()

STDMETHODIMP CSession::SetAttribute(LONG attribute, VARIANT attrState)
{
    for (const AttributeRow& row : kAttributes) {
        if (row.id != attribute) continue;
        if (row.onlyKind >= 0 && row.onlyKind != static_cast<int>(address_.kind)) break;
        if (!row.set)
            return Done(Fail(kErrorAttrReadOnly, IID_IVisaSession, "Attribute 0x%08lX is read-only.", static_cast<unsigned long>(attribute)));
        UniqueVariant value;
        if (FAILED(VariantChangeType(&value, &attrState, 0, row.type)))
            return Done(Fail(kErrorNsupAttrState, IID_IVisaSession, "The value does not suit attribute 0x%08lX.",
                             static_cast<unsigned long>(attribute)));
        return Done(row.set(this, value));
    }
    return Done(Fail(kErrorNsupAttr, IID_IVisaSession, "Attribute 0x%08lX is not supported by %s.",
                     static_cast<unsigned long>(attribute), address_.canonical.c_str()));
}

STDMETHODIMP CSession::LockRsrc(AccessMode type, LONG lockTimeout, BSTR requestedKey, BSTR* accessKey)
try {
    if (!accessKey) return E_POINTER;
    *accessKey = nullptr;
    if (closed_) return CheckUsable(IID_IVisaSession);
    std::string key;
    const DWORD timeout = lockTimeout < 0 ? kInfinite : static_cast<DWORD>(lockTimeout);
    RETURN_IF_FAILED(Done(LockTable::Instance().Lock(address_.canonical, this, type, timeout,
                                                     std::string(AFromBstr(requestedKey).view()), &key)));
    // An exclusive lock has no key: VISA hands back an empty one.
    return PutBstr(key, accessKey);
}
CATCH_RETURN()

STDMETHODIMP CSession::UnlockRsrc()
{
    if (closed_) return CheckUsable(IID_IVisaSession);
    return Done(LockTable::Instance().Unlock(address_.canonical, this));
}

// ---- messages ---------------------------------------------------------------------------------

HRESULT CSession::ReadMessage(long count, bool forceTermChar, std::string* out)
{
    RETURN_IF_FAILED(CheckUsable(IID_IMessage));
    if (count <= 0) return Done(Fail(E_INVALIDARG, IID_IMessage, "Read count %ld is not positive.", count));
    const bool serialEnd = IsSerial() && endIn_ == ASRL_END_TERMCHAR;
    const bool termEnds = termEnabled_ || forceTermChar || serialEnd;
    const BYTE term = forceTermChar ? static_cast<BYTE>('\n') : termChar_;
    const ULONGLONG start = GetTickCount64();
    const size_t limit = static_cast<size_t>(count);
    for (;;) {
        while (inputPos_ < input_.size() && out->size() < limit) {
            const BYTE b = input_[inputPos_++];
            out->push_back(static_cast<char>(b));
            if (termEnds && b == term)
                // On a serial port with END at the termination character that character is END itself.
                return Done(serialEnd && !termEnabled_ && !forceTermChar ? S_OK : kSuccessTermChar);
        }
        if (inputPos_ == input_.size()) {
            input_.clear();
            inputPos_ = 0;
        }
        if (out->size() == limit) return Done(kSuccessMaxCount);
        // A raw socket has no END on the wire; as in VISA, a read without a termination character
        // ends when the device has nothing more in flight (unless END is suppressed).
        if (!IsSerial() && !termEnds && !suppressEnd_ && !out->empty() && !ops_->pending(&channel_)) return Done(S_OK);
        // An immediate read (timeout 0) takes what has reached the machine, in the layer or still in
        // the system, and waits for nothing: a client that drops stale input before a query must find
        // a line the device sent on its own as well as the rest of a reply. Its timeout is the
        // expected answer of such a client, so it costs no error object (the thread's old one is
        // cleared, as for any failure that describes none).
        if (timeout_ == 0 && !ops_->pending(&channel_)) {
            SetErrorInfo(0, nullptr);
            return Done(kErrorTimeout);
        }
        const ULONGLONG elapsed = GetTickCount64() - start;
        DWORD remaining = kInfinite;
        if (timeout_ == 0) {
            remaining = 0;  // what is waiting is taken at once
        } else if (timeout_ > 0) {
            if (elapsed > static_cast<ULONGLONG>(timeout_))
                return Done(Fail(kErrorTimeout, IID_IMessage, "Read from %s timed out after %ld ms.", address_.canonical.c_str(), timeout_));
            remaining = static_cast<DWORD>(timeout_ - static_cast<long>(elapsed));
        }
        // More than a caller's usual 4096-byte read: a reply a little longer than one read (a sample
        // block with its header) then costs one receive, not two, and each receive is a round trip
        // through the system's socket layer. What the read does not take waits in input_.
        BYTE chunk[16384];
        size_t got = 0;
        HRESULT hr = ops_->receive(&channel_, chunk, sizeof chunk, remaining, &got);
        if (hr == kErrorTimeout)
            return Done(Fail(kErrorTimeout, IID_IMessage, "Read from %s timed out after %ld ms.", address_.canonical.c_str(), timeout_));
        if (FAILED(hr)) {
            ops_->close(&channel_);
            return Done(hr);
        }
        if (hr == S_FALSE) {
            // The device closed the link. A message it cut short is no message: its first part could
            // pass for a whole value ("25" of "25.5").
            ops_->close(&channel_);
            if (!out->empty())
                return Done(Fail(kErrorConnLost, IID_IMessage, "The device closed the connection to %s in the middle of a message.",
                                 address_.canonical.c_str()));
            return Done(Fail(kErrorConnLost, IID_IMessage, "The device closed the connection to %s.", address_.canonical.c_str()));
        }
        input_.insert(input_.end(), chunk, chunk + got);
    }
}

HRESULT CSession::SendBytes(const BYTE* data, size_t size)
{
    RETURN_IF_FAILED(CheckUsable(IID_IMessage));
    HRESULT hr = ops_->send(&channel_, data, size, TimeoutMs());
    if (FAILED(hr) && hr != kErrorTimeout) ops_->close(&channel_);
    return Done(hr);
}

STDMETHODIMP CSession::Read(LONG count, SAFEARRAY** pBuffer)
try {
    if (!pBuffer) return E_POINTER;
    *pBuffer = nullptr;
    std::string data;
    const HRESULT status = ReadMessage(count, false, &data);
    if (FAILED(status)) return status;
    UniqueSafeArray array(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(data.size())));
    RETURN_IF_NULL_ALLOC(array.get());
    if (!data.empty()) std::memcpy(array.get()->pvData, data.data(), data.size());
    *pBuffer = array.release();
    return status;
}
CATCH_RETURN()

STDMETHODIMP CSession::ReadString(LONG count, BSTR* pBuffer)
try {
    if (!pBuffer) return E_POINTER;
    *pBuffer = nullptr;
    std::string data;
    const HRESULT status = ReadMessage(count, false, &data);
    if (FAILED(status)) return status;
    RETURN_IF_FAILED(BstrFromA(data, pBuffer));
    return status;
}
CATCH_RETURN()

STDMETHODIMP CSession::Write(SAFEARRAY** buffer, LONG count, LONG* pRetCount)
{
    if (pRetCount) *pRetCount = 0;
    if (!buffer || !*buffer) return E_POINTER;
    SAFEARRAY* psa = *buffer;
    VARTYPE vt = VT_EMPTY;
    if (SafeArrayGetDim(psa) != 1 || FAILED(SafeArrayGetVartype(psa, &vt)) || (vt != VT_UI1 && vt != VT_I1))
        return Done(Fail(E_INVALIDARG, IID_IMessage, "Write takes a one-dimensional array of bytes."));
    if (count < 0 || static_cast<ULONG>(count) > psa->rgsabound[0].cElements)
        return Done(Fail(E_INVALIDARG, IID_IMessage, "Write count %ld exceeds the %lu bytes of the array.", count, psa->rgsabound[0].cElements));
    void* data = nullptr;
    RETURN_IF_FAILED(SafeArrayAccessData(psa, &data));
    const HRESULT hr = SendBytes(static_cast<const BYTE*>(data), static_cast<size_t>(count));
    SafeArrayUnaccessData(psa);
    if (SUCCEEDED(hr) && pRetCount) *pRetCount = count;
    return hr;
}

STDMETHODIMP CSession::WriteString(BSTR buffer, LONG* pRetCount)
try {
    if (pRetCount) *pRetCount = 0;
    const CStrA text = AFromBstr(buffer);
    RETURN_IF_FAILED(SendBytes(reinterpret_cast<const BYTE*>(text.c_str()), text.size()));
    if (pRetCount) *pRetCount = static_cast<LONG>(text.size());
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CSession::ReadToFile(BSTR, LONG, LONG* pRetCount)
{
    if (pRetCount) *pRetCount = 0;
    return Done(Fail(kErrorNsupOper, IID_IMessage, "ReadToFile is not offered by this layer."));
}

STDMETHODIMP CSession::WriteFromFile(BSTR, LONG, LONG* pRetCount)
{
    if (pRetCount) *pRetCount = 0;
    return Done(Fail(kErrorNsupOper, IID_IMessage, "WriteFromFile is not offered by this layer."));
}

STDMETHODIMP CSession::AssertTrigger(TriggerProtocol protocol)
{
    // On serial and socket resources a trigger is the IEEE 488.2 "*TRG" command; only the default
    // protocol means anything there.
    if (protocol != TRIG_PROT_DEFAULT)
        return Done(Fail(kErrorInvProt, IID_IMessage, "Trigger protocol %d is not supported by %s.", protocol, address_.canonical.c_str()));
    static const char trigger[] = "*TRG\n";
    return SendBytes(reinterpret_cast<const BYTE*>(trigger), sizeof trigger - 1);
}

STDMETHODIMP CSession::Clear()
{
    RETURN_IF_FAILED(CheckUsable(IID_IMessage));
    input_.clear();
    inputPos_ = 0;
    ops_->discardInput(&channel_);
    return Done(S_OK);
}

STDMETHODIMP CSession::ReadSTB(short* pStatusByte)
{
    if (!pStatusByte) return E_POINTER;
    // Serial and socket devices have no status-byte line: VISA asks with the 488.2 query instead.
    static const char query[] = "*STB?\n";
    RETURN_IF_FAILED(SendBytes(reinterpret_cast<const BYTE*>(query), sizeof query - 1));
    std::string reply;
    RETURN_IF_FAILED(ReadMessage(64, true, &reply));
    std::string_view text(reply);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    std::string_view digits = !text.empty() && text.front() == '+' ? text.substr(1) : text;
    int value = 0;
    bool ok = !digits.empty() && digits.size() <= 3;
    for (char c : digits) {
        ok = ok && c >= '0' && c <= '9';
        value = value * 10 + (c - '0');
    }
    if (!ok || value > 255)
        return Done(Fail(kErrorIo, IID_IMessage, "The device answered \"%s\" to *STB?.", Printable(text).c_str()));
    *pStatusByte = static_cast<short>(value);
    return Done(S_OK);
}

STDMETHODIMP CSession::get_IOProtocol(short* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = ioProtocol_;
    return S_OK;
}

STDMETHODIMP CSession::put_IOProtocol(short newVal)
{
    if (newVal != PROT_NORMAL && newVal != PROT_4882_STRS)
        return Done(Fail(kErrorNsupAttrState, IID_IMessage, "I/O protocol %d is not supported by %s.", newVal, address_.canonical.c_str()));
    ioProtocol_ = newVal;
    return Done(S_OK);
}

STDMETHODIMP CSession::get_SendEndEnabled(VARIANT_BOOL* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = sendEnd_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CSession::put_SendEndEnabled(VARIANT_BOOL newVal)
{
    sendEnd_ = newVal != VARIANT_FALSE;
    return Done(S_OK);
}

STDMETHODIMP CSession::get_TerminationCharacter(BYTE* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = termChar_;
    return S_OK;
}

STDMETHODIMP CSession::put_TerminationCharacter(BYTE newVal)
{
    termChar_ = newVal;
    return Done(S_OK);
}

STDMETHODIMP CSession::get_TerminationCharacterEnabled(VARIANT_BOOL* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = termEnabled_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CSession::put_TerminationCharacterEnabled(VARIANT_BOOL newVal)
{
    termEnabled_ = newVal != VARIANT_FALSE;
    return Done(S_OK);
}

// ---- ISerial ----------------------------------------------------------------------------------

HRESULT CSession::ApplySerial()
{
    RETURN_IF_FAILED(CheckUsable(IID_ISerial));
    return Done(ops_->configure(&channel_, serial_));
}

// Each setter changes one line setting and takes it back when the port refuses the new set.
#define ZK_SERIAL_PUT(field, value, valid)                                                              \
    do {                                                                                                \
        if (!(valid)) return Done(Fail(kErrorNsupAttrState, IID_ISerial, "Serial setting %ld is not valid.", \
                                       static_cast<long>(value)));                                      \
        auto previous = serial_.field;                                                                  \
        serial_.field = value;                                                                          \
        HRESULT zk_put_hr_ = ApplySerial();                                                             \
        if (FAILED(zk_put_hr_)) serial_.field = previous;                                               \
        return zk_put_hr_;                                                                              \
    } while (0)

STDMETHODIMP CSession::SetBufferSize(BufferMask mask, LONG size)
{
    RETURN_IF_FAILED(CheckUsable(IID_ISerial));
    if (size <= 0) return Done(Fail(kErrorNsupAttrState, IID_ISerial, "Buffer size %ld is not valid.", size));
    const DWORD in = (mask & IO_IN_BUF) ? static_cast<DWORD>(size) : 4096;
    const DWORD out = (mask & IO_OUT_BUF) ? static_cast<DWORD>(size) : 4096;
    return Done(SetupComm(reinterpret_cast<HANDLE>(channel_.handle), in, out) ? S_OK
                                                                              : FromSystemError(GetLastError(), IID_ISerial, "SetBufferSize"));
}

STDMETHODIMP CSession::Flush(BufferMask mask, VARIANT_BOOL discard)
{
    RETURN_IF_FAILED(CheckUsable(IID_ISerial));
    if (mask & IO_IN_BUF) {
        input_.clear();
        inputPos_ = 0;
        ops_->discardInput(&channel_);
    }
    if (mask & IO_OUT_BUF) {
        HANDLE h = reinterpret_cast<HANDLE>(channel_.handle);
        if (discard != VARIANT_FALSE) PurgeComm(h, PURGE_TXCLEAR | PURGE_TXABORT);
        else FlushFileBuffers(h);
    }
    return Done(S_OK);
}

STDMETHODIMP CSession::SetBreak(short duration)
{
    RETURN_IF_FAILED(CheckUsable(IID_ISerial));
    HANDLE h = reinterpret_cast<HANDLE>(channel_.handle);
    if (!SetCommBreak(h)) return Done(FromSystemError(GetLastError(), IID_ISerial, "SetBreak"));
    Sleep(static_cast<DWORD>(std::max<short>(duration, 0)));
    ClearCommBreak(h);
    return Done(S_OK);
}

STDMETHODIMP CSession::get_BytesAvailable(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = 0;
    RETURN_IF_FAILED(CheckUsable(IID_ISerial));
    COMSTAT stat{};
    DWORD errors = 0;
    ClearCommError(reinterpret_cast<HANDLE>(channel_.handle), &errors, &stat);
    *pVal = static_cast<LONG>(stat.cbInQue + (input_.size() - inputPos_));
    return S_OK;
}

STDMETHODIMP CSession::get_BaudRate(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = serial_.baud;
    return S_OK;
}
STDMETHODIMP CSession::put_BaudRate(LONG newVal) { ZK_SERIAL_PUT(baud, newVal, newVal > 0); }

STDMETHODIMP CSession::get_DataBits(short* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = serial_.dataBits;
    return S_OK;
}
STDMETHODIMP CSession::put_DataBits(short newVal) { ZK_SERIAL_PUT(dataBits, newVal, newVal >= 5 && newVal <= 8); }

STDMETHODIMP CSession::get_EndIn(SerialEndConst* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = endIn_;
    return S_OK;
}
STDMETHODIMP CSession::put_EndIn(SerialEndConst newVal)
{
    if (newVal != ASRL_END_NONE && newVal != ASRL_END_LAST_BIT && newVal != ASRL_END_TERMCHAR)
        return Done(Fail(kErrorNsupAttrState, IID_ISerial, "END-in mode %d is not valid.", newVal));
    endIn_ = newVal;
    return Done(S_OK);
}

STDMETHODIMP CSession::get_EndOut(SerialEndConst* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = endOut_;
    return S_OK;
}
STDMETHODIMP CSession::put_EndOut(SerialEndConst newVal)
{
    if (newVal < ASRL_END_NONE || newVal > ASRL_END_BREAK)
        return Done(Fail(kErrorNsupAttrState, IID_ISerial, "END-out mode %d is not valid.", newVal));
    endOut_ = newVal;
    return Done(S_OK);
}

STDMETHODIMP CSession::get_FlowControl(SerialFlowControl* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = static_cast<SerialFlowControl>(serial_.flowControl);
    return S_OK;
}
STDMETHODIMP CSession::put_FlowControl(SerialFlowControl newVal)
{
    ZK_SERIAL_PUT(flowControl, static_cast<int>(newVal), newVal == 0 || newVal == 1 || newVal == 2 || newVal == 4);
}

STDMETHODIMP CSession::get_Parity(SerialParity* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = static_cast<SerialParity>(serial_.parity);
    return S_OK;
}
STDMETHODIMP CSession::put_Parity(SerialParity newVal) { ZK_SERIAL_PUT(parity, static_cast<int>(newVal), newVal >= 0 && newVal <= 4); }

STDMETHODIMP CSession::get_StopBits(SerialStopBits* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = static_cast<SerialStopBits>(serial_.stopBits);
    return S_OK;
}
STDMETHODIMP CSession::put_StopBits(SerialStopBits newVal)
{
    ZK_SERIAL_PUT(stopBits, static_cast<int>(newVal), newVal == 10 || newVal == 15 || newVal == 20);
}

#undef ZK_SERIAL_PUT

// ---- IEventManager ----------------------------------------------------------------------------
// Serial ports and raw sockets raise none of VISA's events here, so every event type is known but
// none can be enabled; the refusal names the type so a caller can see what arrived.

HRESULT CSession::CheckEventArgs(LONG type, LONG mech, bool allowAllMech)
{
    if (std::find(std::begin(kKnownEvents), std::end(kKnownEvents), type) == std::end(kKnownEvents))
        return Done(Fail(kErrorInvEvent, IID_IEventManager, "Event type 0x%08lX is not a VISA event.", static_cast<unsigned long>(type)));
    const bool mechOk = mech == EVENT_QUEUE || mech == EVENT_HNDLR || mech == EVENT_SUSPEND_HNDLR || (allowAllMech && mech == EVENT_ALL_MECH);
    if (!mechOk)
        return Done(Fail(kErrorInvMech, IID_IEventManager, "Event mechanism %ld is not valid for event type 0x%08lX.", static_cast<long>(mech),
                         static_cast<unsigned long>(type)));
    return S_OK;
}

STDMETHODIMP CSession::get_MaximumQueueLength(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = maxQueue_;
    return S_OK;
}

STDMETHODIMP CSession::put_MaximumQueueLength(LONG newVal)
{
    if (newVal < 1) return Done(Fail(kErrorNsupAttrState, IID_IEventManager, "Queue length %ld is not valid.", newVal));
    maxQueue_ = newVal;
    return Done(S_OK);
}

STDMETHODIMP CSession::EnableEvent(EventType type, EventMechanism mech, LONG)
{
    RETURN_IF_FAILED(CheckEventArgs(type, mech, false));
    return Done(Fail(kErrorInvEvent, IID_IEventManager, "Event type 0x%08lX with mechanism %ld is not supported by %s.",
                     static_cast<unsigned long>(type), static_cast<long>(mech), address_.canonical.c_str()));
}

STDMETHODIMP CSession::DisableEvent(EventType type, EventMechanism mech, LONG)
{
    RETURN_IF_FAILED(CheckEventArgs(type, mech, true));
    return Done(S_OK);  // nothing can be enabled, so everything is disabled already
}

STDMETHODIMP CSession::DiscardEvents(EventType type, EventMechanism mech, LONG)
{
    RETURN_IF_FAILED(CheckEventArgs(type, mech, true));
    return Done(S_OK);
}

STDMETHODIMP CSession::WaitOnEvent(LONG, EventType type, LONG, IEvent** pEvent)
{
    if (!pEvent) return E_POINTER;
    *pEvent = nullptr;
    RETURN_IF_FAILED(CheckEventArgs(type, EVENT_QUEUE, false));
    return Done(Fail(kErrorNotEnabled, IID_IEventManager, "Event type 0x%08lX is not enabled for queuing.", static_cast<unsigned long>(type)));
}

STDMETHODIMP CSession::InstallHandler(EventType type, IEventHandler* handler, LONG, LONG)
{
    RETURN_IF_FAILED(CheckEventArgs(type, EVENT_HNDLR, false));
    if (!handler) return Done(Fail(kErrorInvHandlerRef, IID_IEventManager, "No event handler was given."));
    return Done(Fail(kErrorInvEvent, IID_IEventManager, "Event type 0x%08lX is not supported by %s.", static_cast<unsigned long>(type),
                     address_.canonical.c_str()));
}

STDMETHODIMP CSession::UninstallHandler(EventType type, LONG, LONG)
{
    RETURN_IF_FAILED(CheckEventArgs(type, EVENT_HNDLR, false));
    return Done(Fail(kErrorInvHandlerRef, IID_IEventManager, "No handler is installed for event type 0x%08lX.", static_cast<unsigned long>(type)));
}

} // namespace zk::visa
