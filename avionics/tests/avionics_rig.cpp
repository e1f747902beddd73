/*
 * Runs the rows of a test table through the driver and checks each call's HRESULT, out text, error
 * text and, against the simulated source, the commands sent. A wire row gets its model's driver
 * from the bench, arms a reply if it has one, makes the call and then empties the transcript, so
 * the next row starts clean. Simulated rows share one driver and check no traffic.
 */
#include "avionics/tests/avionics_rig.h"
#include "module/driver_factory.h"
#include "testsupport/com_error_text.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include "testsupport/recovery_query.h"
#include <objbase.h>
#include <cstdio>

// The runners' own helpers, in the file's namespace: the rig is compiled in one unit with the tests.
namespace zk::test::avionics_avionics_rig {
namespace {

// Null gives an empty list, so the row demands that nothing was sent; an empty string would
// instead demand one empty command.
std::vector<std::string> Lines(const char* wire)
{
    return wire ? std::vector<std::string>{wire} : std::vector<std::string>{};
}

std::string Describe(const Member& member, const char* in)
{
    std::string text = member.name;
    if (in && *in) text += std::string("(") + in + ")";
    return text;
}

// Failed checks don't stop the row, so one run reports every mismatch.
void CheckOutcome(HRESULT hr, HRESULT expectedHr, const std::string& out, const char* result, const char* error)
{
    EXPECT_EQ(hr, expectedHr) << Hex(hr) << " instead of " << Hex(expectedHr);
    // Taken even when the row doesn't check it, so a leftover text can't show up as a later row's
    // error.
    const std::string description = TakeErrorDescription();
    if (result) {
        EXPECT_EQ(out, result);
    }
    if (error) {
        EXPECT_EQ(description, error);
    }
}

} // namespace
} // namespace zk::test::avionics_avionics_rig

namespace zk::test {

namespace rig_detail {

std::string Show(double v)
{
    char text[40];
    // 17 significant digits tell any two doubles apart, but expected texts must match them: 0.1
    // shows as 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

std::string Show(long v) { return std::to_string(v); }

} // namespace rig_detail

std::string TakeErrorDescription() { return LastErrorText(); }

ComPtr<IUnknown> NewDriver()
{
    // Each test thread enters the multithreaded apartment once; the driver is free-threaded.
    static thread_local const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    (void)com;
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(CreateDriverObject(nullptr, IID_IUnknown, unknown.put_void()), S_OK) << "creating the driver object";
    return unknown;
}

HRESULT InitializeDriver(IUnknown* driver, const std::string& resource, const std::string& options)
{
    ComPtr<IZelkorACPwr> root;
    RETURN_IF_FAILED(driver->QueryInterface(IID_IZelkorACPwr, root.put_void()));
    UniqueBstr name(BstrFromA(resource));
    UniqueBstr text(BstrFromA(options));
    return root->Initialize(name.get(), VARIANT_FALSE, VARIANT_FALSE, text.get());
}

// The driver is kept only once Initialize succeeds; after a failure the next call tries a new
// driver on the same source.
IUnknown* SocketBench::Driver(const std::string& model)
{
    Instrument& bench = benches_[model];
    if (bench.driver) return bench.driver.get();
    if (!bench.source) {
        bench.source = std::make_unique<sim::SimSource>();
        EXPECT_TRUE(bench.source->Start()) << "the simulated source cannot listen";
    }
    ComPtr<IUnknown> driver = NewDriver();
    if (!driver) return nullptr;
    sim::SimSource& source = *bench.source;
    // Set before Initialize, so that the driver meets the model's identity from its first query.
    source.SetIdentity("Zelkor," + (model.empty() ? std::string("1853eY") : model) + ",SN000001,1.00");
    const HRESULT hr = InitializeDriver(driver.get(), source.Resource(), "QueryInstrStatus=true");
    EXPECT_EQ(hr, S_OK) << "Initialize on " << source.Resource() << ": " << TakeErrorDescription();
    // Drops the traffic of Initialize, which would otherwise count as the first row's commands.
    source.ClearTranscript();
    if (FAILED(hr)) return nullptr;
    bench.driver = driver;
    return driver.get();
}

// Driver must have run for this model first, as it creates the source used here. A transcript of
// "MS704:SKIP", "*ESR?" comes back as "MS704:SKIP" alone.
std::vector<std::string> SocketBench::TakeCommands(const std::string& model)
{
    sim::SimSource& source = Source(model);
    std::vector<std::string> commands;
    for (std::string& line : source.Transcript())
        if (line != "*ESR?" && line != "*IDN?" && !IsRecoveryQuery(line)) commands.push_back(std::move(line));
    source.ClearTranscript();
    return commands;
}

void RunWireCases(SocketBench& bench, const std::vector<WireCase>& cases)
{
    for (const WireCase& c : cases) {
        SCOPED_TRACE(avionics_avionics_rig::Describe(c.member, c.in) +
                     (*c.model ? std::string(" on ") + c.model : std::string()) +
                     (c.reply ? std::string(" <- \"") + c.reply + "\"" : std::string()));
        IUnknown* driver = bench.Driver(c.model);
        // Without a driver the whole table ends here, not just this row.
        ASSERT_TRUE(driver);
        if (c.reply) bench.Source(c.model).SetGarbageReply(c.reply);
        std::string out;
        const HRESULT hr = c.member.call(driver, c.in, &out);
        avionics_avionics_rig::CheckOutcome(hr, c.hr, out, c.result, c.error);
        EXPECT_EQ(bench.TakeCommands(c.model), avionics_avionics_rig::Lines(c.wire));
    }
}

void RunSimulatedCases(const std::vector<SimCase>& cases)
{
    // One driver serves all rows, so a getter row can read back what an earlier setter row stored.
    ComPtr<IUnknown> driver = NewDriver();
    ASSERT_TRUE(driver);
    ASSERT_EQ(InitializeDriver(driver.get(), "TCPIP0::127.0.0.1::5025::SOCKET", "Simulate=true"), S_OK)
        << TakeErrorDescription();
    for (const SimCase& c : cases) {
        SCOPED_TRACE(avionics_avionics_rig::Describe(c.member, c.in));
        std::string out;
        const HRESULT hr = c.member.call(driver.get(), c.in, &out);
        avionics_avionics_rig::CheckOutcome(hr, c.hr, out, c.result, c.error);
    }
}

} // namespace zk::test
