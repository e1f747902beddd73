// The exported session functions: open and close a session on a new driver object, the inherent
// utility calls, the status texts and the session's error record and lock.
#include "c_api/ZelkorACPwr.h"  // the generated C header: these definitions must match it
#include "ivic/conversions.h"
#include "ivic/road.h"
#include "ivicshared/IviCShared.h"
#include "ivicshared/buffer_rule.h"

using namespace zk;
using namespace zk::ivic;

namespace {

// The size of the session functions' fixed text buffers.
constexpr ViInt32 kFixedBuffer = 256;

} // namespace

extern "C" {

// Makes and initializes the driver object first and ties it to a session afterwards, so a failed
// Initialize leaves no session to dispose of. *Vi is zeroed at the start and set only once
// RegisterDriverSession has succeeded. A warning still opens the session, so a caller must test
// for a negative status, not for a nonzero one.
ViStatus _VI_FUNC ZelkorACPwr_InitWithOptions(ViRsrc ResourceName, ViBoolean IdQuery, ViBoolean Reset,
                                              ViConstString OptionString, ViSession* Vi)
{
    if (!Vi) return kStatusNullPointer;  // no session to record a text on
    *Vi = 0;
    return CallGuarded(0, [&]() -> ViStatus {
        ComPtr<IUnknown> object;
        ComPtr<IIviDriver> driver;
        if (FAILED(CoCreateDriver(object.put())) || !object || FAILED(object.query_to(driver.put())) || !driver)
            return kStatusUnmapped;
        const UniqueBstr resource = IviCStringToBstrSystemCodePage(ResourceName);
        const UniqueBstr options = IviCStringToBstrSystemCodePage(OptionString);
        const HRESULT hr = driver->Initialize(resource.get(), ToVariantBool(IdQuery), ToVariantBool(Reset), options.get());
        // Recorded under handle 0, the calling thread's record, since no session exists yet;
        // 0x80044214, for example, comes back as 0xBFFA4214.
        if (FAILED(hr)) return StatusFromHResult(0, hr);
        // The warning's error object is read after the registration, which makes COM calls of its own.
        ComPtr<IErrorInfo> warning;
        if (hr != S_OK) GetErrorInfo(0, warning.put());
        ViSession vi = 0;
        if (const ViStatus status = RegisterDriverSession(driver.get(), &vi)) {
            driver->Close();  // the session is gone; the instrument's connection goes with it
            return status;
        }
        *Vi = vi;
        // Puts the warning's error object back on the thread, where StatusFromHResult takes it off
        // again to record its description on the new session: hr 0x00047066 returns 0x3FFA0066
        // with *Vi already valid. For S_OK the pointer is null, which clears whatever object the
        // registration left behind.
        SetErrorInfo(0, warning.get());
        return StatusFromHResult(vi, hr);
    });
}

ViStatus _VI_FUNC ZelkorACPwr_init(ViRsrc ResourceName, ViBoolean IdQuery, ViBoolean Reset, ViSession* Vi)
{
    if (!Vi) return kStatusNullPointer;
    return ZelkorACPwr_InitWithOptions(ResourceName, IdQuery, Reset, "", Vi);
}

ViStatus _VI_FUNC ZelkorACPwr_close(ViSession Vi)
{
    return CallGuarded(Vi, [&]() -> ViStatus {
        ComPtr<IUnknown> object;
        if (const ViStatus status = GetDriverUnknown(Vi, object)) return status;
        ComPtr<IIviDriver> driver;
        HRESULT hr = object.query_to(driver.put());
        if (SUCCEEDED(hr)) hr = driver->Close();
        // Translated before the disposal, because a failure's description is recorded on Vi, which
        // must still exist then.
        const ViStatus closed = StatusFromHResult(Vi, hr);
        // Runs even when Close failed, so a driver error does not keep the session open.
        const ViStatus disposed = DisposeSession(Vi);
        // Any nonzero status from the driver, a warning included, takes precedence over the
        // disposal's.
        return closed ? closed : disposed;
    });
}

ViStatus _VI_FUNC ZelkorACPwr_reset(ViSession Vi)
{
    return CallGuarded(Vi, [&] {
        return CallOnDriver<IIviDriverUtility>(Vi, [](IIviDriverUtility* utility) { return utility->Reset(); });
    });
}

ViStatus _VI_FUNC ZelkorACPwr_self_test(ViSession Vi, ViInt16* TestResult, ViChar TestMessage[256])
{
    return CallGuarded(Vi, [&]() -> ViStatus {
        if (const ViStatus status = CheckOutputs(Vi, {{TestResult, "TestResult"}})) return status;
        // Starts from the caller's value, so a driver call that leaves it alone gives the same
        // number back. *TestResult itself is written only in the second lambda, not by the driver.
        LONG result = *TestResult;
        UniqueBstr message;
        return CallOnDriver<IIviDriverUtility>(
            Vi, [&](IIviDriverUtility* utility) { return utility->SelfTest(&result, message.put()); },
            [&] {
                *TestResult = static_cast<ViInt16>(result);
                return CopyStringToBuffer(message, TestMessage, kFixedBuffer);
            });
    });
}

ViStatus _VI_FUNC ZelkorACPwr_error_query(ViSession Vi, ViInt32* ErrorCode, ViChar ErrorMessage[256])
{
    return CallGuarded(Vi, [&]() -> ViStatus {
        if (const ViStatus status = CheckOutputs(Vi, {{ErrorCode, "ErrorCode"}})) return status;
        LONG code = *ErrorCode;
        UniqueBstr message;
        return CallOnDriver<IIviDriverUtility>(
            Vi, [&](IIviDriverUtility* utility) { return utility->ErrorQuery(&code, message.put()); },
            [&] {
                *ErrorCode = code;
                return CopyStringToBuffer(message, ErrorMessage, kFixedBuffer);
            });
    });
}

ViStatus _VI_FUNC ZelkorACPwr_revision_query(ViSession Vi, ViChar DriverRev[256], ViChar InstrRev[256])
{
    return CallGuarded(Vi, [&]() -> ViStatus {
        ComPtr<IIviDriverIdentity> identity;
        if (const ViStatus status = GetDriverInterface(Vi, identity)) return status;
        UniqueBstr revision;
        const HRESULT first = identity->get_Revision(revision.put());
        const ViStatus status = StatusFromHResult(Vi, first);
        // The HRESULT decides here, not the status: a warning such as 0x00047066 has the nonzero
        // status 0x3FFA0066, yet the revision is still copied and the firmware read goes on.
        if (FAILED(first)) return status;
        CopyStringToBuffer(revision, DriverRev, kFixedBuffer);
        UniqueBstr firmware;
        const HRESULT second = identity->get_InstrumentFirmwareRevision(firmware.put());
        const ViStatus status2 = StatusFromHResult(Vi, second);
        // DriverRev has been written by now and keeps its text when the firmware read fails;
        // InstrRev is then left untouched.
        if (FAILED(second)) return status2;
        return CombineStatus(status2, CopyStringToBuffer(firmware, InstrRev, kFixedBuffer));
    });
}

// Looks only at the status table, so the handle is ignored and need not be open. A status without
// a text yields an empty one.
ViStatus _VI_FUNC ZelkorACPwr_error_message(ViSession, ViStatus ErrorCode, ViChar ErrorMessage[256])
{
    return CopyTextToBuffer(GetStatusMessage(ErrorCode), ErrorMessage, kFixedBuffer);
}

ViStatus _VI_FUNC ZelkorACPwr_GetError(ViSession Vi, ViStatus* ErrorCode, ViInt32 BufferSize, ViChar Description[])
{
    // The shared function takes the buffer size before the code pointer, the reverse of the
    // exported order.
    return IviSession_GetError(Vi, BufferSize, ErrorCode, Description);
}

ViStatus _VI_FUNC ZelkorACPwr_ClearError(ViSession Vi)
{
    return IviSession_ClearError(Vi);
}

ViStatus _VI_FUNC ZelkorACPwr_LockSession(ViSession Vi, ViBoolean* CallerHasLock)
{
    return IviSession_Lock(Vi, CallerHasLock);
}

ViStatus _VI_FUNC ZelkorACPwr_UnlockSession(ViSession Vi, ViBoolean* CallerHasLock)
{
    return IviSession_Unlock(Vi, CallerHasLock);
}

} // extern "C"
