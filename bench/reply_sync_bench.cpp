// Whether every answer belongs to its own question, in figures: the driver against the simulated
// source as a flaky instrument would answer, over the socket and, when the program runs under
// testsupport/serial_link.py, over a serial port too. It counts the calls that returned another
// query's answer with success (the goal is none), the calls that failed, and times the calls after a
// late reply against the longest they may take: the wait for the reply owed plus the exchange that
// gets the session back in step (the identity query's answer, waited for at most three timeouts).
//
// The scenarios first ("existing", through COM), then the goals, numbered, each through COM and
// through the C functions of ZelkorACPwr.dll (IVI-C), each face on a source of its own; one line per
// figure, the face in the second column. Arguments choose parts ("existing", goal numbers 1 to 10)
// and faces ("com", "ivic"); none: everything (about 12 minutes a link).
//
// Needs the VISA-COM layer registered in the prefix, and for the C functions the driver too (they
// create its object through the registry), on the IVI type libraries' stand-ins. From the build
// folder, once per prefix:
//   (cd bin && for dll in IviDriverTypeLib.dll IviACPwrTypeLib.dll VisaComLite.dll ZelkorACPwr.dll; do
//        ../wine-run regsvr32 /s $dll; done)
// then:
//   wine-run bin/reply_sync_bench.exe
//   python3 ../testsupport/serial_link.py wineprefix ./wine-run bin/reply_sync_bench.exe
#include "c_api/ZelkorACPwr.h"
#include "base/hresult.h"
#include "base/resource.h"
#include "base/textconv.h"
#include "module/driver_factory.h"
#include "simsource/sim_source.h"
#include "testsupport/com_error_text.h"
#include "testsupport/serial_link.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include "ZelkorACPwr/IZelkorACPwrOutput.h"
#include "ZelkorACPwr/IZelkorACPwrSystem.h"
#include "ZelkorACPwr/IZelkorACPwrTriggerAcquisition.h"
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using zk::sim::SimSource;
using Fault = SimSource::Fault;
using FaultKind = SimSource::FaultKind;

constexpr long kTimeoutMs = 1000;

struct Reading {
    HRESULT hr;
    std::string value;
};

