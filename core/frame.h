// The member frame: every COM member of the driver and phase classes is one row of facts (MemberRow)
// and a one-line body that hands the row and its arguments to the frame:
//
//     STDMETHODIMP get_Cache(VARIANT_BOOL* val) override { return Frame::Get(*this, rows::GetCache, val, [&] { return GetCacheHook(val); }); }
//     STDMETHODIMP put_ACLevel(double val) override { return Frame::Put(*this, rows::PutACLevel, val); }
//
// The frame, in order: the object's lock (a phase member then takes its driver's lock too, so every
// call on one driver's tree is serialised), the call context pushed on the driver's stack, the
// initialized check (message 12), the thread's error object cleared, the out-pointer check
// (message 22) and clearing, the trace record, then either the simulation step (cached or built-in
// read, cached write) or the command step (the template formatted with the member's inputs, pushed
// with the response format on the node's stacks) and the hook. Every way out, exceptions included,
// pops what was pushed and leaves the locks; no exception leaves the frame.
#pragma once
#include "base/hresult.h"
#include "base/textconv.h"
#include "core/driver.h"
#include "format/formatted_io.h"
#include "trace/method_trace.h"
#include <cmath>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace zk {

enum class Sim : uint8_t {
    None,         // no simulation step
    CachedRead,   // the cache entry under the full name, else the row's default
    BuiltinRead,  // the row's default
    CachedWrite,  // store into the cache entry under the full name
};

enum class Hook : uint8_t {
    Own,                    // the body passes the member's own hook
    SendIfNotSimulating,    // send the command unless simulating
    SendCommand,            // send the command
    QueryCommand,           // send the command, read the response into the out value
    QueryCommandWithInput,  // the same; the input is already part of the command text
};

// A simulated value: the field that matches the member's value type is used.
struct SimValue {
    long l = 0;          // VARIANT_BOOL, long and enumerations
    double d = 0.0;
    const char* s = "";  // strings
};

struct MemberRow {
    CallContextEntry call;
    bool checkInitialized = true;
    Sim sim = Sim::None;
    const char* command = nullptr;   // template; null: no command step
    const char* response = nullptr;  // response format of a query
    Hook hook = Hook::Own;
    SimValue simDefault{};
    const char* param = "val";       // the value's name in reports and trace records
};

// The hook of a row whose hook is a default one.
struct DefaultHook {
    HRESULT operator()() const noexcept { return S_OK; }
};

// An argument of a method with its declared name, for the trace record: Frame::Call(..., Arg("Name", Name)).
template <typename T>
struct NamedArg {
    const char* name;
    T value;
};
template <typename T>
NamedArg<T> Arg(const char* name, T value) noexcept
{
    return {name, value};
}

namespace frame_detail {

template <typename T>
struct IsNamed : std::false_type {};
template <typename T>
struct IsNamed<NamedArg<T>> : std::true_type {};

// The value an argument takes in a command template: enumerations as 32-bit values, VARIANT_BOOL as
// the int it promotes to; a named argument by its value.
template <typename T>
auto FormatArg(T v)
{
    if constexpr (IsNamed<T>::value) return FormatArg(v.value);
    else if constexpr (std::is_enum_v<T>) return static_cast<long>(v);
    else if constexpr (std::is_same_v<T, short>) return static_cast<int>(v);
    else return v;
}

// The cache's value type: enumerations and every 32-bit integer as long, so a setter and its getter
// always meet the same entry type.
template <typename T>
using CacheType = std::conditional_t<std::is_enum_v<T> || std::is_same_v<T, int>, long, T>;

// The driver that owns the call-context stack of a node's call: the driver node itself, or a phase's
// driver (whose lock it then holds). Empty for a phase that no longer belongs to a driver.
class OwnerScope {
public:
    explicit OwnerScope(CNode& node) noexcept;
    ~OwnerScope();
    OwnerScope(const OwnerScope&) = delete;
    OwnerScope& operator=(const OwnerScope&) = delete;
    CDriver* get() const noexcept { return driver_; }

private:
    CDriver* driver_ = nullptr;
    bool unlock_ = false;
};

// The call on a phase kept across Close or after its driver went: message 12, with the member's own
// interface id, from a reporter of its own.
HRESULT ReportDetached(const MemberRow& row);

// Pops the node's stacks on every way out of the command step.
class StackScope {
public:
    StackScope(CNode& node, const CStrA& command, const char* response) : node_(node), response_(response != nullptr)
    {
        node_.PushCommand(command);
        if (response_) node_.PushResponseFormat(CStrA(response));
    }
    ~StackScope()
    {
        try {
            node_.PopCommand();
            if (response_) node_.PopResponseFormat();
        } catch (...) {
            // Pushed above, so present.
        }
    }
    StackScope(const StackScope&) = delete;
    StackScope& operator=(const StackScope&) = delete;

private:
    CNode& node_;
    bool response_;
};

// Whether a property's record must be built: while a trace file is open, or while a close request
// waits for the next record's end. Properties never open or close the trace themselves, and the
// driver's lock keeps both states still for the call, so skipping the record otherwise changes
// nothing and saves its construction on every untraced call.
inline bool PropertyTraced(CDriver& driver) noexcept
{
    TraceWriter* writer = driver.GetTraceWriter();
    return writer && (writer->IsOpen() || writer->CloseRequested());
}

// No instrument command takes a NaN or an infinity: a setter refuses them with the invalid-value
// message before anything is formatted or sent.
template <typename T>
HRESULT CheckFinite(CDriver& driver, const MemberRow& row, T value)
{
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value))
            return driver.Reporter().ReportInvalidDouble(row.call.memberName, row.param, value, CStrA("%.15g"), CStrA());
    }
    return S_OK;
}

