// The driver's error reporter: turns a message id of the library's message table into the error text
// (inserts filled, an optional detail after a line break), maps the id to its HRESULT and installs the
// calling thread's COM error object with the running member's interface id and the driver's ProgID.
#pragma once
#include "contracts/message_ids.h"
#include "contracts/services.h"
#include <windows.h>
#include <initializer_list>

namespace zk {

// The generic part: the message table lookup and the plain-text report.
class CErrorReporter : public IErrorReporter {
public:
    CErrorReporter(const CLSID& source, ICallContextProvider* calls) noexcept : source_(source), calls_(calls) {}
    virtual ~CErrorReporter() = default;

    // The error object gets the text, GUID_NULL and the ProgID; hr is returned (DISP_E_EXCEPTION for 0).
    [[nodiscard]] HRESULT ReportError(HRESULT hr, const CStrA& text) override;
    [[nodiscard]] HRESULT Report(DWORD messageId, std::initializer_list<const char*> inserts = {}) override;
    [[nodiscard]] HRESULT ReportWithDetail(DWORD messageId, const char* detail,
                             std::initializer_list<const char*> inserts = {}) override;

    // The message text with its inserts, without the CR LF that ends it. A lookup failure reports the
    // internal-error text itself and returns DISP_E_EXCEPTION; text is then unchanged.
    [[nodiscard]] HRESULT FormatMessageText(DWORD messageId, std::initializer_list<const char*> inserts, CStrA& text);
    // Installs the error object for a message id and returns the id's HRESULT.
    [[nodiscard]] virtual HRESULT SetErrorInfo(DWORD messageId, const CStrA& text) = 0;

protected:
    const CLSID& Source() const noexcept { return source_; }
    // The interface id of the running member; GUID_NULL when no member is running.
    IID CurrentInterface() const noexcept;
    // The running member's name as declared ("put_Level"); throws HrException(E_FAIL) when none runs.
    const char* GetCurrentMethodName() const;
    // Leaves the error object on the thread; a step that fails leaves none rather than half of one.
    [[nodiscard]] static HRESULT InstallErrorInfo(const IID& iid, const CLSID& source, const CStrA& text,
                                                  DWORD helpContext);

private:
    CLSID source_;
    ICallContextProvider* calls_;
};

class CZelkorACPwrErrorReporter final : public CErrorReporter {
public:
    using CErrorReporter::CErrorReporter;

    [[nodiscard]] HRESULT SetErrorInfo(DWORD messageId, const CStrA& text) override;