double Now()
{
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

bool CannotRun(const char* why)
{
    std::fprintf(stderr, "  cannot run: %s\n", why);
    return false;
}

// A simulated source of its own, and the serial port carried to it when the bench runs over the
// serial link: what one driver session opens. Faults are armed on the source, so each session has one.
class SourceOnLink {
public:
    bool Start(bool serial, const char* identity)
    {
        source_.SetIdentity(identity);
        source_.SetSetting("SYST:CHAS", "7");
        if (!source_.Start()) return CannotRun("the simulated source cannot listen");
        resource_ = source_.Resource();
        if (serial) {
            link_ = std::make_unique<zk::test::SerialLink>(source_);
            if (link_->Resource().empty()) return CannotRun(link_->Error().c_str());
            resource_ = link_->Resource();
        }
        return true;
    }
    ~SourceOnLink() { source_.Stop(); }

    SimSource& Source() { return source_; }
    const std::string& Resource() const { return resource_; }
    // Waits until what the source sent is at the driver's end of the link.
    void Settle()
    {
        (void)source_.WaitForLaterLines(10000);
        if (link_) (void)link_->WaitDelivered();
    }

private:
    SimSource source_;
    std::string resource_;
    std::unique_ptr<zk::test::SerialLink> link_;
};

// One driver on the source over one link, and the calls the scenarios make.
class Bench {
public:
    bool Start(bool serial)
    {
        if (!link_.Start(serial, "Zelkor,3501eY,SN000001,1.00")) return false;
        if (FAILED(zk::CreateDriverObject(nullptr, IID_IZelkorACPwr, driver_.put_void()))) return Fail("no driver object");
        zk::UniqueBstr name(zk::BstrFromA(link_.Resource()));
        zk::UniqueBstr options(SysAllocString(L"Simulate=false, DriverSetup=Model=3501eY"));
        if (FAILED(driver_->Initialize(name.get(), VARIANT_FALSE, VARIANT_FALSE, options.get())))
            return Fail("Initialize failed (is VisaComLite.dll registered?)");
        if (FAILED(driver_->QueryInterface(IID_IZelkorACPwrSystem, system_.put_void())) ||
            FAILED(driver_->QueryInterface(IID_IZelkorACPwrOutput, output_.put_void())) ||
            FAILED(driver_->QueryInterface(IID_IZelkorACPwrTriggerAcquisition, acquisition_.put_void())) ||
            FAILED(system_->put_IOTimeout(kTimeoutMs)))
            return Fail("the system interfaces");
        calls_ = {
            [this] { long v = 0; const HRESULT hr = system_->get_ChassisCount(&v); return Reading{hr, std::to_string(v)}; },
            [this] { double v = 0; const HRESULT hr = system_->get_Temperature(&v); return Reading{hr, std::to_string(v)}; },
            [this] { VARIANT_BOOL v{}; const HRESULT hr = output_->get_Enabled(&v); return Reading{hr, std::to_string(v)}; },
            [this] {
                ZelkorACPwrAcquisitionTriggerSourceEnum v{};
                const HRESULT hr = acquisition_->get_Source(&v);
                return Reading{hr, std::to_string(v)};
            },
            [this] { zk::UniqueBstr v; const HRESULT hr = system_->get_SCPIVersion(v.put()); return Reading{hr, zk::AFromBstr(v.get()).c_str()}; },
        };
        for (const auto& call : calls_) {
            const Reading r = call();
            if (FAILED(r.hr)) return Fail("a call before the faults failed");
            own_.push_back(r.value);
        }
        return true;
    }
    ~Bench()
    {
        if (driver_) (void)driver_->Close();
    }

    SimSource& Source() { return link_.Source(); }
    IZelkorACPwrSystem* System() { return system_.get(); }
    IZelkorACPwr* Driver() { return driver_.get(); }
    // Close, then Initialize again on the same resource (ID query off).
    bool Reopen()
    {
        zk::UniqueBstr name(zk::BstrFromA(link_.Resource()));
        zk::UniqueBstr options(SysAllocString(L"Simulate=false, DriverSetup=Model=3501eY"));
        (void)driver_->Close();
        return SUCCEEDED(driver_->Initialize(name.get(), VARIANT_FALSE, VARIANT_FALSE, options.get())) &&
               SUCCEEDED(system_->put_IOTimeout(kTimeoutMs));
    }
    size_t Calls() const { return calls_.size(); }
    // The call's answer: 1 its own, 0 a failure, -1 another query's.
    int Call(size_t which)
    {
        const Reading r = calls_[which % calls_.size()]();
        if (FAILED(r.hr)) {
            SetErrorInfo(0, nullptr);
            return 0;
        }
        return r.value == own_[which % calls_.size()] ? 1 : -1;
    }
    void Settle() { link_.Settle(); }

private:
    bool Fail(const char* why) { return CannotRun(why); }

    SourceOnLink link_;
    zk::ComPtr<IZelkorACPwr> driver_;
    zk::ComPtr<IZelkorACPwrSystem> system_;
    zk::ComPtr<IZelkorACPwrOutput> output_;
    zk::ComPtr<IZelkorACPwrTriggerAcquisition> acquisition_;
    std::vector<std::function<Reading()>> calls_;
    std::vector<std::string> own_;
};

// The chassis count's reply late by the given number of timeouts (after its query), then calls 10 ms
// apart until four in a row are whole.
void LateReplies(Bench& b)
{
    std::printf("  the chassis count's reply late, IOTimeout %ld ms, then calls 10 ms apart:\n", kTimeoutMs);
    std::printf("    %-10s %6s %6s %6s %14s %16s %16s\n", "late by", "calls", "wrong", "failed", "first after",
                "allowed (wait+3)", "slowest later");
    for (double late : {1.2, 1.9, 2.2, 2.5, 5.0, 10.0}) {
        b.Source().ArmFault("SYST:CHAS?", Fault{.kind = FaultKind::Late, .ms = static_cast<unsigned>(late * kTimeoutMs)});
        (void)b.Call(0);
        int calls = 0, wrong = 0, failed = 0, whole = 0;
        double first = 0, slowest = 0;
        while (whole < 4 && calls < 200) {
            Sleep(10);
            const double t0 = Now();
            const int r = b.Call(static_cast<size_t>(calls));
            const double took = Now() - t0;
            if (calls == 0) first = took;
            else if (r == 1) slowest = std::max(slowest, took);
            ++calls;
            wrong += r < 0;
            failed += r == 0;
            whole = r == 1 ? whole + 1 : 0;
        }
        std::printf("    %-10s %6d %6d %6d %11.0f ms %13ld ms %13.0f ms\n", (std::to_string(late).substr(0, 4) + " x").c_str(),
                    calls, wrong, failed, first, kTimeoutMs * 4, slowest);
        b.Source().DisarmFaults();
    }
}

// A line nobody asked for after every chassis count's reply, arriving between calls (20 ms apart).
void LinesBetweenCalls(Bench& b)
{
    b.Source().ArmFault("SYST:CHAS?", Fault{.kind = FaultKind::LaterLine, .text = "771", .ms = 5, .times = -1});
    int wrong = 0, failed = 0;
    constexpr int kCalls = 200;
    for (int n = 0; n < kCalls; ++n) {
        const int r = b.Call(static_cast<size_t>(n));
        wrong += r < 0;
        failed += r == 0;
        if (n % b.Calls() == 0) b.Settle();
        Sleep(20);
    }
    b.Source().DisarmFaults();
    std::printf("  a line nobody asked for after each chassis count, between calls: %d of %d calls wrong, %d failed\n",
                wrong, kCalls, failed);
}

// Ten rounds of a direct query never read, each followed by ten calls: counts the calls that failed
// or took another query's answer.
void TenRounds(Bench& b, const char* what, const std::function<HRESULT()>& write, DWORD pauseMs)
{
    int wrong = 0, failed = 0;
    for (int round = 0; round < 10; ++round) {
        if (FAILED(write())) ++failed;
        if (pauseMs) Sleep(pauseMs);
        for (size_t n = 0; n < 10; ++n) {
            const int r = b.Call(n);
            wrong += r < 0;
            failed += r == 0;
        }
    }
    std::printf("  %s: %d of 100 calls wrong, %d failed\n", what, wrong, failed);
}

// A query written with direct I/O and never read, then ten calls: through the system interface's
// member at once, and through the session's formatted I/O object after a 300 ms pause.
void UnreadDirectQueries(Bench& b)
{
    zk::UniqueBstr query(SysAllocString(L"SYST:TEMP?\n"));
    TenRounds(b, "WriteString(\"SYST:TEMP?\") never read, then ten calls, ten times",
              [&] { return b.System()->WriteString(query.get()); }, 0);
    zk::ComPtr<IFormattedIO488> io;
    if (FAILED(b.System()->get_DirectIO(io.put())) || !io) {
        std::printf("  no direct I/O object\n");
        return;
    }
    TenRounds(b, "the same through the DirectIO object, 300 ms before the calls",
              [&] { return io->WriteString(query.get(), VARIANT_TRUE); }, 300);
}

// Five lines nobody asked for while calls run back to back and every reply is 20 ms late.
void LinesWhileCallsRun(Bench& b)
{
    b.Source().SetReplyDelay(20);
    b.Source().ArmFault("SYST:CHAS?", Fault{.kind = FaultKind::LaterLine, .text = "771", .ms = 10, .times = 5});
    constexpr int kCalls = 200;
    int wrong = 0, failed = 0, run = 0, longest = 0;
    for (int n = 0; n < kCalls; ++n) {
        const int r = b.Call(static_cast<size_t>(n));
        wrong += r < 0;
        failed += r == 0;
        run = r == 1 ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    b.Source().SetReplyDelay(0);
    b.Source().DisarmFaults();
    std::printf("  five lines while calls run back to back, every reply 20 ms late: %d of %d calls wrong, %d failed, "
                "back in step within %d calls\n", wrong, kCalls, failed, longest);
}

// Counts the answers of `calls` calls, n of them after `skip`: wrong (another query's) and failed.
struct Tally {
    int wrong = 0, failed = 0, rightAtTheEnd = 0;
};
Tally Calls(Bench& b, int calls, int lastRight, DWORD apartMs = 0)
{
    Tally t;
    for (int n = 0; n < calls; ++n) {
        if (apartMs) Sleep(apartMs);
        const int r = b.Call(static_cast<size_t>(n));
        t.wrong += r < 0;
        t.failed += r == 0;
        if (n >= calls - lastRight) t.rightAtTheEnd += r == 1;
    }
    return t;
}

// Garbage puts the session out of step and the source loses its first answer to the identity query:
// then ten calls, five times.
void IdentityAnswerLost(Bench& b)
{
    Tally all;
    for (int round = 0; round < 5; ++round) {
        b.Source().ArmFault("SYST:TEMP?", Fault{.kind = FaultKind::Replace, .text = "#!%&/"});
        b.Source().ArmFault("*IDN?", Fault{.kind = FaultKind::Lost});
        (void)b.Call(1);
        const Tally t = Calls(b, 10, 7);
        all.wrong += t.wrong;
        all.failed += t.failed;
        all.rightAtTheEnd += t.rightAtTheEnd;
        b.Source().DisarmFaults();
    }
    std::printf("  the first answer to the identity query lost, then ten calls, five times: %d of 50 wrong, %d failed, "
                "%d of the last 7 of each right (of 35)\n", all.wrong, all.failed, all.rightAtTheEnd);
}

// WriteString("SYST:TEMP?") without its line end, then twelve calls, five times.
void DirectWriteWithoutLineEnd(Bench& b)
{
    zk::UniqueBstr query(SysAllocString(L"SYST:TEMP?"));
    Tally all;
    int refused = 0;
    for (int round = 0; round < 5; ++round) {
        refused += FAILED(b.System()->WriteString(query.get()));
        const Tally t = Calls(b, 12, 12);
        all.wrong += t.wrong;
        all.failed += t.failed;
    }
    std::printf("  WriteString(\"SYST:TEMP?\") without a line end, then twelve calls, five times: %d of 60 wrong, %d failed, "
                "%d writes refused\n", all.wrong, all.failed, refused);
}

// Out of step, then a caller's query in two writes: what the source received.
void DirectQueryInTwoWrites(Bench& b)
{
    b.Source().ArmFault("SYST:TEMP?", Fault{.kind = FaultKind::Replace, .text = "#!%&/"});
    (void)b.Call(1);
    b.Source().ClearTranscript();
    zk::UniqueSafeArray head(SafeArrayCreateVector(VT_UI1, 0, 5));
    std::memcpy(head.get()->pvData, "SYST:", 5);
    SAFEARRAY* headArray = head.get();
    LONGLONG written = 0;
    const HRESULT first = b.System()->WriteBytes(&headArray, &written);
    zk::UniqueBstr tail(SysAllocString(L"VERS?\n"));
    const HRESULT second = b.System()->WriteString(tail.get());
    zk::UniqueBstr reply;
    const HRESULT read = b.System()->ReadString(reply.put());
    const Tally t = Calls(b, 10, 10);
    bool intact = false, glued = false;
    for (const std::string& line : b.Source().Transcript()) {
        intact |= line == "SYST:VERS?";
        glued |= line != "*IDN?" && line.find("*IDN?") != std::string::npos;
    }
    std::printf("  out of step, WriteBytes(\"SYST:\") and WriteString(\"VERS?\\n\"): writes 0x%08lx 0x%08lx, read 0x%08lx; "
                "the source got \"SYST:VERS?\" %s, \"*IDN?\" after other text %s; ten calls after: %d wrong, %d failed\n",
                static_cast<unsigned long>(first), static_cast<unsigned long>(second), static_cast<unsigned long>(read),
                intact ? "intact" : "NOT intact", glued ? "YES" : "never", t.wrong, t.failed);
    b.Source().DisarmFaults();
}

// A caller's "*IDN?" never read, its answer 2.5 timeouts late, every reply 10 ms late: ten calls,
// five times.
void LateDirectIdentity(Bench& b)
{
    zk::UniqueBstr query(SysAllocString(L"*IDN?\n"));
    b.Source().SetReplyDelay(10);
    Tally all;
    for (int round = 0; round < 5; ++round) {
        b.Source().ArmFault("*IDN?", Fault{.kind = FaultKind::Late, .ms = kTimeoutMs * 5 / 2});
        (void)b.System()->WriteString(query.get());
        const Tally t = Calls(b, 10, 10);
        all.wrong += t.wrong;
        all.failed += t.failed;
        b.Source().DisarmFaults();
    }
    b.Source().SetReplyDelay(0);
    std::printf("  WriteString(\"*IDN?\") never read, its answer 2.5 timeouts late, every reply 10 ms late, then ten calls, "
                "five times: %d of 50 wrong, %d failed\n", all.wrong, all.failed);
}

// After every chassis count a line nobody asked for whose first bytes arrive before the next call
// and whose rest comes 200 ms later, while that call drops what waits: 80 calls, 50 ms apart.
void LineCutAtTheDrop(Bench& b)
{
    b.Source().ArmFault("SYST:CHAS?",
                        Fault{.kind = FaultKind::LaterLine, .text = "7771", .ms = 5, .keep = 3, .times = -1, .restMs = 200});
    const Tally t = Calls(b, 80, 80, 50);
    b.Source().DisarmFaults();
    b.Settle();
    std::printf("  a line nobody asked for, half arrived when the next call drops what waits: %d of 80 calls wrong, %d failed\n",
                t.wrong, t.failed);
}

// A question mark in block data: the next call neither waits nor asks for the identity.
void QuestionMarkInBlockData(Bench& b)
{
    zk::UniqueBstr block(SysAllocString(L"DIAG:DATA #15a?b?c\n"));
    b.Source().ClearTranscript();
    double slowest = 0;
    int wrong = 0;
    for (int n = 0; n < 10; ++n) {
        (void)b.System()->WriteString(block.get());
        const double t0 = Now();
        wrong += b.Call(0) != 1;
        slowest = std::max(slowest, Now() - t0);
    }
    int identity = 0;
    for (const std::string& line : b.Source().Transcript()) identity += line == "*IDN?";
    std::printf("  \"DIAG:DATA #15a?b?c\" written, then a call, ten times: %d not right, the slowest %.1f ms, "
                "%d identity queries\n", wrong, slowest, identity);
}

// The chassis count's reply late by two timeouts, the driver closed and initialized again on the same
// link before it comes: the identity Initialize takes, ten times.
void StaleLineAtInitialize(Bench& b)
{
    int wrongIdentity = 0, failed = 0;
    for (int round = 0; round < 10; ++round) {
        b.Source().ArmFault("SYST:CHAS?", Fault{.kind = FaultKind::Late, .ms = kTimeoutMs * 2});
        (void)b.Call(0);
        if (!b.Reopen()) {
            ++failed;
            continue;
        }
        zk::ComPtr<IIviDriverIdentity> identity;
        zk::UniqueBstr maker;
        if (FAILED(b.Driver()->QueryInterface(IID_IIviDriverIdentity, identity.put_void())) ||
            FAILED(identity->get_InstrumentManufacturer(maker.put())) || zk::AFromBstr(maker.get()) != "Zelkor")
            ++wrongIdentity;
        b.Source().DisarmFaults();
    }
    std::printf("  a late reply of the session before on the link at Initialize, ten times: %d wrong identities, "
                "%d failed\n", wrongIdentity, failed);
}

// ---- The goals: each through COM and through the C functions, on a session of its own ----

// The members the goals read: driver members and the phases' levels, one query each on the wire.
enum class Member { ChassisCount, Temperature, ScpiVersion, AcquisitionSource, OutputMode, Level1, Level2, Level3 };
constexpr Member kAllMembers[] = {Member::ChassisCount, Member::Temperature, Member::ScpiVersion, Member::AcquisitionSource,
                                  Member::OutputMode, Member::Level1, Member::Level2, Member::Level3};
// The calls after a fault go round these: four driver members and a phase member.
constexpr Member kRound[] = {Member::ChassisCount, Member::Temperature, Member::ScpiVersion, Member::AcquisitionSource,
                             Member::Level2};

struct MemberQuery {
    const char* name;
    const char* query;
    bool text;  // any reply is a value: garbage cannot be told from an answer
};
MemberQuery QueryOf(Member m)
{
    switch (m) {
    case Member::ChassisCount: return {"ChassisCount", "SYST:CHAS?", false};
    case Member::Temperature: return {"Temperature", "SYST:TEMP?", false};
    case Member::ScpiVersion: return {"SCPIVersion", "SYST:VERS?", true};
    case Member::AcquisitionSource: return {"the acquisition's Source", "TRIG:ACQ:SOUR?", false};
    case Member::OutputMode: return {"the output's Mode", "MODE?", false};
    case Member::Level1: return {"OUTP1 VoltageLevel", "VOLT?", false};
    case Member::Level2: return {"OUTP2 VoltageLevel", "VOLT?", false};
    case Member::Level3: return {"OUTP3 VoltageLevel", "VOLT?", false};
    }
    return {"", "", false};
}

const char* const kIdentity = "Zelkor,3501eY,SN000001,1.00";
const char* const kOptions = "Simulate=false, DriverSetup=Model=3501eY";

// A status is an HRESULT through COM and a ViStatus through the C functions: negative fails in both.
bool Failed(long status) { return status < 0; }

// What the goals do with a driver session, through one of its two faces.
class Layer {
public:
    virtual ~Layer() = default;
    virtual const char* Name() const = 0;
    // Initialize on the resource, then the bench's I/O timeout.
    virtual long Open(const std::string& resource, bool idQuery, const char* options) = 0;
    virtual void Close() = 0;
    virtual Reading Read(Member member) = 0;
    virtual long SetLevel(int phase, double volts) = 0;
    // The caller's direct I/O: text as the text member writes it (COM WriteString), bytes as the byte
    // member does (COM WriteBytes); the C functions have viWrite for both.
    virtual long WriteText(const std::string& text) = 0;
    virtual long WriteBytes(const std::string& bytes) = 0;
    virtual Reading DirectRead() = 0;
    virtual long ConfigureExternalSync(bool enabled, double offset) = 0;
    // "1" or "0".
    virtual Reading ExternalSyncEnabled() = 0;
    virtual Reading InstrumentModel() = 0;
    virtual Reading FirmwareRevision() = 0;
    // The description of this thread's last failure, taken ("" when none).
    virtual std::string TakeError() = 0;
};

class ComLayer final : public Layer {
public:
    ~ComLayer() override { Close(); }
    const char* Name() const override { return "COM"; }
    long Open(const std::string& resource, bool idQuery, const char* options) override
    {
        if (!driver_ && FAILED(zk::CreateDriverObject(nullptr, IID_IZelkorACPwr, driver_.put_void()))) return E_FAIL;
        zk::UniqueBstr name(zk::BstrFromA(resource));
        zk::UniqueBstr optionText(zk::BstrFromA(options));
        const HRESULT hr = driver_->Initialize(name.get(), idQuery ? VARIANT_TRUE : VARIANT_FALSE, VARIANT_FALSE, optionText.get());
        if (FAILED(hr)) return hr;
        open_ = true;
        zk::ComPtr<IIviACPwrOutputPhases> phases;
        RETURN_IF_FAILED(driver_->QueryInterface(IID_IZelkorACPwrSystem, system_.put_void()));
        RETURN_IF_FAILED(driver_->QueryInterface(IID_IZelkorACPwrOutput, output_.put_void()));
        RETURN_IF_FAILED(driver_->QueryInterface(IID_IZelkorACPwrTriggerAcquisition, acquisition_.put_void()));
        RETURN_IF_FAILED(driver_->QueryInterface(IID_IIviACPwrExternalSync, sync_.put_void()));
        RETURN_IF_FAILED(driver_->QueryInterface(IID_IIviDriverIdentity, identity_.put_void()));
        RETURN_IF_FAILED(driver_->QueryInterface(IID_IIviACPwrOutputPhases, phases.put_void()));
        for (int n = 0; n < 3; ++n) {
            zk::UniqueBstr item(zk::BstrFromA("OUTP" + std::to_string(n + 1)));
            RETURN_IF_FAILED(phases->get_Item(item.get(), phase_[n].put()));
        }
        return system_->put_IOTimeout(kTimeoutMs);
    }
    void Close() override
    {
        if (open_) (void)driver_->Close();
        open_ = false;
    }
    Reading Read(Member member) override
    {
        switch (member) {
        case Member::ChassisCount: { long v = 0; const HRESULT hr = system_->get_ChassisCount(&v); return {hr, std::to_string(v)}; }
        case Member::Temperature: { double v = 0; const HRESULT hr = system_->get_Temperature(&v); return {hr, std::to_string(v)}; }
        case Member::ScpiVersion: {
            zk::UniqueBstr v;
            const HRESULT hr = system_->get_SCPIVersion(v.put());
            return {hr, zk::AFromBstr(v.get()).c_str()};
        }
        case Member::AcquisitionSource: {
            ZelkorACPwrAcquisitionTriggerSourceEnum v{};
            const HRESULT hr = acquisition_->get_Source(&v);
            return {hr, std::to_string(v)};
        }
        case Member::OutputMode: { ZelkorACPwrOutputModeEnum v{}; const HRESULT hr = output_->get_Mode(&v); return {hr, std::to_string(v)}; }
        case Member::Level1:
        case Member::Level2:
        case Member::Level3: {
            double v = 0;
            const HRESULT hr = phase_[static_cast<int>(member) - static_cast<int>(Member::Level1)]->get_VoltageLevel(&v);
            return {hr, std::to_string(v)};
        }
        }
        return {E_INVALIDARG, {}};
    }
    long SetLevel(int phase, double volts) override { return phase_[phase - 1]->put_VoltageLevel(volts); }
    long WriteText(const std::string& text) override
    {
        zk::UniqueBstr bstr(zk::BstrFromA(text));
        return system_->WriteString(bstr.get());
    }
    long WriteBytes(const std::string& bytes) override
    {
        zk::UniqueSafeArray array(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size())));
        if (!array) return E_OUTOFMEMORY;
        std::memcpy(array.get()->pvData, bytes.data(), bytes.size());
        SAFEARRAY* psa = array.get();
        LONGLONG written = 0;
        const HRESULT hr = system_->WriteBytes(&psa, &written);
        return SUCCEEDED(hr) && written != static_cast<LONGLONG>(bytes.size()) ? E_FAIL : hr;
    }
    Reading DirectRead() override
    {
        zk::UniqueBstr v;
        const HRESULT hr = system_->ReadString(v.put());
        return {hr, zk::AFromBstr(v.get()).c_str()};
    }
    long ConfigureExternalSync(bool enabled, double offset) override
    {
        return sync_->Configure(enabled ? VARIANT_TRUE : VARIANT_FALSE, offset);
    }
    Reading ExternalSyncEnabled() override
    {
        VARIANT_BOOL v = VARIANT_TRUE;
        const HRESULT hr = sync_->get_Enabled(&v);
        return {hr, v ? "1" : "0"};
    }
    Reading InstrumentModel() override
    {
        zk::UniqueBstr v;
        const HRESULT hr = identity_->get_InstrumentModel(v.put());
        return {hr, zk::AFromBstr(v.get()).c_str()};
    }
    Reading FirmwareRevision() override
    {
        zk::UniqueBstr v;
        const HRESULT hr = identity_->get_InstrumentFirmwareRevision(v.put());
        return {hr, zk::AFromBstr(v.get()).c_str()};
    }
    std::string TakeError() override { return zk::test::LastErrorText(); }

private:
    zk::ComPtr<IZelkorACPwr> driver_;
    bool open_ = false;
    zk::ComPtr<IZelkorACPwrSystem> system_;
    zk::ComPtr<IZelkorACPwrOutput> output_;
    zk::ComPtr<IZelkorACPwrTriggerAcquisition> acquisition_;
    zk::ComPtr<IIviACPwrExternalSync> sync_;
    zk::ComPtr<IIviDriverIdentity> identity_;
    zk::ComPtr<IIviACPwrOutputPhase> phase_[3];
};

