// The instrument's trigger systems: the transient system ("TRAN", which starts step, pulse and list
// transients), the acquisition system ("ACQ", which starts measurements) and the synchronizing
// trigger, with the root that aborts them, reads the transient system's state and sets the phase
// synchronization. One row per member, in interface order; the bodies hand their row to the frame.
//
// Quirks the rows keep:
// - Abort, Initiate and SendSoftwareTrigger have no simulation step: their constant command is
//   formatted in every mode and the hook leaves out the write while simulating.
// - The state has no cache entry: simulating it is always Idle, so a ramp that waits for Busy to end
//   never waits.
// - The phase synchronization travels on the trigger-count command, as the words "NONE" and "ALL"
//   rather than a count.
// - The continuous-initiation commands name their system: before the value when set
//   ("INIT:CONT:NAME TRAN,1"), as the query's parameter when read ("INIT:CONT:NAME? TRAN").
// - The synchronizing trigger's source is the one simulated default that is not zero: Phase.
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr/IZelkorACPwrTrigger.h"
#include "ZelkorACPwr/IZelkorACPwrTriggerAcquisition.h"
#include "ZelkorACPwr/IZelkorACPwrTriggerSynchronous.h"
#include "ZelkorACPwr/IZelkorACPwrTriggerTransient.h"

