/*
 * Runs tables of getters, methods and registers against whichever Instrument it is handed, and
 * supplies one such instrument backed by a simulated source on a socket. A runner starts a driver
 * through Start, calls it through the table's function pointers, then compares the value, the
 * HRESULT and the lines from TakeSent. The order matters: Start must come before QueueReply and
 * TakeSent, and the driver it returns has to stay alive until the last TakeSent, which may call it
 * again. TakeSent also empties the record, so one comparison does not see the lines of the one
 * before.
 */
#include "measure/tests/measure_rig.h"
#include "base/textconv.h"
#include "module/driver_factory.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include "ZelkorACPwr/IZelkorACPwrStatusStatusByte.h"
#include "testsupport/recovery_query.h"
#include <algorithm>
#include <cstdio>

// The file's own helpers, out of the way of the files compiled in one unit with it.
namespace zk::test::measure_measure_rig {
namespace {

// Seventeen significant digits tell any two different doubles apart, so a failure message cannot
// show the same text for unequal values: 0.1 prints as 0.10000000000000001. The longest finite
// result, such as -1.7976931348623157e+308, has 24 characters and fits the buffer.
std::string Show(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

constexpr const char* kNotInitializedText = "ZelkorACPwr: A connection to the instrument has not been established.";

// The member is given with its accessor prefix, so a property X is passed as "get_X".
std::string NullPointerText(const std::string& member)
{
    return "ZelkorACPwr: Null pointer passed for method '" + member + "', parameter 'val'.";
}

} // namespace
} // namespace zk::test::measure_measure_rig

namespace zk::test {

// A new driver per case keeps the values put by the previous case's setters out of the "fresh"
// read. The getter is read twice on one driver, before and after the setters, so a setter that
// changed its value shows up in the second read.
void RunSimulatedReads(Instrument& instrument, const std::vector<ReadCase>& cases, const std::vector<PropertyCase>& setters)
{
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.property.name);
        ComPtr<IUnknown> driver = instrument.Start(true, "");
        ASSERT_TRUE(driver);
        double v = -1;
        EXPECT_EQ(c.property.get(driver.get(), &v), S_OK);
        EXPECT_EQ(v, c.simValue) << "fresh: expected " << measure_measure_rig::Show(c.simValue)
                                 << ", got " << measure_measure_rig::Show(v);
        for (const PropertyCase& s : setters) EXPECT_EQ(s.property.put(driver.get(), s.value), S_OK) << s.property.name;
        EXPECT_EQ(c.property.get(driver.get(), &v), S_OK);
        EXPECT_EQ(v, c.simValue) << "after every setter: expected " << measure_measure_rig::Show(c.simValue)
                                 << ", got " << measure_measure_rig::Show(v);
        EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{}) << "simulating sends nothing";
    }
}

void RunReadExchanges(Instrument& instrument, const std::vector<ReadCase>& cases)
{
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(std::string(c.property.name) + " <- \"" + c.reply + "\"");
        ComPtr<IUnknown> driver = instrument.Start(false, "");
        ASSERT_TRUE(driver);
        // Queued after Start, so that nothing Initialize asks can use up the reply meant for the
        // getter.
        instrument.QueueReply(c.reply);
        double v = -1;
        EXPECT_EQ(c.property.get(driver.get(), &v), S_OK) << TakeErrorDescription();
        // Compared as a whole list: an additional line fails the case just as a wrong query does.
        EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{c.query});
        EXPECT_EQ(v, c.expected) << "expected " << measure_measure_rig::Show(c.expected)
                                 << ", got " << measure_measure_rig::Show(v);
    }
}

void RunReadRefusals(Instrument& instrument, const std::vector<ReadCase>& cases)
{
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.property.name);
        // This driver is created but not initialized, which is the state the first refusal needs.
        ComPtr<IUnknown> fresh = NewDriver();
        ASSERT_TRUE(fresh);
        double v = 5;
        EXPECT_EQ(c.property.get(fresh.get(), &v), kNotInitialized);
        EXPECT_EQ(v, 77) << "a refused getter leaves its out value alone";
        EXPECT_EQ(TakeErrorDescription(), measure_measure_rig::kNotInitializedText);
        // The null pointer is refused in both modes, so the check cannot depend on a reply or on
        // the simulated value.
        for (bool simulate : {true, false}) {
            ComPtr<IUnknown> driver = instrument.Start(simulate, "");
            ASSERT_TRUE(driver);
            EXPECT_EQ(c.property.get(driver.get(), nullptr), kNullPointer);
            EXPECT_EQ(TakeErrorDescription(),
                      measure_measure_rig::NullPointerText(std::string("get_") + c.property.name));
            EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{});
        }
    }
}

