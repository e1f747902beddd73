// Implementation details: the store object owns a shared_ptr to the immutable model of the file it
// loaded last; every object it hands out holds the same shared_ptr (through the aliasing constructor
// for parts that are plain members), so a client may keep a session after the store loads another
// file or is released. Only the store object has mutable state, guarded by its lock.
#include "configserver/store_objects.h"
#include "configserver/com_object.h"
#include "configserver/server_errors.h"
#include "configserver/store_model.h"
#include "base/lock.h"
#include <memory>
#include <vector>

namespace zk::cfg {

namespace {

template <typename T>
using Ptr = std::shared_ptr<const T>;

HRESULT ReturnBool(bool value, VARIANT_BOOL* out) noexcept
{
    if (!out) return E_POINTER;
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

template <typename T>
HRESULT ReturnValue(T value, T* out) noexcept
{
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
}

template <typename Itf>
HRESULT ReturnObject(ComPtr<Itf>& object, Itf** out) noexcept
{
    if (!out) return E_POINTER;
    *out = object.detach();
    return S_OK;
}

// ---- collections -------------------------------------------------------------------------------

// Items are made when the collection is made; Item takes a 1-based index or a name (case ignored).
template <typename CollItf, typename ElemItf>
class CCollection final : public CDispObject<CollItf> {
public:
    struct Entry {
        std::wstring name;
        ComPtr<ElemItf> item;
    };
    explicit CCollection(std::vector<Entry> entries) : entries_(std::move(entries)) {}

    STDMETHODIMP get_Count(LONG* pVal) override { return ReturnValue(static_cast<LONG>(entries_.size()), pVal); }
    STDMETHODIMP get_Item(VARIANT index, ElemItf** pVal) override
    {
        if (!pVal) return E_POINTER;
        *pVal = nullptr;
        try {
            UniqueVariant key;
            RETURN_IF_FAILED(VariantCopyInd(&key, &index));
            if (V_VT(&key) == VT_BSTR) {
                const std::wstring_view name(V_BSTR(&key) ? V_BSTR(&key) : L"", SysStringLen(V_BSTR(&key)));
                for (const auto& entry : entries_) {
                    if (NamesEqual(entry.name, name)) return entry.item.copy_to(pVal);
                }
                return SetServerError(kErrNotFound, __uuidof(CollItf),
                                      L"The collection has no item named '" + std::wstring(name) + L"'.");
            }
            if (FAILED(VariantChangeType(&key, &key, 0, VT_I4)))
                return SetServerError(E_INVALIDARG, __uuidof(CollItf), L"The index is neither a name nor a number.");
            const LONG i = V_I4(&key);
            if (i < 1 || static_cast<size_t>(i) > entries_.size())
                return SetServerError(kErrNotFound, __uuidof(CollItf),
                                      L"The index " + std::to_wstring(i) + L" is outside the collection (1 to " +
                                          std::to_wstring(entries_.size()) + L").");
            return entries_[static_cast<size_t>(i) - 1].item.copy_to(pVal);
        }
        CATCH_RETURN()
    }

private:
    std::vector<Entry> entries_;
};

// Builds a collection from model items; make(item, elementOut) creates one element.
template <typename CollItf, typename ElemItf, typename Items, typename Make>
HRESULT MakeCollection(ComPtr<CollItf>& out, const Items& items, Make make) noexcept
{
    try {
        using Coll = CCollection<CollItf, ElemItf>;
        std::vector<typename Coll::Entry> entries;
        entries.reserve(items.size());
        for (const auto& item : items) {
            ComPtr<ElemItf> element;
            RETURN_IF_FAILED(make(item, element));
            entries.push_back({item.name, std::move(element)});
        }
        return MakeObject<Coll>(out, std::move(entries));
    }
    CATCH_RETURN()
}

// Collections whose model items are shared_ptrs: the name is behind the pointer.
template <typename T>
struct NamedRef {
    std::wstring name;
    Ptr<T> ptr;
};
template <typename T>
std::vector<NamedRef<T>> Named(const std::vector<Ptr<T>>& items)
{
    std::vector<NamedRef<T>> result;
    result.reserve(items.size());
    for (const auto& item : items) result.push_back({item->name, item});
    return result;
}

// ---- data components ---------------------------------------------------------------------------

HRESULT MakeDataCollection(ComPtr<IIviDataComponentCollection>& out, const Ptr<Store>& root, const DataList& list) noexcept;

const wchar_t* TypeName(DataKind kind) noexcept
{
    switch (kind) {
    case DataKind::Structure: return L"Structure";
    case DataKind::Boolean: return L"Boolean";
    case DataKind::Integer: return L"Integer";
    case DataKind::Real: return L"Real";
    case DataKind::String: return L"String";
    case DataKind::ApiReference: return L"APIReference";
    }
    return L"";
}

// Members of IIviDataComponent, shared by every typed face.
template <typename Itf>
class CDataBase : public CDispObject<Itf, IIviDataComponent> {
public:
    CDataBase(Ptr<Store> root, Ptr<DataComponent> data) : root_(std::move(root)), data_(std::move(data)) {}

    STDMETHODIMP get_Name(BSTR* pVal) override { return ReturnBstr(data_->name, pVal); }
    STDMETHODIMP get_Description(BSTR* pVal) override { return ReturnBstr(data_->description, pVal); }
    STDMETHODIMP get_Type(BSTR* pVal) override { return ReturnBstr(TypeName(data_->kind), pVal); }
    STDMETHODIMP get_ReadOnly(VARIANT_BOOL* pVal) override { return ReturnBool(data_->readOnly, pVal); }
    STDMETHODIMP get_UsedInSession(BSTR* pVal) override { return ReturnBstr(data_->usedInSession, pVal); }

protected:
    Ptr<Store> root_;
    Ptr<DataComponent> data_;
};

class CApiReference final : public CDataBase<IIviDataComponent> {
    using CDataBase::CDataBase;
};

class CStructure final : public CDataBase<IIviStructure> {
public:
    using CDataBase::CDataBase;
    STDMETHODIMP get_DataComponents(IIviDataComponentCollection** pVal) override
    {
        if (!pVal) return E_POINTER;
        *pVal = nullptr;
        ComPtr<IIviDataComponentCollection> list;
        RETURN_IF_FAILED(MakeDataCollection(list, root_, data_->children));
        return ReturnObject(list, pVal);
    }
};

class CBoolean final : public CDataBase<IIviBoolean> {
public:
    using CDataBase::CDataBase;
    STDMETHODIMP get_Value(VARIANT_BOOL* pVal) override { return ReturnBool(data_->boolValue, pVal); }
};

class CInteger final : public CDataBase<IIviInteger> {
public:
    using CDataBase::CDataBase;
    STDMETHODIMP get_Value(LONG* pVal) override { return ReturnValue(static_cast<LONG>(data_->intValue), pVal); }
    STDMETHODIMP get_Units(BSTR* pVal) override { return ReturnBstr(data_->units, pVal); }
};

class CReal final : public CDataBase<IIviReal> {
public:
    using CDataBase::CDataBase;
    STDMETHODIMP get_Value(DOUBLE* pVal) override { return ReturnValue(data_->realValue, pVal); }
    STDMETHODIMP get_Units(BSTR* pVal) override { return ReturnBstr(data_->units, pVal); }
};

class CString final : public CDataBase<IIviString> {
public:
    using CDataBase::CDataBase;
    STDMETHODIMP get_Value(BSTR* pVal) override { return ReturnBstr(data_->stringValue, pVal); }
};

template <typename T>
HRESULT MakeData(ComPtr<IIviDataComponent>& out, const Ptr<Store>& root, const Ptr<DataComponent>& data) noexcept
{
    return MakeObject<T>(out, root, data);
}

HRESULT MakeDataComponent(ComPtr<IIviDataComponent>& out, const Ptr<Store>& root, const Ptr<DataComponent>& data) noexcept
{
    switch (data->kind) {
    case DataKind::Structure: return MakeData<CStructure>(out, root, data);
    case DataKind::Boolean: return MakeData<CBoolean>(out, root, data);
    case DataKind::Integer: return MakeData<CInteger>(out, root, data);
    case DataKind::Real: return MakeData<CReal>(out, root, data);
    case DataKind::String: return MakeData<CString>(out, root, data);
    case DataKind::ApiReference: return MakeData<CApiReference>(out, root, data);
    }
    return E_UNEXPECTED;
}

HRESULT MakeDataCollection(ComPtr<IIviDataComponentCollection>& out, const Ptr<Store>& root, const DataList& list) noexcept
{
    return MakeCollection<IIviDataComponentCollection, IIviDataComponent>(
        out, Named(list), [&](const NamedRef<DataComponent>& item, ComPtr<IIviDataComponent>& element) {
            return MakeDataComponent(element, root, item.ptr);
        });
}

// Objects whose DataComponents property serves the model's data list.
#define ZK_DATA_COMPONENTS_MEMBER                                                                    \
    STDMETHODIMP get_DataComponents(IIviDataComponentCollection** pVal) override                     \
    {                                                                                                 \
        if (!pVal) return E_POINTER;                                                                  \
        *pVal = nullptr;                                                                              \
        ComPtr<IIviDataComponentCollection> list;                                                     \
        RETURN_IF_FAILED(MakeDataCollection(list, root_, data_->data));                               \
        return ReturnObject(list, pVal);                                                              \
    }

// ---- repeated-capability names -----------------------------------------------------------------

class CPhysicalName final : public CDispObject<IIviPhysicalName> {
public:
    explicit CPhysicalName(Ptr<PhysicalName> data) : data_(std::move(data)) {}
    STDMETHODIMP get_Name(BSTR* pVal) override { return ReturnBstr(data_->name, pVal); }
    STDMETHODIMP get_RCName(BSTR* pVal) override { return ReturnBstr(data_->rcName, pVal); }
private:
    Ptr<PhysicalName> data_;
};

class CVirtualRange final : public CDispObject<IIviVirtualRange> {
public:
    explicit CVirtualRange(Ptr<VirtualRange> data) : data_(std::move(data)) {}
    STDMETHODIMP get_Name(BSTR* pVal) override { return ReturnBstr(data_->name, pVal); }
    STDMETHODIMP get_Min(LONG* pVal) override { return ReturnValue(static_cast<LONG>(data_->min), pVal); }
    STDMETHODIMP get_Max(LONG* pVal) override { return ReturnValue(static_cast<LONG>(data_->max), pVal); }
    STDMETHODIMP get_StartingPhysicalIndex(LONG* pVal) override
    {
        return ReturnValue(static_cast<LONG>(data_->startingPhysicalIndex), pVal);
    }
private:
    Ptr<VirtualRange> data_;
};

class CVirtualName final : public CDispObject<IIviVirtualName> {
public:
    explicit CVirtualName(Ptr<VirtualName> data) : data_(std::move(data)) {}
    STDMETHODIMP get_Name(BSTR* pVal) override { return ReturnBstr(data_->name, pVal); }
    STDMETHODIMP get_MapTo(BSTR* pVal) override { return ReturnBstr(data_->mapTo, pVal); }
    STDMETHODIMP get_VirtualRanges(IIviVirtualRangeCollection** pVal) override
    {
        if (!pVal) return E_POINTER;
        *pVal = nullptr;
        ComPtr<IIviVirtualRangeCollection> list;
        RETURN_IF_FAILED((MakeCollection<IIviVirtualRangeCollection, IIviVirtualRange>(
            list, data_->ranges, [&](const VirtualRange& range, ComPtr<IIviVirtualRange>& element) {
                return MakeObject<CVirtualRange>(element, Ptr<VirtualRange>(data_, &range));
            })));
        return ReturnObject(list, pVal);
    }
private:
    Ptr<VirtualName> data_;
};

// ---- modules, assets, sessions -----------------------------------------------------------------

class CSoftwareModule final : public CDispObject<IIviSoftwareModule> {
public:
    CSoftwareModule(Ptr<Store> root, Ptr<SoftwareModule> data) : root_(std::move(root)), data_(std::move(data)) {}
    STDMETHODIMP get_Name(BSTR* pVal) override { return ReturnBstr(data_->name, pVal); }
    STDMETHODIMP get_Description(BSTR* pVal) override { return ReturnBstr(data_->description, pVal); }
    ZK_DATA_COMPONENTS_MEMBER
    STDMETHODIMP get_Prefix(BSTR* pVal) override { return ReturnBstr(data_->prefix, pVal); }
    STDMETHODIMP get_ProgID(BSTR* pVal) override { return ReturnBstr(data_->progId, pVal); }
    STDMETHODIMP get_PhysicalNames(IIviPhysicalNameCollection** pVal) override
    {
        if (!pVal) return E_POINTER;
        *pVal = nullptr;
        ComPtr<IIviPhysicalNameCollection> list;
        RETURN_IF_FAILED((MakeCollection<IIviPhysicalNameCollection, IIviPhysicalName>(
            list, data_->physicalNames, [&](const PhysicalName& name, ComPtr<IIviPhysicalName>& element) {
                return MakeObject<CPhysicalName>(element, Ptr<PhysicalName>(data_, &name));
            })));
        return ReturnObject(list, pVal);
    }
private:
    Ptr<Store> root_;
    Ptr<SoftwareModule> data_;
};

class CHardwareAsset final : public CDispObject<IIviHardwareAsset> {
public:
    CHardwareAsset(Ptr<Store> root, Ptr<HardwareAsset> data) : root_(std::move(root)), data_(std::move(data)) {}
    STDMETHODIMP get_Name(BSTR* pVal) override { return ReturnBstr(data_->name, pVal); }
    STDMETHODIMP get_Description(BSTR* pVal) override { return ReturnBstr(data_->description, pVal); }
    ZK_DATA_COMPONENTS_MEMBER
    STDMETHODIMP get_IOResourceDescriptor(BSTR* pVal) override { return ReturnBstr(data_->ioResourceDescriptor, pVal); }
private:
    Ptr<Store> root_;
    Ptr<HardwareAsset> data_;
};

class CDriverSession final : public CDispObject<IIviDriverSession> {
public:
    CDriverSession(Ptr<Store> root, Ptr<DriverSession> data) : root_(std::move(root)), data_(std::move(data)) {}
    STDMETHODIMP get_Name(BSTR* pVal) override { return ReturnBstr(data_->name, pVal); }
    STDMETHODIMP get_Description(BSTR* pVal) override { return ReturnBstr(data_->description, pVal); }
    ZK_DATA_COMPONENTS_MEMBER
    STDMETHODIMP get_HardwareAsset(IIviHardwareAsset** pVal) override
    {
        return Related<CHardwareAsset>(data_->hardwareAsset, pVal);
    }
    STDMETHODIMP get_SoftwareModule(IIviSoftwareModule** pVal) override
    {
        return Related<CSoftwareModule>(data_->softwareModule, pVal);
    }
    STDMETHODIMP get_VirtualNames(IIviVirtualNameCollection** pVal) override
    {
        if (!pVal) return E_POINTER;
        *pVal = nullptr;
        ComPtr<IIviVirtualNameCollection> list;
        RETURN_IF_FAILED((MakeCollection<IIviVirtualNameCollection, IIviVirtualName>(
            list, data_->virtualNames, [&](const VirtualName& name, ComPtr<IIviVirtualName>& element) {
                return MakeObject<CVirtualName>(element, Ptr<VirtualName>(data_, &name));
            })));
        return ReturnObject(list, pVal);
    }
    STDMETHODIMP get_Cache(VARIANT_BOOL* pVal) override { return ReturnBool(data_->cache, pVal); }
    STDMETHODIMP get_DriverSetup(BSTR* pVal) override { return ReturnBstr(data_->driverSetup, pVal); }
    STDMETHODIMP get_InterchangeCheck(VARIANT_BOOL* pVal) override { return ReturnBool(data_->interchangeCheck, pVal); }
    STDMETHODIMP get_QueryInstrStatus(VARIANT_BOOL* pVal) override { return ReturnBool(data_->queryInstrStatus, pVal); }
    STDMETHODIMP get_RangeCheck(VARIANT_BOOL* pVal) override { return ReturnBool(data_->rangeCheck, pVal); }
    STDMETHODIMP get_RecordCoercions(VARIANT_BOOL* pVal) override { return ReturnBool(data_->recordCoercions, pVal); }
    STDMETHODIMP get_Simulate(VARIANT_BOOL* pVal) override { return ReturnBool(data_->simulate, pVal); }

private:
    // A session that names no module or asset answers a null object, not a failure.
    template <typename T, typename Data, typename Itf>
    HRESULT Related(const Ptr<Data>& data, Itf** pVal) noexcept
    {
        if (!pVal) return E_POINTER;
        *pVal = nullptr;
        if (!data) return S_OK;
        ComPtr<Itf> object;
        RETURN_IF_FAILED(MakeObject<T>(object, root_, data));
        return ReturnObject(object, pVal);
    }

    Ptr<Store> root_;
    Ptr<DriverSession> data_;
};

#undef ZK_DATA_COMPONENTS_MEMBER

// ---- the store ---------------------------------------------------------------------------------

struct ProcessDefault {
    CriticalSection lock;
    std::wstring location;
};
ProcessDefault& TheProcessDefault()
{
    static ProcessDefault value;
    return value;
}

class CConfigStore final : public CDispObject<IIviConfigStore> {
public:
    CConfigStore() : store_(std::make_shared<Store>()) {}

    STDMETHODIMP get_Name(BSTR* pVal) override { return ReturnBstr(L"IVI Configuration Server", pVal); }
    STDMETHODIMP get_Description(BSTR* pVal) override
    {
        return ReturnBstr(L"Configuration store of the Zelkor AC power source driver", pVal);
    }
    STDMETHODIMP get_Vendor(BSTR* pVal) override { return ReturnBstr(L"Zelkor", pVal); }
    STDMETHODIMP get_Revision(BSTR* pVal) override { return ReturnBstr(L"1.0.0.0", pVal); }
    STDMETHODIMP get_SpecificationMajorVersion(LONG* pVal) override { return ReturnValue<LONG>(1, pVal); }
    STDMETHODIMP get_SpecificationMinorVersion(LONG* pVal) override { return ReturnValue<LONG>(0, pVal); }
    STDMETHODIMP get_MasterLocation(BSTR* pVal) override
    {
        if (!pVal) return E_POINTER;
        *pVal = nullptr;
        try {
            return ReturnBstr(MasterStoreLocation(), pVal);
        }
        CATCH_RETURN()
    }
    STDMETHODIMP get_ProcessDefaultLocation(BSTR* pVal) override
    {
        ProcessDefault& value = TheProcessDefault();
        ScopedLock guard(value.lock);
        return ReturnBstr(value.location, pVal);
    }
    STDMETHODIMP put_ProcessDefaultLocation(BSTR newVal) override
    {
        try {
            ProcessDefault& value = TheProcessDefault();
            ScopedLock guard(value.lock);
            value.location.assign(newVal ? newVal : L"", SysStringLen(newVal));
            return S_OK;
        }
        CATCH_RETURN()
    }
    STDMETHODIMP get_ActualLocation(BSTR* pVal) override
    {
        ScopedLock guard(lock_);
        return ReturnBstr(actual_, pVal);
    }
    STDMETHODIMP get_SoftwareModules(IIviSoftwareModuleCollection** pVal) override
    {
        return Collection<IIviSoftwareModule, CSoftwareModule>(&Store::softwareModules, pVal);
    }
    STDMETHODIMP get_HardwareAssets(IIviHardwareAssetCollection** pVal) override
    {
        return Collection<IIviHardwareAsset, CHardwareAsset>(&Store::hardwareAssets, pVal);
    }
    STDMETHODIMP get_DriverSessions(IIviDriverSessionCollection** pVal) override
    {
        return Collection<IIviDriverSession, CDriverSession>(&Store::driverSessions, pVal);
    }
    STDMETHODIMP Deserialize(BSTR location) override
    {
        try {
            const std::wstring path(location ? location : L"", SysStringLen(location));
            if (path.empty())
                return SetServerError(kErrCannotOpen, __uuidof(IIviConfigStore), L"No configuration store location was given.");
            Ptr<Store> loaded;
            std::wstring problem;
            const HRESULT hr = ParseStoreFile(path.c_str(), loaded, problem);
            if (FAILED(hr))
                return SetServerError(hr, __uuidof(IIviConfigStore),
                                      L"The configuration store '" + path + L"' cannot be loaded: " + problem);
            ScopedLock guard(lock_);
            store_ = std::move(loaded);
            actual_ = path;
            return S_OK;
        }
        CATCH_RETURN()
    }
    STDMETHODIMP GetDriverSession(BSTR name, IIviDriverSession** pVal) override
    {
        if (!pVal) return E_POINTER;
        *pVal = nullptr;
        try {
            const std::wstring_view wanted(name ? name : L"", SysStringLen(name));
            Ptr<Store> store = Snapshot();
            Ptr<DriverSession> session = store->FindDriverSession(wanted);
            if (!session)
                return SetServerError(kErrNotFound, __uuidof(IIviConfigStore),
                                      L"'" + std::wstring(wanted) +
                                          L"' is neither a driver session nor a logical name of the configuration store.");
            ComPtr<IIviDriverSession> object;
            RETURN_IF_FAILED(MakeObject<CDriverSession>(object, store, session));
            return ReturnObject(object, pVal);
        }
        CATCH_RETURN()
    }

private:
    Ptr<Store> Snapshot()
    {
        ScopedLock guard(lock_);
        return store_;
    }

    // One of the store's top-level collections; its element interface picks the collection interface.
    template <typename ElemItf, typename T, typename Data, typename CollItf>
    HRESULT Collection(std::vector<Ptr<Data>> Store::*member, CollItf** pVal) noexcept
    {
        if (!pVal) return E_POINTER;
        *pVal = nullptr;
        try {
            Ptr<Store> store = Snapshot();
            ComPtr<CollItf> list;
            RETURN_IF_FAILED((MakeCollection<CollItf, ElemItf>(
                list, Named((*store).*member), [&](const NamedRef<Data>& item, ComPtr<ElemItf>& element) {
                    return MakeObject<T>(element, store, item.ptr);
                })));
            return ReturnObject(list, pVal);
        }
        CATCH_RETURN()
    }

    CriticalSection lock_;
    Ptr<Store> store_;     // the file loaded last; an empty store before the first Deserialize
    std::wstring actual_;  // its location
};

} // namespace

std::wstring MasterStoreLocation()
{
    wchar_t buffer[MAX_PATH * 2];
    DWORD length = GetEnvironmentVariableW(L"ZK_IVI_MASTER_STORE", buffer, ARRAYSIZE(buffer));
    if (length > 0 && length < ARRAYSIZE(buffer)) return std::wstring(buffer, length);

    DWORD size = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\IVI", L"IviStandardRootDir", RRF_RT_REG_SZ,
                     &type, buffer, &size) != ERROR_SUCCESS)
        return {};
    std::wstring root(buffer);
    if (root.empty()) return {};
    if (root.back() != L'\\') root += L'\\';
    return root + L"Data\\IviConfigurationStore.xml";
}

HRESULT CreateConfigStore(REFIID riid, void** out) noexcept
{
    if (!out) return E_POINTER;
    *out = nullptr;
    ComPtr<IIviConfigStore> store;
    RETURN_IF_FAILED(MakeObject<CConfigStore>(store));
    return store.query_to(riid, out);
}

} // namespace zk::cfg
