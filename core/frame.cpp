#include "core/frame.h"
#include "ZelkorACPwr/classes.h"
#include "format/engine_util.h"
#include "format/io_interfaces.h"
#include "format/read_only_text.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace zk::frame_detail {

MemberProbeFn memberProbe = nullptr;

HRESULT Probe(CNode& node, const MemberRow& row, const ArgRef* args, size_t count, bool ownHook) noexcept
{
    return memberProbe(MemberProbe{.row = &row, .args = args, .count = count, .ownHook = ownHook, .node = &node});
}

OwnerScope::OwnerScope(CNode& node) noexcept
{
    if (CDriver* driver = node.AsDriverNode()) {
        driver_ = driver;   // its lock is the node lock the frame holds already
        return;
    }
    if (CRepCap* repCap = node.AsRepCap()) {
        driver_ = repCap->LockDriver();
        unlock_ = driver_ != nullptr;
    }
}

OwnerScope::~OwnerScope()
{
    if (unlock_) driver_->NodeLock().Unlock();
}

namespace {
class FixedCallContext final : public ICallContextProvider {
public:
    explicit FixedCallContext(const CallContextEntry& entry) noexcept : entry_(entry) {}
    const CallContextEntry& GetCurrentCallContext() override { return entry_; }
private:
    const CallContextEntry& entry_;
};
} // namespace

HRESULT ReportDetached(const MemberRow& row)
{
    FixedCallContext context(row.call);
    CZelkorACPwrErrorReporter reporter(CLSID_ZelkorACPwr, &context);
    return reporter.ReportNotInitialized(CStrA());
}

HRESULT DetachedChild(CNode& node, const MemberRow& row, const IID& iid, void** val)
{
    ::SetErrorInfo(0, nullptr);
    if (!val) {
        FixedCallContext context(row.call);
        CZelkorACPwrErrorReporter reporter(CLSID_ZelkorACPwr, &context);
        return reporter.ReportNullPointer(row.call.memberName, row.param, CStrA());
    }
    *val = nullptr;
    return node.QueryInterface(iid, val);
}

namespace {

constexpr size_t kKeptFormatSlots = 1024;  // well above the driver's distinct response formats
constexpr size_t kKeptFormatProbes = 16;

struct KeptFormat {
    const char* address;
    CStrA text;
};

struct KeptFormatTable {
    std::atomic<const KeptFormat*> slots[kKeptFormatSlots] = {};
    ~KeptFormatTable()
    {
        for (auto& slot : slots) delete slot.load(std::memory_order_relaxed);
    }
};

} // namespace

// Entries are published once and never change, so lookups take no lock. Read-only text at a kept
// address is the kept text for as long as the image is loaded.
CStrA KeptResponseFormat(const char* response)
{
    static KeptFormatTable table;
    const size_t first = (reinterpret_cast<uintptr_t>(response) >> 3) * 0x9E3779B97F4A7C15ull >> 54;
    for (size_t probe = 0; probe < kKeptFormatProbes; ++probe) {
        std::atomic<const KeptFormat*>& slot = table.slots[(first + probe) % kKeptFormatSlots];
        const KeptFormat* entry = slot.load(std::memory_order_acquire);
        if (!entry) {
            const size_t length = std::strlen(response);
            if (!IsReadOnlyImageText(response, length + 1)) return CStrA(response, length);
            auto fresh = std::make_unique<KeptFormat>(KeptFormat{response, CStrA(response, length)});
            const KeptFormat* expected = nullptr;
            if (slot.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel))
                return fresh.release()->text;
            entry = expected;  // another thread filled the slot first
        }
        if (entry->address == response) return entry->text;
    }
    return CStrA(response);  // the neighbourhood is full
}

} // namespace zk::frame_detail

