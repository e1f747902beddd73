#include "trace/trace_writer.h"
#include "base/hresult.h"
#include "base/textconv.h"
#include "trace/trace_options.h"
#include "trace/trace_paths.h"
#include "trace/xml_text.h"
#include <algorithm>
#include <climits>
#include <shlwapi.h>

namespace zk {

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
constexpr std::string_view kRootName = "TraceRecords";
constexpr std::string_view kRootEnd = "</TraceRecords>\r\n";
constexpr std::string_view kCloseRootStart = ">\r\n";
constexpr wchar_t kWithheld[] = L"(withheld)";

ULONGLONG SystemClock() { return GetTickCount64(); }

HRESULT LastError()
{
    const DWORD e = GetLastError();
    return e ? HRESULT_FROM_WIN32(e) : E_FAIL;
}

} // namespace

// --- TraceRecordBuilder --------------------------------------------------------------------------

void TraceRecordBuilder::CloseStartTag()
{
    if (!startTagOpen_) return;
    text_ += kCloseRootStart;
    if (!stack_.empty()) stack_.back().hasChildren = true;
    startTagOpen_ = false;
}

void TraceRecordBuilder::StartElement(const char* name)
{
    CloseStartTag();
    for (size_t i = 0; i <= stack_.size(); ++i) text_ += '\t';
    text_ += '<';
    text_ += name;
    stack_.push_back({name, false});
    startTagOpen_ = true;
}

void TraceRecordBuilder::AppendName(const char* name)
{
    text_ += ' ';
    text_ += name;
    text_ += "=\"";
}

void TraceRecordBuilder::WriteAttribute(const char* name, std::string_view value)
{
    if (!startTagOpen_) return;
    AppendName(name);
    AppendXmlEscapedAnsi(text_, value);
    text_ += '"';
}

void TraceRecordBuilder::WriteAttribute(const char* name, const wchar_t* value, size_t length)
{
    if (!startTagOpen_) return;
    AppendName(name);
    AppendXmlEscaped(text_, value, length);
    text_ += '"';
}

void TraceRecordBuilder::Mask(const wchar_t* value, size_t length, std::wstring& out) const
{
    out.assign(value, length);
    for (const std::wstring& secret : secrets_) {
        if (secret.empty()) continue;
        for (size_t at = out.find(secret); at != std::wstring::npos; at = out.find(secret, at + std::size(kWithheld) - 1))
            out.replace(at, secret.size(), kWithheld);
    }
}

void TraceRecordBuilder::WriteMaskedAttribute(const char* name, const wchar_t* value, size_t length)
{
    if (secrets_.empty()) return WriteAttribute(name, value, length);
    std::wstring masked;
    Mask(value, length, masked);
    WriteAttribute(name, masked.data(), masked.size());
}

