/*
 * Builds the error reports of driver members and leaves them on the calling thread as COM error
 * objects. A named operation at the end picks a message id and the order of its inserts, and Id
 * passes them to ReportWithDetail, which formats the message, appends the detail and calls the
 * virtual SetErrorInfo. That step adds the running member's interface id from the call context
 * provider. The operations with Current in their name also take the member's name there, so they
 * need a running member. The two I/O reports first take the error object already on the thread,
 * because its description goes into the new message.
 */
#include "core/error_reporter.h"
#include "base/error_object.h"
#include "base/hresult.h"
#include "base/resource.h"
#include "base/textconv.h"
#include "combase/module.h"
#include <oleauto.h>
#include <charconv>
#include <cstdio>
#include <vector>

namespace zk {
namespace {

// DISP_E_EXCEPTION, returned in place of a zero code so that a report does not read as S_OK.
constexpr HRESULT kDispException = static_cast<HRESULT>(0x80020009);
// An insert (most often a caller's value) longer than this is cut, the cut marked: a description of
// megabytes reads as nothing, and FormatMessage refuses inserts far below that.
constexpr size_t kMaxInsertChars = 512;
// Added after the cut, so a shortened insert is 512 + 3 = 515 characters long.
constexpr char kCutMark[] = "...";
// Help context for the message ids in the range SetErrorInfo tests; other reports carry 0.
constexpr DWORD kDriverErrorHelpContext = 3;
constexpr wchar_t kHelpFile[] = L"ZelkorACPwr.chm";

// The result is a view into the caller's characters, so the buffer behind s must outlive it.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

// Frees FormatMessage's buffer on every path.
struct LocalText {
    // FormatMessage writes the address of its own allocation here; it stays null when nothing was
    // allocated, and then nothing is freed.
    char* p = nullptr;
    ~LocalText() { if (p) LocalFree(p); }
};

} // namespace

// Must not throw: SetErrorInfo calls it while building a report, and a missing interface id only
// makes the error object less specific.
IID CErrorReporter::CurrentInterface() const noexcept
{
    if (!calls_) return GUID_NULL;
    try {
        const IID* iid = calls_->GetCurrentCallContext().iid;
        return iid ? *iid : GUID_NULL;
    } catch (...) {
        // A report outside any member (a test, a lower layer at start-up) carries no interface.
        return GUID_NULL;
    }
}

// Unlike CurrentInterface, this lets the failure out: a message that names the member cannot be
// built without one. The exception leaves the calling report before any error object is installed.
const char* CErrorReporter::GetCurrentMethodName() const
{
    if (!calls_) ThrowHr(E_FAIL);
    return calls_->GetCurrentCallContext().memberName;
}

HRESULT CErrorReporter::InstallErrorInfo(const IID& iid, const CLSID& source, const CStrA& text, DWORD helpContext)
{
    // The description and the ProgID stay owned by this function, so the raw pointers handed on
    // below are valid for the whole call.
    const UniqueBstr description(BstrFromA(text.view()));
    // A class that is not registered has no ProgID: the object then names no source.
    UniqueTaskMemString progId;
    const LPCOLESTR name = SUCCEEDED(ProgIDFromCLSID(source, progId.put())) ? progId.get() : nullptr;
    return SetThreadErrorObject({.iid = iid, .source = name, .description = description.get(),
                                 .helpFile = kHelpFile, .helpContext = helpContext});
}

// Bypasses the message table, so it also works when the table lookup itself has failed. It sets no
// interface id and no help context.
HRESULT CErrorReporter::ReportError(HRESULT hr, const CStrA& text)
{
    // The code goes back whether or not its description could be attached.
    (void)InstallErrorInfo(GUID_NULL, source_, text, 0);
    return hr == 0 ? kDispException : hr;
}

HRESULT CErrorReporter::Report(DWORD messageId, std::initializer_list<const char*> inserts)
{
    // An empty detail adds no line break, so the description is the message alone.
    return ReportWithDetail(messageId, "", inserts);
}

HRESULT CErrorReporter::ReportWithDetail(DWORD messageId, const char* detail, std::initializer_list<const char*> inserts)
{
    CStrA text;
    // On failure FormatMessageText has already installed its internal-error report. Returning here
    // keeps SetErrorInfo from replacing it with an empty description.
    RETURN_IF_FAILED(FormatMessageText(messageId, inserts, text));
    // The detail is appended after formatting: a percent sign in it stays literal, and the insert
    // length limit does not apply to it.
    if (detail && *detail) {
        text += "\r\n";
        text += detail;
    }
    return SetErrorInfo(messageId, text);
}

HRESULT CErrorReporter::FormatMessageText(DWORD messageId, std::initializer_list<const char*> inserts, CStrA& text)
{
    // The message table holds at most three inserts; extra slots read as empty, never as garbage.
    DWORD_PTR args[8] = {};
    // Owns the shortened copies. args holds bare pointers into them, so they must live until
    // FormatMessageA has returned.
    CStrA cut[8];
    size_t i = 0;
    for (const char* s : inserts) {
        // Takes at most seven inserts, so the last of the eight slots is always the empty text;
        // further inserts are dropped.
        if (i == 7) break;
        // A null insert is shown as empty text; a view built from a null pointer would be
        // undefined behaviour.
        const std::string_view value = s ? s : "";
        // A value of exactly 512 characters passes whole; one of 513 loses its last character and
        // gets the mark.
        if (value.size() > kMaxInsertChars) {
            cut[i] = CStrA(value.substr(0, kMaxInsertChars));
            cut[i] += kCutMark;
            args[i] = reinterpret_cast<DWORD_PTR>(cut[i].c_str());
        } else {
            // The view spans the whole C string, so its data still ends in the NUL that
            // FormatMessage needs.
            args[i] = reinterpret_cast<DWORD_PTR>(value.data());
        }
        ++i;
    }
    for (; i < 8; ++i) args[i] = reinterpret_cast<DWORD_PTR>("");
    LocalText buffer;
    // With ALLOCATE_BUFFER the buffer argument is really the address of a pointer, hence the cast.
    // With ARGUMENT_ARRAY the last argument is read as an array of DWORD_PTR, not as a real
    // va_list.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                             com::ThisModule(), messageId, 0, reinterpret_cast<char*>(&buffer.p), 0,
                             reinterpret_cast<va_list*>(args));
    if (n != 0 && buffer.p) {
        text = Trim(std::string_view(buffer.p, n));
        return S_OK;
    }
    // Read before the next FormatMessageA call, which may overwrite the thread's last error.
    const DWORD error = GetLastError();
    LocalText reason;
    // IGNORE_INSERTS is needed because system messages can hold placeholders such as %1 and no
    // arguments are passed for them.
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<char*>(&reason.p), 0, nullptr);
    char internal[500];
    // snprintf cuts the text to the buffer and still terminates it, however long the system's
    // reason is.
    snprintf(internal, sizeof internal,
             "Internal Error: Unable to retrieve and format error message from message table.\nResource ID = %lu\n"
             "Language ID = %d\nReason = '%s'",
             static_cast<unsigned long>(messageId), 0, reason.p ? reason.p : "");
    // The zero becomes DISP_E_EXCEPTION, a failure code, which is what makes ReportWithDetail
    // stop.
    return ReportError(0, CStrA(internal));
}