namespace zk {

using frame_detail::MemberCall;

namespace {

// At most this many parameters per member, as many as one trace record keeps.
constexpr size_t kMaxArgs = CMethodTrace::kMaxRecords;

// The name and direction of one argument, and an input array's element type.
struct ParamView {
    const char* name = "";
    Dir dir = Dir::In;
    VARTYPE element = VT_EMPTY;
    const char* ReportName() const noexcept { return Param{name, dir}.ReportName(); }
};

// Each argument's name and direction from the row: a method's parameter list, else a property's one
// value named by `param`. False when the row does not fit the body's arguments (a programming
// error, which the row walk finds).
bool Describe(const MemberRow& row, const MemberCall& call, ParamView* out)
{
    const size_t n = call.count;
    if (n > kMaxArgs) return false;
    if (row.params.size() != 0) {
        if (row.params.size() != n) return false;
        size_t i = 0;
        for (const Param& p : row.params) out[i++] = {p.name, p.dir, p.element};
    } else {
        if (n > 1) return false;
        if (n == 1) out[0] = {row.param, call.args[0].pointer ? Dir::Out : Dir::In};
    }
    for (size_t i = 0; i < n; ++i) {
        const ArgRef& a = call.args[i];
        if (a.pointer != (out[i].dir != Dir::In)) return false;
        if (out[i].dir == Dir::InArray && a.type != ArgType::Array) return false;
    }
    return true;
}

// Values move by their bytes: an enumeration's storage is read and written as the 32-bit value it is.
template <typename T>
T Load(const void* from) noexcept
{
    T v;
    std::memcpy(&v, from, sizeof v);
    return v;
}
template <typename T>
void StoreTo(void* to, T v) noexcept
{
    std::memcpy(to, &v, sizeof v);
}

// An out value cleared, by its type's width (a store of that width, not a call into the C runtime).
void ClearOut(const ArgRef& a) noexcept
{
    void* t = a.target;
    switch (a.type) {
    case ArgType::Short: StoreTo<short>(t, 0); return;
    case ArgType::Long: case ArgType::Enum: StoreTo<long>(t, 0); return;
    case ArgType::Double: StoreTo<double>(t, 0.0); return;
    case ArgType::Bstr: StoreTo<BSTR>(t, nullptr); return;
    case ArgType::LongLong: StoreTo<LONGLONG>(t, 0); return;
    case ArgType::Interface: StoreTo<IUnknown*>(t, nullptr); return;
    case ArgType::Array: StoreTo<SAFEARRAY*>(t, nullptr); return;
    case ArgType::Other: return;
    }
}

// The record of one argument. Out and in-out values are read through the caller's pointer when the
// record ends; an input array is the array the caller's pointer refers to now.
TraceParameter Record(const MemberRow& row, const ParamView& p, const ArgRef& a)
{
    if (p.dir == Dir::InArray) return TraceParameter(p.name, *static_cast<SAFEARRAY**>(a.target));
    if (a.pointer) {
        void* t = a.target;
        switch (a.type) {
        case ArgType::Short:
            return row.int16 ? TraceParameter::Int16(p.name, static_cast<short*>(t)) : TraceParameter(p.name, static_cast<VARIANT_BOOL*>(t));
        case ArgType::Long: case ArgType::Enum: return TraceParameter(p.name, static_cast<long*>(t));
        case ArgType::Double: return TraceParameter(p.name, static_cast<double*>(t));
        case ArgType::Bstr: return TraceParameter(p.name, static_cast<BSTR*>(t));
        case ArgType::LongLong: return TraceParameter(p.name, static_cast<LONGLONG*>(t));
        case ArgType::Interface: return TraceParameter(p.name, static_cast<IUnknown**>(t));
        case ArgType::Array: return TraceParameter(p.name, static_cast<SAFEARRAY**>(t));
        case ArgType::Other: break;
        }
    } else {
        const void* v = a.p;
        switch (a.type) {
        case ArgType::Short:
            return row.int16 ? TraceParameter::Int16(p.name, Load<short>(v)) : TraceParameter(p.name, Load<VARIANT_BOOL>(v));
        case ArgType::Long: case ArgType::Enum: return TraceParameter(p.name, Load<long>(v));
        case ArgType::Double: return TraceParameter(p.name, Load<double>(v));
        case ArgType::Bstr: return TraceParameter(p.name, Load<BSTR>(v));
        case ArgType::LongLong: return TraceParameter(p.name, Load<LONGLONG>(v));
        case ArgType::Interface: return TraceParameter(p.name, Load<IUnknown*>(v));
        case ArgType::Array: return TraceParameter(p.name, Load<SAFEARRAY*>(v));
        case ArgType::Other: break;
        }
    }
    return TraceParameter::Withheld(p.name, nullptr);  // a type no interface of the driver has
}

// The cached value, else the row's default. False for a value type without cache entries.
HRESULT SimulatedRead(CNode& node, const MemberRow& row, const ArgRef& a)
{
    const bool cached = row.sim == Sim::CachedRead;
    void* out = a.target;
    switch (a.type) {
    case ArgType::Bstr: {
        BSTR* val = static_cast<BSTR*>(out);
        if (cached) {
            const HRESULT hr = node.Cache().Entry<BSTR>(row.call.fullName).TryGet(val);
            if (hr != S_FALSE) return hr;
        }
        return BstrFromA(row.simDefault.s ? row.simDefault.s : "", val);
    }
    case ArgType::Double: {
        double v = row.simDefault.d;
        if (cached) (void)node.Cache().Entry<double>(row.call.fullName).TryGet(&v);
        StoreTo(out, v);
        return S_OK;
    }
    case ArgType::Short: {
        short v = static_cast<short>(row.simDefault.l);
        if (cached && row.int16) {
            Int16 stored{};
            if (node.Cache().Entry<Int16>(row.call.fullName).TryGet(&stored)) v = static_cast<short>(stored);
        } else if (cached) {
            (void)node.Cache().Entry<short>(row.call.fullName).TryGet(&v);
        }
        StoreTo(out, v);
        return S_OK;
    }
    case ArgType::Long: case ArgType::Enum: {
        long v = row.simDefault.l;
        if (cached) (void)node.Cache().Entry<long>(row.call.fullName).TryGet(&v);
        StoreTo(out, v);
        return S_OK;
    }
    default: return E_UNEXPECTED;  // no member caches values of this type
    }
}

HRESULT StoreSimulated(CNode& node, const MemberRow& row, const ArgRef& a)
{
    const void* in = a.p;
    switch (a.type) {
    case ArgType::Bstr: node.Cache().Entry<BSTR>(row.call.fullName).SetString(Load<BSTR>(in)); return S_OK;
    case ArgType::Double: node.Cache().Entry<double>(row.call.fullName).Store(Load<double>(in)); return S_OK;
    case ArgType::Short:
        if (row.int16) node.Cache().Entry<Int16>(row.call.fullName).Store(static_cast<Int16>(Load<short>(in)));
        else node.Cache().Entry<short>(row.call.fullName).Store(Load<short>(in));
        return S_OK;
    case ArgType::Long: case ArgType::Enum: node.Cache().Entry<long>(row.call.fullName).Store(Load<long>(in)); return S_OK;
    default: return E_UNEXPECTED;
    }
}

// The one output a default query reads into: the first out or in-out value.
void* QueryTarget(const MemberCall& call, const ParamView* params)
{
    for (size_t i = 0; i < call.count; ++i)
        if (params[i].dir == Dir::Out || params[i].dir == Dir::InOut) return call.args[i].target;
    return nullptr;
}

// The template for the session's model: its family's, else the row's.
const char* CommandFor(CNode& node, const MemberRow& row)
{
    for (const FamilyCommand& f : row.familyCommands)
        if (node.IsFamily(f.family)) return f.command;
    return row.command;
}

// The hook with what it is given: the command step's command and response format as the node's
// stacks hold them (none when the row has no command: the stacks' heads are then another step's).
HRESULT RunHook(CNode& node, CDriver& driver, const MemberRow& row, const MemberCall& call, const ParamView* params,
                bool commandStep)
{
    HookCall hook{node, driver, {}, {}, node.AsPhaseObject()};
    if (commandStep) {
        hook.command = node.CommandHead();
        if (row.response) hook.response = node.ResponseFormatHead();
    }
    switch (row.hook) {
    case Hook::Own: return call.own.call ? call.own.call(call.own.hook, hook, call.args) : S_OK;
    case Hook::SendIfNotSimulating: return node.GetSimulateOption() ? S_OK : hook.Send();
    case Hook::SendCommand: return hook.Send();
    case Hook::QueryCommand:
    case Hook::QueryCommandWithInput: return hook.Query(QueryTarget(call, params));
    }
    return E_UNEXPECTED;
}

// An input by value that is a double and NaN or an infinity.
bool NotFiniteInput(const ParamView& param, const ArgRef& arg) noexcept
{
    return arg.type == ArgType::Double && !arg.pointer && param.dir == Dir::In && !std::isfinite(Load<double>(arg.p));
}

bool Listed(std::initializer_list<const char*> names, const char* name)
{
    for (const char* n : names)
        if (std::strcmp(n, name) == 0) return true;
    return false;
}

[[nodiscard]] HRESULT ReportNotFinite(CDriver& driver, const MemberRow& row, const ParamView& param, const ArgRef& arg)
{
    return driver.Reporter().ReportInvalidDouble(row.call.memberName, param.name, Load<double>(arg.p), CStrA("%.15g"), CStrA());
}

// The elements of an input array the shape check passed: texts present, numbers finite.
HRESULT CheckElements(CDriver& driver, const ParamView& param, SAFEARRAY* array)
{
    if (param.element != VT_R8 && param.element != VT_BSTR) return S_OK;
    long count = 0;
    RETURN_IF_FAILED(fmt::CheckVector(array, param.element, count));
    fmt::SafeArrayData data;
    RETURN_IF_FAILED(data.Lock(array));
    for (long i = 0; i < count; ++i) {
        if (param.element == VT_BSTR && !data.As<const BSTR>()[i]) {
            CStrA detail("Element ");
            detail += std::to_string(i);
            detail += " is NULL.";
            return driver.Reporter().ReportCurrentNullPointer(param.ReportName(), detail);
        }
        const double number = param.element == VT_R8 ? data.As<const double>()[i] : 0.0;
        if (!std::isfinite(number))
            return driver.Reporter().ReportCurrentInvalidValue(param.ReportName(), std::isnan(number) ? "NaN" : "Infinity",
                                                               CStrA("Not a finite number."));
    }
    return data.Unlock();
}

// A caller's input that no instrument takes, in argument order, before any simulation step or
// command, so that a simulated session refuses what a real one refuses: a null text (message 22), an
// input array that is null (message 22), not a one-dimensional zero-based vector of its element type
// (message 8), or holds a null text or a number that is not finite, and a number by value that is
// not finite (message 8, the value shown: no instrument reads "nan" as a number). Each names the
// member and the parameter, the first refused.
HRESULT CheckInputs(CDriver& driver, const MemberRow& row, const MemberCall& call, const ParamView* params)
{
    for (size_t i = 0; i < call.count; ++i) {
        const ParamView& p = params[i];
        const ArgRef& a = call.args[i];
        if (p.dir == Dir::In && a.type == ArgType::Bstr && !Load<BSTR>(a.p) && !Listed(row.anyPointer, p.name))
            return driver.Reporter().ReportNullPointer(row.call.memberName, p.name, CStrA());
        if (p.dir == Dir::InArray && !Listed(row.anyPointer, p.ReportName())) {
            SAFEARRAY* array = *static_cast<SAFEARRAY**>(a.target);
            RETURN_IF_FAILED(ValidateSafeArray(array, p.element, &driver.Reporter(), p.ReportName()));
            RETURN_IF_FAILED(CheckElements(driver, p, array));
        }
        if (NotFiniteInput(p, a) && !Listed(row.anyNumber, p.name)) return ReportNotFinite(driver, row, p, a);
    }
    return S_OK;
}

// A caller's text that the write engine refused for a line end or NUL inside it (it would end the
// command early or add one): the invalid-value message naming the parameter, with the text shown as
// refusals show it. Any other refusal stays as the engine gave it.
HRESULT ReportRefusedText(CDriver& driver, const MemberRow& row, const MemberCall& call, const ParamView* params,
                          HRESULT formatted)
{
    if (formatted != E_INVALIDARG) return formatted;
    for (size_t i = 0; i < call.count; ++i) {
        if (call.args[i].type != ArgType::Bstr || call.args[i].pointer || params[i].dir != Dir::In) continue;
        const BSTR text = *static_cast<const BSTR*>(call.args[i].p);
        const UINT length = text ? SysStringLen(text) : 0;
        if (std::find_if(text, text + length, [](wchar_t c) { return c == L'\r' || c == L'\n' || c == L'\0'; }) == text + length)
            continue;
        return driver.Reporter().ReportInvalidStringValue(row.call.memberName, params[i].name, ShownRefusedText(text, length),
                                                          CStrA());
    }
    return formatted;
}

// The node's command buffer for one command step, handed back on every way out; a secret row's
// command is wiped from it first, whether the write went out, failed or never started.
struct KeptCommand {
    KeptCommand(CNode& node, bool secret) noexcept : node(node), secret(secret), text(node.TakeCommandBuffer()) {}
    ~KeptCommand()
    {
        if (secret) text.Wipe();
        node.KeepCommandBuffer(std::move(text));
    }
    KeptCommand(const KeptCommand&) = delete;
    KeptCommand& operator=(const KeptCommand&) = delete;

