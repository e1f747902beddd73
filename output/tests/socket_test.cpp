// The property tables end to end, beyond their exchanges (which the socket program in module/ runs for
// every table): the settings the simulated AC source learns, read back from it; numbers that are not
// finite; calls from several threads.
#include "output/tests/socket_instrument.h"
#include "ZelkorACPwr/IZelkorACPwrOutputImpedance.h"
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

namespace zk::test::output_socket {
namespace {

struct Table {
    const char* name;
    const std::vector<PropertyCase>* cases;
};
const Table kTables[] = {
    {"voltage", &kVoltage}, {"current", &kCurrent}, {"frequency", &kFrequency}, {"pulse", &kPulse},
    {"phase", &kPhase}, {"impedance", &kImpedance}, {"interharmonics", &kInterharmonics},
    {"output state", &kOutputState}, {"waveform", &kWaveform}, {"list", &kList},
};

// The source answers each of these settings with its default until set, then with what it was
// sent (as it writes it: switches as 0 and 1), so a set value comes back through the driver.
TEST(OutputOverSocket, SourceKeepsTheOutputSettings)
{
    for (const Table& t : {kTables[7], kTables[8], kTables[9]}) {
        for (const PropertyCase& c : *t.cases) {
            // The second spelling of true ("put 1") reads back as VARIANT_TRUE, as its row's reply
            // shows; a number the source keeps with fewer digits than a double reads back as kept.
            if (c.value == 1 && std::string_view(c.wire).ends_with(" 1")) continue;
            char kept[32];
            std::snprintf(kept, sizeof kept, "%.15g", c.value);
            if (std::strtod(kept, nullptr) != c.value) continue;
            SCOPED_TRACE(std::string(t.name) + ": " + c.property.name);
            SocketInstrument instrument;  // a source of its own, at its defaults
            ComPtr<IUnknown> driver = instrument.Start(false, c.model);
            ASSERT_TRUE(driver);
            double v = -1;
            EXPECT_EQ(c.property.get(driver.get(), &v), S_OK) << TakeErrorDescription();
            EXPECT_EQ(v, c.simDefault) << "the source's default is the simulated one";
            ASSERT_EQ(c.property.put(driver.get(), c.value), S_OK) << TakeErrorDescription();
            EXPECT_EQ(c.property.get(driver.get(), &v), S_OK) << TakeErrorDescription();
            EXPECT_EQ(v, c.value);
            EXPECT_EQ(instrument.Source().EventStatus() & 0x3C, 0) << "the source took the value without an error";
        }
    }
}

// "VOLT nan" never reaches the wire: every real property of every table, over the scripted
// instrument and over the socket.
TEST(OutputOverSocket, NumbersThatAreNotFiniteAreRefusedBeforeAnythingIsSent)
{
    ScriptedInstrument scripted;
    SocketInstrument socket;
    ASSERT_TRUE(socket.Available()) << "Initialize opens no instrument session";
    for (Instrument* instrument : {static_cast<Instrument*>(&scripted), static_cast<Instrument*>(&socket)}) {
        for (const Table& t : kTables) {
            SCOPED_TRACE(t.name);
            RunNonFiniteValues(*instrument, *t.cases);
        }
    }
}

// A value of its own for each reader, in the source's range of its setting: the current limit takes
// at most 5 A and the frequency at least 16 Hz (simsource/sim_levels.h); the others take any.
double ReaderValue(const Table& table, size_t index)
{
    if (std::string_view(table.name) == "current") return 2.5;
    if (std::string_view(table.name) == "frequency") return 400.0;
    return 10.0 + static_cast<double>(index);
}

// Calls on one driver object from several threads never overlap: each thread reads a property of
// its own, whose value the source holds, again and again. A call that ran beside another would send
// its query into the other's message or read the other's reply.
TEST(OutputOverSocket, CallsFromSeveralThreadsNeverOverlap)
{
    SocketInstrument socket;
    ASSERT_TRUE(socket.Available()) << "Initialize opens no instrument session";
    ComPtr<IUnknown> driver = socket.Start(false, "");
    ASSERT_TRUE(driver);
    struct Reader {
        Accessor property;
        double value;
        std::string query;
    };
    std::vector<Reader> readers;
    for (const Table& t : kTables) {
        const auto real = std::find_if(t.cases->begin(), t.cases->end(), [](const PropertyCase& c) { return c.property.real; });
        if (real == t.cases->end()) continue;
        const double value = ReaderValue(t, readers.size());
        ASSERT_EQ(real->property.put(driver.get(), value), S_OK) << real->property.name << ": " << TakeErrorDescription();
        readers.push_back({real->property, value, real->query});
    }
    ASSERT_GE(readers.size(), 4u);
    socket.TakeSent();

    constexpr int kRounds = 30;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (const Reader& r : readers) {
        threads.emplace_back([&, r] {
            if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
                ++wrong;
                return;
            }
            for (int i = 0; i < kRounds; ++i) {
                double v = -1;
                if (r.property.get(driver.get(), &v) != S_OK || v != r.value) ++wrong;
            }
            CoUninitialize();
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0) << "calls that failed or read another call's reply";
    // Every line the source received is one whole query.
    std::map<std::string, int> lines;
    for (const std::string& line : socket.TakeSent()) ++lines[line];
    std::map<std::string, int> expected;
    for (const Reader& r : readers) expected[r.query] = kRounds;
    EXPECT_EQ(lines, expected);
}

// A vocabulary word followed by anything but white space or the end is no value: "1.5", "1-" and
// "0,7" are no Boolean "1" or "0". Over the socket the reply is refused as a word the vocabulary lacks.
TEST(OutputOverSocket, AWordFollowedByJunkIsNoValue)
{
    using I = IZelkorACPwrOutputImpedance;
    const Accessor enabled = Property<&I::get_Enabled, &I::put_Enabled>("Enabled");
    SocketInstrument socket;
    ASSERT_TRUE(socket.Available()) << "Initialize opens no instrument session";
    std::vector<BadReplyCase> cases;
    for (const char* reply : {"1.5", "1-", "0,7", "1 "})
        cases.push_back({.property = enabled, .reply = reply, .hr = kUnexpectedResponse,
                         .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value '"});
    cases.back().hr = S_OK;  // white space after the word is no junk
    for (const BadReplyCase& c : cases) {
        SCOPED_TRACE(c.reply);
        ComPtr<IUnknown> driver = socket.Start(false, "");
        ASSERT_TRUE(driver);
        // The source answers only queries of settings it holds; the reply then replaces its answer.
        ASSERT_EQ(c.property.put(driver.get(), VARIANT_FALSE), S_OK);
        socket.QueueReply(c.reply);
        double v = -1;
        EXPECT_EQ(c.property.get(driver.get(), &v), c.hr);
        if (FAILED(c.hr)) {
            EXPECT_EQ(TakeErrorDescription(), std::string(c.description) + c.reply + "' for enum 'VARIANT_BOOL'.");
            EXPECT_EQ(v, 0) << "no value";
        } else {
            EXPECT_EQ(v, VARIANT_TRUE);
        }
    }
}

} // namespace
} // namespace zk::test::output_socket
