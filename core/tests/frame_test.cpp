// The member frame on real driver and phase objects (C++ side): descriptors and full names, the
// simulated set/get through the cache, per-node caches, nested calls, the stacks on every way out,
// exceptions at the boundary, and phases kept after Close or after their driver went.
#include "core/driver.h"
#include "module/driver_factory.h"
#include "module/phase_class.h"
#include "base/resource.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include "ZelkorACPwr/IZelkorACPwrCalibration.h"
#include "ZelkorACPwr/IZelkorACPwrDisplay.h"
#include "ZelkorACPwr/IZelkorACPwrInstrument.h"
#include "ZelkorACPwr/IZelkorACPwrOutput.h"
#include "ZelkorACPwr/IZelkorACPwrOutputVoltage.h"
#include "ZelkorACPwr/IZelkorACPwrStatus.h"
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zk::test::core_frame {
namespace {

// Rows of the kind the interface layers write.
const MemberRow kLevelGet = ZK_ROW(IZelkorACPwrOutputVoltage, get_ACLevel, .sim = Sim::CachedRead, .command = "VOLT?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(120.0));
// The get_ and put_ prefixes both drop from the full name, so this row and kLevelGet share one
// cache entry, and a value stored here is what the getter reads back.
const MemberRow kLevelPut = ZK_ROW(IZelkorACPwrOutputVoltage, put_ACLevel, .sim = Sim::CachedWrite, .command = "VOLT %0.15lg",
    .hook = Hook::SendCommand);
// The output is a BSTR that the caller owns and has to free. The tests therefore hand it to a
// UniqueBstr.
const MemberRow kNameGet = ZK_ROW(IZelkorACPwrDisplay, get_Text, .sim = Sim::CachedRead, .command = "DISP:TEXT?",
    .response = "%$Ct", .hook = Hook::QueryCommand, .simDefault = Text("Front Panel"));
const MemberRow kNamePut = ZK_ROW(IZelkorACPwrDisplay, put_Text, .sim = Sim::CachedWrite, .command = "DISP:TEXT %$BQs",
    .hook = Hook::SendCommand);
// The same template with an own hook and no simulation step: formatted in every mode.
const MemberRow kNameOwn = ZK_ROW(IZelkorACPwrDisplay, put_Text, .command = "DISP:TEXT %$BQs");
// The NumPhases tests read the instrument mode through this row after Initialize has stored or
// reset it. The default of three phases differs from the single phase they store, so the two
// sources can be told apart.
const MemberRow kModeGet = ZK_ROW(IZelkorACPwrInstrument, get_Mode, .sim = Sim::CachedRead, .command = "SYST:CONF:NOUT?",
    .response = "%{ZelkorACPwrInstrumentModeEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrInstrumentModeThreePhase));
// Takes the built-in read step instead of the cached one. With nothing set before, it too answers
// with the row's default.
const MemberRow kEnabledGet = ZK_ROW(IZelkorACPwrOutput, get_Enabled, .sim = Sim::BuiltinRead, .command = "OUTP?",
    .response = "%{VARIANT_BOOL}s", .hook = Hook::QueryCommand, .simDefault = Word(VARIANT_TRUE));
// The same full name as kLevelGet, read as a long: must not reinterpret a stored double.
const MemberRow kLevelAsLong = ZK_ROW(IZelkorACPwrOutputVoltage, get_ACLevel, .sim = Sim::CachedRead, .hook = Hook::QueryCommand,
    .simDefault = Word(7));
// A member whose own hook calls another member.
const MemberRow kOuter = ZK_ROW(IZelkorACPwrOutputVoltage, Apply, .params = {In("Value")}, .command = "OUTER %d");
// Run from inside kOuter's hook on the same node, so its formatted command and its call context
// lie on top of the outer member's.
const MemberRow kInner = ZK_ROW(IZelkorACPwrInstrument, put_ActivePhase, .command = "INST:NSEL %d");

// What the own hooks below saw, and what the case under way has them do.
struct HookState {
    // Kept as string copies because the stack entries they come from are popped before the test
    // compares them.
    std::string seenInside, seenAfter, commandInside, commandAfter;
    size_t depthInside = 0;
    // What ReportHook runs. It must be set before the call, since calling an empty std::function
    // throws.
    std::function<HRESULT(CNode&)> report;
} state;

// Notes the name and the stack depth while both members are still running, which is the one moment
// the nested entry can be seen.
HRESULT InnerHook(const HookCall& call, long)
{
    state.seenInside = call.driver.GetCurrentCallContext().fullName;
    state.depthInside = call.driver.CallContexts().Depth();
    return S_OK;
}

// Takes the command before the nested call and looks at both stacks again after it. A nested
// member that left its own entry behind, or wrote over its caller's command, would show in the two
// "after" fields.
HRESULT OuterHook(const HookCall& call, long)
{
    state.commandInside = call.command.c_str();
    // Formats "INST:NSEL 2" on the node that already holds "OUTER 5", so the outer text has to
    // survive underneath it.
    const HRESULT inner = Frame::Member(call.node, kInner, &InnerHook, 2L);
    state.seenAfter = call.driver.GetCurrentCallContext().fullName;
    // Read from the node's stack and not from call.command, because the point is that the top of
    // the stack is the outer command again.
    state.commandAfter = call.node.CommandHead().c_str();
    return inner;
}

// The E_ABORT has to come back unchanged, which shows both that the hook ran and that its result
// is passed on.
HRESULT AbortHook(const HookCall&, long) { return E_ABORT; }
// If this ran, the two text cases would return E_ABORT. The message codes they expect therefore
// also prove that the hook was skipped.
HRESULT AbortNameHook(const HookCall&, BSTR) { return E_ABORT; }
// Leaves by exception, so no return follows. The frame must catch it and hand back the HRESULT it
// carries.
HRESULT ThrowHrHook(const HookCall&, long) { ThrowHr(E_INVALIDARG); }
// A bad_alloc carries no HRESULT of its own; the frame has to turn it into E_OUTOFMEMORY.
HRESULT ThrowBadAllocHook(const HookCall&, long) { throw std::bad_alloc(); }
// Lets every reporting case use the same row and signature, and passes on the node the call ran
// on, be it the driver or a phase.
HRESULT ReportHook(const HookCall& call, long) { return state.report(call.node); }

// The name held in the descriptor and the one MakeFullName builds must agree, so each case is
// checked both ways.
TEST(Descriptor, FullNamesDropOnlyAnExactPropertyPrefix)
{
    // Only a lower-case get_ or put_ at the start is dropped. Get_ACLevel keeps its capital form,
    // Pu is shorter than the prefix and stays whole, and CalibrateCurrent has no prefix to lose.
    struct Case { CallContextEntry entry; const char* expected; } cases[] = {
        {ZK_CALL(IZelkorACPwrOutputVoltage, get_ACLevel), "IZelkorACPwrOutputVoltage.ACLevel"},
        {ZK_CALL(IZelkorACPwrOutputVoltage, put_ACLevel), "IZelkorACPwrOutputVoltage.ACLevel"},
        {ZK_CALL(IZelkorACPwrOutputVoltage, Get_ACLevel), "IZelkorACPwrOutputVoltage.Get_ACLevel"},
        {ZK_CALL(IZelkorACPwrOutputVoltage, Pu), "IZelkorACPwrOutputVoltage.Pu"},
        {ZK_CALL(IZelkorACPwrCalibration, CalibrateCurrent), "IZelkorACPwrCalibration.CalibrateCurrent"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.entry.fullName, c.expected) << c.entry.memberName;
        EXPECT_EQ(MakeFullName(c.entry.interfaceName, c.entry.memberName), c.expected) << c.entry.memberName;
    }
}

// Gives each test its own driver object in the multithreaded apartment. The object exists after
// SetUp but has no phases until the test calls InitSimulated or Initialize.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        ASSERT_HRESULT_SUCCEEDED(CreateDriverObject(nullptr, IID_IZelkorACPwr, iface.put_void()));
        driver = &DriverOf(iface.get());
    }
    void TearDown() override
    {
        // Released before the count is checked and before COM is shut down for the thread. Tests
        // that have already let the driver go leave this empty, and the reset then does nothing.
        iface.reset();
        // The count covers phases as well as the driver, so a reference leaked by either shows
        // here.
        EXPECT_EQ(com::ComModule::Get().LockCount(), 0) << "every object of the test is gone";
        CoUninitialize();
    }
    // Can be called again after Close, with other options if needed. A failed ASSERT in here
    // returns from this helper alone, and the calling test goes on.
    void InitSimulated(const wchar_t* options = L"Simulate=true")
    {
        UniqueBstr resource(SysAllocString(L"GPIB0::5::INSTR"));
        UniqueBstr opts(SysAllocString(options));
        ASSERT_HRESULT_SUCCEEDED(iface->Initialize(resource.get(), VARIANT_FALSE, VARIANT_FALSE, opts.get()));
    }
    // Gives null when there is no tree or the index is past its end. The pointer is borrowed from
    // the tree, so a test that needs the phase after Close has to take a ComPtr to it first.
    ZelkorACPwrOutputPhase* Phase(size_t i)
    {
        auto* list = driver->Children("ZelkorACPwrOutputPhase");
        return list && i < list->size() ? static_cast<ZelkorACPwrOutputPhase*>((*list)[i].get()) : nullptr;
    }
    ComPtr<IZelkorACPwr> iface;
    // A plain view into the object iface owns. Tests that release iface early set this to null as
    // well.
    CDriver* driver = nullptr;
};

TEST_F(FrameTest, TheTreeHasFourPhasesThatAnswerAsTheirDriver)
{
    EXPECT_EQ(driver->ChildCount(), 0u) << "no tree before Initialize";
    // The model is named inside DriverSetup because a simulated driver has no instrument to ask.
    // GetModel on each phase must then return the same text.
    InitSimulated(L"Simulate=true, DriverSetup=Model=951e");
    const char* names[] = {"OUTP1", "OUTP2", "OUTP3", "AllPhases"};
    // Index and phase number agree for the first three. The fourth object has index 3 but stands
    // for all phases, so its phase number is kAllPhases.
    const long phases[] = {0, 1, 2, ZelkorACPwrOutputPhase::kAllPhases};
    // The loop below indexes four phases, so a wrong count has to end the test here.
    ASSERT_EQ(driver->ChildCount(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        ZelkorACPwrOutputPhase* p = Phase(i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Name(), names[i]);
        EXPECT_EQ(p->Index(), static_cast<long>(i));
        EXPECT_EQ(p->Phase(), phases[i]) << names[i];
        EXPECT_TRUE(p->GetSimulateOption()) << names[i];
        EXPECT_EQ(p->GetModel(), "951e") << names[i];
        EXPECT_EQ(p->GetQualifiedName(), std::string("ZelkorACPwrOutputPhase[") + names[i] + "]");
        ComPtr<IUnknown> marshal;
        // The cast picks one of the object's several COM bases, since a bare QueryInterface call
        // would be ambiguous. Finding IMarshal is what shows the free-threaded marshaler.
        EXPECT_HRESULT_SUCCEEDED(static_cast<IIviACPwrOutputPhase*>(p)->QueryInterface(IID_IMarshal, marshal.put_void())) << names[i] << ": free-threaded";
        ComPtr<ISupportErrorInfo> sei;
        ASSERT_HRESULT_SUCCEEDED(static_cast<IIviACPwrOutputPhase*>(p)->QueryInterface(IID_ISupportErrorInfo, sei.put_void()));
        // The five class interfaces report errors; the class information and the rest do not.
        const struct {
            const IID* iid;
            const char* name;
            HRESULT expected;
        } errorInfo[] = {
            {&IID_IIviACPwrOutputPhase, "IIviACPwrOutputPhase", S_OK},
            {&IID_IIviACPwrImpedance, "IIviACPwrImpedance", S_OK},
            {&IID_IIviACPwrCurrentProtection, "IIviACPwrCurrentProtection", S_OK},
            {&IID_IIviACPwrVoltageProtection, "IIviACPwrVoltageProtection", S_OK},
            {&IID_IIviACPwrDCGeneration, "IIviACPwrDCGeneration", S_OK},
            {&IID_IProvideClassInfo, "IProvideClassInfo", S_FALSE},
            {&IID_IProvideClassInfo2, "IProvideClassInfo2", S_FALSE},
            {&IID_ISupportErrorInfo, "ISupportErrorInfo", S_FALSE},
            {&IID_IMarshal, "IMarshal", S_FALSE},
            {&IID_IUnknown, "IUnknown", S_FALSE},
            {&IID_IZelkorACPwr, "IZelkorACPwr", S_FALSE},
        };
        // S_FALSE is a success code too, so the answers are compared exactly; a SUCCEEDED test
        // would accept both.
        for (const auto& e : errorInfo)
            EXPECT_EQ(sei->InterfaceSupportsErrorInfo(*e.iid), e.expected) << names[i] << ": " << e.name;
    }
    // Model tests: exact and case-sensitive.
    EXPECT_TRUE(driver->IsCurrentModel("951e"));
    // Differs from the model in use only by the case of its last letter.
    EXPECT_FALSE(driver->IsCurrentModel("951E"));
    EXPECT_TRUE(driver->IsModelSupported());
    EXPECT_FALSE(CNode::ModelBelongsToFamily("951e", "No Such Family"));

    // Close then Initialize: the same names on new objects.
    ComPtr<IUnknown> old(static_cast<IIviACPwrOutputPhase*>(Phase(0)));
    // The reference in `old` keeps the first phase alive through Close. Its address can therefore
    // not be reused by a new object, and the comparison of pointers below means something.
    ASSERT_HRESULT_SUCCEEDED(iface->Close());
    EXPECT_EQ(driver->ChildCount(), 0u);
    EXPECT_FALSE(driver->IsCurrentModelSupported()) << "not initialized";
    InitSimulated();
    ASSERT_EQ(driver->ChildCount(), 4u);
    // Both sides reach IUnknown through the same interface, so equal pointers would mean the same
    // object.
    EXPECT_NE(static_cast<IUnknown*>(static_cast<IIviACPwrOutputPhase*>(Phase(0))), old.get());
    EXPECT_EQ(Phase(0)->Name(), "OUTP1");
}

// One driver node is used throughout, so each step starts from what the one before it stored.
TEST_F(FrameTest, SimulatedSettersStoreAndGettersReadOrFallBackToTheDefault)
{
    InitSimulated();
    // -1 is neither the default nor a value stored later, so an output left untouched would be
    // noticed.
    double level = -1;
    EXPECT_HRESULT_SUCCEEDED(Frame::Member(*driver, kLevelGet, &level));
    EXPECT_EQ(level, 120.0) << "never set: the row's default";
    EXPECT_HRESULT_SUCCEEDED(Frame::Member(*driver, kLevelPut, 230.5));
    EXPECT_HRESULT_SUCCEEDED(Frame::Member(*driver, kLevelGet, &level));
    EXPECT_EQ(level, 230.5);

    long asLong = -1;
    // The entry under this name holds the double 230.5 at this point. A reader of another type has
    // to treat it as absent and take its own default, 7.
    EXPECT_HRESULT_SUCCEEDED(Frame::Member(*driver, kLevelAsLong, &asLong));
    EXPECT_EQ(asLong, 7) << "an entry of another type is not read as this one";

    BSTR text = nullptr;
    EXPECT_HRESULT_SUCCEEDED(Frame::Member(*driver, kNameGet, &text));
    EXPECT_STREQ(text, L"Front Panel");
    // Takes over the string the getter allocated, so it is freed at the end of the test.
    UniqueBstr first(text);
    UniqueBstr set(SysAllocString(L"Hello"));
    EXPECT_HRESULT_SUCCEEDED(Frame::Member(*driver, kNamePut, set.get()));
    set.reset();   // the cache keeps its own copy
    UniqueBstr read;
    EXPECT_HRESULT_SUCCEEDED(Frame::Member(*driver, kNameGet, read.put()));
    EXPECT_STREQ(read.get(), L"Hello");

    ZelkorACPwrInstrumentModeEnum mode{};
    EXPECT_HRESULT_SUCCEEDED(Frame::Member(*driver, kModeGet, &mode));
    EXPECT_EQ(mode, ZelkorACPwrInstrumentModeThreePhase);
    VARIANT_BOOL enabled = 0;
    EXPECT_HRESULT_SUCCEEDED(Frame::Member(*driver, kEnabledGet, &enabled));
    EXPECT_EQ(enabled, VARIANT_TRUE) << "built-in read";

    // Reset, InvalidateAllAttributes and Cache off bring the defaults back; setters still store.
    ComPtr<IIviDriverOperation> op;
    ASSERT_HRESULT_SUCCEEDED(iface.query_to(IID_IIviDriverOperation, op.put_void()));
    // The entry still holds 230.5 here, so reading 120.0 next shows that switching the cache off
    // dropped it.
    EXPECT_HRESULT_SUCCEEDED(op->put_Cache(VARIANT_FALSE));
    EXPECT_HRESULT_SUCCEEDED(Frame::Member(*driver, kLevelGet, &level));
    EXPECT_EQ(level, 120.0);
    EXPECT_HRESULT_SUCCEEDED(Frame::Member(*driver, kLevelPut, 99.0));
    EXPECT_HRESULT_SUCCEEDED(Frame::Member(*driver, kLevelGet, &level));
    EXPECT_EQ(level, 99.0);
    ComPtr<IIviDriverUtility> util;
    ASSERT_HRESULT_SUCCEEDED(iface.query_to(IID_IIviDriverUtility, util.put_void()));
    // The read just above proved that 99.0 was stored, so the 120.0 that follows can only come
    // from the reset clearing it.
    EXPECT_HRESULT_SUCCEEDED(util->Reset());
    EXPECT_HRESULT_SUCCEEDED(Frame::Member(*driver, kLevelGet, &level));
    EXPECT_EQ(level, 120.0);
}

// The same rows, and so the same full name, run on three nodes. Only the node tells the entries
// apart, and 10.0 may appear on the first phase alone.
TEST_F(FrameTest, EachPhaseCachesOnItsOwnNode)
{
    InitSimulated();
    ASSERT_HRESULT_SUCCEEDED(Frame::Member(*Phase(0), kLevelPut, 10.0));
    double a = 0, b = 0, d = 0;
    EXPECT_HRESULT_SUCCEEDED(Frame::Member(*Phase(0), kLevelGet, &a));
    EXPECT_HRESULT_SUCCEEDED(Frame::Member(*Phase(1), kLevelGet, &b));
    EXPECT_HRESULT_SUCCEEDED(Frame::Member(*driver, kLevelGet, &d));
    EXPECT_EQ(a, 10.0);
    EXPECT_EQ(b, 120.0);
    EXPECT_EQ(d, 120.0);
    // Called on the driver, though the value to be dropped lies on a phase below it.
    driver->InvalidateCacheTree();
    EXPECT_HRESULT_SUCCEEDED(Frame::Member(*Phase(0), kLevelGet, &a));
    EXPECT_EQ(a, 120.0) << "invalidation reaches the phases";
}

TEST_F(FrameTest, NestedCallsSeeTheirOwnContextAndLeaveTheCallersStacks)
{
    InitSimulated();
    // The record is shared by the whole file, so leftovers of an earlier test are cleared first.
    state = {};
    // The 5 fills the template's %d. It gives "OUTER 5", which must read the same before and after
    // the nested call.
    EXPECT_HRESULT_SUCCEEDED(Frame::Member(*driver, kOuter, &OuterHook, 5L));
    EXPECT_EQ(state.commandInside, "OUTER 5");
    EXPECT_EQ(state.seenInside, "IZelkorACPwrInstrument.ActivePhase");
    // Two entries: the outer Apply and the nested ActivePhase.
    EXPECT_EQ(state.depthInside, 2u);
    EXPECT_EQ(state.seenAfter, "IZelkorACPwrOutputVoltage.Apply");
    EXPECT_EQ(state.commandAfter, "OUTER 5");
    // The test pushes nothing itself, so both stacks must be back at zero once the outer call
    // returns.
    EXPECT_EQ(driver->CommandDepth(), 0u);
    EXPECT_EQ(driver->CallContexts().Depth(), 0u);
}

TEST_F(FrameTest, FailuresAndExceptionsLeaveTheStacksAsTheyWere)
{
    InitSimulated();
    // Has a query hook but no simulation step, so even a simulating driver goes on to the session,
    // where none is open.
    static const MemberRow kCondition = ZK_ROW(IZelkorACPwrStatus, get_Condition, .command = "STAT?", .response = "%d",
        .hook = Hook::QueryCommand);
    // Each call is wrapped in a function, so that it runs inside the loop and the stacks and the
    // lock can be checked right after it.
    struct Case { const char* what; HRESULT expected; std::function<HRESULT()> call; } cases[] = {
        {"hook failure", E_ABORT, [&] { return Frame::Member(*driver, kOuter, &AbortHook, 1L); }},
        {"exception with an HRESULT", E_INVALIDARG, [&] { return Frame::Member(*driver, kOuter, &ThrowHrHook, 1L); }},
        {"allocation failure", E_OUTOFMEMORY, [&] { return Frame::Member(*driver, kOuter, &ThrowBadAllocHook, 1L); }},
        {"formatting failure skips the hook", MessageHResult(MSG_INVALID_VALUE),
         [&] {
             // The line break is what the quoted text template refuses. The string is freed when
             // the lambda returns, after the call has finished with it.
             UniqueBstr twoLines(SysAllocString(L"a\nb"));
             return Frame::Member(*driver, kNameOwn, &AbortNameHook, twoLines.get());
         }},
        {"a null text is refused before the template and the hook", MessageHResult(MSG_NULL_POINTER),
         [&] { return Frame::Member(*driver, kNameOwn, &AbortNameHook, static_cast<BSTR>(nullptr)); }},
        {"a query while simulating without a simulation step reaches the missing session", MessageHResult(MSG_NOT_INITIALIZED),
         [&] { long v; return Frame::Member(*driver, kCondition, &v); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.what;
        EXPECT_EQ(driver->CommandDepth(), 0u) << c.what;
        EXPECT_EQ(driver->CallContexts().Depth(), 0u) << c.what;
        EXPECT_TRUE(driver->NodeLock().TryLock()) << c.what;
        // Undoes the successful TryLock; otherwise the node would stay locked for the next case.
        driver->NodeLock().Unlock();
    }
}

// Members that exchange even while simulating find no instrument session: their send and query steps
// fail as the session itself does without a connection, with message 12.
TEST_F(FrameTest, ExchangesWithoutAnOpenSessionReportNotInitialized)
{
    InitSimulated();
    const MemberRow query = ZK_ROW(IZelkorACPwrStatus, get_Condition, .command = "STAT?", .response = "%d", .hook = Hook::QueryCommand);
    const MemberRow send = ZK_ROW(IZelkorACPwrStatus, Preset, .command = "STAT:PRES", .hook = Hook::SendCommand);
    struct Case { const char* what; std::function<HRESULT()> call; const char* member; } cases[] = {
        {"query", [&] { long v = 7; return Frame::Member(*driver, query, &v); }, "get_Condition"},
        {"send", [&] { return Frame::Member(*driver, send); }, "Preset"},
        {"send from a phase", [&] { return Frame::Member(*Phase(1), send); }, "Preset"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), MessageHResult(MSG_NOT_INITIALIZED)) << c.what;
        // GetErrorInfo also clears the thread's error object, so each case reads its own report.
        // With no report it returns S_FALSE and null, hence the ASSERT before the pointer is used.
        IErrorInfo* raw = nullptr;
        ASSERT_EQ(GetErrorInfo(0, &raw), S_OK) << c.what;
        // Attach takes over the reference GetErrorInfo handed out, without adding another.
        ComPtr<IErrorInfo> info = ComPtr<IErrorInfo>::Attach(raw);
        UniqueBstr text;
        info->GetDescription(text.put());
        EXPECT_EQ(AFromBstr(text.get()), "ZelkorACPwr: A connection to the instrument has not been established.") << c.what;
        GUID iid;
        info->GetGUID(&iid);
        EXPECT_TRUE(IsEqualGUID(iid, IID_IZelkorACPwrStatus)) << c.what << ": the running member's interface";
    }
}

TEST_F(FrameTest, APhaseKeptAfterCloseOrAfterItsDriverFailsItsCalls)
{
    InitSimulated();
    ComPtr<IIviACPwrOutputPhase> kept(static_cast<IIviACPwrOutputPhase*>(Phase(1)));
    // Valid as long as `kept` holds its reference, whatever happens to the tree and the driver.
    auto* phase = static_cast<ZelkorACPwrOutputPhase*>(kept.get());
    double v = 0;
    // Shows that the phase works first, so the failures below are due to Close and not to the
    // phase itself.
    EXPECT_HRESULT_SUCCEEDED(Frame::Member(*phase, kLevelGet, &v));

    ASSERT_HRESULT_SUCCEEDED(iface->Close());
    // The object is still alive through `kept`, but it no longer belongs to a driver, and the
    // frame has to say so instead of using the old link.
    EXPECT_EQ(Frame::Member(*phase, kLevelGet, &v), static_cast<HRESULT>(0x8004701D)) << "after Close";
    InitSimulated();
    EXPECT_EQ(Frame::Member(*phase, kLevelGet, &v), static_cast<HRESULT>(0x8004701D)) << "an old phase stays out of the new tree";

    // The driver goes although a client holds one of its phases.
    iface.reset();
    // The object behind this pointer is gone, so the pointer must not be used again.
    driver = nullptr;
    // The count of 1 also shows that a phase does not keep its driver alive.
    EXPECT_EQ(com::ComModule::Get().LockCount(), 1) << "only the kept phase is alive";
    EXPECT_EQ(Frame::Member(*phase, kLevelPut, 1.0), static_cast<HRESULT>(0x8004701D)) << "after the driver went";
    IErrorInfo* raw = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &raw), S_OK);
    ComPtr<IErrorInfo> info = ComPtr<IErrorInfo>::Attach(raw);
    GUID iid;
    info->GetGUID(&iid);
    // The report still names the member's interface, taken from the row, although no driver is
    // left.
    EXPECT_TRUE(IsEqualGUID(iid, IID_IZelkorACPwrOutputVoltage));
    kept.reset();
}

TEST_F(FrameTest, PhaseCallsRaceCloseInitializeAndTheDriversRelease)
{
    InitSimulated();
    std::vector<ComPtr<IIviACPwrOutputPhase>> phases;
    // All references are taken before the first thread starts, and the vector is not changed until
    // they have joined, so the threads can read it without a lock.
    for (size_t i = 0; i < 4; ++i) phases.emplace_back(static_cast<IIviACPwrOutputPhase*>(Phase(i)));
    std::atomic<bool> stop{false};
    // The threads count bad results instead of asserting; the main thread checks the sum after the
    // join.
    std::atomic<int> unexpected{0};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < phases.size(); ++i) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            auto* phase = static_cast<ZelkorACPwrOutputPhase*>(phases[i].get());
            while (!stop.load()) {
                double v = 0;
                // Either the phase still belongs to an initialized tree, or it says it does not.
                const HRESULT put = Frame::Member(*phase, kLevelPut, static_cast<double>(i));
                // A Close can fall between the two calls, so the read may fail although the write
                // before it succeeded.
                const HRESULT get = Frame::Member(*phase, kLevelGet, &v);
                for (HRESULT hr : {put, get})
                    if (hr != S_OK && hr != static_cast<HRESULT>(0x8004701D)) ++unexpected;
                // Thread 2 stores 2.0 and may read 2.0, or 120.0 if its entry was cleared in
                // between. Any other number would have come from another phase's entry or from a
                // half-written value.
                if (get == S_OK && v != static_cast<double>(i) && v != 120.0) ++unexpected;
            }
        });
    }
    // The held phases belong to the first tree. After the first Close their calls keep failing
    // while new trees are built and dropped beside them.
    for (int round = 0; round < 20; ++round) {
        ASSERT_HRESULT_SUCCEEDED(iface->Close());
        InitSimulated();
    }
    // The driver goes while the threads still call its old phases.
    iface.reset();
    driver = nullptr;
    // Leaves the threads some time to call their phases after the driver has gone, which is the
    // part of the race this wait is for.
    Sleep(20);
    stop = true;
    // The counter and the phase references may be touched again only when every thread has ended.
    for (auto& t : threads) t.join();
    EXPECT_EQ(unexpected.load(), 0);
    phases.clear();
}

