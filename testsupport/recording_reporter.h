// Test doubles for the driver-core services: a reporter that records every report (message id,
// inserts, detail) and returns the message's HRESULT, and a session context with a settable model and
// call stack. The lower layers are tested against these; the real reporter has its own tests.
#pragma once
#include "contracts/message_ids.h"
#include "contracts/services.h"
#include "base/hresult.h"
#include <cstdio>
#include <string>
#include <vector>

namespace zk::test {

struct ReportRecord {
    DWORD id;
    std::vector<std::string> inserts;
    std::string detail;
};

class RecordingReporter : public IErrorReporter {
public:
    explicit RecordingReporter(ICallContextProvider* calls = nullptr) : calls_(calls) {}

    std::vector<ReportRecord> reports;
    const ReportRecord& last() const { return reports.back(); }
    void clear() { reports.clear(); }

    [[nodiscard]] HRESULT ReportError(HRESULT hr, const CStrA& text) override
    {
        reports.push_back({0, {}, std::string(text.view())});
        return hr ? hr : static_cast<HRESULT>(0x80020009);
    }
    [[nodiscard]] HRESULT Report(DWORD id, std::initializer_list<const char*> inserts) override { return Add(id, "", inserts); }
    [[nodiscard]] HRESULT ReportWithDetail(DWORD id, const char* detail, std::initializer_list<const char*> inserts) override
    {
        return Add(id, detail, inserts);
    }

