// The power-on setup: the seventeen settings the source takes each time it is switched on (the
// instrument's "PONS" commands). Every member is one command or query with the shared hooks; no
// setter checks its number, so the instrument's own status reports what it refuses. Two switches
// and the relay hold have simulated defaults other than zero (ALC and peak-current protection on,
// 0.2 s), as a fresh instrument's setup has them. The relay state's words run against its values:
// On (0) is written "1", Off (1) "0".
// One row per member in type-library order; the bodies hand their row to the frame.
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr/IZelkorACPwrSystemPowerOnSetup.h"

namespace zk::rows::power_on {

// Designated initializers have to follow the order of MemberRow's fields, here .sim, .command,
// .response, .hook, then .simDefault where present; one out of order does not compile. With
// .simDefault left out, the simulated setting starts at the enum's value zero. Being inline, the
// row is one shared object however many sources include this header.
inline const MemberRow GetClock = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, get_Clock, .sim = Sim::CachedRead, .command = "PONS:CLOC?",
    .response = "%{ZelkorACPwrPowerOnClockModeEnum}s", .hook = Hook::QueryCommand);
// The braces name the enum whose words are used, so what is sent is a word and need not be the
// enum's number. The name sits inside a string literal, which the compiler does not check against
// the type; renaming the enum means changing this text too.
inline const MemberRow PutClock = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, put_Clock, .sim = Sim::CachedWrite, .command = "PONS:CLOC %{ZelkorACPwrPowerOnClockModeEnum}s",
    .hook = Hook::SendCommand);
// CachedRead pairs with the setter's CachedWrite: simulating, the answer is 0.2 until a put has
// stored another value.
inline const MemberRow GetRelayHold = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, get_RelayHold, .sim = Sim::CachedRead, .command = "PONS:REL?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.2));
// %0.15lg writes at most 15 significant digits and no trailing zeros: 0.2 is sent as "PONS:REL
// 0.2", where 17 digits would give 0.20000000000000001. The other double setters below use the
// same conversion.
inline const MemberRow PutRelayHold = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, put_RelayHold, .sim = Sim::CachedWrite, .command = "PONS:REL %0.15lg",
    .hook = Hook::SendCommand);
// Word(VARIANT_TRUE) holds -1, COM's true. Without this default the simulated switch would start
// at zero, which is VARIANT_FALSE.
inline const MemberRow GetPeakCurrentProtectionEnabled = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, get_PeakCurrentProtectionEnabled, .sim = Sim::CachedRead, .command = "PONS:PEAK:CURR?",
    .response = "%{VARIANT_BOOL}s", .hook = Hook::QueryCommand, .simDefault = Word(VARIANT_TRUE));
inline const MemberRow PutPeakCurrentProtectionEnabled = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, put_PeakCurrentProtectionEnabled, .sim = Sim::CachedWrite, .command = "PONS:PEAK:CURR %{VARIANT_BOOL}s",
    .hook = Hook::SendCommand);
// The level has its own node, FSC, below PONS:REF. Without ":FSC" the query would ask for the
// reference mode, whose word is not what %lg is there to read.
inline const MemberRow GetReferenceLevel = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, get_ReferenceLevel, .sim = Sim::CachedRead, .command = "PONS:REF:FSC?",
    .response = "%lg", .hook = Hook::QueryCommand);
inline const MemberRow PutReferenceLevel = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, put_ReferenceLevel, .sim = Sim::CachedWrite, .command = "PONS:REF:FSC %0.15lg",
    .hook = Hook::SendCommand);
inline const MemberRow GetReferenceMode = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, get_ReferenceMode, .sim = Sim::CachedRead, .command = "PONS:REF?",
    .response = "%{ZelkorACPwrReferenceSourceEnum}s", .hook = Hook::QueryCommand);
// There is no .response because the command has no reply to read. A query text in a row like this
// would leave its reply waiting for the next read to pick up by mistake.
inline const MemberRow PutReferenceMode = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, put_ReferenceMode, .sim = Sim::CachedWrite, .command = "PONS:REF %{ZelkorACPwrReferenceSourceEnum}s",
    .hook = Hook::SendCommand);
// As with peak-current protection, the default has to be given as VARIANT_TRUE, since zero would
// mean the switch is off.
inline const MemberRow GetALCEnabled = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, get_ALCEnabled, .sim = Sim::CachedRead, .command = "PONS:ALC?",
    .response = "%{VARIANT_BOOL}s", .hook = Hook::QueryCommand, .simDefault = Word(VARIANT_TRUE));
inline const MemberRow PutALCEnabled = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, put_ALCEnabled, .sim = Sim::CachedWrite, .command = "PONS:ALC %{VARIANT_BOOL}s",
    .hook = Hook::SendCommand);
// With no .simDefault, a simulated read before the first put gives 0. The limits interface's
// get_MaxCurrent answers 5 when simulating; the two rows are independent and neither feeds the
// other.
inline const MemberRow GetCurrentLimit = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, get_CurrentLimit, .sim = Sim::CachedRead, .command = "PONS:CURR?",
    .response = "%lg", .hook = Hook::QueryCommand);
