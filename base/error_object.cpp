#include "base/error_object.h"
#include "base/hresult.h"
#include "base/resource.h"

namespace zk {

HRESULT SetThreadErrorObject(const ErrorObjectFields& fields) noexcept
{
    // ICreateErrorInfo's setters take writable strings but only copy them.
    ComPtr<ICreateErrorInfo> create;
    RETURN_IF_FAILED(CreateErrorInfo(create.put()));
    RETURN_IF_FAILED(create->SetGUID(fields.iid));
    if (fields.source) RETURN_IF_FAILED(create->SetSource(const_cast<LPOLESTR>(fields.source)));
    if (fields.helpContext != 0) {
        RETURN_IF_FAILED(create->SetHelpContext(fields.helpContext));
        RETURN_IF_FAILED(create->SetHelpFile(const_cast<LPOLESTR>(fields.helpFile)));
    }
    if (fields.description) RETURN_IF_FAILED(create->SetDescription(const_cast<LPOLESTR>(fields.description)));
    ComPtr<IErrorInfo> info;
    RETURN_IF_FAILED(create.query_to(info.put()));
    return SetErrorInfo(0, info.get());
}

} // namespace zk
