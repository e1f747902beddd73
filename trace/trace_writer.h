// TraceWriter: the driver's XML trace file and its event sinks. One per driver object, shared by the
// driver and its phase objects.
//
// Layout of the file (UTF-8, CR LF line ends):
//   <?xml version="1.0" encoding="UTF-8"?>
//   <?xml-stylesheet type="text/xsl" href="file:\\<stylesheet>"?>     only when the stylesheet exists
//   <TraceRecords>                                                     "<TraceRecords/>" when empty
//   	<Method ...> ... </Method>                                      one per outermost member call
//   </TraceRecords>
//
// Records are built per thread (TraceRecordBuilder) and reach the file whole when the outermost
// member call of that thread ends. That is what keeps the file well-formed when the driver object
// and a phase object, each under its own lock, trace at the same time, and what lets the size limit
// hold: a record that would take the file past TraceSizeMax is not written, and tracing stops there
// with the file ending in its last complete record. The same text, record by record, goes to the
// event sinks, so they see exactly what the file receives.
#pragma once
#include "base/cstr.h"
#include "base/lock.h"
#include "base/resource.h"
#include "contracts/services.h"
#include <comcat.h>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zk {

// The component category of trace event sinks: every class registered under it is created at
// Initialize and called through IDispatch "OnTraceEvent" (process id VT_UI4, driver identifier BSTR,
// flag VT_I4, record text BSTR) after each record.
// {6C9CC37E-62AE-4660-BE53-19916591C120}
inline constexpr GUID CATID_TraceEventSinks = {
    0x6C9CC37E, 0x62AE, 0x4660, {0xBE, 0x53, 0x19, 0x91, 0x65, 0x91, 0xC1, 0x20}};

// The text of one thread's record in progress, nested records included. Only the thread that owns it
// touches it, so it has no lock. Indentation counts the root element: the outermost element gets one
// tab.
class TraceRecordBuilder {
public:
    explicit TraceRecordBuilder(DWORD thread) : thread_(thread) {}

    void StartElement(const char* name);
    // Attribute values: 8-bit text in the thread's ANSI code page, or UTF-16. The "Masked" forms
    // replace every withheld secret of the records in progress by "(withheld)" first.
    void WriteAttribute(const char* name, std::string_view value);
    void WriteAttribute(const char* name, const wchar_t* value, size_t length);
    void WriteMaskedAttribute(const char* name, std::string_view value);
    void WriteMaskedAttribute(const char* name, const wchar_t* value, size_t length);
    void EndElement();

    void PushSecret(std::wstring text) { secrets_.push_back(std::move(text)); }
    void PopSecret() noexcept { if (!secrets_.empty()) secrets_.pop_back(); }
    // A piece could not be formed (out of memory): the record is dropped rather than written half.
    void MarkBroken() noexcept { broken_ = true; }

    size_t OpenElements() const noexcept { return stack_.size(); }
    const CStrA& Text() const noexcept { return text_; }

private:
    friend class TraceWriter;
    struct OpenElement { const char* name; bool hasChildren; };

    void CloseStartTag();
    void AppendName(const char* name);
    void Mask(const wchar_t* value, size_t length, std::wstring& out) const;

    DWORD thread_;
    int nesting_ = 0;  // records of this thread in progress
    bool broken_ = false;
    bool startTagOpen_ = false;
    CStrA text_;
    std::vector<OpenElement> stack_;
    std::vector<std::wstring> secrets_;  // copies: a secret may be a number formatted for the record
};

class TraceWriter {
public:
    enum State : int32_t { kOpen = 0, kClosed = 1, kStopped = 2 };
    // Milliseconds of a monotonic clock; tests give their own.
    using Clock = ULONGLONG (*)();

    explicit TraceWriter(Clock clock = nullptr);
    // Writes the root's end tag when the file is still open, releases the sinks.
    ~TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    // --- Settings: the trace keys of the driver setup -------------------------------------------
    static bool IsSetupKey(std::string_view key) noexcept;
    // Applies one key (any case) of the driver setup. A bad boolean or count is refused with
    // message 19 through the reporter and changes nothing; TraceName is any text (Start judges it
    // when tracing is on). "Trace" false while a file is open ends it (root end tag written); while
    // none is open it just switches tracing off.
    [[nodiscard]] HRESULT ApplySetupValue(std::string_view key, std::string_view value, IErrorReporter& reporter);

