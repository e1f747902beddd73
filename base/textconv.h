// 8-bit text to BSTR and back with the calling thread's ANSI code page (CP_THREAD_ACP), the
// conversion the driver uses at every COM boundary.
#pragma once
#include "base/cstr.h"
#include "base/resource.h"
#include <string_view>

namespace zk {

// A new BSTR of the text; throws HrException(E_OUTOFMEMORY) when it cannot be allocated.
BSTR BstrFromA(std::string_view text);
[[nodiscard]] HRESULT BstrFromA(std::string_view text, BSTR* out) noexcept;  // E_POINTER / E_OUTOFMEMORY
// The text of a BSTR (null reads as empty); throws on allocation failure.
CStrA AFromBstr(BSTR text);
CStrA AFromWide(const wchar_t* text, size_t length);

} // namespace zk
