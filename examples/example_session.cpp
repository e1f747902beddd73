// A client session against the simulated AC source on a loopback socket: create the driver by its
// ProgID, initialize it on "TCPIP0::127.0.0.1::<port>::SOCKET" with the identification query and a
// reset, print the instrument's identity, set the AC voltage level and the frequency, read both back,
// list the commands the source received, show how a refused call reports its error, and close.
// Then the same driver in simulation mode, which needs no instrument at all.
//
// The source runs on a thread of this program; the driver reaches it through the VISA-COM layer.
#include "ZelkorACPwr.h"
#include "simsource/sim_source.h"
#include <cstdio>
#include <string>

namespace {

// Releases a COM interface at the end of its scope.
template <typename T>
struct Ref {
    T* p = nullptr;
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { if (p) p->Release(); }
    T* operator->() const { return p; }
    void** out() { return reinterpret_cast<void**>(&p); }
};

// A BSTR freed at the end of its scope.
struct Text {
    BSTR b = nullptr;
    Text() = default;
    explicit Text(const std::string& s)
    {
        const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
        b = SysAllocStringLen(nullptr, static_cast<UINT>(n));
        if (b) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), b, n);
    }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    ~Text() { SysFreeString(b); }
    std::string str() const
    {
        if (!b) return {};
        const int len = static_cast<int>(SysStringLen(b));
        const int n = WideCharToMultiByte(CP_UTF8, 0, b, len, nullptr, 0, nullptr, nullptr);
        std::string s(static_cast<size_t>(n), '\0');
        WideCharToMultiByte(CP_UTF8, 0, b, len, s.data(), n, nullptr, nullptr);
        return s;
    }
};

// The thread's error description, on one line (the driver's texts end lines with CR LF).
std::string LastErrorDescription()
{
    Ref<IErrorInfo> info;
    if (GetErrorInfo(0, &info.p) != S_OK || !info.p) return "(no error information)";
    Text text;
    (void)info->GetDescription(&text.b);
    std::string s = text.str();
    std::string line;
    for (char c : s) {
        if (c == '\r') continue;
        if (c == '\n') line += " / ";
        else line += c;
    }
    return line;
}

int Fail(const char* what, HRESULT hr)
{
    std::printf("%s failed: 0x%08lX %s\n", what, static_cast<unsigned long>(hr), LastErrorDescription().c_str());
    return 1;
}

#define CHECK(what, call)                     \
    do {                                      \
        const HRESULT hr_ = (call);           \
        if (FAILED(hr_)) return Fail(what, hr_); \
    } while (0)

int Create(Ref<IZelkorACPwr>& driver)
{
    CLSID clsid;
    CHECK("CLSIDFromProgID", CLSIDFromProgID(L"ZelkorACPwr.ZelkorACPwr", &clsid));
    CHECK("CoCreateInstance", CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IZelkorACPwr, driver.out()));
    return 0;
}

int PrintIdentity(IZelkorACPwr* driver)
{
    Ref<IIviDriverIdentity> identity;
    CHECK("get_Identity", driver->get_Identity(&identity.p));
    const struct Field {
        const char* label;
        HRESULT (STDMETHODCALLTYPE IIviDriverIdentity::*get)(BSTR*);
    } fields[] = {
        {.label = "Manufacturer", .get = &IIviDriverIdentity::get_InstrumentManufacturer},
        {.label = "Model", .get = &IIviDriverIdentity::get_InstrumentModel},
        {.label = "Firmware revision", .get = &IIviDriverIdentity::get_InstrumentFirmwareRevision},
        {.label = "Driver revision", .get = &IIviDriverIdentity::get_Revision},
    };
    for (const Field& f : fields) {
        Text value;
        CHECK(f.label, (identity.p->*f.get)(&value.b));
        std::printf("  %-20s %s\n", f.label, value.str().c_str());
    }
    return 0;
}