namespace zk::rows::trigger {

// IZelkorACPwrTrigger
inline const MemberRow Abort = ZK_ROW(IZelkorACPwrTrigger, Abort, .command = "ABOR", .hook = Hook::SendIfNotSimulating);
inline const MemberRow Transient = ZK_ROW(IZelkorACPwrTrigger, get_Transient, .checkInitialized = false);
inline const MemberRow Synchronous = ZK_ROW(IZelkorACPwrTrigger, get_Synchronous, .checkInitialized = false);
inline const MemberRow Acquisition = ZK_ROW(IZelkorACPwrTrigger, get_Acquisition, .checkInitialized = false);
inline const MemberRow State = ZK_ROW(IZelkorACPwrTrigger, get_State, .sim = Sim::BuiltinRead, .command = "TRIG:STAT?",
    .response = "%{ZelkorACPwrTriggerStateEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrTriggerStateIdle));
inline const MemberRow GetPhaseSynchronization = ZK_ROW(IZelkorACPwrTrigger, get_PhaseSynchronization, .sim = Sim::CachedRead,
    .command = "TRIG:COUN?", .response = "%{ZelkorACPwrPhaseSynchronizationModeEnum}s", .hook = Hook::QueryCommand,
    .simDefault = Word(ZelkorACPwrPhaseSynchronizationModeOnce));
inline const MemberRow PutPhaseSynchronization = ZK_ROW(IZelkorACPwrTrigger, put_PhaseSynchronization, .sim = Sim::CachedWrite,
    .command = "TRIG:COUN %{ZelkorACPwrPhaseSynchronizationModeEnum}s", .hook = Hook::SendCommand);

// IZelkorACPwrTriggerTransient
inline const MemberRow TransientInitiate = ZK_ROW(IZelkorACPwrTriggerTransient, Initiate, .command = "INIT:NAME TRAN",
    .hook = Hook::SendIfNotSimulating);
inline const MemberRow TransientSoftwareTrigger = ZK_ROW(IZelkorACPwrTriggerTransient, SendSoftwareTrigger, .command = "TRIG",
    .hook = Hook::SendIfNotSimulating);
inline const MemberRow TransientGetInitContinuous = ZK_ROW(IZelkorACPwrTriggerTransient, get_InitContinuousEnabled, .sim = Sim::CachedRead,
    .command = "INIT:CONT:NAME? TRAN", .response = "%{VARIANT_BOOL}s", .hook = Hook::QueryCommand, .simDefault = Word(VARIANT_FALSE));
inline const MemberRow TransientPutInitContinuous = ZK_ROW(IZelkorACPwrTriggerTransient, put_InitContinuousEnabled, .sim = Sim::CachedWrite,
    .command = "INIT:CONT:NAME TRAN,%{VARIANT_BOOL}s", .hook = Hook::SendCommand);
inline const MemberRow TransientGetDelay = ZK_ROW(IZelkorACPwrTriggerTransient, get_Delay, .sim = Sim::CachedRead, .command = "TRIG:DEL?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.0));
inline const MemberRow TransientPutDelay = ZK_ROW(IZelkorACPwrTriggerTransient, put_Delay, .sim = Sim::CachedWrite, .command = "TRIG:DEL %0.15lg",
    .hook = Hook::SendCommand);
inline const MemberRow TransientGetSource = ZK_ROW(IZelkorACPwrTriggerTransient, get_Source, .sim = Sim::CachedRead, .command = "TRIG:SOUR?",
    .response = "%{ZelkorACPwrTransientTriggerSourceEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrTransientTriggerSourceBus));
inline const MemberRow TransientPutSource = ZK_ROW(IZelkorACPwrTriggerTransient, put_Source, .sim = Sim::CachedWrite,
    .command = "TRIG:SOUR %{ZelkorACPwrTransientTriggerSourceEnum}s", .hook = Hook::SendCommand);

// IZelkorACPwrTriggerSynchronous
inline const MemberRow SynchronousGetPhase = ZK_ROW(IZelkorACPwrTriggerSynchronous, get_Phase, .sim = Sim::CachedRead, .command = "TRIG:SYNC:PHAS?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.0));
inline const MemberRow SynchronousPutPhase = ZK_ROW(IZelkorACPwrTriggerSynchronous, put_Phase, .sim = Sim::CachedWrite,
    .command = "TRIG:SYNC:PHAS %0.15lg", .hook = Hook::SendCommand);
inline const MemberRow SynchronousGetSource = ZK_ROW(IZelkorACPwrTriggerSynchronous, get_Source, .sim = Sim::CachedRead,
    .command = "TRIG:SYNC:SOUR?", .response = "%{ZelkorACPwrSynchronizingTriggerSourceEnum}s", .hook = Hook::QueryCommand,
    .simDefault = Word(ZelkorACPwrSynchronizingTriggerSourcePhase));
inline const MemberRow SynchronousPutSource = ZK_ROW(IZelkorACPwrTriggerSynchronous, put_Source, .sim = Sim::CachedWrite,
    .command = "TRIG:SYNC:SOUR %{ZelkorACPwrSynchronizingTriggerSourceEnum}s", .hook = Hook::SendCommand);

// IZelkorACPwrTriggerAcquisition
inline const MemberRow AcquisitionInitiate = ZK_ROW(IZelkorACPwrTriggerAcquisition, Initiate, .command = "INIT:NAME ACQ",
    .hook = Hook::SendIfNotSimulating);
inline const MemberRow AcquisitionSoftwareTrigger = ZK_ROW(IZelkorACPwrTriggerAcquisition, SendSoftwareTrigger, .command = "TRIG:ACQ",
    .hook = Hook::SendIfNotSimulating);
inline const MemberRow AcquisitionGetInitContinuous = ZK_ROW(IZelkorACPwrTriggerAcquisition, get_InitContinuousEnabled, .sim = Sim::CachedRead,
    .command = "INIT:CONT:NAME? ACQ", .response = "%{VARIANT_BOOL}s", .hook = Hook::QueryCommand, .simDefault = Word(VARIANT_FALSE));
inline const MemberRow AcquisitionPutInitContinuous = ZK_ROW(IZelkorACPwrTriggerAcquisition, put_InitContinuousEnabled, .sim = Sim::CachedWrite,
    .command = "INIT:CONT:NAME ACQ,%{VARIANT_BOOL}s", .hook = Hook::SendCommand);
inline const MemberRow AcquisitionGetSource = ZK_ROW(IZelkorACPwrTriggerAcquisition, get_Source, .sim = Sim::CachedRead, .command = "TRIG:ACQ:SOUR?",
    .response = "%{ZelkorACPwrAcquisitionTriggerSourceEnum}s", .hook = Hook::QueryCommand,
    .simDefault = Word(ZelkorACPwrAcquisitionTriggerSourceBus));
inline const MemberRow AcquisitionPutSource = ZK_ROW(IZelkorACPwrTriggerAcquisition, put_Source, .sim = Sim::CachedWrite,
    .command = "TRIG:ACQ:SOUR %{ZelkorACPwrAcquisitionTriggerSourceEnum}s", .hook = Hook::SendCommand);

} // namespace zk::rows::trigger

namespace zk {

// The members of IZelkorACPwrTrigger, run on the driver's node; their bodies, one line each, in
// trigger.cpp.
class TriggerImpl : public IZelkorACPwrTrigger {
public:
    STDMETHODIMP Abort() override;
    STDMETHODIMP get_Transient(IZelkorACPwrTriggerTransient** val) override;
    STDMETHODIMP get_Synchronous(IZelkorACPwrTriggerSynchronous** val) override;
    STDMETHODIMP get_Acquisition(IZelkorACPwrTriggerAcquisition** val) override;
    STDMETHODIMP get_State(ZelkorACPwrTriggerStateEnum* val) override;
    STDMETHODIMP get_PhaseSynchronization(ZelkorACPwrPhaseSynchronizationModeEnum* val) override;
    STDMETHODIMP put_PhaseSynchronization(ZelkorACPwrPhaseSynchronizationModeEnum val) override;

protected:
    explicit TriggerImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

// The members of IZelkorACPwrTriggerTransient, run on the driver's node; their bodies, one line each, in
// trigger.cpp.
class TriggerTransientImpl : public IZelkorACPwrTriggerTransient {
public:
    STDMETHODIMP Initiate() override;
    STDMETHODIMP SendSoftwareTrigger() override;
    STDMETHODIMP get_InitContinuousEnabled(VARIANT_BOOL* val) override;
    STDMETHODIMP put_InitContinuousEnabled(VARIANT_BOOL val) override;
    STDMETHODIMP get_Delay(double* val) override;
    STDMETHODIMP put_Delay(double val) override;
    STDMETHODIMP get_Source(ZelkorACPwrTransientTriggerSourceEnum* val) override;
    STDMETHODIMP put_Source(ZelkorACPwrTransientTriggerSourceEnum val) override;

protected:
    explicit TriggerTransientImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

// The members of IZelkorACPwrTriggerSynchronous, run on the driver's node; their bodies, one line each,
// in trigger.cpp.
class TriggerSynchronousImpl : public IZelkorACPwrTriggerSynchronous {
public:
    STDMETHODIMP get_Phase(double* val) override;
    STDMETHODIMP put_Phase(double val) override;
    STDMETHODIMP get_Source(ZelkorACPwrSynchronizingTriggerSourceEnum* val) override;
    STDMETHODIMP put_Source(ZelkorACPwrSynchronizingTriggerSourceEnum val) override;

protected:
    explicit TriggerSynchronousImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

// The members of IZelkorACPwrTriggerAcquisition, run on the driver's node; their bodies, one line each,
// in trigger.cpp.
class TriggerAcquisitionImpl : public IZelkorACPwrTriggerAcquisition {
public:
    STDMETHODIMP Initiate() override;
    STDMETHODIMP SendSoftwareTrigger() override;
    STDMETHODIMP get_InitContinuousEnabled(VARIANT_BOOL* val) override;
    STDMETHODIMP put_InitContinuousEnabled(VARIANT_BOOL val) override;
    STDMETHODIMP get_Source(ZelkorACPwrAcquisitionTriggerSourceEnum* val) override;
    STDMETHODIMP put_Source(ZelkorACPwrAcquisitionTriggerSourceEnum val) override;

protected:
    explicit TriggerAcquisitionImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

} // namespace zk
