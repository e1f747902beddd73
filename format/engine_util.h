// Pieces shared by the write and read engines: the argument cursor, safe-array access, byte order.
#pragma once
#include "base/cstr.h"
#include "base/hresult.h"
#include "format/format_token.h"
#include <windows.h>
#include <oleauto.h>
#include <cstdarg>
#include <cstdint>
#include <string_view>

namespace zk {
class IIoBuffer;
class IEnumFormatter;
}

namespace zk::fmt {

// VPrintf's worker. `text`, when not null, is the string that `buffer` (a command text writer)
// appends to: the engine then appends text to it directly.
[[nodiscard]] HRESULT PrintfFormat(IIoBuffer* buffer, IEnumFormatter* formatter, std::string_view format, va_list args,
                                   CStrA* text);
// The same for a format the cache has cut (CachedSpecs).
[[nodiscard]] HRESULT PrintfSpecs(IIoBuffer* buffer, IEnumFormatter* formatter, const std::vector<FormatSpec>& specs,
                                  va_list args, CStrA* text);

// The type name of an enum item as the formatter takes it; `fallback` holds it when the process-wide
// table is full.
const CStrA& CachedTypeName(std::string_view name, CStrA& fallback);
// The type name of an enum item's spec: the one the format cache put there, else as above.
inline const CStrA& TypeNameOf(const FormatSpec& spec, CStrA& fallback)
{
    return spec.typeNameString ? *spec.typeNameString : CachedTypeName(spec.typeName, fallback);
}

// The caller's argument list, consumed in token order. Held by pointer so every reader advances the
// same list (the read engine hands the advanced list back to its caller).
class ArgCursor {
public:
    explicit ArgCursor(va_list* ap) noexcept : ap_(ap) {}
    int Int() noexcept { return va_arg(*ap_, int); }
    long long Int64() noexcept { return va_arg(*ap_, long long); }
    double Real() noexcept { return va_arg(*ap_, double); }
    template <typename P>
    P* Ptr() noexcept { return static_cast<P*>(va_arg(*ap_, void*)); }
private:
    va_list* ap_;
};

// Holds a safe array's data locked for one token.
class SafeArrayData {
public:
    SafeArrayData() noexcept = default;
    SafeArrayData(const SafeArrayData&) = delete;
    SafeArrayData& operator=(const SafeArrayData&) = delete;
    ~SafeArrayData() { (void)Unlock(); }

    [[nodiscard]] HRESULT Lock(SAFEARRAY* psa) noexcept
    {
        void* data = nullptr;
        RETURN_IF_FAILED(SafeArrayAccessData(psa, &data));
        psa_ = psa;
        data_ = data;
        return S_OK;
    }
    [[nodiscard]] HRESULT Unlock() noexcept
    {
        if (!psa_) return S_OK;
        SAFEARRAY* psa = psa_;
        psa_ = nullptr;
        return SafeArrayUnaccessData(psa);
    }
    template <typename T>
    T* As() const noexcept { return static_cast<T*>(data_); }

private:
    SAFEARRAY* psa_ = nullptr;
    void* data_ = nullptr;
};

// Bytes the array holds over all its dimensions; never more than the descriptor says.
inline uint64_t SafeArrayBytes(const SAFEARRAY* psa) noexcept
{
    uint64_t n = psa->cbElements;
    for (USHORT d = 0; d < psa->cDims; ++d) n *= psa->rgsabound[d].cElements;
    return psa->cDims ? n : 0;
}

// The element count of a one-dimensional, zero-based array of the expected element type;
// E_INVALIDARG for any other shape.
[[nodiscard]] inline HRESULT CheckVector(SAFEARRAY* psa, VARTYPE expected, long& elements) noexcept
{
    if (SafeArrayGetDim(psa) != 1) return E_INVALIDARG;
    LONG lower = 0, upper = 0;
    VARTYPE vt = VT_EMPTY;
    if (FAILED(SafeArrayGetLBound(psa, 1, &lower)) || lower != 0) return E_INVALIDARG;
    if (FAILED(SafeArrayGetVartype(psa, &vt)) || vt != expected) return E_INVALIDARG;
    RETURN_IF_FAILED(SafeArrayGetUBound(psa, 1, &upper));
    elements = upper + 1;
    return S_OK;
}

inline void ReverseBytes(BYTE* p, size_t size) noexcept
{
    for (size_t a = 0, b = size - 1; a < b; ++a, --b) {
        const BYTE t = p[a];
        p[a] = p[b];
        p[b] = t;
    }
}

// Reverses each element of `count` elements of `size` bytes in place.
inline void ReverseElements(BYTE* p, size_t count, size_t size) noexcept
{
    if (size < 2) return;
    for (size_t i = 0; i < count; ++i) ReverseBytes(p + i * size, size);
}

} // namespace zk::fmt
