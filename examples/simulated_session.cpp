// A client session in simulation mode: create the driver by its ProgID, initialize it without an
// instrument, print its identity, show how a refused call reports its error, and close it.
#include "ZelkorACPwr.h"
#include <cstdio>
#include <string>

namespace {

// Releases a COM interface at the end of its scope.
template <typename T>
struct Ref {
    T* p = nullptr;
    ~Ref() { if (p) p->Release(); }
    T* operator->() const { return p; }
    void** out() { return reinterpret_cast<void**>(&p); }
};

// Frees a BSTR at the end of its scope.
struct Text {
    BSTR b = nullptr;
    ~Text() { SysFreeString(b); }
    std::string str() const
    {
        if (!b) return {};
        int n = WideCharToMultiByte(CP_ACP, 0, b, static_cast<int>(SysStringLen(b)), nullptr, 0, nullptr, nullptr);
        std::string s(static_cast<size_t>(n), '\0');
        WideCharToMultiByte(CP_ACP, 0, b, static_cast<int>(SysStringLen(b)), s.data(), n, nullptr, nullptr);
        return s;
    }
};

std::string LastErrorDescription()
{
    Ref<IErrorInfo> info;
    if (GetErrorInfo(0, &info.p) != S_OK || !info.p) return "(no error information)";
    Text text;
    info->GetDescription(&text.b);
    return text.str();
}

int Fail(const char* what, HRESULT hr)
{
    std::printf("%s failed: 0x%08lX %s\n", what, static_cast<unsigned long>(hr), LastErrorDescription().c_str());
    return 1;
}

int Run()
{
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(L"ZelkorACPwr.ZelkorACPwr", &clsid);
    if (FAILED(hr)) return Fail("CLSIDFromProgID", hr);
    Ref<IZelkorACPwr> driver;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IZelkorACPwr, driver.out());
    if (FAILED(hr)) return Fail("CoCreateInstance", hr);

    Text resource, options;
    resource.b = SysAllocString(L"TCPIP0::192.168.0.10::INSTR");
    options.b = SysAllocString(L"Simulate=true, DriverSetup=Model=1853eY, NumPhases:3");
    hr = driver->Initialize(resource.b, VARIANT_FALSE, VARIANT_TRUE, options.b);
    if (FAILED(hr)) return Fail("Initialize", hr);

    Ref<IIviDriverIdentity> identity;
    hr = driver->get_Identity(&identity.p);
    if (FAILED(hr)) return Fail("get_Identity", hr);
    struct Field { const char* label; HRESULT (STDMETHODCALLTYPE IIviDriverIdentity::*get)(BSTR*); } fields[] = {
        {"Driver", &IIviDriverIdentity::get_Description},
        {"Revision", &IIviDriverIdentity::get_Revision},
        {"Vendor", &IIviDriverIdentity::get_Vendor},
        {"Instrument manufacturer", &IIviDriverIdentity::get_InstrumentManufacturer},
        {"Instrument model", &IIviDriverIdentity::get_InstrumentModel},
        {"Firmware revision", &IIviDriverIdentity::get_InstrumentFirmwareRevision},
    };
    for (const Field& f : fields) {
        Text value;
        hr = (identity.p->*f.get)(&value.b);
        if (FAILED(hr)) return Fail(f.label, hr);
        std::printf("%-24s %s\n", f.label, value.str().c_str());
    }

    // A simulated session cannot be switched to the instrument: the driver refuses and says why.
    Ref<IIviDriverOperation> operation;
    hr = driver->get_DriverOperation(&operation.p);
    if (FAILED(hr)) return Fail("get_DriverOperation", hr);
    hr = operation->put_Simulate(VARIANT_FALSE);
    std::printf("put_Simulate(false)      0x%08lX %s\n", static_cast<unsigned long>(hr), LastErrorDescription().c_str());
    if (SUCCEEDED(hr)) return 1;

    hr = driver->Close();
    if (FAILED(hr)) return Fail("Close", hr);
    std::printf("Closed.\n");
    return 0;
}

} // namespace

int main()
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    const int rc = Run();
    CoUninitialize();
    return rc;
}
