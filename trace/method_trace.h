// The per-call trace record. The member frame builds one TraceParameter per argument and one
// CMethodTrace on the stack of the call; the constructor writes the start of the record (name,
// interface, start time, thread, in-arguments) and the destructor the end (out-arguments, HRESULT with
// the error description of a failure, execution time), so the record is complete on every way out.
//
//     // after the out-pointer check and the clearing of the out values:
//     HRESULT hr = S_OK;
//     {
//         CMethodTrace trace(driver.GetTraceWriter(), row.call, &hr, TraceParameter(row.param, val));
//         hr = ...;  // simulation or command step and hook
//     }              // the end of the record reads hr and *val here
//     return hr;
//
// A TraceParameter only refers to the caller's argument: an in-value is written while the caller
// still owns it (in the constructor of the record), an out-value is read through the caller's pointer
// when the record ends. So building a record copies no string and allocates nothing while the trace is
// closed.
#pragma once
#include "contracts/services.h"
#include "trace/trace_writer.h"
#include <cstdint>
#include <string>
#include <type_traits>

namespace zk {

enum class TraceDirection : int32_t { In = 0, Out = 1 };

// The parameter name of a member whose value is secret (the calibration password). A member row sets
// `.param = kWithheldVal`: reports and records still name the value "val", and every record built
// under this name (the frame builds them as TraceParameter(row.param, val)) is withheld. The name is
// recognised by its address, so a plain "val" elsewhere stays an ordinary value.
inline constexpr char kWithheldVal[] = "val";

class TraceParameter {
public:
    TraceParameter() noexcept { VariantInit(&value_); }
    TraceParameter(const char* name, VARIANT_BOOL value) noexcept : TraceParameter(name, TraceDirection::In)
    {
        value_.vt = VT_BOOL;
        value_.boolVal = value;
    }
    TraceParameter(const char* name, VARIANT_BOOL* out) noexcept : TraceParameter(name, VT_BOOL, out) {}
    // A 16-bit integer: VARIANT_BOOL is the same C++ type, so the frame names the kind.
    static TraceParameter Int16(const char* name, short value) noexcept
    {
        TraceParameter p(name, TraceDirection::In);
        p.value_.vt = VT_I2;
        p.value_.iVal = value;
        return p;
    }
    static TraceParameter Int16(const char* name, short* out) noexcept { return TraceParameter(name, VT_I2, out); }
    TraceParameter(const char* name, LONGLONG value) noexcept : TraceParameter(name, TraceDirection::In)
    {
        value_.vt = VT_I8;
        value_.llVal = value;
    }
    // An interface pointer going in.
    TraceParameter(const char* name, IUnknown* in) noexcept : TraceParameter(name, TraceDirection::In)
    {
        value_.vt = VT_UNKNOWN;
        value_.punkVal = in;
    }
    TraceParameter(const char* name, long value) noexcept : TraceParameter(name, TraceDirection::In)
    {
        value_.vt = VT_I4;
        value_.lVal = value;
    }
    TraceParameter(const char* name, long* out) noexcept : TraceParameter(name, VT_I4, out) {}
    // The enumerations of the type library travel as their 32-bit values.
    template <typename E>
        requires std::is_enum_v<E>
    TraceParameter(const char* name, E value) noexcept : TraceParameter(name, static_cast<long>(value)) {}
    template <typename E>
        requires std::is_enum_v<E>
    TraceParameter(const char* name, E* out) noexcept : TraceParameter(name, VT_I4, out)
    {
        static_assert(sizeof(E) == sizeof(long), "an enumeration of the type library is 32 bits");
    }
    TraceParameter(const char* name, double value) noexcept : TraceParameter(name, TraceDirection::In)
    {
        value_.vt = VT_R8;
        value_.dblVal = value;
    }
    TraceParameter(const char* name, double* out) noexcept : TraceParameter(name, VT_R8, out) {}
    TraceParameter(const char* name, BSTR value) noexcept : TraceParameter(name, TraceDirection::In)
    {
        value_.vt = VT_BSTR;
        value_.bstrVal = value;
    }
    TraceParameter(const char* name, BSTR* out) noexcept : TraceParameter(name, VT_BSTR, out) {}
    TraceParameter(const char* name, LONGLONG* out) noexcept : TraceParameter(name, VT_I8, out) {}
    template <typename I>
        requires std::is_base_of_v<IUnknown, I>
    TraceParameter(const char* name, I** out) noexcept : TraceParameter(name, VT_UNKNOWN, out) {}
    TraceParameter(const char* name, SAFEARRAY* in) noexcept : TraceParameter(name, TraceDirection::In)
    {
        array_ = in;
        isArray_ = true;
    }
    // Also the [in, out] arrays: they are shown as they are when the call ends.
    TraceParameter(const char* name, SAFEARRAY** out) noexcept : TraceParameter(name, TraceDirection::Out)
    {
        arrayRef_ = out;
        isArray_ = true;
    }

