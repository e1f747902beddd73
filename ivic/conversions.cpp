/*
 * Carries text and arrays between C buffers and COM's BSTRs and SAFEARRAYs. Text goes in through
 * Widen and comes back through CopyBstrToBuffer; typed arrays go in through MakeVector and come
 * back through CopySafeArray, while received bytes have a copy routine of their own. Conversions
 * into COM throw when they fail and return an owning wrapper. Array copies back return a status
 * instead, positive when the caller's space was too small.
 */
#include "ivic/conversions.h"
#include "ivic/status.h"
#include "ivicshared/buffer_rule.h"
#include "base/hresult.h"
#include "base/textconv.h"
#include <climits>
#include <cstring>
#include <string>

namespace zk::ivic {
namespace {

UniqueBstr Widen(const char* text, UINT codePage)
{
    if (!text) return UniqueBstr();
    const size_t length = std::char_traits<char>::length(text);
    if (length > INT_MAX) ThrowHr(E_OUTOFMEMORY);
    // The length is passed, so n leaves out the terminator: "abc" gives 3. Empty text skips the
    // call, which fails for length 0, and becomes an empty BSTR, not a null one.
    const int n = length ? MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), nullptr, 0) : 0;
    if (length && n <= 0) ThrowHr(E_OUTOFMEMORY);
    UniqueBstr out(SysAllocStringLen(nullptr, static_cast<UINT>(n)));
    if (!out) ThrowHr(E_OUTOFMEMORY);
    if (n) MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), out.get(), n);
    out.get()[n] = L'\0';
    return out;
}

// Element readers: the COM element type and how it becomes the C one.
template <typename C, typename Com>
C Convert(Com value) { return static_cast<C>(value); }
// VARIANT_TRUE is -1, so the plain cast of the general template would hand C callers -1 instead of
// VI_TRUE.
template <>
ViBoolean Convert<ViBoolean, VARIANT_BOOL>(VARIANT_BOOL value) { return FromVariantBool(value); }

template <typename C, typename Com>
ViStatus CopySafeArray(ViSession vi, SAFEARRAY* value, ViInt32 size, C array[], ViInt32* actualSize, const char* sizeName)
{
    if (size < 0)
        return SetErrorWithDescription(vi, kStatusInvalidValue, std::string("Invalid value (") + std::to_string(size)
                                       + ") for parameter " + sizeName + ".");
    if (!array) return kStatusUnmapped;
    // Zeroed before the SAFEARRAY is examined, so the failure returns below leave a count of 0. A
    // negative size or a null array has returned by now and leaves the caller's variable
    // untouched.
    if (actualSize) *actualSize = 0;
    if (!value) return VI_SUCCESS;
    LONG upper = 0;
    if (SafeArrayGetDim(value) != 1 || FAILED(SafeArrayGetUBound(value, 1, &upper))) return kStatusUnmapped;
    // The upper bound is inclusive: a zero-based array with bound 4 holds 5 elements, and an empty
    // one has bound -1, which gives 0.
    const LONG count = upper + 1;
    if (count <= 0) return VI_SUCCESS;
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(value, &data))) return kStatusUnmapped;
    // With 5 elements and size 3, 3 are copied, actualSize becomes 3 and 5 is returned; with size
    // 8, 5 are copied and VI_SUCCESS is returned.
    const LONG copied = count < size ? count : size;
    const Com* from = static_cast<const Com*>(data);
    for (LONG i = 0; i < copied; ++i) array[i] = Convert<C, Com>(from[i]);
    if (FAILED(SafeArrayUnaccessData(value))) return kStatusUnmapped;
    if (actualSize) *actualSize = copied;
    return copied < count ? count : VI_SUCCESS;
}

