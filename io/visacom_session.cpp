/*
 * Drives one instrument connection through the VISA-COM objects. Initialize creates the resource
 * manager, opens the resource and queries the session for its message, event and optional register
 * interfaces; the methods after it convert arguments, check that the interface they need is there,
 * and call it. Reads and writes set the timeout through a guard before the transfer and translate
 * VISA's success statuses afterwards. The session's own codes for protocols, address spaces,
 * widths and events go through small tables, so a code without a row is refused before VISA-COM
 * sees it. Close drops the interfaces and then closes the session, after which calls answer with
 * an error until the next Initialize.
 */
#include "io/visacom_session.h"
#include "io/identity_line.h"
#include "base/error_object.h"
#include "base/hresult.h"
#include "base/textconv.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace zk {

namespace {

// VISA-COM's statuses that the session maps: the count filled before the end of the message, and
// the read ended at the termination character.
constexpr HRESULT kVisaMaxCount = 0x00040006;
constexpr HRESULT kVisaTermChar = 0x00040005;

// A read that timed out: VISA-COM moves VISA's VI_ERROR_TMO (0xBFFF0015) into the COM error range
// (0x80040015); the VISA value itself is taken too.
bool IsVisaTimeout(HRESULT hr) noexcept
{
    // The literals are unsigned and HRESULT is signed, so the casts are needed for the comparison
    // to match the negative values VISA-COM returns.
    return hr == static_cast<HRESULT>(0x80040015) || hr == static_cast<HRESULT>(0xBFFF0015);
}

// The second class some VISA-COM installations register the global resource manager under.
constexpr CLSID kAlternateResourceManager = {0x36F6E303, 0xA9CE, 0x11D4, {0x98, 0xE5, 0x00, 0x10, 0x83, 0x01, 0xCB, 0x39}};

// The wait for the rest of a message that has begun: until its deadline, and at least a moment, so
// that bytes already on their way still count; without a deadline, the session's own timeout.
long RestWait(Millis now, Millis restDeadline, long sessionTimeout) noexcept
{
    // A negative session timeout is replaced by the fixed long wait, and zero is raised to 1 ms:
    // with no deadline, -1 gives kWaitWithoutTimeoutMs, 0 gives 1 and 2000 stays 2000.
    if (restDeadline == 0) return sessionTimeout < 0 ? kWaitWithoutTimeoutMs : std::max(sessionTimeout, 1L);
    return std::max(MsUntil(now, restDeadline), 1L);
}

// Reduces the two special read statuses to what callers test for: kMoreData when the count ran out
// first, S_OK when the termination character ended the read. Failures and other success codes pass
// through unchanged, so a caller still sees the original timeout code.
HRESULT MapReadStatus(HRESULT hr)
{
    if (hr == kVisaMaxCount) return kMoreData;
    if (hr == kVisaTermChar) return S_OK;
    return hr;
}

// A code of the session's own and the VISA value it stands for; tables end at the first row
// whose code is -1.
struct CodeRow {
    // The value callers of this class pass in or get back.
    long code;
    // The value handed to or received from VISA-COM. It is a long so that one row type serves
    // shorts and enums alike; callers cast it to the narrower type.
    long visa;
};

// Used in both directions, by SetProtocol and GetProtocol, so each VISA value may appear only once
// or reading back would return the first row's code.
const CodeRow kProtocols[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}};
// The codes run without a gap but the VISA values do not: code 3 maps to 5, so the code cannot
// simply be cast.
const CodeRow kTriggerProtocols[] = {{0, 0}, {1, 1}, {2, 2}, {3, 5}};
// Read by Lock only: code 0 asks for an exclusive lock, code 1 for a shared one.
const CodeRow kAccessModes[] = {{0, EXCLUSIVE_LOCK}, {1, SHARED_LOCK}};
// Searched from the VISA side only, by GetInterfaceType, which turns a value without a row into
// kVisaIntfOther.
const CodeRow kInterfaceTypes[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}};
// The rows are not a constant shift: codes 0 to 3 map to 1 to 4, code 4 jumps to 10, and code 11
// goes back to 9. A new space needs its own row.
const CodeRow kAddressSpaces[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 10}, {5, 11}, {6, 12},
                                  {7, 13}, {8, 14}, {9, 15}, {10, 16}, {11, 9}};
// Used for the two ends of Move; the other register calls carry their width in the method they
// call.
const CodeRow kDataWidths[] = {{0, 1}, {1, 2}, {2, 4}};
// There is no row for code 3, so ConvertEvent refuses it. The values from 0x80000000 up are cast
// because they do not fit a 32-bit long, and a brace initializer rejects such a narrowing.
const CodeRow kEventTypes[] = {
    {0, 0x3FFF2009}, {1, static_cast<long>(0xBFFF200A)}, {2, 0x3FFF200B}, {4, static_cast<long>(0xBFFF200E)},
    {5, 0x3FFF2012}, {6, 0x3FFF2013}, {7, 0x3FFF2014}, {8, 0x3FFF201D}, {9, 0x3FFF201E}, {10, 0x3FFF2020},
    {11, static_cast<long>(0xBFFF2021)}, {12, 0x3FFF2036}, {13, 0x3FFF2037}, {14, 0x3FFF7FFF}, {15, -1},
};
// The last row maps code 3 to -1, an ordinary value here: the lookup compares codes and hands back
// whatever the row holds.
const CodeRow kEventMechanisms[] = {{0, 1}, {1, 2}, {2, 4}, {3, -1}};

// Linear search from the session's code to the VISA value. The table is taken by reference so that
// its row count comes from its type. On a miss *visa stays as it was and the caller must report
// the unsupported code. For example, code 4 in kAddressSpaces gives 10, while code 12 gives false.
template <size_t N>
bool ToVisa(const CodeRow (&table)[N], long code, long* visa)
{
    for (const CodeRow& row : table)
        if (row.code == code) { *visa = row.visa; return true; }
    return false;
}

// The reverse search. The first row with the value wins, and *code stays untouched on a miss, so a
// caller can tell an unknown value from a real code by the return value alone.
template <size_t N>
bool FromVisa(const CodeRow (&table)[N], long visa, long* code)
{
    for (const CodeRow& row : table)
        if (row.visa == visa) { *code = row.code; return true; }
    return false;
}

// Leaves COM error information on the thread for a VISA-COM component that could not be created:
// the interface asked for, the ProgID of the class as the source (none when it is not registered)
// and the description. Set directly, not through the reporter: there is no VISA-COM to blame.
void SetCreationError(REFIID iid, REFCLSID clsid, const wchar_t* description)
{
    // name below only borrows this string, so progId has to live until the error object has been
    // set.
    UniqueTaskMemString progId;
    const LPCOLESTR name = SUCCEEDED(ProgIDFromCLSID(clsid, progId.put())) ? progId.get() : nullptr;
    // The creation's failure goes back whether or not its description could be attached.
    (void)SetThreadErrorObject({.iid = iid, .source = name, .description = description});
}

// Builds the message for a failed attribute conversion. The format must hold exactly one %d, which
// is why the id is cast to int.
CStrA FormatId(const char* format, long id)
{
    // snprintf cuts a longer text at 127 characters and still terminates it.
    char text[128];
    std::snprintf(text, sizeof text, format, static_cast<int>(id));
    return CStrA(text);
}

} // namespace

// A closed (or never opened) session has no VISA-COM object to call: it answers as a session
// without a connection does.
#define ZK_REQUIRE(field)                    \
    do {                                     \
        if (!(field)) return NotInitialized(); \
    } while (0)

// ---- CVisaSession -----------------------------------------------------------------------------

HRESULT CVisaSession::ConfigureForInterface()
{
    // Runs at the end of Initialize, when the session and message interfaces are already set; the
    // getters and setters used here answer with an error without them. The interface type is the
    // one query that must succeed, because the choices below depend on it.
    VisaInterfaceType type = kVisaIntfOther;
    RETURN_IF_FAILED(GetInterfaceType(&type));
    CStrA sessionClass;
    // A missing class is not fatal. The placeholder matches no class tested below, so the session
    // is then configured by its type and resource name.
    if (FAILED(GetSessionClass(sessionClass))) sessionClass = "OTHER";
    CStrA name;
    if (FAILED(GetResourceName(name))) name = "UNKNOWN";
    // An upper-case copy, so that the search below finds the suffix however the name was written;
    // "TCPIP0::host::5025::socket" matches too. Only ASCII letters are changed, which keeps the
    // result independent of the locale.
    std::string upper(name.view());
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // The resource name overrides the class the session reported, so a raw socket is recognised
    // even when its class was unavailable or reads differently.
    if (type == kVisaIntfTcpip && upper.find("::SOCKET") != std::string::npos) sessionClass = "SOCKET";
    // Every TCP/IP session is a connection of its own: no earlier session's answers reach it.
    SetFreshLinkEachSession(type == kVisaIntfTcpip);
    // Serial ports and raw sockets have no END line: messages end at the line feed both ways.
    if (type == kVisaIntfSerial || (type == kVisaIntfTcpip && sessionClass == "SOCKET")) {
        // The setters are called through the base interfaces and so reach the overrides of the
        // concrete session, which is fully constructed by the time Initialize runs.
        IIoSession& io = *this;
        ILowLevelIo& device = *this;
        // The character is set before it is enabled, so a read is never ended by an earlier
        // character. A failure in any of the three steps makes Initialize fail.
        RETURN_IF_FAILED(io.SetTerminationCharacter('\n'));
        RETURN_IF_FAILED(io.SetTerminationCharacterEnabled(true));
        RETURN_IF_FAILED(device.SetSendEndEnabled(true));
    }
    return S_OK;
}

