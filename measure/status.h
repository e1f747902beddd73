// The instrument's status reporting: the SCPI operation and questionable register groups, the
// questionable summary of the output the instrument has selected, the standard event status register
// and the status byte. One row per member, in interface order; the bodies hand their row to the frame.
//
// A register travels unchanged as a 32-bit integer ("%d" both ways): the driver names no bit and
// checks no range. While simulating, only the five enable registers keep a value (the cache entry
// under the member's full name); condition and event registers always read 0.
//
// Quirks the rows keep:
// - The status byte is the "*STB?" query read like any register, not a serial poll, so it travels
//   through the same session (and its status poll) as every other exchange.
// - With the instrument-status query on, the poll after every exchange reads "*ESR?", which clears
//   the standard event status register: the event register read here then holds only the events
//   since the previous exchange, and its own read is followed by the poll's.
// - The phase-specific group takes no phase: the instrument answers for the output selected on it.
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr/IZelkorACPwrStatus.h"
#include "ZelkorACPwr/IZelkorACPwrStatusOperation.h"
#include "ZelkorACPwr/IZelkorACPwrStatusQuestionable.h"
#include "ZelkorACPwr/IZelkorACPwrStatusQuestionablePhaseSpecific.h"
#include "ZelkorACPwr/IZelkorACPwrStatusStandardEvent.h"
#include "ZelkorACPwr/IZelkorACPwrStatusStatusByte.h"

namespace zk::rows::status {

// IZelkorACPwrStatus: the register groups' interfaces of the same object; they work before Initialize.
inline const MemberRow Operation = ZK_ROW(IZelkorACPwrStatus, get_Operation, .checkInitialized = false);
inline const MemberRow Questionable = ZK_ROW(IZelkorACPwrStatus, get_Questionable, .checkInitialized = false);
inline const MemberRow StandardEvent = ZK_ROW(IZelkorACPwrStatus, get_StandardEvent, .checkInitialized = false);
inline const MemberRow StatusByte = ZK_ROW(IZelkorACPwrStatus, get_StatusByte, .checkInitialized = false);

// IZelkorACPwrStatusOperation
inline const MemberRow OperationCondition = ZK_ROW(IZelkorACPwrStatusOperation, get_ConditionRegister, .sim = Sim::BuiltinRead,
    .command = "STAT:OPER:COND?", .response = "%d", .hook = Hook::QueryCommand, .simDefault = Word(0));
inline const MemberRow OperationGetEnable = ZK_ROW(IZelkorACPwrStatusOperation, get_EnableRegister, .sim = Sim::CachedRead,
    .command = "STAT:OPER:ENAB?", .response = "%d", .hook = Hook::QueryCommand, .simDefault = Word(0));
inline const MemberRow OperationPutEnable = ZK_ROW(IZelkorACPwrStatusOperation, put_EnableRegister, .sim = Sim::CachedWrite,
    .command = "STAT:OPER:ENAB %d", .hook = Hook::SendCommand);
inline const MemberRow OperationEvent = ZK_ROW(IZelkorACPwrStatusOperation, get_EventRegister, .sim = Sim::BuiltinRead, .command = "STAT:OPER?",
    .response = "%d", .hook = Hook::QueryCommand, .simDefault = Word(0));

// IZelkorACPwrStatusQuestionable
inline const MemberRow QuestionableCondition = ZK_ROW(IZelkorACPwrStatusQuestionable, get_ConditionRegister, .sim = Sim::BuiltinRead,
    .command = "STAT:QUES:COND?", .response = "%d", .hook = Hook::QueryCommand, .simDefault = Word(0));
inline const MemberRow QuestionableGetEnable = ZK_ROW(IZelkorACPwrStatusQuestionable, get_EnableRegister, .sim = Sim::CachedRead,
    .command = "STAT:QUES:ENAB?", .response = "%d", .hook = Hook::QueryCommand, .simDefault = Word(0));
inline const MemberRow QuestionablePutEnable = ZK_ROW(IZelkorACPwrStatusQuestionable, put_EnableRegister, .sim = Sim::CachedWrite,
    .command = "STAT:QUES:ENAB %d", .hook = Hook::SendCommand);
inline const MemberRow QuestionableEvent = ZK_ROW(IZelkorACPwrStatusQuestionable, get_EventRegister, .sim = Sim::BuiltinRead,
    .command = "STAT:QUES?", .response = "%d", .hook = Hook::QueryCommand, .simDefault = Word(0));
inline const MemberRow PhaseSpecific = ZK_ROW(IZelkorACPwrStatusQuestionable, get_PhaseSpecific, .checkInitialized = false);

// IZelkorACPwrStatusQuestionablePhaseSpecific: bit 0 is the selected output's tripped voltage
// protection, bit 1 its tripped current protection (the class capabilities' Tripped reads them).
inline const MemberRow SummaryCondition = ZK_ROW(IZelkorACPwrStatusQuestionablePhaseSpecific, get_ConditionRegister, .sim = Sim::BuiltinRead,
    .command = "STAT:QUES:INST:ISUM:COND?", .response = "%d", .hook = Hook::QueryCommand, .simDefault = Word(0));
inline const MemberRow SummaryGetEnable = ZK_ROW(IZelkorACPwrStatusQuestionablePhaseSpecific, get_EnableRegister, .sim = Sim::CachedRead,
    .command = "STAT:QUES:INST:ISUM:ENAB?", .response = "%d", .hook = Hook::QueryCommand, .simDefault = Word(0));
inline const MemberRow SummaryPutEnable = ZK_ROW(IZelkorACPwrStatusQuestionablePhaseSpecific, put_EnableRegister, .sim = Sim::CachedWrite,
    .command = "STAT:QUES:INST:ISUM:ENAB %d", .hook = Hook::SendCommand);
inline const MemberRow SummaryEvent = ZK_ROW(IZelkorACPwrStatusQuestionablePhaseSpecific, get_EventRegister, .sim = Sim::BuiltinRead,
    .command = "STAT:QUES:INST:ISUM?", .response = "%d", .hook = Hook::QueryCommand, .simDefault = Word(0));

// IZelkorACPwrStatusStandardEvent (no condition register)
inline const MemberRow StandardEventGetEnable = ZK_ROW(IZelkorACPwrStatusStandardEvent, get_EnableRegister, .sim = Sim::CachedRead,
    .command = "*ESE?", .response = "%d", .hook = Hook::QueryCommand, .simDefault = Word(0));
inline const MemberRow StandardEventPutEnable = ZK_ROW(IZelkorACPwrStatusStandardEvent, put_EnableRegister, .sim = Sim::CachedWrite,
    .command = "*ESE %d", .hook = Hook::SendCommand);
inline const MemberRow StandardEventEvent = ZK_ROW(IZelkorACPwrStatusStandardEvent, get_EventRegister, .sim = Sim::BuiltinRead, .command = "*ESR?",
    .response = "%d", .hook = Hook::QueryCommand, .simDefault = Word(0));

// IZelkorACPwrStatusStatusByte (no event register)
inline const MemberRow StatusByteCondition = ZK_ROW(IZelkorACPwrStatusStatusByte, get_ConditionRegister, .sim = Sim::BuiltinRead, .command = "*STB?",
    .response = "%d", .hook = Hook::QueryCommand, .simDefault = Word(0));
inline const MemberRow StatusByteGetEnable = ZK_ROW(IZelkorACPwrStatusStatusByte, get_EnableRegister, .sim = Sim::CachedRead, .command = "*SRE?",
    .response = "%d", .hook = Hook::QueryCommand, .simDefault = Word(0));
inline const MemberRow StatusBytePutEnable = ZK_ROW(IZelkorACPwrStatusStatusByte, put_EnableRegister, .sim = Sim::CachedWrite, .command = "*SRE %d",
    .hook = Hook::SendCommand);

} // namespace zk::rows::status