template <typename Com, VARTYPE Vt, typename C, typename Fn>
UniqueSafeArray MakeVector(const C array[], ViInt32 count, Fn convert)
{
    // A count of 0 with a non-null array passes this test and gives an empty vector, not a null
    // SAFEARRAY.
    if (!array || count < 0) return UniqueSafeArray();
    UniqueSafeArray out(SafeArrayCreateVector(Vt, 0, static_cast<ULONG>(count)));
    if (!out) ThrowHr(E_OUTOFMEMORY);
    void* data = nullptr;
    THROW_IF_FAILED(SafeArrayAccessData(out.get(), &data));
    Com* to = static_cast<Com*>(data);
    for (ViInt32 i = 0; i < count; ++i) to[i] = convert(array[i]);
    // Gives back the lock SafeArrayAccessData took; a SAFEARRAY that is still locked cannot be
    // destroyed by its owner.
    SafeArrayUnaccessData(out.get());
    return out;
}

} // namespace

UniqueBstr IviCStringToBstr(const char* text) { return Widen(text, CP_THREAD_ACP); }
UniqueBstr IviCStringToBstrSystemCodePage(const char* text) { return Widen(text, CP_ACP); }

ViInt32 CopyBstrToBuffer(BSTR value, ViChar buffer[], ViInt32 size)
{
    return CopyTextToBuffer(AFromBstr(value).view(), buffer, size);
}

ViStatus SafeArrayToReal64Array(ViSession vi, SAFEARRAY* value, ViInt32 size, ViReal64 array[], ViInt32* actualSize, const char* sizeName)
{
    return CopySafeArray<ViReal64, DOUBLE>(vi, value, size, array, actualSize, sizeName);
}
ViStatus SafeArrayToReal32Array(ViSession vi, SAFEARRAY* value, ViInt32 size, ViReal32 array[], ViInt32* actualSize, const char* sizeName)
{
    return CopySafeArray<ViReal32, FLOAT>(vi, value, size, array, actualSize, sizeName);
}
ViStatus SafeArrayToInt16Array(ViSession vi, SAFEARRAY* value, ViInt32 size, ViInt16 array[], ViInt32* actualSize, const char* sizeName)
{
    return CopySafeArray<ViInt16, SHORT>(vi, value, size, array, actualSize, sizeName);
}
ViStatus SafeArrayToBooleanArray(ViSession vi, SAFEARRAY* value, ViInt32 size, ViBoolean array[], ViInt32* actualSize, const char* sizeName)
{
    return CopySafeArray<ViBoolean, VARIANT_BOOL>(vi, value, size, array, actualSize, sizeName);
}

UniqueSafeArray Real64ArrayToSafeArray(const ViReal64 array[], ViInt32 count)
{
    return MakeVector<DOUBLE, VT_R8>(array, count, [](ViReal64 v) { return v; });
}
UniqueSafeArray BooleanArrayToSafeArray(const ViBoolean array[], ViInt32 count)
{
    return MakeVector<VARIANT_BOOL, VT_BOOL>(array, count, ToVariantBool);
}

UniqueSafeArray ByteArrayToSafeArray(const ViByte array[], ViInt32 count)
{
    return MakeVector<unsigned char, VT_UI1>(array, count, [](ViByte v) { return v; });
}

ViStatus SafeArrayToByteBuffer(SAFEARRAY* value, ViInt32 count, ViByte buffer[], ViInt64* received)
{
    if (!buffer) return kStatusUnmapped;
    if (!value) {
        *received = 0;
        return VI_SUCCESS;
    }
    LONG upper = 0;
    if (SafeArrayGetDim(value) != 1 || FAILED(SafeArrayGetUBound(value, 1, &upper))) return kStatusUnmapped;
    const LONG length = upper + 1;
    // Expects a count that is not negative, which ByteResult has CheckCount test before the member
    // is called. With 10 bytes and count 4, 4 are copied, *received becomes 4 and 10 is returned.
    const LONG copied = length < count ? (length > 0 ? length : 0) : count;
    if (copied > 0) {
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(value, &data))) return kStatusUnmapped;
        std::memcpy(buffer, data, static_cast<size_t>(copied));
        if (FAILED(SafeArrayUnaccessData(value))) return kStatusUnmapped;
    }
    *received = copied;
    return copied < length ? length : VI_SUCCESS;
}

} // namespace zk::ivic