void TraceRecordBuilder::WriteMaskedAttribute(const char* name, std::string_view value)
{
    if (secrets_.empty()) return WriteAttribute(name, value);
    if (value.size() > INT_MAX) ThrowHr(E_OUTOFMEMORY);
    const int n = value.empty() ? 0
        : MultiByteToWideChar(CP_THREAD_ACP, 0, value.data(), static_cast<int>(value.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    if (n) MultiByteToWideChar(CP_THREAD_ACP, 0, value.data(), static_cast<int>(value.size()), wide.data(), n);
    WriteMaskedAttribute(name, wide.data(), wide.size());
}

void TraceRecordBuilder::EndElement()
{
    if (stack_.empty()) return;
    const OpenElement e = stack_.back();
    stack_.pop_back();
    if (e.hasChildren) {
        for (size_t i = 0; i <= stack_.size(); ++i) text_ += '\t';
        text_ += "</";
        text_ += e.name;
        text_ += ">\r\n";
    } else {
        text_ += "/>\r\n";
    }
    startTagOpen_ = false;
}


// --- Settings ------------------------------------------------------------------------------------

namespace {

// One row per trace key: exactly one of flag, count or text is set.
struct SetupKeyRow {
    std::string_view name;
    bool TraceWriter::*flag = nullptr;
    int64_t TraceWriter::*count = nullptr;
    int64_t max = 0;
    CStrA TraceWriter::*text = nullptr;
};

} // namespace

bool TraceWriter::IsSetupKey(std::string_view key) noexcept
{
    for (std::string_view k : {"Trace", "TraceName", "TraceSizeMax", "TraceArray", "TraceArraySizeMax",
                               "TraceSaveInterval", "TraceTransform"})
        if (EqualsNoCase(key, k)) return true;
    return false;
}

HRESULT TraceWriter::ApplySetupValue(std::string_view key, std::string_view value, IErrorReporter& reporter)
{
    static const SetupKeyRow kRows[] = {
        {.name = "Trace", .flag = &TraceWriter::trace_},
        {.name = "TraceName", .text = &TraceWriter::traceName_},
        {.name = "TraceSizeMax", .count = &TraceWriter::traceSizeMax_, .max = INT64_MAX},
        {.name = "TraceArray", .flag = &TraceWriter::traceArray_},
        {.name = "TraceArraySizeMax", .count = &TraceWriter::traceArraySizeMax_, .max = INT32_MAX},
        {.name = "TraceSaveInterval", .count = &TraceWriter::traceSaveInterval_, .max = INT32_MAX},
        {.name = "TraceTransform", .text = &TraceWriter::traceTransform_},
    };
    const auto row = std::find_if(std::begin(kRows), std::end(kRows),
                                  [&](const SetupKeyRow& r) { return EqualsNoCase(key, r.name); });
    if (row == std::end(kRows)) return S_OK;
    if (row->text) {
        this->*row->text = value;
        return S_OK;
    }
    if (row->count) {
        int64_t v = 0;
        if (!ParseOptionCount(value, row->max, &v)) return reporter.ReportBadOptionValue(CStrA(value).c_str(), CStrA());
        this->*row->count = v;
        return S_OK;
    }
    bool on = false;
    if (!ParseOptionBool(value, &on)) return reporter.ReportBadOptionValue(CStrA(value).c_str(), CStrA());
    // Switching the trace off ends a file that an earlier, failed Initialize left open.
    if (row->flag == &TraceWriter::trace_ && !on && GetState() != kClosed) CloseTrace();
    this->*row->flag = on;
    return S_OK;
}

// --- File ----------------------------------------------------------------------------------------

namespace {

// The ANSI file functions take paths of at most MAX_PATH - 1 characters.
constexpr char kTracePathTooLong[] = "The trace file's path is longer than 259 characters.";

} // namespace

TraceWriter::TraceWriter(Clock clock) : clock_(clock ? clock : &SystemClock), processId_(GetCurrentProcessId()) {}

TraceWriter::~TraceWriter() { CloseTrace(); }

HRESULT TraceWriter::Start(const CStrA& identifier, IErrorReporter& reporter)
{
    identifier_ = identifier;
    RETURN_IF_FAILED(LoadEventSinks());
    // A file still open here was opened by an Initialize that failed later; it is ended, so this
    // Initialize can start a new one.
    if (GetState() != kClosed) CloseTrace();
    if (!trace_) return S_OK;
    // TraceName names a file only when tracing is on; then a path the file functions cannot take is
    // refused with why, rather than left to the opening as a bare system error.
    if (!traceName_.empty()) {
        const CStrA path = ResolveTraceFileName(traceName_);
        if (path.empty() || path.size() >= MAX_PATH)
            return reporter.ReportCurrentInvalidStringValue("TraceName", traceName_, CStrA(kTracePathTooLong));
    }
    return Open();
}

HRESULT TraceWriter::Open()
{
    if (IsOpen()) return E_UNEXPECTED;
    CStrA path;
    if (!traceName_.empty()) {
        path = ResolveTraceFileName(traceName_);
    } else {
        SYSTEMTIME now;
        GetLocalTime(&now);
        path = MakeDefaultTraceFileName(identifier_, now);
    }
    if (path.empty()) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    return OpenFile(path);
}

HRESULT TraceWriter::OpenFile(const CStrA& path)
{
    ScopedLock lock(lock_);
    if (IsOpen()) return E_UNEXPECTED;
    CloseLocked();  // a file stopped at its size limit
    state_ = kClosed;
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastError();
    file_ = h;
    path_ = path;
    bytesWritten_ = 0;
    rootHasChildren_ = false;

    CStrA header(kDeclaration);
    traceTransform_ = ResolveTraceTransform(traceTransform_);
    if (!traceTransform_.empty() && PathFileExistsA(traceTransform_.c_str())) {
        header += "<?xml-stylesheet type=\"text/xsl\" href=\"file:\\\\";
        AppendXmlEscapedAnsi(header, traceTransform_);
        header += "\"?>\r\n";
    }
    header += "<";
    header += kRootName;
    if (!WriteLocked({header.view()})) {
        const HRESULT hr = LastError();
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
        return hr;
    }
    lastFlush_ = clock_();
    closeRequested_ = false;
    state_ = kOpen;
    return S_OK;
}

bool TraceWriter::WriteLocked(std::initializer_list<std::string_view> pieces)
{
    const uint64_t start = bytesWritten_;
    for (std::string_view rest : pieces) {
        while (!rest.empty()) {
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(rest.size(), 1u << 30));
            DWORD written = 0;
            if (!WriteFile(file_, rest.data(), chunk, &written, nullptr) || written != chunk) {
                // Take back what part of the text reached the file, so it still ends with a whole record.
                const DWORD error = GetLastError();
                LARGE_INTEGER at;
                at.QuadPart = static_cast<LONGLONG>(start);
                SetFilePointerEx(file_, at, nullptr, FILE_BEGIN);
                SetEndOfFile(file_);
                bytesWritten_ = start;
                SetLastError(error);
                return false;
            }
            bytesWritten_ += chunk;
            rest.remove_prefix(chunk);
        }
    }
    return true;
}

void TraceWriter::CloseLocked() noexcept
{
    if (file_ == INVALID_HANDLE_VALUE) return;
    const std::string_view end = rootHasChildren_ ? kRootEnd : std::string_view("/>\r\n");
    DWORD written = 0;
    WriteFile(file_, end.data(), static_cast<DWORD>(end.size()), &written, nullptr);
    bytesWritten_ += written;
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
}

void TraceWriter::CloseTrace() noexcept
{
    ScopedLock lock(lock_);
    CloseLocked();
    closeRequested_ = false;
    state_ = kClosed;
}

HRESULT TraceWriter::FlushTraceIfDue()
{
    ScopedLock lock(lock_);
    if (file_ == INVALID_HANDLE_VALUE) return S_OK;
    const ULONGLONG now = clock_();
    if (now - lastFlush_ < static_cast<ULONGLONG>(traceSaveInterval_) * 60000u) return S_OK;
    lastFlush_ = now;
    if (!FlushFileBuffers(file_)) return LastError();
    ++flushCount_;
    return S_OK;
}

// --- Records -------------------------------------------------------------------------------------

TraceRecordBuilder& TraceWriter::BeginRecord()
{
    ScopedLock lock(lock_);
    const DWORD thread = GetCurrentThreadId();
    auto it = std::find_if(builders_.begin(), builders_.end(), [&](const auto& b) { return b->thread_ == thread; });
    if (it == builders_.end()) {
        builders_.push_back(std::make_unique<TraceRecordBuilder>(thread));
        it = builders_.end() - 1;
    }
    ++(*it)->nesting_;
    return **it;
}

bool TraceWriter::HasRecordOnThisThread()
{
    ScopedLock lock(lock_);
    const DWORD thread = GetCurrentThreadId();
    return std::any_of(builders_.begin(), builders_.end(), [&](const auto& b) { return b->thread_ == thread; });
}

bool TraceWriter::CommitLocked(const CStrA& record)
{
    if (GetState() != kOpen || file_ == INVALID_HANDLE_VALUE) return false;
    const std::string_view open = rootHasChildren_ ? std::string_view() : kCloseRootStart;
    // Room for the root's end tag stays free, so the closed file keeps to the limit too.
    const uint64_t needed = open.size() + record.size() + kRootEnd.size();
    if (bytesWritten_ + needed > static_cast<uint64_t>(traceSizeMax_)) {
        state_ = kStopped;
        return false;
    }
    if (!WriteLocked({open, record.view()})) {
        state_ = kStopped;
        return false;
    }
    rootHasChildren_ = true;
    return true;
}

HRESULT TraceWriter::EndRecord(TraceRecordBuilder& builder) noexcept
{
    CStrA record;
    HRESULT hr = S_OK;
    bool fire = false;
    {
        ScopedLock lock(lock_);
        if (--builder.nesting_ > 0) return S_OK;
        // Copies of a CStrA share its buffer: no allocation here.
        if (!builder.broken_ && builder.stack_.empty() && CommitLocked(builder.text_)) {
            record = builder.text_;
            fire = !sinks_.empty();
        }
        builders_.erase(std::find_if(builders_.begin(), builders_.end(),
                                     [&](const auto& b) { return b.get() == &builder; }));
        hr = FlushTraceIfDue();
    }
    if (fire) {
        try {
            // From the record's own start tag: its indentation is the file's business.
            const size_t start = record.view().find('<');
            FireTraceEvent(1, record.view().substr(start == std::string_view::npos ? 0 : start));
        } catch (...) {
            // An event that cannot be formed is lost; the file has the record.
        }
    }
    return hr;
}

} // namespace zk