    [[nodiscard]] HRESULT ReportIoError(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportIoTimeout(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportModelNotSupported(const CStrA& feature, const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportMethodNotSupported(const char* method, const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportCurrentMethodNotSupported(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportPropertyNotSupported(const char* property, const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportCurrentPropertyNotSupported(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportInvalidBool(const char* method, const char* parameter, bool value, const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportInvalidLong(const char* method, const char* parameter, long value, const CStrA& format,
                              const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportInvalidDouble(const char* method, const char* parameter, double value, const CStrA& format,
                                const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportInvalidValue(const char* method, const char* parameter, const char* value,
                               const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportInvalidWideValue(const char* method, const char* parameter, const wchar_t* value,
                                   const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportInvalidStringValue(const char* method, const char* parameter, const CStrA& value,
                                     const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportCurrentInvalidBool(const char* parameter, bool value, const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportCurrentInvalidLong(const char* parameter, long value, const CStrA& format,
                                     const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportCurrentInvalidDouble(const char* parameter, double value, const CStrA& format,
                                       const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportCurrentInvalidValue(const char* parameter, const char* value, const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportCurrentInvalidWideValue(const char* parameter, const wchar_t* value, const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportCurrentInvalidStringValue(const char* parameter, const CStrA& value, const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportAlreadyInitialized(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportBadOptionName(const char* name, const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportBadOptionValue(const char* value, const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportBadlyFormedSelector(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportCannotChangeSimulationState(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportCannotOpenFile(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportCannotRecover(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportChannelNameRequired(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportFileNotFound(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportIdQueryFailed(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportInstrumentStatus(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportInvalidFileFormat(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportInvalidNumberOfLevels(const char* repCap, const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportInvalidPathName(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportInvalidRangeInSelector(const char* range, const char* repCap, const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportMissingOptionName(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportMissingOptionValue(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportNotInitialized(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportCurrentNullPointer(const char* parameter, const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportNullPointer(const char* method, const char* parameter, const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportOperationPending(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportOutOfMemory(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportReadingFile(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportResetFailed(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportResourceUnknown(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportStatusNotAvailable(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportTooManyOpenFiles(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportUnexpectedResponse(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportUnknownChannelName(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportUnknownNameInSelector(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportUnknownPhysicalName(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportCurrentValueNotSupported(const char* value, const char* parameter, const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportValueNotSupported(const char* value, const char* parameter, const char* method,
                                    const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportWritingFile(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportErrorQueryNotSupported(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportIdQueryNotSupported(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportResetNotSupported(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportRevisionQueryNotSupported(const CStrA& detail) override;
    [[nodiscard]] HRESULT ReportSelfTestNotSupported(const CStrA& detail) override;

    // The class errors (48-63).
    [[nodiscard]] HRESULT ReportMeasurementNotInitiated(const CStrA& detail) { return Id(MSG_MEASUREMENT_NOT_INITIATED, detail); }
    [[nodiscard]] HRESULT ReportMeasurementGroupNotSupported(const CStrA& detail) { return Id(MSG_MEASUREMENT_GROUP_NOT_SUPPORTED, detail); }
    [[nodiscard]] HRESULT ReportMeasurementTypeNotSupported(const CStrA& detail) { return Id(MSG_MEASUREMENT_TYPE_NOT_SUPPORTED, detail); }
    [[nodiscard]] HRESULT ReportWaveformInUse(const CStrA& detail) { return Id(MSG_WAVEFORM_IN_USE, detail); }
    [[nodiscard]] HRESULT ReportWaveformIsFixed(const CStrA& detail) { return Id(MSG_WAVEFORM_IS_FIXED, detail); }
    [[nodiscard]] HRESULT ReportWaveformNotStored(const CStrA& detail) { return Id(MSG_WAVEFORM_NOT_STORED, detail); }
    [[nodiscard]] HRESULT ReportWaveformExists(const CStrA& detail) { return Id(MSG_WAVEFORM_EXISTS, detail); }
    [[nodiscard]] HRESULT ReportWaveformMemoryFull(const CStrA& detail) { return Id(MSG_WAVEFORM_MEMORY_FULL, detail); }
    [[nodiscard]] HRESULT ReportInvalidWaveformName(const CStrA& detail) { return Id(MSG_INVALID_WAVEFORM_NAME, detail); }
    [[nodiscard]] HRESULT ReportPhasesNotIndependent(const CStrA& detail) { return Id(MSG_PHASES_NOT_INDEPENDENT, detail); }
    [[nodiscard]] HRESULT ReportPhasesNotEqual(const CStrA& detail) { return Id(MSG_PHASES_NOT_EQUAL, detail); }
    [[nodiscard]] HRESULT ReportVoltageProtectionTripped(const CStrA& detail) { return Id(MSG_VOLTAGE_PROTECTION_TRIPPED, detail); }
    [[nodiscard]] HRESULT ReportCurrentProtectionTripped(const CStrA& detail) { return Id(MSG_CURRENT_PROTECTION_TRIPPED, detail); }
    [[nodiscard]] HRESULT ReportOutputEnabled(const CStrA& detail) { return Id(MSG_OUTPUT_ENABLED, detail); }
    [[nodiscard]] HRESULT ReportWaveformHasDcOffset(const CStrA& detail) { return Id(MSG_WAVEFORM_HAS_DC_OFFSET, detail); }
    [[nodiscard]] HRESULT ReportAllPhasesNotAllowed(const CStrA& detail) { return Id(MSG_ALL_PHASES_NOT_ALLOWED, detail); }

private:
    [[nodiscard]] HRESULT Id(DWORD id, const CStrA& detail, std::initializer_list<const char*> inserts = {})
    {
        return ReportWithDetail(id, detail.c_str(), inserts);
    }
    // The description of the thread's error object, taken off the thread, as the insert of a message
    // that ends the sentence itself: without its own final full stop. Empty when there is none.
    static CStrA TakeThreadErrorDescription();
};

// Value text of an invalid-value report: "%d" and "%.15g" without the C runtime's locale or
// exponent quirks; any other format goes through the C runtime.
CStrA FormatReportValue(const CStrA& format, long value);
CStrA FormatReportValue(const CStrA& format, double value);

// A caller's refused text as the invalid-value message shows it: on the message's one line and whole.
// Line ends, tabs, NUL and the other control characters appear as backslash escapes (\n, \0, \x1B),
// characters outside ASCII as '?'.
CStrA ShownRefusedText(const wchar_t* text, size_t length);

} // namespace zk