// The C functions of ZelkorACPwr.dll, which makes its driver object through the registry.
class CLayer final : public Layer {
public:
    ~CLayer() override { Close(); }
    const char* Name() const override { return "IVI-C"; }
    long Open(const std::string& resource, bool idQuery, const char* options) override
    {
        Close();
        const ViStatus status = ZelkorACPwr_InitWithOptions(resource.c_str(), idQuery ? VI_TRUE : VI_FALSE, VI_FALSE, options, &vi_);
        if (Failed(status)) {
            vi_ = 0;
            return status;
        }
        return ZelkorACPwr_SetAttributeViInt32(vi_, "", ZELKORACPWR_ATTR_SYSTEM_IO_TIMEOUT, kTimeoutMs);
    }
    void Close() override
    {
        if (vi_) (void)ZelkorACPwr_close(vi_);
        vi_ = 0;
    }
    Reading Read(Member member) override
    {
        switch (member) {
        case Member::ChassisCount: return Int(ZELKORACPWR_ATTR_SYSTEM_CHASSIS_COUNT);
        case Member::Temperature: return Real("", ZELKORACPWR_ATTR_SYSTEM_TEMPERATURE);
        case Member::ScpiVersion: return Text(ZELKORACPWR_ATTR_SYSTEM_SCPI_VERSION);
        case Member::AcquisitionSource: return Int(ZELKORACPWR_ATTR_TRIGGER_ACQUISITION_SOURCE);
        case Member::OutputMode: return Int(ZELKORACPWR_ATTR_OUTPUT_MODE);
        case Member::Level1: return Real("OUTP1", ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASE_VOLTAGE_LEVEL);
        case Member::Level2: return Real("OUTP2", ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASE_VOLTAGE_LEVEL);
        case Member::Level3: return Real("OUTP3", ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASE_VOLTAGE_LEVEL);
        }
        return {E_INVALIDARG, {}};
    }
    long SetLevel(int phase, double volts) override
    {
        const std::string name = "OUTP" + std::to_string(phase);
        return ZelkorACPwr_SetAttributeViReal64(vi_, name.c_str(), ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASE_VOLTAGE_LEVEL, volts);
    }
    long WriteText(const std::string& text) override { return WriteBytes(text); }
    long WriteBytes(const std::string& bytes) override
    {
        std::vector<ViByte> buffer(bytes.begin(), bytes.end());
        ViInt64 written = 0;
        const ViStatus status = ZelkorACPwr_viWrite(vi_, buffer.data(), static_cast<ViInt32>(buffer.size()), &written);
        return !Failed(status) && written != static_cast<ViInt64>(bytes.size()) ? E_FAIL : status;
    }
    Reading DirectRead() override
    {
        ViByte buffer[256];
        ViInt64 count = 0;
        const ViStatus status = ZelkorACPwr_viRead(vi_, sizeof buffer, buffer, &count);
        const size_t n = count > 0 ? static_cast<size_t>(std::min<ViInt64>(count, sizeof buffer)) : 0;
        return {status, std::string(reinterpret_cast<const char*>(buffer), n)};
    }
    long ConfigureExternalSync(bool enabled, double offset) override
    {
        return ZelkorACPwr_ConfigureExternalSync(vi_, enabled ? VI_TRUE : VI_FALSE, offset);
    }
    Reading ExternalSyncEnabled() override
    {
        ViBoolean v = VI_TRUE;
        const ViStatus status = ZelkorACPwr_GetAttributeViBoolean(vi_, "", ZELKORACPWR_ATTR_ACPWR_EXTERNAL_SYNC_ENABLED, &v);
        return {status, v ? "1" : "0"};
    }
    Reading InstrumentModel() override { return Text(ZELKORACPWR_ATTR_DRIVER_IDENTITY_INSTRUMENT_MODEL); }
    Reading FirmwareRevision() override { return Text(ZELKORACPWR_ATTR_DRIVER_IDENTITY_INSTRUMENT_FIRMWARE_REVISION); }
    std::string TakeError() override
    {
        ViStatus code = 0;
        ViChar text[1024] = "";
        (void)ZelkorACPwr_GetError(vi_, &code, sizeof text, text);
        (void)ZelkorACPwr_ClearError(vi_);
        return text;
    }

private:
    Reading Int(ViAttr id)
    {
        ViInt32 v = 0;
        const ViStatus status = ZelkorACPwr_GetAttributeViInt32(vi_, "", id, &v);
        return {status, std::to_string(v)};
    }
    Reading Real(const char* channel, ViAttr id)
    {
        ViReal64 v = 0;
        const ViStatus status = ZelkorACPwr_GetAttributeViReal64(vi_, channel, id, &v);
        return {status, std::to_string(v)};
    }
    Reading Text(ViAttr id)
    {
        ViChar v[256] = "";
        const ViStatus status = ZelkorACPwr_GetAttributeViString(vi_, "", id, sizeof v, v);
        return {status, v};
    }

