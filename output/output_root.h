// The output interface: output state, protection delay and clearing, remote inhibit, the DFI signal,
// the TTL trigger output, the output mode ("OUTP" commands; the mode is the bare root "MODE"), and
// the getters of the other output interfaces. Each getter hands out another interface of the same
// driver object, like QueryInterface does; they work before Initialize and send nothing.
// ClearProtection has no simulation step of its own: its hook sends nothing while simulating.
// One row per member in type-library order; the bodies hand their row to the frame.
#pragma once
#include "output/member_rows.h"
#include "ZelkorACPwr/IZelkorACPwrOutput.h"
#include "ZelkorACPwr/IZelkorACPwrOutputCurrent.h"
#include "ZelkorACPwr/IZelkorACPwrOutputFrequency.h"
#include "ZelkorACPwr/IZelkorACPwrOutputImpedance.h"
#include "ZelkorACPwr/IZelkorACPwrOutputInterharmonics.h"
#include "ZelkorACPwr/IZelkorACPwrOutputList.h"
#include "ZelkorACPwr/IZelkorACPwrOutputPhase.h"
#include "ZelkorACPwr/IZelkorACPwrOutputPulse.h"
#include "ZelkorACPwr/IZelkorACPwrOutputVoltage.h"
#include "ZelkorACPwr/IZelkorACPwrOutputWaveform.h"

