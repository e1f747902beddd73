// The event-sink side of TraceWriter: the classes of the trace-sink category, created once per writer
// and called late-bound with the text of every record that reached the file.
#include "trace/trace_writer.h"
#include "base/hresult.h"
#include "base/textconv.h"
#include "trace/xml_text.h"
#include <comcat.h>

namespace zk {

namespace {
constexpr LCID kLocale = 0x400;  // LOCALE_USER_DEFAULT
constexpr ULONG kBatch = 64;
} // namespace

HRESULT TraceWriter::EnumEventSinkClasses(IEnumGUID** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    ComPtr<ICatInformation> categories;
    RETURN_IF_FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL, IID_ICatInformation,
                                      categories.put_void()));
    CATID implemented[] = {CATID_TraceEventSinks};
    return categories->EnumClassesOfCategories(1, implemented, 0, nullptr, out);
}

HRESULT TraceWriter::LoadEventSinks()
{
    // One set per writer: a later Initialize of the same driver keeps the sinks it has, so no sink
    // gets each event twice.
    if (sinksLoaded_) return S_OK;
    ComPtr<IEnumGUID> classes;
    RETURN_IF_FAILED(EnumEventSinkClasses(classes.put()));
    for (;;) {
        CLSID ids[kBatch];
        ULONG fetched = 0;
        const HRESULT hr = classes->Next(kBatch, ids, &fetched);
        if (FAILED(hr)) break;
        for (ULONG i = 0; i < fetched && i < kBatch; ++i) AddEventSink(ids[i]);
        if (hr != S_OK) break;
    }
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
