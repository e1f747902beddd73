// The system interface's own hooks. The state commands and the operation-complete wait go through the
// I/O session's formatted face; direct I/O goes through the VISA-COM session's direct face, beside
// the driver's buffers, and the I/O timeout is the session's own. Each hook tests Simulate itself.
#include "system/system.h"
#include "io/iio_session.h"
#include "io/ivisacom_direct_io.h"
#include "ZelkorACPwr/IZelkorACPwrSystemPowerOnSetup.h"
#include <string>

namespace zk {

namespace {

// The I/O timeout members give this text too, through RefuseSimulated, although it speaks of
// direct I/O.
constexpr const char kNoDirectIoSimulating[] = "Direct I/O operations are not available in simulation mode.";

// The refusal of direct I/O and of the I/O timeout while simulating (message 42).
HRESULT RefuseSimulated(CDriver& driver) { return driver.Reporter().ReportIoError(CStrA(kNoDirectIoSimulating)); }

// A direct read's success is S_OK, whatever success code VISA-COM ended the response with.
HRESULT Succeeded(HRESULT hr) noexcept { return SUCCEEDED(hr) ? S_OK : hr; }

} // namespace

// The row for Clear names "*CLS" but sets no .hook, so the sending is done here, with the text
// repeated. Change both when the command changes.
HRESULT SystemClearHook(const HookCall& call)
{
    CDriver& driver = call.driver;
    // Simulating, success is returned before the session is touched, as it may not be open then.
    if (driver.GetSimulateOption()) return S_OK;
    // No status poll: its "*ESR?" would read the registers this command has just cleared.
    return driver.Io().WriteStringNoPoll("*CLS\n", true, kKeepTimeout);
}

// The three results are zeroed before the Simulate test, so a simulated call reports 0, 0, 0 and
// not whatever the caller's variables held.
HRESULT SystemGetAccumulatedTimeHook(const HookCall& call, long* Hours, long* Minutes, long* Seconds)
{
    *Seconds = *Minutes = *Hours = 0;
    CDriver& driver = call.driver;
    if (driver.GetSimulateOption()) return S_OK;
    // The reply's order is hours, minutes, seconds: "12,34,56" gives Hours 12, Minutes 34, Seconds
    // 56. The pointers have to stay in that order, because the compiler cannot tell three long*
    // apart.
    return driver.Io().Queryf("SYST:ETIM?", "%d,%d,%d", Hours, Minutes, Seconds);
}

// Simulating, nothing is recorded, so a later simulated recall has no saved state to bring back.
// Location is not checked against a range here.
HRESULT SystemSaveStateHook(const HookCall& call, long Location)
{
    CDriver& driver = call.driver;
    if (driver.GetSimulateOption()) return S_OK;
    // Location 3 is sent as "*SAV 3".
    return driver.Io().Printf("*SAV %d", Location);
}

// This mirrors SystemSaveStateHook, and the number has to be the one given to the save.
HRESULT SystemRecallStateHook(const HookCall& call, long Location)
{
    CDriver& driver = call.driver;
    if (driver.GetSimulateOption()) return S_OK;
    return driver.Io().Printf("*RCL %d", Location);
}

HRESULT SystemPowerOnResetHook(const HookCall& call)
{
    CDriver& driver = call.driver;
    if (driver.GetSimulateOption()) return S_OK;
    // The text has no parameter, so it needs no Printf. Unlike the clear command, it uses the
    // WriteString variant that is not marked NoPoll.
    return driver.Io().WriteString("DIAG:RES", true, kKeepTimeout);
}

// *OPC? answers 1 once the pending operations have finished, so the wait is the read itself.
// Timeout therefore has to cover the longest operation expected; simulating, the call returns at
// once whatever its value.
HRESULT SystemWaitForOperationCompleteHook(const HookCall& call, long Timeout)
{
    CDriver& driver = call.driver;
    if (driver.GetSimulateOption()) return S_OK;
    // The session sets the caller's timeout for this one exchange and its poll, then its own again.
    long code = 0;
    const HRESULT hr = driver.Io().QueryfWithTimeout("*OPC?", "%d", Timeout, &code);
    // A failed exchange returns its own error first, so the leftover 0 in code is not reported as
    // an answer. With code 1, hr is returned as it came.
    if (FAILED(hr) || code == 1) return hr;
    // This is reached when the exchange succeeded but the number was not 1: a reply of 0 gives
    // "*OPC? returned unexpected completion code (0).  Expecting 1."
    return driver.Reporter().ReportUnexpectedResponse(
        CStrA("*OPC? returned unexpected completion code (") + std::to_string(code) + ").  Expecting 1.");
}

// Simulate is tested before the session, so a simulating caller gets the simulation message and
// not "not initialized".
HRESULT SystemReadBytesHook(const HookCall& call, SAFEARRAY** val)
{
    CDriver& driver = call.driver;
    if (driver.GetSimulateOption()) return RefuseSimulated(driver);
    // DirectIo() can give null, which is reported as not initialized. The pointer is used without
    // a Release here: the hook borrows it.
    IVisaComDirectIo* direct = driver.Io().DirectIo();
    if (!direct) return driver.Reporter().ReportNotInitialized(CStrA());
    return Succeeded(direct->ReadBytes(val));
}

// The steps match SystemReadBytesHook. By COM's rules for returned strings, the caller frees the
// BSTR with SysFreeString.
HRESULT SystemReadStringHook(const HookCall& call, BSTR* val)
{
    CDriver& driver = call.driver;
    if (driver.GetSimulateOption()) return RefuseSimulated(driver);
    IVisaComDirectIo* direct = driver.Io().DirectIo();
    if (!direct) return driver.Reporter().ReportNotInitialized(CStrA());
    return Succeeded(direct->ReadString(val));
}

// The tests run in the order Simulate, array, session, so within this hook a null array is
// reported ahead of a missing session.
HRESULT SystemWriteBytesHook(const HookCall& call, SAFEARRAY** Buffer, LONGLONG* val)
{
    CDriver& driver = call.driver;
    if (driver.GetSimulateOption()) return RefuseSimulated(driver);
    // The frame refused a null pointer; a null array behind it is as good as none.
    if (!*Buffer) return driver.Reporter().ReportNullPointer("WriteBytes", "Buffer", CStrA());
    IVisaComDirectIo* direct = driver.Io().DirectIo();
    if (!direct) return driver.Reporter().ReportNotInitialized(CStrA());
    // The result is handed back as it is, without the Succeeded mapping the two reads use, so a
    // success code other than S_OK reaches the frame.
    return direct->WriteBytes(Buffer, val);
}

// COM often treats a null BSTR as an empty string, but here it is refused as a null pointer. An
// allocated BSTR of length zero passes this test and goes on to the session.
HRESULT SystemWriteStringHook(const HookCall& call, BSTR Data)
{
    CDriver& driver = call.driver;
    if (driver.GetSimulateOption()) return RefuseSimulated(driver);
    if (!Data) return driver.Reporter().ReportNullPointer("WriteString", "bstrData", CStrA());
    IVisaComDirectIo* direct = driver.Io().DirectIo();
    if (!direct) return driver.Reporter().ReportNotInitialized(CStrA());
    return direct->WriteString(Data);
}

// There is no Simulate test here; a session without a direct face leads to S_FALSE. That code
// passes SUCCEEDED, so a caller has to test the pointer as well before using it.
HRESULT SystemGetDirectIOHook(const HookCall& call, IFormattedIO488** val)
{
    IVisaComDirectIo* direct = call.driver.Io().DirectIo();
    return direct ? direct->GetIFormattedIO488Pointer(val) : S_FALSE;
}

HRESULT SystemGetIOTimeoutHook(const HookCall& call, long* val)
{
    CDriver& driver = call.driver;
    if (driver.GetSimulateOption()) return RefuseSimulated(driver);
    return driver.Io().GetTimeout(val);
}

// The value is set on the session and stays, whereas the timeout given to WaitForOperationComplete
// lasts for one exchange.
HRESULT SystemPutIOTimeoutHook(const HookCall& call, long val)
{
    CDriver& driver = call.driver;
    if (driver.GetSimulateOption()) return RefuseSimulated(driver);
    return driver.Io().SetTimeout(val);
}

// ---- the members of IZelkorACPwrSystem: one line each, their rows in system.h ----

STDMETHODIMP SystemImpl::Clear() { return Frame::Member(node_, rows::system::Clear, &SystemClearHook); }
// Members with their own hook pass its address after the row, and the remaining arguments must
// match the hook's parameters in number and order.
STDMETHODIMP SystemImpl::GetAccumulatedTime(long* Hours, long* Minutes, long* Seconds) { return Frame::Member(node_, rows::system::GetAccumulatedTime, &SystemGetAccumulatedTimeHook, Hours, Minutes, Seconds); }
STDMETHODIMP SystemImpl::SaveState(long Location) { return Frame::Member(node_, rows::system::SaveState, &SystemSaveStateHook, Location); }
STDMETHODIMP SystemImpl::RecallState(long Location) { return Frame::Member(node_, rows::system::RecallState, &SystemRecallStateHook, Location); }
STDMETHODIMP SystemImpl::PowerOnReset() { return Frame::Member(node_, rows::system::PowerOnReset, &SystemPowerOnResetHook); }
STDMETHODIMP SystemImpl::WaitForOperationComplete(long Timeout) { return Frame::Member(node_, rows::system::WaitForOperationComplete, &SystemWaitForOperationCompleteHook, Timeout); }
STDMETHODIMP SystemImpl::ReadBytes(SAFEARRAY** val) { return Frame::Member(node_, rows::system::ReadBytes, &SystemReadBytesHook, val); }
STDMETHODIMP SystemImpl::ReadString(BSTR* val) { return Frame::Member(node_, rows::system::ReadString, &SystemReadStringHook, val); }
STDMETHODIMP SystemImpl::WriteBytes(SAFEARRAY** Buffer, LONGLONG* val) { return Frame::Member(node_, rows::system::WriteBytes, &SystemWriteBytesHook, Buffer, val); }
STDMETHODIMP SystemImpl::WriteString(BSTR Data) { return Frame::Member(node_, rows::system::WriteString, &SystemWriteStringHook, Data); }
// No hook is passed, so the row's QueryCommandWithInput does the work: Address fills the %d in the
// command, and 2 gives "SYST:CMOD? 2".
STDMETHODIMP SystemImpl::GetModulesPresent(long Address, short* val) { return Frame::Member(node_, rows::system::GetModulesPresent, Address, val); }
STDMETHODIMP SystemImpl::GetAllModulesPresent(SAFEARRAY** val) { return Frame::Member(node_, rows::system::GetAllModulesPresent, val); }
STDMETHODIMP SystemImpl::GetAllModulesStatus(SAFEARRAY** val) { return Frame::Member(node_, rows::system::GetAllModulesStatus, val); }
STDMETHODIMP SystemImpl::GetModulesStatus(long Address, short* val) { return Frame::Member(node_, rows::system::GetModulesStatus, Address, val); }
STDMETHODIMP SystemImpl::get_DirectIO(IFormattedIO488** val) { return Frame::Member(node_, rows::system::GetDirectIO, &SystemGetDirectIOHook, val); }
// The row is a BuiltinRead, so simulating it answers the constant 25 and no setter changes that.
STDMETHODIMP SystemImpl::get_Temperature(double* val) { return Frame::Member(node_, rows::system::GetTemperature, val); }
STDMETHODIMP SystemImpl::get_Configuration(BSTR* val) { return Frame::Member(node_, rows::system::GetConfiguration, val); }
STDMETHODIMP SystemImpl::get_SCPIVersion(BSTR* val) { return Frame::Member(node_, rows::system::GetSCPIVersion, val); }
STDMETHODIMP SystemImpl::get_PowerOnStatusClearEnabled(VARIANT_BOOL* val) { return Frame::Member(node_, rows::system::GetPowerOnStatusClearEnabled, val); }
STDMETHODIMP SystemImpl::put_PowerOnStatusClearEnabled(VARIANT_BOOL val) { return Frame::Member(node_, rows::system::PutPowerOnStatusClearEnabled, val); }
STDMETHODIMP SystemImpl::get_InstalledOptions(BSTR* val) { return Frame::Member(node_, rows::system::GetInstalledOptions, val); }
STDMETHODIMP SystemImpl::get_IOTimeout(long* val) { return Frame::Member(node_, rows::system::GetIOTimeout, &SystemGetIOTimeoutHook, val); }
STDMETHODIMP SystemImpl::put_IOTimeout(long val) { return Frame::Member(node_, rows::system::PutIOTimeout, &SystemPutIOTimeoutHook, val); }
STDMETHODIMP SystemImpl::get_ChassisCount(long* val) { return Frame::Member(node_, rows::system::GetChassisCount, val); }
STDMETHODIMP SystemImpl::get_Date(BSTR* val) { return Frame::Member(node_, rows::system::GetDate, val); }
// The text is handed on raw. Quoting and the doubling of embedded quotes happen in the row's
// %$BQs, so quotes added here would become part of the text.
STDMETHODIMP SystemImpl::put_Date(BSTR val) { return Frame::Member(node_, rows::system::PutDate, val); }
STDMETHODIMP SystemImpl::get_Time(BSTR* val) { return Frame::Member(node_, rows::system::GetTime, val); }
STDMETHODIMP SystemImpl::put_Time(BSTR val) { return Frame::Member(node_, rows::system::PutTime, val); }
// Child takes the place of Member because the result is an interface and not a value. The IID has
// to name the type val points to. The row turns the initialized check off, so the object can be
// fetched before the driver is initialized.
STDMETHODIMP SystemImpl::get_PowerOnSetup(IZelkorACPwrSystemPowerOnSetup** val) { return Frame::Child(node_, rows::system::PowerOnSetup, IID_IZelkorACPwrSystemPowerOnSetup, val); }

} // namespace zk