inline const MemberRow PutCurrentLimit = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, put_CurrentLimit, .sim = Sim::CachedWrite, .command = "PONS:CURR %0.15lg",
    .hook = Hook::SendCommand);
inline const MemberRow GetFrequency = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, get_Frequency, .sim = Sim::CachedRead, .command = "PONS:FREQ?",
    .response = "%lg", .hook = Hook::QueryCommand);
// Whole numbers go out without a decimal point: 400 becomes "PONS:FREQ 400", and 59.94 becomes
// "PONS:FREQ 59.94".
inline const MemberRow PutFrequency = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, put_Frequency, .sim = Sim::CachedWrite, .command = "PONS:FREQ %0.15lg",
    .hook = Hook::SendCommand);
// The reply is read with the same enum that the put row writes with, so a word sent by one can be
// understood by the other. Change the two conversions together.
inline const MemberRow GetOutputConfiguration = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, get_OutputConfiguration, .sim = Sim::CachedRead, .command = "PONS:NOUT?",
    .response = "%{ZelkorACPwrPowerOnOutputConfigurationEnum}s", .hook = Hook::QueryCommand);
inline const MemberRow PutOutputConfiguration = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, put_OutputConfiguration, .sim = Sim::CachedWrite, .command = "PONS:NOUT %{ZelkorACPwrPowerOnOutputConfigurationEnum}s",
    .hook = Hook::SendCommand);
// On has the value 0 and there is no .simDefault, so the simulated relay starts as On. In a reply
// the word "1" becomes On (0) and "0" becomes Off (1).
inline const MemberRow GetOutputRelayState = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, get_OutputRelayState, .sim = Sim::CachedRead, .command = "PONS:OUTP?",
    .response = "%{ZelkorACPwrRelayStateEnum}s", .hook = Hook::QueryCommand);
// A plain %d cannot stand in for the enum conversion: On would go out as 0, which is the word for
// Off.
inline const MemberRow PutOutputRelayState = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, put_OutputRelayState, .sim = Sim::CachedWrite, .command = "PONS:OUTP %{ZelkorACPwrRelayStateEnum}s",
    .hook = Hook::SendCommand);
inline const MemberRow GetOverCurrentMode = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, get_OverCurrentMode, .sim = Sim::CachedRead, .command = "PONS:OLO?",
    .response = "%{ZelkorACPwrProtectionModeEnum}s", .hook = Hook::QueryCommand);
inline const MemberRow PutOverCurrentMode = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, put_OverCurrentMode, .sim = Sim::CachedWrite, .command = "PONS:OLO %{ZelkorACPwrProtectionModeEnum}s",
    .hook = Hook::SendCommand);
// The l in %lg matters when reading: by the scanf rules a plain %g stores a float, filling four of
// the eight bytes of the caller's double.
inline const MemberRow GetPhaseAngle = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, get_PhaseAngle, .sim = Sim::CachedRead, .command = "PONS:PHAS?",
    .response = "%lg", .hook = Hook::QueryCommand);
inline const MemberRow PutPhaseAngle = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, put_PhaseAngle, .sim = Sim::CachedWrite, .command = "PONS:PHAS %0.15lg",
    .hook = Hook::SendCommand);
inline const MemberRow GetSense = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, get_Sense, .sim = Sim::CachedRead, .command = "PONS:SENS?",
    .response = "%{ZelkorACPwrVoltageSenseEnum}s", .hook = Hook::QueryCommand);
inline const MemberRow PutSense = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, put_Sense, .sim = Sim::CachedWrite, .command = "PONS:SENS %{ZelkorACPwrVoltageSenseEnum}s",
    .hook = Hook::SendCommand);
// The bare PONS:VOLT? asks for the level, a number; the mode is one node below it and answers with
// a word, hence the different .response of the two rows.
inline const MemberRow GetVoltageLevel = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, get_VoltageLevel, .sim = Sim::CachedRead, .command = "PONS:VOLT?",
    .response = "%lg", .hook = Hook::QueryCommand);
inline const MemberRow PutVoltageLevel = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, put_VoltageLevel, .sim = Sim::CachedWrite, .command = "PONS:VOLT %0.15lg",
    .hook = Hook::SendCommand);
inline const MemberRow GetVoltageMode = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, get_VoltageMode, .sim = Sim::CachedRead, .command = "PONS:VOLT:MODE?",
    .response = "%{ZelkorACPwrOutputModeEnum}s", .hook = Hook::QueryCommand);
inline const MemberRow PutVoltageMode = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, put_VoltageMode, .sim = Sim::CachedWrite, .command = "PONS:VOLT:MODE %{ZelkorACPwrOutputModeEnum}s",
    .hook = Hook::SendCommand);
// The range is read as one of the enum's words and not as a voltage, so a further range needs an
// entry in the enum before this member can report it.
inline const MemberRow GetVoltageRange = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, get_VoltageRange, .sim = Sim::CachedRead, .command = "PONS:VRAN?",
    .response = "%{ZelkorACPwrVoltageRangeEnum}s", .hook = Hook::QueryCommand);