TEST_F(FrameTest, HooksReportThroughTheirNodeWithTheRunningMember)
{
    InitSimulated();
    // 0.1 must print as '0.1' and not with the digits of its binary value. The detail text follows
    // the message after a line break.
    struct Case { const char* what; HRESULT expected; std::function<HRESULT(CNode&)> report; const char* text; } cases[] = {
        {"double value", static_cast<HRESULT>(0x80047010), [](CNode& n) { return n.ReportInvalidDoubleValue("M", "P", 0.1); },
         "ZelkorACPwr: Invalid value '0.1' for method 'M', parameter 'P'."},
        {"long value", static_cast<HRESULT>(0x80047010), [](CNode& n) { return n.ReportInvalidLongValue("M", "P", -5); },
         "ZelkorACPwr: Invalid value '-5' for method 'M', parameter 'P'."},
        {"with detail", static_cast<HRESULT>(0x8004705E), [](CNode& n) { return n.ReportErrorWithDetail(MSG_ID_QUERY_FAILED, "d"); },
         "ZelkorACPwr: Instrument ID query failed.\r\nd"},
        {"I/O error", static_cast<HRESULT>(0x80044214), [](CNode& n) { return n.ReportIoError(); }, "ZelkorACPwr: I/O error: ."},
    };
    for (const Case& c : cases) {
        // Driver and phase have to give the same code and text, so a report does not depend on
        // which node the member ran on.
        for (CNode* node : {static_cast<CNode*>(driver), static_cast<CNode*>(Phase(2))}) {
            // Set before the call, because ReportHook reads it from the shared record.
            state.report = c.report;
            // The 1 only fills the template's %d; the result comes from the report function.
            EXPECT_EQ(Frame::Member(*node, kOuter, &ReportHook, 1L), c.expected) << c.what;
            IErrorInfo* raw = nullptr;
            ASSERT_EQ(GetErrorInfo(0, &raw), S_OK) << c.what;
            ComPtr<IErrorInfo> info = ComPtr<IErrorInfo>::Attach(raw);
            UniqueBstr text;
            info->GetDescription(text.put());
            EXPECT_EQ(AFromBstr(text.get()), c.text) << c.what;
            GUID iid;
            info->GetGUID(&iid);
            EXPECT_TRUE(IsEqualGUID(iid, IID_IZelkorACPwrOutputVoltage)) << c.what << ": the running member's interface";
        }
    }
}

