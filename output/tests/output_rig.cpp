/*
 * Runs tables of property cases against the driver through COM and compares results, error texts
 * and the exact commands sent. A runner starts a driver through the Instrument it is given, calls
 * the accessors in each row, and then takes the sent commands, which also empties the record for
 * the next step. ScriptedInstrument does this without a real device: it reaches into the driver's
 * state, queues replies there and reads back the recorded writes. Start must therefore come before
 * TakeSent or QueueReply, and a reply must be queued before the getter that consumes it.
 */
#include "output/tests/output_rig.h"
#include "base/textconv.h"
#include "testsupport/com_error_text.h"
#include "testsupport/recovery_query.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include <objbase.h>
#include <algorithm>
#include <limits>
#include <map>
#include <set>

// The file's own helpers, out of the way of the files compiled in one unit with it.
namespace zk::test::output_output_rig {
namespace {

// A null or empty model leaves out the DriverSetup part altogether. With simulation on and model
// 1853eY the result is "Simulate=true, DriverSetup=Model=1853eY".
std::string OptionString(bool simulate, const char* model)
{
    std::string options = simulate ? "Simulate=true" : "Simulate=false";
    if (model && *model) options += std::string(", DriverSetup=Model=") + model;
    return options;
}

// Every value read back compares exactly: nothing in the driver coerces or rounds.
std::string Show(double v)
{
    char text[40];
    // Seventeen significant digits tell any two different doubles apart, so a failure never prints
    // the same text for both sides: 0.1 shows as 0.10000000000000001. The longest such text is
    // about 24 characters, well within the buffer.
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// Runs the cases on one driver per model of the table (the cases of a model in table order), so a
// table starts as few sessions as it has models. The function gets the driver and the case.
template <class Fn>
void ForEachModel(Instrument& instrument, bool simulate, const std::vector<PropertyCase>& cases, Fn run)
{
    // Models are kept in order of first appearance. Comparing as std::string matters, because two
    // rows may hold equal model texts at different addresses.
    std::vector<std::string> models;
    for (const PropertyCase& c : cases)
        if (std::find(models.begin(), models.end(), c.model) == models.end()) models.push_back(c.model);
    for (const std::string& model : models) {
        SCOPED_TRACE("model \"" + model + "\"");
        ComPtr<IUnknown> driver = instrument.Start(simulate, model.c_str());
        // A failed ASSERT returns from this function alone, so the remaining models are skipped
        // while the calling runner carries on. An ASSERT inside the callback likewise ends just
        // that one case.
        ASSERT_TRUE(driver);
        for (const PropertyCase& c : cases)
            if (model == c.model) run(driver.get(), c);
    }
}

} // namespace
} // namespace zk::test::output_output_rig

namespace zk::test {

// Failures are returned rather than asserted, so the caller can choose how to report them. The two
// VARIANT_FALSE arguments turn off the identity query and the reset.
HRESULT InitializeDriver(IUnknown* driver, const std::string& options)
{
    ComPtr<IZelkorACPwr> root;
    RETURN_IF_FAILED(driver->QueryInterface(IID_IZelkorACPwr, root.put_void()));
    UniqueBstr resource(BstrFromA("TCPIP0::127.0.0.1::5025::SOCKET"));
    UniqueBstr text(BstrFromA(options));
    return root->Initialize(resource.get(), VARIANT_FALSE, VARIANT_FALSE, text.get());
}

void ScriptPhaseStart(ScriptedDevice& device)
{
    // Replies are consumed in order, so each phase object needs its pair in this sequence, 600
    // before 500, and the whole script must be in place before Initialize runs.
    for (int phase = 0; phase < kPhaseObjects; ++phase) device.Script({{"600\n", S_OK}, {"500\n", S_OK}});
}

// Gives null only when no driver could be created. A failed Initialize is reported as a test
// failure, but the driver is still returned, so a caller's ASSERT_TRUE(driver) does not prove that
// the session is open.
ComPtr<IUnknown> ScriptedInstrument::Start(bool simulate, const char* model)
{
    ComPtr<IUnknown> driver = NewDriver();
    if (!driver) return driver;
    // From here on TakeSent and QueueReply act on this driver; one started earlier can still be
    // called, but its traffic is no longer seen.
    state_ = &StateOf(driver.get());
    if (!simulate) ScriptPhaseStart(state_->session.device);
    EXPECT_EQ(InitializeDriver(driver.get(), output_output_rig::OptionString(simulate, model)), S_OK)
        << "Initialize with " << output_output_rig::OptionString(simulate, model) << ": " << TakeErrorDescription();
    // Whatever Initialize wrote is dropped, so the first TakeSent reports just what the test
    // itself caused.
    state_->session.device.writes.clear();
    return driver;
}

std::vector<std::string> ScriptedInstrument::TakeSent()
{
    // The messages as the device received them, one command each, the write terminator dropped.
    std::vector<std::string> sent;
    std::string pending;
    // One message may arrive in several writes, and the end flag marks its last piece: "LIST:COUN
    // " without the flag followed by "5\n" with it becomes the single entry "LIST:COUN 5". One
    // trailing newline is removed, so a doubled terminator would still show.
    for (const DeviceWrite& w : state_->session.device.writes) {
        pending += w.bytes;
        if (!w.end) continue;
        if (!pending.empty() && pending.back() == '\n') pending.pop_back();
        sent.push_back(pending);
        pending.clear();
    }
    // A message that never ended is kept and marked, so it cannot match an expected command by
    // accident.
    if (!pending.empty()) sent.push_back(pending + " (no END)");
    state_->session.device.writes.clear();
    return sent;
}

void ScriptedInstrument::QueueReply(std::string reply) { state_->session.device.Script({{std::move(reply), S_OK}}); }

std::string TakeErrorDescription() { return LastErrorText(); }

void RunSimulatedDefaultsAndRoundTrips(Instrument& instrument, const std::vector<PropertyCase>& cases)
{
    // A value equal to the default reads back whether or not the set stored it: each property needs
    // a row that sets something else.
    std::map<std::string, bool> setsAnotherValue;
    // The entry starts as false and turns true once some row differs from its default. Impedance
    // Enabled has the default 0 and sets -1, 0 and 1, so its first row is enough; the 0 row alone
    // would leave it false.
    for (const PropertyCase& c : cases) setsAnotherValue[c.property.name] |= c.value != c.simDefault;
    for (const auto& [name, differs] : setsAnotherValue)
        EXPECT_TRUE(differs) << name << ": every row sets the default, so a set that stores nothing passes";
    // Rows of one model share a driver, and each row expects to start from the default. The Reset
    // near the end of a row is what restores it for the next one, so it cannot be moved or
    // dropped.
    output_output_rig::ForEachModel(instrument, true, cases, [&](IUnknown* driver, const PropertyCase& c) {
        SCOPED_TRACE(c.property.name);
        double v = -1;
        EXPECT_EQ(c.property.get(driver, &v), S_OK);
        EXPECT_EQ(v, c.simDefault) << "default: expected " << output_output_rig::Show(c.simDefault)
                                   << ", got " << output_output_rig::Show(v);
        EXPECT_EQ(c.property.put(driver, c.value), S_OK);
        EXPECT_EQ(c.property.get(driver, &v), S_OK);
        // The comparison is with the value set, not with the row's expected field, which belongs
        // to the scripted reply. A switch set to 1 must read back as 1 here, although a reply of
        // "1" reads as -1.
        EXPECT_EQ(v, c.value) << "after a set: expected " << output_output_rig::Show(c.value)
                              << ", got " << output_output_rig::Show(v);
        // A reset forgets the simulated value: the default again.
        ComPtr<IIviDriverUtility> utility;
        ASSERT_EQ(driver->QueryInterface(IID_IIviDriverUtility, utility.put_void()), S_OK);
        EXPECT_EQ(utility->Reset(), S_OK);
        EXPECT_EQ(c.property.get(driver, &v), S_OK);
        EXPECT_EQ(v, c.simDefault) << "after Reset: expected " << output_output_rig::Show(c.simDefault)
                                   << ", got " << output_output_rig::Show(v);
        EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{}) << "simulating sends nothing";
    });
}

void RunSeparateEntries(Instrument& instrument, const std::vector<PropertyCase>& cases)
{
    ComPtr<IUnknown> driver = instrument.Start(true, "");
    ASSERT_TRUE(driver);
    // Every set is done before the first read; reading after each set would miss a later property
    // overwriting an earlier one.
    for (const PropertyCase& c : cases) EXPECT_EQ(c.property.put(driver.get(), c.value), S_OK) << c.property.name;
    // A later set of one property changed no other: each reads its own last value.
    std::map<std::string, double> last;
    // Later rows overwrite earlier ones, which leaves the value the driver should hold now: for
    // the list count, 5 and then -2 leaves -2.
    for (const PropertyCase& c : cases) last[c.property.name] = c.value;
    for (const auto& [name, value] : last) {
        // This finds the first row with the name and uses it for its accessor alone; the value to
        // expect comes from the map. Rows that share a name must therefore share an accessor.
        const auto c = std::find_if(cases.begin(), cases.end(), [&](const PropertyCase& p) { return name == p.property.name; });
        double v = -1;
        EXPECT_EQ(c->property.get(driver.get(), &v), S_OK) << name;
        EXPECT_EQ(v, value) << name << ": expected " << output_output_rig::Show(value)
                            << ", got " << output_output_rig::Show(v);
    }
}

void RunExchanges(Instrument& instrument, const std::vector<PropertyCase>& cases)
{
    output_output_rig::ForEachModel(instrument, false, cases, [&](IUnknown* driver, const PropertyCase& c) {
        SCOPED_TRACE(std::string(c.property.name) + " on " + c.model);
        EXPECT_EQ(c.property.put(driver, c.value), S_OK) << TakeErrorDescription();
        // Taking the commands here separates the set from the query below, and comparing the whole
        // list also catches any extra command sent along with the set.
        EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{c.wire}) << "set " << output_output_rig::Show(c.value);
        // The reply is queued after the set has been checked and before the getter asks. Its value
        // is independent of the one written, so the result has to come from the reply.
        instrument.QueueReply(c.reply);
        double v = -1;
        EXPECT_EQ(c.property.get(driver, &v), S_OK) << TakeErrorDescription();
        EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{c.query});
        EXPECT_EQ(v, c.expected) << "reply \"" << c.reply << "\": expected " << output_output_rig::Show(c.expected)
                                 << ", got " << output_output_rig::Show(v);
    });
}

