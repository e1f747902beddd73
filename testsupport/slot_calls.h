// Calls every member that an interface's type information declares, through the vtable slot the type
// information gives for it: the slot a client compiled against that definition (or a late-bound
// caller) reaches. Arguments are zero, false or null, so each member answers before it does any
// work: not built yet, not initialized, or a null out pointer.
#pragma once
#include "base/resource.h"
#include <oaidl.h>
#include <oleauto.h>
#include <string>
#include <vector>

namespace zk::test {

struct SlotCall {
    std::string member;       // "get_Name", "put_Name" or the method's name, as a C++ client spells it
    HRESULT called = E_FAIL;  // DispCallFunc's own result
    HRESULT result = E_FAIL;  // the member's
    bool errorObject = false; // the member left an error object on the thread
    GUID errorIid = GUID_NULL;
};

// The register class DispCallFunc needs for an argument of this declared type (doubles go in the
// floating-point registers), with a zero value.
inline VARTYPE ZeroArgumentType(const TYPEDESC& type)
{
    switch (type.vt) {
    case VT_R8: return VT_R8;
    case VT_R4: return VT_R4;
    case VT_BOOL: return VT_BOOL;
    case VT_BSTR: return VT_BSTR;
    case VT_I4: case VT_INT: case VT_USERDEFINED: return VT_I4;  // enumerations are 32-bit values
    default: return VT_I8;  // pointers of every kind: a null pointer
    }
}

inline std::vector<SlotCall> CallEverySlot(ITypeInfo* info, IUnknown* object)
{
    std::vector<SlotCall> calls;
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr))) return calls;
    const WORD count = attr->cFuncs;
    info->ReleaseTypeAttr(attr);
    for (WORD i = 0; i < count; ++i) {
        FUNCDESC* func = nullptr;
        if (FAILED(info->GetFuncDesc(i, &func))) continue;
        SlotCall call;
        UniqueBstr name;
        if (SUCCEEDED(info->GetDocumentation(func->memid, name.put(), nullptr, nullptr, nullptr)) && name) {
            const char* prefix = func->invkind == INVOKE_PROPERTYGET ? "get_" : func->invkind == INVOKE_PROPERTYPUT ? "put_" : "";
            call.member = prefix;
            for (const wchar_t* c = name.get(); *c; ++c) call.member += static_cast<char>(*c);
        }
        std::vector<VARTYPE> types;
        std::vector<VARIANT> values(static_cast<size_t>(func->cParams));
        std::vector<VARIANTARG*> args;
        for (SHORT p = 0; p < func->cParams; ++p) {
            VARIANT& v = values[static_cast<size_t>(p)];
            VariantInit(&v);
            V_VT(&v) = ZeroArgumentType(func->lprgelemdescParam[p].tdesc);
            V_I8(&v) = 0;  // clears the whole value, whatever its type
            types.push_back(V_VT(&v));
            args.push_back(&v);
        }
        VARIANT result;
        VariantInit(&result);
        ::SetErrorInfo(0, nullptr);
        call.called = DispCallFunc(object, func->oVft, func->callconv, VT_ERROR, static_cast<UINT>(func->cParams),
                                   types.data(), args.data(), &result);
        call.result = V_ERROR(&result);
        ComPtr<IErrorInfo> error;
        if (GetErrorInfo(0, error.put()) == S_OK && error) {
            call.errorObject = true;
            error->GetGUID(&call.errorIid);
        }
        info->ReleaseFuncDesc(func);
        calls.push_back(call);
    }
    return calls;
}

} // namespace zk::test
