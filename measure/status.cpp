// The members of the interfaces whose rows status.h holds, one line each: each hands its row and its
// arguments to the frame.
#include "measure/status.h"
#include "ZelkorACPwr/IZelkorACPwrStatusOperation.h"
#include "ZelkorACPwr/IZelkorACPwrStatusQuestionable.h"
#include "ZelkorACPwr/IZelkorACPwrStatusQuestionablePhaseSpecific.h"
#include "ZelkorACPwr/IZelkorACPwrStatusStandardEvent.h"
#include "ZelkorACPwr/IZelkorACPwrStatusStatusByte.h"

namespace zk {

// ---- the members of IZelkorACPwrStatus: one line each, their rows in status.h ----

STDMETHODIMP StatusImpl::get_Operation(IZelkorACPwrStatusOperation** val) { return Frame::Child(node_, rows::status::Operation, IID_IZelkorACPwrStatusOperation, val); }
STDMETHODIMP StatusImpl::get_Questionable(IZelkorACPwrStatusQuestionable** val) { return Frame::Child(node_, rows::status::Questionable, IID_IZelkorACPwrStatusQuestionable, val); }
STDMETHODIMP StatusImpl::get_StandardEvent(IZelkorACPwrStatusStandardEvent** val) { return Frame::Child(node_, rows::status::StandardEvent, IID_IZelkorACPwrStatusStandardEvent, val); }
STDMETHODIMP StatusImpl::get_StatusByte(IZelkorACPwrStatusStatusByte** val) { return Frame::Child(node_, rows::status::StatusByte, IID_IZelkorACPwrStatusStatusByte, val); }

// ---- the members of IZelkorACPwrStatusOperation: one line each, their rows in status.h ----

STDMETHODIMP StatusOperationImpl::get_ConditionRegister(long* val) { return Frame::Member(node_, rows::status::OperationCondition, val); }
STDMETHODIMP StatusOperationImpl::get_EnableRegister(long* val) { return Frame::Member(node_, rows::status::OperationGetEnable, val); }
STDMETHODIMP StatusOperationImpl::put_EnableRegister(long val) { return Frame::Member(node_, rows::status::OperationPutEnable, val); }
STDMETHODIMP StatusOperationImpl::get_EventRegister(long* val) { return Frame::Member(node_, rows::status::OperationEvent, val); }

// ---- the members of IZelkorACPwrStatusQuestionable: one line each, their rows in status.h ----

STDMETHODIMP StatusQuestionableImpl::get_ConditionRegister(long* val) { return Frame::Member(node_, rows::status::QuestionableCondition, val); }
STDMETHODIMP StatusQuestionableImpl::get_EnableRegister(long* val) { return Frame::Member(node_, rows::status::QuestionableGetEnable, val); }
STDMETHODIMP StatusQuestionableImpl::put_EnableRegister(long val) { return Frame::Member(node_, rows::status::QuestionablePutEnable, val); }
STDMETHODIMP StatusQuestionableImpl::get_EventRegister(long* val) { return Frame::Member(node_, rows::status::QuestionableEvent, val); }
STDMETHODIMP StatusQuestionableImpl::get_PhaseSpecific(IZelkorACPwrStatusQuestionablePhaseSpecific** val) { return Frame::Child(node_, rows::status::PhaseSpecific, IID_IZelkorACPwrStatusQuestionablePhaseSpecific, val); }

// ---- the members of IZelkorACPwrStatusQuestionablePhaseSpecific: one line each, their rows in status.h ----

STDMETHODIMP StatusQuestionablePhaseSpecificImpl::get_ConditionRegister(long* val) { return Frame::Member(node_, rows::status::SummaryCondition, val); }
STDMETHODIMP StatusQuestionablePhaseSpecificImpl::get_EnableRegister(long* val) { return Frame::Member(node_, rows::status::SummaryGetEnable, val); }
STDMETHODIMP StatusQuestionablePhaseSpecificImpl::put_EnableRegister(long val) { return Frame::Member(node_, rows::status::SummaryPutEnable, val); }
STDMETHODIMP StatusQuestionablePhaseSpecificImpl::get_EventRegister(long* val) { return Frame::Member(node_, rows::status::SummaryEvent, val); }

// ---- the members of IZelkorACPwrStatusStandardEvent: one line each, their rows in status.h ----

STDMETHODIMP StatusStandardEventImpl::get_EnableRegister(long* val) { return Frame::Member(node_, rows::status::StandardEventGetEnable, val); }
STDMETHODIMP StatusStandardEventImpl::put_EnableRegister(long val) { return Frame::Member(node_, rows::status::StandardEventPutEnable, val); }
STDMETHODIMP StatusStandardEventImpl::get_EventRegister(long* val) { return Frame::Member(node_, rows::status::StandardEventEvent, val); }

// ---- the members of IZelkorACPwrStatusStatusByte: one line each, their rows in status.h ----

STDMETHODIMP StatusStatusByteImpl::get_ConditionRegister(long* val) { return Frame::Member(node_, rows::status::StatusByteCondition, val); }
STDMETHODIMP StatusStatusByteImpl::get_EnableRegister(long* val) { return Frame::Member(node_, rows::status::StatusByteGetEnable, val); }
STDMETHODIMP StatusStatusByteImpl::put_EnableRegister(long val) { return Frame::Member(node_, rows::status::StatusBytePutEnable, val); }

} // namespace zk
