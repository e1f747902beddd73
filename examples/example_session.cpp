// A client session with the driver, as a user's program would hold one.
//
//   example_session.exe [--reset] [resource [option string]]
//
// With a resource ("TCPIP0::10.0.0.5::5025::SOCKET", "ASRL1::INSTR", a logical name of the IVI
// configuration store), the driver is initialized on that instrument with the identification query
// and, only with --reset, a reset; the session prints what Initialize was given and the settings in
// effect after it, the instrument's identity, sets the AC voltage level to 120 V and the frequency to
// 60 Hz (the output state is not touched), reads both back, sets the same level on output phase OUTP2
// through the IVI AC power class interfaces (the outputs are then left uncoupled), reads it back and
// measures it, shows the expected refusal of a null pointer and closes. Before each step that talks to the instrument it prints the commands the step
// sends, so that nothing reaches a real instrument unannounced.
//
// Without arguments it starts the simulated AC source on a thread of this program, runs the same
// session (with a reset) on "TCPIP0::127.0.0.1::<port>::SOCKET" and lists the commands the source
// received; then it does the same in the driver's own simulation mode, which needs no instrument at all.
//
// The driver is created by its ProgID and reaches the instrument through the registered VISA-COM layer.
#include "ZelkorACPwr.h"
#include "simsource/sim_source.h"
#include <cstdio>
#include <string>
#include <vector>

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

// A BSTR freed at the end of its scope; made from text in the given code page.
struct Text {
    BSTR b = nullptr;
    Text() = default;
    explicit Text(const std::string& s, UINT codePage = CP_UTF8)
    {
        const int n = MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
        b = SysAllocStringLen(nullptr, static_cast<UINT>(n));
        if (b) MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), b, n);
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

// What one session is given: the arguments of Initialize, the values it sets, and the source that
// answers it when that source runs in this program (its transcript is then listed).
struct SessionSpec {
    const char* title;
    std::string resource;
    std::string options;
    UINT codePage;  // of resource and options: the command line's is the ANSI code page
    bool idQuery;
    bool reset;
    bool simulated;  // the driver's simulation mode: nothing goes out
    double volts;
    double hertz;
    zk::sim::SimSource* source;
};

const char* YesNo(bool value) { return value ? "true" : "false"; }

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
    std::printf("  %s failed: 0x%08lX %s\n", what, static_cast<unsigned long>(hr), LastErrorDescription().c_str());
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

// What Initialize was given.
void PrintArguments(const SessionSpec& spec)
{
    std::printf("  %-20s %s\n", "Resource", spec.resource.c_str());
    std::printf("  %-20s %s\n", "Option string", spec.options.empty() ? "(none)" : spec.options.c_str());
    std::printf("  %-20s IdQuery=%s, Reset=%s\n", "Initialize", YesNo(spec.idQuery), YesNo(spec.reset));
}

// The commands the next step sends, printed before it sends them; each line of what is a line here.
void PrintAboutToSend(const SessionSpec& spec, const std::string& what)
{
    const char* label = "About to send";
    size_t from = 0;
    for (bool first = true; from < what.size(); first = false) {
        size_t eol = what.find('\n', from);
        if (eol == std::string::npos) eol = what.size();
        std::printf("  %-20s %s%s\n", label, what.substr(from, eol - from).c_str(),
                    first && spec.simulated ? " (simulated: nothing goes out)" : "");
        label = "";
        from = eol + 1;
    }
}

// What Initialize sends: the identity, then each output's protection limits as its phase object starts
// (selecting the output, and coupling them for the object of all outputs), then the reset if asked.
std::string InitializeCommands(const SessionSpec& spec)
{
    std::string what = "Initialize: \"*IDN?\" (the identity); for each output \"INST:COUP NONE\", its selection\n"
                       "(\"INST:SEL OUTPn\" on the Compact e/eY Series, \"INST:NSEL n\" on the others), \"VOLT:PROT? MAX\" and\n"
                       "\"VOLT:PROT?\" (its protection limits); then \"INST:COUP ALL\" and the same two queries.\n";
    what += spec.reset ? "Then \"*RST\" and \"*OPC?\": the instrument is reset.\n"
                       : "No reset: the instrument keeps its settings (--reset adds \"*RST\" and \"*OPC?\").\n";
    return what + "With QueryInstrStatus=true also \"*CLS\" first and \"*ESR?\" after each command; with NumPhases in\n"
                  "DriverSetup \"SYST:CONF:NOUT\" (the instrument mode).";
}

