// The property tables again, end to end: the driver's own exchange steps over the I/O session to the
// simulated AC source on a loopback socket, the commands checked in the source's transcript; and the
// settings the source learns, read back from it.
#include "output/tests/socket_instrument.h"
#include <cstdio>
#include <cstdlib>

namespace zk::test {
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

TEST(OutputOverSocket, CommandsAndReplies)
{
    SocketInstrument instrument;
    ASSERT_TRUE(instrument.Available()) << "Initialize opens no instrument session";
    for (const Table& t : kTables) {
        SCOPED_TRACE(t.name);
        RunExchanges(instrument, *t.cases);
    }
}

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

} // namespace
} // namespace zk::test
