// Whether every answer belongs to its own question, and how long the calls after a fault take, in
// figures: the driver against the simulated source as a flaky instrument answers, over the socket and,
// when the program runs under testsupport/serial_link.py, over a serial port too, through COM and
// through the C functions of ZelkorACPwr.dll (IVI-C), each face on a source of its own. The tests hold
// the rules call by call; this program repeats each case over several runs on real links and times
// every call, which a test cannot do without becoming a timed test.
//
// For each scenario, per link and face, one row: the runs; the answers that were another query's
// (goal: none, a direct read's too); the calls after the fault that failed, and the most in one run;
// the call by which answers were right again against the goal's (counted from the first call after
// the fault, for a late reply from the first call after the reply came: the first of the calls that
// were all right up to the end of the run); the slowest call after the fault in ms, and the largest
// bound a driver's call had; the worst ratio of a call's time to its bound (the faulted calls, direct
// reads and writes and Initialize too); the recovery's sync queries the source received ("*IDN?"
// followed by "*ESE?" units) and, apart, the other lines asking the identity (a recovery's "*IDN?"
// alone, the caller's, Initialize's); the faults served and armed; a verdict. A line under the row
// names the call nearest its bound and what else the scenario counts.
// The bound of a driver's call is one attempt to get back in step (3 I/O timeouts, and 50 ms for what
// comes right behind its line) and its own exchange: 4 I/O timeouts and 50 ms. Where the caller's direct answers may be owed (a query the caller wrote
// and has not read back, or whose read gave up: goals c, h3, h4, i), the drop before the driver's
// next query waits them out first, and that call's bound is 5 I/O timeouts. A caller's direct write or
// read is bound by one I/O timeout; Initialize by its identity query's 2 timeouts at the default
// 2000 ms and the quiet after it, on top of what a healthy Initialize takes on that link. A call that
// waits out its whole timeout returns a few ms after it, so a call counts as past its bound only when
// it is more than 50 ms past it. Goal g, after the tables, is the worst ratio of all; the threads of
// h8 wait for each other's calls and are left out of it.
//
// The goals (IOTimeout 1000 ms unless a row says otherwise), argument in brackets:
//   [a] an identity line on its own while a reply is late, arriving during the next call's recovery,
//       the reply up to 2 timeouts behind it (where the rules before the sync query guessed);
//   [b] a lost answer to the recovery's sync query (its call fails after its attempt, or is right at
//       it where an announcement drew "*IDN?"), the instrument announcing itself every 0.5 s (and not
//       at all), then later recoveries timed beside the same without the lost answer;
//   [c] the caller's "*IDN?;*OPC?" and ":*IDN?" read directly while a failed recovery's answer is owed;
//   [d] a stale reply shaped like an identity (an unquoted list, an error text) or a plain one, late
//       at a serial Initialize on the same port (serial link only);
//   [e] a 300-byte identity; [f] a line cut in the settle after the recovery's answer;
//   [i] the caller's erroneous query (no answer), then "*IDN?" written and read, with a driver call
//       between or not, several in a row, after a read that timed out;
//   [j] a healthy answer that begins with the instrument's own maker and model, to a driver call and
//       to a direct read;
//   [k] one lost reply, then the next call timed at the I/O timeouts 1000 and 2000 ms;
//   [l] a healthy Initialize, timed;
//   [m] one lost reply on each of five instruments: answers joined by ";" or ",", no "*SRE?", neither
//       "*ESE?" nor "*SRE?", each answer on a line of its own (the recovery asks "*IDN?" too for the
//       last two, each time), the session's first lost reply and a second;
//   [n] a direct write after a direct read that timed out, and after one that took a line beginning
//       with the instrument's maker and model, timed (goal: within 10 ms);
//   [o] a change of answer form mid-session, each way between joining the numbers and not (";" or ","
//       to and from the identity alone or a line per answer), once the session has learned the
//       instrument: a lost reply, then another; the first right call's time after each, the
//       recovery's lines against the rules;
//   [p] an instrument that joins the numbers, taken for one that answers its identity alone (a lost
//       reply, then the next two sync answers lost), then a lost reply and another, or its identity
//       line on its own (as at a power cycle) while a reply is late; the same figures;
//   [q] the faults a test engineer found from outside (q1-q3), at IOTimeout 300 and 1000 ms;
//   [h1] the recovery's answers late; [h2] an identity line during the recovery; [h3] a caller's unread
//       "*IDN?"; [h4] a direct read while the recovery's answer is late; [h5] a changed identity text;
//       [h6] the recovery's answer begun just before its deadline; [h7] a reply late by 1.2 to 10
//       timeouts; [h8] eight threads in a fault mix for 60 s.
// Arguments choose goals ("a", "h", "h3"...), faces ("com", "ivic") and links ("socket", "serial");
// none: everything. Each link and face runs on a thread of its own, all at once (their sources and
// ports are their own; the calls wait for the instrument, not for the processor); each row goes to
// stderr as it is done, and the tables to stdout at the end. Everything takes about 20 minutes (m
// about 85 s of it, o and p about 3 minutes each), the socket alone about as long (the links run side
// by side).
//
// Needs the VISA-COM layer registered in the prefix, and for the C functions the driver too (they
// create its object through the registry), on the IVI type libraries' stand-ins. From the build
// folder, once per prefix:
//   (cd bin && for dll in IviDriverTypeLib.dll IviACPwrTypeLib.dll VisaComLite.dll ZelkorACPwr.dll; do
//        ../wine-run regsvr32 /s $dll; done)
// then, the socket alone, or the socket and a serial port:
//   ./wine-run bin/reply_sync_bench.exe
//   python3 ../testsupport/serial_link.py wineprefix ./wine-run bin/reply_sync_bench.exe
// Start the prefix's wine server apart first (WINEPREFIX=$PWD/wineprefix wineserver -p >/dev/null), as
// scripts/test.sh does: a server that the bench starts writes into its output, and over the serial
// link it has been seen to print its list of objects there.
#include "c_api/ZelkorACPwr.h"
#include "base/hresult.h"
#include "base/resource.h"
#include "base/textconv.h"
#include "io/io_session.h"
#include "module/driver_factory.h"
#include "simsource/sim_source.h"
#include "testsupport/answer_forms.h"
#include "testsupport/com_error_text.h"
#include "testsupport/recovery_query.h"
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
// The README's figures, the goals' own (never the rules' constants): one attempt to get back in step
// takes three I/O timeouts; the link quiet 50 ms behind a line shows what it was.
constexpr long kAttemptTimeouts = 3;
constexpr long kQuietMs = 50;
// A driver's query: one attempt to get back in step and its own exchange (one timeout), in timeouts.
constexpr long kQueryBoundTimeouts = kAttemptTimeouts + 1;
// With the caller's direct answers owed, the drop before the query waits them out first: one more.
constexpr long kCallerOwedBoundTimeouts = kQueryBoundTimeouts + 1;
// A read or a call that gets what came at once, past the quiet it may wait after an identity line:
// well under one timeout. Goals i and j hold their reads and failing calls to this share of it.
constexpr double kPromptShare = 0.2;
// Initialize queries the identity before the bench sets its I/O timeout: at the session's default.
constexpr long kInitializeTimeoutMs = 2000;
constexpr double kInitializeIdentityBoundMs = static_cast<double>(2 * kInitializeTimeoutMs + kQuietMs);
// A call that waits out its whole timeout returns a few ms after it on a real clock (the wine scheduler,
// the link): only a call later than its bound by more than this counts as past it. The simulation's
// virtual clock allows 10 ms.
constexpr double kClockSlackMs = 50;

const char* const kIdentity = "Zelkor,3501eY,SN000001,1.00";
const char* const kOptions = "Simulate=false, DriverSetup=Model=3501eY";

