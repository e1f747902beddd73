// The bench the avionics tables run on. A table row names a member through a Member (its interface
// and member name, and a caller that reaches it from any interface of the driver object), with its
// argument and its result as text, so one runner serves methods, setters and getters of every type:
// numbers and enumerations as decimal text, strings as they are.
//
// The instrument is the simulated AC source on a loopback socket, reached through the driver's own
// I/O session. The driver runs with the instrument-status query on, so every command is followed by
// "*ESR?" before the call returns: a command the source does not know, or a parameter it refuses,
// fails the call with message 3, and the transcript is complete when the call returns.
#pragma once
#include "base/hresult.h"
#include "base/resource.h"
#include "base/textconv.h"
#include "contracts/message_ids.h"
#include "simsource/sim_source.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace zk::test {

// The text an out value shows when the member did not write it.
inline constexpr const char* kUntouched = "<untouched>";

struct Member {
    const char* name;  // "IZelkorACPwrDO160.put_Standard"
    // in: the argument ("" for none). out: the result of a getter, kUntouched when it wrote none;
    // null hands the getter a null pointer.
    HRESULT (*call)(IUnknown* driver, const char* in, std::string* out);
};

namespace rig_detail {

template <class>
struct Signature;
template <class I, class... A>
struct Signature<HRESULT (STDMETHODCALLTYPE I::*)(A...)> {
    using Interface = I;
    static constexpr size_t kArity = sizeof...(A);
    using First = std::tuple_element_t<0, std::tuple<A..., void>>;
};

// Enumerations travel as their 32-bit values, also outside their lists.
template <class T>
T FromText(const char* text)
{
    if constexpr (std::is_same_v<T, double>) return std::strtod(text, nullptr);
    else return static_cast<T>(std::strtol(text, nullptr, 10));
}

std::string Show(double v);
std::string Show(long v);

} // namespace rig_detail

// The caller of the member M, deduced from its signature: no argument, one input, or one out value.
template <auto M>
[[nodiscard]] HRESULT Invoke(IUnknown* driver, const char* in, std::string* out)
{
    using S = rig_detail::Signature<decltype(M)>;
    using I = typename S::Interface;
    ComPtr<I> i;
    RETURN_IF_FAILED(driver->QueryInterface(__uuidof(I), i.put_void()));
    if constexpr (S::kArity == 0) {
        return (i.get()->*M)();
    } else {
        using A = typename S::First;
        if constexpr (std::is_same_v<A, BSTR>) {
            UniqueBstr text(BstrFromA(in));
            return (i.get()->*M)(text.get());
        } else if constexpr (!std::is_pointer_v<A>) {
            return (i.get()->*M)(rig_detail::FromText<A>(in));
        } else {
            using T = std::remove_pointer_t<A>;
            if (!out) return (i.get()->*M)(nullptr);
            if constexpr (std::is_same_v<T, BSTR>) {
                UniqueBstr marker(BstrFromA(kUntouched));
                BSTR v = marker.get();
                const HRESULT hr = (i.get()->*M)(&v);
                if (v == marker.get()) {
                    *out = kUntouched;
                } else {
                    UniqueBstr result(v);
                    *out = v ? AFromBstr(v).c_str() : "<null>";
                }
                return hr;
            } else {
                // A value the getter does not write shows as the marker, never as a plausible zero.
                T v = static_cast<T>(77);
                const HRESULT hr = (i.get()->*M)(&v);
                if (v == static_cast<T>(77)) *out = kUntouched;
                else if constexpr (std::is_same_v<T, double>) *out = rig_detail::Show(v);
                else *out = rig_detail::Show(static_cast<long>(v));
                return hr;
            }
        }
    }
}

#define ZK_MEMBER(iface, member) ::zk::test::Member{#iface "." #member, &::zk::test::Invoke<&iface::member>}

inline constexpr HRESULT kInvalidValue = MessageHResult(MSG_INVALID_VALUE);
inline constexpr HRESULT kNotInitialized = MessageHResult(MSG_NOT_INITIALIZED);
inline constexpr HRESULT kNullPointer = MessageHResult(MSG_NULL_POINTER);
inline constexpr HRESULT kUnexpectedResponse = MessageHResult(MSG_UNEXPECTED_RESPONSE);
inline constexpr const char* kNotInitializedText = "ZelkorACPwr: A connection to the instrument has not been established.";

// The description of the thread's error object (taken); empty when there is none.
std::string TakeErrorDescription();
// A new driver object, not initialized.
ComPtr<IUnknown> NewDriver();
// Initialize with the resource and option string; the HRESULT of Initialize.
[[nodiscard]] HRESULT InitializeDriver(IUnknown* driver, const std::string& resource, const std::string& options);

// The simulated source on a loopback socket and the drivers talking to it, one per model.
class SocketBench {
public:
    // The driver initialized on a source of its own identifying as the model ("" for the 1853eY),
    // with the instrument-status query on; made on first use. An instrument keeps its identity, so
    // each model is an instrument of its own.
    IUnknown* Driver(const std::string& model);
    // The commands the model's source received since the last call, without the status polls and the
    // identity query that gets the session back in step after a reply it refused.
    std::vector<std::string> TakeCommands(const std::string& model = "");
    sim::SimSource& Source(const std::string& model = "") { return *benches_[model].source; }

private:
    struct Instrument {
        std::unique_ptr<sim::SimSource> source;
        ComPtr<IUnknown> driver;
    };
    std::map<std::string, Instrument> benches_;
};

// One exchange with the instrument: the member called with the argument on the model's driver,
// the command it sends, and what it gives back.
struct WireCase {
    Member member;
    const char* in;      // the argument; "" for none
    const char* model;   // "" for the source's own model
    const char* wire;    // the command sent; null: nothing
    const char* reply;   // the instrument's reply in place of the source's own; null: the source answers
    HRESULT hr;
    const char* result;  // the getter's out value afterwards; null: not checked
    const char* error;   // the error text of a failure; null: not checked
};
// Runs the rows in order (one driver per model, so a row can read what an earlier one set).
void RunWireCases(SocketBench& bench, const std::vector<WireCase>& cases);

// A call on a driver simulating since Initialize.
struct SimCase {
    Member member;
    const char* in;
    HRESULT hr;
    const char* result;  // the getter's out value afterwards; null: not checked
    const char* error;   // the error text of a failure; null: not checked
};
// Runs the rows in order on one simulating driver.
void RunSimulatedCases(const std::vector<SimCase>& cases);

} // namespace zk::test
