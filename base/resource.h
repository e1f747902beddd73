// RAII owners for COM resources: one-line aliases over two generic templates, UniqueAny for
// handle-like values (BSTR, SAFEARRAY*, a string COM allocated) and UniqueStruct for structs with
// an init and a clear function (VARIANT, EXCEPINFO), and ComPtr for interface references. put()
// frees the old value before it hands out the address, so reusing an out-parameter cannot leak.
// Outside the tests, these are freed, cleared and released only here, with three exceptions: a COM
// object's own reference count, which deletes the object at zero (combase/object.h, and the objects
// of the configuration server and the VISA-COM layer); the type descriptions an ITypeInfo or ITypeLib
// lends, handed back to it right after use (ReleaseTypeAttr, ReleaseFuncDesc, ReleaseTLibAttr); and
// the example clients, which use only what a client has.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <utility>

namespace zk {

template <typename T, auto Close, T Invalid = T{}>
class UniqueAny {
public:
    UniqueAny() noexcept = default;
    explicit UniqueAny(T value) noexcept : value_(value) {}
    UniqueAny(UniqueAny&& other) noexcept : value_(other.release()) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept { reset(other.release()); return *this; }
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;
    ~UniqueAny() { reset(); }

    T get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != Invalid; }
    T release() noexcept { return std::exchange(value_, Invalid); }
    void reset(T value = Invalid) noexcept
    {
        T old = std::exchange(value_, value);
        if (old != Invalid) Close(old);
    }
    T* put() noexcept { reset(); return &value_; }
    T* addressof() noexcept { return &value_; }

private:
    T value_ = Invalid;
};

template <typename S, auto Init, auto Clear>
class UniqueStruct : public S {
public:
    UniqueStruct() noexcept { Init(static_cast<S*>(this)); }
    UniqueStruct(const UniqueStruct&) = delete;
    UniqueStruct& operator=(const UniqueStruct&) = delete;
    UniqueStruct(UniqueStruct&& other) noexcept : S(other.release()) {}
    UniqueStruct& operator=(UniqueStruct&& other) noexcept
    {
        if (this != &other) { reset(); static_cast<S&>(*this) = other.release(); }
        return *this;
    }
    ~UniqueStruct() { Clear(static_cast<S*>(this)); }

    void reset() noexcept { Clear(static_cast<S*>(this)); Init(static_cast<S*>(this)); }
    S* put() noexcept { reset(); return static_cast<S*>(this); }
    S release() noexcept { S copy = *this; Init(static_cast<S*>(this)); return copy; }
};

namespace detail {
inline void FreeBstr(BSTR b) noexcept { SysFreeString(b); }
inline void FreeTaskMemString(LPOLESTR s) noexcept { CoTaskMemFree(s); }
inline void DestroySafeArray(SAFEARRAY* sa) noexcept { SafeArrayDestroy(sa); }
inline void ClearVariant(VARIANT* v) noexcept { VariantClear(v); }
inline void InitVariant(VARIANT* v) noexcept { VariantInit(v); }
inline void InitExcepInfo(EXCEPINFO* e) noexcept { *e = EXCEPINFO{}; }
inline void ClearExcepInfo(EXCEPINFO* e) noexcept
{
    SysFreeString(e->bstrSource);
    SysFreeString(e->bstrDescription);
    SysFreeString(e->bstrHelpFile);
}
} // namespace detail

using UniqueBstr = UniqueAny<BSTR, detail::FreeBstr>;
using UniqueSafeArray = UniqueAny<SAFEARRAY*, detail::DestroySafeArray>;
// A string COM allocated for the caller (ProgIDFromCLSID's ProgID).
using UniqueTaskMemString = UniqueAny<LPOLESTR, detail::FreeTaskMemString>;

// Destroys the array a caller's out pointer holds and clears the pointer, before a new array goes
// there. A failed destroy leaves the pointer as it was and is the result, which an owner's reset
// would drop.
[[nodiscard]] inline HRESULT ReleaseCallerArray(SAFEARRAY** array) noexcept
{
    if (!*array) return S_OK;
    const HRESULT hr = SafeArrayDestroy(*array);
    if (FAILED(hr)) return hr;
    *array = nullptr;
    return S_OK;
}
using UniqueVariant = UniqueStruct<VARIANT, detail::InitVariant, detail::ClearVariant>;
using UniqueExcepInfo = UniqueStruct<EXCEPINFO, detail::InitExcepInfo, detail::ClearExcepInfo>;

// A COM interface pointer that it Releases. query_to returns an HRESULT (no throwing form here).
template <typename T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    ComPtr(T* p) noexcept : p_(p) { if (p_) p_->AddRef(); }
    ComPtr(const ComPtr& o) noexcept : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComPtr& operator=(const ComPtr& o) noexcept { ComPtr(o).swap(*this); return *this; }
    ComPtr& operator=(ComPtr&& o) noexcept { ComPtr(std::move(o)).swap(*this); return *this; }
    ComPtr& operator=(std::nullptr_t) noexcept { reset(); return *this; }
    ~ComPtr() { reset(); }

    static ComPtr Attach(T* p) noexcept { ComPtr r; r.p_ = p; return r; }
    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    T* detach() noexcept { return std::exchange(p_, nullptr); }
    void reset() noexcept { if (T* old = std::exchange(p_, nullptr)) old->Release(); }
    T** put() noexcept { reset(); return &p_; }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }
    void swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }

    template <typename U>
    [[nodiscard]] HRESULT query_to(U** out) const noexcept
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!p_) return E_POINTER;
        return p_->QueryInterface(__uuidof(U), reinterpret_cast<void**>(out));
    }
    [[nodiscard]] HRESULT query_to(REFIID iid, void** out) const noexcept
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!p_) return E_POINTER;
        return p_->QueryInterface(iid, out);
    }
    // Hands a new reference to an out parameter.
    [[nodiscard]] HRESULT copy_to(T** out) const noexcept
    {
        if (!out) return E_POINTER;
        *out = p_;
        if (p_) p_->AddRef();
        return S_OK;
    }

private:
    T* p_ = nullptr;
};

} // namespace zk
