// The members of the interfaces whose rows trigger.h holds, one line each: each hands its row and its
// arguments to the frame.
#include "measure/trigger.h"
#include "ZelkorACPwr/IZelkorACPwrTriggerAcquisition.h"
#include "ZelkorACPwr/IZelkorACPwrTriggerSynchronous.h"
#include "ZelkorACPwr/IZelkorACPwrTriggerTransient.h"

namespace zk {

// ---- the members of IZelkorACPwrTrigger: one line each, their rows in trigger.h ----

STDMETHODIMP TriggerImpl::Abort() { return Frame::Member(node_, rows::trigger::Abort); }
// The child getters go through Frame::Child with the identifier of the interface to hand out.
// Identifier, row and parameter type must name the same interface, since the compiler does not
// check the identifier against the pointer type. Their rows switch the initialization check off,
// so these getters work before Initialize.
STDMETHODIMP TriggerImpl::get_Transient(IZelkorACPwrTriggerTransient** val) { return Frame::Child(node_, rows::trigger::Transient, IID_IZelkorACPwrTriggerTransient, val); }
STDMETHODIMP TriggerImpl::get_Synchronous(IZelkorACPwrTriggerSynchronous** val) { return Frame::Child(node_, rows::trigger::Synchronous, IID_IZelkorACPwrTriggerSynchronous, val); }
STDMETHODIMP TriggerImpl::get_Acquisition(IZelkorACPwrTriggerAcquisition** val) { return Frame::Child(node_, rows::trigger::Acquisition, IID_IZelkorACPwrTriggerAcquisition, val); }
// The reply word is turned into the enumeration: "WTRIG" gives Waiting and "ARM" gives Armed,
// while "ARMED" is refused.
STDMETHODIMP TriggerImpl::get_State(ZelkorACPwrTriggerStateEnum* val) { return Frame::Member(node_, rows::trigger::State, val); }
// While simulating, reads the cached value, with Once as the default; otherwise "NONE" gives Once
// and "ALL" gives All.
STDMETHODIMP TriggerImpl::get_PhaseSynchronization(ZelkorACPwrPhaseSynchronizationModeEnum* val) { return Frame::Member(node_, rows::trigger::GetPhaseSynchronization, val); }
// A number without a word in the enumeration, such as 2, is refused with an error naming this
// method.
STDMETHODIMP TriggerImpl::put_PhaseSynchronization(ZelkorACPwrPhaseSynchronizationModeEnum val) { return Frame::Member(node_, rows::trigger::PutPhaseSynchronization, val); }

// ---- the members of IZelkorACPwrTriggerTransient: one line each, their rows in trigger.h ----

STDMETHODIMP TriggerTransientImpl::Initiate() { return Frame::Member(node_, rows::trigger::TransientInitiate); }
// Sends "TRIG"; the acquisition method of the same name sends "TRIG:ACQ", so swapping their rows
// would trigger the wrong system.
STDMETHODIMP TriggerTransientImpl::SendSoftwareTrigger() { return Frame::Member(node_, rows::trigger::TransientSoftwareTrigger); }
// Takes digits and words alike: "0" and "OFF" both give VARIANT_FALSE.
STDMETHODIMP TriggerTransientImpl::get_InitContinuousEnabled(VARIANT_BOOL* val) { return Frame::Member(node_, rows::trigger::TransientGetInitContinuous, val); }
// Any value other than -1, 0 or 1 is refused; 2, for example, is an invalid value.
STDMETHODIMP TriggerTransientImpl::put_InitContinuousEnabled(VARIANT_BOOL val) { return Frame::Member(node_, rows::trigger::TransientPutInitContinuous, val); }
STDMETHODIMP TriggerTransientImpl::get_Delay(double* val) { return Frame::Member(node_, rows::trigger::TransientGetDelay, val); }
// Written with up to 15 significant digits and no trailing zeros, so 0.5 goes out as "TRIG:DEL
// 0.5".
STDMETHODIMP TriggerTransientImpl::put_Delay(double val) { return Frame::Member(node_, rows::trigger::TransientPutDelay, val); }
// Accepts long and short forms, so "EXTERNAL" and "EXT" both give External.
STDMETHODIMP TriggerTransientImpl::get_Source(ZelkorACPwrTransientTriggerSourceEnum* val) { return Frame::Member(node_, rows::trigger::TransientGetSource, val); }
STDMETHODIMP TriggerTransientImpl::put_Source(ZelkorACPwrTransientTriggerSourceEnum val) { return Frame::Member(node_, rows::trigger::TransientPutSource, val); }

// ---- the members of IZelkorACPwrTriggerSynchronous: one line each, their rows in trigger.h ----

STDMETHODIMP TriggerSynchronousImpl::get_Phase(double* val) { return Frame::Member(node_, rows::trigger::SynchronousGetPhase, val); }
// Fractions of the phase are kept: 120.25 goes out as "TRIG:SYNC:PHAS 120.25".
STDMETHODIMP TriggerSynchronousImpl::put_Phase(double val) { return Frame::Member(node_, rows::trigger::SynchronousPutPhase, val); }
STDMETHODIMP TriggerSynchronousImpl::get_Source(ZelkorACPwrSynchronizingTriggerSourceEnum* val) { return Frame::Member(node_, rows::trigger::SynchronousGetSource, val); }
STDMETHODIMP TriggerSynchronousImpl::put_Source(ZelkorACPwrSynchronizingTriggerSourceEnum val) { return Frame::Member(node_, rows::trigger::SynchronousPutSource, val); }

// ---- the members of IZelkorACPwrTriggerAcquisition: one line each, their rows in trigger.h ----

STDMETHODIMP TriggerAcquisitionImpl::Initiate() { return Frame::Member(node_, rows::trigger::AcquisitionInitiate); }
STDMETHODIMP TriggerAcquisitionImpl::SendSoftwareTrigger() { return Frame::Member(node_, rows::trigger::AcquisitionSoftwareTrigger); }
STDMETHODIMP TriggerAcquisitionImpl::get_InitContinuousEnabled(VARIANT_BOOL* val) { return Frame::Member(node_, rows::trigger::AcquisitionGetInitContinuous, val); }
// Both VARIANT_TRUE (-1) and 1 are written as "1".
STDMETHODIMP TriggerAcquisitionImpl::put_InitContinuousEnabled(VARIANT_BOOL val) { return Frame::Member(node_, rows::trigger::AcquisitionPutInitContinuous, val); }
// Unlike the transient source, this one refuses the long form "EXTERNAL"; its replies are short
// words such as "TTLT" for TTL and "BUS" for Bus.
STDMETHODIMP TriggerAcquisitionImpl::get_Source(ZelkorACPwrAcquisitionTriggerSourceEnum* val) { return Frame::Member(node_, rows::trigger::AcquisitionGetSource, val); }
// Writes the short word, so Synchronize goes out as "TRIG:ACQ:SOUR SYNC".
STDMETHODIMP TriggerAcquisitionImpl::put_Source(ZelkorACPwrAcquisitionTriggerSourceEnum val) { return Frame::Member(node_, rows::trigger::AcquisitionPutSource, val); }

} // namespace zk