HRESULT CZelkorACPwrErrorReporter::SetErrorInfo(DWORD messageId, const CStrA& text)
{
    const HRESULT hr = MessageHResult(messageId);
    // Both ends of the range are included, so the test depends on the numeric order of the message
    // ids.
    const DWORD helpContext = messageId >= MSG_IO_ERROR && messageId <= MSG_PERSONALITY_NOT_INSTALLED ? kDriverErrorHelpContext : 0;
    // The message's code goes back whether or not its description could be attached.
    (void)InstallErrorInfo(CurrentInterface(), Source(), text, helpContext);
    return hr == 0 ? kDispException : hr;
}

CStrA CZelkorACPwrErrorReporter::TakeThreadErrorDescription()
{
    IErrorInfo* raw = nullptr;
    // GetErrorInfo also clears the thread's error object, so a second call finds none. It returns
    // S_FALSE when there is nothing to take.
    if (GetErrorInfo(0, &raw) != S_OK || !raw) return {};
    // GetErrorInfo hands over a reference; Attach adopts it without adding another, so it is
    // released once.
    ComPtr<IErrorInfo> info = ComPtr<IErrorInfo>::Attach(raw);
    UniqueBstr description;
    if (FAILED(info->GetDescription(description.put()))) return {};
    // Kept in a named variable because text below is only a view into it.
    const CStrA whole = AFromBstr(description.get());
    std::string_view text = Trim(whole.view());
    // Removes one full stop at most: "Timed out." becomes "Timed out", while "Waiting..." keeps
    // two.
    if (!text.empty() && text.back() == '.') text.remove_suffix(1);
    return CStrA(text);
}

