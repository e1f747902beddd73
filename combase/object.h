// Our small COM object base. A class lists its interfaces in a static map and derives from
// ObjectRoot; ComObject<T> (plain) or AggObject<T> (aggregated) supplies the IUnknown that every
// interface table shares.
//
// Implementation details:
//  - An interface map is a null-ended array of InterfaceEntry. Two IIDs that name one table (a derived
//    interface and its base) are two rows with the same offset, so QueryInterface hands out the same
//    pointer for both.
//  - A Delegate row forwards QueryInterface to an inner object the class holds (the free-threaded
//    marshaler); that inner object was created with the controlling unknown as its outer.
//  - The reference count is held at one while FinalConstruct runs, so an inner object that AddRefs and
//    Releases the outer during construction cannot destroy it.
//  - Every live object holds one module lock, so DllCanUnloadNow answers S_FALSE while any exists.
#pragma once
#include "base/hresult.h"
#include "base/lock.h"
#include "base/resource.h"
#include "combase/module.h"
#include <windows.h>
#include <unknwn.h>
#include <atomic>
#include <cstddef>
#include <new>
#include <type_traits>

namespace zk::com {

struct InterfaceEntry {
    enum Kind { Offset, Delegate };
    const IID* iid;     // null ends the map
    Kind kind;
    ptrdiff_t offset;   // Offset: object to interface table; Delegate: object to a ComPtr<IUnknown> member
};

// A Delegate row reads the inner object's pointer where its owner keeps it.
static_assert(sizeof(ComPtr<IUnknown>) == sizeof(IUnknown*) && std::is_standard_layout_v<ComPtr<IUnknown>>);

// Offset of the interface table I (reached through the base B when I is ambiguous) in T.
template <class T, class I, class B = I>
ptrdiff_t InterfaceOffset() noexcept
{
    alignas(T) static char probe[sizeof(void*)];
    T* object = reinterpret_cast<T*>(probe);
    return reinterpret_cast<char*>(static_cast<I*>(static_cast<B*>(object))) - reinterpret_cast<char*>(object);
}

template <class T>
ptrdiff_t MemberOffset(ComPtr<IUnknown> T::*member) noexcept
{
    alignas(T) static char probe[sizeof(void*)];
    T* object = reinterpret_cast<T*>(probe);
    return reinterpret_cast<char*>(&(object->*member)) - reinterpret_cast<char*>(object);
}

class ObjectRoot {
public:
    ObjectRoot() = default;
    ObjectRoot(const ObjectRoot&) = delete;
    ObjectRoot& operator=(const ObjectRoot&) = delete;

    // The object's recursive lock, held by every member call for its whole length.
    CriticalSection& ObjectLock() noexcept { return lock_; }

    [[nodiscard]] HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}

    // The outer unknown when aggregated; null otherwise.
    IUnknown* OuterUnknown() const noexcept { return outer_; }
    void SetOuterUnknown(IUnknown* outer) noexcept { outer_ = outer; }

    ULONG InternalAddRef() noexcept { return static_cast<ULONG>(++ref_); }
    ULONG InternalRelease() noexcept { return static_cast<ULONG>(--ref_); }

    [[nodiscard]] static HRESULT InternalQueryInterface(void* object, const InterfaceEntry* map, REFIID iid, void** out) noexcept
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        char* base = static_cast<char*>(object);
        if (IsEqualIID(iid, IID_IUnknown)) {
            auto* unk = reinterpret_cast<IUnknown*>(base + map[0].offset);
            unk->AddRef();
            *out = unk;
            return S_OK;
        }
        for (const InterfaceEntry* e = map; e->iid; ++e) {
            if (!IsEqualIID(iid, *e->iid)) continue;
            if (e->kind == InterfaceEntry::Delegate) {
                IUnknown* inner = reinterpret_cast<const ComPtr<IUnknown>*>(base + e->offset)->get();
                return inner ? inner->QueryInterface(iid, out) : E_NOINTERFACE;
            }
            auto* unk = reinterpret_cast<IUnknown*>(base + e->offset);
            unk->AddRef();
            *out = unk;
            return S_OK;
        }
        return E_NOINTERFACE;
    }

protected:
    ~ObjectRoot() = default;

