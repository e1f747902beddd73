// The simulated source's SCPI status register groups beyond the IEEE 488.2 ones: the operation and
// questionable groups, and the questionable instrument summary of each output. The rows that read and
// enable them are in sim_status.cpp.
#pragma once

namespace zk::sim {

// One register group. Bit 15 of every register is always 0, as in SCPI.
struct RegisterGroup {
    int condition = 0;
    int event = 0;   // condition bits that went from 0 to 1 since the last read or "*CLS"
    int enable = 0;

    void SetCondition(int bits)
    {
        bits &= 0x7FFF;
        event |= bits & ~condition;
        condition = bits;
    }
    int TakeEvent()
    {
        const int value = event;
        event = 0;
        return value;
    }
    // The bit this group sets in the register above it.
    bool Summary() const { return (event & enable) != 0; }
};

struct StatusModel {
    static constexpr int kOutputs = 3;
    static constexpr int kWaitingForTrigger = 0x20;   // operation bit 5: the transient system waits
    static constexpr int kInstrumentSummary = 0x2000; // questionable bit 13: an output's summary
    static constexpr int kQuestionableSummary = 0x08; // status byte bit 3
    static constexpr int kOperationSummary = 0x80;    // status byte bit 7

    RegisterGroup operation;
    RegisterGroup questionable;
    RegisterGroup summary[kOutputs];  // the questionable instrument summary of outputs 1 to 3
    int operationBits = 0;            // the condition bits set from the test side
    int questionableBits = 0;
    bool waitingForTrigger = false;

    // The groups' condition registers from their own bits and from the groups that report to them.
    void Update()
    {
        bool anySummary = false;
        for (const RegisterGroup& output : summary) anySummary = anySummary || output.Summary();
        operation.SetCondition(operationBits | (waitingForTrigger ? kWaitingForTrigger : 0));
        questionable.SetCondition(questionableBits | (anySummary ? kInstrumentSummary : 0));
    }
    // "*CLS": every event register is cleared (the condition registers stay).
    void ClearEvents()
    {
        operation.event = 0;
        questionable.event = 0;
        for (RegisterGroup& output : summary) output.event = 0;
        Update();
    }
    int StatusByteBits() const
    {
        return (questionable.Summary() ? kQuestionableSummary : 0) | (operation.Summary() ? kOperationSummary : 0);
    }
};

} // namespace zk::sim
