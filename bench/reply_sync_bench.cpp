// Whether every answer belongs to its own question, in figures: the driver against the simulated
// source as a flaky instrument would answer, over the socket and, when the program runs under
// testsupport/serial_link.py, over a serial port too. It counts the calls that returned another
// query's answer with success (the goal is none), the calls that failed, and times the calls after a
// late reply against the longest they may take: the wait for the reply owed plus the exchange that
// gets the session back in step (the identity query's answer, waited for at most three timeouts).
// Needs the VISA-COM layer registered in the prefix. Run from the build folder:
//   wine-run bin/reply_sync_bench.exe
//   python3 ../testsupport/serial_link.py wineprefix ./wine-run bin/reply_sync_bench.exe
#include "base/resource.h"
#include "base/textconv.h"
#include "module/driver_factory.h"
#include "simsource/sim_source.h"
#include "testsupport/serial_link.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include "ZelkorACPwr/IZelkorACPwrOutput.h"
#include "ZelkorACPwr/IZelkorACPwrSystem.h"
#include "ZelkorACPwr/IZelkorACPwrTriggerAcquisition.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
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

void Run(bool serial)
{
    std::printf("%s\n", serial ? "serial port" : "socket");
    Bench b;
    if (!b.Start(serial)) return;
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

} // namespace

int main()
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    Run(false);
    if (std::getenv("ZK_SERIAL_LINK")) Run(true);
    else std::printf("serial port: not measured (run under testsupport/serial_link.py)\n");
    CoUninitialize();
    return 0;
}