    [[nodiscard]] HRESULT ReportIoError(const CStrA& d) override { return Add(MSG_IO_ERROR, d, {""}); }
    [[nodiscard]] HRESULT ReportIoTimeout(const CStrA& d) override { return Add(MSG_IO_TIMEOUT, d, {""}); }
    [[nodiscard]] HRESULT ReportModelNotSupported(const CStrA& f, const CStrA& d) override { return Add(MSG_MODEL_NOT_SUPPORTED, d, {f.c_str()}); }
    [[nodiscard]] HRESULT ReportMethodNotSupported(const char* m, const CStrA& d) override { return Add(MSG_METHOD_NOT_SUPPORTED, d, {m}); }
    [[nodiscard]] HRESULT ReportCurrentMethodNotSupported(const CStrA& d) override { return Add(MSG_METHOD_NOT_SUPPORTED, d, {Current()}); }
    [[nodiscard]] HRESULT ReportPropertyNotSupported(const char* p, const CStrA& d) override { return Add(MSG_PROPERTY_NOT_SUPPORTED, d, {p}); }
    [[nodiscard]] HRESULT ReportCurrentPropertyNotSupported(const CStrA& d) override { return Add(MSG_PROPERTY_NOT_SUPPORTED, d, {Current()}); }
    [[nodiscard]] HRESULT ReportInvalidBool(const char* m, const char* p, bool v, const CStrA& d) override
    {
        return ReportInvalidValue(m, p, v ? "True" : "False", d);
    }
    [[nodiscard]] HRESULT ReportInvalidLong(const char* m, const char* p, long v, const CStrA& f, const CStrA& d) override
    {
        char text[64];
        std::snprintf(text, sizeof text, f.c_str(), v);
        return ReportInvalidValue(m, p, text, d);
    }
    [[nodiscard]] HRESULT ReportInvalidDouble(const char* m, const char* p, double v, const CStrA& f, const CStrA& d) override
    {
        char text[64];
        std::snprintf(text, sizeof text, f.c_str(), v);
        return ReportInvalidValue(m, p, text, d);
    }
    [[nodiscard]] HRESULT ReportInvalidValue(const char* m, const char* p, const char* v, const CStrA& d) override
    {
        return Add(MSG_INVALID_VALUE, d, {v, m, p});
    }
    [[nodiscard]] HRESULT ReportInvalidWideValue(const char* m, const char* p, const wchar_t* v, const CStrA& d) override
    {
        std::string narrow;
        for (; v && *v; ++v) narrow += static_cast<char>(*v);
        return ReportInvalidValue(m, p, narrow.c_str(), d);
    }
    [[nodiscard]] HRESULT ReportInvalidStringValue(const char* m, const char* p, const CStrA& v, const CStrA& d) override
    {
        return ReportInvalidValue(m, p, v.c_str(), d);
    }
    [[nodiscard]] HRESULT ReportCurrentInvalidBool(const char* p, bool v, const CStrA& d) override { return ReportInvalidBool(Current(), p, v, d); }
    [[nodiscard]] HRESULT ReportCurrentInvalidLong(const char* p, long v, const CStrA& f, const CStrA& d) override { return ReportInvalidLong(Current(), p, v, f, d); }
    [[nodiscard]] HRESULT ReportCurrentInvalidDouble(const char* p, double v, const CStrA& f, const CStrA& d) override { return ReportInvalidDouble(Current(), p, v, f, d); }
    [[nodiscard]] HRESULT ReportCurrentInvalidValue(const char* p, const char* v, const CStrA& d) override { return ReportInvalidValue(Current(), p, v, d); }
    [[nodiscard]] HRESULT ReportCurrentInvalidWideValue(const char* p, const wchar_t* v, const CStrA& d) override { return ReportInvalidWideValue(Current(), p, v, d); }
    [[nodiscard]] HRESULT ReportCurrentInvalidStringValue(const char* p, const CStrA& v, const CStrA& d) override { return ReportInvalidStringValue(Current(), p, v, d); }
    [[nodiscard]] HRESULT ReportAlreadyInitialized(const CStrA& d) override { return Add(MSG_ALREADY_INITIALIZED, d); }
    [[nodiscard]] HRESULT ReportBadOptionName(const char* n, const CStrA& d) override { return Add(MSG_BAD_OPTION_NAME, d, {n}); }
    [[nodiscard]] HRESULT ReportBadOptionValue(const char* v, const CStrA& d) override { return Add(MSG_BAD_OPTION_VALUE, d, {v}); }
    [[nodiscard]] HRESULT ReportBadlyFormedSelector(const CStrA& d) override { return Add(MSG_BADLY_FORMED_SELECTOR, d); }
    [[nodiscard]] HRESULT ReportCannotChangeSimulationState(const CStrA& d) override { return Add(MSG_CANNOT_CHANGE_SIMULATION_STATE, d); }
    [[nodiscard]] HRESULT ReportCannotOpenFile(const CStrA& d) override { return Add(MSG_CANNOT_OPEN_FILE, d); }
    [[nodiscard]] HRESULT ReportCannotRecover(const CStrA& d) override { return Add(MSG_CANNOT_RECOVER, d); }
    [[nodiscard]] HRESULT ReportChannelNameRequired(const CStrA& d) override { return Add(MSG_CHANNEL_NAME_REQUIRED, d); }
    [[nodiscard]] HRESULT ReportFileNotFound(const CStrA& d) override { return Add(MSG_FILE_NOT_FOUND, d); }
    [[nodiscard]] HRESULT ReportIdQueryFailed(const CStrA& d) override { return Add(MSG_ID_QUERY_FAILED, d); }
    [[nodiscard]] HRESULT ReportInstrumentStatus(const CStrA& d) override { return Add(MSG_INSTRUMENT_STATUS, d); }
    [[nodiscard]] HRESULT ReportInvalidFileFormat(const CStrA& d) override { return Add(MSG_INVALID_FILE_FORMAT, d); }
    [[nodiscard]] HRESULT ReportInvalidNumberOfLevels(const char* r, const CStrA& d) override { return Add(MSG_INVALID_NUMBER_OF_LEVELS, d, {r}); }
    [[nodiscard]] HRESULT ReportInvalidPathName(const CStrA& d) override { return Add(MSG_INVALID_PATH_NAME, d); }
    [[nodiscard]] HRESULT ReportInvalidRangeInSelector(const char* r, const char* c, const CStrA& d) override { return Add(MSG_INVALID_RANGE_IN_SELECTOR, d, {r, c}); }
    [[nodiscard]] HRESULT ReportMissingOptionName(const CStrA& d) override { return Add(MSG_MISSING_OPTION_NAME, d); }
    [[nodiscard]] HRESULT ReportMissingOptionValue(const CStrA& d) override { return Add(MSG_MISSING_OPTION_VALUE, d); }
    [[nodiscard]] HRESULT ReportNotInitialized(const CStrA& d) override { return Add(MSG_NOT_INITIALIZED, d); }
    [[nodiscard]] HRESULT ReportCurrentNullPointer(const char* p, const CStrA& d) override { return ReportNullPointer(Current(), p, d); }
    [[nodiscard]] HRESULT ReportNullPointer(const char* m, const char* p, const CStrA& d) override { return Add(MSG_NULL_POINTER, d, {m, p}); }
    [[nodiscard]] HRESULT ReportOperationPending(const CStrA& d) override { return Add(MSG_OPERATION_PENDING, d); }
    [[nodiscard]] HRESULT ReportOutOfMemory(const CStrA& d) override { return Add(MSG_OUT_OF_MEMORY, d); }
    [[nodiscard]] HRESULT ReportReadingFile(const CStrA& d) override { return Add(MSG_READING_FILE, d); }
    [[nodiscard]] HRESULT ReportResetFailed(const CStrA& d) override { return Add(MSG_RESET_FAILED, d); }
    [[nodiscard]] HRESULT ReportResourceUnknown(const CStrA& d) override { return Add(MSG_RESOURCE_UNKNOWN, d); }
    [[nodiscard]] HRESULT ReportStatusNotAvailable(const CStrA& d) override { return Add(MSG_STATUS_NOT_AVAILABLE, d); }
    [[nodiscard]] HRESULT ReportTooManyOpenFiles(const CStrA& d) override { return Add(MSG_TOO_MANY_OPEN_FILES, d); }
    [[nodiscard]] HRESULT ReportUnexpectedResponse(const CStrA& d) override { return Add(MSG_UNEXPECTED_RESPONSE, d); }
    [[nodiscard]] HRESULT ReportUnknownChannelName(const CStrA& d) override { return Add(MSG_UNKNOWN_CHANNEL_NAME, d); }
    [[nodiscard]] HRESULT ReportUnknownNameInSelector(const CStrA& d) override { return Add(MSG_UNKNOWN_NAME_IN_SELECTOR, d); }
    [[nodiscard]] HRESULT ReportUnknownPhysicalName(const CStrA& d) override { return Add(MSG_UNKNOWN_PHYSICAL_NAME, d); }
    [[nodiscard]] HRESULT ReportCurrentValueNotSupported(const char* v, const char* p, const CStrA& d) override { return ReportValueNotSupported(v, p, Current(), d); }
    [[nodiscard]] HRESULT ReportValueNotSupported(const char* v, const char* p, const char* m, const CStrA& d) override { return Add(MSG_VALUE_NOT_SUPPORTED, d, {v, p, m}); }
    [[nodiscard]] HRESULT ReportWritingFile(const CStrA& d) override { return Add(MSG_WRITING_FILE, d); }
    [[nodiscard]] HRESULT ReportErrorQueryNotSupported(const CStrA& d) override { return Add(MSG_ERROR_QUERY_NOT_SUPPORTED, d); }
    [[nodiscard]] HRESULT ReportIdQueryNotSupported(const CStrA& d) override { return Add(MSG_ID_QUERY_NOT_SUPPORTED, d); }
    [[nodiscard]] HRESULT ReportResetNotSupported(const CStrA& d) override { return Add(MSG_RESET_NOT_SUPPORTED, d); }
    [[nodiscard]] HRESULT ReportRevisionQueryNotSupported(const CStrA& d) override { return Add(MSG_REVISION_QUERY_NOT_SUPPORTED, d); }
    [[nodiscard]] HRESULT ReportSelfTestNotSupported(const CStrA& d) override { return Add(MSG_SELF_TEST_NOT_SUPPORTED, d); }

private:
    const char* Current() { return calls_ ? calls_->GetCurrentCallContext().memberName : ""; }
    [[nodiscard]] HRESULT Add(DWORD id, const CStrA& detail, std::initializer_list<const char*> inserts = {})
    {
        return Add(id, detail.c_str(), inserts);
    }
    [[nodiscard]] HRESULT Add(DWORD id, const char* detail, std::initializer_list<const char*> inserts)
    {
        ReportRecord r{id, {}, detail ? detail : ""};
        for (const char* s : inserts) r.inserts.emplace_back(s ? s : "");
        reports.push_back(std::move(r));
        return MessageHResult(id);
    }

    ICallContextProvider* calls_;
};

// A session with a settable model and a stack of member descriptors.
class FakeSession : public ISessionContext {
public:
    FakeSession() : reporter(this) {}
    RecordingReporter reporter;
    CStrA model;
    std::vector<CallContextEntry> calls;

    const CallContextEntry& GetCurrentCallContext() override
    {
        if (calls.empty()) ThrowHr(E_FAIL);
        return calls.back();
    }
    const CStrA& GetModel() override { return model; }
    IErrorReporter& GetErrorReporter() override { return reporter; }
};

// Pushes a member descriptor for the scope of a test block.
class ScopedCall {
public:
    ScopedCall(FakeSession& s, const char* memberName, const char* fullName, const IID* iid = &IID_NULL)
        : s_(s) { s_.calls.push_back({iid, "", memberName, fullName}); }
    ~ScopedCall() { s_.calls.pop_back(); }
private:
    FakeSession& s_;
};

} // namespace zk::test
