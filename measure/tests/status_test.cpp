// The status register interfaces through COM: the enable registers' simulated values and exchanges,
// the condition and event registers' reads, the frame's refusals and the child getters.
#include "measure/tests/measure_rig.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include "ZelkorACPwr/IZelkorACPwrStatus.h"
#include "ZelkorACPwr/IZelkorACPwrStatusOperation.h"
#include "ZelkorACPwr/IZelkorACPwrStatusQuestionable.h"
#include "ZelkorACPwr/IZelkorACPwrStatusQuestionablePhaseSpecific.h"
#include "ZelkorACPwr/IZelkorACPwrStatusStandardEvent.h"
#include "ZelkorACPwr/IZelkorACPwrStatusStatusByte.h"

namespace zk::test::measure_status {
namespace {

using Oper = IZelkorACPwrStatusOperation;
using Ques = IZelkorACPwrStatusQuestionable;
using Summary = IZelkorACPwrStatusQuestionablePhaseSpecific;
using Esr = IZelkorACPwrStatusStandardEvent;
using Stb = IZelkorACPwrStatusStatusByte;

// The five accessors share the name "EnableRegister" and differ only in the interface their member
// pointers belong to, so a failure has to be told apart by the table's name or the register's
// label. They take the driver's IUnknown and find their interface from it. The tables are built
// from them and must stay below, since initialization within a file follows the order of
// definition.
const Accessor OperEnable = Property<&Oper::get_EnableRegister, &Oper::put_EnableRegister>("EnableRegister");
const Accessor QuesEnable = Property<&Ques::get_EnableRegister, &Ques::put_EnableRegister>("EnableRegister");
const Accessor SummaryEnable = Property<&Summary::get_EnableRegister, &Summary::put_EnableRegister>("EnableRegister");
const Accessor EsrEnable = Property<&Esr::get_EnableRegister, &Esr::put_EnableRegister>("EnableRegister");
const Accessor StbEnable = Property<&Stb::get_EnableRegister, &Stb::put_EnableRegister>("EnableRegister");

} // namespace

// Each enable register has a table of its own: the property's name is the same on all five.
const std::vector<InterfaceTable> kStatusTables = {
    {.name = "IZelkorACPwrStatusOperation",
     .properties = {{.property = OperEnable, .simDefault = 0, .value = 512, .model = "",
                 .wire = "STAT:OPER:ENAB 512", .query = "STAT:OPER:ENAB?", .reply = "1024\n", .expected = 1024}},
     .reads = {{.property = ReadOnly<&Oper::get_ConditionRegister>("ConditionRegister"), .simValue = 0,
                .query = "STAT:OPER:COND?", .reply = "32\n", .expected = 32},
               {.property = ReadOnly<&Oper::get_EventRegister>("EventRegister"), .simValue = 0,
                .query = "STAT:OPER?", .reply = "+256\n", .expected = 256}}},
    {.name = "IZelkorACPwrStatusQuestionable",
     .properties = {{.property = QuesEnable, .simDefault = 0, .value = 32767, .model = "",
                 .wire = "STAT:QUES:ENAB 32767", .query = "STAT:QUES:ENAB?", .reply = "8192\n", .expected = 8192}},
     .reads = {{.property = ReadOnly<&Ques::get_ConditionRegister>("ConditionRegister"), .simValue = 0,
                .query = "STAT:QUES:COND?", .reply = "8192\n", .expected = 8192},
               {.property = ReadOnly<&Ques::get_EventRegister>("EventRegister"), .simValue = 0,
                .query = "STAT:QUES?", .reply = "0\n", .expected = 0}}},
    // Bits 0 and 1 of the summary are the selected output's tripped voltage and current protections.
    {.name = "IZelkorACPwrStatusQuestionablePhaseSpecific",
     .properties = {{.property = SummaryEnable, .simDefault = 0, .value = 3, .model = "",
                 .wire = "STAT:QUES:INST:ISUM:ENAB 3", .query = "STAT:QUES:INST:ISUM:ENAB?", .reply = "2\n", .expected = 2}},
     .reads = {{.property = ReadOnly<&Summary::get_ConditionRegister>("ConditionRegister"), .simValue = 0,
                .query = "STAT:QUES:INST:ISUM:COND?", .reply = "3\n", .expected = 3},
               {.property = ReadOnly<&Summary::get_EventRegister>("EventRegister"), .simValue = 0,
                .query = "STAT:QUES:INST:ISUM?", .reply = "1\n", .expected = 1}}},
    {.name = "IZelkorACPwrStatusStandardEvent",
     .properties = {{.property = EsrEnable, .simDefault = 0, .value = 40, .model = "",
                 .wire = "*ESE 40", .query = "*ESE?", .reply = "60\n", .expected = 60}},
     .reads = {{.property = ReadOnly<&Esr::get_EventRegister>("EventRegister"), .simValue = 0,
                .query = "*ESR?", .reply = "33\n", .expected = 33}}},
    // The driver checks no range and no width: -1 goes out as it is.
    {.name = "IZelkorACPwrStatusStatusByte",
     .properties = {{.property = StbEnable, .simDefault = 0, .value = -1, .model = "",
                 .wire = "*SRE -1", .query = "*SRE?", .reply = "191\n", .expected = 191}},
     .reads = {{.property = ReadOnly<&Stb::get_ConditionRegister>("ConditionRegister"), .simValue = 0,
                .query = "*STB?", .reply = "68\n", .expected = 68}}},
};

// Values the simulated source keeps as they are (its standard event and service request enables
// are 8 bits wide, the service request enable without bit 6).
const std::vector<RegisterValue> kEnableRegisters = {
    {.label = "operation", .property = OperEnable, .value = 512},
    {.label = "questionable", .property = QuesEnable, .value = 8192},
    {.label = "questionable summary", .property = SummaryEnable, .value = 3},
    {.label = "standard event", .property = EsrEnable, .value = 40},
    {.label = "status byte", .property = StbEnable, .value = 48},
};

namespace {

// One instrument serves the tests below that take one, whereas the socket tests create theirs anew
// each time. A test must therefore start its own driver from it and not count on what an earlier
// test left behind.
ScriptedInstrument instrument;

// Simulating, the enable registers read back what was set and 0 after a reset; the condition and
// event registers always read 0.
TEST(StatusRegisters, SimulatedValues) { RunTables(instrument, kStatusTables, RunSimulatedTable); }
// The socket tests run these same rows through RunExchangeTable against the simulated source. A
// row that is changed or added has to hold in both places, both for the command sent and for the
// value read from the reply.
TEST(StatusRegisters, CommandsAndReplies) { RunTables(instrument, kStatusTables, RunExchangeTable); }
TEST(StatusRegisters, RefusedBeforeInitializeAndForNullPointers) { RunTables(instrument, kStatusTables, RunRefusalTable); }

// The five values, 512, 8192, 3, 40 and 48, all differ, so two properties sharing one stored value
// would show up as a wrong reading. The socket tests use the same list for the source's own
// registers, so a new value must also fit the width the source keeps.
TEST(StatusRegisters, EachEnableRegisterIsItsOwn)
{
    RunIndependentRegisters(instrument, true, kEnableRegisters);
}

// The same driver object is closed and initialized again, so the zeros must come from the driver
// dropping its simulated values and not from a new object starting empty.
TEST(StatusRegisters, SimulatedEnablesReadZeroAfterCloseAndANewInitialize)
{
    ComPtr<IUnknown> driver = instrument.Start(true, "");
    ASSERT_TRUE(driver);
    // Every register is first given a value other than zero. A put that failed unnoticed would
    // leave a zero that proves nothing later, hence the assertion.
    for (const RegisterValue& r : kEnableRegisters) ASSERT_EQ(r.property.put(driver.get(), r.value), S_OK) << r.label;
    ComPtr<IZelkorACPwr> root;
    // Close belongs to the root interface, which is reached from the same object by
    // QueryInterface. The enable registers are not touched between here and the reading.
    ASSERT_EQ(driver->QueryInterface(IID_IZelkorACPwr, root.put_void()), S_OK);
    ASSERT_EQ(root->Close(), S_OK);
    ASSERT_EQ(InitializeDriver(driver.get(), "Simulate=true"), S_OK);
    for (const RegisterValue& r : kEnableRegisters) {
        // Starting at -1 makes sure that a zero was written by the getter and is not the
        // variable's own initial value.
        double v = -1;
        EXPECT_EQ(r.property.get(driver.get(), &v), S_OK) << r.label;
        EXPECT_EQ(v, 0) << r.label;
    }
}

// The three replies fail as integers in different ways: a word, an empty line, and 99999999999,
// which is all digits but exceeds 2147483647, the largest value of the 32-bit long on Windows. The
// last must be a failure and not a truncated register value. Both reads and the getter of a
// writable register are covered.
TEST(StatusRegisters, RepliesThatAreNoInteger)
{
    const Accessor condition = ReadOnly<&Oper::get_ConditionRegister>("ConditionRegister");
    const Accessor event = ReadOnly<&Esr::get_EventRegister>("EventRegister");
    RunBadReplies(instrument, {
        {.property = condition, .reply = "ON\n", .hr = kAnyFailure, .description = nullptr},
        {.property = event, .reply = "\n", .hr = kAnyFailure, .description = nullptr},
        {.property = StbEnable, .reply = "99999999999\n", .hr = kAnyFailure, .description = nullptr},
    });
}

// Each row pairs a getter with the identifier of the interface it must hand out. The getters sit
// on three levels: get_Status on the root, four on IZelkorACPwrStatus, and get_PhaseSpecific on
// the questionable interface and not on the status one. ChildThrough gives these different
// signatures one common form, so a further child needs only its row.
TEST(StatusChildren, HandOutTheSameObjectsInterfaces)
{
    RunChildren({
        {"get_Operation", &ChildThrough<&IZelkorACPwrStatus::get_Operation>, &IID_IZelkorACPwrStatusOperation},
        {"get_Questionable", &ChildThrough<&IZelkorACPwrStatus::get_Questionable>, &IID_IZelkorACPwrStatusQuestionable},
        {"get_StandardEvent", &ChildThrough<&IZelkorACPwrStatus::get_StandardEvent>, &IID_IZelkorACPwrStatusStandardEvent},
        {"get_StatusByte", &ChildThrough<&IZelkorACPwrStatus::get_StatusByte>, &IID_IZelkorACPwrStatusStatusByte},
        {"get_PhaseSpecific", &ChildThrough<&Ques::get_PhaseSpecific>, &IID_IZelkorACPwrStatusQuestionablePhaseSpecific},
        {"get_Status", &ChildThrough<&IZelkorACPwr::get_Status>, &IID_IZelkorACPwrStatus},
    });
}

// An interface handed out before Initialize still refuses its registers until then.
TEST(StatusChildren, RegistersBehindThemNeedInitialize)
{
    // The shared instrument would hand out a driver that is already started, so this test creates
    // one that has never been initialized.
    ComPtr<IUnknown> driver = NewDriver();
    ASSERT_TRUE(driver);
    ComPtr<IZelkorACPwrStatus> status;
    ASSERT_EQ(driver->QueryInterface(IID_IZelkorACPwrStatus, status.put_void()), S_OK);
    ComPtr<IZelkorACPwrStatusOperation> operation;
    // Navigation has to succeed here: the getter needs no session, and only the register access
    // behind it is refused.
    ASSERT_EQ(status->get_Operation(operation.put()), S_OK);
    long value = 9;
    EXPECT_EQ(operation->get_ConditionRegister(&value), kNotInitialized);
    // The refusal for the missing Initialize comes before the output is written, so the caller's 9
    // survives. This differs from Fetch and Measure, which set their output to zero when they
    // refuse a measurement value.
    EXPECT_EQ(value, 9) << "untouched";
}

} // namespace
} // namespace zk::test::measure_status