void RunFrameRefusals(Instrument& instrument, const std::vector<PropertyCase>& cases)
{
    ComPtr<IUnknown> fresh = NewDriver();
    ASSERT_TRUE(fresh);
    for (const PropertyCase& c : cases) {
        SCOPED_TRACE(c.property.name);
        double v = 5;
        EXPECT_EQ(c.property.get(fresh.get(), &v), kNotInitialized);
        EXPECT_EQ(v, 77) << "a refused getter leaves its out value alone";
        EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: A connection to the instrument has not been established.");
        EXPECT_EQ(c.property.put(fresh.get(), c.value), kNotInitialized);
    }
    // The null check is the same in both modes and comes before any I/O: the instrument session
    // has no reply queued here, and nothing may be sent.
    for (bool simulate : {true, false}) {
        output_output_rig::ForEachModel(instrument, simulate, cases, [&](IUnknown* driver, const PropertyCase& c) {
            SCOPED_TRACE(std::string(c.property.name) + (simulate ? ", simulating" : ""));
            EXPECT_EQ(c.property.get(driver, nullptr), kNullPointer);
            EXPECT_EQ(TakeErrorDescription(), std::string("ZelkorACPwr: Null pointer passed for method 'get_") +
                                                  c.property.name + "', parameter 'val'.");
            EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{});
        });
    }
}

