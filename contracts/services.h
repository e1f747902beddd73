// The driver-core services that the lower layers (model tables, formatted I/O, the I/O session) call:
// error reports, the current member's call descriptor, the session's model, and the status poll.
// The driver core implements them; tests give their own.
#pragma once
#include "base/cstr.h"
#include <windows.h>
#include <initializer_list>

namespace zk {

// The static descriptor of one member. fullName is the interface name, a dot and the member name
// without "get_"/"put_" ("IZelkorACPwrInstrument.Mode"); it keys the cache and the enum converters.
struct CallContextEntry {
    const IID* iid;             // the interface whose member runs; its id goes into error objects
    const char* interfaceName;  // "IZelkorACPwrInstrument"
    const char* memberName;     // as called: "put_Mode"
    const char* fullName;       // "IZelkorACPwrInstrument.Mode"
};

class ICallContextProvider {
public:
    // The innermost member call in progress; throws HrException(E_FAIL) when there is none.
    virtual const CallContextEntry& GetCurrentCallContext() = 0;
protected:
    ~ICallContextProvider() = default;
};

// The driver's error reporter. Each operation formats its message from the library's message table,
// fills the inserts, appends "\r\n" and the detail when the detail is not empty, installs the COM error
// object of the calling thread and returns the message's HRESULT. "Current" forms take the method name
// from the innermost call descriptor.
class IErrorReporter {
public:
    // Generic operations.
    virtual HRESULT ReportError(HRESULT hr, const CStrA& text) = 0;
    virtual HRESULT Report(DWORD messageId, std::initializer_list<const char*> inserts = {}) = 0;
    virtual HRESULT ReportWithDetail(DWORD messageId, const char* detail,
                                     std::initializer_list<const char*> inserts = {}) = 0;

