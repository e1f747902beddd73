// What a test reads back from a failed COM call: the description it left on the thread, and its
// HRESULT as text for failure messages.
#pragma once
#include "base/resource.h"
#include "base/textconv.h"
#include <oaidl.h>
#include <cstdio>
#include <string>

namespace zk::test {

inline std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// Takes the thread's error information and returns its description ("" when there is none).
inline std::string LastErrorText()
{
    IErrorInfo* raw = nullptr;
    if (GetErrorInfo(0, &raw) != S_OK || !raw) return {};
    const ComPtr<IErrorInfo> info = ComPtr<IErrorInfo>::Attach(raw);
    UniqueBstr text;
    if (FAILED(info->GetDescription(text.put()))) return {};
    return std::string(AFromBstr(text.get()).view());
}

} // namespace zk::test