HRESULT DefaultSend(CNode& node, CDriver& driver, bool unlessSimulating);
HRESULT DefaultQuery(CNode& node, CDriver& driver, void* out);

} // namespace frame_detail

class Frame {
public:
    // Steps 1-5 around `body(driver)`, which runs steps 6-10.
    template <typename Body>
    static HRESULT Run(CNode& node, const MemberRow& row, Body&& body) noexcept
    {
        try {
            ScopedLock lock(node.NodeLock());
            frame_detail::OwnerScope owner(node);
            if (!owner.get()) return frame_detail::ReportDetached(row);
            CDriver& driver = *owner.get();
            CallContextGuard context(driver.CallContexts(), row.call);
            if (row.checkInitialized && !node.IsInitialized()) return driver.Reporter().ReportNotInitialized(CStrA());
            ::SetErrorInfo(0, nullptr);
            return body(driver);
        } catch (...) {
            return HrFromCaughtException();
        }
    }

    // A property getter: out check, then the simulated read or the command step and the hook.
    template <typename T, typename H = DefaultHook>
    static HRESULT Get(CNode& node, const MemberRow& row, T* val, H&& hook = {}) noexcept
    {
        return Run(node, row, [&](CDriver& driver) -> HRESULT {
            if (!val) return driver.Reporter().ReportNullPointer(row.call.memberName, row.param, CStrA());
            *val = T{};
            HRESULT hr = S_OK;
            {
                std::optional<CMethodTrace> trace;
                if (frame_detail::PropertyTraced(driver)) trace.emplace(driver.GetTraceWriter(), row.call, &hr, TraceParameter(row.param, val));
                if (row.sim != Sim::None && node.GetSimulateOption()) hr = SimulatedRead(node, row, val);
                else hr = CommandStep(node, driver, row, hook, val);
            }
            return hr;
        });
    }

    // A property setter: the cached write while simulating, else (a NaN or infinity refused) the
    // command step and the hook.
    template <typename T, typename H = DefaultHook>
    static HRESULT Put(CNode& node, const MemberRow& row, T val, H&& hook = {}) noexcept
    {
        return Run(node, row, [&](CDriver& driver) -> HRESULT {
            HRESULT hr = S_OK;
            {
                std::optional<CMethodTrace> trace;
                if (frame_detail::PropertyTraced(driver)) trace.emplace(driver.GetTraceWriter(), row.call, &hr, TraceParameter(row.param, val));
                if (row.sim == Sim::CachedWrite && node.GetSimulateOption()) StoreSimulated(node, row, val);
                else {
                    hr = frame_detail::CheckFinite(driver, row, val);
                    if (SUCCEEDED(hr)) hr = CommandStep(node, driver, row, hook, nullptr, val);
                }
            }
            return hr;
        });
    }