namespace zk::rows::output_root {

// Describes the output interface as data: each row ties one interface member to its command text,
// its reply format, its simulation behavior and the hook that does the exchange, and OutputImpl
// below passes these rows to the frame one call at a time. A Get row sends a query and reads the
// reply through its response format, while a Put row formats the argument into the command. In
// simulation a Put row caches the value, and the matching Get row reads the cache or falls back on
// its default. Rows for the interface getters carry no command and only lift the initialization
// check.
inline const MemberRow ClearProtection = ZK_ROW(IZelkorACPwrOutput, ClearProtection, .command = "OUTP:PROT:CLE", .hook = Hook::SendIfNotSimulating);
// The response format decides how the reply becomes a value: %{VARIANT_BOOL}s looks the reply up
// among the words of that type instead of parsing a number. The default applies to simulated reads
// for which nothing has been written, so a simulated output starts switched off.
inline const MemberRow GetEnabled = ZK_ROW(IZelkorACPwrOutput, get_Enabled, .sim = Sim::CachedRead, .command = "OUTP?", .response = "%{VARIANT_BOOL}s", .hook = Hook::QueryCommand, .simDefault = Word(VARIANT_FALSE));
// VARIANT_TRUE is -1 in COM, so printing the raw number would not give a usable switch setting.
// The %{VARIANT_BOOL}s format turns the value into its word for the wire instead. The row has no
// response, since the command is not a query.
inline const MemberRow PutEnabled = ZK_ROW(IZelkorACPwrOutput, put_Enabled, .sim = Sim::CachedWrite, .command = "OUTP %{VARIANT_BOOL}s", .hook = Hook::SendCommand);
inline const MemberRow GetDFIEnabled = ZK_ROW(IZelkorACPwrOutput, get_DFIEnabled, .sim = Sim::CachedRead, .command = "OUTP:DFI?", .response = "%{VARIANT_BOOL}s", .hook = Hook::QueryCommand, .simDefault = Word(VARIANT_FALSE));
inline const MemberRow PutDFIEnabled = ZK_ROW(IZelkorACPwrOutput, put_DFIEnabled, .sim = Sim::CachedWrite, .command = "OUTP:DFI %{VARIANT_BOOL}s", .hook = Hook::SendCommand);
// The type name inside the braces selects the list of words, and it is plain text that the
// compiler does not compare with the parameter of get_DFISource. Renaming the enum therefore means
// changing this string, the one in the Put row and the signatures together.
inline const MemberRow GetDFISource = ZK_ROW(IZelkorACPwrOutput, get_DFISource, .sim = Sim::CachedRead, .command = "OUTP:DFI:SOUR?", .response = "%{ZelkorACPwrDFISourceEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrDFISourceOff));
inline const MemberRow PutDFISource = ZK_ROW(IZelkorACPwrOutput, put_DFISource, .sim = Sim::CachedWrite, .command = "OUTP:DFI:SOUR %{ZelkorACPwrDFISourceEnum}s", .hook = Hook::SendCommand);
// The simulation default is given as the enum constant, not as the word the instrument would send,
// because a simulated read has no reply text to translate. Word is used for enum and switch
// values, Real for doubles; the kind has to match the type the getter returns.
inline const MemberRow GetPowerOnState = ZK_ROW(IZelkorACPwrOutput, get_PowerOnState, .sim = Sim::CachedRead, .command = "OUTP:PON?", .response = "%{ZelkorACPwrPowerOnStateEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrPowerOnStateRST));
inline const MemberRow PutPowerOnState = ZK_ROW(IZelkorACPwrOutput, put_PowerOnState, .sim = Sim::CachedWrite, .command = "OUTP:PON %{ZelkorACPwrPowerOnStateEnum}s", .hook = Hook::SendCommand);
// In %lg the l makes the target a double, which matches the double* of get_ProtectionDelay. The
// current interface has a ProtectionDelay as well, with its own command CURR:PROT:DEL and the same
// default of 0.1, so a change to one does not carry over to the other.
inline const MemberRow GetProtectionDelay = ZK_ROW(IZelkorACPwrOutput, get_ProtectionDelay, .sim = Sim::CachedRead, .command = "OUTP:PROT:DEL?", .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.1));
// Fifteen significant digits keep short decimal values short: 0.1 goes out as OUTP:PROT:DEL 0.1,
// where seventeen digits would give 0.10000000000000001. The price is that a double with more
// digits is rounded, so one third is sent as 0.333333333333333.
inline const MemberRow PutProtectionDelay = ZK_ROW(IZelkorACPwrOutput, put_ProtectionDelay, .sim = Sim::CachedWrite, .command = "OUTP:PROT:DEL %0.15lg", .hook = Hook::SendCommand);
inline const MemberRow GetRemoteInhibitMode = ZK_ROW(IZelkorACPwrOutput, get_RemoteInhibitMode, .sim = Sim::CachedRead, .command = "OUTP:RI:MODE?", .response = "%{ZelkorACPwrRemoteInhibitModeEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrRemoteInhibitModeOff));
inline const MemberRow PutRemoteInhibitMode = ZK_ROW(IZelkorACPwrOutput, put_RemoteInhibitMode, .sim = Sim::CachedWrite, .command = "OUTP:RI:MODE %{ZelkorACPwrRemoteInhibitModeEnum}s", .hook = Hook::SendCommand);
// The switch, the mode and the source of the trigger output are three separate properties with
// separate commands. Writing the mode or the source does not send OUTP:TTLT, so a caller who wants
// the trigger output on has to enable it as well.
inline const MemberRow GetTTLTriggerEnabled = ZK_ROW(IZelkorACPwrOutput, get_TTLTriggerEnabled, .sim = Sim::CachedRead, .command = "OUTP:TTLT?", .response = "%{VARIANT_BOOL}s", .hook = Hook::QueryCommand, .simDefault = Word(VARIANT_FALSE));
inline const MemberRow PutTTLTriggerEnabled = ZK_ROW(IZelkorACPwrOutput, put_TTLTriggerEnabled, .sim = Sim::CachedWrite, .command = "OUTP:TTLT %{VARIANT_BOOL}s", .hook = Hook::SendCommand);
inline const MemberRow GetTTLTriggerMode = ZK_ROW(IZelkorACPwrOutput, get_TTLTriggerMode, .sim = Sim::CachedRead, .command = "OUTP:TTLT:MODE?", .response = "%{ZelkorACPwrTTLTriggerModeEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrTTLTriggerModeTrigger));
inline const MemberRow PutTTLTriggerMode = ZK_ROW(IZelkorACPwrOutput, put_TTLTriggerMode, .sim = Sim::CachedWrite, .command = "OUTP:TTLT:MODE %{ZelkorACPwrTTLTriggerModeEnum}s", .hook = Hook::SendCommand);
inline const MemberRow GetTTLTriggerSource = ZK_ROW(IZelkorACPwrOutput, get_TTLTriggerSource, .sim = Sim::CachedRead, .command = "OUTP:TTLT:SOUR?", .response = "%{ZelkorACPwrTTLTriggerSourceEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrTTLTriggerSourceBOT));
inline const MemberRow PutTTLTriggerSource = ZK_ROW(IZelkorACPwrOutput, put_TTLTriggerSource, .sim = Sim::CachedWrite, .command = "OUTP:TTLT:SOUR %{ZelkorACPwrTTLTriggerSourceEnum}s", .hook = Hook::SendCommand);
// This command does not start with OUTP like the others in the table, so code that builds or
// filters commands by that prefix would miss the output mode.
inline const MemberRow GetMode = ZK_ROW(IZelkorACPwrOutput, get_Mode, .sim = Sim::CachedRead, .command = "MODE?", .response = "%{ZelkorACPwrOutputModeEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrOutputModeAC));
inline const MemberRow PutMode = ZK_ROW(IZelkorACPwrOutput, put_Mode, .sim = Sim::CachedWrite, .command = "MODE %{ZelkorACPwrOutputModeEnum}s", .hook = Hook::SendCommand);
// The initialization check is on unless a row turns it off, which is why each interface getter has
// to say so. Clients usually fetch the interface pointers first, and dropping the flag would make
// that fail until the driver is initialized. With no command, hook or simulation default, the row
// has nothing to exchange with the instrument.
inline const MemberRow Current = ZK_ROW(IZelkorACPwrOutput, get_Current, .checkInitialized = false);
inline const MemberRow Frequency = ZK_ROW(IZelkorACPwrOutput, get_Frequency, .checkInitialized = false);
inline const MemberRow Waveform = ZK_ROW(IZelkorACPwrOutput, get_Waveform, .checkInitialized = false);
inline const MemberRow Phase = ZK_ROW(IZelkorACPwrOutput, get_Phase, .checkInitialized = false);
inline const MemberRow Pulse = ZK_ROW(IZelkorACPwrOutput, get_Pulse, .checkInitialized = false);
inline const MemberRow Voltage = ZK_ROW(IZelkorACPwrOutput, get_Voltage, .checkInitialized = false);
inline const MemberRow List = ZK_ROW(IZelkorACPwrOutput, get_List, .checkInitialized = false);
inline const MemberRow Impedance = ZK_ROW(IZelkorACPwrOutput, get_Impedance, .checkInitialized = false);
inline const MemberRow Interharmonics = ZK_ROW(IZelkorACPwrOutput, get_Interharmonics, .checkInitialized = false);

} // namespace zk::rows::output_root

namespace zk {

// The members of IZelkorACPwrOutput, run on the driver's node; their bodies, one line each, in
// output_root.cpp.
class OutputImpl : public IZelkorACPwrOutput {
public:
    // The override keyword on each declaration makes the compiler reject a signature that drifts
    // from the interface. The order of the vtable comes from the interface, so the order here has
    // no effect on COM callers. The IUnknown methods are not declared here and are left to a
    // derived class.
    STDMETHODIMP ClearProtection() override;
    STDMETHODIMP get_Enabled(VARIANT_BOOL* val) override;
    STDMETHODIMP put_Enabled(VARIANT_BOOL val) override;
    STDMETHODIMP get_DFIEnabled(VARIANT_BOOL* val) override;
    STDMETHODIMP put_DFIEnabled(VARIANT_BOOL val) override;
    STDMETHODIMP get_DFISource(ZelkorACPwrDFISourceEnum* val) override;
    STDMETHODIMP put_DFISource(ZelkorACPwrDFISourceEnum val) override;
    STDMETHODIMP get_PowerOnState(ZelkorACPwrPowerOnStateEnum* val) override;
    STDMETHODIMP put_PowerOnState(ZelkorACPwrPowerOnStateEnum val) override;
    STDMETHODIMP get_ProtectionDelay(double* val) override;
    STDMETHODIMP put_ProtectionDelay(double val) override;
    STDMETHODIMP get_RemoteInhibitMode(ZelkorACPwrRemoteInhibitModeEnum* val) override;
    STDMETHODIMP put_RemoteInhibitMode(ZelkorACPwrRemoteInhibitModeEnum val) override;
    STDMETHODIMP get_TTLTriggerEnabled(VARIANT_BOOL* val) override;
    STDMETHODIMP put_TTLTriggerEnabled(VARIANT_BOOL val) override;
    STDMETHODIMP get_TTLTriggerMode(ZelkorACPwrTTLTriggerModeEnum* val) override;
    STDMETHODIMP put_TTLTriggerMode(ZelkorACPwrTTLTriggerModeEnum val) override;
    STDMETHODIMP get_TTLTriggerSource(ZelkorACPwrTTLTriggerSourceEnum* val) override;
    STDMETHODIMP put_TTLTriggerSource(ZelkorACPwrTTLTriggerSourceEnum val) override;
    STDMETHODIMP get_Mode(ZelkorACPwrOutputModeEnum* val) override;
    STDMETHODIMP put_Mode(ZelkorACPwrOutputModeEnum val) override;
    STDMETHODIMP get_Current(IZelkorACPwrOutputCurrent** val) override;
    STDMETHODIMP get_Frequency(IZelkorACPwrOutputFrequency** val) override;
    STDMETHODIMP get_Waveform(IZelkorACPwrOutputWaveform** val) override;
    STDMETHODIMP get_Phase(IZelkorACPwrOutputPhase** val) override;
    STDMETHODIMP get_Pulse(IZelkorACPwrOutputPulse** val) override;
    STDMETHODIMP get_Voltage(IZelkorACPwrOutputVoltage** val) override;
    STDMETHODIMP get_List(IZelkorACPwrOutputList** val) override;
    STDMETHODIMP get_Impedance(IZelkorACPwrOutputImpedance** val) override;
    STDMETHODIMP get_Interharmonics(IZelkorACPwrOutputInterharmonics** val) override;

protected:
    // The pointer is dereferenced at once, so it must not be null; there is no check. Being
    // protected, the constructor can only be used by a derived class, which has to supply the
    // node.
    explicit OutputImpl(CNode* node) noexcept : node_(*node) {}

private:
    // The node is borrowed, not owned: it must outlive this object, and nothing here frees it. As
    // a reference it cannot be pointed at another node later.
    CNode& node_;
};

} // namespace zk