// A number as the driver writes it into a command ("%g" here is the same text for these values).
std::string CommandNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The session's settings after Initialize, read back from the driver under the option string's names.
int PrintSettings(IZelkorACPwr* driver)
{
    Ref<IIviDriverOperation> operation;
    CHECK("get_DriverOperation", driver->get_DriverOperation(&operation.p));
    const struct TextRow {
        const char* label;
        HRESULT (STDMETHODCALLTYPE IIviDriverOperation::*get)(BSTR*);
    } texts[] = {
        {.label = "Logical name", .get = &IIviDriverOperation::get_LogicalName},
        {.label = "I/O resource", .get = &IIviDriverOperation::get_IoResourceDescriptor},
        {.label = "DriverSetup", .get = &IIviDriverOperation::get_DriverSetup},
    };
    const struct FlagRow {
        const char* name;
        HRESULT (STDMETHODCALLTYPE IIviDriverOperation::*get)(VARIANT_BOOL*);
    } flags[] = {
        {.name = "Simulate", .get = &IIviDriverOperation::get_Simulate},
        {.name = "Cache", .get = &IIviDriverOperation::get_Cache},
        {.name = "RangeCheck", .get = &IIviDriverOperation::get_RangeCheck},
        {.name = "QueryInstrStatus", .get = &IIviDriverOperation::get_QueryInstrumentStatus},
        {.name = "RecordCoercions", .get = &IIviDriverOperation::get_RecordCoercions},
        {.name = "InterchangeCheck", .get = &IIviDriverOperation::get_InterchangeCheck},
    };
    std::string line;
    for (const FlagRow& f : flags) {
        VARIANT_BOOL value = VARIANT_FALSE;
        CHECK(f.name, (operation.p->*f.get)(&value));
        line += (line.empty() ? "" : ", ") + std::string(f.name) + "=" + YesNo(value != VARIANT_FALSE);
    }
    std::printf("  %-20s %s\n", "In effect", line.c_str());
    for (const TextRow& t : texts) {
        Text value;
        CHECK(t.label, (operation.p->*t.get)(&value.b));
        const std::string s = value.str();
        std::printf("  %-20s %s\n", t.label, s.empty() ? "(none)" : s.c_str());
    }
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
int SetAndReadBack(IZelkorACPwr* driver, const SessionSpec& spec)
{
    const double volts = spec.volts, hertz = spec.hertz;
    Ref<IZelkorACPwrOutput> output;
    Ref<IZelkorACPwrOutputVoltage> voltage;
    Ref<IZelkorACPwrOutputFrequency> frequency;
    CHECK("get_Output", driver->get_Output(&output.p));
    CHECK("get_Voltage", output->get_Voltage(&voltage.p));
    CHECK("get_Frequency", output->get_Frequency(&frequency.p));

    PrintAboutToSend(spec, "\"VOLT " + CommandNumber(volts) + "\" and \"FREQ " + CommandNumber(hertz) +
                               "\" (AC level and frequency; the output state stays as it is)");
    CHECK("put_ACLevel", voltage->put_ACLevel(volts));
    std::printf("  %-20s %g V\n", "Set AC level", volts);
    CHECK("put_Value", frequency->put_Value(hertz));
    std::printf("  %-20s %g Hz\n", "Set frequency", hertz);

    double readVolts = 0, readHertz = 0;
    PrintAboutToSend(spec, "\"VOLT?\" and \"FREQ?\"");
    CHECK("get_ACLevel", voltage->get_ACLevel(&readVolts));
    std::printf("  %-20s %g V\n", "Read AC level", readVolts);
    CHECK("get_Value", frequency->get_Value(&readHertz));
    std::printf("  %-20s %g Hz\n", "Read frequency", readHertz);
    return 0;
}

// The same level on one output phase, through the IVI AC power class interfaces on the same object:
// its phase collection, the phase named "OUTP2", then the phase's members.
int SetAndReadPhase(IZelkorACPwr* driver, const SessionSpec& spec)
{
    Ref<IIviACPwr> acpwr;
    Ref<IIviACPwrOutputPhases> phases;
    Ref<IIviACPwrOutputPhase> phase;
    Text name("OUTP2");
    double level = 0, measured = 0;
    CHECK("IIviACPwr", driver->QueryInterface(IID_IIviACPwr, acpwr.out()));
    CHECK("get_OutputPhases", acpwr->get_OutputPhases(&phases.p));
    CHECK("get_Item", phases->get_Item(name.b, &phase.p));
    PrintAboutToSend(spec, "\"INST:COUP NONE\", the selection of OUTP2 (\"INST:SEL OUTP2\" or \"INST:NSEL 2\") before each of\n"
                           "\"VOLT " + CommandNumber(spec.volts) + "\", \"VOLT?\" and \"FETC:SCAL:VOLT:AC?\" (OUTP2's level, read back and measured)");
    CHECK("put_VoltageLevel", phase->put_VoltageLevel(spec.volts));
    CHECK("get_VoltageLevel", phase->get_VoltageLevel(&level));
    CHECK("FetchMeasurement", phase->FetchMeasurement(IviACPwrMeasurementTypeVoltageRmsLN, &measured));
    std::printf("  %-20s %g V, measured %g V\n", "OUTP2 level", level, measured);
    return 0;
}

// A refusal the session provokes on purpose: it must fail, with the driver's own description.
int ShowExpectedRefusal(const char* why, const char* call, HRESULT hr)
{
    std::printf("  Expected refusal (%s):\n    %s -> 0x%08lX %s\n", why, call, static_cast<unsigned long>(hr),
                LastErrorDescription().c_str());
    if (SUCCEEDED(hr)) std::printf("    ...but the driver accepted it\n");
    return SUCCEEDED(hr) ? 1 : 0;
}

// A null out pointer is refused; nothing goes to the instrument.
int ShowNullPointerRefusal(IZelkorACPwr* driver)
{
    Ref<IZelkorACPwrOutput> output;
    Ref<IZelkorACPwrOutputVoltage> voltage;
    CHECK("get_Output", driver->get_Output(&output.p));
    CHECK("get_Voltage", output->get_Voltage(&voltage.p));
    return ShowExpectedRefusal("a null out pointer", "get_ACLevel(null)", voltage->get_ACLevel(nullptr));
}

// A session initialized in simulation mode cannot be switched to the instrument.
int ShowSimulationRefusal(IZelkorACPwr* driver)
{
    Ref<IIviDriverOperation> operation;
    CHECK("get_DriverOperation", driver->get_DriverOperation(&operation.p));
    VARIANT_BOOL simulated = VARIANT_FALSE;
    CHECK("get_Simulate", operation->get_Simulate(&simulated));
    if (simulated == VARIANT_FALSE) return 0;
    return ShowExpectedRefusal("a simulated session stays simulated", "put_Simulate(false)",
                               operation->put_Simulate(VARIANT_FALSE));
}

int RunSession(const SessionSpec& spec)
{
    std::printf("%s\n", spec.title);
    PrintArguments(spec);
    Ref<IZelkorACPwr> driver;
    if (int rc = Create(driver)) return rc;

    Text resource(spec.resource, spec.codePage), options(spec.options, spec.codePage);
    PrintAboutToSend(spec, InitializeCommands(spec));
    CHECK("Initialize", driver->Initialize(resource.b, spec.idQuery ? VARIANT_TRUE : VARIANT_FALSE,
                                           spec.reset ? VARIANT_TRUE : VARIANT_FALSE, options.b));
    if (int rc = PrintSettings(driver.p)) return rc;
    if (int rc = PrintIdentity(driver.p)) return rc;
    if (int rc = SetAndReadBack(driver.p, spec)) return rc;
    if (int rc = SetAndReadPhase(driver.p, spec)) return rc;
    if (spec.source) {
        // Every query above was answered, so every command before it has arrived.
        std::printf("  Commands the source received:\n");
        for (const std::string& line : spec.source->Transcript()) std::printf("    %s\n", line.c_str());
    }
    if (int rc = ShowNullPointerRefusal(driver.p)) return rc;
    if (int rc = ShowSimulationRefusal(driver.p)) return rc;

    CHECK("Close", driver->Close());
    std::printf("  Closed.\n");
    return 0;
}

// The two sessions of a run without arguments: the simulated source on a loopback socket, then the
// driver's simulation mode.
int RunDemonstration()
{
    zk::sim::SimSource source;
    if (!source.Start()) {
        std::printf("The simulated source cannot listen on 127.0.0.1\n");
        return 1;
    }
    int rc = RunSession({.title = "Socket session with the simulated source started by this program",
                         .resource = source.Resource(), .options = "", .codePage = CP_UTF8, .idQuery = true,
                         .reset = true, .simulated = false, .volts = 120.0, .hertz = 60.0, .source = &source});
    if (rc == 0) {
        std::printf("\n");
        rc = RunSession({.title = "Simulated session (no instrument)", .resource = "TCPIP0::192.168.0.10::INSTR",
                         .options = "Simulate=true, DriverSetup=Model=1853eY", .codePage = CP_UTF8,
                         .idQuery = false, .reset = true, .simulated = true, .volts = 230.0, .hertz = 50.0,
                         .source = nullptr});
    }
    source.Stop();
    return rc;
}

constexpr char kUsage[] =
    "usage: example_session.exe [--reset] [resource [option string]]\n"
    "  resource       e.g. \"TCPIP0::10.0.0.5::5025::SOCKET\", \"ASRL1::INSTR\" or a logical name\n"
    "  option string  e.g. \"QueryInstrStatus=true, DriverSetup=Model=1853eY, BaudRate=9600\"\n"
    "  --reset        reset the instrument at Initialize (\"*RST\"); without it the instrument keeps its settings\n"
    "With a resource: one session on that instrument; it sets 120 V and 60 Hz, then 120 V on OUTP2 alone, and\n"
    "prints the commands of each step before sending them. Without arguments: a session with a simulated source\n"
    "started here, then one in simulation mode.\n";

// What the command line asks for.
struct Arguments {
    std::vector<std::string> positional;  // resource, option string
    bool reset = false;
    bool help = false;
};

// 0 when the arguments are good; else the exit code, after the message.
int ParseArguments(int argc, char** argv, Arguments* args)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help" || arg == "/?") {
            args->help = true;
        } else if (arg == "--reset") {
            args->reset = true;
        } else if (arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "example_session: unknown option '%s'\n%s", arg.c_str(), kUsage);
            return 2;
        } else {
            args->positional.push_back(arg);
        }
    }
    const char* problem = args->positional.size() > 2             ? "more than a resource and an option string"
                          : args->reset && args->positional.empty() ? "--reset needs a resource"
                                                                    : nullptr;
    if (!problem) return 0;
    std::fprintf(stderr, "example_session: %s\n%s", problem, kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    Arguments args;
    if (const int rc = ParseArguments(argc, argv, &args)) return rc;
    if (args.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    const int rc = args.positional.empty()
                       ? RunDemonstration()
                       : RunSession({.title = "Session with the instrument given on the command line",
                                     .resource = args.positional[0],
                                     .options = args.positional.size() > 1 ? args.positional[1] : "",
                                     .codePage = CP_ACP, .idQuery = true, .reset = args.reset, .simulated = false,
                                     .volts = 120.0, .hertz = 60.0, .source = nullptr});
    CoUninitialize();
    return rc;
}
