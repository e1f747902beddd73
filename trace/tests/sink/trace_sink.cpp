// A trace event sink for the tests: an in-process server with three classes registered under the
// trace-sink category. "Recording" keeps every OnTraceEvent call for the test to read through the
// SinkTest_ exports; "Failing" fails every call (the other sinks and the member must not notice);
// "NoDispatch" has no IDispatch and must be skipped.
#include <windows.h>
#include <oleauto.h>
#include <comcat.h>
#include <new>
#include <string>
#include <vector>

namespace {

// {6C9CC37E-62AE-4660-BE53-19916591C120}, the driver's category of trace event sinks.
constexpr GUID kCatidTraceEventSinks = {0x6C9CC37E, 0x62AE, 0x4660, {0xBE, 0x53, 0x19, 0x91, 0x65, 0x91, 0xC1, 0x20}};
constexpr DISPID kDispidOnTraceEvent = 1;

enum class Kind { Recording, Failing, NoDispatch };

struct SinkClass {
    CLSID clsid;
    const wchar_t* name;
    Kind kind;
};

const SinkClass kClasses[] = {
    {.clsid = {0x3F1C2B40, 0x7A51, 0x4E0B, {0x9C, 0x11, 0x5D, 0x2E, 0x8A, 0x60, 0x41, 0x01}},
     .name = L"Recording", .kind = Kind::Recording},
    {.clsid = {0x3F1C2B40, 0x7A51, 0x4E0B, {0x9C, 0x11, 0x5D, 0x2E, 0x8A, 0x60, 0x41, 0x02}},
     .name = L"Failing", .kind = Kind::Failing},
    {.clsid = {0x3F1C2B40, 0x7A51, 0x4E0B, {0x9C, 0x11, 0x5D, 0x2E, 0x8A, 0x60, 0x41, 0x03}},
     .name = L"NoDispatch", .kind = Kind::NoDispatch},
};

struct Event {
    std::wstring className;
    DWORD processId;
    std::wstring identifier;
    LONG flag;
    std::wstring text;
};

CRITICAL_SECTION g_lock;
std::vector<Event> g_events;
LONG g_instances;
HMODULE g_module;

// --- The sink object -----------------------------------------------------------------------------

class Sink final : public IDispatch {
public:
    explicit Sink(const SinkClass* cls) : cls_(cls) { InterlockedIncrement(&g_instances); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** obj) override
    {
        *obj = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || (cls_->kind != Kind::NoDispatch && IsEqualIID(riid, IID_IDispatch)))
            *obj = static_cast<IDispatch*>(this);
        if (!*obj) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&ref_); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG ref = InterlockedDecrement(&ref_);
        if (!ref) delete this;
        return ref;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        if (count != 1 || lstrcmpiW(names[0], L"OnTraceEvent") != 0) {
            for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
            return DISP_E_UNKNOWNNAME;
        }
        ids[0] = kDispidOnTraceEvent;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        if (id != kDispidOnTraceEvent || !(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
        // Arguments arrive last first: text, flag, identifier, process id.
        if (params->cArgs != 4 || params->cNamedArgs != 0) return DISP_E_BADPARAMCOUNT;
        const VARIANT* a = params->rgvarg;
        if (a[0].vt != VT_BSTR || a[1].vt != VT_I4 || a[2].vt != VT_BSTR || a[3].vt != VT_UI4) return DISP_E_TYPEMISMATCH;
        EnterCriticalSection(&g_lock);
        g_events.push_back({cls_->name, a[3].ulVal, std::wstring(a[2].bstrVal, SysStringLen(a[2].bstrVal)), a[1].lVal,
                            std::wstring(a[0].bstrVal, SysStringLen(a[0].bstrVal))});
        LeaveCriticalSection(&g_lock);
        return cls_->kind == Kind::Failing ? E_FAIL : S_OK;
    }

private:
    ~Sink() = default;
    LONG ref_ = 1;
    const SinkClass* cls_;
};

// --- Class factories: static objects, one per class ----------------------------------------------

class Factory final : public IClassFactory {
public:
    explicit constexpr Factory(const SinkClass* cls) : cls_(cls) {}
    const SinkClass* cls() const { return cls_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** obj) override
    {
        *obj = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
        *obj = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** obj) override
    {
        *obj = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        Sink* sink = new (std::nothrow) Sink(cls_);
        if (!sink) return E_OUTOFMEMORY;
        const HRESULT hr = sink->QueryInterface(riid, obj);
        sink->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    const SinkClass* cls_;
};

Factory g_factories[] = {Factory(&kClasses[0]), Factory(&kClasses[1]), Factory(&kClasses[2])};

std::wstring ClsidKey(const CLSID& clsid)
{
    wchar_t text[40];
    StringFromGUID2(clsid, text, 40);
    return std::wstring(L"CLSID\\") + text;
}

HRESULT CategoryRegistrar(ICatRegister** out)
{
    return CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister,
                            reinterpret_cast<void**>(out));
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        InitializeCriticalSection(&g_lock);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** obj)
{
    for (auto& f : g_factories)
        if (IsEqualCLSID(clsid, f.cls()->clsid)) return f.QueryInterface(riid, obj);
    *obj = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

// The test reads the recorded events through the module, so it stays loaded.
extern "C" HRESULT WINAPI DllCanUnloadNow() { return S_FALSE; }

extern "C" HRESULT WINAPI DllRegisterServer()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(g_module, path, MAX_PATH);
    for (const auto& c : kClasses) {
        const std::wstring key = ClsidKey(c.clsid);
        HKEY k = nullptr, server = nullptr;
        const LSTATUS rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr);
        if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
        RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(c.name), (lstrlenW(c.name) + 1) * sizeof(wchar_t));
        RegCreateKeyExW(k, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, &server, nullptr);
        RegSetValueExW(server, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path), (lstrlenW(path) + 1) * sizeof(wchar_t));
        RegSetValueExW(server, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"Both"), 5 * sizeof(wchar_t));
        RegCloseKey(server);
        RegCloseKey(k);
    }
    CoInitialize(nullptr);
    ICatRegister* reg = nullptr;
    HRESULT hr = CategoryRegistrar(&reg);
    if (SUCCEEDED(hr)) {
        CATEGORYINFO info = {kCatidTraceEventSinks, 0x409, L"Zelkor trace event sinks"};
        hr = reg->RegisterCategories(1, &info);
        for (const auto& c : kClasses) {
            if (FAILED(hr)) break;
            CATID catid = kCatidTraceEventSinks;
            hr = reg->RegisterClassImplCategories(c.clsid, 1, &catid);
        }
        reg->Release();
    }
    CoUninitialize();
    return hr;
}