    // A method whose hook does the work (and checks its own out values with CheckOut). The arguments
    // fill the command template in order; when every one is named (Arg), each is also traced.
    template <typename H, typename... In>
    static HRESULT Call(CNode& node, const MemberRow& row, H&& hook, In... inputs) noexcept
    {
        return Run(node, row, [&](CDriver& driver) -> HRESULT {
            HRESULT hr = S_OK;
            if constexpr (sizeof...(In) > 0 && (frame_detail::IsNamed<In>::value && ...)) {
                CMethodTrace trace(driver.GetTraceWriter(), row.call, &hr, TraceParameter(inputs.name, inputs.value)...);
                hr = CommandStep(node, driver, row, hook, nullptr, inputs...);
            } else {
                CMethodTrace trace(driver.GetTraceWriter(), row.call, &hr);
                hr = CommandStep(node, driver, row, hook, nullptr, inputs...);
            }
            return hr;
        });
    }

    // A property that hands out another interface of the same object.
    template <typename I>
    static HRESULT Child(CNode& node, const MemberRow& row, const IID& iid, I** val) noexcept
    {
        return Run(node, row, [&](CDriver& driver) -> HRESULT {
            if (!val) return driver.Reporter().ReportNullPointer(row.call.memberName, row.param, CStrA());
            *val = nullptr;
            HRESULT hr = S_OK;
            {
                std::optional<CMethodTrace> trace;
                if (frame_detail::PropertyTraced(driver)) trace.emplace(driver.GetTraceWriter(), row.call, &hr, TraceParameter(row.param, val));
                hr = node.QueryInterface(iid, reinterpret_cast<void**>(val));
            }
            return hr;
        });
    }

    // Message 22 for a null out value of a method, named as declared.
    template <typename T>
    static HRESULT CheckOut(CDriver& driver, const MemberRow& row, const char* name, T* p)
    {
        return p ? S_OK : driver.Reporter().ReportNullPointer(row.call.memberName, name, CStrA());
    }

private:
    // out: the value a default query hook reads into (null for members without one).
    template <typename H, typename... In>
    static HRESULT CommandStep(CNode& node, CDriver& driver, const MemberRow& row, H& hook, void* out, In... inputs)
    {
        if (!row.command) return InvokeHook(node, driver, row, hook, out);
        CStrA command;
        const HRESULT formatted = CFormattedIo::Sprintf(command, &driver, row.command, frame_detail::FormatArg(inputs)...);
        frame_detail::StackScope stacks(node, command, row.response);
        RETURN_IF_FAILED(formatted);
        return InvokeHook(node, driver, row, hook, out);
    }

    template <typename H>
    static HRESULT InvokeHook(CNode& node, CDriver& driver, const MemberRow& row, H& hook, void* out)
    {
        switch (row.hook) {
        case Hook::Own: return hook();
        case Hook::SendIfNotSimulating: return frame_detail::DefaultSend(node, driver, true);
        case Hook::SendCommand: return frame_detail::DefaultSend(node, driver, false);
        case Hook::QueryCommand:
        case Hook::QueryCommandWithInput: return frame_detail::DefaultQuery(node, driver, out);
        }
        return E_UNEXPECTED;
    }

    template <typename T>
    static HRESULT SimulatedRead(CNode& node, const MemberRow& row, T* val)
    {
        if constexpr (std::is_same_v<T, BSTR>) {
            if (row.sim == Sim::CachedRead) {
                const HRESULT hr = node.Cache().Entry<BSTR>(row.call.fullName).TryGet(val);
                if (hr != S_FALSE) return hr;
            }
            *val = BstrFromA(row.simDefault.s ? row.simDefault.s : "");
            return S_OK;
        } else {
            using C = frame_detail::CacheType<T>;
            C value{};
            if (row.sim == Sim::CachedRead && node.Cache().Entry<C>(row.call.fullName).TryGet(&value)) {
                *val = static_cast<T>(value);
                return S_OK;
            }
            if constexpr (std::is_floating_point_v<T>) *val = static_cast<T>(row.simDefault.d);
            else *val = static_cast<T>(row.simDefault.l);
            return S_OK;
        }
    }

    template <typename T>
    static void StoreSimulated(CNode& node, const MemberRow& row, T val)
    {
        if constexpr (std::is_same_v<T, BSTR>) {
            node.Cache().Entry<BSTR>(row.call.fullName).SetString(val);
        } else {
            using C = frame_detail::CacheType<T>;
            node.Cache().Entry<C>(row.call.fullName).Store(static_cast<C>(val));
        }
    }
};

} // namespace zk