void RunSimulatedMethods(Instrument& instrument, const std::vector<MethodCase>& cases)
{
    // The same call is made on two drivers: an uninitialized one, which must refuse it, and a
    // simulating one, which must accept it without sending.
    for (const MethodCase& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IUnknown> fresh = NewDriver();
        ASSERT_TRUE(fresh);
        EXPECT_EQ(c.call(fresh.get()), kNotInitialized);
        EXPECT_EQ(TakeErrorDescription(), measure_measure_rig::kNotInitializedText);
        ComPtr<IUnknown> driver = instrument.Start(true, "");
        ASSERT_TRUE(driver);
        EXPECT_EQ(c.call(driver.get()), S_OK);
        EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{}) << "simulating sends nothing";
    }
}

void RunMethodExchanges(Instrument& instrument, const std::vector<MethodCase>& cases)
{
    for (const MethodCase& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IUnknown> driver = instrument.Start(false, "");
        ASSERT_TRUE(driver);
        EXPECT_EQ(c.call(driver.get()), S_OK) << TakeErrorDescription();
        EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{c.wire});
    }
}

void RunIndependentRegisters(Instrument& instrument, bool simulate, const std::vector<RegisterValue>& registers)
{
    ComPtr<IUnknown> driver = instrument.Start(simulate, "");
    ASSERT_TRUE(driver);
    for (const RegisterValue& set : registers) {
        // Zeroing before each round removes the value set in the round before. With A=4 and B=8, A
        // would otherwise still read 4 in B's round, where 0 is expected.
        for (const RegisterValue& r : registers) ASSERT_EQ(r.property.put(driver.get(), 0), S_OK) << r.label << ": " << TakeErrorDescription();
        ASSERT_EQ(set.property.put(driver.get(), set.value), S_OK) << set.label << ": " << TakeErrorDescription();
        for (const RegisterValue& r : registers) {
            double v = -1;
            EXPECT_EQ(r.property.get(driver.get(), &v), S_OK) << r.label << ": " << TakeErrorDescription();
            // Compared by address, so two entries with equal labels or values stay distinct. Both
            // loops must take references into the same vector; a copy would not match and its
            // expected value would become 0.
            const double expected = &r == &set ? set.value : 0.0;
            EXPECT_EQ(v, expected) << "after setting " << set.label << " to " << measure_measure_rig::Show(set.value)
                                   << ", " << r.label
                                   << " reads " << measure_measure_rig::Show(v);
        }
    }
    (void)instrument.TakeSent();
}

// The properties serve twice: as cases of their own, and as the setters that must leave the
// read-only getters unchanged. The additional replies are left out, since a simulating driver is
// sent no reply.
void RunSimulatedTable(Instrument& instrument, const InterfaceTable& table)
{
    RunSimulatedDefaultsAndRoundTrips(instrument, table.properties);
    RunSimulatedReads(instrument, table.reads, table.properties);
    RunSimulatedMethods(instrument, table.methods);
}

void RunExchangeTable(Instrument& instrument, const InterfaceTable& table)
{
    RunExchanges(instrument, table.properties);
    RunReadExchanges(instrument, table.reads);
    RunReadExchanges(instrument, table.replies);
    RunMethodExchanges(instrument, table.methods);
}

void RunRefusalTable(Instrument& instrument, const InterfaceTable& table)
{
    RunFrameRefusals(instrument, table.properties);
    RunReadRefusals(instrument, table.reads);
}