    // A record of name and direction only. The secret text, when given, is also withheld from every
    // other value of the record and of the records nested in it (an error text that quotes it, a
    // nested call that passes it on). The calibration password is recorded this way.
    static TraceParameter Withheld(const char* name, BSTR secret, TraceDirection direction = TraceDirection::In) noexcept
    {
        TraceParameter p(name, direction);
        p.withheld_ = true;
        p.secret_ = secret;
        return p;
    }

    const char* Name() const noexcept { return name_; }
    TraceDirection Direction() const noexcept { return direction_; }
    bool IsWithheld() const noexcept { return withheld_; }
    // The text to withhold from the rest of the record: the given secret, else the in-value of a
    // withheld record as the command template writes it (a number as "%0.15lg" gives it, a string as
    // it is). Empty when there is nothing to hide.
    std::wstring SecretText() const;

    // The attributes of one Parameter element (and its Element children for an array).
    void Write(TraceRecordBuilder& out, const TraceWriter& writer) const;
    static void WriteScalarValue(TraceRecordBuilder& out, const VARIANT& value);
    static void WriteArrayValue(TraceRecordBuilder& out, const TraceWriter& writer, SAFEARRAY* array);

private:
    TraceParameter(const char* name, TraceDirection direction) noexcept
        : name_(name), direction_(direction), withheld_(name == kWithheldVal)
    {
        VariantInit(&value_);
    }
    TraceParameter(const char* name, VARTYPE vt, void* out) noexcept : TraceParameter(name, TraceDirection::Out)
    {
        value_.vt = static_cast<VARTYPE>(vt | VT_BYREF);
        value_.byref = out;
    }

    const char* name_ = "";  // a literal of the member frame; outlives the record
    VARIANT value_;          // never owns anything: in-values are the caller's, out-values by reference
    SAFEARRAY* array_ = nullptr;
    SAFEARRAY** arrayRef_ = nullptr;
    TraceDirection direction_ = TraceDirection::In;
    bool isArray_ = false;  // a null array is still an array ("NumDims" 0), not an empty value
    bool withheld_ = false;
    BSTR secret_ = nullptr;
};

// "Double", "Int32[]", ... by the base type of vt (VT_BYREF ignored); "(unknown)" for the rest.
const char* TraceTypeName(VARTYPE vt, bool isArray) noexcept;

class CMethodTrace {
public:
    static constexpr int kMaxRecords = 25;

    // Records after the 25th are ignored. The record starts only while the writer is open.
    template <typename... P>
        requires(std::is_same_v<P, TraceParameter> && ...)
    CMethodTrace(TraceWriter* writer, const char* interfaceName, const char* memberName, HRESULT* result,
                 const P&... records)
        : writer_(writer), interface_(interfaceName), member_(memberName), result_(result)
    {
        (Keep(records), ...);
        Start();
    }
    template <typename... P>
        requires(std::is_same_v<P, TraceParameter> && ...)
    CMethodTrace(TraceWriter* writer, const CallContextEntry& entry, HRESULT* result, const P&... records)
        : CMethodTrace(writer, entry.interfaceName, entry.memberName, result, records...) {}
    // The records as an array, as the frame builds them for a member of any shape.
    CMethodTrace(TraceWriter* writer, const CallContextEntry& entry, HRESULT* result, const TraceParameter* records,
                 int count)
        : writer_(writer), interface_(entry.interfaceName), member_(entry.memberName), result_(result)
    {
        for (int i = 0; i < count; ++i) Keep(records[i]);
        Start();
    }
    ~CMethodTrace();
    CMethodTrace(const CMethodTrace&) = delete;
    CMethodTrace& operator=(const CMethodTrace&) = delete;

    bool Started() const noexcept { return started_; }
    int Count() const noexcept { return count_; }

private:
    void Keep(const TraceParameter& p) noexcept { if (count_ < kMaxRecords) records_[count_++] = p; }
    void Start();
    void WriteMethodStart();
    void WriteMethodEnd();
    void WriteParameters(TraceDirection direction);

    bool started_ = false;
    TraceWriter* writer_;
    TraceRecordBuilder* builder_ = nullptr;
    const char* interface_;
    const char* member_;
    HRESULT* result_;
    TraceParameter records_[kMaxRecords];
    int count_ = 0;
    int secrets_ = 0;  // secrets this record pushed on the builder
    LONGLONG startCounter_ = 0;
};

} // namespace zk