namespace zk {

// The members of IZelkorACPwrStatus, run on the driver's node; their bodies, one line each, in
// status.cpp.
class StatusImpl : public IZelkorACPwrStatus {
public:
    STDMETHODIMP get_Operation(IZelkorACPwrStatusOperation** val) override;
    STDMETHODIMP get_Questionable(IZelkorACPwrStatusQuestionable** val) override;
    STDMETHODIMP get_StandardEvent(IZelkorACPwrStatusStandardEvent** val) override;
    STDMETHODIMP get_StatusByte(IZelkorACPwrStatusStatusByte** val) override;

protected:
    explicit StatusImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

// The members of IZelkorACPwrStatusOperation, run on the driver's node; their bodies, one line each, in
// status.cpp.
class StatusOperationImpl : public IZelkorACPwrStatusOperation {
public:
    STDMETHODIMP get_ConditionRegister(long* val) override;
    STDMETHODIMP get_EnableRegister(long* val) override;
    STDMETHODIMP put_EnableRegister(long val) override;
    STDMETHODIMP get_EventRegister(long* val) override;

protected:
    explicit StatusOperationImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

// The members of IZelkorACPwrStatusQuestionable, run on the driver's node; their bodies, one line each,
// in status.cpp.
class StatusQuestionableImpl : public IZelkorACPwrStatusQuestionable {
public:
    STDMETHODIMP get_ConditionRegister(long* val) override;
    STDMETHODIMP get_EnableRegister(long* val) override;
    STDMETHODIMP put_EnableRegister(long val) override;
    STDMETHODIMP get_EventRegister(long* val) override;
    STDMETHODIMP get_PhaseSpecific(IZelkorACPwrStatusQuestionablePhaseSpecific** val) override;

protected:
    explicit StatusQuestionableImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

// The members of IZelkorACPwrStatusQuestionablePhaseSpecific, run on the driver's node; their bodies,
// one line each, in status.cpp.
class StatusQuestionablePhaseSpecificImpl : public IZelkorACPwrStatusQuestionablePhaseSpecific {
public:
    STDMETHODIMP get_ConditionRegister(long* val) override;
    STDMETHODIMP get_EnableRegister(long* val) override;
    STDMETHODIMP put_EnableRegister(long val) override;
    STDMETHODIMP get_EventRegister(long* val) override;

protected:
    explicit StatusQuestionablePhaseSpecificImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

// The members of IZelkorACPwrStatusStandardEvent, run on the driver's node; their bodies, one line each,
// in status.cpp.
class StatusStandardEventImpl : public IZelkorACPwrStatusStandardEvent {
public:
    STDMETHODIMP get_EnableRegister(long* val) override;
    STDMETHODIMP put_EnableRegister(long val) override;
    STDMETHODIMP get_EventRegister(long* val) override;

protected:
    explicit StatusStandardEventImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

// The members of IZelkorACPwrStatusStatusByte, run on the driver's node; their bodies, one line each, in
// status.cpp.
class StatusStatusByteImpl : public IZelkorACPwrStatusStatusByte {
public:
    STDMETHODIMP get_ConditionRegister(long* val) override;
    STDMETHODIMP get_EnableRegister(long* val) override;
    STDMETHODIMP put_EnableRegister(long val) override;

protected:
    explicit StatusStatusByteImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

} // namespace zk
