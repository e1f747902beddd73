// The server's own failure codes (interface facility). Each failure also installs a COM error object
// whose description names the object or file concerned.
#pragma once
#include <windows.h>

namespace zk::cfg {

inline constexpr HRESULT kErrNotFound = static_cast<HRESULT>(0x80048101);      // no item of that name or index
inline constexpr HRESULT kErrInvalidStore = static_cast<HRESULT>(0x80048102);  // the store file is malformed
inline constexpr HRESULT kErrCannotOpen = static_cast<HRESULT>(0x80048103);    // the store file cannot be read

} // namespace zk::cfg