double Now()
{
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

std::string Format(const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

enum class Link { Socket, Serial };
enum class Face { Com, C };
const char* Name(Link link) { return link == Link::Socket ? "socket" : "serial"; }
const char* Name(Face face) { return face == Face::Com ? "COM" : "IVI-C"; }

// A status is an HRESULT through COM and a ViStatus through the C functions: negative fails in both.
bool Failed(long status) { return status < 0; }

struct Reading {
    long status;
    std::string value;
};

// The members the goals read: driver members and the phases' levels, one query each on the wire.
enum class Member { ChassisCount, Temperature, ScpiVersion, AcquisitionSource, OutputMode, Level1, Level2, Level3 };
constexpr Member kAllMembers[] = {Member::ChassisCount, Member::Temperature, Member::ScpiVersion, Member::AcquisitionSource,
                                  Member::OutputMode, Member::Level1, Member::Level2, Member::Level3};
// The calls after a fault go round these: four driver members and a phase member. The chassis count
// comes first, so the call that gets back in step is never the faulted temperature's.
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

// ---- the two faces ----

// What the goals do with a driver session, through one of its two faces.
class Layer {
public:
    virtual ~Layer() = default;
    // Initialize on the resource, then the bench's I/O timeout.
    virtual long Open(const std::string& resource) = 0;
    virtual void Close() = 0;
    virtual long SetTimeout(long ms) = 0;
    virtual Reading Read(Member member) = 0;
    virtual long SetLevel(int phase, double volts) = 0;
    // The caller's direct I/O: text as the text member writes it (COM WriteString, C viWrite), a
    // message as ReadString (C viRead) returns it.
    virtual long WriteText(const std::string& text) = 0;
    virtual Reading DirectRead() = 0;
    virtual Reading Manufacturer() = 0;
    virtual Reading Model() = 0;
    // The description of this thread's last failure, taken ("" when none).
    virtual std::string TakeError() = 0;
    // How long the last Open's Initialize took, in ms (Initialize alone, not what Open does after it).
    double InitializeMs() const { return initializeMs_; }

protected:
    double initializeMs_ = 0;
};

class ComLayer final : public Layer {
public:
    ~ComLayer() override { Close(); }
    long Open(const std::string& resource) override
    {
        if (!driver_ && FAILED(zk::CreateDriverObject(nullptr, IID_IZelkorACPwr, driver_.put_void()))) return E_FAIL;
        zk::UniqueBstr name(zk::BstrFromA(resource));
        zk::UniqueBstr options(zk::BstrFromA(kOptions));
        const double start = Now();
        const HRESULT hr = driver_->Initialize(name.get(), VARIANT_FALSE, VARIANT_FALSE, options.get());
        initializeMs_ = Now() - start;
        if (FAILED(hr)) return hr;
        open_ = true;
        zk::ComPtr<IIviACPwrOutputPhases> phases;
        RETURN_IF_FAILED(driver_->QueryInterface(IID_IZelkorACPwrSystem, system_.put_void()));
        RETURN_IF_FAILED(driver_->QueryInterface(IID_IZelkorACPwrOutput, output_.put_void()));
        RETURN_IF_FAILED(driver_->QueryInterface(IID_IZelkorACPwrTriggerAcquisition, acquisition_.put_void()));
        RETURN_IF_FAILED(driver_->QueryInterface(IID_IIviDriverIdentity, identity_.put_void()));
        RETURN_IF_FAILED(driver_->QueryInterface(IID_IIviACPwrOutputPhases, phases.put_void()));
        for (int n = 0; n < 3; ++n) {
            zk::UniqueBstr item(zk::BstrFromA("OUTP" + std::to_string(n + 1)));
            RETURN_IF_FAILED(phases->get_Item(item.get(), phase_[n].put()));
        }
        return SetTimeout(kTimeoutMs);
    }
    void Close() override
    {
        if (open_) (void)driver_->Close();
        open_ = false;
    }
    long SetTimeout(long ms) override { return system_->put_IOTimeout(ms); }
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
    Reading DirectRead() override
    {
        zk::UniqueBstr v;
        const HRESULT hr = system_->ReadString(v.put());
        return {hr, zk::AFromBstr(v.get()).c_str()};
    }
    Reading Manufacturer() override
    {
        zk::UniqueBstr v;
        const HRESULT hr = identity_->get_InstrumentManufacturer(v.put());
        return {hr, zk::AFromBstr(v.get()).c_str()};
    }
    Reading Model() override
    {
        zk::UniqueBstr v;
        const HRESULT hr = identity_->get_InstrumentModel(v.put());
        return {hr, zk::AFromBstr(v.get()).c_str()};
    }
    std::string TakeError() override { return zk::test::LastErrorText(); }

private:
    zk::ComPtr<IZelkorACPwr> driver_;
    bool open_ = false;
    zk::ComPtr<IZelkorACPwrSystem> system_;
    zk::ComPtr<IZelkorACPwrOutput> output_;
    zk::ComPtr<IZelkorACPwrTriggerAcquisition> acquisition_;
    zk::ComPtr<IIviDriverIdentity> identity_;
    zk::ComPtr<IIviACPwrOutputPhase> phase_[3];
};

// The C functions of ZelkorACPwr.dll, which makes its driver object through the registry.
class CLayer final : public Layer {
public:
    ~CLayer() override { Close(); }
    long Open(const std::string& resource) override
    {
        Close();
        const double start = Now();
        const ViStatus status = ZelkorACPwr_InitWithOptions(resource.c_str(), VI_FALSE, VI_FALSE, kOptions, &vi_);
        initializeMs_ = Now() - start;
        if (Failed(status)) {
            vi_ = 0;
            return status;
        }
        return SetTimeout(kTimeoutMs);
    }
    void Close() override
    {
        if (vi_) (void)ZelkorACPwr_close(vi_);
        vi_ = 0;
    }
    long SetTimeout(long ms) override { return ZelkorACPwr_SetAttributeViInt32(vi_, "", ZELKORACPWR_ATTR_SYSTEM_IO_TIMEOUT, ms); }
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
    long WriteText(const std::string& text) override
    {
        std::vector<ViByte> buffer(text.begin(), text.end());
        ViInt64 written = 0;
        const ViStatus status = ZelkorACPwr_viWrite(vi_, buffer.data(), static_cast<ViInt32>(buffer.size()), &written);
        return !Failed(status) && written != static_cast<ViInt64>(text.size()) ? E_FAIL : status;
    }
    Reading DirectRead() override
    {
        ViByte buffer[256];
        ViInt64 count = 0;
        const ViStatus status = ZelkorACPwr_viRead(vi_, sizeof buffer, buffer, &count);
        const size_t n = count > 0 ? static_cast<size_t>(std::min<ViInt64>(count, sizeof buffer)) : 0;
        return {status, std::string(reinterpret_cast<const char*>(buffer), n)};
    }
    Reading Manufacturer() override { return Text(ZELKORACPWR_ATTR_DRIVER_IDENTITY_INSTRUMENT_MANUFACTURER); }
    Reading Model() override { return Text(ZELKORACPWR_ATTR_DRIVER_IDENTITY_INSTRUMENT_MODEL); }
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

// ---- a session on a source of its own ----

// A simulated source, and the serial port carried to it when the session runs over the serial link:
// what one driver session opens. Faults are armed on the source, so each session has one.
class SourceOnLink {
public:
    // Empty when it serves; else why not.
    std::string Start(Link link, const std::string& identity)
    {
        source_.SetIdentity(identity);
        source_.SetSetting("SYST:CHAS", "7");
        if (!source_.Start()) return "the simulated source cannot listen";
        resource_ = source_.Resource();
        if (link == Link::Serial) {
            link_ = std::make_unique<zk::test::SerialLink>(source_);
            if (link_->Resource().empty()) return link_->Error();
            resource_ = link_->Resource();
        }
        return {};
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

// One call, timed: its verdict, what it returned and, when it failed, why.
struct Answer {
    int verdict = 0;  // 1: its own answer (or, for a write or an Initialize, done); 0: failed; -1: another's
    double ms = 0;
    std::string value{}, error{};
};

// A session through one face on a source of its own. Its phases' levels differ, so that an answer
// given to the wrong member shows, and every member's own answer is read before any fault.
class Rig {
public:
    Rig(Link link, Face face) : link_(link), face_(face)
    {
        if (face == Face::Com) layer_ = std::make_unique<ComLayer>();
        else layer_ = std::make_unique<CLayer>();
    }
    ~Rig() { layer_->Close(); }

    // Empty when the session is open on a source of this identity, its own answers read; else why not.
    std::string Start(const std::string& identity = kIdentity)
    {
        std::string why = source_.Start(link_, identity);
        if (!why.empty()) return why;
        const long status = layer_->Open(source_.Resource());
        if (Failed(status)) return Format("Initialize failed, 0x%08lx %s (is VisaComLite.dll registered?)",
                                          static_cast<unsigned long>(status), layer_->TakeError().c_str());
        for (int phase = 1; phase <= 3; ++phase)
            if (Failed(layer_->SetLevel(phase, 100.0 + 11.0 * phase))) return "the phases' levels cannot be set";
        for (Member m : kAllMembers) {
            const Reading r = layer_->Read(m);
            if (Failed(r.status)) return std::string("a call before the faults failed: ") + layer_->TakeError();
            own_[static_cast<int>(m)] = r.value;
        }
        return {};
    }

    Link GetLink() const { return link_; }
    Face GetFace() const { return face_; }
    SimSource& Source() { return source_.Source(); }
    void Settle() { source_.Settle(); }
    const std::string& Own(Member m) const { return own_[static_cast<int>(m)]; }
    // The session's I/O timeout: kTimeoutMs from each Initialize on, unless a goal sets another.
    long TimeoutMs() const { return timeoutMs_; }
    bool SetTimeout(long ms)
    {
        if (Failed(layer_->SetTimeout(ms))) return false;
        timeoutMs_ = ms;
        return true;
    }
    // The last Initialize alone, in ms.
    double InitializeMs() const { return layer_->InitializeMs(); }

    Answer Call(Member m)
    {
        const double start = Now();
        const Reading r = layer_->Read(m);
        Answer a{.ms = Now() - start, .value = r.value};
        if (Failed(r.status)) {
            a.error = layer_->TakeError();
            return a;
        }
        a.verdict = r.value == Own(m) ? 1 : -1;
        if (a.verdict < 0) a.error = std::string(QueryOf(m).name) + " answered \"" + r.value + "\", its own \"" + Own(m) + "\"";
        return a;
    }
    Answer Write(const std::string& text)
    {
        const double start = Now();
        const long status = layer_->WriteText(text);
        Answer a{.verdict = Failed(status) ? 0 : 1, .ms = Now() - start};
        if (Failed(status)) a.error = layer_->TakeError();
        return a;
    }
    Answer Read(const std::string& expected)
    {
        const double start = Now();
        const Reading r = layer_->DirectRead();
        Answer a{.ms = Now() - start, .value = r.value};
        if (Failed(r.status)) {
            a.error = layer_->TakeError();
            return a;
        }
        a.verdict = r.value == expected ? 1 : -1;
        return a;
    }
    // Close, then Initialize again on the same resource; the verdict says whether the identity it took
    // is the instrument's.
    Answer Reopen()
    {
        layer_->Close();
        const double start = Now();
        const long status = layer_->Open(source_.Resource());
        Answer a{.ms = Now() - start};
        timeoutMs_ = kTimeoutMs;
        if (Failed(status)) {
            a.error = layer_->TakeError();
            return a;
        }
        const Reading maker = layer_->Manufacturer(), model = layer_->Model();
        a.value = maker.value + "," + model.value;
        a.verdict = a.value == "Zelkor,3501eY" ? 1 : -1;
        return a;
    }

private:
    Link link_;
    Face face_;
    SourceOnLink source_;
    std::unique_ptr<Layer> layer_;
    std::string own_[std::size(kAllMembers)];
    long timeoutMs_ = kTimeoutMs;
};

// ---- the figures of one scenario ----

// What a scenario must show besides no wrong answer and no call past its bound: answers right again
// by this call after the fault (0: not looked at).
struct Expect {
    int rightBy = 2;
    // Direct reads that get their answer take less than kPromptShare of the I/O timeout (none stalls
    // waiting for a timeout once its answer came).
    bool prompt = false;
};

// One scenario's runs on one link through one face, added up.
struct Figures {
    std::string goal, scenario;
    Link link = Link::Socket;
    Face face = Face::Com;
    Expect expect;
    // Calls that wait behind other threads' calls are not held to one call's bound.
    bool bounded = true;
    int runs = 0;
    int hit = 0, hitFailed = 0;  // the calls the faults hit (or that fail while a fault lasts)
    int calls = 0, wrong = 0, failed = 0, mostFailed = 0;  // from the first call after the fault on
    int direct = 0, directWrong = 0, directFailed = 0;     // the caller's direct reads
    int directStalled = 0;  // of them, those that got their answer only after kPromptShare of the timeout
    int directNone = 0;     // reads of a line that draws no answer (each should time out)
    int rightBy = 0, rightSinceBehaving = 0, neverRight = 0;
    // The lines the source received: the recovery's sync queries, and the other lines asking the
    // identity (a recovery's "*IDN?" alone, the caller's, Initialize's).
    int syncQueries = 0, identityQueries = 0;
    size_t armed = 0, served = 0;
    double slowestAfter = 0;  // the slowest driver's call after the fault, in ms
    double queryBound = 0;    // the largest bound a driver's call had, in ms
    // The call of the scenario nearest its bound (faulted calls, direct reads and writes included), and
    // the calls past their bound by more than the clock's slack.
    double worstRatio = 0, worstMs = 0, worstBound = 0;
    int pastBound = 0;
    std::string worstWhat, firstWrong;
    std::vector<std::string> notes;
    // What the scenario missed of a goal of its own (a time, a message).
    std::vector<std::string> misses;

    void Time(const std::string& what, double ms, double bound)
    {
        pastBound += ms > bound + kClockSlackMs;
        if (ms / bound <= worstRatio) return;
        worstRatio = ms / bound;
        worstMs = ms;
        worstBound = bound;
        worstWhat = what;
    }
    void Wrong(const std::string& what)
    {
        ++wrong;
        if (firstWrong.empty()) firstWrong = "run " + std::to_string(runs + 1) + ", " + what;
    }
    // What the scenario missed of its goal ("" when nothing).
    std::string Missed() const
    {
        std::string missed;
        const auto add = [&missed](const std::string& what) { missed += (missed.empty() ? "" : ", ") + what; };
        if (wrong) add("WRONG ANSWERS");
        if (neverRight) add(std::to_string(neverRight) + " runs NOT right again");
        if (expect.rightBy && rightSinceBehaving > expect.rightBy) add("right only by call " + std::to_string(rightSinceBehaving));
        if (bounded && pastBound) add(std::to_string(pastBound) + " calls PAST THEIR BOUND");
        if (expect.prompt && directStalled) add(std::to_string(directStalled) + " direct reads STALLED");
        for (const std::string& miss : misses) add(miss);
        return missed;
    }
};

// The calls after a fault go on until four in a row have their own answers; a run that has not got
// there by then counts as not right again.
constexpr int kMaxCallsAfter = 40;

// One run of a scenario: the faults it arms, the calls it makes, each timed and counted into the
// figures; at its end the faults served are counted, the rest disarmed and the session left quiet.
class Run {
public:
    Run(Rig& r, Figures& f) : r_(r), f_(f), servedBefore_(r.Source().FaultsServed()) { r.Source().ClearTranscript(); }
    ~Run()
    {
        for (const std::string& line : r_.Source().Transcript()) {
            if (zk::test::IsRecoveryQuery(line)) ++f_.syncQueries;
            else f_.identityQueries += AsksIdentity(line);
        }
        f_.served += r_.Source().FaultsServed() - servedBefore_;
        r_.Source().DisarmFaults();
        r_.Source().SetReplyDelay(0);
        r_.Settle();
        f_.mostFailed = std::max(f_.mostFailed, failed_);
        ++f_.runs;
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    void Arm(const char* query, const Fault& fault)
    {
        r_.Source().ArmFault(query, fault);
        ++f_.armed;
    }
    // A call the fault hits, or one that fails while it lasts (a recovery whose answer is lost).
    Answer Hit(Member m)
    {
        const double bound = DriverBound();
        const Answer a = r_.Call(m);
        f_.Time(std::string("the faulted ") + QueryOf(m).name, a.ms, bound);
        ++f_.hit;
        f_.hitFailed += a.verdict == 0;
        if (a.verdict < 0) f_.Wrong("the faulted call: " + a.error);
        return a;
    }
    // Garbage for the temperature: its call fails, and the session is out of step.
    Answer PutOutOfStep()
    {
        Arm("SYST:TEMP?", Fault{.kind = FaultKind::Replace, .text = "#!%&/"});
        return Hit(Member::Temperature);
    }
    // One call after the fault, counted and timed.
    Answer One(Member m)
    {
        const double bound = DriverBound();
        const Answer a = r_.Call(m);
        ++f_.calls;
        ++callsAfter_;
        f_.slowestAfter = std::max(f_.slowestAfter, a.ms);
        f_.Time(std::string(QueryOf(m).name) + ", call " + std::to_string(callsAfter_) + " after", a.ms, bound);
        if (a.verdict == 0) {
            ++f_.failed;
            ++failed_;
        }
        if (a.verdict < 0) f_.Wrong("call " + std::to_string(callsAfter_) + ": " + a.error);
        return a;
    }
    // The calls after the fault round the members, `apartMs` apart, until four in a row had their own
    // answers (and at least `atLeast` were made): the call by which answers were right again, 0 when
    // they were not. The round begins at its member `first`.
    int After(int atLeast = 0, DWORD apartMs = 0, size_t first = 0)
    {
        int n = 0, inARow = 0, from = 0, firstBehaving = 0;
        const double begun = Now();
        while (n < kMaxCallsAfter && (inARow < 4 || n < atLeast)) {
            if (apartMs) Sleep(apartMs);
            const double start = Now();
            const Answer a = One(kRound[(static_cast<size_t>(n) + first) % std::size(kRound)]);
            ++n;
            if (n == 1) {
                firstError_ = a.error;
                firstMs_ = a.ms;
                firstVerdict_ = a.verdict;
            }
            if (!firstBehaving && start >= behavesAt_) firstBehaving = n;
            inARow = a.verdict == 1 ? inARow + 1 : 0;
            if (inARow == 1) from = n;
            if (a.verdict == 1 && firstRightMs_ < 0) firstRightMs_ = Now() - begun;
        }
        if (inARow < 4) {
            ++f_.neverRight;
            return 0;
        }
        f_.rightBy = std::max(f_.rightBy, from);
        f_.rightSinceBehaving = std::max(f_.rightSinceBehaving, std::max(1, from - (firstBehaving ? firstBehaving : from) + 1));
        return from;
    }
    // The instrument answers as it should from this time on: answers right again are counted from
    // the first call that starts after it.
    void BehavesFrom(double at) { behavesAt_ = at; }
    // The first call after's error ("" when it did not fail).
    const std::string& FirstError() const { return firstError_; }
    // The first call after's time in ms, and its verdict (1 right, 0 failed, -1 another's answer).
    double FirstMs() const { return firstMs_; }
    int FirstVerdict() const { return firstVerdict_; }
    // From the first call after's start to the end of the first right call, in ms (-1: none was right).
    double FirstRightMs() const { return firstRightMs_; }

    // The caller's direct write, and a direct read that should return `expected`. Every line the
    // caller writes with a query counts as owed until a read gets an answer.
    Answer Write(const std::string& text)
    {
        const Answer a = r_.Write(text);
        f_.Time("a direct write", a.ms, static_cast<double>(r_.TimeoutMs()));
        for (size_t at = 0; at < text.size();) {
            const size_t end = std::min(text.find('\n', at), text.size());
            callerOwed_ += text.find('?', at) < end;
            at = end + 1;
        }
        return a;
    }
    Answer Read(const std::string& expected)
    {
        const Answer a = r_.Read(expected);
        f_.Time("a direct read", a.ms, static_cast<double>(r_.TimeoutMs()));
        ++f_.direct;
        f_.directFailed += a.verdict == 0;
        f_.directStalled += a.verdict > 0 && a.ms > kPromptShare * static_cast<double>(r_.TimeoutMs());
        if (a.verdict > 0 && callerOwed_ > 0) --callerOwed_;
        if (a.verdict < 0) {
            ++f_.directWrong;
            f_.Wrong("a direct read for \"" + Printable(expected) + "\" returned \"" + Printable(a.value) + "\"");
        }
        return a;
    }
    // A direct read for a line that draws no answer: it finds nothing in its time (anything it
    // returns is another line's answer). Its line given up, the answer stays owed as far as the
    // bound of the driver's next call goes.
    Answer ReadNothing()
    {
        const Answer a = r_.Read("");
        f_.Time("a direct read of an unanswered line", a.ms, static_cast<double>(r_.TimeoutMs()));
        ++f_.directNone;
        if (a.verdict != 0) {
            ++f_.directWrong;
            f_.Wrong("a direct read for a line that draws no answer returned \"" + Printable(a.value) + "\"");
        }
        return a;
    }
    // Close and Initialize on the same port, timed against Initialize's bound.
    Answer Reopen(double boundMs)
    {
        const Answer a = r_.Reopen();
        f_.Time("Initialize", a.ms, boundMs);
        if (a.verdict < 0) f_.Wrong("Initialize took the identity \"" + a.value + "\"");
        return a;
    }

    static std::string Printable(const std::string& s)
    {
        std::string out;
        for (char c : s) out += c == '\n' ? std::string("\\n") : std::string(1, c);
        return out;
    }
    // Whether a line the source received asks the identity, in any form (":*IDN?", "*idn?;*OPC?").
    static bool AsksIdentity(const std::string& line)
    {
        std::string upper = line;
        for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        return upper.find("*IDN?") != std::string::npos;
    }

private:
    // The bound of the driver's next call: its attempt to get back in step and its exchange, and the
    // drop's wait-out first while the caller's answers may be owed (that call makes them nobody's:
    // its drop or its recovery settles them).
    double DriverBound()
    {
        const double bound = static_cast<double>((callerOwed_ > 0 ? kCallerOwedBoundTimeouts : kQueryBoundTimeouts) * r_.TimeoutMs() + kQuietMs);
        callerOwed_ = 0;
        f_.queryBound = std::max(f_.queryBound, bound);
        return bound;
    }

    Rig& r_;
    Figures& f_;
    size_t servedBefore_;
    int callsAfter_ = 0, failed_ = 0;
    int callerOwed_ = 0;  // the caller's lines with a query that no direct read has answered
    double behavesAt_ = 0;
    std::string firstError_;
    double firstMs_ = 0;
    int firstVerdict_ = 1;
    double firstRightMs_ = -1;
};

// ---- the results of every link and face ----

class Results {
public:
    // A scenario for this rig, its expectations set.
    static Figures Begin(const Rig& r, const char* goal, std::string scenario, Expect expect = {})
    {
        Figures f;
        f.goal = goal;
        f.scenario = std::move(scenario);
        f.link = r.GetLink();
        f.face = r.GetFace();
        f.expect = expect;
        return f;
    }
    void Add(Figures f)
    {
        std::lock_guard guard(lock_);
        std::fprintf(stderr, "[%s %s] %s. %s: %s\n", Name(f.link), Name(f.face), f.goal.c_str(), f.scenario.c_str(),
                     Row(f).c_str());
        all_.push_back(std::move(f));
    }
    void Failure(Link link, Face face, const std::string& why)
    {
        std::lock_guard guard(lock_);
        std::fprintf(stderr, "[%s %s] cannot run: %s\n", Name(link), Name(face), why.c_str());
        failures_.push_back(std::string(Name(link)) + " " + Name(face) + ": cannot run: " + why);
    }
    void Print(const char* goal, const char* title) const
    {
        std::vector<std::string> scenarios;
        for (const Figures& f : all_)
            if (f.goal == goal && std::find(scenarios.begin(), scenarios.end(), f.scenario) == scenarios.end())
                scenarios.push_back(f.scenario);
        if (scenarios.empty()) return;
        std::printf("\n%s. %s\n", goal, title);
        for (const std::string& scenario : scenarios) {
            std::printf("  %s\n", scenario.c_str());
            std::printf("    %-6s %-5s %4s %5s %6s %4s %8s %8s %8s %6s %5s %5s %7s  %s\n", "link", "face", "runs", "wrong", "failed",
                        "most", "right by", "after ms", "bound ms", "worst", "sync", "*IDN?", "faults", "verdict");
            for (Link link : {Link::Socket, Link::Serial})
                for (Face face : {Face::Com, Face::C})
                    for (const Figures& f : all_)
                        if (f.goal == goal && f.scenario == scenario && f.link == link && f.face == face) PrintRow(f);
        }
    }
    // Goal g: the call nearest its bound, per link and face and over everything.
    void PrintWorst() const
    {
        std::printf("\ng. No call past its bound (the call nearest its bound: its time / its bound)\n");
        const Figures* overall = nullptr;
        int pastBound = 0;
        for (Link link : {Link::Socket, Link::Serial})
            for (Face face : {Face::Com, Face::C}) {
                const Figures* worst = nullptr;
                for (const Figures& f : all_)
                    if (f.bounded && f.link == link && f.face == face) {
                        pastBound += f.pastBound;
                        if (!worst || f.worstRatio > worst->worstRatio) worst = &f;
                    }
                if (!worst) continue;
                if (!overall || worst->worstRatio > overall->worstRatio) overall = worst;
                std::printf("  %-6s %-5s %.2f: %.0f / %.0f ms, %s, in %s. %s\n", Name(link), Name(face), worst->worstRatio,
                            worst->worstMs, worst->worstBound, worst->worstWhat.c_str(), worst->goal.c_str(), worst->scenario.c_str());
            }
        if (overall)
            std::printf("  worst of all %.2f; %s (by more than %.0f ms)\n", overall->worstRatio,
                        pastBound ? (std::to_string(pastBound) + " CALLS PAST THEIR BOUND").c_str() : "no call past its bound",
                        kClockSlackMs);
        for (const std::string& failure : failures_) std::printf("  %s\n", failure.c_str());
    }

private:
    static std::string Row(const Figures& f)
    {
        const std::string missed = f.Missed();
        return Format("%d runs, %d wrong, %d failed (at most %d a run), right by call %d, slowest after %.0f ms, nearest its "
                      "bound %.0f / %.0f ms (%.2f), %d sync queries, %d other *IDN?, faults %zu/%zu: %s",
                      f.runs, f.wrong, f.failed, f.mostFailed, f.rightSinceBehaving, f.slowestAfter, f.worstMs, f.worstBound,
                      f.worstRatio, f.syncQueries, f.identityQueries, f.served, f.armed, missed.empty() ? "ok" : missed.c_str());
    }
    static void PrintRow(const Figures& f)
    {
        const std::string missed = f.Missed();
        std::string rightBy = f.expect.rightBy ? std::to_string(f.rightSinceBehaving) + "/" + std::to_string(f.expect.rightBy) : "-";
        if (f.rightSinceBehaving != f.rightBy) rightBy += " (" + std::to_string(f.rightBy) + ")";
        std::printf("    %-6s %-5s %4d %5d %6d %4d %8s %8.0f %8.0f %6.2f %5d %5d %3zu/%-3zu  %s\n", Name(f.link), Name(f.face), f.runs,
                    f.wrong, f.failed, f.mostFailed, rightBy.c_str(), f.slowestAfter, f.queryBound, f.worstRatio, f.syncQueries,
                    f.identityQueries, f.served, f.armed, missed.empty() ? "ok" : missed.c_str());
        std::string notes;
        if (f.hit) notes += Format("faulted calls failed %d/%d; ", f.hitFailed, f.hit);
        if (f.direct)
            notes += Format("direct reads %d: %d wrong, %d failed, %d stalled past %.0f%% of the timeout; ", f.direct, f.directWrong,
                            f.directFailed, f.directStalled, kPromptShare * 100);
        if (f.directNone) notes += Format("direct reads of a line that draws no answer %d (each should time out); ", f.directNone);
        notes += Format("nearest its bound: %s, %.0f / %.0f ms", f.worstWhat.c_str(), f.worstMs, f.worstBound);
        for (const std::string& note : f.notes) notes += "; " + note;
        if (!f.firstWrong.empty()) notes += "; first wrong: " + f.firstWrong;
        std::printf("      %s\n", notes.c_str());
    }

    mutable std::mutex lock_;
    std::vector<Figures> all_;
    std::vector<std::string> failures_;
};

// ---- the goals ----

std::string Seconds(unsigned ms) { return Format("%.1f s", ms / 1000.0); }

double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Goal a: the instrument sends its identity line on its own while the temperature's reply is late.
// The temperature's read times out, so the next call gets back in step at once (no drop first): the
// line and the reply both arrive during its recovery, the line first. The line answers nothing, the
// reply answers the temperature, and the sync answer after them brings the session back. With the
// line more than one timeout ahead of the reply (the last two rows), the rules before the sync query
// took the line for the recovery's answer once the link stayed quiet a timeout after it (their one
// guess), and the reply then answered the next query: under these rules there is no such window.
void IdentityLineWhileLate(Rig& r, Results& out)
{
    const struct {
        unsigned lateMs, lineMs;
    } cases[] = {{1500, 1200}, {2700, 2200}, {2400, 1200}, {3200, 1200}};
    for (const auto& c : cases) {
        const double behind = static_cast<double>(c.lateMs - c.lineMs) / kTimeoutMs;
        Figures f = Results::Begin(r, "a", "the temperature's reply " + Seconds(c.lateMs) + " late, the identity line on its own at " +
                                               Seconds(c.lineMs) + Format(" (the reply %.1f timeouts behind it%s)", behind,
                                                                          behind > 1 ? ": the guess of the rules before" : ""));
        for (int run = 0; run < 10; ++run) {
            Run one(r, f);
            one.Arm("SYST:TEMP?", Fault{.kind = FaultKind::LineWhileLate, .text = kIdentity, .ms = c.lateMs, .restMs = c.lineMs});
            (void)one.Hit(Member::Temperature);
            (void)one.After();
        }
        out.Add(std::move(f));
    }
}

// Goal b: garbage, and the answer to the recovery's sync query lost, while the instrument announces
// itself every half timeout or not at all. Without announcements the call whose answer was lost fails
// after its attempt (3 timeouts), and the next call's recovery brings the session back. An
// announcement is the instrument's identity without the numbers: the recovery asks "*IDN?" too, and the
// identity line after it ends the recovery in step at its deadline, so that call gets its own answer
// (or fails, were a line still arriving then). Then five recoveries more (garbage, then a call), timed:
// a lost answer must cost none of them anything. The runs without the lost answer, in alternation, are
// the reference.
void LostIdentityAnswer(Rig& r, Results& out)
{
    for (bool announcing : {true, false}) {
        const std::string how = announcing ? "the instrument announcing itself every 0.5 s" : "the instrument announcing nothing";
        Figures lost = Results::Begin(r, "b", "garbage, the recovery's sync answer lost, " + how + "; then 5 recoveries (garbage, a call)");
        Figures kept = Results::Begin(r, "b", "the same without the lost answer, " + how, Expect{.rightBy = 1});
        std::atomic<bool> on{announcing};
        std::thread announcer([&r, &on] {
            while (on) {
                r.Source().SendUnasked(kIdentity);
                Sleep(kTimeoutMs / 2);
            }
        });
        std::vector<double> later[2], losing;
        int lostFailed = 0;
        const int runs = announcing ? 10 : 5;
        for (int run = 0; run < runs; ++run)
            for (bool lose : {true, false}) {
                Run one(r, lose ? lost : kept);
                if (lose) one.Arm("*IDN?", Fault{.kind = FaultKind::Lost});
                (void)one.PutOutOfStep();
                (void)one.After();
                if (lose) {
                    losing.push_back(one.FirstMs());
                    lostFailed += one.FirstVerdict() == 0;
                }
                for (int n = 0; n < 5; ++n) {
                    (void)one.PutOutOfStep();
                    later[lose].push_back(one.One(Member::ChassisCount).ms);
                }
            }
        on = false;
        announcer.join();
        const std::string side = Format("later recoveries, median / slowest: with the lost answer %.0f / %.0f ms, without %.0f / %.0f ms",
                                        Median(later[1]), *std::max_element(later[1].begin(), later[1].end()), Median(later[0]),
                                        *std::max_element(later[0].begin(), later[0].end()));
        lost.notes.push_back(Format("the call whose recovery's answer was lost failed %d/%d, median %.0f ms (its attempt: %ld ms)",
                                    lostFailed, runs, Median(losing), kAttemptTimeouts * kTimeoutMs));
        lost.notes.push_back(side);
        kept.notes.push_back(side);
        if (!announcing && lostFailed != runs)
            lost.misses.push_back(Format("the call with the lost answer FAILED ONLY %d/%d", lostFailed, runs));
        if (Median(later[1]) > Median(later[0]) + kClockSlackMs)
            lost.misses.push_back("later recoveries SLOWER than without the lost answer");
        out.Add(std::move(lost));
        out.Add(std::move(kept));
    }
}

// Goal c: the caller's identity queries in two forms while the answer of a failed recovery is still
// owed: each direct read gets the caller's own answer, and the driver's calls go on.
void CallersIdentityQueries(Rig& r, Results& out)
{
    const struct {
        const char* query;
        std::string answer;
    } forms[] = {{"*IDN?;*OPC?\n", std::string(kIdentity) + ";1\n"}, {":*IDN?\n", std::string(kIdentity) + "\n"}};
    Figures f = Results::Begin(r, "c", "garbage, the recovery's sync answer lost (its call fails), then \"*IDN?;*OPC?\" "
                                       "and \":*IDN?\" written and read, each first in turn");
    int writesFailed = 0;
    for (int run = 0; run < 10; ++run) {
        Run one(r, f);
        one.Arm("*IDN?", Fault{.kind = FaultKind::Lost});
        (void)one.PutOutOfStep();
        (void)one.Hit(Member::ChassisCount);
        for (int n = 0; n < 2; ++n) {
            const auto& form = forms[(run + n) % 2];
            writesFailed += one.Write(form.query).verdict == 0;
            (void)one.Read(form.answer);
        }
        (void)one.After();
    }
    if (writesFailed) f.notes.push_back(Format("direct writes failed %d", writesFailed));
    out.Add(std::move(f));
}

// Goal d: a reply of the session before, late, on the same serial port while the next session
// initializes: Initialize takes the instrument's identity, never that reply, even when it is shaped
// like an identity (a list of names, an error text).
void StaleReplyAtInitialize(Rig& r, Results& out)
{
    // Initialize's bound rests on what a healthy one takes on this link (opening the port, the driver's
    // tree), measured here.
    double healthy = 0;
    for (int n = 0; n < 3; ++n) healthy = std::max(healthy, r.Reopen().ms);
    const double bound = kInitializeIdentityBoundMs + healthy;
    const struct {
        const char* what;
        bool shaped;
    } cases[] = {{"a reply shaped like an identity (\"SINE,SQUARE,MYWAVE\" and \"-113,Undefined header\" in turn) 1.5 s late", true},
                 {"a plain reply (the chassis count) 2 s late", false}};
    for (const auto& c : cases) {
        Figures f = Results::Begin(r, "d", std::string(c.what) + ", then Close and Initialize on the same port");
        int reopenFailed = 0, wrongIdentity = 0;
        double slowest = 0;
        for (int session = 0; session < 10; ++session) {
            Run one(r, f);
            const char* stale = session % 2 == 0 ? "SINE,SQUARE,MYWAVE" : "-113,Undefined header";
            if (c.shaped) one.Arm("SYST:CHAS?", Fault{.kind = FaultKind::Replace, .text = stale, .ms = 1500});
            else one.Arm("SYST:CHAS?", Fault{.kind = FaultKind::Late, .ms = 2000});
            (void)one.Hit(Member::ChassisCount);
            const Answer opened = one.Reopen(bound);
            slowest = std::max(slowest, opened.ms);
            wrongIdentity += opened.verdict < 0;
            if (opened.verdict == 0) {
                ++reopenFailed;
                (void)r.Reopen();
            }
            (void)one.After();
        }
        f.notes.push_back(Format("wrong identities %d/10, Initialize failed %d; Initialize at most %.0f / %.0f ms, a healthy one "
                                 "%.0f ms", wrongIdentity, reopenFailed, slowest, bound, healthy));
        out.Add(std::move(f));
    }
}

// Goal e: an identity of 300 bytes (more than any fixed buffer of 256 would hold), on a session of
// its own: every recovery recognises it.
void LongIdentity(Rig& r, Results& out)
{
    std::string identity = std::string(kIdentity) + ",options ";
    identity.resize(300, 'x');
    Rig rig(r.GetLink(), r.GetFace());
    Figures f = Results::Begin(rig, "e", "an identity of 300 bytes, then garbage");
    const std::string why = rig.Start(identity);
    if (!why.empty()) {
        f.notes.push_back("cannot run: " + why);
        ++f.neverRight;
    }
    for (int run = 0; why.empty() && run < 10; ++run) {
        Run one(rig, f);
        (void)one.PutOutOfStep();
        (void)one.After();
    }
    out.Add(std::move(f));
}

// Goal f: a line the instrument begins right after the recovery's answer and ends after the
// recovery's deadline: that call fails without sending its query, the next waits for the rest.
void LineCutInTheSettle(Rig& r, Results& out)
{
    Figures f = Results::Begin(r, "f", "garbage, then a line begun 10 ms after the recovery's answer, its rest 3.2 s later "
                                       "(after the recovery's deadline)");
    int stillSending = 0;
    for (int run = 0; run < 10; ++run) {
        Run one(r, f);
        (void)one.PutOutOfStep();
        one.Arm("*IDN?", Fault{.kind = FaultKind::LaterLine, .text = "7777", .ms = 10, .keep = 2, .restMs = 3200});
        (void)one.After();
        stillSending += one.FirstError().find("still sending") != std::string::npos;
    }
    f.notes.push_back(Format("the recovering call failed saying the instrument was still sending: %d/10", stillSending));
    out.Add(std::move(f));
}

// Goal i: the caller's query that draws no answer (a header the instrument does not know: it answers
// nothing and queues -113), then the caller's "*IDN?": the identity line is the later line's answer,
// the lines before it having drawn none, and the read returns it at once. Between them a driver call
// (its drop waits the first line's answer out, then it gets back in step), or nothing, once or three
// times in a row; the unknown queries in one write with the identity query; or the first line read
// first, that read timing out: it gives its line up, and the read after it is the next line's. The
// lines that drew no answer stay owed as far as the session knows (an answer may still come): the
// caller's next query written and the driver's next query wait them out first, one I/O timeout.
void CallersUnansweredQuery(Rig& r, Results& out)
{
    const std::string identity = std::string(kIdentity) + "\n";
    const struct {
        const char* what;
        int rounds;
        bool callBetween, oneWrite, readFirst;
    } cases[] = {
        {"\"BOGUS?\" written, a driver call, then \"*IDN?\" written and read", 1, true, false, false},
        {"\"BOGUS?\" then \"*IDN?\" written and read, no driver call between, 3 times in a row", 3, false, false, false},
        {"\"BOGUS?\", \"SYST:BOGUS?\" and \"*IDN?\" in one write, then read", 1, false, true, false},
        {"\"BOGUS?\" written and read (the read times out, giving its line up), then \"*IDN?\" written and read", 1, false, false,
         true},
    };
    for (const auto& c : cases) {
        Figures f = Results::Begin(r, "i", c.what, Expect{.rightBy = 1, .prompt = true});
        std::vector<double> reads, writes;
        int writesFailed = 0, timedOut = 0;
        for (int run = 0; run < 10; ++run) {
            Run one(r, f);
            for (int round = 0; round < c.rounds; ++round) {
                const auto write = [&one, &writes, &writesFailed](const char* text) {
                    const Answer a = one.Write(text);
                    writes.push_back(a.ms);
                    writesFailed += a.verdict == 0;
                };
                if (c.oneWrite) {
                    write("BOGUS?\nSYST:BOGUS?\n*IDN?\n");
                } else {
                    write("BOGUS?\n");
                    if (c.readFirst) timedOut += one.ReadNothing().verdict == 0;
                    if (c.callBetween) (void)one.One(Member::ChassisCount);
                    write("*IDN?\n");
                }
                reads.push_back(one.Read(identity).ms);
            }
            (void)one.After();
        }
        f.notes.push_back(Format("the direct \"*IDN?\" reads: median / slowest %.0f / %.0f ms; the direct writes: median / slowest "
                                 "%.0f / %.0f ms", Median(reads), *std::max_element(reads.begin(), reads.end()), Median(writes),
                                 *std::max_element(writes.begin(), writes.end())));
        if (c.readFirst) f.notes.push_back(Format("reads of \"BOGUS?\" that timed out: %d/10", timedOut));
        if (writesFailed) f.misses.push_back(Format("%d direct writes FAILED", writesFailed));
        out.Add(std::move(f));
    }
}

// Goal j: a healthy answer that begins with the instrument's own maker and model ("Zelkor,3501eY,
// TEXT 7", a text an instrument may well hold), to the driver's query of a text member and to the
// caller's direct query. A query of the driver's never has an identity line for its answer: its call
// fails at once (after the quiet that shows nothing follows the line), quoting what came. The caller's
// read returns it as soon as that quiet has passed. The calls after either are right.
void AnswerLikeTheIdentity(Rig& r, Results& out)
{
    const std::string text = "Zelkor,3501eY,TEXT 7";
    const double prompt = kPromptShare * kTimeoutMs;
    for (bool direct : {false, true}) {
        Figures f = Results::Begin(r, "j", direct ? "the caller's \"SYST:VERS?\" answered \"" + text + "\", written and read"
                                                  : "the SCPI version's answer \"" + text + "\" to the driver's query",
                                   Expect{.rightBy = 1, .prompt = true});
        std::vector<double> times;
        int failedAtOnce = 0, quoting = 0, writesFailed = 0;
        for (int run = 0; run < 10; ++run) {
            Run one(r, f);
            one.Arm("SYST:VERS?", Fault{.kind = FaultKind::Replace, .text = text});
            if (direct) {
                writesFailed += one.Write("SYST:VERS?\n").verdict == 0;
                times.push_back(one.Read(text + "\n").ms);
            } else {
                const Answer a = one.Hit(Member::ScpiVersion);
                times.push_back(a.ms);
                failedAtOnce += a.verdict == 0 && a.ms < prompt;
                quoting += a.verdict == 0 && a.error.find("Unexpected response") != std::string::npos &&
                           a.error.find(text) != std::string::npos;
                if (run == 0 && a.verdict == 0) {
                    std::string error = a.error;
                    std::replace(error.begin(), error.end(), '\n', ' ');
                    f.notes.push_back("the failure: " + error);
                }
            }
            (void)one.After();
        }
        f.notes.push_back(Format("%s: min / median / max %.0f / %.0f / %.0f ms (goal: under %.0f ms)",
                                 direct ? "the direct read" : "the failing call", *std::min_element(times.begin(), times.end()),
                                 Median(times), *std::max_element(times.begin(), times.end()), prompt));
        if (!direct && failedAtOnce != 10)
            f.misses.push_back(Format("the call FAILED AT ONCE ONLY %d/10", failedAtOnce));
        if (!direct && quoting != 10)
            f.misses.push_back(Format("the failure QUOTED WHAT CAME ONLY %d/10", quoting));
        if (writesFailed) f.misses.push_back(Format("%d direct writes FAILED", writesFailed));
        out.Add(std::move(f));
    }
}

// Goal k: one reply lost (an instrument that cleared its output queue), then the next call. The lost
// reply's call times out; the next gets back in step by its sync query's answer, at once: no wait-out
// and no quiet time. The rules just before the sync query cost it the wait-out (one I/O timeout), a
// quiet I/O timeout after the identity's answer and its exchange; earlier ones the wait-out and its
// exchange. Timed at the I/O timeouts 2000 ms (the default) and 1000 ms, beside a healthy call of the
// same member before each fault (its exchange).
void LostReplyNextCall(Rig& r, Results& out)
{
    for (long timeout : {2000L, 1000L}) {
        Figures f = Results::Begin(r, "k", Format("the chassis count's reply lost, then the next call, IOTimeout %ld ms", timeout),
                                   Expect{.rightBy = 1});
        if (!r.SetTimeout(timeout)) {
            f.notes.push_back("cannot run: the I/O timeout cannot be set");
            ++f.neverRight;
            out.Add(std::move(f));
            continue;
        }
        std::vector<double> next, healthy;
        for (int run = 0; run < 10; ++run) {
            Run one(r, f);
            const Answer before = r.Call(Member::ChassisCount);
            if (before.verdict < 0) f.Wrong("the healthy call before the fault: " + before.error);
            healthy.push_back(before.ms);
            one.Arm("SYST:CHAS?", Fault{.kind = FaultKind::Lost});
            (void)one.Hit(Member::ChassisCount);
            (void)one.After();
            next.push_back(one.FirstMs());
        }
        (void)r.SetTimeout(kTimeoutMs);
        const double exchange = Median(healthy);
        const double slowest = *std::max_element(next.begin(), next.end());
        f.notes.push_back(Format("the call after the lost reply: min / median / max %.0f / %.0f / %.0f ms; a healthy call (median) "
                                 "%.0f ms; goal: at most one I/O timeout and its exchange, %.0f ms; by the rules just before the "
                                 "sync query at least %.0f ms (the wait-out, a quiet I/O timeout, its exchange), by earlier ones "
                                 "%.0f ms (the wait-out, its exchange)",
                                 *std::min_element(next.begin(), next.end()), Median(next), slowest, exchange,
                                 static_cast<double>(timeout) + exchange, 2.0 * static_cast<double>(timeout) + exchange,
                                 static_cast<double>(timeout) + exchange));
        if (slowest > static_cast<double>(timeout) + exchange + kClockSlackMs)
            f.misses.push_back("the call after the lost reply SLOWER THAN ONE I/O TIMEOUT AND ITS EXCHANGE");
        out.Add(std::move(f));
    }
}

// Goal l: a healthy Initialize, timed alone (not the set-up calls after it), 20 runs. Over TCP/IP a
// new connection carries nothing earlier, so the first identity line is the answer; a serial port
// keeps the 50 ms quiet after it (an earlier session's answers may still be on their way).
void HealthyInitialize(Rig& r, Results& out)
{
    Figures f = Results::Begin(r, "l", "Close, then Initialize again on the same resource, 20 runs", Expect{.rightBy = 0});
    std::vector<double> times;
    int failed = 0;
    for (int run = 0; run < 20; ++run) {
        Run one(r, f);
        const Answer a = one.Reopen(static_cast<double>(kInitializeTimeoutMs));
        if (a.verdict == 1) times.push_back(r.InitializeMs());
        if (a.verdict != 0) continue;
        ++failed;
        (void)r.Reopen();
    }
    if (!times.empty())
        f.notes.push_back(Format("Initialize alone: min / median / max %.0f / %.0f / %.0f ms", *std::min_element(times.begin(), times.end()),
                                 Median(times), *std::max_element(times.begin(), times.end())));
    if (failed) f.misses.push_back(Format("Initialize FAILED %d/20", failed));
    out.Add(std::move(f));
}

// The lines of the recovery that followed `query` on the wire: the sync queries and "*IDN?" alone
// after it, up to the next other line.
std::vector<std::string> RecoveryLinesAfter(const std::vector<std::string>& wire, const std::string& query)
{
    std::vector<std::string> lines;
    auto at = std::find(wire.begin(), wire.end(), query);
    if (at == wire.end()) return lines;
    for (++at; at != wire.end() && (zk::test::IsRecoveryQuery(*at) || *at == "*IDN?"); ++at) lines.push_back(*at);
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "\"" : ", \"") + line + "\"";
    return text.empty() ? "none" : text;
}

// Min / median / max of some times in ms ("none" when there are none).
std::string Spread(const std::vector<double>& ms)
{
    if (ms.empty()) return "none";
    return Format("%.0f / %.0f / %.0f ms", *std::min_element(ms.begin(), ms.end()), Median(ms), *std::max_element(ms.begin(), ms.end()));
}

// One recovery of a scenario (the first after a change, the next...) over its runs: its lines on the
// wire against the rules', and the time of the first right call after it.
class RecoveryTally {
public:
    explicit RecoveryTally(std::string what) : what_(std::move(what)) {}
    // The run's faulted query was `query`: its recovery's lines against `expected`, and the first call
    // after it.
    void Add(const Run& run, const std::vector<std::string>& wire, const char* query, const std::vector<std::string>& expected,
             const std::string& where)
    {
        const std::vector<std::string> sent = RecoveryLinesAfter(wire, query);
        expected_ = expected;
        ++runs_;
        if (sent == expected) ++asRules_;
        else if (missed_.empty()) missed_ = where + ", " + what_ + ": the recovery sent " + Joined(sent) + ", the rules " + Joined(expected);
        if (run.FirstVerdict() == 1) firstRight_.push_back(run.FirstMs());
        else ++notRightFirst_;
    }
    // Its notes and misses into the figures.
    void Report(Figures& f) const
    {
        f.notes.push_back(Format("%s: the recovery's lines %s, as the rules have them %d/%d; the first right call after it %s", what_.c_str(),
                                 Joined(expected_).c_str(), asRules_, runs_, Spread(firstRight_).c_str()));
        if (!missed_.empty()) f.misses.push_back("THE WIRE: " + missed_);
        if (notRightFirst_) f.misses.push_back(Format("%s: the call after the fault NOT RIGHT %d times", what_.c_str(), notRightFirst_));
    }

private:
    std::string what_;
    std::vector<std::string> expected_;
    int runs_ = 0, asRules_ = 0, notRightFirst_ = 0;
    std::string missed_;
    std::vector<double> firstRight_;
};

// What a scenario's figures say of its calls after the faults, and its setting-up's misses.
void ReportCalls(Figures& f, const Figures& setUp, int reopenFailed)
{
    f.notes.push_back(Format("calls after the fault that failed %d (goal 0: only the faulted call), with another's answer %d",
                             f.failed, f.wrong));
    if (f.hitFailed != f.hit) f.misses.push_back(Format("the faulted call FAILED ONLY %d/%d", f.hitFailed, f.hit));
    if (f.failed) f.misses.push_back(Format("%d CALLS AFTER THE FAULT FAILED", f.failed));
    if (setUp.wrong) f.misses.push_back(Format("%d WRONG ANSWERS in setting up: %s", setUp.wrong, setUp.firstWrong.c_str()));
    if (setUp.neverRight) f.misses.push_back(Format("setting up NOT RIGHT AGAIN %d times", setUp.neverRight));
    if (reopenFailed) f.misses.push_back(Format("Initialize FAILED %d", reopenFailed));
}

// Starts the scenario's session; where it cannot, its row says why and counts it never right.
bool Started(Rig& rig, Figures& f, Results& out)
{
    const std::string why = rig.Start();
    if (why.empty()) return true;
    f.notes.push_back("cannot run: " + why);
    ++f.neverRight;
    out.Add(std::move(f));
    return false;
}

// Goal m: one reply lost (the temperature's), on each of the five instruments, each on a source and
// session of its own: the faulted call fails after its read's timeout, the next gets back in step and
// is right, and so is every call after it. Five sessions (Close and Initialize between them), two lost
// replies each: the session's first recovery, which learns how the instrument answers, and a later one.
// The first right call's time, apart for each; the recovery's lines on the wire against the rules.
void LostReplyOnEachInstrument(Rig& r, Results& out)
{
    for (const zk::test::InstrumentForm& form : zk::test::kInstrumentForms) {
        Rig rig(r.GetLink(), r.GetFace());
        rig.Source().SetAnswerForm(form.form);
        Figures f = Results::Begin(rig, "m", std::string("an instrument with ") + form.what +
                                                 ": the temperature's reply lost, then the calls after it (5 sessions, 2 lost replies each)",
                                   Expect{.rightBy = 1});
        if (!Started(rig, f, out)) continue;
        RecoveryTally recoveries[2] = {RecoveryTally("the session's first lost reply"), RecoveryTally("the second")};
        int reopenFailed = 0;
        for (int session = 0; session < 5; ++session) {
            if (session > 0) reopenFailed += rig.Reopen().verdict != 1;
            for (int fault = 0; fault < 2; ++fault) {
                Run one(rig, f);
                one.Arm("SYST:TEMP?", Fault{.kind = FaultKind::Lost});
                (void)one.Hit(Member::Temperature);
                (void)one.After();
                recoveries[fault].Add(one, rig.Source().Transcript(), "SYST:TEMP?", zk::test::RecoveryLines(form), Format("session %d", session + 1));
            }
        }
        for (const RecoveryTally& tally : recoveries) tally.Report(f);
        ReportCalls(f, Figures{}, reopenFailed);
        out.Add(std::move(f));
    }
}

// Goal n: the caller's direct write right after (i) the caller's query that draws no answer (a header
// the instrument does not know) and a direct read of it that timed out, (ii) a direct read of a healthy
// answer beginning with the instrument's maker and model. Such writes once waited a whole I/O timeout;
// now they drop only what has arrived. Timed: the write, and when its line reached the source; then
// its answer read, and the calls after.
void DirectWriteAfterARead(Rig& r, Results& out)
{
    const std::string text = "Zelkor,3501eY,TEXT 7";
    for (bool timedOut : {true, false}) {
        Figures f = Results::Begin(r, "n", timedOut ? "\"SYST:BOGUS?\" written, its read timed out, then \"SYST:CHAS?\" written (timed) and read"
                                                    : "\"SYST:VERS?\" written, its answer \"" + text + "\" read, then \"SYST:CHAS?\" written "
                                                      "(timed) and read",
                                   Expect{.rightBy = 1, .prompt = true});
        std::vector<double> writes, arrived;
        int writesFailed = 0, notArrived = 0;
        for (int run = 0; run < 10; ++run) {
            Run one(r, f);
            if (timedOut) {
                writesFailed += one.Write("SYST:BOGUS?\n").verdict == 0;
                (void)one.ReadNothing();
            } else {
                one.Arm("SYST:VERS?", Fault{.kind = FaultKind::Replace, .text = text});
                writesFailed += one.Write("SYST:VERS?\n").verdict == 0;
                (void)one.Read(text + "\n");
            }
            const size_t lines = r.Source().Transcript().size();
            const double start = Now();
            const Answer written = one.Write("SYST:CHAS?\n");
            writes.push_back(written.ms);
            writesFailed += written.verdict == 0;
            if (r.Source().WaitForLines(lines + 1, 2 * kTimeoutMs)) arrived.push_back(Now() - start);
            else ++notArrived;
            (void)one.Read("7\n");
            (void)one.After();
        }
        const double slowest = *std::max_element(writes.begin(), writes.end());
        f.notes.push_back(Format("the write: min / median / max %.1f / %.1f / %.1f ms (goal: within 10 ms; such writes once waited "
                                 "the I/O timeout, %ld ms)", *std::min_element(writes.begin(), writes.end()), Median(writes), slowest,
                                 kTimeoutMs));
        if (!arrived.empty())
            f.notes.push_back(Format("its line at the source after: min / median / max %.1f / %.1f / %.1f ms",
                                     *std::min_element(arrived.begin(), arrived.end()), Median(arrived),
                                     *std::max_element(arrived.begin(), arrived.end())));
        if (slowest > 10) f.misses.push_back(Format("a write took %.1f ms, OVER 10 ms", slowest));
        if (notArrived) f.misses.push_back(Format("%d lines NEVER REACHED THE SOURCE", notArrived));
        if (writesFailed) f.misses.push_back(Format("%d direct writes FAILED", writesFailed));
        out.Add(std::move(f));
    }
}

// Goal o: the instrument changes how it answers mid-session (testsupport/answer_forms.h: each way
// between joining the numbers and not), each change on a source and session of its own. Each of 5
// sessions first learns the instrument (a lost reply and its recovery, not counted in the row), then
// the source changes its form and loses a reply, and then another. After a change to a form that does
// not join, each recovery sends the sync query and "*IDN?", the first ending at its deadline (3 I/O
// timeouts) where the instrument joined before; after a change to one that joins, the first sends
// "*IDN?" right behind the sync query and ends at the sync line, and the next sends the sync query alone.
void FormChangeMidSession(Rig& r, Results& out)
{
    for (const zk::test::FormChange& change : zk::test::kFormChanges) {
        const zk::test::InstrumentForm& from = zk::test::FormOf(change.from);
        const zk::test::InstrumentForm& to = zk::test::FormOf(change.to);
        Rig rig(r.GetLink(), r.GetFace());
        rig.Source().SetAnswerForm(from.form);
        Figures f = Results::Begin(rig, "o", std::string("from ") + from.what + " to " + to.what +
                                                 ": a lost reply once the session has learned the instrument, then another (5 sessions)",
                                   Expect{.rightBy = 1});
        if (!Started(rig, f, out)) continue;
        Figures learning = Results::Begin(rig, "o", "learning");
        RecoveryTally recoveries[2] = {RecoveryTally("the first lost reply after the change"), RecoveryTally("the next")};
        int reopenFailed = 0;
        for (int session = 0; session < 5; ++session) {
            if (session > 0) {
                rig.Source().SetAnswerForm(from.form);
                reopenFailed += rig.Reopen().verdict != 1;
            }
            {
                Run learn(rig, learning);
                learn.Arm("SYST:TEMP?", Fault{.kind = FaultKind::Lost});
                (void)learn.Hit(Member::Temperature);
                (void)learn.After();
            }
            rig.Source().SetAnswerForm(to.form);
            for (int fault = 0; fault < 2; ++fault) {
                Run one(rig, f);
                one.Arm("SYST:TEMP?", Fault{.kind = FaultKind::Lost});
                (void)one.Hit(Member::Temperature);
                (void)one.After();
                recoveries[fault].Add(one, rig.Source().Transcript(), "SYST:TEMP?",
                                      zk::test::RecoveryLines(to, fault == 0 ? !from.joins : !to.joins), Format("session %d", session + 1));
            }
        }
        for (const RecoveryTally& tally : recoveries) tally.Report(f);
        ReportCalls(f, learning, reopenFailed);
        out.Add(std::move(f));
    }
}

// Goal p: an instrument that joins the numbers (by ";" and by ","), taken for one that answers with its
// identity alone: a lost reply, then the answers to the next two recoveries' sync queries lost (the
// first recovery hears nothing and fails; the second asks "*IDN?" right behind its sync query and ends
// in step at its deadline on that answer). That setting up is not counted in the row. Then a lost
// reply, and another: the first recovery sends the sync query and "*IDN?" and ends at the sync line,
// the next sends the sync query alone. Or, as at a power cycle, the instrument's identity line on its
// own at 1.2 s while the temperature's reply is 1.5 s late, both during the next call's recovery (the
// sync query and "*IDN?"): the calls after begin with the SCPI version, which would take any late line
// for its value. 5 sessions each.
void TakenForIdentityAlone(Rig& r, Results& out)
{
    const size_t version = static_cast<size_t>(std::find(std::begin(kRound), std::end(kRound), Member::ScpiVersion) - std::begin(kRound));
    for (const zk::test::TakenAloneCase& c : zk::test::kTakenAloneCases) {
        const zk::test::InstrumentForm& form = zk::test::FormOf(c.form);
        const bool lostReply = c.then == zk::test::AfterTakenAlone::ALostReply;
        Rig rig(r.GetLink(), r.GetFace());
        rig.Source().SetAnswerForm(form.form);
        Figures f = Results::Begin(rig, "p", std::string("an instrument with ") + form.what +
                                                 " taken for one that answers its identity alone; then " +
                                                 (lostReply ? "a lost reply, and another"
                                                            : "its identity line on its own at 1.2 s while the temperature's reply is 1.5 s late") +
                                                 " (5 sessions)",
                                   Expect{.rightBy = 1});
        if (!Started(rig, f, out)) continue;
        Figures taking = Results::Begin(rig, "p", "taking");
        RecoveryTally recoveries[2] = {RecoveryTally(lostReply ? "the first lost reply after" : "the late reply"), RecoveryTally("the next")};
        const std::string sync = zk::test::RecoveryLines(form).front();
        const std::vector<std::string> takingWire = {"SYST:TEMP?", sync, sync + ";*ESE?", "*IDN?", "SYST:CHAS?"};
        int taken = 0, reopenFailed = 0;
        for (int session = 0; session < 5; ++session) {
            if (session > 0) reopenFailed += rig.Reopen().verdict != 1;
            {
                Run take(rig, taking);
                take.Arm("SYST:TEMP?", Fault{.kind = FaultKind::Lost});
                take.Arm("*IDN?", Fault{.kind = FaultKind::Lost, .times = 2});
                (void)take.Hit(Member::Temperature);
                (void)take.Hit(Member::ChassisCount);  // its recovery hears nothing
                taken += take.One(Member::ChassisCount).verdict == 1 && rig.Source().Transcript() == takingWire;
            }
            for (int fault = 0; fault < (lostReply ? 2 : 1); ++fault) {
                Run one(rig, f);
                if (lostReply) {
                    one.Arm("SYST:TEMP?", Fault{.kind = FaultKind::Lost});
                } else {
                    one.Arm("SYST:TEMP?", Fault{.kind = FaultKind::LineWhileLate, .text = kIdentity, .ms = 1500, .restMs = 1200});
                }
                (void)one.Hit(Member::Temperature);
                (void)one.After(0, 0, lostReply ? 0 : version);
                recoveries[fault].Add(one, rig.Source().Transcript(), "SYST:TEMP?", zk::test::RecoveryLines(form, fault == 0),
                                      Format("session %d", session + 1));
            }
        }
        f.notes.push_back(Format("taken for one that answers its identity alone (the third call right, on the lines %s): %d/5",
                                 Joined(takingWire).c_str(), taken));
        if (taken != 5) f.misses.push_back(Format("TAKEN FOR ONE THAT ANSWERS ITS IDENTITY ALONE ONLY %d/5", taken));
        recoveries[0].Report(f);
        if (lostReply) recoveries[1].Report(f);
        ReportCalls(f, taking, reopenFailed);
        out.Add(std::move(f));
    }
}

// Goal q: the three faults a test engineer found from outside, at the I/O timeouts 300 and 1000 ms, 5
// runs each, each run on a session of its own (testsupport/reply_scenarios.h has them as tests):
//   q1 an instrument that sends each answer on a line of its own, learned (a lost reply and its
//      recovery first, not counted); a lost reply; the next recovery's answers six I/O timeouts late,
//      together with the one after's a few ms either side of that one's deadline;
//   q2 one that joins the numbers; a lost reply; the recovery's answer nine I/O timeouts late, two
//      attempts failing; the caller's "MEAS:SCAL:FREQ?" written and not read, its answer half an I/O
//      timeout behind; the third attempt's sync answer lost;
//   q3 one that joins the numbers; the temperature's reply 1.5 I/O timeouts late and "<identity>;0;0"
//      sent on its own 50 ms after the next call's recovery query (the README's case: the call whose
//      recovery it ends takes the late reply, which the row counts as wrong).
// Per row: wrong values with success (goal 0 for q1 and q2), calls after the fault that failed, the
// first right call's time after the fault, the recovery's lines on the wire, right again within 2 calls
// once the instrument behaves, every call within its bound.
void FoundFromOutside(Rig& r, Results& out)
{
    const char* const kCases[] = {"q1: two recoveries' answers on lines of their own together at the second's deadline",
                                  "q2: an earlier attempt's \"*IDN?\" answer at a recovery's deadline, a caller's answer behind it",
                                  "q3: a line of the recovery's shape on its own while a reply is late (the README's case)"};
    const zk::sim::AnswerForm kForms[] = {zk::sim::AnswerForm::LinePerAnswer, zk::sim::AnswerForm::Semicolon, zk::sim::AnswerForm::Semicolon};
    for (long timeout : {300L, 1000L}) {
        for (int c = 0; c < 3; ++c) {
            const zk::test::InstrumentForm& form = zk::test::FormOf(kForms[c]);
            const std::string sync = zk::test::RecoveryLines(form).front();
            Figures f = Results::Begin(r, "q", Format("%s, IOTimeout %ld ms (5 sessions)", kCases[c], timeout), Expect{.rightBy = 2});
            std::vector<double> firstRight;
            std::vector<std::pair<std::string, int>> wires;
            for (int session = 0; session < 5; ++session) {
                Rig rig(r.GetLink(), r.GetFace());
                rig.Source().SetAnswerForm(form.form);
                if (!Started(rig, f, out)) return;
                if (!rig.SetTimeout(timeout)) {
                    f.misses.push_back("the I/O timeout cannot be set");
                    break;
                }
                if (c == 0) {
                    Figures learning = Results::Begin(rig, "q", "learning");
                    Run learn(rig, learning);
                    learn.Arm("SYST:TEMP?", Fault{.kind = FaultKind::Lost});
                    (void)learn.Hit(Member::Temperature);
                    (void)learn.After();
                    if (learning.wrong || learning.neverRight) f.misses.push_back("LEARNING THE INSTRUMENT WENT WRONG");
                }
                Run one(rig, f);
                const unsigned t = static_cast<unsigned>(timeout);
                double behaves = 0;
                if (c == 0) {
                    one.Arm("SYST:TEMP?", Fault{.kind = FaultKind::Lost});
                    one.Arm("*IDN?", Fault{.kind = FaultKind::Late, .ms = 6 * t - 15});
                    one.Arm("*IDN?", Fault{.kind = FaultKind::Late, .ms = 0});
                    one.Arm("*IDN?", Fault{.kind = FaultKind::Late, .ms = 40});
                    (void)one.Hit(Member::Temperature);
                    behaves = Now() + 6.0 * t + 100;
                } else if (c == 1) {
                    one.Arm("SYST:TEMP?", Fault{.kind = FaultKind::Lost});
                    one.Arm("*IDN?", Fault{.kind = FaultKind::Late, .ms = 9 * t - 30});
                    one.Arm("*IDN?", Fault{.kind = FaultKind::Late, .ms = 0});
                    one.Arm("*IDN?", Fault{.kind = FaultKind::Late, .ms = 0});
                    one.Arm("*IDN?", Fault{.kind = FaultKind::Lost});
                    one.Arm("MEAS:SCAL:FREQ?", Fault{.kind = FaultKind::Late, .ms = t / 2});
                    (void)one.Hit(Member::Temperature);
                    behaves = Now() + 10.0 * t + 100;
                    for (int attempt = 0; attempt < 2; ++attempt) (void)one.Hit(Member::ChassisCount);  // their answers late
                    (void)one.Write("MEAS:SCAL:FREQ?\n");
                } else {
                    one.Arm("SYST:TEMP?", Fault{.kind = FaultKind::LineWhileLate, .text = std::string(kIdentity) + ";0;0", .ms = t * 3 / 2,
                                                .restMs = t + 50});
                    (void)one.Hit(Member::Temperature);
                    behaves = Now() + 1.5 * t + 100;
                }
                one.BehavesFrom(behaves);
                // The SCPI version first: it takes any message for its value.
                (void)one.After(0, 0, static_cast<size_t>(std::find(std::begin(kRound), std::end(kRound), Member::ScpiVersion) - std::begin(kRound)));
                if (one.FirstRightMs() >= 0) firstRight.push_back(one.FirstRightMs());
                const std::vector<std::string> wire = rig.Source().Transcript();
                std::string lines;
                for (const std::string& line : wire) lines += (lines.empty() ? "" : " | ") + line;
                auto known = std::find_if(wires.begin(), wires.end(), [&](const auto& w) { return w.first == lines; });
                if (known == wires.end()) wires.push_back({lines, 1});
                else ++known->second;
            }
            f.notes.push_back(Format("calls after the fault that failed %d, with another's answer %d; the first right call after the fault %s",
                                     f.failed, f.wrong, Spread(firstRight).c_str()));
            for (const auto& [lines, runs] : wires) f.notes.push_back(Format("the wire (%d of 5): %s", runs, lines.c_str()));
            if (c == 2) {
                // The README's case: its wrong values are reported, not missed.
                f.notes.push_back(Format("the README's cost: %d wrong values in 5 runs", f.wrong));
                f.wrong = 0;
                f.firstWrong.clear();
            }
            out.Add(std::move(f));
        }
    }
}

// Goal h1: garbage, then the recovery's answer 3.5 s late (its attempt gives up) and the next
// attempt's late too. The first answer brings the next attempt back in step; the second, which the
// instrument sends before it reads on, holds up that call's own query past its read's time (1.6 s),
// or comes after that read gave up (2.5 s), with the next query's reply 0.3 s late on top or not.
// Two calls may fail.
void RecoveryAnswersLate(Rig& r, Results& out)
{
    const struct {
        unsigned secondMs, queryLateMs;
    } cases[] = {{1600, 0}, {2500, 0}, {2500, 300}};
    for (const auto& c : cases) {
        Figures f = Results::Begin(r, "h1", "garbage, the recovery's answers 3.5 s then " + Seconds(c.secondMs) + " late" +
                                                (c.queryLateMs ? ", the next temperature's reply 0.3 s late" : ""),
                                   Expect{.rightBy = 3});
        for (int run = 0; run < 5; ++run) {
            Run one(r, f);
            one.Arm("*IDN?", Fault{.kind = FaultKind::Late, .ms = 3500});
            one.Arm("*IDN?", Fault{.kind = FaultKind::Late, .ms = c.secondMs});
            (void)one.PutOutOfStep();
            if (c.queryLateMs) one.Arm("SYST:TEMP?", Fault{.kind = FaultKind::Late, .ms = c.queryLateMs});
            (void)one.After();
        }
        out.Add(std::move(f));
    }
}

// Goal h2: garbage, then the instrument's identity line sent on its own as the recovery's query
// arrives, the sync answer 0.5 s later: the line answers nothing, the sync answer brings the session
// back.
void IdentityLineDuringRecovery(Rig& r, Results& out)
{
    Figures f = Results::Begin(r, "h2", "garbage, the identity line sent on its own as the recovery's query arrives, its answer 0.5 s later");
    for (int run = 0; run < 10; ++run) {
        Run one(r, f);
        one.Arm("*IDN?", Fault{.kind = FaultKind::LineFirst, .text = kIdentity, .ms = kTimeoutMs / 2});
        (void)one.PutOutOfStep();
        (void)one.After();
    }
    out.Add(std::move(f));
}

// Goal h3: the caller's "*IDN?" never read, its answer late; identity answers are never waited for,
// so the next query goes at once and its answer may come after its read gave up.
void CallersUnreadIdentity(Rig& r, Results& out)
{
    const struct {
        unsigned callerLateMs, recoveryLateMs, replyDelayMs;
    } cases[] = {{1200, 1500, 0}, {1200, 1500, 10}, {2500, 0, 10}};
    for (const auto& c : cases) {
        std::string what = "the caller's \"*IDN?\" never read, answered " + Seconds(c.callerLateMs) + " late";
        if (c.recoveryLateMs) what += " (a recovery's " + Seconds(c.recoveryLateMs) + ")";
        if (c.replyDelayMs) what += ", every reply 10 ms late";
        Figures f = Results::Begin(r, "h3", what + ", then 10 calls at least");
        int writesFailed = 0;
        for (int run = 0; run < 10; ++run) {
            Run one(r, f);
            r.Source().SetReplyDelay(c.replyDelayMs);
            one.Arm("*IDN?", Fault{.kind = FaultKind::Late, .ms = c.callerLateMs});
            if (c.recoveryLateMs) one.Arm("*IDN?", Fault{.kind = FaultKind::Late, .ms = c.recoveryLateMs});
            writesFailed += one.Write("*IDN?\n").verdict == 0;
            (void)one.After(10);
        }
        if (writesFailed) f.notes.push_back(Format("direct writes failed %d", writesFailed));
        if (c.recoveryLateMs) f.notes.push_back("the fault on the recovery's answer is served only when a call recovers");
        out.Add(std::move(f));
    }
}

// Goal h4: garbage, the recovery's answer 4.5 s late (its attempt gives up), then the caller's query
// and read while that answer is on its way. The instrument answers the caller after it: the caller's
// first read may time out, giving its line up, and is then read again once (a read with no line of
// its own takes the ordinary message nobody else reads: the late answer); neither gets the identity
// or the sync line.
void DirectReadWhileRecoveryAnswerIsLate(Rig& r, Results& out)
{
    Figures f = Results::Begin(r, "h4", "garbage, the recovery's answer 4.5 s late (its call fails), then the caller's "
                                        "\"SYST:CHAS?\" written and read (again once when the read timed out)");
    int timedOut = 0, writesFailed = 0;
    for (int run = 0; run < 10; ++run) {
        Run one(r, f);
        one.Arm("*IDN?", Fault{.kind = FaultKind::Late, .ms = 4500});
        (void)one.PutOutOfStep();
        (void)one.Hit(Member::ChassisCount);
        writesFailed += one.Write("SYST:CHAS?\n").verdict == 0;
        if (one.Read("7\n").verdict == 0) {
            ++timedOut;
            (void)one.Read("7\n");
        }
        (void)one.After();
    }
    f.notes.push_back(Format("first direct reads that failed (the instrument busy with the late answer): %d/10", timedOut));
    if (writesFailed) f.notes.push_back(Format("direct writes failed %d", writesFailed));
    out.Add(std::move(f));
}

// Goal h5: the instrument's identity text changed after Initialize, then garbage: the recovery knows
// the instrument by maker and model. Each run opens the session on the identity as it was.
void ChangedIdentity(Rig& r, Results& out)
{
    const struct {
        const char* what;
        const char* changed;
    } cases[] = {{"a trailing blank", "Zelkor,3501eY,SN000001,1.00 "}, {"a new firmware field", "Zelkor,3501eY,SN000001,1.01,B7"}};
    for (const auto& c : cases) {
        Figures f = Results::Begin(r, "h5", std::string("the identity changed after Initialize (") + c.what + "), then garbage",
                                   Expect{.rightBy = 3});
        int reopenFailed = 0;
        for (int run = 0; run < 5; ++run) {
            r.Source().SetIdentity(kIdentity);
            reopenFailed += r.Reopen().verdict != 1;
            r.Source().SetIdentity(c.changed);
            Run one(r, f);
            (void)one.PutOutOfStep();
            (void)one.After();
        }
        if (reopenFailed) f.notes.push_back(Format("Initialize failed %d", reopenFailed));
        out.Add(std::move(f));
    }
    r.Source().SetIdentity(kIdentity);
    (void)r.Reopen();
}

// Goal h6: the recovery's answer begins just before its attempt's deadline (2 bytes, the rest 2 s
// later): that call fails at the deadline, the next waits for the rest. Out of step by garbage or
// by a lost reply (its call's read timed out); either way the recovery follows at once, no drop first.
void AnswerBegunAtTheDeadline(Rig& r, Results& out)
{
    for (unsigned atMs : {2700u, 2950u})
        for (bool lostReply : {false, true}) {
            Figures f = Results::Begin(r, "h6", std::string(lostReply ? "the temperature's reply lost" : "garbage") +
                                                    ", the recovery's answer's first 2 bytes " + Format("%.2f s", atMs / 1000.0) +
                                                    " into its attempt, the rest 2 s later");
            for (int run = 0; run < 3; ++run) {
                Run one(r, f);
                if (lostReply) {
                    one.Arm("SYST:TEMP?", Fault{.kind = FaultKind::Lost});
                    (void)one.Hit(Member::Temperature);
                } else {
                    (void)one.PutOutOfStep();
                }
                // The split is taken by the next reply the source sends: the recovery's.
                r.Source().SplitNextReply(2, 2000);
                one.Arm("*IDN?", Fault{.kind = FaultKind::Late, .ms = atMs});
                (void)one.After();
            }
            out.Add(std::move(f));
        }
}

// Goal h7: the chassis count's reply late by 1.2 to 10 timeouts, then calls 10 ms apart. Each call
// that fails while the reply is on its way costs one attempt (its read timed out: no wait-out
// first); once the reply has come, answers are right again within two calls.
void LateReplies(Rig& r, Results& out)
{
    for (double late : {1.2, 1.9, 2.2, 2.5, 5.0, 10.0}) {
        const unsigned ms = static_cast<unsigned>(late * kTimeoutMs);
        Figures f = Results::Begin(r, "h7", Format("the chassis count's reply %.1f timeouts late, then calls 10 ms apart "
                                                   "(right by: counted from the first call after the reply)", late));
        for (int run = 0; run < (late <= 2.5 ? 5 : 2); ++run) {
            Run one(r, f);
            one.Arm("SYST:CHAS?", Fault{.kind = FaultKind::Late, .ms = ms});
            const double start = Now();
            (void)one.Hit(Member::ChassisCount);
            one.BehavesFrom(start + ms);
            (void)one.After(0, 10);
        }
        out.Add(std::move(f));
    }
}

// Goal h8: eight threads on one session, each reading one member (five of the driver, the three
// phases' levels), for 60 s while the source answers the recovery's sync query slowly among garbage, extra
// lines and late replies, one fault at a time. Calls wait for each other, so no call is held to one
// call's bound. The first wrong answer is shown with the faults of its cycle and the one before, and
// what the source received since its cycle began.
void ThreadsInAFaultMix(Rig& r, Results& out)
{
    constexpr double kSeconds = 60;
    Figures f = Results::Begin(r, "h8", "8 threads (5 driver members, 3 phase members) for 60 s, faults one at a time: garbage, "
                                        "an extra line, a reply 1.2 or 2.5 s late, the recovery's answer 1.5 to 3.5 s late",
                               Expect{.rightBy = 0});
    f.bounded = false;
    f.queryBound = static_cast<double>(kQueryBoundTimeouts * kTimeoutMs);
    struct Worker {
        Member member;
        std::atomic<int> calls{0}, failed{0}, wrong{0};
        double slowest = 0;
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
                const Answer got = r.Call(w.member);
                ++w.calls;
                w.slowest = std::max(w.slowest, got.ms);
                if (got.verdict == 0) ++w.failed;
                if (got.verdict >= 0) continue;
                ++w.wrong;
                std::lock_guard guard(cycle.lock);
                if (!cycle.firstWrong.empty()) continue;
                cycle.firstWrong = Format("at %.1f s, %.1f s into its fault cycle: %s; the cycle's faults: %s; the cycle before: %s; "
                                          "the last lines the source got: ", (Now() - start) / 1000, (Now() - cycle.began) / 1000,
                                          got.error.c_str(), cycle.faults.c_str(), cycle.before.c_str());
                const std::vector<std::string> lines = r.Source().Transcript();
                for (size_t n = lines.size() > 40 ? lines.size() - 40 : 0; n < lines.size(); ++n) cycle.firstWrong += lines[n] + " | ";
            }
            CoUninitialize();
        });
    }
    std::mt19937 random(2027);
    const auto pick = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
    int garbage = 0, extra = 0, late = 0, slowIdentity = 0;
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
            r.Source().ArmFault(query, Fault{.kind = FaultKind::Replace, .text = "#!%&/"});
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
        // The session gets out of step after garbage or a late reply: its recovery's sync answer is slow.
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
        f.armed += expected;
        const double due = Now() + 10000;
        while (r.Source().FaultsServed() < before + expected && Now() < due && Now() < end) Sleep(20);
        const size_t servedNow = r.Source().FaultsServed() - before;
        f.served += servedNow;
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
    std::string wrongBy;
    for (Worker& w : workers) {
        f.calls += w.calls;
        f.failed += w.failed;
        f.wrong += w.wrong;
        f.Time(std::string(QueryOf(w.member).name) + " (waiting behind the other threads' calls)", w.slowest, f.queryBound);
        if (w.wrong) wrongBy += std::string(wrongBy.empty() ? "" : ", ") + QueryOf(w.member).name + " " + std::to_string(w.wrong.load());
    }
    f.runs = 1;
    f.notes.push_back(Format("%d calls; faults: %d garbage, %d extra lines, %d late replies, %d slow sync answers",
                             f.calls, garbage, extra, late, slowIdentity));
    if (!wrongBy.empty()) f.notes.push_back("wrong by member: " + wrongBy);
    if (!cycle.firstWrong.empty()) f.firstWrong = cycle.firstWrong;
    out.Add(std::move(f));
}

// The goals in the order each link and face runs them; goal g is the worst ratio of all of them.
struct Goal {
    const char* id;
    const char* title;
    void (*run)(Rig&, Results&);
    bool serialOnly = false;
};
const Goal kGoals[] = {
    {.id = "a", .title = "An identity line on its own while a reply is late, both during the next call's recovery, the reply up to 2 "
                         "timeouts behind (goal: 0 wrong, right again within 2 calls)",
     .run = IdentityLineWhileLate},
    {.id = "b", .title = "A lost answer to the recovery's sync query (goal: 0 wrong, its call fails after its attempt or, the "
                         "instrument announcing itself, is right at it, right again within 2 calls, later recoveries as fast as "
                         "without it)",
     .run = LostIdentityAnswer},
    {.id = "c", .title = "The caller's identity queries with a failed recovery's answer owed (goal: the direct reads get their own "
                         "answers, 0 wrong; the driver's calls right again within 2)",
     .run = CallersIdentityQueries},
    {.id = "d", .title = "A stale reply at a serial Initialize on the same port (goal: 0 of 10 wrong identities)",
     .run = StaleReplyAtInitialize, .serialOnly = true},
    {.id = "e", .title = "An identity of 300 bytes (goal: 0 wrong, right again within 2 calls after garbage)", .run = LongIdentity},
    {.id = "f", .title = "A line cut in the settle after the recovery's answer (goal: 0 wrong, right again within 2 calls)",
     .run = LineCutInTheSettle},
    {.id = "i", .title = "The caller's query that draws no answer, then the caller's \"*IDN?\" (goal: 0 wrong, every direct \"*IDN?\" "
                         "read right and under 0.2 of the I/O timeout, the driver's calls right from the first)",
     .run = CallersUnansweredQuery},
    {.id = "j", .title = "A healthy answer beginning with the instrument's maker and model (goal: 0 wrong, the driver's call fails "
                         "quoting it in under 0.2 of the I/O timeout, the direct read returns it as fast, the calls after right)",
     .run = AnswerLikeTheIdentity},
    {.id = "k", .title = "One lost reply, then the next call (goal: 0 wrong, the next call right and within one I/O timeout and its "
                         "exchange)",
     .run = LostReplyNextCall},
    {.id = "l", .title = "A healthy Initialize, timed (goal: every identity right; figures)", .run = HealthyInitialize},
    {.id = "m", .title = "One lost reply on each of five instruments (goal: only the faulted call fails, 0 wrong, every call within "
                         "its bound, the recovery's lines as the rules have them; the first right call's time)",
     .run = LostReplyOnEachInstrument},
    {.id = "n", .title = "A direct write after a direct read that timed out or took a line beginning with the maker and model "
                         "(goal: the write within 10 ms, 0 wrong)",
     .run = DirectWriteAfterARead},
    {.id = "o", .title = "A change of answer form mid-session, either way (goal: only the faulted calls fail, 0 wrong, every call within "
                         "its bound, the recovery's lines as the rules have them; the first right call's time)",
     .run = FormChangeMidSession},
    {.id = "p", .title = "An instrument that joins the numbers, taken for one that answers its identity alone, then a lost reply or "
                         "its identity line on its own while a reply is late (goal: only the faulted calls fail, 0 wrong, every call "
                         "within its bound, the recovery's lines as the rules have them; the first right call's time)",
     .run = TakenForIdentityAlone},
    {.id = "q", .title = "The faults found from outside at the I/O timeouts 300 and 1000 ms (goal: 0 wrong for q1 and q2, q3 the "
                         "README's cost; right again within 2 calls once the instrument behaves, every call within its bound; the "
                         "first right call's time, the wire)",
     .run = FoundFromOutside},
    {.id = "h1", .title = "The recovery's answers late (goal: 0 wrong, at most 2 failed calls, right again by call 3)",
     .run = RecoveryAnswersLate},
    {.id = "h2", .title = "An identity line during the recovery (goal: 0 wrong, right again within 2 calls)",
     .run = IdentityLineDuringRecovery},
    {.id = "h3", .title = "A caller's unread \"*IDN?\" (goal: 0 wrong, right again within 2 calls)", .run = CallersUnreadIdentity},
    {.id = "h4", .title = "A direct read while the recovery's answer is late (goal: never the identity, 0 wrong, right again within 2 calls)",
     .run = DirectReadWhileRecoveryAnswerIsLate},
    {.id = "h5", .title = "A changed identity text (goal: 0 wrong, at most 2 failed calls)", .run = ChangedIdentity},
    {.id = "h6", .title = "The recovery's answer begun just before its deadline (goal: 0 wrong, right again within 2 calls)",
     .run = AnswerBegunAtTheDeadline},
    {.id = "h7", .title = "A late reply, every call after it timed (goal: 0 wrong, right again within 2 calls once the reply has come)",
     .run = LateReplies},
    {.id = "h8", .title = "Threads in a fault mix (goal: 0 wrong)", .run = ThreadsInAFaultMix},
};

// Which parts run: the arguments name goals ("a", "h" for every h goal, "h3"), faces ("com", "ivic")
// and links ("socket", "serial"); without one of a kind named, all of that kind.
class Selection {
public:
    Selection(int argc, char** argv)
    {
        for (int n = 1; n < argc; ++n) {
            const std::string name = argv[n];
            if (name == "com" || name == "ivic") faces_.insert(name);
            else if (name == "socket" || name == "serial") links_.insert(name);
            else goals_.insert(name);
        }
    }
    bool Goal(const std::string& id) const { return goals_.empty() || goals_.count(id) || goals_.count(id.substr(0, 1)); }
    bool Through(Face face) const { return faces_.empty() || faces_.count(face == Face::Com ? "com" : "ivic"); }
    bool Over(Link link) const { return links_.empty() || links_.count(Name(link)); }

private:
    std::set<std::string> goals_, faces_, links_;
};

// Every chosen goal on one link through one face, on a session of its own.
void RunRig(Link link, Face face, const Selection& chosen, Results& out)
{
    (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        Rig r(link, face);
        const std::string why = r.Start();
        if (!why.empty()) out.Failure(link, face, why);
        for (const Goal& goal : kGoals) {
            if (!why.empty() || !chosen.Goal(goal.id) || (goal.serialOnly && link != Link::Serial)) continue;
            const double start = Now();
            goal.run(r, out);
            std::fprintf(stderr, "[%s %s] goal %s done in %.0f s\n", Name(link), Name(face), goal.id, (Now() - start) / 1000);
        }
    }
    CoUninitialize();
}

} // namespace

int main(int argc, char** argv)
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    const Selection chosen(argc, argv);
    const bool serial = std::getenv("ZK_SERIAL_LINK") != nullptr;
    Results results;
    const double start = Now();
    std::vector<std::thread> rigs;
    for (Link link : {Link::Socket, Link::Serial})
        for (Face face : {Face::Com, Face::C})
            if (chosen.Over(link) && chosen.Through(face) && (link == Link::Socket || serial))
                rigs.emplace_back(RunRig, link, face, std::cref(chosen), std::ref(results));
    for (std::thread& t : rigs) t.join();
    std::printf("Reply sync: IOTimeout %ld ms unless a row says otherwise; a driver's call is bound by %ld timeouts and 50 ms (%ld "
                "and 50 ms to get back in step, its own exchange), %ld where the caller's direct answers may be owed (the drop's wait-out "
                "first), a direct write or read by one, Initialize by %.0f ms (its identity query at the default %ld ms) more "
                "than a healthy one. Columns: wrong answers (direct reads too), failed calls after the fault, the most in one "
                "run, the call by which answers were right again / the goal, the slowest call after the fault in ms and the "
                "largest bound of a driver's call, the worst ratio of a call's time to its bound (faulted calls, direct reads "
                "and writes, Initialize too), the recovery's sync queries received, the other lines asking the identity (a "
                "recovery's \"*IDN?\" alone, the caller's, Initialize's), faults served / armed.\n",
                kTimeoutMs, kQueryBoundTimeouts, kAttemptTimeouts, kCallerOwedBoundTimeouts, kInitializeIdentityBoundMs,
                kInitializeTimeoutMs);
    if (!serial) std::printf("serial port: not measured (run under testsupport/serial_link.py)\n");
    for (const Goal& goal : kGoals) results.Print(goal.id, goal.title);
    results.PrintWorst();
    std::printf("\n%.0f s in all\n", (Now() - start) / 1000);
    CoUninitialize();
    return 0;
}
