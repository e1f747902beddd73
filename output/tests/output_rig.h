// The bench the output tables run on. A table row names a property through an Accessor (its getter
// and setter on its own interface, with the value carried as a double: every value of these
// interfaces, enumerations and switches included, is exact in one), so one runner serves every
// interface.
//
// The instrument behind the driver is an Instrument: ScriptedInstrument records the bytes the
// driver's own I/O session writes to a scripted device and answers each query with the next
// scripted reply, read by that session with the member's response format. A socket instrument
// (the simulated source behind the VISA-COM session) implements the same three operations, so the
// tables run against it unchanged. Each runner starts one driver per model of its table, not one per
// case.
#pragma once
#include "base/resource.h"
#include "contracts/message_ids.h"
#include "format/formatted_io.h"
#include "io/tests/session_rig.h"
#include "simsource/sim_source.h"
#include <gtest/gtest.h>
#include <optional>
#include <type_traits>
#include <string>
#include <vector>

namespace zk::test {

// A property of an interface, reached from any interface of the driver object.
struct Accessor {
    const char* name;  // the property's name, as "get_"/"put_" + name in reports
    HRESULT (*get)(IUnknown* driver, double* out);
    HRESULT (*put)(IUnknown* driver, double value);
    bool real;         // the value is a floating-point number (not an enumeration or a switch)
};

template <class>
struct MemberOf;
template <class I, class T>
struct MemberOf<HRESULT (STDMETHODCALLTYPE I::*)(T*)> {
    using Interface = I;
    using Value = T;
};

// Enumerations travel as their 32-bit values: a type library enumeration may have an unsigned
// underlying type in C++, and a value outside the type's list must still read back as written.
template <class T>
double ToDouble(T v)
{
    if constexpr (std::is_enum_v<T>) return static_cast<double>(static_cast<long>(v));
    else return static_cast<double>(v);
}
template <class T>
T FromDouble(double d)
{
    if constexpr (std::is_enum_v<T>) return static_cast<T>(static_cast<long>(d));
    else return static_cast<T>(d);
}

template <auto Get>
[[nodiscard]] HRESULT GetThrough(IUnknown* driver, double* out)
{
    using M = MemberOf<decltype(Get)>;
    ComPtr<typename M::Interface> i;
    RETURN_IF_FAILED(driver->QueryInterface(__uuidof(typename M::Interface), i.put_void()));
    // A value the getter does not write shows as this marker, never as a plausible zero.
    typename M::Value v = FromDouble<typename M::Value>(77);
    const HRESULT hr = (i.get()->*Get)(out ? &v : nullptr);
    if (out) *out = ToDouble(v);
    return hr;
}

template <auto Put, auto Get>
[[nodiscard]] HRESULT PutThrough(IUnknown* driver, double value)
{
    using M = MemberOf<decltype(Get)>;
    ComPtr<typename M::Interface> i;
    RETURN_IF_FAILED(driver->QueryInterface(__uuidof(typename M::Interface), i.put_void()));
    return (i.get()->*Put)(FromDouble<typename M::Value>(value));
}

template <auto Get, auto Put>
constexpr Accessor Property(const char* name)
{
    return Accessor{name, &GetThrough<Get>, &PutThrough<Put, Get>,
                    std::is_floating_point_v<typename MemberOf<decltype(Get)>::Value>};
}

// What the tables need of an instrument.
class Instrument {
public:
    virtual ~Instrument() = default;
    // A new driver object, initialized for the model (simulating or talking to this instrument).
    virtual ComPtr<IUnknown> Start(bool simulate, const char* model) = 0;
    // The command texts sent since the last call, queries included, in order.
    virtual std::vector<std::string> TakeSent() = 0;
    // The reply to the next query, as the instrument sends it.
    virtual void QueueReply(std::string reply) = 0;
};

// What a test reaches of the driver over a scripted device (the class itself is defined with the other
// test drivers, module/tests/test_drivers.h, so that no table unit compiles the driver class). Its I/O session is a real one, written to and
// read from a device whose reads are the script and whose writes are recorded, so every exchange of the
// driver reaches it, the own hooks' too (they use the session directly, beside the send and query
// steps). The script answers the member exchanges only: the instrument is taken as identified.
struct ScriptedState {
    TestSession session;
    std::vector<DWORD> pauses;          // the instrument's settling waits, recorded instead of slept
    std::optional<bool> familyPattern;  // set: whether the model matched the family pattern, as the test says
};

class ScriptedInstrument final : public Instrument {
public:
    ComPtr<IUnknown> Start(bool simulate, const char* model) override;
    std::vector<std::string> TakeSent() override;
    void QueueReply(std::string reply) override;
    // The started driver's scripted device, for tests that script it byte by byte.
    ScriptedDevice& Device() { return state_->session.device; }

private:
    ScriptedState* state_ = nullptr;  // the started driver's, kept alive by the caller's reference
};

// The phase objects of an initialized driver ("OUTP1" to "OUTP3", "AllPhases").
inline constexpr int kPhaseObjects = 4;
// The replies to the queries each phase object sends when Initialize starts it outside simulation:
// the instrument's highest over-voltage protection level, then the phase's present one.
void ScriptPhaseStart(ScriptedDevice& device);

// Creates the driver object over a scripted device with no initialization (reference count 1), or
// fails the test.
ComPtr<IUnknown> NewDriver();
// The scripted state of a driver object NewDriver made.
ScriptedState& StateOf(IUnknown* driver);
// Initialize with the option string; the HRESULT of Initialize.
[[nodiscard]] HRESULT InitializeDriver(IUnknown* driver, const std::string& options);

// The description of the thread's error object (taken); empty when there is none.
std::string TakeErrorDescription();

inline constexpr HRESULT kInvalidValue = MessageHResult(MSG_INVALID_VALUE);
inline constexpr HRESULT kNotInitialized = MessageHResult(MSG_NOT_INITIALIZED);
inline constexpr HRESULT kNullPointer = MessageHResult(MSG_NULL_POINTER);
inline constexpr HRESULT kUnexpectedResponse = MessageHResult(MSG_UNEXPECTED_RESPONSE);

// ---- the table runners, one per behaviour; each failure names the table's row ----

// A getter that hands out another interface of the same object.
struct ChildCase {
    const char* member;
    HRESULT (*get)(IUnknown* driver, IUnknown** out);  // out null: the getter gets a null pointer
    const IID* iid;
};
template <auto Get>
[[nodiscard]] HRESULT ChildThrough(IUnknown* driver, IUnknown** out)
{
    using M = MemberOf<decltype(Get)>;
    using Parent = typename M::Interface;
    ComPtr<Parent> parent;
    RETURN_IF_FAILED(driver->QueryInterface(__uuidof(Parent), parent.put_void()));
    return (parent.get()->*Get)(reinterpret_cast<typename M::Value*>(out));
}
// Before Initialize, simulating and after Close: the same object's interface with a reference the
// caller owns; a null pointer fails with message 22 naming the getter and "val".
void RunChildren(const std::vector<ChildCase>& cases);


// A property with its simulated default, a value set and read back, and its exchange with the
// instrument: the command a set sends, the query a get sends, a reply and the value it gives.
struct PropertyCase {
    Accessor property;
    double simDefault;
    double value;
    const char* model;
    const char* wire;      // the set's command text
    const char* query;     // the get's command text
    const char* reply;     // the instrument's reply to it
    double expected;       // the value read from that reply
};

// Simulating: every getter answers its default, a set value comes back exactly, a reset brings the
// default back, and nothing reaches the instrument.
void RunSimulatedDefaultsAndRoundTrips(Instrument& instrument, const std::vector<PropertyCase>& cases);
// Simulating, all properties set in one session: each reads back its own value (no two share an entry).
void RunSeparateEntries(Instrument& instrument, const std::vector<PropertyCase>& cases);
// Talking to the instrument: the exact command of each set and each get, and the value read.
void RunExchanges(Instrument& instrument, const std::vector<PropertyCase>& cases);
// Every member fails with message 12 before Initialize, simulating or not, and a getter given a null
// pointer fails with message 22 naming it and "val"; neither sends anything.
void RunFrameRefusals(Instrument& instrument, const std::vector<PropertyCase>& cases);
// A real property set to NaN or an infinity fails with message 8 naming the value, simulating or
// not: nothing is stored and nothing is sent (the next set goes out alone).
void RunNonFiniteValues(Instrument& instrument, const std::vector<PropertyCase>& cases);

// The property tables of the interfaces, each defined with its interface's tests and run again by the
// tests against the simulated source. Each lives in its test file's namespace (test files are compiled
// together, and each keeps its own names).
namespace output_voltage { extern const std::vector<PropertyCase> kVoltage; }
namespace output_current { extern const std::vector<PropertyCase> kCurrent; }
namespace output_frequency { extern const std::vector<PropertyCase> kFrequency; }
namespace output_pulse { extern const std::vector<PropertyCase> kPulse; }
namespace output_phase { extern const std::vector<PropertyCase> kPhase; }
namespace output_impedance { extern const std::vector<PropertyCase> kImpedance; }
namespace output_interharmonics { extern const std::vector<PropertyCase> kInterharmonics; }
namespace output_output_state { extern const std::vector<PropertyCase> kOutputState; }
namespace output_waveform { extern const std::vector<PropertyCase> kWaveform; }
namespace output_list { extern const std::vector<PropertyCase> kList; }
namespace system_instrument { extern const std::vector<PropertyCase> kInstrument; }
using output_voltage::kVoltage;
using output_current::kCurrent;
using output_frequency::kFrequency;
using output_pulse::kPulse;
using output_phase::kPhase;
using output_impedance::kImpedance;
using output_interharmonics::kInterharmonics;
using output_output_state::kOutputState;
using output_waveform::kWaveform;
using output_list::kList;
using system_instrument::kInstrument;

// A value the member's vocabulary has no word for.
struct RefusedValueCase {
    Accessor property;
    double value;
    const char* description;  // the error object's text
};
// Simulating the value is stored and read back; talking to the instrument the set fails with
// message 8 and sends nothing.
void RunRefusedValues(Instrument& instrument, const std::vector<RefusedValueCase>& cases);

// A reply that the getter cannot take.
struct BadReplyCase {
    Accessor property;
    const char* reply;
    HRESULT hr;               // kAnyFailure: only that the getter fails
    const char* description;  // the error object's text; null: not checked
};
inline constexpr HRESULT kAnyFailure = S_OK;
// The getter fails with the expected HRESULT and text and leaves its out value at zero.
void RunBadReplies(Instrument& instrument, const std::vector<BadReplyCase>& cases);

} // namespace zk::test
