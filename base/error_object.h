// The error object a failing COM member leaves on its thread (what GetErrorInfo hands its caller),
// built whole or not at all.
#pragma once
#include <windows.h>
#include <oaidl.h>

namespace zk {

struct ErrorObjectFields {
    IID iid = GUID_NULL;              // the interface whose member failed
    LPCOLESTR source = nullptr;       // the failing class's ProgID; none when null
    LPCOLESTR description = nullptr;  // none when null
    LPCOLESTR helpFile = nullptr;     // set with the context, when that is not 0
    DWORD helpContext = 0;
};

// Leaves an error object with these fields on the thread. A step that fails leaves none rather than
// half of one, and is the result.
[[nodiscard]] HRESULT SetThreadErrorObject(const ErrorObjectFields& fields) noexcept;

} // namespace zk