    virtual HRESULT ReportIoError(const CStrA& detail) = 0;                                      // 42
    virtual HRESULT ReportIoTimeout(const CStrA& detail) = 0;                                    // 43
    virtual HRESULT ReportModelNotSupported(const CStrA& feature, const CStrA& detail) = 0;      // 44
    virtual HRESULT ReportMethodNotSupported(const char* method, const CStrA& detail) = 0;       // 9
    virtual HRESULT ReportCurrentMethodNotSupported(const CStrA& detail) = 0;                    // 9
    virtual HRESULT ReportPropertyNotSupported(const char* property, const CStrA& detail) = 0;   // 10
    virtual HRESULT ReportCurrentPropertyNotSupported(const CStrA& detail) = 0;                  // 10
    virtual HRESULT ReportInvalidBool(const char* method, const char* parameter, bool value, const CStrA& detail) = 0;
    virtual HRESULT ReportInvalidLong(const char* method, const char* parameter, long value, const CStrA& format,
                                      const CStrA& detail) = 0;
    virtual HRESULT ReportInvalidDouble(const char* method, const char* parameter, double value, const CStrA& format,
                                        const CStrA& detail) = 0;
    virtual HRESULT ReportInvalidValue(const char* method, const char* parameter, const char* value,
                                       const CStrA& detail) = 0;
    virtual HRESULT ReportInvalidWideValue(const char* method, const char* parameter, const wchar_t* value,
                                           const CStrA& detail) = 0;
    virtual HRESULT ReportInvalidStringValue(const char* method, const char* parameter, const CStrA& value,
                                             const CStrA& detail) = 0;
    virtual HRESULT ReportCurrentInvalidBool(const char* parameter, bool value, const CStrA& detail) = 0;
    virtual HRESULT ReportCurrentInvalidLong(const char* parameter, long value, const CStrA& format,
                                             const CStrA& detail) = 0;
    virtual HRESULT ReportCurrentInvalidDouble(const char* parameter, double value, const CStrA& format,
                                               const CStrA& detail) = 0;
    virtual HRESULT ReportCurrentInvalidValue(const char* parameter, const char* value, const CStrA& detail) = 0;
    virtual HRESULT ReportCurrentInvalidWideValue(const char* parameter, const wchar_t* value, const CStrA& detail) = 0;
    virtual HRESULT ReportCurrentInvalidStringValue(const char* parameter, const CStrA& value, const CStrA& detail) = 0;
    virtual HRESULT ReportAlreadyInitialized(const CStrA& detail) = 0;                           // 30
    virtual HRESULT ReportBadOptionName(const char* name, const CStrA& detail) = 0;              // 18
    virtual HRESULT ReportBadOptionValue(const char* value, const CStrA& detail) = 0;            // 19
    virtual HRESULT ReportBadlyFormedSelector(const CStrA& detail) = 0;                          // 35
    virtual HRESULT ReportCannotChangeSimulationState(const CStrA& detail) = 0;                  // 31
    virtual HRESULT ReportCannotOpenFile(const CStrA& detail) = 0;                               // 4
    virtual HRESULT ReportCannotRecover(const CStrA& detail) = 0;                                // 2
    virtual HRESULT ReportChannelNameRequired(const CStrA& detail) = 0;                          // 15
    virtual HRESULT ReportFileNotFound(const CStrA& detail) = 0;                                 // 24
    virtual HRESULT ReportIdQueryFailed(const CStrA& detail) = 0;                                // 27
    virtual HRESULT ReportInstrumentStatus(const CStrA& detail) = 0;                             // 3
    virtual HRESULT ReportInvalidFileFormat(const CStrA& detail) = 0;                            // 25
    virtual HRESULT ReportInvalidNumberOfLevels(const char* repCap, const CStrA& detail) = 0;    // 32
    virtual HRESULT ReportInvalidPathName(const CStrA& detail) = 0;                              // 7
    virtual HRESULT ReportInvalidRangeInSelector(const char* range, const char* repCap, const CStrA& detail) = 0; // 33
    virtual HRESULT ReportMissingOptionName(const CStrA& detail) = 0;                            // 16
    virtual HRESULT ReportMissingOptionValue(const CStrA& detail) = 0;                           // 17
    virtual HRESULT ReportNotInitialized(const CStrA& detail) = 0;                               // 12
    virtual HRESULT ReportCurrentNullPointer(const char* parameter, const CStrA& detail) = 0;     // 22
    virtual HRESULT ReportNullPointer(const char* method, const char* parameter, const CStrA& detail) = 0; // 22
    virtual HRESULT ReportOperationPending(const CStrA& detail) = 0;                             // 21
    virtual HRESULT ReportOutOfMemory(const CStrA& detail) = 0;                                  // 20
    virtual HRESULT ReportReadingFile(const CStrA& detail) = 0;                                  // 5
    virtual HRESULT ReportResetFailed(const CStrA& detail) = 0;                                  // 28
    virtual HRESULT ReportResourceUnknown(const CStrA& detail) = 0;                              // 29
    virtual HRESULT ReportStatusNotAvailable(const CStrA& detail) = 0;                           // 26
    virtual HRESULT ReportTooManyOpenFiles(const CStrA& detail) = 0;                             // 14
    virtual HRESULT ReportUnexpectedResponse(const CStrA& detail) = 0;                           // 23
    virtual HRESULT ReportUnknownChannelName(const CStrA& detail) = 0;                           // 13
    virtual HRESULT ReportUnknownNameInSelector(const CStrA& detail) = 0;                        // 34
    virtual HRESULT ReportUnknownPhysicalName(const CStrA& detail) = 0;                          // 36
    virtual HRESULT ReportCurrentValueNotSupported(const char* value, const char* parameter, const CStrA& detail) = 0; // 11
    virtual HRESULT ReportValueNotSupported(const char* value, const char* parameter, const char* method,
                                            const CStrA& detail) = 0;                            // 11
    virtual HRESULT ReportWritingFile(const CStrA& detail) = 0;                                  // 6
    virtual HRESULT ReportErrorQueryNotSupported(const CStrA& detail) = 0;                       // 40
    virtual HRESULT ReportIdQueryNotSupported(const CStrA& detail) = 0;                          // 37
    virtual HRESULT ReportResetNotSupported(const CStrA& detail) = 0;                            // 38
    virtual HRESULT ReportRevisionQueryNotSupported(const CStrA& detail) = 0;                    // 41
    virtual HRESULT ReportSelfTestNotSupported(const CStrA& detail) = 0;                         // 39

protected:
    ~IErrorReporter() = default;
};

// The driver's instrument-status poll, called by the I/O session after each complete exchange.
class IInstrErrorPoller {
public:
    virtual HRESULT PollInstrumentStatus() = 0;
protected:
    ~IInstrErrorPoller() = default;
};

// What the enum formatter needs of the session it serves: the current member, the model, the reporter.
class ISessionContext : public ICallContextProvider {
public:
    // Empty while not initialized. A reference to the session's own string, valid while the caller
    // holds the session's lock: the formatter asks for it on every enum item, and a copy each time
    // would cost two atomic operations on the shared buffer.
    virtual const CStrA& GetModel() = 0;
    virtual IErrorReporter& GetErrorReporter() = 0;
protected:
    ~ISessionContext() = default;
};

} // namespace zk
