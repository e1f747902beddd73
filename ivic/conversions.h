// IVI-C values to COM and back: strings through BSTRs, the IVI-C buffer rule, result arrays from
// SAFEARRAYs and input arrays into them. None needs a session; the errors they record name Vi only.
#pragma once
#include "base/resource.h"
#include "ivicshared/vi_types.h"
#include <windows.h>
#include <oleauto.h>

namespace zk::ivic {

inline VARIANT_BOOL ToVariantBool(ViBoolean value) noexcept { return value ? VARIANT_TRUE : VARIANT_FALSE; }
inline ViBoolean FromVariantBool(VARIANT_BOOL value) noexcept { return value ? VI_TRUE : VI_FALSE; }

// A BSTR of the text through the calling thread's ANSI code page; null for a null text. Throws
// HrException(E_OUTOFMEMORY) when it cannot be made.
UniqueBstr IviCStringToBstr(const char* text);
// The same through the system's ANSI code page: the init strings' conversion.
UniqueBstr IviCStringToBstrSystemCodePage(const char* text);

// The buffer rule for a BSTR (null is the empty text), narrowed through the thread's ANSI code page:
// 0 when the text fits (or size is negative), else the size the whole text needs.
ViInt32 CopyBstrToBuffer(BSTR value, ViChar buffer[], ViInt32 size);
inline ViInt32 CopyStringToBuffer(const UniqueBstr& owner, ViChar buffer[], ViInt32 size)
{
    return CopyBstrToBuffer(owner.get(), buffer, size);
}

// Result arrays: a null element array is kStatusUnmapped (no text); a null SAFEARRAY is 0 with
// ActualSize 0; otherwise min(size, count) elements are copied and ActualSize is that number. An
// array cut to the caller's size returns the full element count (a positive value, as a cut string
// returns its needed size), so the caller learns that elements were left out. A negative size is
// refused before anything is copied (0xBFFA0010, naming sizeName).
ViStatus SafeArrayToReal64Array(ViSession vi, SAFEARRAY* value, ViInt32 size, ViReal64 array[], ViInt32* actualSize, const char* sizeName);
ViStatus SafeArrayToReal32Array(ViSession vi, SAFEARRAY* value, ViInt32 size, ViReal32 array[], ViInt32* actualSize, const char* sizeName);
ViStatus SafeArrayToInt16Array(ViSession vi, SAFEARRAY* value, ViInt32 size, ViInt16 array[], ViInt32* actualSize, const char* sizeName);
ViStatus SafeArrayToBooleanArray(ViSession vi, SAFEARRAY* value, ViInt32 size, ViBoolean array[], ViInt32* actualSize, const char* sizeName);

// Input arrays: a vector of count elements (a null array gives a null SAFEARRAY). A negative count
// is the caller's to refuse first (CheckCount in ivic/road.h). Throws HrException(E_OUTOFMEMORY).
UniqueSafeArray Real64ArrayToSafeArray(const ViReal64 array[], ViInt32 count);
UniqueSafeArray BooleanArrayToSafeArray(const ViBoolean array[], ViInt32 count);
UniqueSafeArray ByteArrayToSafeArray(const ViByte array[], ViInt32 count);

// Bytes received into (count, buffer, received count): a null buffer is kStatusUnmapped; no array
// stores 0; else min(count, bytes) bytes are copied and their number stored, and a longer reply
// returns its full length (positive), as a cut array does. A SAFEARRAY failure is kStatusUnmapped
// with the received count untouched.
ViStatus SafeArrayToByteBuffer(SAFEARRAY* value, ViInt32 count, ViByte buffer[], ViInt64* received);

} // namespace zk::ivic
