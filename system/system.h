// The system interface: clearing, saving and recalling states, the power-on reset, waiting for
// operation complete, the running time, temperature, configuration, options, modules, date and time,
// the power-on status clear, the I/O timeout and direct I/O (raw reads and writes beside the driver's
// own buffers, and the session's VISA-COM formatted-I/O object).
//
// Thirteen members have own hooks (system.cpp); they test Simulate themselves: the state commands do
// nothing, direct I/O and the I/O timeout are refused (message 42), the direct-I/O object is null
// with S_FALSE. The module queries have no simulation step: simulating, they reach the unopened
// session and fail with message 12.
// One row per member in type-library order; the bodies hand their row to the frame.
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr/IZelkorACPwrSystem.h"
#include "ZelkorACPwr/IZelkorACPwrSystemPowerOnSetup.h"

namespace zk::rows::system {

// The option list a simulated instrument reports, its last field the default model.
inline constexpr const char kSimulatedOptions[] = "LANG,NOUT,ADV,DO160,MIL704,0,WHM,0,0,0,ABD,0,0,OPT2,OPT1,OPT0,LAN,1853eY";

inline const MemberRow Clear = ZK_ROW(IZelkorACPwrSystem, Clear, .command = "*CLS");
inline const MemberRow GetAccumulatedTime = ZK_ROW(IZelkorACPwrSystem, GetAccumulatedTime,
    .params = {InOut("Hours"), InOut("Minutes"), InOut("Seconds")});
inline const MemberRow SaveState = ZK_ROW(IZelkorACPwrSystem, SaveState, .params = {In("Location")});
inline const MemberRow RecallState = ZK_ROW(IZelkorACPwrSystem, RecallState, .params = {In("Location")});
inline const MemberRow PowerOnReset = ZK_ROW(IZelkorACPwrSystem, PowerOnReset);
inline const MemberRow WaitForOperationComplete = ZK_ROW(IZelkorACPwrSystem, WaitForOperationComplete, .params = {In("Timeout")});
inline const MemberRow ReadBytes = ZK_ROW(IZelkorACPwrSystem, ReadBytes, .params = {Out("val")});
inline const MemberRow ReadString = ZK_ROW(IZelkorACPwrSystem, ReadString, .params = {Out("val")});
// Direct I/O: the caller's bytes and text go to the VISA-COM layer, whose refusals name them; while
// simulating the hooks refuse every direct call first.
inline const MemberRow WriteBytes = ZK_ROW(IZelkorACPwrSystem, WriteBytes, .params = {InArray("*Buffer", VT_UI1), Out("val")},
    .anyPointer = {"Buffer"});
inline const MemberRow WriteString = ZK_ROW(IZelkorACPwrSystem, WriteString, .params = {In("Data")}, .anyPointer = {"Data"});
inline const MemberRow GetModulesPresent = ZK_ROW(IZelkorACPwrSystem, GetModulesPresent, .params = {In("Address"), Out("val")},
    .command = "SYST:CMOD? %d", .response = "%hd", .hook = Hook::QueryCommandWithInput, .int16 = true);
inline const MemberRow GetAllModulesPresent = ZK_ROW(IZelkorACPwrSystem, GetAllModulesPresent, .params = {Out("val")},
    .command = "SYST:CMOD? ", .response = "%,$Shd", .hook = Hook::QueryCommand);
inline const MemberRow GetAllModulesStatus = ZK_ROW(IZelkorACPwrSystem, GetAllModulesStatus, .params = {Out("val")},
    .command = "SYST:CMOD:STAT? ", .response = "%,$Shd", .hook = Hook::QueryCommand);
inline const MemberRow GetModulesStatus = ZK_ROW(IZelkorACPwrSystem, GetModulesStatus, .params = {In("Address"), Out("val")},
    .command = "SYST:CMOD:STAT? %d", .response = "%hd", .hook = Hook::QueryCommandWithInput, .int16 = true);
inline const MemberRow GetDirectIO = ZK_ROW(IZelkorACPwrSystem, get_DirectIO);
inline const MemberRow GetTemperature = ZK_ROW(IZelkorACPwrSystem, get_Temperature, .sim = Sim::BuiltinRead,
    .command = "SYST:TEMP?", .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(25.0));
// The whole reply line: an option list holds blanks as often as commas.
inline const MemberRow GetConfiguration = ZK_ROW(IZelkorACPwrSystem, get_Configuration, .sim = Sim::BuiltinRead,
    .command = "SYST:CONF?", .response = "%$B[^\r\n]", .hook = Hook::QueryCommand, .simDefault = Text(kSimulatedOptions));
inline const MemberRow GetSCPIVersion = ZK_ROW(IZelkorACPwrSystem, get_SCPIVersion, .sim = Sim::BuiltinRead,
    .command = "SYST:VERS?", .response = "%$Bs", .hook = Hook::QueryCommand, .simDefault = Text("1991.0"));
inline const MemberRow GetPowerOnStatusClearEnabled = ZK_ROW(IZelkorACPwrSystem, get_PowerOnStatusClearEnabled, .sim = Sim::CachedRead,
    .command = "*PSC?", .response = "%{VARIANT_BOOL}s", .hook = Hook::QueryCommand, .simDefault = Word(VARIANT_FALSE));
inline const MemberRow PutPowerOnStatusClearEnabled = ZK_ROW(IZelkorACPwrSystem, put_PowerOnStatusClearEnabled, .sim = Sim::CachedWrite,
    .command = "*PSC %{VARIANT_BOOL}s", .hook = Hook::SendCommand);
inline const MemberRow GetInstalledOptions = ZK_ROW(IZelkorACPwrSystem, get_InstalledOptions, .sim = Sim::BuiltinRead,
    .command = "*OPT?", .response = "%$B[^\r\n]", .hook = Hook::QueryCommand, .simDefault = Text(kSimulatedOptions));
inline const MemberRow GetIOTimeout = ZK_ROW(IZelkorACPwrSystem, get_IOTimeout);
inline const MemberRow PutIOTimeout = ZK_ROW(IZelkorACPwrSystem, put_IOTimeout);
inline const MemberRow GetChassisCount = ZK_ROW(IZelkorACPwrSystem, get_ChassisCount, .sim = Sim::BuiltinRead,
    .command = "SYST:CHAS?", .response = "%d", .hook = Hook::QueryCommand, .simDefault = Word(1));
inline const MemberRow GetDate = ZK_ROW(IZelkorACPwrSystem, get_Date, .sim = Sim::CachedRead,
    .command = "SYST:DATE?", .response = "%$Bs", .hook = Hook::QueryCommand, .simDefault = Text(""));
// The caller's text as one quoted string, embedded quotes doubled: it can neither end the string
// nor add a command.
inline const MemberRow PutDate = ZK_ROW(IZelkorACPwrSystem, put_Date, .sim = Sim::CachedWrite,
    .command = "SYST:DATE %$BQs", .hook = Hook::SendCommand);
inline const MemberRow GetTime = ZK_ROW(IZelkorACPwrSystem, get_Time, .sim = Sim::CachedRead,
    .command = "SYST:TIME?", .response = "%$Bs", .hook = Hook::QueryCommand, .simDefault = Text(""));
inline const MemberRow PutTime = ZK_ROW(IZelkorACPwrSystem, put_Time, .sim = Sim::CachedWrite,
    .command = "SYST:TIME %$BQs", .hook = Hook::SendCommand);
inline const MemberRow PowerOnSetup = ZK_ROW(IZelkorACPwrSystem, get_PowerOnSetup, .checkInitialized = false);

} // namespace zk::rows::system