    ViSession vi_ = 0;
};

enum class Face { Com, C };

// A session through one face on a source of its own. Its phases' levels differ, so that an answer
// given to the wrong member shows, and every member's own answer is read before any fault.
class GoalRig {
public:
    explicit GoalRig(Face face) : face_(face)
    {
        if (face == Face::Com) layer_ = std::make_unique<ComLayer>();
        else layer_ = std::make_unique<CLayer>();
    }
    bool Start(bool serial, const char* identity = kIdentity, bool idQuery = false, const char* options = kOptions)
    {
        if (!link_.Start(serial, identity)) return false;
        startStatus_ = layer_->Open(link_.Resource(), idQuery, options);
        if (Failed(startStatus_)) return false;
        for (int phase = 1; phase <= 3; ++phase)
            if (Failed(layer_->SetLevel(phase, 100.0 + 11.0 * phase))) return CannotRun("the phases' levels");
        for (Member m : kAllMembers) {
            const Reading r = layer_->Read(m);
            if (Failed(r.hr)) return CannotRun("a call before the faults failed");
            own_[static_cast<int>(m)] = r.value;
        }
        return true;
    }
    ~GoalRig() { layer_->Close(); }

    Face GetFace() const { return face_; }
    Layer& L() { return *layer_; }
    SimSource& Source() { return link_.Source(); }
    void Settle() { link_.Settle(); }
    long StartStatus() const { return startStatus_; }
    const std::string& Own(Member m) const { return own_[static_cast<int>(m)]; }
    // The call's answer: 1 its own, 0 a failure (its error taken), -1 another query's (kept as the
    // last wrong answer).
    int Call(Member m)
    {
        const Reading r = layer_->Read(m);
        if (Failed(r.hr)) {
            (void)layer_->TakeError();
            return 0;
        }
        if (r.value == Own(m)) return 1;
        lastWrong_ = std::string(QueryOf(m).name) + " answered \"" + r.value + "\", its own \"" + Own(m) + "\"";
        return -1;
    }
    const std::string& LastWrong() const { return lastWrong_; }
    // Close, then Initialize again on the same resource (ID query off).
    bool Reopen()
    {
        layer_->Close();
        return !Failed(layer_->Open(link_.Resource(), false, kOptions));
    }
    // The line's start: the layer's name in a column of its own.
    void Print(const char* format, ...)
    {
        std::printf("  %-6s", layer_->Name());
        va_list args;
        va_start(args, format);
        std::vprintf(format, args);
        va_end(args);
        std::printf("\n");
    }

private:
    Face face_;
    SourceOnLink link_;
    std::unique_ptr<Layer> layer_;
    long startStatus_ = S_OK;
    std::string own_[std::size(kAllMembers)];
    std::string lastWrong_;
};