// Sets the AC voltage level and the frequency, then reads both back from the instrument.
int SetAndReadBack(IZelkorACPwr* driver, double volts, double hertz)
{
    Ref<IZelkorACPwrOutput> output;
    Ref<IZelkorACPwrOutputVoltage> voltage;
    Ref<IZelkorACPwrOutputFrequency> frequency;
    CHECK("get_Output", driver->get_Output(&output.p));
    CHECK("get_Voltage", output->get_Voltage(&voltage.p));
    CHECK("get_Frequency", output->get_Frequency(&frequency.p));

    CHECK("put_ACLevel", voltage->put_ACLevel(volts));
    std::printf("  %-20s %g V\n", "Set AC level", volts);
    CHECK("put_Value", frequency->put_Value(hertz));
    std::printf("  %-20s %g Hz\n", "Set frequency", hertz);

    double readVolts = 0, readHertz = 0;
    CHECK("get_ACLevel", voltage->get_ACLevel(&readVolts));
    std::printf("  %-20s %g V\n", "Read AC level", readVolts);
    CHECK("get_Value", frequency->get_Value(&readHertz));
    std::printf("  %-20s %g Hz\n", "Read frequency", readHertz);
    return 0;
}

// A null out pointer is refused with the driver's own description; nothing goes to the instrument.
int ShowRefusedCall(IZelkorACPwr* driver)
{
    Ref<IZelkorACPwrOutput> output;
    Ref<IZelkorACPwrOutputVoltage> voltage;
    CHECK("get_Output", driver->get_Output(&output.p));
    CHECK("get_Voltage", output->get_Voltage(&voltage.p));
    const HRESULT hr = voltage->get_ACLevel(nullptr);
    std::printf("  %-20s 0x%08lX %s\n", "get_ACLevel(null)", static_cast<unsigned long>(hr), LastErrorDescription().c_str());
    return SUCCEEDED(hr) ? 1 : 0;
}

int SocketSession(zk::sim::SimSource& source)
{
    const std::string resource = source.Resource();
    std::printf("Socket session with the simulated source at %s\n", resource.c_str());
    Ref<IZelkorACPwr> driver;
    if (int rc = Create(driver)) return rc;

    Text name(resource), options("");
    CHECK("Initialize", driver->Initialize(name.b, VARIANT_TRUE, VARIANT_TRUE, options.b));
    if (int rc = PrintIdentity(driver.p)) return rc;
    if (int rc = SetAndReadBack(driver.p, 120.0, 60.0)) return rc;

    // Every query above was answered, so every command before it has arrived.
    std::printf("  Commands the source received:\n");
    for (const std::string& line : source.Transcript()) std::printf("    %s\n", line.c_str());
    if (int rc = ShowRefusedCall(driver.p)) return rc;

    CHECK("Close", driver->Close());
    std::printf("  Closed.\n");
    return 0;
}

int SimulatedSession()
{
    std::printf("Simulated session (no instrument)\n");
    Ref<IZelkorACPwr> driver;
    if (int rc = Create(driver)) return rc;

    Text name("TCPIP0::192.168.0.10::INSTR"), options("Simulate=true, DriverSetup=Model=1853eY");
    CHECK("Initialize", driver->Initialize(name.b, VARIANT_FALSE, VARIANT_TRUE, options.b));
    if (int rc = PrintIdentity(driver.p)) return rc;
    if (int rc = SetAndReadBack(driver.p, 230.0, 50.0)) return rc;
    if (int rc = ShowRefusedCall(driver.p)) return rc;

    // A simulated session cannot be switched to the instrument: the driver refuses and says why.
    Ref<IIviDriverOperation> operation;
    CHECK("get_DriverOperation", driver->get_DriverOperation(&operation.p));
    const HRESULT hr = operation->put_Simulate(VARIANT_FALSE);
    std::printf("  %-20s 0x%08lX %s\n", "put_Simulate(false)", static_cast<unsigned long>(hr), LastErrorDescription().c_str());
    if (SUCCEEDED(hr)) return 1;

    CHECK("Close", driver->Close());
    std::printf("  Closed.\n");
    return 0;
}

} // namespace

int main()
{
    zk::sim::SimSource source;
    if (!source.Start()) {
        std::printf("The simulated source cannot listen on 127.0.0.1\n");
        return 1;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    int rc = SocketSession(source);
    if (rc == 0) {
        std::printf("\n");
        rc = SimulatedSession();
    }
    CoUninitialize();
    source.Stop();
    return rc;
}
