// The simulated source's status register groups and trigger systems on their own, through a plain
// Winsock client. Each table is a script of messages and the response each gives (null: a message
// without a response); some rows first act on the source from the test side.
#include "simsource/tests/source_client.h"
#include <functional>

namespace zk::test::simsource_sim_status_trigger {

using namespace zk::sim;  // the layer under test

namespace {

struct Row {
    std::function<void(SimSource&)> before;  // null: nothing
    const char* message;
    const char* response;  // null: none expected
};

class SourceScript : public SourceWithClient {
protected:
    void Run(const std::vector<Row>& rows)
    {
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            if (r.before) r.before(source);
            if (r.response) {
                EXPECT_EQ(client->Query(r.message), r.response) << "row " << i << ": " << r.message;
            } else {
                client->Send(std::string(r.message) + "\n");
            }
        }
        // Every command was taken: the error queue holds only what the script checked.
        EXPECT_EQ(client->Query("SYST:ERR?"), "0,\"No error\"");
    }
};

using StatusGroups = SourceScript;
using TriggerSystem = SourceScript;

void Operation(SimSource& s, int bits) { s.SetOperationCondition(bits); }

TEST_F(StatusGroups, ConditionEventAndEnableRegisters)
{
    Run({
        {nullptr, "STAT:OPER:COND?;STAT:OPER?;STAT:QUES:COND?;STAT:QUES?", "0;0;0;0"},
        {[](SimSource& s) { Operation(s, 0x100); }, "STAT:OPER:COND?", "256"},
        // The event register latches the rising bit; reading it clears it, the condition stays.
        {nullptr, "STAT:OPER?", "256"},
        {nullptr, "STATUS:OPERATION:EVENT?", "0"},
        {nullptr, "STAT:OPER:COND?", "256"},
        {[](SimSource& s) { Operation(s, 0x101); }, "STAT:OPER:EVEN?", "1"},
        {[](SimSource& s) { Operation(s, 0); }, "STAT:OPER?", "0"},
        // Each group's enable register is its own; bit 15 is never set.
        {nullptr, "STAT:OPER:ENAB 512;STAT:QUES:ENAB 65535", nullptr},
        {nullptr, "STAT:OPER:ENAB?;STAT:QUES:ENAB?;STAT:QUES:INST:ISUM:ENAB?", "512;32767;0"},
        {nullptr, "STAT:OPER:ENAB 65536;SYST:ERR?", "-222,\"Data out of range\""},
        {nullptr, "STAT:OPER:ENAB 1.5;SYST:ERR?", "-104,\"Data type error\""},
        {nullptr, "STAT:OPER:ENAB?", "512"},
        // An enabled event sets the group's summary in the status byte: bit 7 for operation.
        {[](SimSource& s) { Operation(s, 0x200); }, "*STB?", "128"},
        {nullptr, "*CLS;*STB?;STAT:OPER?", "0;0"},
        {[](SimSource& s) { s.SetQuestionableCondition(0x10); }, "STAT:QUES:COND?;STAT:QUES:ENAB 16;*STB?", "16;8"},
        {nullptr, "STAT:QUES?;*STB?", "16;0"},
        {nullptr, "STAT:PRES;STAT:OPER:ENAB?;STAT:QUES:ENAB?", "0;0"},
    });
}

// The questionable summary of the selected output: bits 0 and 1 are its tripped voltage and current
// protections, set from the test side; an enabled summary event is bit 13 of the questionable group.
TEST_F(StatusGroups, QuestionableSummaryOfTheSelectedOutput)
{
    Run({
        {[](SimSource& s) {
             s.SetIdentity("Zelkor,3501eY,SN1,1.00");  // selects outputs by number
             s.SetQuestionableSummary(1, 1);
             s.SetQuestionableSummary(2, 2);
         },
         "STAT:QUES:INST:ISUM:COND?", "1"},
        {nullptr, "INST:NSEL 2;STAT:QUES:INST:ISUM:COND?", "2"},
        {nullptr, "INST:NSEL 3;STAT:QUES:INST:ISUM:COND?", "0"},
        {nullptr, "INST:COUP ALL;STAT:QUES:INST:ISUM:COND?", "3"},
        {nullptr, "INST:COUP NONE;INST:NSEL 2;STAT:QUES:INST:ISUM:ENAB 3;STAT:QUES:COND?", "8192"},
        {nullptr, "STAT:QUES:INST:ISUM?;STAT:QUES:COND?;STAT:QUES?", "2;0;8192"},
        {nullptr, "STAT:QUES:INST:ISUM?", "0"},
        // The enable register is the selected output's own.
        {nullptr, "INST:NSEL 1;STAT:QUES:INST:ISUM:ENAB?", "0"},
        {[](SimSource& s) { s.SetQuestionableSummary(2, 3); }, "INST:NSEL 2;STAT:QUES:INST:ISUM?", "1"},
        {nullptr, "INST:NSEL 1;STAT:QUES:INST:ISUM?", "1"},
    });
}

TEST_F(TriggerSystem, StatesOfTheTransientSystem)
{
    source.SetTriggerBusyTime(SimSource::kBusyUntilAbort);
    Run({
        {nullptr, "TRIG:STAT?;TRIG:SOUR?", "IDLE;BUS"},
        {nullptr, "INIT:NAME TRAN;TRIG:STAT?;STAT:OPER:COND?", "WTRIG;32"},
        {nullptr, "TRIG;TRIG:STAT?;STAT:OPER:COND?", "BUSY;0"},
        {nullptr, "ABOR;TRIG:STAT?", "IDLE"},
        // The ramps' bare initiation, with an immediate source: busy at once.
        {nullptr, "TRIG:SOUR IMM;INIT;TRIG:STAT?", "BUSY"},
        {nullptr, "INIT;SYST:ERR?", "-213,\"Init ignored\""},
        {nullptr, "ABOR;TRIG;SYST:ERR?", "-211,\"Trigger ignored\""},
        // The acquisition system keeps no state of its own.
        {nullptr, "INIT:NAME ACQ;TRIG:ACQ;TRIG:STAT?", "IDLE"},
        {nullptr, "INIT:NAME FOO;SYST:ERR?", "-224,\"Illegal parameter value\""},
        // Continuous initiation starts the system and keeps it going.
        {nullptr, "TRIG:SOUR BUS;INIT:CONT:NAME TRAN,ON;TRIG:STAT?;INIT:CONT:NAME? TRAN", "WTRIG;1"},
        {nullptr, "*RST;TRIG:STAT?;INIT:CONT:NAME? TRAN;TRIG:SOUR?", "IDLE;0;BUS"},
    });
}

TEST_F(TriggerSystem, BusyTimeEndsBusy)
{
    source.SetTriggerBusyTime(0);
    Run({
        {nullptr, "INIT;TRIG;TRIG:STAT?", "IDLE"},
        // Continuous, the system waits for its next trigger again.
        {nullptr, "INIT:CONT:NAME TRAN,1;TRIG;TRIG:STAT?", "WTRIG"},
        {nullptr, "INIT:CONT:NAME TRAN,0;TRIG;TRIG:STAT?", "IDLE"},
    });
    source.SetTriggerBusyTime(200);
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(client->Query("INIT;TRIG;TRIG:STAT?"), "BUSY");
    std::string state = "BUSY";
    while (state == "BUSY" && GetTickCount64() - start < 10000) {
        Sleep(20);
        state = client->Query("TRIG:STAT?");
    }
    EXPECT_EQ(state, "IDLE");
    EXPECT_GE(GetTickCount64() - start + 16, 200u) << "busy for its time (the tick is coarse by up to 16 ms)";
}

TEST_F(TriggerSystem, SettingsInTheirWords)
{
    Run({
        {nullptr, "TRIG:SOUR?;TRIG:SYNC:SOUR?;TRIG:ACQ:SOUR?;TRIG:COUN?;TRIG:DEL?;TRIG:SYNC:PHAS?", "BUS;PHAS;BUS;NONE;0;0"},
        {nullptr, "TRIG:SOUR EXTernal;TRIG:SOUR?", "EXT"},
        {nullptr, "trigger:source immediate;TRIG:SOUR?", "IMM"},
        {nullptr, "TRIG:SOUR NOW;SYST:ERR?;TRIG:SOUR?", "-224,\"Illegal parameter value\";IMM"},
        {nullptr, "TRIG:SYNC:SOUR IMM;TRIG:SYNC:SOUR?", "IMM"},
        {nullptr, "TRIG:ACQ:SOUR TTLT;TRIG:ACQ:SOUR?", "TTLT"},
        {nullptr, "TRIG:COUN ALL;TRIG:COUN?", "ALL"},
        {nullptr, "TRIG:COUN 1;SYST:ERR?;TRIG:COUN?", "-224,\"Illegal parameter value\";ALL"},
        {nullptr, "TRIG:DEL 0.5;TRIG:DEL?", "0.5"},
        {nullptr, "TRIG:DEL -1;SYST:ERR?;TRIG:DEL?", "-222,\"Data out of range\";0.5"},
        {nullptr, "TRIG:SYNC:PHAS 120.25;TRIG:SYNC:PHAS?", "120.25"},
        {nullptr, "INIT:CONT:NAME ACQ,1;INIT:CONT:NAME? ACQ;INIT:CONT:NAME? TRAN", "1;0"},
        {nullptr, "INIT:CONT:NAME ACQ,2;SYST:ERR?", "-224,\"Illegal parameter value\""},
        // On request the sources answer in their long forms.
        {[](SimSource& s) { s.SetLongReplyWords(true); }, "TRIG:SOUR EXT;TRIG:SOUR?;TRIG:SYNC:SOUR PHAS;TRIG:SYNC:SOUR?",
         "EXTERNAL;PHASE"},
        {nullptr, "TRIG:SOUR IMM;TRIG:SOUR?;TRIG:SYNC:SOUR IMM;TRIG:SYNC:SOUR?;TRIG:ACQ:SOUR?", "IMMEDIATE;IMMEDIATE;TTLT"},
        {nullptr, "TRIG:SOUR BUS;TRIG:SOUR?", "BUS"},
    });
}

} // namespace
} // namespace zk::test::simsource_sim_status_trigger