// The calls after a fault, round the members: until `inARow` calls in a row had their own answers,
// at least `atLeast` calls, at most kMaxCallsAfter.
constexpr int kMaxCallsAfter = 40;
struct After {
    int calls = 0, wrong = 0, failed = 0;
    std::string firstWrong;  // which call, at which count, answered what
    int firstRight = 0;    // the first call with its own answer, counted from 1; 0: none
    double msToRight = 0;  // from the start of the first call to the end of that one
    bool right = false;    // ended with inARow own answers in a row
};
After CallsAfter(GoalRig& r, int inARow, int atLeast = 0)
{
    After a;
    const double t0 = Now();
    for (int run = 0; a.calls < kMaxCallsAfter && (run < inARow || a.calls < atLeast);) {
        const int answer = r.Call(kRound[static_cast<size_t>(a.calls) % std::size(kRound)]);
        ++a.calls;
        if (answer < 0 && a.firstWrong.empty()) a.firstWrong = "call " + std::to_string(a.calls) + ": " + r.LastWrong();
        a.wrong += answer < 0;
        a.failed += answer == 0;
        run = answer == 1 ? run + 1 : 0;
        if (answer == 1 && a.firstRight == 0) {
            a.firstRight = a.calls;
            a.msToRight = Now() - t0;
        }
        a.right = run >= inARow;
    }
    return a;
}

// The runs of one goal added up: the faulted calls, the calls after them, the faults served.
struct Runs {
    int runs = 0, faultedFailed = 0;
    int calls = 0, wrong = 0, failed = 0, mostFailed = 0, notRight = 0, latestRight = 0;
    double slowestToRight = 0;
    size_t armed = 0, served = 0;
    std::string firstWrong;
    void Add(const After& a)
    {
        ++runs;
        if (firstWrong.empty() && !a.firstWrong.empty()) firstWrong = "run " + std::to_string(runs) + ", " + a.firstWrong;
        calls += a.calls;
        wrong += a.wrong;
        failed += a.failed;
        mostFailed = std::max(mostFailed, a.failed);
        notRight += !a.right;
        latestRight = std::max(latestRight, a.firstRight);
        slowestToRight = std::max(slowestToRight, a.msToRight);
    }
    // "0 wrong of 60 calls after, 10 failed (at most 1 a run), right again by call 2, 5100 ms": the
    // latest first right call of the runs, counted from the first call after the fault, and the longest
    // time from that call's start to the end of the first right one.
    std::string Text() const
    {
        char text[400];
        std::snprintf(text, sizeof text,
                      "%d wrong of %d calls after%s%s, %d failed (at most %d a run), right again by call %d, %.0f ms at worst%s",
                      wrong, calls, wrong ? " (first: " : "", wrong ? (firstWrong + ")").c_str() : "", failed, mostFailed,
                      latestRight, slowestToRight, notRight ? (", " + std::to_string(notRight) + " runs NOT right again").c_str() : "");
        return text;
    }
    std::string Served() const { return "faults served " + std::to_string(served) + "/" + std::to_string(armed); }
    // A run's end: the faults it served since `servedBefore` counted, the others disarmed, the session
    // left quiet for the next run.
    void EndRun(GoalRig& r, size_t servedBefore)
    {
        served += r.Source().FaultsServed() - servedBefore;
        r.Source().DisarmFaults();
        r.Settle();
    }
};