// ---- life cycle -------------------------------------------------------------------------------

CVisaComSession::~CVisaComSession()
{
    // Covers a session never closed and one whose Initialize failed halfway, when only some of the
    // pointers are set. Nothing can be returned from here, so the result is dropped.
    if (session_ || message_ || formatted_ || eventManager_) (void)Close();
}

// Opens the resource in steps that build on each other: base class, resource manager, VISA
// session, its interfaces, the formatted I/O object, then the settings for the interface type. The
// first failure is returned. If it comes after the resource was opened, session_ stays set and a
// further Initialize is refused, so call Close before trying again.
HRESULT CVisaComSession::Initialize(const CStrA& resourceDescriptor, IInstrErrorPoller* poller, IErrorReporter* reporter,
                                    IEnumFormatter* formatter)
try {
    // A second open would orphan the first VISA-COM session and its lock.
    if (session_) return reporter ? reporter->ReportAlreadyInitialized(CStrA()) : E_UNEXPECTED;
    // The base class gets the reporter first, because the error paths below reach it through
    // Reporter().
    RETURN_IF_FAILED(CIoSession::Initialize(resourceDescriptor, poller, reporter, formatter));

    // VISA-COM's objects live in process; no other server is asked for them.
    ComPtr<IResourceManager> manager;
    // The standard class is tried first and the alternate one only when that fails. Both must give
    // the same interface, and hr then holds the result of the last attempt.
    HRESULT hr = CoCreateInstance(CLSID_ResourceManager, nullptr, CLSCTX_INPROC_SERVER, IID_IResourceManager, manager.put_void());
    if (FAILED(hr))
        hr = CoCreateInstance(kAlternateResourceManager, nullptr, CLSCTX_INPROC_SERVER, IID_IResourceManager, manager.put_void());
    if (FAILED(hr)) {
        // The error object names the standard class, even though the returned code is that of the
        // alternate one.
        SetCreationError(IID_IResourceManager, CLSID_ResourceManager,
                         L"Could not create instance of VISA-COM Global Resource Manager Component. Make sure it is "
                         L"installed properly.");
        return hr;
    }
    UniqueBstr name(BstrFromA(resourceDescriptor.view()));
    UniqueBstr options(BstrFromA(""));
    // Opened without a lock; a caller who needs one takes it with Lock afterwards. The 2000 limits
    // the opening, in milliseconds, and is not the timeout of later reads.
    hr = manager->Open(name.get(), NO_LOCK, 2000, options.get(), session_.put());
    name.reset();
    if (FAILED(hr)) {
        hr = Reporter()->ReportIoError("Failed to open VISA resource.");
    } else {
        // The message and event interfaces are required and their absence fails the open. The
        // register, asynchronous and shared-memory interfaces depend on the kind of resource: when
        // a query fails its pointer stays null, and the methods that need it report the operation
        // as unsupported.
        hr = session_.query_to(message_.put());
        if (SUCCEEDED(hr)) hr = session_.query_to(eventManager_.put());
        if (SUCCEEDED(hr)) {
            (void)session_.query_to(register_.put());
            (void)session_.query_to(async_.put());
            (void)session_.query_to(sharedRegister_.put());
            // The formatted I/O object is a separate component. It is tied to this session by
            // putref_IO, so it works on the same connection as message_.
            hr = CoCreateInstance(CLSID_FormattedIO488, nullptr, CLSCTX_INPROC_SERVER, IID_IFormattedIO488, formatted_.put_void());
            if (FAILED(hr))
                SetCreationError(IID_IFormattedIO488, CLSID_FormattedIO488,
                                 L"Could not create instance of VISA-COM FormattedIO488 Component. Make sure this "
                                 L"component is properly installed.");
            else
                hr = formatted_->putref_IO(message_.get());
        }
    }
    // The manager is needed only for opening; the session holds on without it.
    manager = nullptr;
    RETURN_IF_FAILED(hr);
    // Comes last because it calls the getters and setters of this object, which need the
    // interfaces assigned above.
    return ConfigureForInterface();
}
CATCH_RETURN()

HRESULT CVisaComSession::Close()
{
    (void)CIoSession::Close();
    // The interfaces are released while the session is still open, and session_ goes last because
    // it is what closes the resource. The kept write array is freed too and is made again by the
    // next short write.
    formatted_ = nullptr;
    message_ = nullptr;
    register_ = nullptr;
    async_ = nullptr;
    sharedRegister_ = nullptr;
    eventManager_ = nullptr;
    writeArray_.reset();
    // A second Close, or one on a session that never opened, succeeds without doing anything more.
    if (!session_) return S_OK;
    // The result is kept until the pointer is dropped: even when VISA-COM reports a failure, this
    // object counts as closed and can be initialized again.
    const HRESULT hr = session_->Close();
    session_ = nullptr;
    return hr;
}

// Reports a null argument under its method and parameter name and returns the reporter's code, or
// plain E_POINTER when there is no reporter. Most methods call it before they look at the
// connection, so a null argument is reported on a closed session too.
HRESULT CVisaComSession::NullPointer(const char* method, const char* parameter)
{
    return Reporter() ? Reporter()->ReportNullPointer(method, parameter, CStrA()) : E_POINTER;
}

// Reports a failed or unsupported operation with its text. Without a reporter the text is lost and
// the caller gets E_FAIL.
HRESULT CVisaComSession::IoError(const char* detail)
{
    return Reporter() ? Reporter()->ReportIoError(detail) : E_FAIL;
}

// ---- device control ---------------------------------------------------------------------------

HRESULT CVisaComSession::Clear()
{
    ZK_REQUIRE(message_);
    return message_->Clear();
}

HRESULT CVisaComSession::SetTimeout(long timeout)
{
    ZK_REQUIRE(session_);
    // Changes the session's timeout until it is set again. ReadDeviceMessage relies on this to
    // switch from the wait for the first byte to the wait for the rest while its guard is active.
    return session_->put_Timeout(timeout);
}

HRESULT CVisaComSession::GetTimeout(long* plTimeout)
{
    if (!plTimeout) return NullPointer("GetTimeout", "plTimeout");
    ZK_REQUIRE(session_);
    // Read into a local first, so the caller's variable keeps its value when the call fails. The
    // other getters that use a local follow the same rule.
    LONG value = 0;
    RETURN_IF_FAILED(session_->get_Timeout(&value));
    *plTimeout = value;
    return S_OK;
}

HRESULT CVisaComSession::SetTerminationCharacter(char c)
{
    ZK_REQUIRE(message_);
    // The cast keeps the bits of a character above 0x7F: where char is signed, '\xFF' is -1 and
    // goes out as 255. The getter casts back the same way.
    return message_->put_TerminationCharacter(static_cast<BYTE>(c));
}

HRESULT CVisaComSession::GetTerminationCharacter(char* pcTermChar)
{
    if (!pcTermChar) return NullPointer("GetTerminationCharacter", "pcTermChar");
    ZK_REQUIRE(message_);
    BYTE value = 0;
    RETURN_IF_FAILED(message_->get_TerminationCharacter(&value));
    *pcTermChar = static_cast<char>(value);
    return S_OK;
}