    bool Trace() const noexcept { return trace_; }
    const CStrA& TraceName() const noexcept { return traceName_; }
    const CStrA& TraceTransform() const noexcept { return traceTransform_; }
    int64_t TraceSizeMax() const noexcept { return traceSizeMax_; }
    bool TraceArray() const noexcept { return traceArray_; }
    int64_t TraceArraySizeMax() const noexcept { return traceArraySizeMax_; }
    int64_t TraceSaveInterval() const noexcept { return traceSaveInterval_; }

    // --- Start and end ---------------------------------------------------------------------------
    // Initialize's trace step: keeps the identifier, creates the sinks (once per writer: a second
    // Initialize keeps the ones it has), ends a file that a failed Initialize left open and opens a
    // new one when Trace is on. A TraceName whose path would be longer than 259 characters is then
    // refused with message 8 naming the current call and "TraceName", and the reason.
    [[nodiscard]] HRESULT Start(const CStrA& identifier, IErrorReporter& reporter);
    // Names the file (TraceName or the default name) and opens it; E_UNEXPECTED when already open.
    [[nodiscard]] HRESULT Open();
    [[nodiscard]] HRESULT OpenFile(const CStrA& path);
    // Close asks; the trace closes when the record of the member that asked has ended.
    void RequestClose() noexcept { closeRequested_.store(true); }
    bool CloseRequested() const noexcept { return closeRequested_.load(); }
    // Writes the root's end tag and closes the file (also a stopped one); the state becomes closed.
    void CloseTrace() noexcept;
    // Flushes the file when TraceSaveInterval minutes have passed since the last flush (every
    // record for 0); called after each record reaches the file.
    [[nodiscard]] HRESULT FlushTraceIfDue();

    State GetState() const noexcept { return static_cast<State>(state_.load()); }
    bool IsOpen() const noexcept { return state_.load() == kOpen; }
    const CStrA& FilePath() const noexcept { return path_; }
    const CStrA& Identifier() const noexcept { return identifier_; }
    uint64_t BytesWritten() const noexcept { return bytesWritten_; }
    unsigned FlushCount() const noexcept { return flushCount_; }

    // --- Records (CMethodTrace) -------------------------------------------------------------------
    // The calling thread's record in progress, created for an outermost record.
    TraceRecordBuilder& BeginRecord();
    // Ends one record of the thread; the outermost one goes to the file and then to the sinks.
    // Returns the flush result (the close test of the record depends on it).
    [[nodiscard]] HRESULT EndRecord(TraceRecordBuilder& builder) noexcept;
    bool HasRecordOnThisThread();

    // --- Event sinks ------------------------------------------------------------------------------
    [[nodiscard]] HRESULT LoadEventSinks();
    [[nodiscard]] static HRESULT EnumEventSinkClasses(IEnumGUID** out);
    // A class that cannot be created or has no IDispatch is skipped without a word.
    void AddEventSink(const CLSID& clsid);
    size_t SinkCount();
    // Calls "OnTraceEvent" of every sink; a sink that fails is skipped for that event.
    void FireTraceEvent(long flag, std::string_view text);

private:
    // Each "caller holds lock_".
    bool CommitLocked(const CStrA& record);
    [[nodiscard]] bool WriteLocked(std::initializer_list<std::string_view> pieces);
    void CloseLocked() noexcept;

    Clock clock_;
    CriticalSection lock_;  // the file, the state and the builder list; never held across a sink call
    CStrA traceName_, identifier_, traceTransform_, path_;
    std::atomic<bool> closeRequested_{false};  // read by every record's end, on any thread
    DWORD processId_;
    std::atomic<int32_t> state_{kClosed};
    bool trace_ = false;
    int64_t traceSizeMax_ = 1000000;
    bool traceArray_ = false;
    int64_t traceArraySizeMax_ = 10;
    int64_t traceSaveInterval_ = 1;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    uint64_t bytesWritten_ = 0;
    bool rootHasChildren_ = false;
    ULONGLONG lastFlush_ = 0;
    unsigned flushCount_ = 0;
    std::vector<std::unique_ptr<TraceRecordBuilder>> builders_;
    bool sinksLoaded_ = false;
    std::vector<ComPtr<IDispatch>> sinks_;
};

} // namespace zk
