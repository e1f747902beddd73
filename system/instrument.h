// The instrument mode (single or three phases), the output the following commands address, and the
// output coupling ("INST" and "SYST:CONF:NOUT" commands). These are the phase-selection road of the
// whole driver: a phase member couples all outputs, or uncouples them and makes its phase active,
// through these members before its own work. The active-phase commands differ by model family.
// One row per member in type-library order; the bodies hand their row to the frame.
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr/IZelkorACPwrInstrument.h"

namespace zk::rows::instrument {

inline const MemberRow GetOutputsCoupled = ZK_ROW(IZelkorACPwrInstrument, get_OutputsCoupled, .sim = Sim::CachedRead,
    .command = "INST:COUP?", .response = "%{VARIANT_BOOL}s", .hook = Hook::QueryCommand, .simDefault = Word(VARIANT_TRUE));
inline const MemberRow PutOutputsCoupled = ZK_ROW(IZelkorACPwrInstrument, put_OutputsCoupled, .sim = Sim::CachedWrite,
    .command = "INST:COUP %{VARIANT_BOOL}s", .hook = Hook::SendCommand);
inline const MemberRow GetActivePhase = ZK_ROW(IZelkorACPwrInstrument, get_ActivePhase, .sim = Sim::CachedRead,
    .command = "INST:NSEL?", .familyCommands = {{"Compact e/eY Series", "INST:SEL?"}},
    .response = "%{ZelkorACPwrOutputPhaseEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrOutputPhase1));
inline const MemberRow PutActivePhase = ZK_ROW(IZelkorACPwrInstrument, put_ActivePhase, .sim = Sim::CachedWrite,
    .command = "INST:NSEL %{ZelkorACPwrOutputPhaseEnum}s",
    .familyCommands = {{"Compact e/eY Series", "INST:SEL %{ZelkorACPwrOutputPhaseEnum}s"}}, .hook = Hook::SendCommand);
// The mode query, with the limits interface's phase mode as the fallback when the instrument answers
// with no word of the table (its own hook, instrument.cpp).
inline const MemberRow GetMode = ZK_ROW(IZelkorACPwrInstrument, get_Mode, .sim = Sim::CachedRead, .command = "SYST:CONF:NOUT?",
    .response = "%{ZelkorACPwrInstrumentModeEnum}s", .simDefault = Word(ZelkorACPwrInstrumentModeThreePhase));
inline const MemberRow PutMode = ZK_ROW(IZelkorACPwrInstrument, put_Mode, .sim = Sim::CachedWrite,
    .command = "SYST:CONF:NOUT %{ZelkorACPwrInstrumentModeEnum}s", .hook = Hook::SendCommand);

} // namespace zk::rows::instrument

namespace zk {

// The mode query; a reply without a word of the table (message 23) falls back to
// IZelkorACPwrLimits::get_PhaseMode: 0 is single phase, 120 three phase, any other whole part of the
// number two phase, and a number no 32-bit integer holds is an unexpected response.
[[nodiscard]] HRESULT InstrumentGetModeHook(const HookCall& call, ZelkorACPwrInstrumentModeEnum* val);

// The members of IZelkorACPwrInstrument, run on the driver's node; their bodies, one line each, in
// instrument.cpp.
class InstrumentImpl : public IZelkorACPwrInstrument {
public:
    STDMETHODIMP get_OutputsCoupled(VARIANT_BOOL* val) override;
    STDMETHODIMP put_OutputsCoupled(VARIANT_BOOL val) override;
    STDMETHODIMP get_ActivePhase(ZelkorACPwrOutputPhaseEnum* val) override;
    STDMETHODIMP put_ActivePhase(ZelkorACPwrOutputPhaseEnum val) override;
    STDMETHODIMP get_Mode(ZelkorACPwrInstrumentModeEnum* val) override;
    STDMETHODIMP put_Mode(ZelkorACPwrInstrumentModeEnum val) override;

protected:
    explicit InstrumentImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

} // namespace zk