HRESULT CVisaComSession::SetTerminationCharacterEnabled(bool enabled)
{
    ZK_REQUIRE(message_);
    // VARIANT_TRUE is -1, not 1, so a C++ bool has to be translated and cannot be passed directly.
    return message_->put_TerminationCharacterEnabled(enabled ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT CVisaComSession::GetTerminationCharacterEnabled(bool* pbEnabled)
{
    if (!pbEnabled) return NullPointer("GetTerminationCharacterEnabled", "pbEnabled");
    ZK_REQUIRE(message_);
    // The answer is compared with VARIANT_FALSE, so a component that returns 1 for true is
    // understood as well.
    VARIANT_BOOL value = VARIANT_FALSE;
    RETURN_IF_FAILED(message_->get_TerminationCharacterEnabled(&value));
    *pbEnabled = value != VARIANT_FALSE;
    return S_OK;
}

HRESULT CVisaComSession::SetSendEndEnabled(bool enabled)
{
    ZK_REQUIRE(message_);
    // Decides whether the END indicator goes out with the last byte of a write.
    // ConfigureForInterface turns it on for serial ports and raw sockets.
    return message_->put_SendEndEnabled(enabled ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT CVisaComSession::GetSendEndEnabled(bool* pbEnabled)
{
    if (!pbEnabled) return NullPointer("GetSendEndEnabled", "pbEnabled");
    ZK_REQUIRE(message_);
    VARIANT_BOOL value = VARIANT_FALSE;
    RETURN_IF_FAILED(message_->get_SendEndEnabled(&value));
    *pbEnabled = value != VARIANT_FALSE;
    return S_OK;
}

// Locks the resource for this session. The mode is translated before the connection is checked, so
// an unsupported mode is reported even on a closed session. accessKey is assigned only when the
// lock was granted and otherwise keeps its content.
HRESULT CVisaComSession::Lock(long accessMode, long timeout, const CStrA& requestedKey, CStrA& accessKey)
try {
    long mode = 0;
    if (!ToVisa(kAccessModes, accessMode, &mode)) return IoError("Unsupported VISA session access mode.");
    ZK_REQUIRE(session_);
    UniqueBstr requested(BstrFromA(requestedKey.view()));
    UniqueBstr granted;
    // requestedKey is passed on as given, and the key VISA-COM answers with is what the caller
    // gets.
    RETURN_IF_FAILED(session_->LockRsrc(static_cast<AccessMode>(mode), timeout, requested.get(), granted.put()));
    accessKey = AFromBstr(granted.get());
    return S_OK;
}
CATCH_RETURN()

HRESULT CVisaComSession::Unlock()
{
    ZK_REQUIRE(session_);
    return session_->UnlockRsrc();
}

HRESULT CVisaComSession::GetLastStatus(HRESULT* pStatus)
{
    if (!pStatus) return NullPointer("GetLastStatus", "pStatus");
    ZK_REQUIRE(session_);
    // The status is written to the caller's variable; the return value only tells whether it could
    // be read.
    return session_->get_LastStatus(pStatus);
}

// ---- unbuffered reads and writes --------------------------------------------------------------

HRESULT CVisaComSession::LowLevelReadNoPoll(SAFEARRAY** ppsaBuf, long count, long timeout)
{
    // Hands VISA-COM's own array to the caller, who then owns it. This overload makes no copy and,
    // unlike the buffer overload, does not check the array's size.
    if (!ppsaBuf) return NullPointer("LowLevelReadNoPoll", "ppsaBuf");
    ZK_REQUIRE(message_);
    // The guard applies the timeout for this one operation and must live until the read is over.
    // If the timeout could not be set, nothing is read, since the read might otherwise wait for a
    // different time than was asked for.
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(guard.status());
    return MapReadStatus(message_->Read(count, ppsaBuf));
}

HRESULT CVisaComSession::LowLevelReadNoPoll(BYTE* pBuf, long count, long* actual, long timeout)
{
    // Reads into an array first and copies from there, because VISA-COM delivers its data only as
    // a SAFEARRAY. The buffer must have room for count bytes.
    if (!pBuf) return NullPointer("LowLevelReadNoPoll", "pBuf");
    ZK_REQUIRE(message_);
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(guard.status());
    UniqueSafeArray data;
    const HRESULT status = message_->Read(count, data.put());
    // A failed read returns here, before the array is looked at; neither the buffer nor *actual is
    // changed.
    if (FAILED(status)) return status;
    // The copy is bounded by the caller's count whatever VISA-COM handed back.
    long got = 0;
    void* bytes = nullptr;
    // A read that succeeded without giving an array is still a failure for the caller, whose
    // buffer would be left unfilled.
    if (!data || FAILED(SafeArrayAccessData(data.get(), &bytes))) return IoError("Read function failed to copy data into the user buffer.");
    // Takes the smaller of what arrived and what fits. With a count of 100 and 40 bytes received,
    // got is 40; with 150 received it is 100. A negative count becomes 0, so the cast to ULONG
    // cannot turn it into a huge limit.
    got = static_cast<long>(std::min<ULONG>(data.get()->rgsabound[0].cElements, static_cast<ULONG>(std::max(count, 0L))));
    std::memcpy(pBuf, bytes, static_cast<size_t>(got));
    RETURN_IF_FAILED(SafeArrayUnaccessData(data.get()));
    if (actual) *actual = got;
    // The status is translated after the copy, so the bytes are in the buffer even when it says
    // that more of the message is waiting.
    return MapReadStatus(status);
}

HRESULT CVisaComSession::LowLevelReadStringNoPoll(BSTR* pbstrBuf, long count, long timeout)
{
    // Same path as the byte reads, but VISA-COM makes the string; the caller owns the BSTR.
    if (!pbstrBuf) return NullPointer("LowLevelReadStringNoPoll", "pbstrBuf");
    ZK_REQUIRE(message_);
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(guard.status());
    return MapReadStatus(message_->ReadString(count, pbstrBuf));
}

// Takes one whole message off the connection but keeps only its first keep bytes in text, so that
// a long or unwanted reply can be drained cheaply. *found says None (nothing came), Cut (it began
// but did not end) or Whole. A timeout is an answer, not an error: the return is S_OK and the raw
// code goes to *status. firstMs limits the wait for the first byte, restDeadline the wait for what
// follows.
HRESULT CVisaComSession::ReadDeviceMessage(long firstMs, Millis restDeadline, size_t keep, CStrA& text,
                                           DeviceMessage* found, HRESULT* status)
try {
    ZK_REQUIRE(message_);
    text.Clear();
    *found = DeviceMessage::None;
    // A negative firstMs becomes 0, which asks only for what is already there. The guard remembers
    // the timeout that was set before, and previous() gives it back below.
    IoTimeoutGuard guard(*this, std::max(firstMs, 0L));
    RETURN_IF_FAILED(guard.status());
    // One byte first: a read that times out hands back nothing of what it took, so only a read
    // that cannot have taken anything may run out here.
    long long read = 0;
    // Never past the cap: a read that asked for bytes beyond it would wait for them, a message without
    // end, until its time ran out, and hand back nothing of them.
    for (long count = 1; read < kMaxResponseBytes;
         count = static_cast<long>(std::min<long long>(CInstrBuffer::kDiscardChunk, kMaxResponseBytes - read))) {
        // A new array for each round, so the bytes of the previous one are freed before more are
        // read.
        UniqueSafeArray chunk;
        // For a ten-byte message the first round reads 1 byte and reports a filled count, so the
        // loop goes on; the second asks for up to kDiscardChunk bytes and gets the other 9 with
        // the end of the message. With keep at 4, text ends up with 4 bytes while read reaches 10.
        const HRESULT hr = message_->Read(count, chunk.put());
        // With nothing read, *found stays None and the device was silent. With at least one byte
        // read, the message had begun and is reported as Cut; text holds what was kept of it.
        if (IsVisaTimeout(hr)) {
            if (read > 0) *found = DeviceMessage::Cut;
            if (status) *status = hr;
            return S_OK;
        }
        // Any other failure is returned as it is. *found is still None then, although text may
        // already hold bytes from earlier rounds.
        RETURN_IF_FAILED(hr);
        // A missing array counts as zero bytes.
        const size_t n = chunk ? chunk.get()->rgsabound[0].cElements : 0;
        // Appends only up to the limit: with keep at 100, 90 bytes held and 50 arriving, 10 are
        // added. Later chunks are read and dropped.
        if (text.size() < keep && n > 0)
            text.Append(static_cast<const char*>(chunk.get()->pvData), std::min(n, keep - text.size()));
        // Counts the dropped bytes as well, because the cap applies to the message and not to the
        // kept part.
        read += static_cast<long long>(n);
        // Only a filled count means that more may follow. The end of the message or the
        // termination character makes it whole, which for a one-byte message can happen in the
        // first round.
        if (MapReadStatus(hr) != kMoreData) {
            *found = DeviceMessage::Whole;
            if (status) *status = hr;
            return S_OK;
        }
        // Done once, after the first byte, since later rounds use a larger count. Until here
        // firstMs applied; from now on the wait runs to the deadline or, without one, to the
        // session's earlier timeout.
        if (count == 1) RETURN_IF_FAILED(SetTimeout(RestWait(NowMs(), restDeadline, guard.previous())));  // the message has begun
    }
    *found = DeviceMessage::Cut;  // a message without end: whatever it is, it is no reply
    // Reached when the cap was used up. No status belongs to this end, so *status keeps what the
    // caller put there.
    return S_OK;
}
CATCH_RETURN()

HRESULT CVisaComSession::RedescribeTimeout(HRESULT hr, long wholeMs) noexcept
try {
    // A message can be read in several short waits, and the error left behind names only the last
    // one. This puts the whole time into the description; other errors are passed through
    // untouched.
    if (!IsVisaTimeout(hr)) return hr;
    // The error object of the last wait, its interface and source kept, its description the read's.
    IErrorInfo* raw = nullptr;
    // GetErrorInfo takes the error object off the thread, which is why a new one has to be set
    // below. Without an object there is nothing to rewrite.
    if (GetErrorInfo(0, &raw) != S_OK || !raw) return hr;
    // Attach takes over the reference GetErrorInfo returned, without adding another.
    ComPtr<IErrorInfo> info = ComPtr<IErrorInfo>::Attach(raw);
    // If the object does not give its interface or source, the new one is made with GUID_NULL or
    // no source; the description matters more.
    GUID iid = GUID_NULL;
    UniqueBstr source;
    (void)info->GetGUID(&iid);
    (void)info->GetSource(source.put());
    CStrA name;
    if (FAILED(GetResourceName(name))) return hr;
    char tail[64];
    // Gives, for example, "Read from GPIB0::7::INSTR timed out after 5000 ms." The buffer has room
    // for the longest value of a 32-bit long.
    std::snprintf(tail, sizeof tail, " timed out after %ld ms.", wholeMs);
    const std::string text = "Read from " + std::string(name.view()) + tail;
    const std::wstring description(text.begin(), text.end());  // a resource name is ASCII
    (void)SetThreadErrorObject({.iid = iid, .source = source.get(), .description = description.c_str()});
    return hr;
}
catch (...) {
    // The strings above can throw when memory runs out, and the function is noexcept. The code to
    // return never depends on the description, so it goes back unchanged.
    return hr;
}

HRESULT CVisaComSession::LowLevelReadStringNoPoll(CStrA& buf, long count, long timeout)
try {
    // Works through the BSTR overload, so the checks and the timeout are handled there. buf is
    // replaced only when the read succeeded.
    UniqueBstr text;
    const HRESULT status = LowLevelReadStringNoPoll(text.put(), count, timeout);
    if (SUCCEEDED(status)) buf = AFromBstr(text.get());
    return status;
}
CATCH_RETURN()

HRESULT CVisaComSession::LowLevelWriteNoPoll(SAFEARRAY* psaBuf, long count, long* actual, long timeout)
{
    if (!psaBuf) return NullPointer("LowLevelWriteNoPoll", "psaBuf");
    // A caller's array is checked before VISA-COM reads count bytes from it.
    RETURN_IF_FAILED(ValidateSafeArray(psaBuf, VT_UI1, Reporter()));
    // Compares with the length of the first dimension: for an array of 10 elements, 10 is accepted
    // and 11 refused. The sign is tested first because the cast would turn -1 into a very large
    // number.
    if (count < 0 || static_cast<ULONG>(count) > psaBuf->rgsabound[0].cElements)
        return IoError("Write count exceeds the size of the SAFEARRAY.");
    return WriteArray(psaBuf, count, actual, timeout);
}

// The common end of both byte writes. It expects an array already checked or built by its caller.
// psa is a copy of the pointer, so passing its address to VISA-COM cannot change the caller's
// variable.
HRESULT CVisaComSession::WriteArray(SAFEARRAY* psa, long count, long* actual, long timeout)
{
    ZK_REQUIRE(message_);
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(guard.status());
    LONG written = 0;
    const HRESULT hr = message_->Write(&psa, count, &written);
    // *actual is set only after a successful write, so it must not be read after a failure.
    if (SUCCEEDED(hr) && actual) *actual = written;
    return hr;
}

// Copies the bytes into a SAFEARRAY, sends it and wipes it. Writes of up to kKeptWriteArray bytes
// share one array that lives until Close, which spares an allocation for each short command;
// longer ones get an array of their own. As the shared array is a member, two short writes must
// not run at the same time on one session.
HRESULT CVisaComSession::LowLevelWriteNoPoll(const BYTE* pBuf, long count, long* actual, long timeout)
{
    if (!pBuf) return NullPointer("LowLevelWriteNoPoll", "pBuf");
    if (count < 0) return IoError("Write could not allocate SAFEARRAY.");
    UniqueSafeArray own;
    SAFEARRAY* array = nullptr;
    // own stays empty for a short write, so the kept array is not freed when this method ends.
    // array only borrows from one of the two owners.
    if (count <= kKeptWriteArray) {
        // Always made at full size, whatever the first count is, so that any later short write
        // fits.
        if (!writeArray_) writeArray_.reset(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(kKeptWriteArray)));
        array = writeArray_.get();
    } else {
        own.reset(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(count)));
        array = own.get();
    }
    // Catches a failed allocation on either path. A kept array that could not be made is tried
    // again on the next write.
    if (!array) return IoError("Write could not allocate SAFEARRAY.");
    void* bytes = nullptr;
    if (FAILED(SafeArrayAccessData(array, &bytes))) return IoError("Write could not copy data to SAFEARRAY.");
    // Only the first count bytes are filled. The kept array is usually longer, so the count passed
    // on, not the array's size, decides what is sent.
    std::memcpy(bytes, pBuf, static_cast<size_t>(count));
    SafeArrayUnaccessData(array);
    // The result is stored rather than returned at once, because the wipe below has to run after a
    // failed write too.
    const HRESULT hr = WriteArray(array, count, actual, timeout);
    // The array keeps no command once the write is over, sent or not (a command may hold a secret).
    if (SUCCEEDED(SafeArrayAccessData(array, &bytes))) {
        // count bytes are enough, as nothing was written beyond them. SecureZeroMemory is used
        // because a plain memset on memory about to be freed may be optimized away.
        SecureZeroMemory(bytes, static_cast<size_t>(count));
        SafeArrayUnaccessData(array);
    }
    return hr;
}

HRESULT CVisaComSession::LowLevelWriteStringNoPoll(BSTR bstrBuf, long* actual, long timeout)
{
    // VISA-COM sends the text itself here, so no array is involved and nothing is wiped; the
    // string belongs to the caller.
    if (!bstrBuf) return NullPointer("LowLevelWriteStringNoPoll", "bstrBuf");
    ZK_REQUIRE(message_);
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(guard.status());
    LONG written = 0;
    const HRESULT hr = message_->WriteString(bstrBuf, &written);
    if (SUCCEEDED(hr) && actual) *actual = written;
    return hr;
}

HRESULT CVisaComSession::LowLevelWriteStringNoPoll(const CStrA& buf, long* actual, long timeout)
try {
    UniqueBstr text(BstrFromA(buf.view()));
    const HRESULT hr = LowLevelWriteStringNoPoll(text.get(), actual, timeout);
    // Like the write array, the text made here is emptied before it is freed.
    if (text) SecureZeroMemory(text.get(), SysStringByteLen(text.get()));
    return hr;
}
CATCH_RETURN()

// ---- protocol and attributes ------------------------------------------------------------------

HRESULT CVisaComSession::SetProtocol(VisaIoProtocol protocol)
{
    // Code 0 becomes 1 and code 4 becomes 5; anything else is refused before the connection is
    // touched. The table's values all fit the short that VISA-COM takes.
    long visa = 0;
    if (!ToVisa(kProtocols, protocol, &visa)) return IoError("Unsupported VISA I/O protocol.");
    ZK_REQUIRE(message_);
    return message_->put_IOProtocol(static_cast<short>(visa));
}

HRESULT CVisaComSession::GetProtocol(VisaIoProtocol* peProtocol)
{
    if (!peProtocol) return NullPointer("GetProtocol", "peProtocol");
    ZK_REQUIRE(message_);
    short visa = 0;
    RETURN_IF_FAILED(message_->get_IOProtocol(&visa));
    long code = 0;
    // A protocol without a row is an error here and *peProtocol stays unchanged, whereas
    // GetInterfaceType has a catch-all value to fall back on.
    if (!FromVisa(kProtocols, visa, &code)) return IoError("Unsupported VISA I/O protocol.");
    *peProtocol = code;
    return S_OK;
}

HRESULT CVisaComSession::SetAttributeVariant(long id, VARIANT& value)
{
    // The typed setters all end here, so this is the one place that checks the connection for
    // them.
    ZK_REQUIRE(session_);
    return session_->SetAttribute(id, value);
}

HRESULT CVisaComSession::SetAttribute(long id, const CStrA& value)
try {
    UniqueVariant v;
    // The text travels as a BSTR, the string type of a VARIANT.
    v.vt = VT_BSTR;
    v.bstrVal = BstrFromA(value.view());
    return SetAttributeVariant(id, v);
}
CATCH_RETURN()

// Integers travel as VT_I4 (VT_I8 for 64 bits) with their bits as they are; narrower unsigned
// values are zero-extended, so 0xFFFF arrives as 65535, not -1.
#define ZK_SET_ATTRIBUTE(T, vtype, member, expr)                   \
    HRESULT CVisaComSession::SetAttribute(long id, T value)        \
    {                                                              \
        UniqueVariant v;                                           \
        v.vt = vtype;                                              \
        v.member = expr;                                           \
        return SetAttributeVariant(id, v);                         \
    }
ZK_SET_ATTRIBUTE(bool, VT_I4, lVal, value ? 1 : 0)
ZK_SET_ATTRIBUTE(ULONGLONG, VT_I8, llVal, static_cast<LONGLONG>(value))
ZK_SET_ATTRIBUTE(ULONG, VT_I4, lVal, static_cast<LONG>(value))
ZK_SET_ATTRIBUTE(USHORT, VT_I4, lVal, static_cast<LONG>(value))
ZK_SET_ATTRIBUTE(BYTE, VT_I4, lVal, static_cast<LONG>(value))
#undef ZK_SET_ATTRIBUTE

HRESULT CVisaComSession::GetAttributeVariant(long id, VARTYPE type, const char* text, VARIANT* value)
{
    // Reads the attribute in whatever type VISA-COM gives and converts it in place to the one the
    // caller needs. The caller owns the variant, and text must be a format that takes the id.
    ZK_REQUIRE(session_);
    RETURN_IF_FAILED(session_->GetAttribute(id, value));
    // The conversion checks the range: an attribute of 300 asked for as VT_UI1 fails instead of
    // being cut to 44. The error then names the attribute and the wanted type.
    if (FAILED(VariantChangeType(value, value, 0, type))) return IoError(FormatId(text, id).c_str());
    return S_OK;
}

HRESULT CVisaComSession::GetAttribute(long id, CStrA& value)
try {
    UniqueVariant v;
    RETURN_IF_FAILED(GetAttributeVariant(id, VT_BSTR, "GetAttribute could not convert attribute with ID %d to a string value.", &v));
    // Reached only after both the read and the conversion succeeded, so the caller's string is not
    // emptied by an error.
    value = AFromBstr(v.bstrVal);
    return S_OK;
}
CATCH_RETURN()

#define ZK_GET_ATTRIBUTE(T, param, vtype, member, text)                            \
    HRESULT CVisaComSession::GetAttribute(long id, T* out)                         \
    {                                                                              \
        if (!out) return NullPointer("GetAttribute", param);                       \
        UniqueVariant v;                                                           \
        RETURN_IF_FAILED(GetAttributeVariant(id, vtype, text, &v));                \
        *out = static_cast<T>(v.member);                                           \
        return S_OK;                                                               \
    }
ZK_GET_ATTRIBUTE(ULONGLONG, "pullValue", VT_UI8, ullVal, "GetAttribute could not convert attribute with ID %d to a UINT64 value.")
ZK_GET_ATTRIBUTE(ULONG, "pulValue", VT_UI4, ulVal, "GetAttribute could not convert attribute with ID %d to a UINT32 value.")
ZK_GET_ATTRIBUTE(USHORT, "pusValue", VT_UI2, uiVal, "GetAttribute could not convert attribute with ID %d to a UINT16 value.")
ZK_GET_ATTRIBUTE(BYTE, "puchValue", VT_UI1, bVal, "GetAttribute could not convert attribute with ID %d to a UINT8 value.")
#undef ZK_GET_ATTRIBUTE

HRESULT CVisaComSession::GetAttribute(long id, bool* pbValue)
{
    // Written out separately because a VARIANT boolean is -1 or 0 and has to be compared, not
    // cast. An integer attribute becomes true for any value but zero.
    if (!pbValue) return NullPointer("GetAttribute", "pbValue");
    UniqueVariant v;
    RETURN_IF_FAILED(GetAttributeVariant(id, VT_BOOL, "GetAttribute could not convert attribute with ID %d to a boolean value.", &v));
    *pbValue = v.boolVal != VARIANT_FALSE;
    return S_OK;
}

// ---- trigger and asynchronous messages --------------------------------------------------------

HRESULT CVisaComSession::AssertTrigger(VisaTriggerProtocol protocol)
{
    // Codes 0 to 2 are passed on as they are and code 3 becomes 5, so the table is needed although
    // most rows look like an identity.
    long visa = 0;
    if (!ToVisa(kTriggerProtocols, protocol, &visa)) return IoError("Unsupported VISA trigger protocol.");
    ZK_REQUIRE(message_);
    return message_->AssertTrigger(static_cast<TriggerProtocol>(visa));
}

HRESULT CVisaComSession::ReadAsync(BYTE* pBuf, long, long*)
{
    // No path through this method starts a read; the checks only choose which error the caller
    // gets.
    if (!pBuf) return NullPointer("ReadAsync", "pBuf");
    if (!async_) return IoError("The VISA-COM session does not support asynchronous messaging operations.");
    // VISA-COM's ReadAsync keeps the data it reads; nothing would ever arrive in the caller's buffer.
    return IoError("Asynchronous reads into a caller buffer are not supported: VISA-COM cannot deliver their data.");
}

HRESULT CVisaComSession::WriteAsync(SAFEARRAY** ppsaBuf, long count, long* jobId)
{
    // Both the pointer and the array it points to must be there, since the checks below look into
    // the array.
    if (!ppsaBuf || !*ppsaBuf) return NullPointer("WriteAsync", "ppsaBuf");
    if (!async_) return IoError("The VISA-COM session does not support asynchronous messaging operations.");
    RETURN_IF_FAILED(ValidateSafeArray(*ppsaBuf, VT_UI1, Reporter()));
    // The same rule as for the synchronous write: a count equal to the length is allowed, one more
    // is not.
    if (count < 0 || static_cast<ULONG>(count) > (*ppsaBuf)->rgsabound[0].cElements)
        return IoError("WriteAsync count exceeds the size of the SAFEARRAY.");
    // Success means that the write was accepted, not that it is finished; jobId identifies it.
    return async_->WriteAsync(ppsaBuf, count, jobId);
}

HRESULT CVisaComSession::WriteAsync(const BYTE* pBuf, long count, long* jobId)
{
    if (!pBuf) return NullPointer("WriteAsync", "pBuf");
    // A negative count gives no array and so ends in the same error as a failed allocation. It
    // must not reach the cast, which would turn it into a huge size.
    UniqueSafeArray array(count >= 0 ? SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(count)) : nullptr);
    if (!array)
        return Reporter() ? Reporter()->ReportOutOfMemory("Could not allocate SAFEARRAY memory for WriteAsync.") : E_OUTOFMEMORY;
    void* bytes = nullptr;
    if (FAILED(SafeArrayAccessData(array.get(), &bytes))) return IoError("WriteAsync function failed to copy data from the user buffer.");
    std::memcpy(bytes, pBuf, static_cast<size_t>(count));
    SafeArrayUnaccessData(array.get());
    SAFEARRAY* psa = array.get();
    // Goes through the array overload, which also checks whether the session supports asynchronous
    // messages.
    return WriteAsync(&psa, count, jobId);
}

// ---- session information ----------------------------------------------------------------------

// String properties: the out string keeps its content when the read fails.
#define ZK_INFO_STRING(method, property)                       \
    HRESULT CVisaComSession::method(CStrA& out)                \
    try {                                                      \
        ZK_REQUIRE(session_);                                  \
        UniqueBstr text;                                       \
        RETURN_IF_FAILED(session_->property(text.put()));      \
        out = AFromBstr(text.get());                           \
        return S_OK;                                           \
    }                                                          \
    CATCH_RETURN()
// ConfigureForInterface uses the resource name and the class while opening, and RedescribeTimeout
// puts the name into its message. All four need session_ and fail after Close.
ZK_INFO_STRING(GetResourceName, get_ResourceName)
ZK_INFO_STRING(GetInterfaceInstanceName, get_HardwareInterfaceName)
ZK_INFO_STRING(GetSessionClass, get_ResourceClass)
ZK_INFO_STRING(GetManufacturerName, get_ResourceManufacturerName)
#undef ZK_INFO_STRING

HRESULT CVisaComSession::GetInterfaceType(VisaInterfaceType* peType)
{
    if (!peType) return NullPointer("GetInterfaceType", "peType");
    ZK_REQUIRE(session_);
    short visa = 0;
    // VISA value 6 gives code 5, for example. A value without a row is not an error: the caller
    // gets kVisaIntfOther with S_OK.
    RETURN_IF_FAILED(session_->get_HardwareInterfaceType(&visa));
    long code = kVisaIntfOther;
    *peType = FromVisa(kInterfaceTypes, visa, &code) ? code : kVisaIntfOther;
    return S_OK;
}

HRESULT CVisaComSession::GetInterfaceNumber(USHORT* pusNumber)
{
    if (!pusNumber) return NullPointer("GetInterfaceNumber", "pusNumber");
    ZK_REQUIRE(session_);
    // VISA-COM hands the number over as a signed short; the cast below restores the unsigned
    // value.
    short value = 0;
    RETURN_IF_FAILED(session_->get_HardwareInterfaceNumber(&value));
    *pusNumber = static_cast<USHORT>(value);
    return S_OK;
}

HRESULT CVisaComSession::GetManufacturerId(USHORT* pusId)
{
    if (!pusId) return NullPointer("GetManufacturerId", "pusId");
    ZK_REQUIRE(session_);
    // Identifiers from 0x8000 up arrive negative. The cast brings them back: -28672 becomes 36864,
    // which is 0x9000.
    short value = 0;
    RETURN_IF_FAILED(session_->get_ResourceManufacturerID(&value));
    *pusId = static_cast<USHORT>(value);
    return S_OK;
}

// ---- register and memory access ---------------------------------------------------------------

HRESULT CVisaComSession::CheckRegister()
{
    // register_ is null when the resource has no register interface, and also before opening and
    // after Close; all three give this error. Each method that uses register_ has to pass this
    // check first.
    return register_ ? S_OK : IoError("The VISA-COM session does not support register-based operations.");
}

HRESULT CVisaComSession::CheckOffset(ULONGLONG offset)
{
    // VISA-COM takes offsets as a signed 32-bit LONG. 0x7FFFFFFF is the last one accepted;
    // 0x80000000 would turn negative in the casts that callers make after this check.
    return offset <= 0x7FFFFFFF ? S_OK
                                : IoError("Address space offset is greater than the 32-bit maximum value supported by VISA-COM.");
}

HRESULT CVisaComSession::ConvertSpace(VisaAddressSpace space, short* visa)
{
    // *visa is written only for a known space, so a caller must not use it after a failure.
    long value = 0;
    if (!ToVisa(kAddressSpaces, space, &value)) return IoError("Unsupported VISA address space.");
    *visa = static_cast<short>(value);
    return S_OK;
}

HRESULT CVisaComSession::ConvertWidth(VisaDataWidth width, short* visa)
{
    // Works like ConvertSpace, for the element width of one end of Move.
    long value = 0;
    if (!ToVisa(kDataWidths, width, &value)) return IoError("Unsupported VISA data width.");
    *visa = static_cast<short>(value);
    return S_OK;
}

// The common checks of the register calls, in a fixed order: register support, then offset, then
// address space. A caller may use register_ and cast the offset to LONG only after this succeeded.
HRESULT CVisaComSession::RegisterArgs(VisaAddressSpace space, ULONGLONG offset, short* visaSpace)
{
    RETURN_IF_FAILED(CheckRegister());
    RETURN_IF_FAILED(CheckOffset(offset));
    return ConvertSpace(space, visaSpace);
}

// The answer to every 64-bit operation. A session without registers gets the more general error
// first, so the caller does not conclude that narrower accesses would work.
HRESULT CVisaComSession::Refuse64()
{
    RETURN_IF_FAILED(CheckRegister());
    return IoError("The VISA-COM session does not support 64-bit register-based operations.");
}

HRESULT CVisaComSession::In8(VisaAddressSpace space, ULONGLONG offset, BYTE* puVal)
{
    if (!puVal) return NullPointer("In8", "puVal");
    short s = 0;
    RETURN_IF_FAILED(RegisterArgs(space, offset, &s));
    // Reads straight into the caller's variable; the cast of the offset is covered by
    // RegisterArgs.
    return register_->In8(s, static_cast<LONG>(offset), puVal);
}

HRESULT CVisaComSession::In16(VisaAddressSpace space, ULONGLONG offset, USHORT* psVal)
{
    if (!psVal) return NullPointer("In16", "psVal");
    short s = 0;
    RETURN_IF_FAILED(RegisterArgs(space, offset, &s));
    // VISA-COM's type is signed but of the same width, so the bits land unchanged: a register
    // holding 0xFFFF is read as 65535.
    return register_->In16(s, static_cast<LONG>(offset), reinterpret_cast<short*>(psVal));
}

HRESULT CVisaComSession::In32(VisaAddressSpace space, ULONGLONG offset, ULONG* plVal)
{
    if (!plVal) return NullPointer("In32", "plVal");
    short s = 0;
    RETURN_IF_FAILED(RegisterArgs(space, offset, &s));
    // The same reinterpretation as in In16, here for 32 bits.
    return register_->In32(s, static_cast<LONG>(offset), reinterpret_cast<LONG*>(plVal));
}

HRESULT CVisaComSession::In64(VisaAddressSpace, ULONGLONG, ULONGLONG*) { return Refuse64(); }

HRESULT CVisaComSession::Out8(VisaAddressSpace space, ULONGLONG offset, BYTE value)
{
    short s = 0;
    RETURN_IF_FAILED(RegisterArgs(space, offset, &s));
    return register_->Out8(s, static_cast<LONG>(offset), value);
}

HRESULT CVisaComSession::Out16(VisaAddressSpace space, ULONGLONG offset, USHORT value)
{
    short s = 0;
    RETURN_IF_FAILED(RegisterArgs(space, offset, &s));
    // The cast changes the type but not the bits: 0xFFFF is passed as -1 and written as 0xFFFF.
    return register_->Out16(s, static_cast<LONG>(offset), static_cast<short>(value));
}

HRESULT CVisaComSession::Out32(VisaAddressSpace space, ULONGLONG offset, ULONG value)
{
    short s = 0;
    RETURN_IF_FAILED(RegisterArgs(space, offset, &s));
    return register_->Out32(s, static_cast<LONG>(offset), static_cast<LONG>(value));
}

HRESULT CVisaComSession::Out64(VisaAddressSpace, ULONGLONG, ULONGLONG) { return Refuse64(); }

namespace {

using MoveInMember = HRESULT (STDMETHODCALLTYPE IRegister::*)(short, LONG, LONG, SAFEARRAY**);
using MoveOutMember = HRESULT (STDMETHODCALLTYPE IRegister::*)(short, LONG, LONG, SAFEARRAY**);

// Ties an element type to its pair of IRegister methods, so the move templates are written once
// for all widths. The general template has no definition, so using another element type fails to
// compile.
template <typename T> struct MoveMembers;
template <> struct MoveMembers<BYTE> {
    static constexpr MoveInMember in = &IRegister::MoveIn8;
    static constexpr MoveOutMember out = &IRegister::MoveOut8;
};
template <> struct MoveMembers<USHORT> {
    static constexpr MoveInMember in = &IRegister::MoveIn16;
    static constexpr MoveOutMember out = &IRegister::MoveOut16;
};
template <> struct MoveMembers<ULONG> {
    static constexpr MoveInMember in = &IRegister::MoveIn32;
    static constexpr MoveOutMember out = &IRegister::MoveOut32;
};

// Puts the method's name in front of an error text. The callers pass c_str() of the temporary,
// which lives until the end of the whole statement.
std::string Text(const char* method, const char* rest) { return std::string(method) + rest; }

} // namespace

// The step the other incoming moves are built on. It checks the arguments and hands VISA-COM's
// array over as it comes; the overloads that need a certain length or width check it themselves.
template <typename T, VARTYPE VT>
HRESULT CVisaComSession::MoveInSafeArray(const char* method, VisaAddressSpace space, ULONGLONG offset, long count, SAFEARRAY** out)
{
    if (!out) return NullPointer(method, "ppsaBuf");
    short s = 0;
    RETURN_IF_FAILED(RegisterArgs(space, offset, &s));
    // The parentheses around the member access are needed, because a call binds more tightly than
    // ->*.
    return (register_.get()->*MoveMembers<T>::in)(s, static_cast<LONG>(offset), count, out);
}

// Moves count elements into a plain buffer by way of an array. The buffer is written only after
// the array has passed every check, so a failure leaves it as it was.
template <typename T, VARTYPE VT>
HRESULT CVisaComSession::MoveInBuffer(const char* method, VisaAddressSpace space, ULONGLONG offset, long count, T* pBuf)
{
    if (!pBuf) return NullPointer(method, "pBuf");
    RETURN_IF_FAILED(CheckRegister());
    UniqueSafeArray data;
    // The additional parentheses keep the comma between the template arguments from splitting the
    // macro's argument.
    RETURN_IF_FAILED((MoveInSafeArray<T, VT>(method, space, offset, count, data.put())));
    // The caller's buffer takes count elements: a shorter answer or other elements would be an
    // over-read of VISA-COM's array, so they fail instead.
    if (!data || count < 0 || SafeArrayGetDim(data.get()) != 1 || data.get()->cbElements != sizeof(T) ||
        data.get()->rgsabound[0].cElements < static_cast<ULONG>(count))
        return IoError(Text(method, " returned fewer elements than requested.").c_str());
    void* elements = nullptr;
    if (FAILED(SafeArrayAccessData(data.get(), &elements)))
        return IoError(Text(method, " function failed to copy data into the user buffer.").c_str());
    // The size is in bytes: 10 elements of a 32-bit type copy 40.
    std::memcpy(pBuf, elements, static_cast<size_t>(count) * sizeof(T));
    SafeArrayUnaccessData(data.get());
    return S_OK;
}

// Gives the result to an owner object. The new array is held in a local first, so the caller's
// array is replaced only on success and keeps its content after a failure.
template <typename T, VARTYPE VT>
HRESULT CVisaComSession::MoveInOwner(const char* method, VisaAddressSpace space, ULONGLONG offset, long count, UniqueSafeArray& array)
{
    RETURN_IF_FAILED(CheckRegister());
    UniqueSafeArray data;
    RETURN_IF_FAILED((MoveInSafeArray<T, VT>(method, space, offset, count, data.put())));
    // The owner holds arrays of this width only (VISA-COM may hand back the signed type of the same
    // width); anything else is a misuse of the interface.
    if (data && data.get()->cbElements != sizeof(T)) ThrowHr(E_INVALIDARG);
    array = std::move(data);
    return S_OK;
}

// Both outgoing paths end here, so an array built by MoveOutBuffer is checked just like one from
// the caller.
template <typename T, VARTYPE VT>
HRESULT CVisaComSession::MoveOutSafeArray(const char* method, VisaAddressSpace space, ULONGLONG offset, long count, SAFEARRAY* psa)
{
    if (!psa) return NullPointer(method, "psaBuf");
    short s = 0;
    RETURN_IF_FAILED(RegisterArgs(space, offset, &s));
    // A caller's array is checked before VISA-COM reads count elements from it.
    if (SafeArrayGetDim(psa) != 1 || psa->cbElements != sizeof(T) || count < 0 || psa->rgsabound[0].cElements < static_cast<ULONG>(count))
        return IoError(Text(method, " was given a SAFEARRAY that does not hold count elements of its width.").c_str());
    // psa is a local copy of the pointer, so its address can be passed without exposing the
    // caller's variable.
    return (register_.get()->*MoveMembers<T>::out)(s, static_cast<LONG>(offset), count, &psa);
}

template <typename T, VARTYPE VT>
HRESULT CVisaComSession::MoveOutBuffer(const char* method, VisaAddressSpace space, ULONGLONG offset, long count, const T* pBuf)
{
    if (!pBuf) return NullPointer(method, "pBuf");
    RETURN_IF_FAILED(CheckRegister());
    // A negative count is turned away here, before the cast to ULONG, and shows up as an
    // allocation error.
    UniqueSafeArray array(count >= 0 ? SafeArrayCreateVector(VT, 0, static_cast<ULONG>(count)) : nullptr);
    if (!array) return IoError(Text(method, " could not allocate SAFEARRAY.").c_str());
    void* elements = nullptr;
    if (FAILED(SafeArrayAccessData(array.get(), &elements))) return IoError(Text(method, " could not copy data to SAFEARRAY.").c_str());
    std::memcpy(elements, pBuf, static_cast<size_t>(count) * sizeof(T));
    SafeArrayUnaccessData(array.get());
    // The array is freed when this returns, so the move has to be complete by then; MoveOut is a
    // synchronous call.
    return MoveOutSafeArray<T, VT>(method, space, offset, count, array.get());
}

// Writes the six overloads for one width: into an owner, an array or a buffer, and out of each.
// The width is also pasted into the name used in error texts, so 16 gives "MoveIn16". Only the
// move into an owner has a try block, because MoveInOwner can throw. The move out of an owner
// checks register support first, so an unsupported session is reported before an empty owner.
#define ZK_VISA_DEFINE_MOVES(bits, T, vt)                                                                        \
    HRESULT CVisaComSession::MoveIn##bits(VisaAddressSpace space, ULONGLONG offset, long count, UniqueSafeArray& a) \
    try {                                                                                                        \
        return MoveInOwner<T, vt>("MoveIn" #bits, space, offset, count, a);                                      \
    }                                                                                                            \
    CATCH_RETURN()                                                                                               \
    HRESULT CVisaComSession::MoveIn##bits(VisaAddressSpace space, ULONGLONG offset, long count, SAFEARRAY** p)  \
    {                                                                                                            \
        return MoveInSafeArray<T, vt>("MoveIn" #bits, space, offset, count, p);                                  \
    }                                                                                                            \
    HRESULT CVisaComSession::MoveIn##bits(VisaAddressSpace space, ULONGLONG offset, long count, T* p)           \
    {                                                                                                            \
        return MoveInBuffer<T, vt>("MoveIn" #bits, space, offset, count, p);                                     \
    }                                                                                                            \
    HRESULT CVisaComSession::MoveOut##bits(VisaAddressSpace space, ULONGLONG offset, long count, UniqueSafeArray& a) \
    {                                                                                                            \
        RETURN_IF_FAILED(CheckRegister());                                                                       \
        return MoveOutSafeArray<T, vt>("MoveOut" #bits, space, offset, count, a.get());                          \
    }                                                                                                            \
    HRESULT CVisaComSession::MoveOut##bits(VisaAddressSpace space, ULONGLONG offset, long count, SAFEARRAY* p)  \
    {                                                                                                            \
        return MoveOutSafeArray<T, vt>("MoveOut" #bits, space, offset, count, p);                                \
    }                                                                                                            \
    HRESULT CVisaComSession::MoveOut##bits(VisaAddressSpace space, ULONGLONG offset, long count, const T* p)    \
    {                                                                                                            \
        return MoveOutBuffer<T, vt>("MoveOut" #bits, space, offset, count, p);                                   \
    }
ZK_VISA_DEFINE_MOVES(8, BYTE, VT_UI1)
ZK_VISA_DEFINE_MOVES(16, USHORT, VT_UI2)
ZK_VISA_DEFINE_MOVES(32, ULONG, VT_UI4)
#undef ZK_VISA_DEFINE_MOVES

// 64-bit moves: VISA-COM has none; refused whatever the arguments.
HRESULT CVisaComSession::MoveIn64(VisaAddressSpace, ULONGLONG, long, UniqueSafeArray&) { return Refuse64(); }
HRESULT CVisaComSession::MoveIn64(VisaAddressSpace, ULONGLONG, long, SAFEARRAY**) { return Refuse64(); }
HRESULT CVisaComSession::MoveIn64(VisaAddressSpace, ULONGLONG, long, ULONGLONG*) { return Refuse64(); }
HRESULT CVisaComSession::MoveOut64(VisaAddressSpace, ULONGLONG, long, UniqueSafeArray&) { return Refuse64(); }
HRESULT CVisaComSession::MoveOut64(VisaAddressSpace, ULONGLONG, long, SAFEARRAY*) { return Refuse64(); }
HRESULT CVisaComSession::MoveOut64(VisaAddressSpace, ULONGLONG, long, const ULONGLONG*) { return Refuse64(); }

// Copies count elements from one address space to another within the device's bus. Both ends are
// checked and converted before the call, so bad arguments for the destination are found before
// anything is moved.
HRESULT CVisaComSession::Move(VisaAddressSpace srcSpace, ULONGLONG srcOffset, VisaDataWidth srcWidth,
                              VisaAddressSpace destSpace, ULONGLONG destOffset, VisaDataWidth destWidth, long count)
{
    RETURN_IF_FAILED(CheckRegister());
    RETURN_IF_FAILED(CheckOffset(srcOffset));
    RETURN_IF_FAILED(CheckOffset(destOffset));
    short src = 0, dest = 0, srcW = 0, destW = 0;
    RETURN_IF_FAILED(ConvertSpace(srcSpace, &src));
    RETURN_IF_FAILED(ConvertSpace(destSpace, &dest));
    RETURN_IF_FAILED(ConvertWidth(srcWidth, &srcW));
    RETURN_IF_FAILED(ConvertWidth(destWidth, &destW));
    // Each end has its own width; the steps between elements and the byte order come from the
    // increment and big-endian properties set below.
    return register_->Move(src, static_cast<LONG>(srcOffset), srcW, dest, static_cast<LONG>(destOffset), destW, count);
}

HRESULT CVisaComSession::MoveAsync(VisaAddressSpace, ULONGLONG, VisaDataWidth, VisaAddressSpace, ULONGLONG, VisaDataWidth, long, long*)
{
    // Both outcomes are errors; the check only picks the more fitting one.
    RETURN_IF_FAILED(CheckRegister());
    return IoError("The VISA-COM session does not support the MoveAsync operation.");
}

// Makes the setter and getter of one byte-order flag. The getter looks at its pointer before the
// register support, and changes the caller's variable only after a successful read.
#define ZK_REGISTER_BOOL(name, property)                                         \
    HRESULT CVisaComSession::Set##name(bool value)                               \
    {                                                                            \
        RETURN_IF_FAILED(CheckRegister());                                       \
        return register_->put_##property(value ? VARIANT_TRUE : VARIANT_FALSE);  \
    }                                                                            \
    HRESULT CVisaComSession::Get##name(bool* pbBigEndian)                        \
    {                                                                            \
        if (!pbBigEndian) return NullPointer("Get" #name, "pbBigEndian");        \
        RETURN_IF_FAILED(CheckRegister());                                       \
        VARIANT_BOOL v = VARIANT_FALSE;                                          \
        RETURN_IF_FAILED(register_->get_##property(&v));                         \
        *pbBigEndian = v != VARIANT_FALSE;                                       \
        return S_OK;                                                             \
    }
ZK_REGISTER_BOOL(SourceBigEndian, SourceBigEndian)
ZK_REGISTER_BOOL(DestinationBigEndian, DestinationBigEndian)
#undef ZK_REGISTER_BOOL

#define ZK_REGISTER_LONG(name)                                                   \
    HRESULT CVisaComSession::Set##name(long value)                               \
    {                                                                            \
        RETURN_IF_FAILED(CheckRegister());                                       \
        return register_->put_##name(value);                                     \
    }                                                                            \
    HRESULT CVisaComSession::Get##name(long* plIncrement)                        \
    {                                                                            \
        if (!plIncrement) return NullPointer("Get" #name, "plIncrement");        \
        RETURN_IF_FAILED(CheckRegister());                                       \
        return register_->get_##name(plIncrement);                               \
    }
ZK_REGISTER_LONG(SourceIncrement)
ZK_REGISTER_LONG(DestinationIncrement)
#undef ZK_REGISTER_LONG

HRESULT CVisaComSession::AllocateMemory(ULONGLONG size, ULONGLONG* pullOffset)
{
    if (!pullOffset) return NullPointer("AllocateMemory", "pullOffset");
    // Shared memory has an interface of its own, so a session can support register access and
    // still refuse this.
    if (!sharedRegister_) return IoError("The VISA-COM session does not support shared memory register-based operations.");
    // The size is passed as a LONG as well, so the same limit applies to it: 0x7FFFFFFF passes and
    // anything larger is refused with the offset's error text.
    RETURN_IF_FAILED(CheckOffset(size));
    // Filled by VISA-COM and copied only on success, so a failed allocation does not overwrite the
    // caller's offset.
    LONG offset = 0;
    RETURN_IF_FAILED(sharedRegister_->AllocateMemory(static_cast<LONG>(size), &offset));
    *pullOffset = static_cast<ULONGLONG>(static_cast<LONGLONG>(offset));
    return S_OK;
}

HRESULT CVisaComSession::FreeMemory(ULONGLONG offset)
{
    if (!sharedRegister_) return IoError("The VISA-COM session does not support shared memory register-based operations.");
    RETURN_IF_FAILED(CheckOffset(offset));
    // Takes an offset that AllocateMemory gave; the limit checked above makes the cast exact.
    return sharedRegister_->FreeMemory(static_cast<LONG>(offset));
}

// ---- direct access ----------------------------------------------------------------------------

#define ZK_DIRECT_GETTER(method, Interface, param, field, nullResult)   \
    HRESULT CVisaComSession::method(Interface** out)                    \
    {                                                                   \
        if (!out) return NullPointer(#method, param);                   \
        *out = field.get();                                             \
        if (!*out) return nullResult;                                   \
        (*out)->AddRef();                                               \
        return S_OK;                                                    \
    }
// Each getter adds a reference, which the caller must release. When the interface is missing, *out
// is null and the result is still a success code, S_OK or S_FALSE for the formatted one, so
// callers have to test the pointer and not the status. A pointer kept beyond Close belongs to a
// session that is already closed.
ZK_DIRECT_GETTER(GetIVisaSessionPointer, IVisaSession, "ppVisaSession", session_, S_OK)
ZK_DIRECT_GETTER(GetIFormattedIO488Pointer, IFormattedIO488, "ppFormatted", formatted_, S_FALSE)
ZK_DIRECT_GETTER(GetIMessagePointer, IMessage, "ppMessage", message_, S_OK)
ZK_DIRECT_GETTER(GetIAsyncMessagePointer, IAsyncMessage, "ppAsyncMessage", async_, S_OK)
ZK_DIRECT_GETTER(GetIRegisterPointer, IRegister, "ppRegister", register_, S_OK)
ZK_DIRECT_GETTER(GetISharedRegisterPointer, ISharedRegister, "ppSharedRegister", sharedRegister_, S_OK)
ZK_DIRECT_GETTER(GetIEventManagerPointer, IEventManager, "ppEventManager", eventManager_, S_OK)
#undef ZK_DIRECT_GETTER

HRESULT CVisaComSession::ReadBytes(SAFEARRAY** ppsaData)
try {
    // Reads one message and returns it as a new byte array that the caller owns. *ppsaData is
    // cleared first, so it is null after any failure that follows.
    if (!ppsaData) return NullPointer("ReadBytes", "ppsaData");
    *ppsaData = nullptr;
    if (!message_) return NotInitialized();
    CStrA message;
    // The status as the VISA-COM layer gave it (0x00040005 when the read ended at the termination character).
    const HRESULT status = ReadDirectMessage(message);
    // Success codes other than S_OK pass this point and are returned at the end together with the
    // data, so callers should test with SUCCEEDED.
    RETURN_IF_FAILED(status);
    // An empty message gives an array of length zero rather than a null pointer.
    UniqueSafeArray result(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(message.size())));
    RETURN_IF_NULL_ALLOC(result.get());
    // Skipped for an empty message, where there may be no data pointer to copy to.
    if (!message.empty()) std::memcpy(result.get()->pvData, message.c_str(), message.size());
    *ppsaData = result.release();
    return status;
}
CATCH_RETURN()

HRESULT CVisaComSession::ReadString(BSTR* pbstrData)
try {
    // The text counterpart of ReadBytes. An empty message leaves *pbstrData null, which by COM
    // convention is the same as an empty string.
    if (!pbstrData) return NullPointer("ReadString", "pbstrData");
    *pbstrData = nullptr;
    if (!message_) return NotInitialized();
    CStrA message;
    const HRESULT status = ReadDirectMessage(message);  // as ReadBytes
    RETURN_IF_FAILED(status);
    // The thread's ANSI code page, as every string the session hands out.
    if (!message.empty()) RETURN_IF_FAILED(BstrFromA(message.view(), pbstrData));
    return status;
}
CATCH_RETURN()

HRESULT CVisaComSession::WriteBytes(SAFEARRAY** ppsaData, LONGLONG* pcbActual)
{
    // Sends the whole array, so there is no count to pass. *pcbActual is set only when the write
    // succeeded.
    if (!pcbActual) return NullPointer("WriteBytes", "pcbActual");
    if (!ppsaData || !*ppsaData) return NullPointer("WriteBytes", "ppsaData");
    RETURN_IF_FAILED(ValidateSafeArray(*ppsaData, VT_UI1, Reporter()));
    // Holds a reference of its own, so the message object stays alive through the write.
    ComPtr<IMessage> message;
    RETURN_IF_FAILED(GetIMessagePointer(message.put()));
    // The getter succeeds with a null pointer on a closed session, so the pointer has to be tested
    // here.
    if (!message) return NotInitialized();
    const LONG count = static_cast<LONG>((*ppsaData)->rgsabound[0].cElements);
    // Only a view of the caller's data, not a copy; the array must stay unchanged until
    // NoteDirectWrite has run.
    const std::string_view bytes(static_cast<const char*>((*ppsaData)->pvData), static_cast<size_t>(count));
    // This call and NoteDirectWrite enclose the write and must get the same bytes. The second one
    // also gets the result and runs before the failure check, so a failed write is noted too.
    PrepareDirectWrite(bytes);
    LONG written = 0;
    const HRESULT hr = message->Write(ppsaData, count, &written);
    NoteDirectWrite(bytes, hr);
    RETURN_IF_FAILED(hr);
    *pcbActual = written;
    return hr;
}

HRESULT CVisaComSession::WriteString(BSTR bstrData)
try {
    if (!bstrData) return NullPointer("WriteString", "bstrData");
    ComPtr<IMessage> message;
    RETURN_IF_FAILED(GetIMessagePointer(message.put()));
    if (!message) return NotInitialized();
    // This copy serves the two bookkeeping calls; the device is sent the caller's original string.
    const CStrA text = AFromBstr(bstrData);
    PrepareDirectWrite(text.view());
    // VISA-COM requires the argument, but this method has no way to hand the number on.
    LONG written = 0;
    const HRESULT hr = message->WriteString(bstrData, &written);
    NoteDirectWrite(text.view(), hr);
    return hr;
}
CATCH_RETURN()

// ---- events -----------------------------------------------------------------------------------

HRESULT CVisaComSession::ConvertEvent(VisaEventType type, VisaEventMechanism mechanism, bool hasMechanism,
                                      EventType* visaType, EventMechanism* visaMechanism)
{
    // Translates the event type and, when hasMechanism is true, the mechanism. Type 0 becomes
    // 0x3FFF2009, while type 3 has no row and is refused.
    long t = 0;
    if (!ToVisa(kEventTypes, type, &t)) return IoError("Unsupported VISA event type.");
    *visaType = static_cast<EventType>(t);
    // Without a mechanism the method stops here, so visaMechanism may be null and the mechanism
    // passed in is ignored.
    if (!hasMechanism) return S_OK;
    long m = 0;
    if (!ToVisa(kEventMechanisms, mechanism, &m)) return IoError("Unsupported VISA event mechanism.");
    *visaMechanism = static_cast<EventMechanism>(m);
    return S_OK;
}

HRESULT CVisaComSession::SetMaximumQueueLength(long length)
{
    // The event interface is required for opening, so a null pointer here means that the session
    // is not open, not that events are unsupported.
    ZK_REQUIRE(eventManager_);
    return eventManager_->put_MaximumQueueLength(length);
}

HRESULT CVisaComSession::GetMaximumQueueLength(long* plLength)
{
    ZK_REQUIRE(eventManager_);
    return eventManager_->get_MaximumQueueLength(plLength);
}

// Makes the three calls that share one signature; the name given is both the method defined here
// and the one called on the event manager. The codes are converted first, so an unsupported type
// or mechanism is reported even on a closed session.
#define ZK_EVENT_CALL(method)                                                                        \
    HRESULT CVisaComSession::method(VisaEventType type, VisaEventMechanism mechanism, long customType) \
    {                                                                                                \
        EventType t{};                                                                               \
        EventMechanism m{};                                                                          \
        RETURN_IF_FAILED(ConvertEvent(type, mechanism, true, &t, &m));                               \
        ZK_REQUIRE(eventManager_);                                                                   \
        return eventManager_->method(t, m, customType);                                              \
    }
ZK_EVENT_CALL(EnableEvent)
ZK_EVENT_CALL(DisableEvent)
ZK_EVENT_CALL(DiscardEvents)
#undef ZK_EVENT_CALL

HRESULT CVisaComSession::InstallHandler(VisaEventType type, IEventHandler* handler, long userHandle, long customType)
{
    EventType t{};
    // A handler is installed for an event type alone, so the mechanism is 0 and its output null.
    RETURN_IF_FAILED(ConvertEvent(type, 0, false, &t, nullptr));
    ZK_REQUIRE(eventManager_);
    // userHandle and customType are handed on unchanged; UninstallHandler takes the same pair
    // again to name the handler to remove.
    return eventManager_->InstallHandler(t, handler, userHandle, customType);
}

HRESULT CVisaComSession::UninstallHandler(VisaEventType type, long userHandle, long customType)
{
    EventType t{};
    RETURN_IF_FAILED(ConvertEvent(type, 0, false, &t, nullptr));
    ZK_REQUIRE(eventManager_);
    return eventManager_->UninstallHandler(t, userHandle, customType);
}

HRESULT CVisaComSession::WaitOnEvent(long timeout, VisaEventType type, long customType, IEvent** ppEvent)
{
    EventType t{};
    RETURN_IF_FAILED(ConvertEvent(type, 0, false, &t, nullptr));
    ZK_REQUIRE(eventManager_);
    // The timeout belongs to this wait alone and goes straight to the event manager, so no guard
    // is needed and the session's own timeout stays as it is.
    return eventManager_->WaitOnEvent(timeout, t, customType, ppEvent);
}

#undef ZK_REQUIRE

} // namespace zk