void RunNonFiniteValues(Instrument& instrument, const std::vector<PropertyCase>& cases)
{
    struct Value {
        double v;
        const char* text;
    } const values[] = {{std::numeric_limits<double>::quiet_NaN(), "nan"},
                        {std::numeric_limits<double>::infinity(), "inf"},
                        {-std::numeric_limits<double>::infinity(), "-inf"}};
    for (bool simulate : {true, false}) {
        ComPtr<IUnknown> driver = instrument.Start(simulate, "");
        ASSERT_TRUE(driver);
        std::set<std::string> done;
        for (const PropertyCase& c : cases) {
            // Several rows can share a property, so it is tested once, with its first row. The
            // test for real comes first, which keeps switches and integers out of the set.
            if (!c.property.real || !done.insert(c.property.name).second) continue;
            SCOPED_TRACE(std::string(c.property.name) + (simulate ? " simulating" : " on the instrument"));
            for (const Value& v : values) {
                EXPECT_EQ(c.property.put(driver.get(), v.v), kInvalidValue) << v.text;
                EXPECT_EQ(TakeErrorDescription(), std::string("ZelkorACPwr: Invalid value '") + v.text +
                                                      "' for method 'put_" + c.property.name + "', parameter 'val'.");
            }
            if (simulate) {
                double read = -1;
                EXPECT_EQ(c.property.get(driver.get(), &read), S_OK);
                // No valid value has been set on this driver for the property, so anything but the
                // default means that a refused value was stored.
                EXPECT_EQ(read, c.simDefault) << "nothing was stored";
            } else {
                // The sent commands have not been taken since the refused sets, so one valid set
                // followed by a single expected command proves that those three sent nothing.
                EXPECT_EQ(c.property.put(driver.get(), c.value), S_OK) << TakeErrorDescription();
                EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{c.wire}) << "only the valid set was sent";
            }
        }
    }
}