// A failed ASSERT returns from the function it stands in, not from the test, so the remaining
// runners and tables still run after one gives up.
void RunTables(Instrument& instrument, const std::vector<InterfaceTable>& tables,
               void (*runner)(Instrument&, const InterfaceTable&))
{
    for (const InterfaceTable& t : tables) {
        SCOPED_TRACE(t.name);
        runner(instrument, t);
    }
}

// ---- the simulated source on a socket ----------------------------------------------------------

MeasureSocketInstrument::MeasureSocketInstrument(std::string options) : options_(std::move(options)) { started_ = source_.Start(); }

// A failing Initialize is recorded as a test failure but the driver is still returned, so a
// caller's check for null catches a failed creation and not a failed Initialize.
ComPtr<IUnknown> MeasureSocketInstrument::Start(bool simulate, const char* model)
{
    EXPECT_TRUE(started_) << "the simulated source listens";
    NewDriver();  // enters the thread's apartment
    ComPtr<IUnknown> driver;
    if (FAILED(CreateDriverObject(nullptr, IID_IUnknown, driver.put_void())) || !driver) {
        ADD_FAILURE() << "creating the driver object";
        return driver;
    }
    ComPtr<IZelkorACPwr> root;
    EXPECT_EQ(driver->QueryInterface(IID_IZelkorACPwr, root.put_void()), S_OK);
    // With the default options and an empty model the text is "Simulate=false,
    // QueryInstrStatus=false"; a model M appends ", DriverSetup=Model=M".
    std::string options = std::string(simulate ? "Simulate=true" : "Simulate=false") + ", " + options_;
    if (model && *model) options += std::string(", DriverSetup=Model=") + model;
    UniqueBstr resource(BstrFromA(source_.Resource()));
    UniqueBstr text(BstrFromA(options));
    EXPECT_EQ(root->Initialize(resource.get(), VARIANT_FALSE, VARIANT_FALSE, text.get()), S_OK)
        << options << ": " << TakeErrorDescription();
    // Drops what Initialize sent, so that the first TakeSent reports the test's own calls.
    source_.ClearTranscript();
    driver_ = driver.get();
    simulating_ = simulate;
    return driver;
}

std::vector<std::string> MeasureSocketInstrument::TakeSent()
{
    // A command without a reply may still be on its way when the driver's call returns. The source
    // serves the session's messages in order, so once a query on the same session is answered every
    // line before it has been recorded: the status byte's query, which changes nothing on the source,
    // marks the end, and it and what followed it (the status poll's "*ESR?") are dropped. A simulating
    // driver has no session, so nothing can be on its way.
    if (!simulating_ && driver_) {
        ComPtr<IZelkorACPwrStatusStatusByte> stb;
        long value = 0;
        EXPECT_EQ(driver_->QueryInterface(IID_IZelkorACPwrStatusStatusByte, stb.put_void()), S_OK);
        EXPECT_EQ(stb->get_ConditionRegister(&value), S_OK) << "the marker query: " << TakeErrorDescription();
    }
    std::vector<std::string> sent = source_.Transcript();
    source_.ClearTranscript();
    if (!simulating_ && driver_) {
        // Searched from the end because the test itself may have read the status byte: of two
        // "*STB?" lines the last is the marker, and the earlier one stays in the result.
        const auto marker = std::find(sent.rbegin(), sent.rend(), "*STB?");
        EXPECT_NE(marker, sent.rend()) << "the marker query reached the source";
        // A reverse iterator's base() points one element past it, so std::prev leads back to the
        // marker itself. {"*CLS", "*STB?", "*ESR?"} becomes {"*CLS"}.
        if (marker != sent.rend()) sent.erase(std::prev(marker.base()), sent.end());
        // The marker's own exchange begins with the recovery's query when the call before it refused a
        // reply: the session gets back in step before its next query.
        if (!sent.empty() && IsRecoveryQuery(sent.back())) sent.pop_back();
    }
    return sent;
}

// "1\n" and "1" queue the same reply. One newline at most is removed, and the check for empty
// comes first because back() is undefined on an empty string.
void MeasureSocketInstrument::QueueReply(std::string reply)
{
    // The source ends each reply with its terminator.
    if (!reply.empty() && reply.back() == '\n') reply.pop_back();
    source_.SetGarbageReply(std::move(reply));
}

} // namespace zk::test
