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
    [[nodiscard]] virtual HRESULT ReportError(HRESULT hr, const CStrA& text) = 0;
    [[nodiscard]] virtual HRESULT Report(DWORD messageId, std::initializer_list<const char*> inserts = {}) = 0;
    [[nodiscard]] virtual HRESULT ReportWithDetail(DWORD messageId, const char* detail,
                                     std::initializer_list<const char*> inserts = {}) = 0;

    [[nodiscard]] virtual HRESULT ReportIoError(const CStrA& detail) = 0;                                      // 42
    [[nodiscard]] virtual HRESULT ReportIoTimeout(const CStrA& detail) = 0;                                    // 43
    [[nodiscard]] virtual HRESULT ReportModelNotSupported(const CStrA& feature, const CStrA& detail) = 0;      // 44
    [[nodiscard]] virtual HRESULT ReportMethodNotSupported(const char* method, const CStrA& detail) = 0;       // 9
    [[nodiscard]] virtual HRESULT ReportCurrentMethodNotSupported(const CStrA& detail) = 0;                    // 9
    [[nodiscard]] virtual HRESULT ReportPropertyNotSupported(const char* property, const CStrA& detail) = 0;   // 10
    [[nodiscard]] virtual HRESULT ReportCurrentPropertyNotSupported(const CStrA& detail) = 0;                  // 10
    [[nodiscard]] virtual HRESULT ReportInvalidBool(const char* method, const char* parameter, bool value, const CStrA& detail) = 0;
    [[nodiscard]] virtual HRESULT ReportInvalidLong(const char* method, const char* parameter, long value, const CStrA& format,
                                      const CStrA& detail) = 0;
    [[nodiscard]] virtual HRESULT ReportInvalidDouble(const char* method, const char* parameter, double value, const CStrA& format,
                                        const CStrA& detail) = 0;
    [[nodiscard]] virtual HRESULT ReportInvalidValue(const char* method, const char* parameter, const char* value,
                                       const CStrA& detail) = 0;
    [[nodiscard]] virtual HRESULT ReportInvalidWideValue(const char* method, const char* parameter, const wchar_t* value,
                                           const CStrA& detail) = 0;
    [[nodiscard]] virtual HRESULT ReportInvalidStringValue(const char* method, const char* parameter, const CStrA& value,
                                             const CStrA& detail) = 0;
    [[nodiscard]] virtual HRESULT ReportCurrentInvalidBool(const char* parameter, bool value, const CStrA& detail) = 0;
    [[nodiscard]] virtual HRESULT ReportCurrentInvalidLong(const char* parameter, long value, const CStrA& format,
                                             const CStrA& detail) = 0;
    [[nodiscard]] virtual HRESULT ReportCurrentInvalidDouble(const char* parameter, double value, const CStrA& format,
                                               const CStrA& detail) = 0;
    [[nodiscard]] virtual HRESULT ReportCurrentInvalidValue(const char* parameter, const char* value, const CStrA& detail) = 0;
    [[nodiscard]] virtual HRESULT ReportCurrentInvalidWideValue(const char* parameter, const wchar_t* value, const CStrA& detail) = 0;
    [[nodiscard]] virtual HRESULT ReportCurrentInvalidStringValue(const char* parameter, const CStrA& value, const CStrA& detail) = 0;
    [[nodiscard]] virtual HRESULT ReportAlreadyInitialized(const CStrA& detail) = 0;                           // 30
    [[nodiscard]] virtual HRESULT ReportBadOptionName(const char* name, const CStrA& detail) = 0;              // 18
    [[nodiscard]] virtual HRESULT ReportBadOptionValue(const char* value, const CStrA& detail) = 0;            // 19
    [[nodiscard]] virtual HRESULT ReportBadlyFormedSelector(const CStrA& detail) = 0;                          // 35
    [[nodiscard]] virtual HRESULT ReportCannotChangeSimulationState(const CStrA& detail) = 0;                  // 31
    [[nodiscard]] virtual HRESULT ReportCannotOpenFile(const CStrA& detail) = 0;                               // 4
    [[nodiscard]] virtual HRESULT ReportCannotRecover(const CStrA& detail) = 0;                                // 2
    [[nodiscard]] virtual HRESULT ReportChannelNameRequired(const CStrA& detail) = 0;                          // 15
    [[nodiscard]] virtual HRESULT ReportFileNotFound(const CStrA& detail) = 0;                                 // 24
    [[nodiscard]] virtual HRESULT ReportIdQueryFailed(const CStrA& detail) = 0;                                // 27
    [[nodiscard]] virtual HRESULT ReportInstrumentStatus(const CStrA& detail) = 0;                             // 3
    [[nodiscard]] virtual HRESULT ReportInvalidFileFormat(const CStrA& detail) = 0;                            // 25
    [[nodiscard]] virtual HRESULT ReportInvalidNumberOfLevels(const char* repCap, const CStrA& detail) = 0;    // 32
    [[nodiscard]] virtual HRESULT ReportInvalidPathName(const CStrA& detail) = 0;                              // 7
    [[nodiscard]] virtual HRESULT ReportInvalidRangeInSelector(const char* range, const char* repCap, const CStrA& detail) = 0; // 33
    [[nodiscard]] virtual HRESULT ReportMissingOptionName(const CStrA& detail) = 0;                            // 16
    [[nodiscard]] virtual HRESULT ReportMissingOptionValue(const CStrA& detail) = 0;                           // 17
    [[nodiscard]] virtual HRESULT ReportNotInitialized(const CStrA& detail) = 0;                               // 12
    [[nodiscard]] virtual HRESULT ReportCurrentNullPointer(const char* parameter, const CStrA& detail) = 0;     // 22
    [[nodiscard]] virtual HRESULT ReportNullPointer(const char* method, const char* parameter, const CStrA& detail) = 0; // 22
    [[nodiscard]] virtual HRESULT ReportOperationPending(const CStrA& detail) = 0;                             // 21
    [[nodiscard]] virtual HRESULT ReportOutOfMemory(const CStrA& detail) = 0;                                  // 20
    [[nodiscard]] virtual HRESULT ReportReadingFile(const CStrA& detail) = 0;                                  // 5
    [[nodiscard]] virtual HRESULT ReportResetFailed(const CStrA& detail) = 0;                                  // 28
    [[nodiscard]] virtual HRESULT ReportResourceUnknown(const CStrA& detail) = 0;                              // 29
    [[nodiscard]] virtual HRESULT ReportStatusNotAvailable(const CStrA& detail) = 0;                           // 26
    [[nodiscard]] virtual HRESULT ReportTooManyOpenFiles(const CStrA& detail) = 0;                             // 14
    [[nodiscard]] virtual HRESULT ReportUnexpectedResponse(const CStrA& detail) = 0;                           // 23
    [[nodiscard]] virtual HRESULT ReportUnknownChannelName(const CStrA& detail) = 0;                           // 13
    [[nodiscard]] virtual HRESULT ReportUnknownNameInSelector(const CStrA& detail) = 0;                        // 34
    [[nodiscard]] virtual HRESULT ReportUnknownPhysicalName(const CStrA& detail) = 0;                          // 36
    [[nodiscard]] virtual HRESULT ReportCurrentValueNotSupported(const char* value, const char* parameter, const CStrA& detail) = 0; // 11
    [[nodiscard]] virtual HRESULT ReportValueNotSupported(const char* value, const char* parameter, const char* method,
                                            const CStrA& detail) = 0;                            // 11
    [[nodiscard]] virtual HRESULT ReportWritingFile(const CStrA& detail) = 0;                                  // 6
    [[nodiscard]] virtual HRESULT ReportErrorQueryNotSupported(const CStrA& detail) = 0;                       // 40
    [[nodiscard]] virtual HRESULT ReportIdQueryNotSupported(const CStrA& detail) = 0;                          // 37
    [[nodiscard]] virtual HRESULT ReportResetNotSupported(const CStrA& detail) = 0;                            // 38
    [[nodiscard]] virtual HRESULT ReportRevisionQueryNotSupported(const CStrA& detail) = 0;                    // 41
    [[nodiscard]] virtual HRESULT ReportSelfTestNotSupported(const CStrA& detail) = 0;                         // 39

protected:
    ~IErrorReporter() = default;
};

// The driver's instrument-status poll, called by the I/O session after each complete exchange.
class IInstrErrorPoller {
public:
    [[nodiscard]] virtual HRESULT PollInstrumentStatus() = 0;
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
