#include "trace/method_trace.h"
#include "base/hresult.h"
#include "base/resource.h"
#include "trace/xml_text.h"
#include <algorithm>

namespace zk {

namespace {

// The performance frequency does not change while the system runs; read it once per process.
double CounterFrequency()
{
    static const double frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return f.QuadPart > 0 ? static_cast<double>(f.QuadPart) : 1.0;
    }();
    return frequency;
}

struct TypeNameRow {
    VARTYPE vt;
    const char* name;
    const char* arrayName;
};

constexpr TypeNameRow kTypeNames[] = {
    {.vt = VT_I2, .name = "Int16", .arrayName = "Int16[]"},
    {.vt = VT_I4, .name = "Int32", .arrayName = "Int32[]"},
    {.vt = VT_INT, .name = "Int32", .arrayName = "Int32[]"},
    {.vt = VT_R4, .name = "Single", .arrayName = "Single[]"},
    {.vt = VT_R8, .name = "Double", .arrayName = "Double[]"},
    {.vt = VT_BSTR, .name = "String", .arrayName = "String[]"},
    {.vt = VT_DISPATCH, .name = "IDispatch", .arrayName = "IDispatch[]"},
    {.vt = VT_BOOL, .name = "Boolean", .arrayName = "Boolean[]"},
    {.vt = VT_VARIANT, .name = "VARIANT", .arrayName = "VARIANT[]"},
    {.vt = VT_UNKNOWN, .name = "IUnknown", .arrayName = "IUnknown[]"},
    {.vt = VT_I1, .name = "Char", .arrayName = "Char[]"},
    {.vt = VT_UI1, .name = "Byte", .arrayName = "Byte[]"},
    {.vt = VT_UI2, .name = "UInt16", .arrayName = "UInt16[]"},
    {.vt = VT_UI4, .name = "UInt32", .arrayName = "UInt32[]"},
    {.vt = VT_I8, .name = "Int64", .arrayName = "Int64[]"},
    {.vt = VT_UI8, .name = "UInt64", .arrayName = "UInt64[]"},
};

// Element types whose value fits the VARIANT's value field, so SafeArrayGetElement can read into it.
bool IsReadableElementType(VARTYPE vt)
{
    switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT:
    case VT_I8: case VT_UI8: case VT_R4: case VT_R8: case VT_BOOL: case VT_BSTR: case VT_ERROR: case VT_CY:
    case VT_DATE: case VT_UNKNOWN: case VT_DISPATCH: case VT_VARIANT:
        return true;
    default:
        return false;
    }
}

// The value of a VARIANT, by reference or not.
template <typename T>
T ValueOf(const VARIANT& v)
{
    return *static_cast<const T*>((v.vt & VT_BYREF) ? v.byref : static_cast<const void*>(&v.llVal));
}

} // namespace

const char* TraceTypeName(VARTYPE vt, bool isArray) noexcept
{
    const VARTYPE base = static_cast<VARTYPE>(vt & ~VT_BYREF);
    for (const auto& row : kTypeNames)
        if (row.vt == base) return isArray ? row.arrayName : row.name;
    return "(unknown)";
}

// --- TraceParameter ------------------------------------------------------------------------------

void TraceParameter::Write(TraceRecordBuilder& out, const TraceWriter& writer) const
{
    out.WriteAttribute("Name", name_);
    out.WriteAttribute("Direction", direction_ == TraceDirection::In ? "In" : "Out");
    if (withheld_) return;
    if (isArray_)
        WriteArrayValue(out, writer, arrayRef_ ? *arrayRef_ : array_);
    else
        WriteScalarValue(out, value_);
}

std::wstring TraceParameter::SecretText() const
{
    if (secret_) return std::wstring(secret_, SysStringLen(secret_));
    if (!withheld_ || direction_ != TraceDirection::In) return {};
    CStrA text;
    switch (value_.vt) {
    case VT_BSTR: return value_.bstrVal ? std::wstring(value_.bstrVal, SysStringLen(value_.bstrVal)) : std::wstring();
    case VT_R8: text = FormatDouble15g(value_.dblVal); break;
    case VT_I4: text = FormatInt(value_.lVal); break;
    default: return {};  // a switch has nothing worth hiding in other texts
    }
    return std::wstring(text.view().begin(), text.view().end());
}