TEST_F(FrameTest, InitializeWithResetRunsTheResetMemberAfterTheTree)
{
    // NumPhases stores the instrument mode while the tree starts; the reset that follows clears it.
    UniqueBstr resource(SysAllocString(L""));
    UniqueBstr options(SysAllocString(L"Simulate=true, DriverSetup=NumPhases:1"));
    // The third argument asks for the reset. Without it, the same options leave the single-phase
    // mode in place, as the next test shows.
    ASSERT_HRESULT_SUCCEEDED(iface->Initialize(resource.get(), VARIANT_FALSE, VARIANT_TRUE, options.get()));
    ZelkorACPwrInstrumentModeEnum mode{};
    EXPECT_HRESULT_SUCCEEDED(Frame::Member(*driver, kModeGet, &mode));
    EXPECT_EQ(mode, ZelkorACPwrInstrumentModeThreePhase) << "the row's default after the reset";
    EXPECT_EQ(driver->CallContexts().Depth(), 0u);
}

TEST_F(FrameTest, NumPhasesSetsTheInstrumentModeThroughItsMember)
{
    InitSimulated(L"Simulate=true, DriverSetup=NumPhases:1");
    ZelkorACPwrInstrumentModeEnum mode{};
    EXPECT_HRESULT_SUCCEEDED(Frame::Member(*driver, kModeGet, &mode));
    // Not the default of kModeGet, so Initialize must have stored the value under the same full
    // name this row reads.
    EXPECT_EQ(mode, ZelkorACPwrInstrumentModeSinglePhase);
}

