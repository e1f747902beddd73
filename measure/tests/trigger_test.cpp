// The trigger interfaces through COM: simulated defaults and round trips, the exact commands and the
// reply words (long forms included), the vocabulary's refusals, the methods and the child getters.
#include "measure/tests/measure_rig.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include "ZelkorACPwr/IZelkorACPwrTrigger.h"
#include "ZelkorACPwr/IZelkorACPwrTriggerAcquisition.h"
#include "ZelkorACPwr/IZelkorACPwrTriggerSynchronous.h"
#include "ZelkorACPwr/IZelkorACPwrTriggerTransient.h"

namespace zk::test::measure_trigger {
namespace {

using Trig = IZelkorACPwrTrigger;
using Tran = IZelkorACPwrTriggerTransient;
using Sync = IZelkorACPwrTriggerSynchronous;
using Acq = IZelkorACPwrTriggerAcquisition;

// Each accessor binds a getter and setter of one interface to the property name the tables share.
// Values pass as doubles, as the State read further down shows, so enumerated, switch and real
// properties can stand in rows of the same type.
const Accessor PhaseSynchronization = Property<&Trig::get_PhaseSynchronization, &Trig::put_PhaseSynchronization>("PhaseSynchronization");
// Has a getter only, so it stands under reads, replies and bad replies, and not under properties,
// whose rows also write a value.
const Accessor State = ReadOnly<&Trig::get_State>("State");
// The acquisition interface has a property of the same name. The text alone does not tell the two
// apart; the member pointers do, so a row must pick the accessor of its own interface or it will
// expect the other system's command.
const Accessor TranContinuous = Property<&Tran::get_InitContinuousEnabled, &Tran::put_InitContinuousEnabled>("InitContinuousEnabled");
const Accessor TranDelay = Property<&Tran::get_Delay, &Tran::put_Delay>("Delay");
const Accessor TranSource = Property<&Tran::get_Source, &Tran::put_Source>("Source");
// A real number rather than a word: it is written as digits, so the refused-value table has no row
// for it.
const Accessor SyncPhase = Property<&Sync::get_Phase, &Sync::put_Phase>("Phase");
// Transient, synchronous and acquisition each have their own Source, with separate enumerations
// and separate reply words. "PHAS" is taken here but refused by TranSource.
const Accessor SyncSource = Property<&Sync::get_Source, &Sync::put_Source>("Source");
const Accessor AcqContinuous = Property<&Acq::get_InitContinuousEnabled, &Acq::put_InitContinuousEnabled>("InitContinuousEnabled");
const Accessor AcqSource = Property<&Acq::get_Source, &Acq::put_Source>("Source");

} // namespace

// Three runners read these tables, so one new row is tested in simulation, on the wire and for
// refusals. A property row pairs a write with a read: putting 0.5 in Delay must send "TRIG:DEL
// 0.5", then the query "TRIG:DEL?" answered by "+1.5E-01" must give 0.15. In each property row the
// expected value differs from the one written, so a getter that handed back the written value
// instead of the reply would fail. The designated initializers must keep the order in which the
// row type declares its fields.
const std::vector<InterfaceTable> kTriggerTables = {
    {.name = "IZelkorACPwrTrigger",
     // The phase synchronization travels as a word on the trigger-count command.
     .properties = {{.property = PhaseSynchronization, .simDefault = ZelkorACPwrPhaseSynchronizationModeOnce,
                     .value = ZelkorACPwrPhaseSynchronizationModeAll, .model = "", .wire = "TRIG:COUN ALL",
                     .query = "TRIG:COUN?", .reply = "NONE\n", .expected = ZelkorACPwrPhaseSynchronizationModeOnce},
                    {.property = PhaseSynchronization, .simDefault = ZelkorACPwrPhaseSynchronizationModeOnce,
                     .value = ZelkorACPwrPhaseSynchronizationModeOnce, .model = "", .wire = "TRIG:COUN NONE",
                     .query = "TRIG:COUN?", .reply = "ALL\n", .expected = ZelkorACPwrPhaseSynchronizationModeAll}},
     .reads = {{.property = State, .simValue = ZelkorACPwrTriggerStateIdle, .query = "TRIG:STAT?", .reply = "WTRIG\n",
                .expected = ZelkorACPwrTriggerStateWaiting}},
     .replies = {{.property = State, .simValue = 0, .query = "TRIG:STAT?", .reply = "IDLE\n", .expected = ZelkorACPwrTriggerStateIdle},
                 {.property = State, .simValue = 0, .query = "TRIG:STAT?", .reply = "ARM\n", .expected = ZelkorACPwrTriggerStateArmed},
                 {.property = State, .simValue = 0, .query = "TRIG:STAT?", .reply = " BUSY\n", .expected = ZelkorACPwrTriggerStateBusy}},
     .methods = {{"Abort", &CallMethod<&Trig::Abort>, "ABOR"}}},
    {.name = "IZelkorACPwrTriggerTransient",
     .properties = {{.property = TranContinuous, .simDefault = VARIANT_FALSE, .value = VARIANT_TRUE, .model = "",
                     .wire = "INIT:CONT:NAME TRAN,1", .query = "INIT:CONT:NAME? TRAN", .reply = "0\n", .expected = VARIANT_FALSE},
                    {.property = TranDelay, .simDefault = 0.0, .value = 0.5, .model = "",
                     .wire = "TRIG:DEL 0.5", .query = "TRIG:DEL?", .reply = "+1.5E-01\n", .expected = 0.15},
                    {.property = TranSource, .simDefault = ZelkorACPwrTransientTriggerSourceBus,
                     .value = ZelkorACPwrTransientTriggerSourceImmediate, .model = "", .wire = "TRIG:SOUR IMM",
                     .query = "TRIG:SOUR?", .reply = "EXTERNAL\n", .expected = ZelkorACPwrTransientTriggerSourceExternal},
                    {.property = TranSource, .simDefault = ZelkorACPwrTransientTriggerSourceBus,
                     .value = ZelkorACPwrTransientTriggerSourceExternal, .model = "", .wire = "TRIG:SOUR EXT",
                     .query = "TRIG:SOUR?", .reply = "IMMEDIATE\n", .expected = ZelkorACPwrTransientTriggerSourceImmediate}},
     .replies = {{.property = TranSource, .simValue = 0, .query = "TRIG:SOUR?", .reply = "EXT\n", .expected = ZelkorACPwrTransientTriggerSourceExternal},
                 {.property = TranSource, .simValue = 0, .query = "TRIG:SOUR?", .reply = "IMM\n", .expected = ZelkorACPwrTransientTriggerSourceImmediate},
                 {.property = TranSource, .simValue = 0, .query = "TRIG:SOUR?", .reply = "BUS\n", .expected = ZelkorACPwrTransientTriggerSourceBus},
                 {.property = TranContinuous, .simValue = 0, .query = "INIT:CONT:NAME? TRAN", .reply = "1\n", .expected = VARIANT_TRUE},
                 {.property = TranContinuous, .simValue = 0, .query = "INIT:CONT:NAME? TRAN", .reply = "OFF\n", .expected = VARIANT_FALSE}},
     .methods = {{"Initiate", &CallMethod<&Tran::Initiate>, "INIT:NAME TRAN"},
                 {"SendSoftwareTrigger", &CallMethod<&Tran::SendSoftwareTrigger>, "TRIG"}}},
    // The one interface whose simulated source is not zero: Phase.
    {.name = "IZelkorACPwrTriggerSynchronous",
     .properties = {{.property = SyncPhase, .simDefault = 0.0, .value = 120.25, .model = "",
                     .wire = "TRIG:SYNC:PHAS 120.25", .query = "TRIG:SYNC:PHAS?", .reply = "-90\n", .expected = -90.0},
                    {.property = SyncSource, .simDefault = ZelkorACPwrSynchronizingTriggerSourcePhase,
                     .value = ZelkorACPwrSynchronizingTriggerSourceImmediate, .model = "", .wire = "TRIG:SYNC:SOUR IMM",
                     .query = "TRIG:SYNC:SOUR?", .reply = "PHASE\n", .expected = ZelkorACPwrSynchronizingTriggerSourcePhase}},
     .replies = {{.property = SyncSource, .simValue = 0, .query = "TRIG:SYNC:SOUR?", .reply = "PHAS\n", .expected = ZelkorACPwrSynchronizingTriggerSourcePhase},
                 {.property = SyncSource, .simValue = 0, .query = "TRIG:SYNC:SOUR?", .reply = "IMMEDIATE\n", .expected = ZelkorACPwrSynchronizingTriggerSourceImmediate},
                 {.property = SyncSource, .simValue = 0, .query = "TRIG:SYNC:SOUR?", .reply = "IMM\n", .expected = ZelkorACPwrSynchronizingTriggerSourceImmediate}}},
    {.name = "IZelkorACPwrTriggerAcquisition",
     // VARIANT_TRUE and 1 are both written "1"; "ON" reads as VARIANT_TRUE (-1), never as 1.
     .properties = {{.property = AcqContinuous, .simDefault = VARIANT_FALSE, .value = 1, .model = "",
                     .wire = "INIT:CONT:NAME ACQ,1", .query = "INIT:CONT:NAME? ACQ", .reply = "ON\n", .expected = VARIANT_TRUE},
                    {.property = AcqContinuous, .simDefault = VARIANT_FALSE, .value = VARIANT_FALSE, .model = "",
                     .wire = "INIT:CONT:NAME ACQ,0", .query = "INIT:CONT:NAME? ACQ", .reply = "1\n", .expected = VARIANT_TRUE},
                    {.property = AcqSource, .simDefault = ZelkorACPwrAcquisitionTriggerSourceBus,
                     .value = ZelkorACPwrAcquisitionTriggerSourceSynchronize, .model = "", .wire = "TRIG:ACQ:SOUR SYNC",
                     .query = "TRIG:ACQ:SOUR?", .reply = "TTLT\n", .expected = ZelkorACPwrAcquisitionTriggerSourceTTL},
                    {.property = AcqSource, .simDefault = ZelkorACPwrAcquisitionTriggerSourceBus,
                     .value = ZelkorACPwrAcquisitionTriggerSourceExternal, .model = "", .wire = "TRIG:ACQ:SOUR EXT",
                     .query = "TRIG:ACQ:SOUR?", .reply = "BUS\n", .expected = ZelkorACPwrAcquisitionTriggerSourceBus}},
     .methods = {{"Initiate", &CallMethod<&Acq::Initiate>, "INIT:NAME ACQ"},
                 {"SendSoftwareTrigger", &CallMethod<&Acq::SendSoftwareTrigger>, "TRIG:ACQ"}}},
};

// Values no vocabulary has a word for, one per enumerated or switch property.
const std::vector<RefusedValueCase> kTriggerRefusedValues = {
    {.property = PhaseSynchronization, .value = 2,
     .description = "ZelkorACPwr: Invalid value '2' for method 'put_PhaseSynchronization', parameter 'nVal'."},
    {.property = TranSource, .value = 7,
     .description = "ZelkorACPwr: Invalid value '7' for method 'put_Source', parameter 'nVal'."},
    {.property = TranContinuous, .value = 2,
     .description = "ZelkorACPwr: Invalid value '2' for method 'put_InitContinuousEnabled', parameter 'nVal'."},
    {.property = SyncSource, .value = -1,
     .description = "ZelkorACPwr: Invalid value '-1' for method 'put_Source', parameter 'nVal'."},
    {.property = AcqContinuous, .value = -2,
     .description = "ZelkorACPwr: Invalid value '-2' for method 'put_InitContinuousEnabled', parameter 'nVal'."},
    {.property = AcqSource, .value = 4,
     .description = "ZelkorACPwr: Invalid value '4' for method 'put_Source', parameter 'nVal'."},
};

// Replies outside the member's own words.
const std::vector<BadReplyCase> kTriggerBadReplies = {
    // The phase synchronization is a word, never the count the command's name suggests.
    {.property = PhaseSynchronization, .reply = "1\n", .hr = kUnexpectedResponse,
     .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value '1' for enum "
                    "'ZelkorACPwrPhaseSynchronizationModeEnum'."},
    {.property = State, .reply = "ARMED\n", .hr = kUnexpectedResponse,
     .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value 'ARMED' for enum "
                    "'ZelkorACPwrTriggerStateEnum'."},
    // A word of another member's table.
    {.property = TranSource, .reply = "PHAS\n", .hr = kUnexpectedResponse,
     .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value 'PHAS' for enum 'ZelkorACPwrTransientTriggerSourceEnum'."},
    // A word longer than every word of the member's table: the long form only the transient source
    // has, and a switch spelled out. Refused as any word the table lacks, shown whole.
    {.property = AcqSource, .reply = "EXTERNAL\n", .hr = kUnexpectedResponse,
     .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value 'EXTERNAL' for enum 'ZelkorACPwrAcquisitionTriggerSourceEnum'."},
    {.property = AcqContinuous, .reply = "TRUE\n", .hr = kUnexpectedResponse,
     .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value 'TRUE' for enum 'VARIANT_BOOL'."},
    {.property = TranDelay, .reply = "NONE\n", .hr = kAnyFailure, .description = nullptr},
};

namespace {

// One instrument serves the Triggers tests and outlives each of them. The TriggerChildren tests
// leave it alone, as they need no exchange with an instrument.
ScriptedInstrument instrument;

// Simulating, the methods send nothing too.
TEST(Triggers, SimulatedDefaultsAndRoundTrips) { RunTables(instrument, kTriggerTables, RunSimulatedTable); }
// Checks the exact text in both directions. For the first row, putting All must send "TRIG:COUN
// ALL"; the read then sends "TRIG:COUN?" and must turn "NONE" into Once. A change to a command or
// response format in trigger.h has to be matched by the wire, query or reply here.
TEST(Triggers, CommandsAndReplies) { RunTables(instrument, kTriggerTables, RunExchangeTable); }
// Uses the same tables, so each listed member is also held to the refusals. The child getters are
// not listed: their rows switch the initialization check off, and they have tests of their own
// below.
TEST(Triggers, RefusedBeforeInitializeAndForNullPointers) { RunTables(instrument, kTriggerTables, RunRefusalTable); }
// The switches take -1, 0 and 1, so 2 and -2 are the nearest numbers outside on either side. The
// expected text names the method without its interface, so all three sources report 'put_Source'
// and only the accessor shows which one is meant.
TEST(Triggers, ValuesWithoutAWord) { RunRefusedValues(instrument, kTriggerRefusedValues); }
// For the word properties both the result code and the full text are fixed, including the
// enumeration's name and the word as it came, without its newline. Delay is read as a number, and
// "NONE" holds none; that row asks only for a failure and gives no text.
TEST(Triggers, RepliesTheyCannotTake) { RunBadReplies(instrument, kTriggerBadReplies); }

// Simulating, the state never leaves Idle: a ramp waiting for Busy to end never waits.
TEST(Triggers, SimulatedStateStaysIdle)
{
    // The first argument asks for simulation, which is what makes the empty list of sent commands
    // at the end the right expectation.
    ComPtr<IUnknown> driver = instrument.Start(true, "");
    // An assertion rather than an expectation: the loop below calls through this pointer, so the
    // test has to end here if there is no driver.
    ASSERT_TRUE(driver);
    // Walking the tables instead of naming the methods brings a newly listed method under this
    // test without a change here. As they stand this makes five calls: Abort, then Initiate and
    // SendSoftwareTrigger for the transient and again for the acquisition system. The synchronous
    // table lists no methods, so its inner loop does not run.
    for (const InterfaceTable& t : kTriggerTables) {
        for (const MethodCase& m : t.methods) {
            // The same driver pointer is passed for methods of different interfaces, so each call
            // has to find its own interface from it.
            EXPECT_EQ(m.call(driver.get()), S_OK) << m.name;
            double state = -1;
            // Read after each single method, not once at the end; otherwise a later call such as
            // Abort could hide a state that an earlier Initiate had changed.
            EXPECT_EQ(State.get(driver.get(), &state), S_OK);
            // Initiate and SendSoftwareTrigger occur in two tables, so the message needs the
            // interface name as well as the method's.
            EXPECT_EQ(state, ZelkorACPwrTriggerStateIdle) << "after " << t.name << "::" << m.name;
        }
    }
    // Taken after the whole loop, so it covers the state reads as well as the methods. The
    // methods' rows use the hook that sends only when not simulating; with the plain sending hook
    // their commands could show up here.
    EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{});
}

TEST(TriggerChildren, HandOutTheSameObjectsInterfaces)
{
    // Each entry pairs a getter with the interface identifier it must answer for. The first three
    // getters start from the trigger interface; the last starts from the driver's root interface
    // and yields the trigger itself, so together they cover the path from the root down to each
    // child.
    RunChildren({
        {"get_Transient", &ChildThrough<&Trig::get_Transient>, &IID_IZelkorACPwrTriggerTransient},
        {"get_Synchronous", &ChildThrough<&Trig::get_Synchronous>, &IID_IZelkorACPwrTriggerSynchronous},
        {"get_Acquisition", &ChildThrough<&Trig::get_Acquisition>, &IID_IZelkorACPwrTriggerAcquisition},
        {"get_Trigger", &ChildThrough<&IZelkorACPwr::get_Trigger>, &IID_IZelkorACPwrTrigger},
    });
}

TEST(TriggerChildren, MembersBehindThemNeedInitialize)
{
    // Initialize is left out on purpose: the test is about which members work without it.
    ComPtr<IUnknown> driver = NewDriver();
    ASSERT_TRUE(driver);
    ComPtr<IZelkorACPwrTrigger> trigger;
    ASSERT_EQ(driver->QueryInterface(IID_IZelkorACPwrTrigger, trigger.put_void()), S_OK);
    ComPtr<IZelkorACPwrTriggerTransient> transient;
    // Must succeed at this point, because the row of get_Transient sets checkInitialized to false.
    // A client can therefore collect the child interfaces first and initialize afterwards.
    ASSERT_EQ(trigger->get_Transient(transient.put()), S_OK);
    // The row of Initiate does not switch the check off, so the refusal comes from the member
    // behind the child and not from fetching the child.
    EXPECT_EQ(transient->Initiate(), kNotInitialized);
    // Waiting is chosen because it differs from Idle, the simulated default. A refused read that
    // still wrote the default would change it and be caught below.
    ZelkorACPwrTriggerStateEnum state = ZelkorACPwrTriggerStateWaiting;
    EXPECT_EQ(trigger->get_State(&state), kNotInitialized);
    EXPECT_EQ(state, ZelkorACPwrTriggerStateWaiting) << "untouched";
}

} // namespace
} // namespace zk::test::measure_trigger
