// Store loading, late-bound. Every read goes through Member() below: one IDispatch call by name whose
// failure comes back as the server's own HRESULT with the server's error object installed on the
// thread, as an early-bound call would leave them.
#include "core/config_store.h"
#include "base/error_object.h"
#include "base/hresult.h"
#include "base/textconv.h"
#include <charconv>
#include <cstdint>
#include <string>

namespace zk {

namespace {

constexpr const char* kNoModuleDetail = "Software module could not be loaded from the IVI Configuration Store.";

char LowerAscii(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

CStrA Lower(std::string_view text)
{
    CStrA result(text);
    char* p = result.GetBufferSetLength(result.size());
    for (size_t i = 0; i < result.size(); ++i) p[i] = LowerAscii(p[i]);
    return result;
}

std::string_view Trim(std::string_view text) noexcept
{
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

void AppendNumber(CStrA& text, int64_t value)
{
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;  // 24 characters hold every 64-bit value
    text.Append(digits, static_cast<size_t>(end - digits));
}

// Turns the exception information of a late-bound call into what an early-bound call leaves: the
// HRESULT, and the error object on the thread.
HRESULT FromException(UniqueExcepInfo& excep)
{
    if (excep.pfnDeferredFillIn) (void)excep.pfnDeferredFillIn(&excep);
    const HRESULT hr = FAILED(excep.scode) ? excep.scode : E_FAIL;
    // The call's code goes back whether or not its description could be attached.
    (void)SetThreadErrorObject({.iid = kConfigStoreIid, .source = excep.bstrSource, .description = excep.bstrDescription});
    return hr;
}

// One object of the store, read by member name. Empty when a property answered no object.
class StoreObject {
public:
    StoreObject() = default;
    explicit StoreObject(ComPtr<IDispatch> object) : object_(std::move(object)) {}
    explicit operator bool() const noexcept { return static_cast<bool>(object_); }

    // A property, or a method with one argument, by name.
    [[nodiscard]] HRESULT Member(const wchar_t* name, VARIANT* result, const VARIANT* argument = nullptr) const
    {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        RETURN_IF_FAILED(object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
        VARIANT arguments[1];
        if (argument) arguments[0] = *argument;  // a shallow copy: Invoke does not own its arguments
        DISPPARAMS params = {argument ? arguments : nullptr, nullptr, argument ? 1u : 0u, 0};
        UniqueExcepInfo excep;
        UINT badArgument = 0;
        const HRESULT hr = object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                           &params, result, &excep, &badArgument);
        if (hr == DISP_E_EXCEPTION) return FromException(excep);
        return hr;
    }

    [[nodiscard]] HRESULT Typed(const wchar_t* name, VARTYPE type, VARIANT* result, const VARIANT* argument = nullptr) const
    {
        UniqueVariant value;
        RETURN_IF_FAILED(Member(name, &value, argument));
        // Invariant locale: a number read as text, or text as a number, means the same on every host.
        return VariantChangeTypeEx(result, &value, LOCALE_INVARIANT, 0, type);
    }

    [[nodiscard]] HRESULT String(const wchar_t* name, CStrA& out) const
    {
        UniqueVariant value;
        RETURN_IF_FAILED(Typed(name, VT_BSTR, &value));
        out = AFromBstr(V_BSTR(&value));
        return S_OK;
    }
    [[nodiscard]] HRESULT Long(const wchar_t* name, long& out) const
    {
        UniqueVariant value;
        RETURN_IF_FAILED(Typed(name, VT_I4, &value));
        out = V_I4(&value);
        return S_OK;
    }
    [[nodiscard]] HRESULT Bool(const wchar_t* name, bool& out) const
    {
        UniqueVariant value;
        RETURN_IF_FAILED(Typed(name, VT_BOOL, &value));
        out = V_BOOL(&value) != VARIANT_FALSE;
        return S_OK;
    }
    [[nodiscard]] HRESULT Object(const wchar_t* name, StoreObject& out, const VARIANT* argument = nullptr) const
    {
        out = StoreObject();
        UniqueVariant value;
        RETURN_IF_FAILED(Member(name, &value, argument));
        IUnknown* unknown = nullptr;
        if (V_VT(&value) == VT_DISPATCH) unknown = V_DISPATCH(&value);
        else if (V_VT(&value) == VT_UNKNOWN) unknown = V_UNKNOWN(&value);
        else if (V_VT(&value) != VT_EMPTY && V_VT(&value) != VT_NULL) return DISP_E_TYPEMISMATCH;
        if (!unknown) return S_OK;
        ComPtr<IDispatch> object;
        RETURN_IF_FAILED(ComPtr<IUnknown>(unknown).query_to(object.put()));
        out = StoreObject(std::move(object));
        return S_OK;
    }
    // Item of a collection by 1-based index or by name.
    [[nodiscard]] HRESULT Item(long index, StoreObject& out) const
    {
        UniqueVariant key;
        V_VT(&key) = VT_I4;
        V_I4(&key) = index;
        return Object(L"Item", out, &key);
    }
    [[nodiscard]] HRESULT Item(const wchar_t* name, StoreObject& out) const
    {
        UniqueVariant key;
        V_VT(&key) = VT_BSTR;
        V_BSTR(&key) = SysAllocString(name);
        RETURN_IF_NULL_ALLOC(V_BSTR(&key));
        return Object(L"Item", out, &key);
    }

private:
    ComPtr<IDispatch> object_;
};

// A collection's Count; a count the loader will not walk is a configuration error.
HRESULT CountOf(const StoreObject& collection, IErrorReporter& reporter, long& count)
{
    RETURN_IF_FAILED(collection.Long(L"Count", count));
    if (count < 0 || count > kMaxStoreItems) {
        CStrA detail("The IVI Configuration Store reported a collection of ");
        AppendNumber(detail, count);
        detail += " items.";
        return reporter.ReportCannotRecover(detail);
    }
    return S_OK;
}

// Walks a collection (a missing one is empty) by 1-based index and calls visit for each item that is
// an object; the first failure ends the walk.
template <typename Visit>
HRESULT ForEachItem(const StoreObject& collection, IErrorReporter& reporter, Visit visit)
{
    if (!collection) return S_OK;
    long count = 0;
    RETURN_IF_FAILED(CountOf(collection, reporter, count));
    for (long i = 1; i <= count; ++i) {
        StoreObject item;
        RETURN_IF_FAILED(collection.Item(i, item));
        if (item) RETURN_IF_FAILED(visit(item));
    }
    return S_OK;
}

// Created in-process (the configuration server is an in-process server, and an unregistered class then
// fails at once instead of trying a local server), run and loaded from the process-default location,
// else the master location. Any failure means no store.
HRESULT CreateStore(const CLSID& storeClass, StoreObject& out)
{
    ComPtr<IUnknown> unknown;
    RETURN_IF_FAILED(CoCreateInstance(storeClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, unknown.put_void()));
    RETURN_IF_FAILED(OleRun(unknown.get()));
    ComPtr<IDispatch> store;  // the store interface is dual: its pointer is an IDispatch
    RETURN_IF_FAILED(unknown.query_to(kConfigStoreIid, store.put_void()));
    StoreObject candidate(std::move(store));
    UniqueVariant location;
    RETURN_IF_FAILED(candidate.Typed(L"ProcessDefaultLocation", VT_BSTR, &location));
    if (SysStringLen(V_BSTR(&location)) == 0) {
        location.reset();
        RETURN_IF_FAILED(candidate.Typed(L"MasterLocation", VT_BSTR, &location));
    }
    UniqueVariant ignored;
    RETURN_IF_FAILED(candidate.Member(L"Deserialize", &ignored, &location));
    out = std::move(candidate);
    return S_OK;
}

HRESULT BadRange(IErrorReporter& reporter, const CStrA& name, long min, long max, long start)
{
    CStrA detail("Virtual name '");
    detail += name;
    detail += "' has an invalid range in the IVI Configuration Store (Min ";
    AppendNumber(detail, min);
    detail += ", Max ";
    AppendNumber(detail, max);
    detail += ", StartingPhysicalIndex ";
    AppendNumber(detail, start);
    detail += ").";
    return reporter.ReportCannotRecover(detail);
}

HRESULT TooManyNames(IErrorReporter& reporter)
{
    CStrA detail("The virtual names of the driver session expand to more than ");
    AppendNumber(detail, static_cast<int64_t>(kMaxVirtualNames));
    detail += " names in the IVI Configuration Store.";
    return reporter.ReportCannotRecover(detail);
}

void AddVirtualName(StoreConfiguration& out, const CStrA& virtualName, const CStrA& physicalName)
{
    out.virtualNames[Lower(virtualName)] = physicalName;
    out.reverseNames[Lower(physicalName)] = virtualName;
}

// Ranges expand to Name<k> -> MapTo<k + StartingPhysicalIndex - Min> for k from Min to Max. A range
// is refused unless 0 <= Min <= Max and 0 <= StartingPhysicalIndex, with every physical index within
// 32 bits; the expansion stops at kMaxVirtualNames, before anything is looped over.
HRESULT LoadVirtualNames(const StoreObject& session, IErrorReporter& reporter, StoreConfiguration& out)
{
    out.virtualNames.clear();
    out.reverseNames.clear();
    StoreObject names;
    RETURN_IF_FAILED(session.Object(L"VirtualNames", names));
    size_t total = 0;
    return ForEachItem(names, reporter, [&](const StoreObject& name) {
        StoreObject ranges;
        CStrA virtualName, mapTo;
        RETURN_IF_FAILED(name.String(L"Name", virtualName));
        RETURN_IF_FAILED(name.String(L"MapTo", mapTo));
        RETURN_IF_FAILED(name.Object(L"VirtualRanges", ranges));
        bool ranged = false;
        RETURN_IF_FAILED(ForEachItem(ranges, reporter, [&](const StoreObject& range) {
            long min = 0, max = 0, start = 0;
            RETURN_IF_FAILED(range.Long(L"Min", min));
            RETURN_IF_FAILED(range.Long(L"Max", max));
            RETURN_IF_FAILED(range.Long(L"StartingPhysicalIndex", start));
            const int64_t span = static_cast<int64_t>(max) - min;  // 64 bits: no overflow for any longs
            if (min < 0 || span < 0 || start < 0 || static_cast<int64_t>(start) + span > INT32_MAX)
                return BadRange(reporter, virtualName, min, max, start);
            if (static_cast<uint64_t>(span) + 1 > kMaxVirtualNames - total) return TooManyNames(reporter);
            total += static_cast<size_t>(span) + 1;
            ranged = true;
            for (int64_t k = min; k <= max; ++k) {
                CStrA v(virtualName), p(mapTo);
                AppendNumber(v, k);
                AppendNumber(p, k - min + start);
                AddVirtualName(out, v, p);
            }
            return S_OK;
        }));
        if (ranged) return S_OK;
        if (++total > kMaxVirtualNames) return TooManyNames(reporter);
        AddVirtualName(out, virtualName, mapTo);
        return S_OK;
    });
}

HRESULT LoadDriverConfiguration(const StoreObject& session, IErrorReporter& reporter, StoreConfiguration& out)
{
    RETURN_IF_FAILED(LoadVirtualNames(session, reporter, out));
    out.resourceDescriptor.Clear();
    StoreObject asset;
    RETURN_IF_FAILED(session.Object(L"HardwareAsset", asset));
    if (asset) RETURN_IF_FAILED(asset.String(L"IOResourceDescriptor", out.resourceDescriptor));
    const struct {
        const wchar_t* member;
        bool StoreOptionFlags::*flag;
    } kFlags[] = {
        {.member = L"Cache", .flag = &StoreOptionFlags::cache},
        {.member = L"InterchangeCheck", .flag = &StoreOptionFlags::interchangeCheck},
        {.member = L"QueryInstrStatus", .flag = &StoreOptionFlags::queryInstrStatus},
        {.member = L"RangeCheck", .flag = &StoreOptionFlags::rangeCheck},
        {.member = L"RecordCoercions", .flag = &StoreOptionFlags::recordCoercions},
        {.member = L"Simulate", .flag = &StoreOptionFlags::simulate},
    };
    for (const auto& row : kFlags) RETURN_IF_FAILED(session.Bool(row.member, out.flags.*row.flag));
    return session.String(L"DriverSetup", out.driverSetup);
}

// The typed value of one setting; types that carry no value of the four kinds are skipped (VT_EMPTY).
HRESULT SettingValue(const StoreObject& component, const CStrA& type, VARIANT* value)
{
    static constexpr struct {
        const char* type;
        VARTYPE vt;
    } kTypes[] = {
        {.type = "String", .vt = VT_BSTR},
        {.type = "Integer", .vt = VT_I4},
        {.type = "Real", .vt = VT_R8},
        {.type = "Boolean", .vt = VT_BOOL},
    };
    for (const auto& row : kTypes) {
        if (!EqualsNoCase(type, row.type)) continue;
        const HRESULT hr = component.Typed(L"Value", row.vt, value);
        // The component names a value type but has no value face.
        return hr == DISP_E_UNKNOWNNAME || hr == DISP_E_MEMBERNOTFOUND ? E_POINTER : hr;
    }
    return S_OK;
}

HRESULT LoadInitialSettings(const StoreObject& owner, IErrorReporter& reporter, StoreConfiguration& out)
{
    StoreObject components, settings, list;
    RETURN_IF_FAILED(owner.Object(L"DataComponents", components));
    if (!components) return E_POINTER;
    RETURN_IF_FAILED(components.Item(L"Configurable Initial Settings", settings));
    if (!settings) return E_POINTER;
    CStrA type;
    RETURN_IF_FAILED(settings.String(L"Type", type));
    if (!EqualsNoCase(type, "Structure")) return S_OK;
    RETURN_IF_FAILED(settings.Object(L"DataComponents", list));
    return ForEachItem(list, reporter, [&](const StoreObject& component) {
        CStrA name, itemType;
        RETURN_IF_FAILED(component.String(L"Name", name));
        RETURN_IF_FAILED(component.String(L"Type", itemType));
        UniqueVariant value;
        RETURN_IF_FAILED(SettingValue(component, itemType, &value));
        if (V_VT(&value) != VT_EMPTY) out.initialSettings[Lower(Trim(name))] = std::move(value);
        return S_OK;
    });
}

HRESULT LoadPhysicalNames(const StoreObject& module, IErrorReporter& reporter, StoreConfiguration& out)
{
    StoreObject names;
    RETURN_IF_FAILED(module.Object(L"PhysicalNames", names));
    return ForEachItem(names, reporter, [&](const StoreObject& name) {
        CStrA physical, repCap;
        RETURN_IF_FAILED(name.String(L"Name", physical));
        RETURN_IF_FAILED(name.String(L"RCName", repCap));
        out.physicalNames[physical] = repCap;
        return S_OK;
    });
}

HRESULT FindSoftwareModule(const StoreObject& store, std::string_view moduleName, StoreObject& out)
{
    StoreObject modules;
    RETURN_IF_FAILED(store.Object(L"SoftwareModules", modules));
    if (!modules) return E_POINTER;
    UniqueBstr name(BstrFromA(moduleName));
    return modules.Item(name.get(), out);
}

HRESULT Load(BSTR resourceName, std::string_view moduleName, IErrorReporter& reporter, StoreConfiguration& out,
             const CLSID& storeClass)
{
    out = StoreConfiguration();
    const CStrA name = AFromBstr(resourceName);
    out.resourceDescriptor = name;
    StoreObject store;
    if (FAILED(CreateStore(storeClass, store))) {
        // No store is a normal setup; its failure must not linger as the thread's error.
        (void)SetErrorInfo(0, nullptr);
        return S_OK;
    }

    StoreObject session;
    UniqueVariant sessionName;
    V_VT(&sessionName) = VT_BSTR;
    V_BSTR(&sessionName) = SysAllocStringLen(resourceName, SysStringLen(resourceName));
    RETURN_IF_NULL_ALLOC(V_BSTR(&sessionName));
    if (SUCCEEDED(store.Object(L"GetDriverSession", session, &sessionName)) && session) {
        out.source = StoreSource::DriverSession;
        out.logicalName = name;
        RETURN_IF_FAILED(LoadDriverConfiguration(session, reporter, out));
        RETURN_IF_FAILED(LoadInitialSettings(session, reporter, out));
        StoreObject module;
        RETURN_IF_FAILED(session.Object(L"SoftwareModule", module));
        return module ? LoadPhysicalNames(module, reporter, out) : S_OK;
    }
    (void)SetErrorInfo(0, nullptr);

    StoreObject module;
    if (FAILED(FindSoftwareModule(store, moduleName, module)) || !module) {
        (void)SetErrorInfo(0, nullptr);
        return reporter.ReportCannotRecover(kNoModuleDetail);
    }
    out.source = StoreSource::SoftwareModule;
    RETURN_IF_FAILED(LoadInitialSettings(module, reporter, out));
    return LoadPhysicalNames(module, reporter, out);
}

} // namespace

HRESULT LoadStoreConfiguration(BSTR resourceName, std::string_view moduleName, IErrorReporter& reporter,
                               StoreConfiguration& out, const CLSID& storeClass)
{
    try {
        return Load(resourceName, moduleName, reporter, out, storeClass);
    }
    CATCH_RETURN()
}

CStrA ResolveVirtualName(const StoreConfiguration& config, std::string_view name)
{
    // Without virtual names (no logical name, or none defined) the lowered copy is not made: every
    // IVI-C phase call resolves its name here.
    const CStrA* mapped = config.virtualNames.empty() ? nullptr : Find(config.virtualNames, Lower(name).view());
    std::string_view result = mapped ? mapped->view() : name;
    const size_t separator = result.find("!!");
    if (separator != std::string_view::npos) result.remove_prefix(separator + 2);
    return CStrA(result);
}

bool IsVirtualName(const StoreConfiguration& config, std::string_view name)
{
    return !config.virtualNames.empty() && Find(config.virtualNames, Lower(name).view());
}

CStrA LookupMappedName(const StoreConfiguration& config, std::string_view name)
{
    const CStrA* mapped = Find(config.reverseNames, Lower(name).view());
    return mapped ? *mapped : CStrA(name);
}

CStrA ResolveRepCapName(const StoreConfiguration& config, std::string_view repCap, std::string_view name,
                        const CStrA& defaultValue)
{
    CStrA key(repCap);
    key += "!!";
    key += name;
    const CStrA* mapped = Find(config.physicalNames, key.view());
    return mapped ? *mapped : defaultValue;
}

} // namespace zk