void TraceParameter::WriteScalarValue(TraceRecordBuilder& out, const VARIANT& v)
{
    const VARTYPE base = static_cast<VARTYPE>(v.vt & ~VT_BYREF);
    CStrA text;
    if ((v.vt & VT_BYREF) && !v.byref) {
        text = "(null)";
    } else {
        switch (base) {
        case VT_EMPTY: text = "(empty)"; break;
        case VT_NULL: text = "(null)"; break;
        case VT_I1: text = FormatInt(ValueOf<signed char>(v)); break;
        case VT_UI1: text = FormatInt(ValueOf<unsigned char>(v)); break;
        case VT_I2: text = FormatInt(ValueOf<SHORT>(v)); break;
        case VT_UI2: text = FormatInt(ValueOf<USHORT>(v)); break;
        case VT_I4: case VT_INT: text = FormatInt(ValueOf<LONG>(v)); break;
        case VT_UI4: text = FormatUnsigned(ValueOf<ULONG>(v)); break;
        case VT_I8: text = FormatInt(ValueOf<LONGLONG>(v)); break;
        case VT_UI8: text = FormatUnsigned(ValueOf<ULONGLONG>(v)); break;
        case VT_R4: text = FormatDouble15g(static_cast<double>(ValueOf<FLOAT>(v))); break;
        case VT_R8: text = FormatDouble15g(ValueOf<DOUBLE>(v)); break;
        case VT_BOOL: text = ValueOf<VARIANT_BOOL>(v) ? "true" : "false"; break;
        case VT_BSTR: {
            const BSTR s = ValueOf<BSTR>(v);
            out.WriteMaskedAttribute("Value", s ? s : L"", s ? SysStringLen(s) : 0);
            out.WriteAttribute("DataType", TraceTypeName(v.vt, false));
            return;
        }
        case VT_DISPATCH: case VT_UNKNOWN: text = "(interface)"; break;
        case VT_VARIANT: text = (v.vt & VT_BYREF) ? "(variant)" : "(unknown)"; break;
        default: text = "(unknown)"; break;
        }
    }
    out.WriteMaskedAttribute("Value", text.view());
    out.WriteAttribute("DataType", TraceTypeName(v.vt, false));
}

void TraceParameter::WriteArrayValue(TraceRecordBuilder& out, const TraceWriter& writer, SAFEARRAY* a)
{
    if (!a) {
        out.WriteAttribute("NumDims", "0");
        return;
    }
    const UINT dims = SafeArrayGetDim(a);
    out.WriteAttribute("NumDims", FormatUnsigned(dims).view());
    CStrA sizes;
    for (UINT i = 0; i < dims; ++i) {
        if (i) sizes += ',';
        sizes += FormatUnsigned(a->rgsabound[i].cElements);
    }
    out.WriteAttribute("DimSizes", sizes.view());
    VARTYPE vt = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(a, &vt))) return;
    out.WriteAttribute("DataType", TraceTypeName(vt, true));
    if (dims != 1 || !writer.TraceArray() || !IsReadableElementType(vt)) return;

    const uint64_t count = std::min<uint64_t>(a->rgsabound[0].cElements,
                                              static_cast<uint64_t>(std::max<int64_t>(writer.TraceArraySizeMax(), 0)));
    // The walk starts at the array's own lower bound, so an array based at 1 shows its elements too.
    const LONG lower = a->rgsabound[0].lLbound;
    for (uint64_t k = 0; k < count; ++k) {
        LONG index = static_cast<LONG>(lower + static_cast<LONG>(k));
        UniqueVariant element;
        if (vt == VT_VARIANT) {
            if (FAILED(SafeArrayGetElement(a, &index, static_cast<VARIANT*>(&element)))) break;
        } else {
            if (FAILED(SafeArrayGetElement(a, &index, &element.llVal))) break;
            element.vt = vt;  // only now: a failed read leaves nothing to free
        }
        out.StartElement("Element");
        WriteScalarValue(out, element);
        out.EndElement();
    }
}

