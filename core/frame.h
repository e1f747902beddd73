// The member frame: every COM member of the driver and phase classes is one row of facts (MemberRow)
// and a one-line body that hands the row and its arguments, exactly as received, to the frame.
//
// The frame, in order: the object's lock (a phase member then takes its driver's lock too, so every
// call on one driver's tree is serialised), the call context pushed on the driver's stack, the
// initialized check (message 12), the thread's error object cleared, every pointer argument checked
// in argument order (message 22 naming the member and the first null parameter) and the out values
// cleared, the trace record (none for a call refused before it), the refusal of a caller's input that
// no instrument takes, in argument order (a null text, an input array that is null or not a vector of
// its element type, a number that is not finite, in the array or alone: message 22 or 8 naming the
// member and the parameter; a row's `anyNumber` and `anyPointer` inputs go to its hook), then the
// simulation step (cached or built-in read, cached write), the phase selection, and the work: the call forwarded to a
// driver member, or the command step (the row's template, or its model family's, formatted with the inputs
// and pushed with the response format on the node's stacks) and the hook. Last, a call that ends with
// the unexpected-response message tells the I/O session, which may be a reply behind (a hook may find
// a reply that does not fit after the session read it whole). Every way out, exceptions included,
// pops what was pushed and leaves the locks; no exception leaves the frame.
//
// How members are written (the rows live in their interface's header, in type-library order, beside the
// layer class that declares the interface's members and holds the node it runs them on; the bodies, one
// line each, and the own hooks, named functions, are in the interface's source file):
//
//   A property, get and put: a simulated query and a simulated setter with the shared hooks.
//     inline const MemberRow GetACLevel = ZK_ROW(IZelkorACPwrOutputVoltage, get_ACLevel, .sim = Sim::CachedRead,
//         .command = "VOLT?", .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.0));
//     inline const MemberRow PutACLevel = ZK_ROW(IZelkorACPwrOutputVoltage, put_ACLevel, .sim = Sim::CachedWrite,
//         .command = "VOLT %0.15lg", .hook = Hook::SendCommand);
//     STDMETHODIMP OutputVoltageImpl::get_ACLevel(double* val) { return Frame::Member(node_, rows::GetACLevel, val); }
//     STDMETHODIMP OutputVoltageImpl::put_ACLevel(double val) { return Frame::Member(node_, rows::PutACLevel, val); }
//   A 16-bit integer (not a VARIANT_BOOL, the same C++ type) says so with `.int16 = true`.
//
//   A method with inputs and one output: the parameters with their directions; the inputs fill the
//   template, the output takes the reply.
//     inline const MemberRow GetModulesPresent = ZK_ROW(IZelkorACPwrSystem, GetModulesPresent,
//         .params = {In("Address"), Out("val")}, .command = "SYST:CMOD? %d", .response = "%hd",
//         .hook = Hook::QueryCommandWithInput, .int16 = true);
//     STDMETHODIMP SystemImpl::GetModulesPresent(long Address, short* val)
//     { return Frame::Member(node_, rows::GetModulesPresent, Address, val); }
//
//   A method with an input array passed by reference: InArray names it as traced ("*Values") with
//   its element type; the frame refuses a null pointer and never reads through one, and refuses an
//   array that is not a vector of that type before the hook, simulating too. Its own hook does the work:
//     inline const MemberRow Create = ZK_ROW(IZelkorACPwrOutputWaveformArbitrary, Create,
//         .params = {In("Name"), InArray("*Values", VT_R8)});
//     STDMETHODIMP OutputWaveformArbitraryImpl::Create(BSTR Name, SAFEARRAY** Values)
//     { return Frame::Member(node_, rows::Create, &OutputWaveformArbitraryCreateHook, Name, Values); }
//
//   An own hook: a named function of the call (HookCall: the node, its driver, the formatted command,
//   the response format, the phase's face) and the member's arguments (OwnHook), defined in the
//   subsystem's source file; the frame has checked and cleared the outputs before it runs.
//     HRESULT IviDriverUtilitySelfTestHook(const HookCall& call, long* TestResult, BSTR* TestMessage);   // declared in the header
//     STDMETHODIMP ZelkorACPwr::SelfTest(long* TestResult, BSTR* TestMessage)
//     { return Frame::Member(*this, rows::SelfTest, &IviDriverUtilitySelfTestHook, TestResult, TestMessage); }
//
//   Hooks are named by one rule, everywhere: `<Interface><Member>Hook` in namespace zk, where
//   <Interface> is the interface's name without its leading "I" and without "ZelkorACPwr" or "ACPwr"
//   (IZelkorACPwrSystem: System; IIviACPwrOutputPhase: IviOutputPhase; IIviDriverUtility:
//   IviDriverUtility) and <Member> is the member's, with get_/put_ written Get/Put
//   (SystemGetIOTimeoutHook, IviOutputPhasePutWaveformHook). A hook that serves several members of one
//   interface, or of one family of interfaces, says what it does after that prefix (IviRampBusyHook,
//   MS704QueryTextHook, CalibrationReadHook).
//
//   A phase member: the selection (the node's phase, or a single phase only) and the driver member
//   that does the work; the simulation step, when the row has one, answers first.
//     inline const MemberRow PutVoltageLevel = ZK_ROW(IIviACPwrOutputPhase, put_VoltageLevel, .sim = Sim::CachedWrite,
//         .phase = PhaseSelect::Phase, .forward = To<&IZelkorACPwrOutputVoltage::put_ACLevel>);
//     STDMETHODIMP IviACPwrOutputPhaseImpl::put_VoltageLevel(double val) { return Frame::Member(node_, rows::PutVoltageLevel, val); }
//
//   A command that differs by model family: the family's template first, `command` for the others.
//     inline const MemberRow PutActivePhase = ZK_ROW(IZelkorACPwrInstrument, put_ActivePhase, .sim = Sim::CachedWrite,
//         .command = "INST:NSEL %{ZelkorACPwrOutputPhaseEnum}s",
//         .familyCommands = {{"Compact e/eY Series", "INST:SEL %{ZelkorACPwrOutputPhaseEnum}s"}},
//         .hook = Hook::SendCommand);
//
// The row walk (module/tests/row_walk_test.cpp) checks every row against the type library, the format
// checker and the vocabulary, so a row that does not fit its member fails the tests.
#pragma once
#include "base/hresult.h"
#include "base/resource.h"
#include "base/textconv.h"
#include "core/driver.h"
#include "format/formatted_io.h"
#include "trace/method_trace.h"
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zk {

enum class Sim : uint8_t {
    None,         // no simulation step
    CachedRead,   // the cache entry under the full name, else the row's default
    BuiltinRead,  // the row's default
    CachedWrite,  // store into the cache entry under the full name
};

enum class Hook : uint8_t {
    Own,                    // the body passes the member's own hook (or the row forwards)
    SendIfNotSimulating,    // send the command unless simulating
    SendCommand,            // send the command
    QueryCommand,           // send the command, read the response into the out value
    QueryCommandWithInput,  // the same; the input is already part of the command text
};

// A simulated value: the field that matches the member's value type is used.
struct SimValue {
    long l = 0;          // VARIANT_BOOL, 16- and 32-bit integers and enumerations
    double d = 0.0;
    const char* s = "";  // strings
};

// A row's simulated default: a double, a 32-bit word (integers, enumerations, VARIANT_BOOL), a text.
constexpr SimValue Real(double d) { return SimValue{.d = d}; }
constexpr SimValue Word(long l) { return SimValue{.l = l}; }
constexpr SimValue Text(const char* s) { return SimValue{.s = s}; }

// The direction of a method's parameter.
enum class Dir : uint8_t {
    In,       // by value: fills the command template, traced going in
    Out,      // a pointer the frame checks, clears and hands to the query step; traced coming out
    InOut,    // a pointer the frame checks and leaves as it is; traced coming out
    InArray,  // a pointer to the caller's array, which goes in: checked, never cleared, traced going in
};

struct Param {
    const char* name;  // as declared; an InArray name is traced as written ("*Values")
    Dir dir;
    VARTYPE element = VT_EMPTY;  // an InArray's element type, as the type library declares it
    // The name in a report: an InArray's without its star.
    const char* ReportName() const noexcept { return dir == Dir::InArray && name[0] == '*' ? name + 1 : name; }
};
consteval Param In(const char* name) { return {name, Dir::In}; }
consteval Param Out(const char* name) { return {name, Dir::Out}; }
consteval Param InOut(const char* name) { return {name, Dir::InOut}; }
// The array that the pointer refers to goes in; the name is the traced one, with its star.
consteval Param InArray(const char* name, VARTYPE element)
{
    if (!name || name[0] != '*') throw "an input array is traced as *Name";
    if (element == VT_EMPTY) throw "an input array names its element type";
    return {name, Dir::InArray, element};
}

// Which phase a phase member selects on the instrument before its work.
enum class PhaseSelect : uint8_t {
    None,         // none (driver members, and phase members that send nothing)
    Phase,        // the node's phase: one phase uncoupled and active, or all phases coupled
    SinglePhase,  // as Phase, but the all-phases object is refused (message 63) before anything is sent
};

// A template for the models of one family; the row's `command` serves every other model.
struct FamilyCommand {
    const char* family;
    const char* command;
};

// An argument as the frame sees it: where the body's parameter lives, and its type.
enum class ArgType : uint8_t { Other, Short, Long, Enum, Double, Bstr, LongLong, Interface, Array };
struct ArgRef {
    void* p;                  // the address of the body's parameter
    void* target = nullptr;   // for a pointer parameter, the caller's pointer itself
    ArgType type = ArgType::Other;
    bool pointer = false;     // the parameter points to the value (out, in-out, input array)
};

class Frame;

// The driver member a phase member forwards to: To<&IZelkorACPwrOutputVoltage::put_ACLevel>. The call
// goes through the driver's own interface, so it runs that member's whole frame nested in this one.
struct Forward {
    HRESULT (*call)(CDriver& driver, const ArgRef* args, size_t count) = nullptr;
    const ArgRef* (*signature)(size_t* count) = nullptr;  // the target's argument types (the row walk)
    explicit operator bool() const noexcept { return call != nullptr; }
};

struct MemberRow {
    CallContextEntry call;
    std::initializer_list<Param> params{};  // a method's parameters in order; none for a property
    bool checkInitialized = true;
    Sim sim = Sim::None;
    const char* command = nullptr;   // template; null: no command step
    std::initializer_list<FamilyCommand> familyCommands{};  // first family the model is in wins
    const char* response = nullptr;  // response format of a query
    Hook hook = Hook::Own;
    SimValue simDefault{};
    const char* param = "val";       // a property's value in reports and trace records
    bool int16 = false;              // the member's 16-bit values are integers, not VARIANT_BOOL
    PhaseSelect phase = PhaseSelect::None;
    Forward forward{};
    // Inputs (by name; "val" for a property's value) whose number the own hook judges itself, NaN and
    // the infinities included, where the member gives such a number a meaning of its own (ignored,
    // outside a range, not supported on the model) and no command of the row carries it. The frame
    // refuses every other input that is not finite; a simulated write refuses a listed one as well,
    // as its cache would hand it back.
    std::initializer_list<const char*> anyNumber{};
    // Text and array inputs (by name, an array's without its star) that the own hook judges itself,
    // null included: where a null text has a meaning of its own (Initialize's option string) or is not
    // used, or the input goes to a layer whose refusals name it (direct I/O, which no simulated session
    // does). The frame refuses every other null text, and every input array that is null, not a
    // one-dimensional zero-based vector of its element type, or holds a null text or a number that is
    // not finite.
    std::initializer_list<const char*> anyPointer{};
};

// A row whose value is secret (`.param = kWithheldVal`, the calibration password): its trace record
// withholds the value, and no buffer of the driver keeps its command once the call is over.
constexpr bool SecretRow(const MemberRow& row) noexcept { return row.param == kWithheldVal; }

// The one row macro: the member's descriptor, then the row's other columns as designated initializers.
#define ZK_ROW(iface, member, ...) ::zk::MemberRow{.call = ZK_CALL(iface, member) __VA_OPT__(,) __VA_ARGS__}

// What an own hook is given before the member's arguments: the node the member runs on, its driver,
// the command step's text (the row's template formatted with the inputs) and the row's response
// format, both as the node's stacks hold them and empty for a row without a command, and the phase
// node's own face (null for any other node). The driver's services are asked of `driver`: its
// session (Io), the settling pause, the family pattern, the external-sync clock.
struct HookCall {
    CNode& node;
    CDriver& driver;
    CStrA command;
    CStrA response;
    PhaseObject* phase = nullptr;

    // A member of the driver's own interface I, run with its whole frame nested in this one (the
    // driver's lock re-entered, its own trace record and simulation step), so an error it reports
    // names that member: the way a hook asks the driver for a value it then converts, or has the
    // driver do a step.
    template <class I, class... P, class... A>
    [[nodiscard]] HRESULT AskDriver(HRESULT (STDMETHODCALLTYPE I::*member)(P...), A&&... args) const
    {
        ComPtr<I> face;
        RETURN_IF_FAILED(static_cast<IUnknown&>(driver).QueryInterface(__uuidof(I), face.put_void()));
        return (face.get()->*member)(std::forward<A>(args)...);
    }
    // The default hooks' exchanges: the command as it is; for a query, the response read into out
    // with the row's format.
    [[nodiscard]] HRESULT Send() const { return driver.SendCommand(command); }
    [[nodiscard]] HRESULT Query(void* out) const { return driver.QueryCommand(command, response, out); }
};

// An own hook: a named function of the call and the member's arguments as the body received them.
template <typename... A>
using OwnHook = HRESULT (*)(const HookCall& call, A... args);

// What a member body hands to the row walk's probe instead of running (see Frame::SetProbe).
struct MemberProbe {
    const MemberRow* row;
    const ArgRef* args;
    size_t count;
    bool ownHook;  // the body passes an own hook
    CNode* node;
};
using MemberProbeFn = HRESULT (*)(const MemberProbe& probe);

namespace frame_detail {

// The type of a parameter by value.
template <typename T>
constexpr ArgType ValueType()
{
    if constexpr (std::is_same_v<T, short>) return ArgType::Short;
    else if constexpr (std::is_same_v<T, long> || std::is_same_v<T, int>) return ArgType::Long;
    else if constexpr (std::is_enum_v<T>) return ArgType::Enum;
    else if constexpr (std::is_same_v<T, double>) return ArgType::Double;
    else if constexpr (std::is_same_v<T, BSTR>) return ArgType::Bstr;
    else if constexpr (std::is_same_v<T, LONGLONG>) return ArgType::LongLong;
    else if constexpr (std::is_same_v<T, SAFEARRAY*>) return ArgType::Array;
    else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<IUnknown, std::remove_pointer_t<T>>) return ArgType::Interface;
    else return ArgType::Other;
}

template <typename T>
struct ArgInfo {
    static constexpr bool byValue = ValueType<T>() != ArgType::Other;
    static constexpr bool pointer = !byValue && std::is_pointer_v<T>;
    static constexpr ArgType type = byValue ? ValueType<T>() : pointer ? ValueType<std::remove_pointer_t<T>>() : ArgType::Other;
    static constexpr bool known = type != ArgType::Other;
};

// Every enumeration of the type library is 32 bits wide; the frame moves its values as such.
template <typename T>
constexpr bool FitsItsType()
{
    if constexpr (std::is_enum_v<std::remove_pointer_t<T>>) return sizeof(std::remove_pointer_t<T>) == 4;
    else return true;
}

template <typename T>
ArgRef Ref(T& value) noexcept
{
    static_assert(ArgInfo<T>::known, "a member argument of a type the frame does not carry");
    static_assert(FitsItsType<T>(), "an enumeration of the type library is 32 bits");
    if constexpr (ArgInfo<T>::pointer) return {static_cast<void*>(&value), static_cast<void*>(value), ArgInfo<T>::type, true};
    else return {static_cast<void*>(&value), nullptr, ArgInfo<T>::type, false};
}

// The value an argument takes in a command template: enumerations as 32-bit values, VARIANT_BOOL as
// the int it promotes to.
template <typename T>
auto FormatArg(T v)
{
    if constexpr (std::is_enum_v<T>) return static_cast<long>(v);
    else if constexpr (std::is_same_v<T, short>) return static_cast<int>(v);
    else return v;
}

// The template's values: the arguments passed by value, in order (pointers never go into a command).
template <typename T>
auto InputOf(const ArgRef& ref)
{
    if constexpr (ArgInfo<T>::pointer) return std::tuple<>();
    else return std::tuple(FormatArg(*static_cast<T*>(ref.p)));
}
template <typename... A, size_t... I>
[[nodiscard]] HRESULT FormatInputsAt(CStrA& out, IEnumFormatter* formatter, const char* format, const ArgRef* refs, std::index_sequence<I...>)
{
    return std::apply([&](auto... v) { return CFormattedIo::Sprintf(out, formatter, format, v...); },
                      std::tuple_cat(InputOf<A>(refs[I])...));
}
template <typename... A>
[[nodiscard]] HRESULT FormatInputs(CStrA& out, IEnumFormatter* formatter, const char* format, const ArgRef* refs)
{
    return FormatInputsAt<A...>(out, formatter, format, refs, std::index_sequence_for<A...>{});
}
using FormatFn = HRESULT (*)(CStrA& out, IEnumFormatter* formatter, const char* format, const ArgRef* refs);

// An own hook behind one pointer: the typed function and the thunk that calls it with the arguments.
struct HookRef {
    HRESULT (*call)(const void* hook, const HookCall& call, const ArgRef* refs) = nullptr;
    const void* hook = nullptr;
};
template <typename... A, size_t... I>
[[nodiscard]] HRESULT CallOwnAt(const void* hook, const HookCall& call, const ArgRef* refs, std::index_sequence<I...>)
{
    return (*static_cast<const OwnHook<A...>*>(hook))(call, *static_cast<A*>(refs[I].p)...);
}
template <typename... A>
[[nodiscard]] HRESULT CallOwn(const void* hook, const HookCall& call, const ArgRef* refs)
{
    return CallOwnAt<A...>(hook, call, refs, std::index_sequence_for<A...>{});
}
// A member call handed to the frame's shared steps.
struct MemberCall {
    const ArgRef* args;
    size_t count;
    FormatFn format;
    HookRef own;
};

// The driver member a phase member forwards to, called through the driver's own interface.
template <typename>
struct MemberTraits;
template <typename I, typename... A>
struct MemberTraits<HRESULT (STDMETHODCALLTYPE I::*)(A...)> {
    using Interface = I;
    static const ArgRef* Signature(size_t* count) noexcept
    {
        static const ArgRef types[sizeof...(A) + 1] = {ArgRef{nullptr, nullptr, ArgInfo<A>::type, ArgInfo<A>::pointer}...};
        *count = sizeof...(A);
        return types;
    }
    static bool Fits(const ArgRef* args, size_t count) noexcept
    {
        size_t n = 0;
        const ArgRef* types = Signature(&n);
        if (count != n) return false;
        for (size_t i = 0; i < n; ++i)
            if (args[i].type != types[i].type || args[i].pointer != types[i].pointer) return false;
        return true;
    }
    template <auto M, size_t... K>
    [[nodiscard]] static HRESULT Call(I* target, const ArgRef* args, std::index_sequence<K...>)
    {
        return (target->*M)(*static_cast<A*>(args[K].p)...);
    }
    template <auto M>
    [[nodiscard]] static HRESULT Forward(CDriver& driver, const ArgRef* args, size_t count)
    {
        if (!Fits(args, count)) return E_UNEXPECTED;  // a row forwarding to a member of another shape
        ComPtr<I> target;
        RETURN_IF_FAILED(static_cast<IUnknown&>(driver).QueryInterface(__uuidof(I), target.put_void()));
        return Call<M>(target.get(), args, std::index_sequence_for<A...>{});
    }
};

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
[[nodiscard]] HRESULT ReportDetached(const MemberRow& row);
// A child getter on such a phase: its null-pointer report from the same reporter, else the interface.
[[nodiscard]] HRESULT DetachedChild(CNode& node, const MemberRow& row, const IID& iid, void** val);

// A row's response format as the string the node's stack holds: kept once per process for a
// format in the image's read-only text (every row's), so a query pushes it without an allocation
// and the read engine finds its cut form by the same address each time; any other text is copied.
CStrA KeptResponseFormat(const char* response);

// Pops the node's stacks on every way out of the command step.
class StackScope {
public:
    StackScope(CNode& node, const CStrA& command, const char* response) : node_(node), response_(response != nullptr)
    {
        node_.PushCommand(command);
        if (response_) node_.PushResponseFormat(KeptResponseFormat(response));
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

// The row walk's probe; null outside the walk.
extern MemberProbeFn memberProbe;
[[nodiscard]] HRESULT Probe(CNode& node, const MemberRow& row, const ArgRef* args, size_t count, bool ownHook) noexcept;

} // namespace frame_detail

// The forward column of a phase row.
template <auto Member>
inline constexpr Forward To = {&frame_detail::MemberTraits<decltype(Member)>::template Forward<Member>,
                               &frame_detail::MemberTraits<decltype(Member)>::Signature};

class Frame {
public:
    // A member whose hook is a default one, or whose row forwards to a driver member.
    template <typename... A>
        requires(frame_detail::ArgInfo<A>::known && ...)
    [[nodiscard]] static HRESULT Member(CNode& node, const MemberRow& row, A... args) noexcept
    {
        ArgRef refs[sizeof...(A) + 1] = {frame_detail::Ref(args)...};
        return Invoke(node, row, {refs, sizeof...(A), &frame_detail::FormatInputs<A...>, {}});
    }
    // A member with an own hook, a named function called with the arguments as received.
    template <typename... A>
    [[nodiscard]] static HRESULT Member(CNode& node, const MemberRow& row, OwnHook<A...> hook, A... args) noexcept
    {
        ArgRef refs[sizeof...(A) + 1] = {frame_detail::Ref(args)...};
        return Invoke(node, row, {refs, sizeof...(A), &frame_detail::FormatInputs<A...>, {&frame_detail::CallOwn<A...>, &hook}});
    }

    // A property that hands out another interface of the same object.
    template <typename I>
    [[nodiscard]] static HRESULT Child(CNode& node, const MemberRow& row, const IID& iid, I** val) noexcept
    {
        if (frame_detail::memberProbe) [[unlikely]] {
            ArgRef ref = frame_detail::Ref(val);
            return frame_detail::Probe(node, row, &ref, 1, false);
        }
        return ChildInterface(node, row, iid, reinterpret_cast<IUnknown**>(val));
    }

    // The row walk's seam: while a probe is set, every member body hands its row and its argument
    // types to the probe and returns the probe's answer, running nothing else. Tests only.
    static void SetProbe(MemberProbeFn probe) noexcept { frame_detail::memberProbe = probe; }

    // The driver a node belongs to (the node itself for the driver node), for code that runs inside
    // a member's frame without being its hook (hooks are given it).
    static CDriver& DriverOf(CNode& node) noexcept;

private:
    // Steps 1-11 of a member of the row form.
    [[nodiscard]] static HRESULT Invoke(CNode& node, const MemberRow& row, const frame_detail::MemberCall& call) noexcept;
    // Steps 1-5 of a child getter, then its pointer checked and cleared, its trace record and the
    // interface.
    [[nodiscard]] static HRESULT ChildInterface(CNode& node, const MemberRow& row, const IID& iid, IUnknown** val) noexcept;

    // Steps 1-5 around `body(driver)`, which runs the rest: the object's lock, the owner's lock and
    // call context, the initialized check, the thread's error object cleared. On a phase that no longer
    // belongs to a driver, `detached()` answers instead.
    template <typename Body, typename Detached>
    [[nodiscard]] static HRESULT Run(CNode& node, const MemberRow& row, Body&& body, Detached&& detached) noexcept
    {
        try {
            ScopedLock lock(node.NodeLock());
            frame_detail::OwnerScope owner(node);
            if (!owner.get()) return detached();
            CDriver& driver = *owner.get();
            CallContextGuard context(driver.CallContexts(), row.call);
            if (row.checkInitialized && !node.IsInitialized()) return driver.Reporter().ReportNotInitialized(CStrA());
            ::SetErrorInfo(0, nullptr);
            const HRESULT hr = body(driver);
            driver.NoteMemberResult(hr);
            return hr;
        } catch (...) {
            return HrFromCaughtException();
        }
    }
};

} // namespace zk
