#include "com_test_support.h"
#include "base/resource.h"
#include <oleauto.h>
#include <vector>

namespace zk::test {

std::wstring DllPath()
{
    return DosPath(ZK_DLL_DIR "/ZelkorACPwr.dll");
}

::testing::AssertionResult RunRegsvr32(const std::wstring& switches)
{
    return RunRegsvr32(switches, DllPath());
}

std::string Narrow(BSTR text)
{
    if (!text) return "<null>";
    int n = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(SysStringLen(text)), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(SysStringLen(text)), s.data(), n, nullptr, nullptr);
    return s;
}

std::string GuidText(const GUID& g)
{
    wchar_t buf[64];
    StringFromGUID2(g, buf, 64);
    std::string s;
    for (const wchar_t* p = buf; *p; ++p) s += static_cast<char>(*p);
    return s;
}

ErrorObject TakeError()
{
    ErrorObject e;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info) return e;
    e.present = true;
    ComPtr<IErrorInfo> owner = ComPtr<IErrorInfo>::Attach(info);
    info->GetGUID(&e.iid);
    UniqueBstr text;
    if (SUCCEEDED(info->GetDescription(text.put()))) e.description = Narrow(text.get());
    if (SUCCEEDED(info->GetSource(text.put())) && text) e.source = Narrow(text.get());
    if (SUCCEEDED(info->GetHelpFile(text.put())) && text) e.helpFile = Narrow(text.get());
    info->GetHelpContext(&e.helpContext);
    return e;
}

} // namespace zk::test