// A fault that puts the session out of step: garbage for the temperature, whose call fails.
Fault Garbage() { return Fault{.kind = FaultKind::Replace, .text = "#!%&/"}; }
bool GarbageCallFails(GoalRig& r)
{
    r.Source().ArmFault("SYST:TEMP?", Garbage());
    return r.Call(Member::Temperature) == 0;
}

// Goal 1: garbage, then the resync's answer 3.5 s late (its attempt gives up) and the next attempt's
// `secondMs` late. The next attempt takes the first answer once the link has been quiet (4.5 s after
// the first query); the second comes 1 s later with 1.6 s, while the call's own query waits, and
// 2 s later with 2.5 s, after that query's read has given up: its reply comes right behind it, or
// `queryLateMs` later still (the temperature, the query of the call that resyncs, answered late).
void ResyncAnswersLate(GoalRig& r, unsigned secondMs, unsigned queryLateMs)
{
    Runs s;
    for (int run = 0; run < 10; ++run) {
        const size_t served = r.Source().FaultsServed();
        r.Source().ArmFault("*IDN?", Fault{.kind = FaultKind::Late, .ms = 3500});
        r.Source().ArmFault("*IDN?", Fault{.kind = FaultKind::Late, .ms = secondMs});
        s.faultedFailed += GarbageCallFails(r);
        s.armed += 3;
        // The calls after go round from the chassis count: the temperature's call is the one that
        // gets back in step.
        if (queryLateMs) {
            r.Source().ArmFault("SYST:TEMP?", Fault{.kind = FaultKind::Late, .ms = queryLateMs});
            ++s.armed;
        }
        s.Add(CallsAfter(r, 4));
        s.EndRun(r, served);
    }
    const std::string late = queryLateMs ? ", the next temperature " + std::to_string(queryLateMs) + " ms late" : "";
    r.Print(" 1 garbage, the resync's answers 3.5 s then %.1f s late%s, 10 runs: %s; garbage calls failed %d/10; %s",
            secondMs / 1000.0, late.c_str(), s.Text().c_str(), s.faultedFailed, s.Served().c_str());
}

// Goal 2: garbage, then the instrument's identity line sent on its own while the resync waits, the
// resync's answer 0.5 s after it.
void IdentityLineDuringResync(GoalRig& r)
{
    Runs s;
    for (int run = 0; run < 10; ++run) {
        const size_t served = r.Source().FaultsServed();
        r.Source().ArmFault("*IDN?", Fault{.kind = FaultKind::LineFirst, .text = kIdentity, .ms = kTimeoutMs / 2});
        s.faultedFailed += GarbageCallFails(r);
        s.Add(CallsAfter(r, 4));
        s.armed += 2;
        s.EndRun(r, served);
    }
    r.Print(" 2 garbage, the identity sent on its own in the resync, its answer 0.5 s later, 10 runs: %s; "
            "garbage calls failed %d/10; %s", s.Text().c_str(), s.faultedFailed, s.Served().c_str());
}

// Goal 3: a caller's "*IDN?" never read, answered 1.2 s late, the resync's answer 1.5 s after the
// source reads the resync's query; then ten calls at least.
void LateCallerIdentityAndResync(GoalRig& r, unsigned replyDelayMs)
{
    r.Source().SetReplyDelay(replyDelayMs);
    Runs s;
    int refused = 0;
    for (int run = 0; run < 10; ++run) {
        const size_t served = r.Source().FaultsServed();
        r.Source().ArmFault("*IDN?", Fault{.kind = FaultKind::Late, .ms = 1200});
        r.Source().ArmFault("*IDN?", Fault{.kind = FaultKind::Late, .ms = 1500});
        refused += Failed(r.L().WriteText("*IDN?\n"));
        s.Add(CallsAfter(r, 4, 10));
        s.armed += 2;
        s.EndRun(r, served);
    }
    r.Source().SetReplyDelay(0);
    r.Print(" 3 %s(\"*IDN?\") unread, answered 1.2 s late, the resync's 1.5 s%s, 10 runs: %s; writes failed %d; %s",
            r.GetFace() == Face::Com ? "WriteString" : "viWrite", replyDelayMs ? ", every reply 10 ms late" : "",
            s.Text().c_str(), refused, s.Served().c_str());
}

// Goal 4: garbage, the resync's answer 4.5 s late (its attempt gives up), then a caller's direct
// query and read while that answer is still coming.
void DirectReadWhileResyncAnswerComes(GoalRig& r)
{
    Runs s;
    int own = 0, identity = 0, other = 0, readFailed = 0, resyncFailed = 0;
    std::string otherExample;
    double slowestRead = 0, slowestResync = 0;
    for (int run = 0; run < 10; ++run) {
        const size_t served = r.Source().FaultsServed();
        r.Source().ArmFault("*IDN?", Fault{.kind = FaultKind::Late, .ms = 4500});
        s.faultedFailed += GarbageCallFails(r);
        const double t0 = Now();
        resyncFailed += r.Call(Member::ChassisCount) == 0;
        const double t1 = Now();
        slowestResync = std::max(slowestResync, t1 - t0);
        (void)r.L().WriteText("SYST:CHAS?\n");
        const Reading read = r.L().DirectRead();
        slowestRead = std::max(slowestRead, Now() - t1);
        std::string value = read.value;
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
        if (Failed(read.hr)) {
            ++readFailed;
            (void)r.L().TakeError();
        } else if (value == r.Own(Member::ChassisCount)) {
            ++own;
        } else if (value.find("Zelkor") != std::string::npos) {
            ++identity;
        } else {
            ++other;
            otherExample = value;
        }
        s.Add(CallsAfter(r, 4));
        s.armed += 2;
        s.EndRun(r, served);
    }
    r.Print(" 4 a direct read while the resync's answer is 4.5 s late, 10 runs: the identity %d, its own answer %d, "
            "failed %d, other %d%s%s; the call whose resync gave up failed %d/10 (slowest %.0f ms), the write and read "
            "after it %.0f ms at most; then %s; %s",
            identity, own, readFailed, other, other ? " e.g. " : "", otherExample.c_str(), resyncFailed, slowestResync,
            slowestRead, s.Text().c_str(), s.Served().c_str());
}

// Goal 5: the instrument's identity answer changed after Initialize, then garbage: each run opens the
// session on the identity as it was, then changes it.
void ChangedIdentity(GoalRig& r, const char* what, const char* changed)
{
    Runs s;
    int reopenFailed = 0;
    for (int run = 0; run < 5; ++run) {
        r.Source().SetIdentity(kIdentity);
        if (!r.Reopen()) {
            ++reopenFailed;
            (void)r.L().TakeError();
            continue;
        }
        r.Source().SetIdentity(changed);
        const size_t served = r.Source().FaultsServed();
        s.faultedFailed += GarbageCallFails(r);
        s.Add(CallsAfter(r, 4));
        s.armed += 1;
        s.EndRun(r, served);
    }
    r.Source().SetIdentity(kIdentity);
    (void)r.Reopen();
    r.Print(" 5 the identity changed after Initialize (%s), then garbage, 5 runs: %s (goal: at most 2 a run); "
            "garbage calls failed %d/5, Initialize failed %d; %s",
            what, s.Text().c_str(), s.faultedFailed, reopenFailed, s.Served().c_str());
}