namespace zk {

// The own hooks (system.cpp).
[[nodiscard]] HRESULT SystemClearHook(const HookCall& call);
[[nodiscard]] HRESULT SystemGetAccumulatedTimeHook(const HookCall& call, long* Hours, long* Minutes, long* Seconds);
[[nodiscard]] HRESULT SystemSaveStateHook(const HookCall& call, long Location);
[[nodiscard]] HRESULT SystemRecallStateHook(const HookCall& call, long Location);
[[nodiscard]] HRESULT SystemPowerOnResetHook(const HookCall& call);
[[nodiscard]] HRESULT SystemWaitForOperationCompleteHook(const HookCall& call, long Timeout);
[[nodiscard]] HRESULT SystemReadBytesHook(const HookCall& call, SAFEARRAY** val);
[[nodiscard]] HRESULT SystemReadStringHook(const HookCall& call, BSTR* val);
[[nodiscard]] HRESULT SystemWriteBytesHook(const HookCall& call, SAFEARRAY** Buffer, LONGLONG* val);
[[nodiscard]] HRESULT SystemWriteStringHook(const HookCall& call, BSTR Data);
[[nodiscard]] HRESULT SystemGetDirectIOHook(const HookCall& call, IFormattedIO488** val);
[[nodiscard]] HRESULT SystemGetIOTimeoutHook(const HookCall& call, long* val);
[[nodiscard]] HRESULT SystemPutIOTimeoutHook(const HookCall& call, long val);

// The members of IZelkorACPwrSystem, run on the driver's node; their bodies, one line each, in
// system.cpp.
class SystemImpl : public IZelkorACPwrSystem {
public:
    STDMETHODIMP Clear() override;
    STDMETHODIMP GetAccumulatedTime(long* Hours, long* Minutes, long* Seconds) override;
    STDMETHODIMP SaveState(long Location) override;
    STDMETHODIMP RecallState(long Location) override;
    STDMETHODIMP PowerOnReset() override;
    STDMETHODIMP WaitForOperationComplete(long Timeout) override;
    STDMETHODIMP ReadBytes(SAFEARRAY** val) override;
    STDMETHODIMP ReadString(BSTR* val) override;
    STDMETHODIMP WriteBytes(SAFEARRAY** Buffer, LONGLONG* val) override;
    STDMETHODIMP WriteString(BSTR Data) override;
    STDMETHODIMP GetModulesPresent(long Address, short* val) override;
    STDMETHODIMP GetAllModulesPresent(SAFEARRAY** val) override;
    STDMETHODIMP GetAllModulesStatus(SAFEARRAY** val) override;
    STDMETHODIMP GetModulesStatus(long Address, short* val) override;
    STDMETHODIMP get_DirectIO(IFormattedIO488** val) override;
    STDMETHODIMP get_Temperature(double* val) override;
    STDMETHODIMP get_Configuration(BSTR* val) override;
    STDMETHODIMP get_SCPIVersion(BSTR* val) override;
    STDMETHODIMP get_PowerOnStatusClearEnabled(VARIANT_BOOL* val) override;
    STDMETHODIMP put_PowerOnStatusClearEnabled(VARIANT_BOOL val) override;
    STDMETHODIMP get_InstalledOptions(BSTR* val) override;
    STDMETHODIMP get_IOTimeout(long* val) override;
    STDMETHODIMP put_IOTimeout(long val) override;
    STDMETHODIMP get_ChassisCount(long* val) override;
    STDMETHODIMP get_Date(BSTR* val) override;
    STDMETHODIMP put_Date(BSTR val) override;
    STDMETHODIMP get_Time(BSTR* val) override;
    STDMETHODIMP put_Time(BSTR val) override;
    STDMETHODIMP get_PowerOnSetup(IZelkorACPwrSystemPowerOnSetup** val) override;

protected:
    explicit SystemImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

} // namespace zk
