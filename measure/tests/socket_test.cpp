// The status and trigger tables again, end to end: the driver's own exchange steps over the I/O
// session to the simulated source on a loopback socket, the commands checked in the source's
// transcript. Then what the source itself keeps behind these members: its enable registers, the
// questionable summary of each output, the status byte, the standard event register under the
// instrument-status poll, the transient system's states and its long reply words.
#include "measure/tests/measure_rig.h"
#include "ZelkorACPwr/IZelkorACPwrStatusOperation.h"
#include "ZelkorACPwr/IZelkorACPwrStatusQuestionable.h"
#include "ZelkorACPwr/IZelkorACPwrStatusQuestionablePhaseSpecific.h"
#include "ZelkorACPwr/IZelkorACPwrStatusStandardEvent.h"
#include "ZelkorACPwr/IZelkorACPwrStatusStatusByte.h"
#include "ZelkorACPwr/IZelkorACPwrTrigger.h"
#include "ZelkorACPwr/IZelkorACPwrTriggerSynchronous.h"
#include "ZelkorACPwr/IZelkorACPwrTriggerTransient.h"

namespace zk::test::measure_socket {
namespace {

using Strings = std::vector<std::string>;

template <class I>
ComPtr<I> As(IUnknown* driver)
{
    ComPtr<I> i;
    EXPECT_EQ(driver->QueryInterface(__uuidof(I), i.put_void()), S_OK);
    return i;
}

// One test per interface table, each with a source of its own.
class TablesOverSocket : public ::testing::TestWithParam<const InterfaceTable*> {};

TEST_P(TablesOverSocket, CommandsAndReplies)
{
    MeasureSocketInstrument instrument;
    RunExchangeTable(instrument, *GetParam());
}

std::vector<const InterfaceTable*> AllTables()
{
    std::vector<const InterfaceTable*> tables;
    for (const std::vector<InterfaceTable>* list : {&kStatusTables, &kTriggerTables})
        for (const InterfaceTable& t : *list) tables.push_back(&t);
    return tables;
}

INSTANTIATE_TEST_SUITE_P(StatusAndTriggers, TablesOverSocket, ::testing::ValuesIn(AllTables()),
                         [](const ::testing::TestParamInfo<const InterfaceTable*>& info) { return std::string(info.param->name); });

TEST(StatusAndTriggersOverSocket, RefusedValuesAndReplies)
{
    MeasureSocketInstrument instrument;
    RunRefusedValues(instrument, kTriggerRefusedValues);
    RunBadReplies(instrument, kTriggerBadReplies);
}

// The source's own registers: each enable register keeps its value and no other changes with it.
TEST(StatusAndTriggersOverSocket, EnableRegistersAreIndependent)
{
    MeasureSocketInstrument instrument;
    RunIndependentRegisters(instrument, false, kEnableRegisters);
}

// The standard event register read while the instrument-status poll is on: its own "*ESR?" (whose
// reply it returns, error bits included) and then the poll's, which finds the register cleared.
TEST(StatusAndTriggersOverSocket, EventRegisterUnderTheStatusPoll)
{
    MeasureSocketInstrument instrument("QueryInstrStatus=true");
    ComPtr<IUnknown> driver = instrument.Start(false, "");
    ASSERT_TRUE(driver);
    auto event = As<IZelkorACPwrStatusStandardEvent>(driver.get());
    struct Case {
        int raised;     // event bits raised on the source before the read
        long expected;  // the value the read gives
    };
    const Case cases[] = {
        {0x01, 1},      // operation complete
        {0, 0},         // the previous exchange cleared it
        {0x20, 32},     // a command error: the read sees it, and the poll after it passes
        {0x80 | 0x04, 132},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("raised " + std::to_string(c.raised));
        instrument.Source().RaiseEventStatus(c.raised);
        long value = -1;
        EXPECT_EQ(event->get_EventRegister(&value), S_OK) << TakeErrorDescription();
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(instrument.TakeSent(), (Strings{"*ESR?", "*ESR?"}));
    }
}

// Every other register exchange is followed by the poll's "*ESR?" too.
TEST(StatusAndTriggersOverSocket, StatusPollFollowsEveryRegisterExchange)
{
    MeasureSocketInstrument instrument("QueryInstrStatus=true");
    ComPtr<IUnknown> driver = instrument.Start(false, "");
    ASSERT_TRUE(driver);
    for (const InterfaceTable& t : kStatusTables) {
        SCOPED_TRACE(t.name);
        for (const PropertyCase& c : t.properties) {
            EXPECT_EQ(c.property.put(driver.get(), 0), S_OK) << TakeErrorDescription();
            const std::string wire = c.wire;
            EXPECT_EQ(instrument.TakeSent(), (Strings{wire.substr(0, wire.rfind(' ')) + " 0", "*ESR?"}));
        }
        for (const ReadCase& c : t.reads) {
            double v = -1;
            EXPECT_EQ(c.property.get(driver.get(), &v), S_OK) << TakeErrorDescription();
            EXPECT_EQ(instrument.TakeSent(), (Strings{c.query, "*ESR?"}));
        }
    }
}

// The status byte is a "*STB?" query through the session, answered from the source's registers.
TEST(StatusAndTriggersOverSocket, StatusByteIsAQuery)
{
    MeasureSocketInstrument instrument;
    ComPtr<IUnknown> driver = instrument.Start(false, "");
    ASSERT_TRUE(driver);
    auto stb = As<IZelkorACPwrStatusStatusByte>(driver.get());
    auto esr = As<IZelkorACPwrStatusStandardEvent>(driver.get());
    ASSERT_EQ(esr->put_EnableRegister(32), S_OK);
    instrument.Source().RaiseEventStatus(0x20);
    long value = -1;
    EXPECT_EQ(stb->get_ConditionRegister(&value), S_OK) << TakeErrorDescription();
    EXPECT_EQ(value, 32) << "an enabled standard event";
    EXPECT_EQ(instrument.TakeSent(), (Strings{"*ESE 32", "*STB?"}));
}

// The questionable summary answers for the output selected on the source: bits 0 and 1 are its
// tripped voltage and current protections; coupled outputs answer together.
TEST(StatusAndTriggersOverSocket, SummaryBitsOfTheSelectedOutput)
{
    MeasureSocketInstrument instrument;
    sim::SimSource& source = instrument.Source();
    source.SetQuestionableSummary(1, 1);
    source.SetQuestionableSummary(2, 2);
    source.SetQuestionableSummary(3, 0);
    ComPtr<IUnknown> driver = instrument.Start(false, "");
    ASSERT_TRUE(driver);
    auto summary = As<IZelkorACPwrStatusQuestionablePhaseSpecific>(driver.get());
    struct Case {
        int output;
        bool coupled;
        long condition;
    };
    const Case cases[] = {{1, false, 1}, {2, false, 2}, {3, false, 0}, {1, false, 1}, {2, true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE("output " + std::to_string(c.output) + (c.coupled ? ", coupled" : ""));
        source.SelectOutput(c.output);
        source.SetOutputsCoupled(c.coupled);
        long value = -1;
        EXPECT_EQ(summary->get_ConditionRegister(&value), S_OK) << TakeErrorDescription();
        EXPECT_EQ(value, c.condition);
    }
    EXPECT_EQ(instrument.TakeSent(), Strings(std::size(cases), "STAT:QUES:INST:ISUM:COND?"));
}

// A tripped protection is latched in the output's event register, which reading clears; enabled, it
// shows in the questionable group (bit 13) and from there in the status byte (bit 3).
TEST(StatusAndTriggersOverSocket, SummaryEventsReachTheStatusByte)
{
    MeasureSocketInstrument instrument;
    sim::SimSource& source = instrument.Source();
    ComPtr<IUnknown> driver = instrument.Start(false, "");
    ASSERT_TRUE(driver);
    auto summary = As<IZelkorACPwrStatusQuestionablePhaseSpecific>(driver.get());
    auto questionable = As<IZelkorACPwrStatusQuestionable>(driver.get());
    auto stb = As<IZelkorACPwrStatusStatusByte>(driver.get());
    source.SelectOutput(2);
    ASSERT_EQ(summary->put_EnableRegister(3), S_OK);
    ASSERT_EQ(questionable->put_EnableRegister(8192), S_OK);
    source.SetQuestionableSummary(2, 2);

    struct Step {
        const char* what;
        HRESULT (*read)(IZelkorACPwrStatusQuestionablePhaseSpecific*, IZelkorACPwrStatusQuestionable*, IZelkorACPwrStatusStatusByte*, long*);
        long expected;
    };
    const Step steps[] = {
        {"questionable condition", [](auto*, auto* q, auto*, long* v) { return q->get_ConditionRegister(v); }, 8192},
        {"status byte", [](auto*, auto*, auto* b, long* v) { return b->get_ConditionRegister(v); }, 8},
        {"summary condition", [](auto* s, auto*, auto*, long* v) { return s->get_ConditionRegister(v); }, 2},
        {"summary event", [](auto* s, auto*, auto*, long* v) { return s->get_EventRegister(v); }, 2},
        {"summary event again", [](auto* s, auto*, auto*, long* v) { return s->get_EventRegister(v); }, 0},
        {"questionable condition after the read", [](auto*, auto* q, auto*, long* v) { return q->get_ConditionRegister(v); }, 0},
        {"questionable event", [](auto*, auto* q, auto*, long* v) { return q->get_EventRegister(v); }, 8192},
        {"status byte after the reads", [](auto*, auto*, auto* b, long* v) { return b->get_ConditionRegister(v); }, 0},
    };
    for (const Step& s : steps) {
        long value = -1;
        EXPECT_EQ(s.read(summary.get(), questionable.get(), stb.get(), &value), S_OK) << s.what << ": " << TakeErrorDescription();
        EXPECT_EQ(value, s.expected) << s.what;
    }
}

// The transient system through its states: initiated it waits for a trigger (operation condition
// bit 5), triggered it is busy until aborted; with an immediate source an initiation is a trigger.
TEST(StatusAndTriggersOverSocket, TriggerSequenceThroughTheStates)
{
    MeasureSocketInstrument instrument;
    instrument.Source().SetTriggerBusyTime(sim::SimSource::kBusyUntilAbort);
    ComPtr<IUnknown> driver = instrument.Start(false, "");
    ASSERT_TRUE(driver);
    auto trigger = As<IZelkorACPwrTrigger>(driver.get());
    auto transient = As<IZelkorACPwrTriggerTransient>(driver.get());
    auto operation = As<IZelkorACPwrStatusOperation>(driver.get());
    struct Step {
        const char* action;
        HRESULT (*act)(IZelkorACPwrTrigger*, IZelkorACPwrTriggerTransient*);
        ZelkorACPwrTriggerStateEnum state;
        long operationCondition;
    };
    const Step steps[] = {
        {"bus source", [](auto*, auto* t) { return t->put_Source(ZelkorACPwrTransientTriggerSourceBus); }, ZelkorACPwrTriggerStateIdle, 0},
        {"Initiate", [](auto*, auto* t) { return t->Initiate(); }, ZelkorACPwrTriggerStateWaiting, 32},
        {"SendSoftwareTrigger", [](auto*, auto* t) { return t->SendSoftwareTrigger(); }, ZelkorACPwrTriggerStateBusy, 0},
        {"Abort", [](auto* g, auto*) { return g->Abort(); }, ZelkorACPwrTriggerStateIdle, 0},
        {"immediate source", [](auto*, auto* t) { return t->put_Source(ZelkorACPwrTransientTriggerSourceImmediate); }, ZelkorACPwrTriggerStateIdle, 0},
        {"Initiate", [](auto*, auto* t) { return t->Initiate(); }, ZelkorACPwrTriggerStateBusy, 0},
        {"Abort", [](auto* g, auto*) { return g->Abort(); }, ZelkorACPwrTriggerStateIdle, 0},
        {"continuous initiation", [](auto*, auto* t) { return t->put_InitContinuousEnabled(VARIANT_TRUE); }, ZelkorACPwrTriggerStateBusy, 0},
        {"Abort", [](auto* g, auto*) { return g->Abort(); }, ZelkorACPwrTriggerStateIdle, 0},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(s.act(trigger.get(), transient.get()), S_OK) << s.action << ": " << TakeErrorDescription();
        ZelkorACPwrTriggerStateEnum state = ZelkorACPwrTriggerStateArmed;
        EXPECT_EQ(trigger->get_State(&state), S_OK) << s.action;
        EXPECT_EQ(state, s.state) << "after " << s.action;
        long condition = -1;
        EXPECT_EQ(operation->get_ConditionRegister(&condition), S_OK) << s.action;
        EXPECT_EQ(condition, s.operationCondition) << "after " << s.action;
    }
}

// Busy lasts the source's busy time and then ends by itself: a ramp's wait for Busy to end ends.
TEST(StatusAndTriggersOverSocket, BusyEndsAfterTheBusyTime)
{
    MeasureSocketInstrument instrument;
    constexpr unsigned kBusyMs = 300;
    instrument.Source().SetTriggerBusyTime(kBusyMs);
    ComPtr<IUnknown> driver = instrument.Start(false, "");
    ASSERT_TRUE(driver);
    auto trigger = As<IZelkorACPwrTrigger>(driver.get());
    auto transient = As<IZelkorACPwrTriggerTransient>(driver.get());
    ASSERT_EQ(transient->put_Source(ZelkorACPwrTransientTriggerSourceImmediate), S_OK);
    const ULONGLONG start = GetTickCount64();
    ASSERT_EQ(transient->Initiate(), S_OK);
    ZelkorACPwrTriggerStateEnum state = ZelkorACPwrTriggerStateBusy;
    while (state == ZelkorACPwrTriggerStateBusy && GetTickCount64() - start < 10000) {
        ASSERT_EQ(trigger->get_State(&state), S_OK);
        if (state == ZelkorACPwrTriggerStateBusy) Sleep(20);
    }
    EXPECT_EQ(state, ZelkorACPwrTriggerStateIdle);
    // Busy cannot have ended before its time; the tick count is coarse by up to 16 ms.
    EXPECT_GE(GetTickCount64() - start + 16, kBusyMs);
}

// A trigger or an initiation the transient system cannot take is an execution error on the source,
// which the instrument-status poll reports as an instrument error.
TEST(StatusAndTriggersOverSocket, IgnoredTriggersAreInstrumentErrors)
{
    MeasureSocketInstrument instrument("QueryInstrStatus=true");
    instrument.Source().SetTriggerBusyTime(sim::SimSource::kBusyUntilAbort);
    ComPtr<IUnknown> driver = instrument.Start(false, "");
    ASSERT_TRUE(driver);
    auto trigger = As<IZelkorACPwrTrigger>(driver.get());
    auto transient = As<IZelkorACPwrTriggerTransient>(driver.get());
    const HRESULT kInstrumentError = MessageHResult(MSG_INSTRUMENT_STATUS);
    EXPECT_EQ(transient->SendSoftwareTrigger(), kInstrumentError) << "a trigger while idle";
    EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Instrument error detected.  Use ErrorQuery() to determine error(s).");
    EXPECT_EQ(transient->Initiate(), S_OK) << TakeErrorDescription();
    EXPECT_EQ(transient->Initiate(), kInstrumentError) << "an initiation while waiting";
    EXPECT_EQ(trigger->Abort(), S_OK) << TakeErrorDescription();
    ComPtr<IIviDriverUtility> utility = As<IIviDriverUtility>(driver.get());
    long code = 0;
    BSTR message = nullptr;
    EXPECT_EQ(utility->ErrorQuery(&code, &message), S_OK);
    UniqueBstr owned(message);
    EXPECT_EQ(code, -211) << "the first error queued";
}

// On request the source answers the sources in their long forms; the driver reads them all.
TEST(StatusAndTriggersOverSocket, LongReplyWords)
{
    MeasureSocketInstrument instrument;
    instrument.Source().SetLongReplyWords(true);
    ComPtr<IUnknown> driver = instrument.Start(false, "");
    ASSERT_TRUE(driver);
    auto transient = As<IZelkorACPwrTriggerTransient>(driver.get());
    auto synchronous = As<IZelkorACPwrTriggerSynchronous>(driver.get());
    for (ZelkorACPwrTransientTriggerSourceEnum value :
         {ZelkorACPwrTransientTriggerSourceExternal, ZelkorACPwrTransientTriggerSourceImmediate, ZelkorACPwrTransientTriggerSourceBus}) {
        ZelkorACPwrTransientTriggerSourceEnum read = static_cast<ZelkorACPwrTransientTriggerSourceEnum>(77);
        EXPECT_EQ(transient->put_Source(value), S_OK);
        EXPECT_EQ(transient->get_Source(&read), S_OK) << TakeErrorDescription();
        EXPECT_EQ(read, value);
    }
    for (ZelkorACPwrSynchronizingTriggerSourceEnum value :
         {ZelkorACPwrSynchronizingTriggerSourceImmediate, ZelkorACPwrSynchronizingTriggerSourcePhase}) {
        ZelkorACPwrSynchronizingTriggerSourceEnum read = static_cast<ZelkorACPwrSynchronizingTriggerSourceEnum>(77);
        EXPECT_EQ(synchronous->put_Source(value), S_OK);
        EXPECT_EQ(synchronous->get_Source(&read), S_OK) << TakeErrorDescription();
        EXPECT_EQ(read, value);
    }
    EXPECT_EQ(instrument.TakeSent(), (Strings{"TRIG:SOUR EXT", "TRIG:SOUR?", "TRIG:SOUR IMM", "TRIG:SOUR?", "TRIG:SOUR BUS",
                                              "TRIG:SOUR?", "TRIG:SYNC:SOUR IMM", "TRIG:SYNC:SOUR?", "TRIG:SYNC:SOUR PHAS",
                                              "TRIG:SYNC:SOUR?"}));
}

} // namespace
} // namespace zk::test::measure_socket
