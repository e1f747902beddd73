// The bench the status and trigger tables run on: the output layer's rig (accessors, the scripted
// instrument and the property runners) with runners for what those interfaces add: getters without a
// setter, methods without arguments, the enable registers' independence and the child getters; and
// the simulated source on a loopback socket as a third instrument.
#pragma once
#include "output/tests/output_rig.h"
#include "simsource/sim_source.h"
#include <string>
#include <vector>

namespace zk::test {

// A getter without a setter.
template <auto Get>
constexpr Accessor ReadOnly(const char* name)
{
    return Accessor{name, &GetThrough<Get>, nullptr, std::is_floating_point_v<typename MemberOf<decltype(Get)>::Value>};
}

// A read-only register or state: its simulated value, the query, a reply and the value it gives.
struct ReadCase {
    Accessor property;
    double simValue;
    const char* query;
    const char* reply;
    double expected;
};

// Simulating: the getter answers its value, also after every setter of the interface was given a
// value (none of them shares its entry), and nothing reaches the instrument.
void RunSimulatedReads(Instrument& instrument, const std::vector<ReadCase>& cases, const std::vector<PropertyCase>& setters);
// Talking to the instrument: the exact query and the value read from the reply.
void RunReadExchanges(Instrument& instrument, const std::vector<ReadCase>& cases);
// Message 12 before Initialize with the out value untouched; message 22 for a null pointer, naming the
// getter and "val"; nothing sent.
void RunReadRefusals(Instrument& instrument, const std::vector<ReadCase>& cases);

// A method without arguments and the command it sends.
struct MethodCase {
    const char* name;
    HRESULT (*call)(IUnknown* driver);
    const char* wire;
};
template <class>
struct MethodOf;
template <class I>
struct MethodOf<HRESULT (STDMETHODCALLTYPE I::*)()> {
    using Interface = I;
};
template <auto M>
[[nodiscard]] HRESULT CallMethod(IUnknown* driver)
{
    using I = typename MethodOf<decltype(M)>::Interface;
    ComPtr<I> i;
    RETURN_IF_FAILED(driver->QueryInterface(__uuidof(I), i.put_void()));
    return (i.get()->*M)();
}
// Before Initialize message 12; simulating S_OK with nothing sent.
void RunSimulatedMethods(Instrument& instrument, const std::vector<MethodCase>& cases);
// Talking to the instrument: exactly its command.
void RunMethodExchanges(Instrument& instrument, const std::vector<MethodCase>& cases);

// Registers set one at a time: each set reaches its own register only. Every register is first set
// to 0, then one is set to its value, and all are read back (simulating or not).
struct RegisterValue {
    const char* label;  // the interface, for the failure message
    Accessor property;
    double value;
};
void RunIndependentRegisters(Instrument& instrument, bool simulate, const std::vector<RegisterValue>& registers);

// The tables of one interface, defined with its interface's tests and run again by the tests against
// the simulated source.
struct InterfaceTable {
    const char* name;
    std::vector<PropertyCase> properties = {};
    std::vector<ReadCase> reads = {};    // getters without a setter
    std::vector<ReadCase> replies = {};  // more reply words for any getter (exchanges only)
    std::vector<MethodCase> methods = {};
};
// Simulating: the properties' defaults and round trips, the read-only getters' values, the methods.
void RunSimulatedTable(Instrument& instrument, const InterfaceTable& table);
// Talking to the instrument: every exchange of the table.
void RunExchangeTable(Instrument& instrument, const InterfaceTable& table);
// The frame's refusals of every getter and setter.
void RunRefusalTable(Instrument& instrument, const InterfaceTable& table);
// A runner over each table, the failures named after the table's interface.
void RunTables(Instrument& instrument, const std::vector<InterfaceTable>& tables,
               void (*runner)(Instrument&, const InterfaceTable&));

// Each defined in its test file's namespace (test files are compiled together, and each keeps its
// own names).
namespace measure_status {
extern const std::vector<InterfaceTable> kStatusTables;
// The five enable registers with values every instrument keeps as they are.
extern const std::vector<RegisterValue> kEnableRegisters;
} // namespace measure_status
namespace measure_trigger {
extern const std::vector<InterfaceTable> kTriggerTables;
extern const std::vector<RefusedValueCase> kTriggerRefusedValues;
extern const std::vector<BadReplyCase> kTriggerBadReplies;
} // namespace measure_trigger
using measure_status::kStatusTables;
using measure_status::kEnableRegisters;
using measure_trigger::kTriggerTables;
using measure_trigger::kTriggerRefusedValues;
using measure_trigger::kTriggerBadReplies;

// The simulated source on a loopback socket, behind the driver's own I/O session. Each instrument has
// a source of its own; its replies are the source's own unless a test queues one. TakeSent asks the
// driver last started (which the caller keeps alive) for the status byte to know that every line it
// sent has arrived.
class MeasureSocketInstrument final : public Instrument {
public:
    // options: added to every Initialize's option string (for example "QueryInstrStatus=true").
    explicit MeasureSocketInstrument(std::string options = "QueryInstrStatus=false");
    ComPtr<IUnknown> Start(bool simulate, const char* model) override;
    std::vector<std::string> TakeSent() override;
    void QueueReply(std::string reply) override;
    sim::SimSource& Source() noexcept { return source_; }
    bool Started() const noexcept { return started_; }

private:
    sim::SimSource source_;
    std::string options_;
    bool started_ = false;
    IUnknown* driver_ = nullptr;  // the last driver started, owned by the caller
    bool simulating_ = false;
};

} // namespace zk::test