void RunRefusedValues(Instrument& instrument, const std::vector<RefusedValueCase>& cases)
{
    // Simulation comes first because starting the second driver points the instrument at that one,
    // and the check for sent commands below must look at the real session.
    ComPtr<IUnknown> simulated = instrument.Start(true, "");
    ASSERT_TRUE(simulated);
    for (const RefusedValueCase& c : cases) {
        SCOPED_TRACE(std::string(c.property.name) + " = " + output_output_rig::Show(c.value) + ", simulating");
        double v = -1;
        EXPECT_EQ(c.property.put(simulated.get(), c.value), S_OK) << "simulating stores any value";
        EXPECT_EQ(c.property.get(simulated.get(), &v), S_OK);
        EXPECT_EQ(v, c.value);
    }
    ComPtr<IUnknown> driver = instrument.Start(false, "");
    ASSERT_TRUE(driver);
    for (const RefusedValueCase& c : cases) {
        SCOPED_TRACE(std::string(c.property.name) + " = " + output_output_rig::Show(c.value));
        EXPECT_EQ(c.property.put(driver.get(), c.value), kInvalidValue);
        EXPECT_EQ(TakeErrorDescription(), c.description);
        EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{}) << "a refused value sends nothing";
    }
}

void RunBadReplies(Instrument& instrument, const std::vector<BadReplyCase>& cases)
{
    // One session serves the whole table on purpose: every row after the first also shows that the
    // driver can still query after a failed read.
    ComPtr<IUnknown> driver = instrument.Start(false, "");
    ASSERT_TRUE(driver);
    for (const BadReplyCase& c : cases) {
        SCOPED_TRACE(std::string(c.property.name) + " <- \"" + c.reply + "\"");
        instrument.QueueReply(c.reply);
        double v = -1;
        const HRESULT hr = c.property.get(driver.get(), &v);
        if (c.hr == kAnyFailure) {
            // kAnyFailure is a marker in the table, not a result to compare with, so any failing
            // code passes.
            EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        } else {
            EXPECT_EQ(hr, c.hr);
        }
        const std::string description = TakeErrorDescription();
        if (c.description) {
            EXPECT_EQ(description, c.description);
        }
        // The variable starts at -1, so reading 0 shows that the getter cleared it rather than
        // left it alone.
        EXPECT_EQ(v, 0) << "a reply that cannot be read leaves the cleared value";
        // After the first refused reply each query is preceded by the recovery's query that gets the
        // session back in step.
        std::vector<std::string> sent = instrument.TakeSent();
        // The addresses can be compared because c refers to the element in the vector; with a
        // copy, the first row would never be recognised. That row has no failure before it, so an
        // extra query there is not removed and fails the count.
        if (&c != &cases.front() && !sent.empty() && IsRecoveryQuery(sent.front())) sent.erase(sent.begin());
        EXPECT_EQ(sent.size(), 1u);
    }
}

void RunChildren(const std::vector<ChildCase>& cases)
{
    // The stages build on each other: "after Close" also passes through Initialize, since it is
    // not "before Initialize", and then closes. The conversion to std::string makes the tests
    // compare text instead of pointers.
    for (const char* stage : {"before Initialize", "simulating", "after Close"}) {
        ComPtr<IUnknown> driver = NewDriver();
        ASSERT_TRUE(driver);
        if (std::string(stage) != "before Initialize") {
            ASSERT_EQ(InitializeDriver(driver.get(), "Simulate=true"), S_OK);
        }
        if (std::string(stage) == "after Close") {
            ComPtr<IZelkorACPwr> root;
            ASSERT_EQ(driver->QueryInterface(IID_IZelkorACPwr, root.put_void()), S_OK);
            ASSERT_EQ(root->Close(), S_OK);
        }
        for (const ChildCase& c : cases) {
            SCOPED_TRACE(std::string(c.member) + " " + stage);
            ComPtr<IUnknown> child;
            ASSERT_EQ(c.get(driver.get(), child.put()), S_OK);
            ASSERT_TRUE(child);
            ComPtr<IUnknown> expected;
            ASSERT_EQ(driver->QueryInterface(*c.iid, expected.put_void()), S_OK);
            // The child must be the very pointer that QueryInterface gives for its interface, so a
            // separate child object would fail even if it behaved the same.
            EXPECT_EQ(child.get(), expected.get());
            ComPtr<IUnknown> identity;
            // COM requires one object to answer with the same IUnknown pointer every time, which
            // makes this the reliable test of identity between different interfaces.
            ASSERT_EQ(child->QueryInterface(IID_IUnknown, identity.put_void()), S_OK);
            EXPECT_EQ(identity.get(), driver.get()) << "the driver object itself";
            // The null pointer is reported at every stage, so before Initialize and after Close
            // this check takes precedence over any complaint about the connection.
            EXPECT_EQ(c.get(driver.get(), nullptr), kNullPointer);
            EXPECT_EQ(TakeErrorDescription(), std::string("ZelkorACPwr: Null pointer passed for method '") + c.member + "', parameter 'val'.");
        }
    }
}

} // namespace zk::test