TEST_F(FrameTest, EnumWordsThroughTheDriverViewTheStoredWord)
{
    // The write engine asks the driver, which must hand out the stored word itself, not a copy.
    InitSimulated();
    // The same type and value give different words for different members: VARIANT_TRUE is "1" for
    // Enabled but "ALL" for OutputsCoupled. The running member therefore has to be known when a
    // word is looked up.
    struct Case { CallContextEntry call; const char* type; long value; const char* word; } cases[] = {
        {ZK_CALL(IZelkorACPwrOutput, put_Enabled), "VARIANT_BOOL", VARIANT_TRUE, "1"},
        {ZK_CALL(IZelkorACPwrOutput, put_Enabled), "VARIANT_BOOL", VARIANT_FALSE, "0"},
        {ZK_CALL(IZelkorACPwrInstrument, put_OutputsCoupled), "VARIANT_BOOL", VARIANT_TRUE, "ALL"},
        {ZK_CALL(IZelkorACPwrInstrument, put_OutputsCoupled), "VARIANT_BOOL", VARIANT_FALSE, "NONE"},
    };
    for (const Case& c : cases) {
        // Stands in for a running member. The entry is passed by pointer and lives in the array
        // until after the Pop.
        driver->CallContexts().Push(&c.call);
        CStrA copied;
        EXPECT_EQ(driver->FormatEnum(c.type, c.value, copied), S_OK) << c.call.fullName << " " << c.value;
        CStrA holder;
        // Read again after the Pop, so the view must refer to the stored word and not to anything
        // tied to the call.
        std::string_view viewed;
        EXPECT_EQ(driver->FormatEnumWord(c.type, c.value, holder, viewed), S_OK) << c.call.fullName << " " << c.value;
        driver->CallContexts().Pop();
        EXPECT_EQ(copied, c.word) << c.call.fullName << " " << c.value;
        EXPECT_EQ(viewed, c.word) << c.call.fullName << " " << c.value;
        EXPECT_TRUE(holder.empty()) << c.call.fullName << " " << c.value << ": copied into the holder";
    }
}

} // namespace
} // namespace zk::test::core_frame
