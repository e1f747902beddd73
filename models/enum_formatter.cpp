#include "models/enum_formatter.h"
#include "models/enum_vocabulary.h"

namespace zk {

namespace {

// "%s" semantics for the detail texts: a string stops at its first NUL, which also keeps stray NULs
// of an instrument reply out of the error description.
std::string_view AsCString(const CStrA& s) noexcept { return std::string_view(s.c_str()); }

CStrA UnrecognizedEnumDetail(const CStrA& typeName)
{
    CStrA detail("Unrecognized enum name '");
    detail += AsCString(typeName);
    detail += "'.";
    return detail;
}

IEnumCommandConverter* CurrentConverter(ISessionContext& session, const CStrA& typeName)
{
    const char* member = session.GetCurrentCallContext().fullName;
    return FindEnumCommandConverter(typeName, member ? member : "");
}

} // namespace

HRESULT CEnumFormatter::FormatEnum(const CStrA& typeName, long value, CStrA& commandWord)
{
    const IEnumCommandConverter* converter = CurrentConverter(session_, typeName);
    if (!converter) return session_.GetErrorReporter().ReportCannotRecover(UnrecognizedEnumDetail(typeName));
    if (converter->ToCommand(session_.GetModel(), value, commandWord)) return S_OK;
    return session_.GetErrorReporter().ReportCurrentInvalidLong("nVal", value, "%d", CStrA());
}

HRESULT CEnumFormatter::ParseEnum(const CStrA& typeName, const CStrA& response, long* value)
{
    const IEnumCommandConverter* converter = CurrentConverter(session_, typeName);
    if (!converter) return session_.GetErrorReporter().ReportCannotRecover(UnrecognizedEnumDetail(typeName));
    // A null out pointer is the engine's misuse, not the instrument's fault.
    if (!value) return E_POINTER;
    if (converter->FromCommand(session_.GetModel(), response, value)) return S_OK;
    CStrA detail("Unexpected value '");
    detail += AsCString(response);
    detail += "' for enum '";
    detail += AsCString(typeName);
    detail += "'.";
    return session_.GetErrorReporter().ReportUnexpectedResponse(detail);
}

long CEnumFormatter::GetMaxEnumLength(const CStrA& typeName)
{
    const IEnumCommandConverter* converter = CurrentConverter(session_, typeName);
    if (!converter) return 0;
    const long length = converter->GetMaxCommandLength();
    return length < 0 ? 0 : length;
}

bool ParseVariantBool(ISessionContext& session, const CStrA& text, VARIANT_BOOL* value)
{
    if (!value) return false;
    const char* member = session.GetCurrentCallContext().fullName;
    const CEnumCommandConverter<VARIANT_BOOL>* converter = GetBoolCommandConverter(member ? member : "");
    return converter && converter->ParseCommand(session.GetModel(), text, value);
}

} // namespace zk