// Goal 6: the resync's answer's first two bytes arrive `atMs` into the attempt, without a line end,
// the rest 2 s later. First out of step by garbage (nothing owed, nothing to wait out), or by a reply
// lost (the drop waits it out before the resync): the call that resyncs is timed against three I/O
// timeouts plus the wait-out.
void BytesLateInTheAttempt(GoalRig& r, bool lostReply, unsigned atMs)
{
    constexpr int kRuns = 3;
    constexpr double kBound = 3.0 * kTimeoutMs + kTimeoutMs;
    Runs s;
    int faultFailed = 0, callFailed = 0;
    std::string took;
    double slowest = 0;
    for (int run = 0; run < kRuns; ++run) {
        const size_t served = r.Source().FaultsServed();
        if (lostReply) r.Source().ArmFault("SYST:TEMP?", Fault{.kind = FaultKind::Lost});
        else r.Source().ArmFault("SYST:TEMP?", Garbage());
        faultFailed += r.Call(Member::Temperature) == 0;
        // The split is taken by the next reply the source sends: the resync's.
        r.Source().SplitNextReply(2, 2000);
        r.Source().ArmFault("*IDN?", Fault{.kind = FaultKind::Late, .ms = atMs});
        const double t0 = Now();
        callFailed += r.Call(Member::ChassisCount) == 0;
        const double ms = Now() - t0;
        slowest = std::max(slowest, ms);
        took += (run ? ", " : "") + std::to_string(static_cast<long>(ms + 0.5));
        s.Add(CallsAfter(r, 4));
        s.armed += 2;
        s.EndRun(r, served);
    }
    const double over = slowest - kBound;
    r.Print(" 6 %s, the resync's first 2 bytes %.2f s into the attempt: the call took %s ms, bound %.0f ms (3 timeouts "
            "+ the wait-out): %s; it failed %d/%d (the %s call %d/%d); then %s; %s",
            lostReply ? "a reply lost" : "garbage", atMs / 1000.0, took.c_str(), kBound,
            over <= 0 ? "within" : ("OVER by " + std::to_string(static_cast<long>(over + 0.5)) + " ms").c_str(),
            callFailed, kRuns, lostReply ? "lost reply's" : "garbage", faultFailed, kRuns, s.Text().c_str(),
            s.Served().c_str());
}

// Goal 7: external synchronization enabled, then Configure(false, 5.0): disabled, the offset unused.
void ExternalSyncOffWithAnOffset(GoalRig& r)
{
    const long on = r.L().ConfigureExternalSync(true, 0.0);
    if (Failed(on)) (void)r.L().TakeError();
    const Reading before = r.L().ExternalSyncEnabled();
    r.Source().ClearTranscript();
    const long off = r.L().ConfigureExternalSync(false, 5.0);
    const std::string why = Failed(off) ? r.L().TakeError() : std::string();
    // A query after it: the source has handled every line before its answer, so they are all in the
    // transcript.
    const Reading after = r.L().ExternalSyncEnabled();
    std::string sent;
    bool fixed = false;
    for (const std::string& line : r.Source().Transcript()) {
        sent += (sent.empty() ? "" : " | ") + line;
        fixed |= line == "FREQ:MODE FIX";
    }
    r.Print(" 7 sync on (0x%08lx, Enabled %s), then %s(false, 5.0): 0x%08lx%s%s; with Enabled read after, sent \"%s\": "
            "\"FREQ:MODE FIX\" %s; Enabled after: %s (0x%08lx)",
            static_cast<unsigned long>(on), before.value == "1" ? "true" : "false",
            r.GetFace() == Face::Com ? "IIviACPwrExternalSync::Configure" : "ZelkorACPwr_ConfigureExternalSync",
            static_cast<unsigned long>(off), why.empty() ? "" : " ", why.c_str(), sent.c_str(), fixed ? "sent" : "NOT sent",
            after.value == "1" ? "TRUE" : "false", static_cast<unsigned long>(after.hr));
}

// Goal 8: an instrument whose identity quotes its serial number, opened with the ID query on.
void QuotedSerialNumber(bool serial, Face face)
{
    const char* identity = "Zelkor,4101eY,\"SN9\",2.7";
    GoalRig quoted(face);
    const double t0 = Now();
    const bool started = quoted.Start(serial, identity, true, "Simulate=false");
    const double ms = Now() - t0;
    const std::string why = started ? std::string() : quoted.L().TakeError();
    const Reading model = started ? quoted.L().InstrumentModel() : Reading{E_FAIL, {}};
    const Reading firmware = started ? quoted.L().FirmwareRevision() : Reading{E_FAIL, {}};
    const int chassis = started ? quoted.Call(Member::ChassisCount) : 0;
    quoted.Print(" 8 identity %s, %s with the ID query: 0x%08lx%s%s in %.0f ms; model \"%s\", firmware \"%s\", "
                 "a call after %s",
                 identity, face == Face::Com ? "Initialize" : "ZelkorACPwr_InitWithOptions",
                 static_cast<unsigned long>(quoted.StartStatus()), why.empty() ? "" : " ", why.c_str(), ms,
                 model.value.c_str(), firmware.value.c_str(), chassis == 1 ? "right" : chassis == 0 ? "FAILED" : "WRONG");
}

// Goal 9: a direct write that stops inside a block's data: the next call fails at once naming the
// bytes the block still lacks, and the rest of the block brings the session back.
void BlockLeftOpen(GoalRig& r)
{
    constexpr int kRuns = 5;
    int writesFailed = 0, callFailed = 0, named = 0, back = 0;
    double slowest = 0;
    std::string message;
    for (int run = 0; run < kRuns; ++run) {
        writesFailed += Failed(r.L().WriteBytes("TRAC:DATA #3200abc"));
        const double t0 = Now();
        const Reading next = r.L().Read(Member::ChassisCount);
        slowest = std::max(slowest, Now() - t0);
        if (Failed(next.hr)) {
            ++callFailed;
            message = r.L().TakeError();
            named += message.find("197 more data bytes") != std::string::npos;
        }
        writesFailed += Failed(r.L().WriteBytes(std::string(197, 'x')));
        back += r.Call(Member::ChassisCount) == 1;
    }
    r.Print(" 9 %s(\"TRAC:DATA #3200abc\"), then a call, %d runs: it failed %d, the slowest in %.2f ms, naming 197 bytes %d; "
            "after the rest of the block the next call right %d; writes failed %d",
            r.GetFace() == Face::Com ? "WriteBytes" : "viWrite", kRuns, callFailed, slowest, named, back, writesFailed);
}

