// Helpers for tests that drive ZelkorACPwr.dll as a COM client: the DLL's path, registration through
// regsvr32, and the thread's COM error object.
#pragma once
#include "testsupport/registry.h"
#include "ZelkorACPwr/types.h"
#include <windows.h>
#include <string>

namespace zk::test {

// The DLL's DOS path (the build writes it under the build tree's bin folder).
std::wstring DllPath();
// Runs regsvr32 /s with the extra switches on the DLL, under testsupport/registry.h's time limit.
::testing::AssertionResult RunRegsvr32(const std::wstring& switches);

struct ErrorObject {
    bool present = false;
    GUID iid = GUID_NULL;
    std::string description;
    std::string source;
    std::string helpFile;
    DWORD helpContext = 0;
};
// Takes the thread's error object (GetErrorInfo clears it).
ErrorObject TakeError();

std::string Narrow(BSTR text);
std::string GuidText(const GUID& g);

} // namespace zk::test