    CNode& node;
    bool secret;
    CStrA text;
};

// Steps 8 to 10: the simulation step, the phase selection, then the forward or the command step and
// the hook. The caller holds the locks, the call context and the trace record.
HRESULT Work(CNode& node, CDriver& driver, const MemberRow& row, const MemberCall& call, const ParamView* params)
{
    if (row.sim != Sim::None && call.count > 0 && node.GetSimulateOption()) {
        // A property's one value, or the one value of a method with a simulated read or write.
        const bool write = row.sim == Sim::CachedWrite;
        for (size_t i = 0; i < call.count; ++i) {
            if (write && params[i].dir == Dir::In) {
                // A number left to the hook is kept only when finite: the cache would answer it later.
                if (NotFiniteInput(params[i], call.args[i])) return ReportNotFinite(driver, row, params[i], call.args[i]);
                return StoreSimulated(node, row, call.args[i]);
            }
            if (!write && params[i].dir == Dir::Out) return SimulatedRead(node, row, call.args[i]);
        }
    }
    if (row.phase != PhaseSelect::None) RETURN_IF_FAILED(node.SelectOwnPhase(row.phase == PhaseSelect::SinglePhase));
    if (row.forward) return row.forward.call(driver, call.args, call.count);
    const char* format = CommandFor(node, row);
    if (!format) return RunHook(node, driver, row, call, params, false);
    // Declared before the stacks, so it takes the buffer back after they have let go of it.
    KeptCommand command(node, SecretRow(row));
    const HRESULT formatted = call.format(command.text, &driver, format, call.args);
    frame_detail::StackScope stacks(node, command.text, row.response);
    if (FAILED(formatted)) return ReportRefusedText(driver, row, call, params, formatted);
    return RunHook(node, driver, row, call, params, true);
}

} // namespace

HRESULT Frame::Invoke(CNode& node, const MemberRow& row, const MemberCall& call) noexcept
{
    if (frame_detail::memberProbe) [[unlikely]]
        return frame_detail::Probe(node, row, call.args, call.count, call.own.call != nullptr);
    return Run(node, row, [&](CDriver& driver) -> HRESULT {
        ParamView params[kMaxArgs];
        if (!Describe(row, call, params)) return E_UNEXPECTED;
        // Step 6: every pointer in argument order, before anything is recorded; then the outputs cleared.
        for (size_t i = 0; i < call.count; ++i)
            if (call.args[i].pointer && !call.args[i].target)
                return driver.Reporter().ReportNullPointer(row.call.memberName, params[i].ReportName(), CStrA());
        for (size_t i = 0; i < call.count; ++i)
            if (params[i].dir == Dir::Out) ClearOut(call.args[i]);
        // Step 7: a method's record always (it may open or close the trace), a property's while traced.
        HRESULT hr = S_OK;
        {
            std::optional<CMethodTrace> trace;
            const bool property = row.params.size() == 0 && call.count == 1;
            if (!property || frame_detail::PropertyTraced(driver)) {
                TraceParameter records[kMaxArgs];
                for (size_t i = 0; i < call.count; ++i) records[i] = Record(row, params[i], call.args[i]);
                trace.emplace(driver.GetTraceWriter(), row.call, &hr, records, static_cast<int>(call.count));
            }
            hr = CheckInputs(driver, row, call, params);
            if (SUCCEEDED(hr)) hr = Work(node, driver, row, call, params);
        }
        return hr;
    }, [&] { return frame_detail::ReportDetached(row); });
}

HRESULT Frame::ChildInterface(CNode& node, const MemberRow& row, const IID& iid, IUnknown** val) noexcept
{
    // A phase kept after Close still hands out its own interfaces when its row allows it.
    const auto detached = [&] {
        return row.checkInitialized ? frame_detail::ReportDetached(row)
                                    : frame_detail::DetachedChild(node, row, iid, reinterpret_cast<void**>(val));
    };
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
    }, detached);
}

CDriver& Frame::DriverOf(CNode& node) noexcept
{
    if (CDriver* driver = node.AsDriverNode()) return *driver;
    return *node.GetDriver();
}

} // namespace zk