// Goal 10: eight threads on one session, each reading one member (five of the driver, the three
// phases' levels), for 60 s while the source answers the identity query slowly among garbage, extra
// lines and late replies, one fault at a time. The first wrong answer is shown with the faults of its
// cycle and the one before, and what the source received since its cycle began.
void ThreadsInAFaultMix(GoalRig& r)
{
    constexpr double kSeconds = 60;
    struct Worker {
        Member member;
        std::atomic<int> calls{0}, failed{0}, wrong{0};
    };
    // The fault cycle under way, and what the first wrong answer saw of it.
    struct Cycle {
        std::mutex lock;
        std::string faults, before;
        double began = 0;
        std::string firstWrong;
    } cycle;
    const double start = Now();
    Worker workers[std::size(kAllMembers)];
    for (size_t n = 0; n < std::size(kAllMembers); ++n) workers[n].member = kAllMembers[n];
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (Worker& w : workers) {
        threads.emplace_back([&r, &w, &stop, &cycle, start] {
            (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            while (!stop) {
                const Reading got = r.L().Read(w.member);
                ++w.calls;
                if (Failed(got.hr)) {
                    ++w.failed;
                    (void)r.L().TakeError();
                    continue;
                }
                if (got.value == r.Own(w.member)) continue;
                ++w.wrong;
                std::lock_guard guard(cycle.lock);
                if (!cycle.firstWrong.empty()) continue;
                char text[1024];
                std::snprintf(text, sizeof text, "first wrong at %.1f s, %.1f s into its fault cycle: %s answered \"%s\", its own "
                              "\"%s\"; the cycle's faults: %s; the cycle before: %s; the last lines the source got: ",
                              (Now() - start) / 1000, (Now() - cycle.began) / 1000, QueryOf(w.member).name, got.value.c_str(),
                              r.Own(w.member).c_str(), cycle.faults.c_str(), cycle.before.c_str());
                cycle.firstWrong = text;
                const std::vector<std::string> lines = r.Source().Transcript();
                for (size_t n = lines.size() > 40 ? lines.size() - 40 : 0; n < lines.size(); ++n) cycle.firstWrong += lines[n] + " | ";
            }
            CoUninitialize();
        });
    }
    std::mt19937 random(2027);
    const auto pick = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
    int garbage = 0, extra = 0, late = 0, slowIdentity = 0;
    size_t armed = 0, served = 0;
    const double end = start + kSeconds * 1000;
    while (Now() < end) {
        const size_t before = r.Source().FaultsServed();
        const unsigned kind = pick(3);
        Member target = kAllMembers[pick(static_cast<unsigned>(std::size(kAllMembers)))];
        // Garbage for a text member is its value: no driver can tell it from an answer.
        while (kind == 0 && QueryOf(target).text) target = kAllMembers[pick(static_cast<unsigned>(std::size(kAllMembers)))];
        const char* query = QueryOf(target).query;
        std::string faults;
        size_t expected = 1;
        {
            std::lock_guard guard(cycle.lock);
            r.Source().ClearTranscript();
            cycle.before = cycle.faults;
            cycle.began = Now();
        }
        if (kind == 0) {
            r.Source().ArmFault(query, Garbage());
            faults = std::string("garbage for ") + query;
            ++garbage;
        } else if (kind == 1) {
            r.Source().ArmFault(query, Fault{.kind = FaultKind::ExtraLine, .text = "99"});
            faults = std::string("an extra line after ") + query;
            ++extra;
        } else {
            const unsigned ms = pick(2) ? 1200u : 2500u;
            r.Source().ArmFault(query, Fault{.kind = FaultKind::Late, .ms = ms});
            faults = query + (" " + std::to_string(ms)) + " ms late";
            ++late;
        }
        // The session gets out of step after garbage or a late reply: its resync's answer is slow.
        if (kind != 1) {
            const unsigned ms = 1500u + 1000u * pick(3);
            r.Source().ArmFault("*IDN?", Fault{.kind = FaultKind::Late, .ms = ms});
            faults += ", *IDN? " + std::to_string(ms) + " ms late";
            ++slowIdentity;
            ++expected;
        }
        {
            std::lock_guard guard(cycle.lock);
            cycle.faults = faults;
        }
        armed += expected;
        const double due = Now() + 10000;
        while (r.Source().FaultsServed() < before + expected && Now() < due && Now() < end) Sleep(20);
        const size_t servedNow = r.Source().FaultsServed() - before;
        served += servedNow;
        r.Source().DisarmFaults();
        {
            std::lock_guard guard(cycle.lock);
            cycle.faults += " (" + std::to_string(servedNow) + " served)";
        }
        Sleep(200);
    }
    stop = true;
    for (std::thread& t : threads) t.join();
    r.Settle();
    int calls = 0, failed = 0, wrong = 0;
    std::string wrongBy;
    for (Worker& w : workers) {
        calls += w.calls;
        failed += w.failed;
        wrong += w.wrong;
        if (w.wrong) wrongBy += std::string(wrongBy.empty() ? " (" : ", ") + QueryOf(w.member).name + " " + std::to_string(w.wrong);
    }
    if (!wrongBy.empty()) wrongBy += ")";
    r.Print("10 8 threads (5 driver members, 3 phase members), %.0f s, faults one at a time: %d garbage, %d extra lines, "
            "%d late replies, %d slow identity answers (1.5-3.5 s); served %zu/%zu: %d calls, %d failed, %d wrong%s",
            kSeconds, garbage, extra, late, slowIdentity, served, armed, calls, failed, wrong, wrongBy.c_str());
    if (wrong) r.Print("   %s", cycle.firstWrong.c_str());
}

// Which parts run: the arguments name parts ("existing", the goals' numbers) and faces ("com",
// "ivic"); without a part named every part runs, without a face both.
class Selection {
public:
    Selection(int argc, char** argv)
    {
        for (int n = 1; n < argc; ++n) {
            const std::string name = argv[n];
            (name == "com" || name == "ivic" ? faces_ : parts_).insert(name);
        }
    }
    bool operator()(const std::string& part) const { return parts_.empty() || parts_.count(part) > 0; }
    bool Through(Face face) const { return faces_.empty() || faces_.count(face == Face::Com ? "com" : "ivic") > 0; }

private:
    std::set<std::string> parts_, faces_;
};

// The goals, each through COM and then through the C functions, on two sessions side by side.
void RunGoals(bool serial, const Selection& chosen)
{
    std::vector<std::unique_ptr<GoalRig>> rigs;
    for (Face face : {Face::Com, Face::C}) {
        if (!chosen.Through(face)) continue;
        auto rig = std::make_unique<GoalRig>(face);
        if (rig->Start(serial)) {
            rigs.push_back(std::move(rig));
            continue;
        }
        const std::string why = rig->L().TakeError();
        rig->Print("cannot run the goals: 0x%08lx %s", static_cast<unsigned long>(rig->StartStatus()), why.c_str());
    }
    const auto each = [&](int goal, const std::function<void(GoalRig&)>& run) {
        if (!chosen(std::to_string(goal))) return;
        for (auto& rig : rigs) run(*rig);
    };
    each(1, [](GoalRig& r) { ResyncAnswersLate(r, 1600, 0); });
    // The same with the second answer after the read of the call that got back in step gave up: the
    // mix of goal 10 makes that case now and then.
    each(1, [](GoalRig& r) { ResyncAnswersLate(r, 2500, 0); });
    each(1, [](GoalRig& r) { ResyncAnswersLate(r, 2500, 300); });
    each(2, IdentityLineDuringResync);
    each(3, [](GoalRig& r) { LateCallerIdentityAndResync(r, 0); });
    each(3, [](GoalRig& r) { LateCallerIdentityAndResync(r, 10); });
    each(4, DirectReadWhileResyncAnswerComes);
    each(5, [](GoalRig& r) { ChangedIdentity(r, "a trailing blank", "Zelkor,3501eY,SN000001,1.00 "); });
    each(5, [](GoalRig& r) { ChangedIdentity(r, "a new firmware field", "Zelkor,3501eY,SN000001,1.01,B7"); });
    for (unsigned atMs : {2700u, 2950u}) {
        each(6, [atMs](GoalRig& r) { BytesLateInTheAttempt(r, false, atMs); });
        each(6, [atMs](GoalRig& r) { BytesLateInTheAttempt(r, true, atMs); });
    }
    each(7, ExternalSyncOffWithAnOffset);
    if (chosen("8"))
        for (Face face : {Face::Com, Face::C})
            if (chosen.Through(face)) QuotedSerialNumber(serial, face);
    each(9, BlockLeftOpen);
    each(10, ThreadsInAFaultMix);
}

void Run(bool serial, const Selection& chosen)
{
    std::printf("%s\n", serial ? "serial port" : "socket");
    if (chosen("existing")) {
        Bench b;
        if (b.Start(serial)) {
            LinesBetweenCalls(b);
            UnreadDirectQueries(b);
            LinesWhileCallsRun(b);
            LateReplies(b);
            IdentityAnswerLost(b);
            DirectWriteWithoutLineEnd(b);
            DirectQueryInTwoWrites(b);
            LateDirectIdentity(b);
            LineCutAtTheDrop(b);
            QuestionMarkInBlockData(b);
            StaleLineAtInitialize(b);
        }
    }
    RunGoals(serial, chosen);
}

} // namespace

int main(int argc, char** argv)
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    const Selection chosen(argc, argv);
    Run(false, chosen);
    if (std::getenv("ZK_SERIAL_LINK")) Run(true, chosen);
    else std::printf("serial port: not measured (run under testsupport/serial_link.py)\n");
    CoUninitialize();
    return 0;
}
