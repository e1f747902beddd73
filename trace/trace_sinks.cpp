// The event-sink side of TraceWriter: the classes of the trace-sink category, listed once per process
// until the registered classes change, created once per writer and called late-bound with the text
// of every record that reached the file.
#include "trace/trace_writer.h"
#include "base/hresult.h"
#include "base/textconv.h"
#include "trace/xml_text.h"
#include <comcat.h>
#include <string>

namespace zk {

namespace {
constexpr LCID kLocale = 0x400;  // LOCALE_USER_DEFAULT
constexpr ULONG kBatch = 64;

void CloseKey(HKEY key) noexcept { RegCloseKey(key); }
void CloseEvent(HANDLE event) noexcept { CloseHandle(event); }
using UniqueKey = UniqueAny<HKEY, CloseKey>;
using UniqueEvent = UniqueAny<HANDLE, CloseEvent>;

// The classes of the sink category as the categories manager listed them, kept for the process until
// the registered classes change. The manager lists a category by reading every class registered on
// the machine: 80 ms under wine, most of a simulated Initialize, paid again by every new driver
// object for the same answer. A registry notice on the machine's and the user's class keys, armed
// before each listing, says when the answer may have changed (a change made during the listing sets
// it too); the next load then lists again. A notice that fires for nothing only costs a listing;
// where none can be armed, every load lists.
class SinkClassList {
public:
    [[nodiscard]] HRESULT Get(std::vector<CLSID>& out)
    {
        ScopedLock lock(lock_);
        if (!Current()) {
            kept_ = false;
            const bool watched = Watch();
            std::vector<CLSID> listed;
            bool complete = false;
            RETURN_IF_FAILED(List(listed, complete));
            classes_ = std::move(listed);
            kept_ = watched && complete;
        }
        out = classes_;
        return S_OK;
    }

private:
    bool Current() const noexcept { return kept_ && WaitForSingleObject(changed_.get(), 0) == WAIT_TIMEOUT; }

    // Fresh keys each time: closing a key ends its notice and sets the event, so the old ones go
    // before the event is cleared.
    bool Watch()
    {
        machine_.reset();
        user_.reset();
        if (!changed_) changed_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!changed_ || !ResetEvent(changed_.get())) return false;
        return WatchKey(HKEY_LOCAL_MACHINE, L"Software\\Classes\\CLSID", machine_)
               && WatchKey(HKEY_CURRENT_USER, L"Software\\Classes", user_);
    }

    // A key that does not exist yet (a machine with no per-user classes) is watched through the
    // nearest key above it, under which its creation is a change too.
    bool WatchKey(HKEY root, std::wstring path, UniqueKey& key)
    {
        for (;;) {
            const LSTATUS opened = RegOpenKeyExW(root, path.c_str(), 0, KEY_NOTIFY, key.put());
            if (opened == ERROR_SUCCESS) break;
            if (opened != ERROR_FILE_NOT_FOUND || path.empty()) return false;
            const size_t separator = path.rfind(L'\\');
            path.resize(separator == std::wstring::npos ? 0 : separator);
        }
        // A notice that outlives the thread that armed it (an Initialize on a thread that then ends);
        // where that cannot be asked for, one that the thread's end sets, which only costs a listing.
        return RegNotifyChangeKeyValue(key.get(), TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_THREAD_AGNOSTIC,
                                       changed_.get(), TRUE) == ERROR_SUCCESS
               || RegNotifyChangeKeyValue(key.get(), TRUE, REG_NOTIFY_CHANGE_NAME, changed_.get(), TRUE) == ERROR_SUCCESS;
    }

    // The manager's listing; an enumerator that fails part way gives the classes it gave before,
    // and the list is not complete.
    static HRESULT List(std::vector<CLSID>& out, bool& complete)
    {
        ComPtr<IEnumGUID> classes;
        RETURN_IF_FAILED(TraceWriter::EnumEventSinkClasses(classes.put()));
        for (;;) {
            CLSID ids[kBatch];
            ULONG fetched = 0;
            const HRESULT hr = classes->Next(kBatch, ids, &fetched);
            if (FAILED(hr)) return S_OK;
            out.insert(out.end(), ids, ids + (fetched < kBatch ? fetched : kBatch));
            if (hr != S_OK) break;
        }
        complete = true;
        return S_OK;
    }

    CriticalSection lock_;
    std::vector<CLSID> classes_;
    bool kept_ = false;
    UniqueEvent changed_;
    UniqueKey machine_, user_;
};

SinkClassList& SinkClasses()
{
    static SinkClassList list;
    return list;
}

} // namespace

HRESULT TraceWriter::EnumEventSinkClasses(IEnumGUID** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // In process: the manager is part of COM itself, and asking for the other contexts only makes
    // COM look for servers that do not exist.
    ComPtr<ICatInformation> categories;
    RETURN_IF_FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_ICatInformation, categories.put_void()));
    CATID implemented[] = {CATID_TraceEventSinks};
    return categories->EnumClassesOfCategories(1, implemented, 0, nullptr, out);
}

HRESULT TraceWriter::LoadEventSinks()
{
    // One set per writer: a later Initialize of the same driver keeps the sinks it has, so no sink
    // gets each event twice.
    if (sinksLoaded_) return S_OK;
    std::vector<CLSID> classes;
    RETURN_IF_FAILED(SinkClasses().Get(classes));
    for (const CLSID& clsid : classes) AddEventSink(clsid);
    sinksLoaded_ = true;
    return S_OK;
}

void TraceWriter::AddEventSink(const CLSID& clsid)
{
    ComPtr<IUnknown> object;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, object.put_void()))) return;
    ComPtr<IDispatch> sink;
    if (FAILED(object.query_to(IID_IDispatch, sink.put_void()))) return;
    ScopedLock lock(lock_);
    sinks_.push_back(std::move(sink));
}

size_t TraceWriter::SinkCount()
{
    ScopedLock lock(lock_);
    return sinks_.size();
}

void TraceWriter::FireTraceEvent(long flag, std::string_view text)
{
    std::vector<ComPtr<IDispatch>> sinks;
    {
        ScopedLock lock(lock_);
        sinks = sinks_;
    }
    if (sinks.empty()) return;

    // Invoke takes the arguments last first.
    static_assert(sizeof(UniqueVariant) == sizeof(VARIANT));
    UniqueVariant args[4];
    args[0].vt = VT_BSTR;
    args[0].bstrVal = BstrFromUtf8(text);
    args[1].vt = VT_I4;
    args[1].lVal = flag;
    args[2].vt = VT_BSTR;
    args[2].bstrVal = BstrFromA(identifier_);
    args[3].vt = VT_UI4;
    args[3].ulVal = processId_;
    DISPPARAMS params{static_cast<VARIANT*>(&args[0]), nullptr, 4, 0};

    wchar_t method[] = L"OnTraceEvent";
    LPOLESTR names[] = {method};
    for (const auto& sink : sinks) {
        // Looked up for every event: a sink may be a script whose names change.
        DISPID id = DISPID_UNKNOWN;
        if (FAILED(sink->GetIDsOfNames(IID_NULL, names, 1, kLocale, &id))) continue;
        sink->Invoke(id, IID_NULL, kLocale, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    }
}

} // namespace zk