extern "C" HRESULT WINAPI DllUnregisterServer()
{
    CoInitialize(nullptr);
    ICatRegister* reg = nullptr;
    if (SUCCEEDED(CategoryRegistrar(&reg))) {
        for (const auto& c : kClasses) {
            CATID catid = kCatidTraceEventSinks;
            reg->UnRegisterClassImplCategories(c.clsid, 1, &catid);
        }
        reg->Release();
    }
    CoUninitialize();
    for (const auto& c : kClasses) RegDeleteTreeW(HKEY_CLASSES_ROOT, ClsidKey(c.clsid).c_str());
    return S_OK;
}

// --- What the test reads -------------------------------------------------------------------------

extern "C" void WINAPI SinkTest_Reset()
{
    EnterCriticalSection(&g_lock);
    g_events.clear();
    g_instances = 0;
    LeaveCriticalSection(&g_lock);
}

extern "C" LONG WINAPI SinkTest_Instances() { return g_instances; }

// Events received by the named class ("Recording", "Failing").
extern "C" LONG WINAPI SinkTest_Count(const wchar_t* className)
{
    EnterCriticalSection(&g_lock);
    LONG n = 0;
    for (const auto& e : g_events) n += e.className == className;
    LeaveCriticalSection(&g_lock);
    return n;
}

// The index-th event of the named class; the strings are new BSTRs for the caller.
extern "C" HRESULT WINAPI SinkTest_Get(const wchar_t* className, LONG index, DWORD* processId, BSTR* identifier,
                                       LONG* flag, BSTR* text)
{
    HRESULT hr = E_INVALIDARG;
    EnterCriticalSection(&g_lock);
    for (const auto& e : g_events) {
        if (e.className != className || index-- > 0) continue;
        *processId = e.processId;
        *identifier = SysAllocStringLen(e.identifier.data(), static_cast<UINT>(e.identifier.size()));
        *flag = e.flag;
        *text = SysAllocStringLen(e.text.data(), static_cast<UINT>(e.text.size()));
        hr = S_OK;
        break;
    }
    LeaveCriticalSection(&g_lock);
    return hr;
}