// --- CMethodTrace --------------------------------------------------------------------------------

void CMethodTrace::Start()
{
    if (!writer_ || !writer_->IsOpen()) return;
    builder_ = &writer_->BeginRecord();
    started_ = true;
    try {
        for (int i = 0; i < count_; ++i) {
            if (!records_[i].IsWithheld()) continue;
            std::wstring secret = records_[i].SecretText();
            if (secret.empty()) continue;
            builder_->PushSecret(std::move(secret));
            ++secrets_;
        }
        WriteMethodStart();
    } catch (...) {
        // The call ends with the exception; what was formed of the record is dropped with it.
        builder_->MarkBroken();
        for (; secrets_ > 0; --secrets_) builder_->PopSecret();
        (void)writer_->EndRecord(*builder_);
        started_ = false;
        throw;
    }
}

CMethodTrace::~CMethodTrace()
{
    bool ended = true;
    if (started_) {
        try {
            WriteMethodEnd();
        } catch (...) {
            builder_->MarkBroken();
            ended = false;
        }
        for (; secrets_ > 0; --secrets_) builder_->PopSecret();
        if (FAILED(writer_->EndRecord(*builder_))) ended = false;
    }
    // Close's own record is in the file before the trace closes; a request made inside a member
    // call waits for the outermost record of the thread.
    if (writer_ && ended && writer_->CloseRequested() && !writer_->HasRecordOnThisThread()) writer_->CloseTrace();
}

void CMethodTrace::WriteParameters(TraceDirection direction)
{
    for (int i = 0; i < count_; ++i) {
        if (records_[i].Direction() != direction) continue;
        builder_->StartElement("Parameter");
        records_[i].Write(*builder_, *writer_);
        builder_->EndElement();
    }
}

void CMethodTrace::WriteMethodStart()
{
    TraceRecordBuilder& out = *builder_;
    out.StartElement("Method");
    out.WriteAttribute("Name", member_ ? member_ : "");
    out.WriteAttribute("Interface", interface_ ? interface_ : "");
    SYSTEMTIME t;
    GetLocalTime(&t);
    CStrA time = FormatInt(t.wHour);
    for (WORD part : {t.wMinute, t.wSecond, t.wMilliseconds}) {
        time += ':';
        time += FormatInt(part);
    }
    out.WriteAttribute("StartTime", time.view());
    out.WriteAttribute("Thread", FormatUnsigned(GetCurrentThreadId()).view());
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    startCounter_ = counter.QuadPart;
    out.WriteAttribute("Timestamp", FormatUnsigned(static_cast<uint64_t>(startCounter_)).view());
    WriteParameters(TraceDirection::In);
}

void CMethodTrace::WriteMethodEnd()
{
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const double elapsed = static_cast<double>(now.QuadPart - startCounter_) / CounterFrequency();
    TraceRecordBuilder& out = *builder_;
    WriteParameters(TraceDirection::Out);

    const HRESULT hr = result_ ? *result_ : S_OK;
    out.StartElement("HRESULT");
    out.WriteAttribute("Value", FormatHResult(hr).view());
    if (FAILED(hr)) {
        // Taking the error object removes it from the thread; it goes back at once, for the caller.
        IErrorInfo* taken = nullptr;
        if (GetErrorInfo(0, &taken) == S_OK && taken) {
            ComPtr<IErrorInfo> info = ComPtr<IErrorInfo>::Attach(taken);
            SetErrorInfo(0, info.get());
            UniqueBstr description;
            if (SUCCEEDED(info->GetDescription(description.put())) && description)
                out.WriteMaskedAttribute("Message", description.get(), SysStringLen(description.get()));
        }
    }
    out.EndElement();
    out.StartElement("Execution");
    out.WriteAttribute("ExecutionTime", FormatExponent(elapsed).view());
    out.EndElement();
    out.EndElement();
}

} // namespace zk