CStrA FormatReportValue(const CStrA& format, long value)
{
    if (format == "%d") {
        char buf[24];
        // to_chars writes no terminating NUL, so the length comes from r.ptr. The longest 32-bit
        // value, -2147483648, takes 11 of the 24 bytes.
        auto r = std::to_chars(buf, buf + sizeof buf, value);
        return CStrA(buf, static_cast<size_t>(r.ptr - buf));
    }
    char buf[64];
    // The format must hold a single conversion that fits a long. Results beyond 63 characters are
    // cut.
    snprintf(buf, sizeof buf, format.c_str(), value);
    return CStrA(buf);
}

CStrA FormatReportValue(const CStrA& format, double value)
{
    if (format == "%.15g") {
        char buf[40];
        // Precision 15 in general form drops trailing zeros: 0.25 gives "0.25" and 1e20 gives
        // "1e+20". The longest results stay well within the 40 bytes.
        auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
        return CStrA(buf, static_cast<size_t>(r.ptr - buf));
    }
    char buf[64];
    snprintf(buf, sizeof buf, format.c_str(), value);
    return CStrA(buf);
}

// Works by length, not up to a NUL, so a NUL inside the text is shown instead of ending it.
CStrA ShownRefusedText(const wchar_t* text, size_t length)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    CStrA shown;
    for (size_t k = 0; k < length; ++k) {
        const wchar_t c = text[k];
        // The named escapes must be tested before the control-character range, or a line feed
        // would come out as \x0A.
        if (c == L'\r') shown += "\\r";
        else if (c == L'\n') shown += "\\n";
        else if (c == L'\t') shown += "\\t";
        else if (c == L'\0') shown += "\\0";
        else if (c < 0x20 || c == 0x7F) {
            // One hex digit per half byte: 0x7F gives 7 and F, shown as \x7F. The array has no
            // NUL, so its size is passed along with it.
            const char escape[] = {'\\', 'x', kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
            shown += std::string_view(escape, sizeof escape);
        } else {
            // Works per UTF-16 unit, so a character stored as a surrogate pair shows as two
            // question marks.
            shown += c < 0x80 ? static_cast<char>(c) : '?';
        }
    }
    return shown;
}

// ---- the named operations -------------------------------------------------------------------------

