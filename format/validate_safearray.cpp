#include "contracts/services.h"
#include "format/io_interfaces.h"

namespace zk {

namespace {

HRESULT RefuseShape(IErrorReporter* reporter, const char* parameter, const char* detail)
{
    return reporter ? reporter->ReportCurrentInvalidValue(parameter, "<Unknown Value>", detail) : E_INVALIDARG;
}

} // namespace

HRESULT ValidateSafeArray(SAFEARRAY* psa, VARTYPE expected, IErrorReporter* reporter, const char* parameter)
{
    if (!psa) return reporter ? reporter->ReportCurrentNullPointer(parameter, "SAFEARRAY is NULL.") : E_POINTER;
    if (SafeArrayGetDim(psa) != 1) return RefuseShape(reporter, parameter, "SAFEARRAY is not one-dimensional.");
    LONG lower = 0;
    if (FAILED(SafeArrayGetLBound(psa, 1, &lower)) || lower != 0)
        return RefuseShape(reporter, parameter, "SAFEARRAY is not zero-based.");
    if (expected == VT_NULL) return S_OK;
    VARTYPE actual = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(psa, &actual)) || actual != expected)
        return RefuseShape(reporter, parameter, "SAFEARRAY was not of the expected type.");
    return S_OK;
}

} // namespace zk