inline const MemberRow PutVoltageRange = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, put_VoltageRange, .sim = Sim::CachedWrite, .command = "PONS:VRAN %{ZelkorACPwrVoltageRangeEnum}s",
    .hook = Hook::SendCommand);
// %d fills a 32-bit integer, which is what long is on Windows. The short results of the system
// interface's module queries use %hd and set .int16 instead.
inline const MemberRow GetWaveformGroup = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, get_WaveformGroup, .sim = Sim::CachedRead, .command = "PONS:WGR?",
    .response = "%d", .hook = Hook::QueryCommand);
// The number is formatted as given, sign included: -1 is sent as "PONS:WGR -1".
inline const MemberRow PutWaveformGroup = ZK_ROW(IZelkorACPwrSystemPowerOnSetup, put_WaveformGroup, .sim = Sim::CachedWrite, .command = "PONS:WGR %d",
    .hook = Hook::SendCommand);

} // namespace zk::rows::power_on

namespace zk {

// The members of IZelkorACPwrSystemPowerOnSetup, run on the driver's node; their bodies, one line each,
// in power_on_setup.cpp.
class PowerOnSetupImpl : public IZelkorACPwrSystemPowerOnSetup {
public:
    // STDMETHODIMP stands for an HRESULT return with COM's calling convention. override turns a
    // signature that drifts from the interface into a compile error; the vtable order comes from
    // the interface, so the order of these declarations does not affect callers.
    STDMETHODIMP get_Clock(ZelkorACPwrPowerOnClockModeEnum* val) override;
    STDMETHODIMP put_Clock(ZelkorACPwrPowerOnClockModeEnum val) override;
    STDMETHODIMP get_RelayHold(double* val) override;
    STDMETHODIMP put_RelayHold(double val) override;
    STDMETHODIMP get_PeakCurrentProtectionEnabled(VARIANT_BOOL* val) override;
    STDMETHODIMP put_PeakCurrentProtectionEnabled(VARIANT_BOOL val) override;
    STDMETHODIMP get_ReferenceLevel(double* val) override;
    STDMETHODIMP put_ReferenceLevel(double val) override;
    STDMETHODIMP get_ReferenceMode(ZelkorACPwrReferenceSourceEnum* val) override;
    STDMETHODIMP put_ReferenceMode(ZelkorACPwrReferenceSourceEnum val) override;
    STDMETHODIMP get_ALCEnabled(VARIANT_BOOL* val) override;
    STDMETHODIMP put_ALCEnabled(VARIANT_BOOL val) override;
    STDMETHODIMP get_CurrentLimit(double* val) override;
    STDMETHODIMP put_CurrentLimit(double val) override;
    STDMETHODIMP get_Frequency(double* val) override;
    STDMETHODIMP put_Frequency(double val) override;
    STDMETHODIMP get_OutputConfiguration(ZelkorACPwrPowerOnOutputConfigurationEnum* val) override;
    STDMETHODIMP put_OutputConfiguration(ZelkorACPwrPowerOnOutputConfigurationEnum val) override;
    STDMETHODIMP get_OutputRelayState(ZelkorACPwrRelayStateEnum* val) override;
    STDMETHODIMP put_OutputRelayState(ZelkorACPwrRelayStateEnum val) override;
    STDMETHODIMP get_OverCurrentMode(ZelkorACPwrProtectionModeEnum* val) override;
    STDMETHODIMP put_OverCurrentMode(ZelkorACPwrProtectionModeEnum val) override;
    STDMETHODIMP get_PhaseAngle(double* val) override;
    STDMETHODIMP put_PhaseAngle(double val) override;
    STDMETHODIMP get_Sense(ZelkorACPwrVoltageSenseEnum* val) override;
    STDMETHODIMP put_Sense(ZelkorACPwrVoltageSenseEnum val) override;
    STDMETHODIMP get_VoltageLevel(double* val) override;
    STDMETHODIMP put_VoltageLevel(double val) override;
    STDMETHODIMP get_VoltageMode(ZelkorACPwrOutputModeEnum* val) override;
    STDMETHODIMP put_VoltageMode(ZelkorACPwrOutputModeEnum val) override;
    STDMETHODIMP get_VoltageRange(ZelkorACPwrVoltageRangeEnum* val) override;
    STDMETHODIMP put_VoltageRange(ZelkorACPwrVoltageRangeEnum val) override;
    STDMETHODIMP get_WaveformGroup(long* val) override;
    STDMETHODIMP put_WaveformGroup(long val) override;

protected:
    // Being protected, the constructor is for derived classes. The pointer is dereferenced at
    // once, so it must not be null.
    explicit PowerOnSetupImpl(CNode* node) noexcept : node_(*node) {}

private:
    // This is a reference and not a share of ownership: no count is taken here, so the node has to
    // outlive this object. It cannot be pointed at another node later, which also rules out the
    // default copy assignment.
    CNode& node_;
};

} // namespace zk