HRESULT CZelkorACPwrErrorReporter::ReportIoError(const CStrA& d)
{
    // Must come before Id, which installs the new error object over the old one. The local also
    // keeps the insert's characters alive during the call.
    CStrA under = TakeThreadErrorDescription();
    return Id(MSG_IO_ERROR, d, {under.c_str()});
}
HRESULT CZelkorACPwrErrorReporter::ReportIoTimeout(const CStrA& d)
{
    CStrA under = TakeThreadErrorDescription();
    return Id(MSG_IO_TIMEOUT, d, {under.c_str()});
}
HRESULT CZelkorACPwrErrorReporter::ReportModelNotSupported(const CStrA& f, const CStrA& d) { return Id(MSG_MODEL_NOT_SUPPORTED, d, {f.c_str()}); }
HRESULT CZelkorACPwrErrorReporter::ReportMethodNotSupported(const char* m, const CStrA& d) { return Id(MSG_METHOD_NOT_SUPPORTED, d, {m}); }
HRESULT CZelkorACPwrErrorReporter::ReportCurrentMethodNotSupported(const CStrA& d) { return ReportMethodNotSupported(GetCurrentMethodName(), d); }
HRESULT CZelkorACPwrErrorReporter::ReportPropertyNotSupported(const char* p, const CStrA& d) { return Id(MSG_PROPERTY_NOT_SUPPORTED, d, {p}); }
HRESULT CZelkorACPwrErrorReporter::ReportCurrentPropertyNotSupported(const CStrA& d) { return ReportPropertyNotSupported(GetCurrentMethodName(), d); }
HRESULT CZelkorACPwrErrorReporter::ReportInvalidBool(const char* m, const char* p, bool v, const CStrA& d) { return ReportInvalidValue(m, p, v ? "True" : "False", d); }
// The formatted temporary lives until the end of the full expression, so its c_str() stays valid
// through the nested call.
HRESULT CZelkorACPwrErrorReporter::ReportInvalidLong(const char* m, const char* p, long v, const CStrA& f, const CStrA& d) { return ReportInvalidValue(m, p, FormatReportValue(f, v).c_str(), d); }
HRESULT CZelkorACPwrErrorReporter::ReportInvalidDouble(const char* m, const char* p, double v, const CStrA& f, const CStrA& d) { return ReportInvalidValue(m, p, FormatReportValue(f, v).c_str(), d); }
// The bool, long, double, wide and string variants all end here. The inserts go in as value,
// method, parameter, which is not the order of the arguments.
HRESULT CZelkorACPwrErrorReporter::ReportInvalidValue(const char* m, const char* p, const char* v, const CStrA& d) { return Id(MSG_INVALID_VALUE, d, {v, m, p}); }
HRESULT CZelkorACPwrErrorReporter::ReportInvalidWideValue(const char* m, const char* p, const wchar_t* v, const CStrA& d)
{
    // A null text is reported as an empty value, since wcslen must not be given null.
    CStrA narrow = v ? AFromWide(v, wcslen(v)) : CStrA();
    return ReportInvalidValue(m, p, narrow.c_str(), d);
}
// An insert ends at its first NUL, so text that may contain one has to be escaped first, as
// ReportRefusedText in core/frame.cpp does with ShownRefusedText.
HRESULT CZelkorACPwrErrorReporter::ReportInvalidStringValue(const char* m, const char* p, const CStrA& v, const CStrA& d) { return ReportInvalidValue(m, p, v.c_str(), d); }
HRESULT CZelkorACPwrErrorReporter::ReportCurrentInvalidBool(const char* p, bool v, const CStrA& d) { return ReportInvalidBool(GetCurrentMethodName(), p, v, d); }
HRESULT CZelkorACPwrErrorReporter::ReportCurrentInvalidLong(const char* p, long v, const CStrA& f, const CStrA& d) { return ReportInvalidLong(GetCurrentMethodName(), p, v, f, d); }
HRESULT CZelkorACPwrErrorReporter::ReportCurrentInvalidDouble(const char* p, double v, const CStrA& f, const CStrA& d) { return ReportInvalidDouble(GetCurrentMethodName(), p, v, f, d); }
HRESULT CZelkorACPwrErrorReporter::ReportCurrentInvalidValue(const char* p, const char* v, const CStrA& d) { return ReportInvalidValue(GetCurrentMethodName(), p, v, d); }
HRESULT CZelkorACPwrErrorReporter::ReportCurrentInvalidWideValue(const char* p, const wchar_t* v, const CStrA& d) { return ReportInvalidWideValue(GetCurrentMethodName(), p, v, d); }
HRESULT CZelkorACPwrErrorReporter::ReportCurrentInvalidStringValue(const char* p, const CStrA& v, const CStrA& d) { return ReportInvalidStringValue(GetCurrentMethodName(), p, v, d); }
HRESULT CZelkorACPwrErrorReporter::ReportAlreadyInitialized(const CStrA& d) { return Id(MSG_ALREADY_INITIALIZED, d); }
HRESULT CZelkorACPwrErrorReporter::ReportBadOptionName(const char* n, const CStrA& d) { return Id(MSG_BAD_OPTION_NAME, d, {n}); }
HRESULT CZelkorACPwrErrorReporter::ReportBadOptionValue(const char* v, const CStrA& d) { return Id(MSG_BAD_OPTION_VALUE, d, {v}); }
HRESULT CZelkorACPwrErrorReporter::ReportBadlyFormedSelector(const CStrA& d) { return Id(MSG_BADLY_FORMED_SELECTOR, d); }
HRESULT CZelkorACPwrErrorReporter::ReportCannotChangeSimulationState(const CStrA& d) { return Id(MSG_CANNOT_CHANGE_SIMULATION_STATE, d); }
HRESULT CZelkorACPwrErrorReporter::ReportCannotOpenFile(const CStrA& d) { return Id(MSG_CANNOT_OPEN_FILE, d); }
HRESULT CZelkorACPwrErrorReporter::ReportCannotRecover(const CStrA& d) { return Id(MSG_CANNOT_RECOVER, d); }
HRESULT CZelkorACPwrErrorReporter::ReportChannelNameRequired(const CStrA& d) { return Id(MSG_CHANNEL_NAME_REQUIRED, d); }
HRESULT CZelkorACPwrErrorReporter::ReportFileNotFound(const CStrA& d) { return Id(MSG_FILE_NOT_FOUND, d); }
HRESULT CZelkorACPwrErrorReporter::ReportIdQueryFailed(const CStrA& d) { return Id(MSG_ID_QUERY_FAILED, d); }
HRESULT CZelkorACPwrErrorReporter::ReportInstrumentStatus(const CStrA& d) { return Id(MSG_INSTRUMENT_STATUS, d); }
HRESULT CZelkorACPwrErrorReporter::ReportInvalidFileFormat(const CStrA& d) { return Id(MSG_INVALID_FILE_FORMAT, d); }
HRESULT CZelkorACPwrErrorReporter::ReportInvalidNumberOfLevels(const char* r, const CStrA& d) { return Id(MSG_INVALID_NUMBER_OF_LEVELS, d, {r}); }
HRESULT CZelkorACPwrErrorReporter::ReportInvalidPathName(const CStrA& d) { return Id(MSG_INVALID_PATH_NAME, d); }
HRESULT CZelkorACPwrErrorReporter::ReportInvalidRangeInSelector(const char* r, const char* c, const CStrA& d) { return Id(MSG_INVALID_RANGE_IN_SELECTOR, d, {r, c}); }
HRESULT CZelkorACPwrErrorReporter::ReportMissingOptionName(const CStrA& d) { return Id(MSG_MISSING_OPTION_NAME, d); }
HRESULT CZelkorACPwrErrorReporter::ReportMissingOptionValue(const CStrA& d) { return Id(MSG_MISSING_OPTION_VALUE, d); }
// ReportDetached in core/frame.cpp calls this on a temporary reporter with a fixed call context,
// so the error object still names the member's interface.
HRESULT CZelkorACPwrErrorReporter::ReportNotInitialized(const CStrA& d) { return Id(MSG_NOT_INITIALIZED, d); }
HRESULT CZelkorACPwrErrorReporter::ReportCurrentNullPointer(const char* p, const CStrA& d) { return ReportNullPointer(GetCurrentMethodName(), p, d); }
// Inserts are method, then parameter.
HRESULT CZelkorACPwrErrorReporter::ReportNullPointer(const char* m, const char* p, const CStrA& d) { return Id(MSG_NULL_POINTER, d, {m, p}); }
HRESULT CZelkorACPwrErrorReporter::ReportOperationPending(const CStrA& d) { return Id(MSG_OPERATION_PENDING, d); }
HRESULT CZelkorACPwrErrorReporter::ReportOutOfMemory(const CStrA& d) { return Id(MSG_OUT_OF_MEMORY, d); }
HRESULT CZelkorACPwrErrorReporter::ReportReadingFile(const CStrA& d) { return Id(MSG_READING_FILE, d); }
HRESULT CZelkorACPwrErrorReporter::ReportResetFailed(const CStrA& d) { return Id(MSG_RESET_FAILED, d); }
HRESULT CZelkorACPwrErrorReporter::ReportResourceUnknown(const CStrA& d) { return Id(MSG_RESOURCE_UNKNOWN, d); }
HRESULT CZelkorACPwrErrorReporter::ReportStatusNotAvailable(const CStrA& d) { return Id(MSG_STATUS_NOT_AVAILABLE, d); }
HRESULT CZelkorACPwrErrorReporter::ReportTooManyOpenFiles(const CStrA& d) { return Id(MSG_TOO_MANY_OPEN_FILES, d); }
HRESULT CZelkorACPwrErrorReporter::ReportUnexpectedResponse(const CStrA& d) { return Id(MSG_UNEXPECTED_RESPONSE, d); }
HRESULT CZelkorACPwrErrorReporter::ReportUnknownChannelName(const CStrA& d) { return Id(MSG_UNKNOWN_CHANNEL_NAME, d); }
HRESULT CZelkorACPwrErrorReporter::ReportUnknownNameInSelector(const CStrA& d) { return Id(MSG_UNKNOWN_NAME_IN_SELECTOR, d); }
HRESULT CZelkorACPwrErrorReporter::ReportUnknownPhysicalName(const CStrA& d) { return Id(MSG_UNKNOWN_PHYSICAL_NAME, d); }
HRESULT CZelkorACPwrErrorReporter::ReportCurrentValueNotSupported(const char* v, const char* p, const CStrA& d) { return ReportValueNotSupported(v, p, GetCurrentMethodName(), d); }
// Inserts are value, parameter, method: the last two are the other way round from
// ReportInvalidValue, so the calls are not interchangeable.
HRESULT CZelkorACPwrErrorReporter::ReportValueNotSupported(const char* v, const char* p, const char* m, const CStrA& d) { return Id(MSG_VALUE_NOT_SUPPORTED, d, {v, p, m}); }
HRESULT CZelkorACPwrErrorReporter::ReportWritingFile(const CStrA& d) { return Id(MSG_WRITING_FILE, d); }
HRESULT CZelkorACPwrErrorReporter::ReportErrorQueryNotSupported(const CStrA& d) { return Id(MSG_ERROR_QUERY_NOT_SUPPORTED, d); }
HRESULT CZelkorACPwrErrorReporter::ReportIdQueryNotSupported(const CStrA& d) { return Id(MSG_ID_QUERY_NOT_SUPPORTED, d); }
HRESULT CZelkorACPwrErrorReporter::ReportResetNotSupported(const CStrA& d) { return Id(MSG_RESET_NOT_SUPPORTED, d); }
HRESULT CZelkorACPwrErrorReporter::ReportRevisionQueryNotSupported(const CStrA& d) { return Id(MSG_REVISION_QUERY_NOT_SUPPORTED, d); }
HRESULT CZelkorACPwrErrorReporter::ReportSelfTestNotSupported(const CStrA& d) { return Id(MSG_SELF_TEST_NOT_SUPPORTED, d); }

} // namespace zk