private:
    std::atomic<LONG> ref_{0};
    CriticalSection lock_;
    IUnknown* outer_ = nullptr;
};

// A non-aggregated object. T provides: static const InterfaceEntry* InterfaceMap(), FinalConstruct,
// FinalRelease (both from ObjectRoot unless T replaces them).
template <class T>
class ComObject final : public T {
public:
    ComObject() { ComModule::Get().Lock(); }
    ~ComObject() { ComModule::Get().Unlock(); }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        return ObjectRoot::InternalQueryInterface(static_cast<T*>(this), T::InterfaceMap(), iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return this->InternalAddRef(); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG n = this->InternalRelease();
        if (n == 0) {
            // Keep the module loaded until the object is gone, whoever drops the last reference.
            ComModule::Get().Lock();
            this->InternalAddRef();   // a FinalRelease that hands out and drops a reference must not re-enter
            this->FinalRelease();
            delete this;
            ComModule::Get().Unlock();
        }
        return n;
    }

    // A new object with no reference yet counted (count 0), FinalConstruct done; null on failure.
    [[nodiscard]] static HRESULT CreateInstance(ComObject** out) noexcept
    {
        *out = nullptr;
        ComObject* object = nullptr;
        try {
            object = new ComObject();
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        object->InternalAddRef();
        HRESULT hr;
        try {
            hr = object->FinalConstruct();
        } catch (...) {
            hr = HrFromCaughtException();
        }
        object->InternalRelease();
        if (FAILED(hr)) {
            object->InternalAddRef();
            object->FinalRelease();
            delete object;
            return hr;
        }
        *out = object;
        return S_OK;
    }

    [[nodiscard]] static HRESULT Create(IUnknown* outer, REFIID iid, void** out) noexcept
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        ComObject* object;
        RETURN_IF_FAILED(CreateInstance(&object));
        // The object's first reference, held while the interface is asked for: without the caller's
        // own (an interface it does not have), the object goes with it.
        const ComPtr<ComObject> owner(object);
        return owner->QueryInterface(iid, out);
    }
};

// The part of an aggregated object that the outer object's clients see: every interface's IUnknown
// forwards to the outer unknown.
template <class T>
class ContainedObject final : public T {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return this->OuterUnknown()->QueryInterface(iid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return this->OuterUnknown()->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return this->OuterUnknown()->Release(); }
};

// An aggregated object: its own IUnknown is the non-delegating one that only the outer object holds.
template <class T>
class AggObject final : public IUnknown {
public:
    explicit AggObject(IUnknown* outer) { contained_.SetOuterUnknown(outer); ComModule::Get().Lock(); }
    ~AggObject() { ComModule::Get().Unlock(); }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return ObjectRoot::InternalQueryInterface(static_cast<T*>(&contained_), T::InterfaceMap(), iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++ref_); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG n = --ref_;
        if (n == 0) {
            ComModule::Get().Lock();
            ref_ = 1;
            contained_.FinalRelease();
            delete this;
            ComModule::Get().Unlock();
        }
        return static_cast<ULONG>(n);
    }

    // Aggregation hands out only IUnknown (COM's rule).
    [[nodiscard]] static HRESULT Create(IUnknown* outer, REFIID iid, void** out) noexcept
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!outer) return E_INVALIDARG;
        if (!IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
        AggObject* object = nullptr;
        try {
            object = new AggObject(outer);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        object->ref_ = 1;
        HRESULT hr;
        try {
            hr = object->contained_.FinalConstruct();
        } catch (...) {
            hr = HrFromCaughtException();
        }
        if (FAILED(hr)) {
            object->contained_.FinalRelease();
            delete object;
            return hr;
        }
        *out = static_cast<IUnknown*>(object);
        return S_OK;
    }

private:
    std::atomic<LONG> ref_{0};
    ContainedObject<T> contained_;
};

// Creation that supports aggregation: the plain object without an outer, the aggregated one with.
template <class T>
[[nodiscard]] HRESULT CreateAggregatable(IUnknown* outer, REFIID iid, void** out) noexcept
{
    return outer ? AggObject<T>::Create(outer, iid, out) : ComObject<T>::Create(nullptr, iid, out);
}

} // namespace zk::com
