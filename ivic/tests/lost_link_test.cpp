// A link the instrument resets mid-session (switched off or restarted: the simulated source stops,
// resetting its links), as a C caller and as a COM caller see it. The call that finds the link gone
// fails with the VISA-COM layer's connection-lost error, which the C functions know no status for, and
// so does every later call, sending nothing; Close succeeds, Initialize fails while nothing listens,
// and once the instrument is back on its port, Initialize on the same resource opens a session that
// answers. Built and run as the read timeout's test is, with the driver and the VISA-COM layer
// registered.
#include "c_api/ZelkorACPwr.h"
#include "base/resource.h"
#include "base/textconv.h"
#include "simsource/sim_source.h"
#include "ZelkorACPwr/classes.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zk::test::ivic_lost_link {

using sim::SimSource;

constexpr char kIdentity[] = "Zelkor,1853eY,LOST-LINK-1,1.00";
// The cache off: every read of the frequency asks the instrument.
constexpr char kOptions[] = "Cache=false, DriverSetup=Model=1853eY";
constexpr double kFrequency = 50.0;
constexpr ViStatus kUnmapped = static_cast<ViStatus>(0x80000000);
constexpr HRESULT kConnectionLost = static_cast<HRESULT>(0x800400A6);  // VisaComLite.dll's

// What the instrument does before a step's call, and the call.
enum class Instrument { AsItIs, ResetsTheLinkAndGoes, IsBack };
enum class Call { ReadFrequency, Close, Initialize };

// One step of the story and what it leaves each face's caller: the code (a ViStatus through the C
// functions, an HRESULT through COM), error_message's text for that status (C), and the description
// (GetError's, the thread's error object's), in which %R stands for the resource. A read that
// succeeds gives the source's frequency. `sent`: the lines the source received from the call, of
// Initialize the first.
struct Step {
    const char* what;
    Instrument instrument;
    Call call;
    ViStatus cStatus;
    const char* cMessage;
    HRESULT comResult;
    const char* description;
    std::vector<std::string> sent;
};

const Step kSteps[] = {
    {"the instrument answers", Instrument::AsItIs, Call::ReadFrequency, VI_SUCCESS, "", S_OK, "", {"FREQ?"}},
    {"the instrument resets the link and goes: the call's write fails", Instrument::ResetsTheLinkAndGoes,
     Call::ReadFrequency, kUnmapped, "", kConnectionLost, "Write: connection reset by the device (system error 10054).", {}},
    {"every later call fails at once, sending nothing", Instrument::AsItIs, Call::ReadFrequency, kUnmapped, "",
     kConnectionLost, "The connection to %R was lost.", {}},
    {"Close", Instrument::AsItIs, Call::Close, VI_SUCCESS, "", S_OK, "", {}},
    {"Initialize while nothing listens", Instrument::AsItIs, Call::Initialize, ZELKORACPWR_ERROR_IO, "I/O error.",
     static_cast<HRESULT>(E_ZELKORACPWR_IO_GENERAL),
     "ZelkorACPwr: I/O error: Cannot connect to %R: connection refused (system error 10061).\r\nFailed to open VISA resource.", {}},
    {"Initialize once the instrument is back", Instrument::IsBack, Call::Initialize, VI_SUCCESS, "", S_OK, "", {"*IDN?"}},
    {"the session answers", Instrument::AsItIs, Call::ReadFrequency, VI_SUCCESS, "", S_OK, "", {"FREQ?"}},
};

// Whether a description is the expected one, %R being the resource.
bool DescriptionMatches(std::string_view expected, std::string_view got, std::string_view resource)
{
    const size_t at = expected.find("%R");
    if (at == std::string_view::npos) return got == expected;
    return got.substr(0, at) == expected.substr(0, at) && got.substr(at, resource.size()) == resource &&
           got.substr(at + resource.size()) == expected.substr(at + 2);
}

// The calls of one face, each giving its code; described(code) gives what the caller can learn of a
// failure: error_message's text (C) and the description.
struct Face {
    bool throughC;
    std::function<long(double*)> readFrequency;
    std::function<long()> close;
    std::function<long()> initialize;
    std::function<std::pair<std::string, std::string>(long)> described;
};

class LostLink : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        ASSERT_TRUE(source.Start());
        source.SetIdentity(kIdentity);
        source.SetSetting("FREQ", "50");
    }

    void RunSteps(const Face& face)
    {
        ASSERT_EQ(face.initialize(), 0);
        const uint16_t port = source.Port();
        const std::string resource = source.Resource();
        for (const Step& step : kSteps) {
            SCOPED_TRACE(step.what);
            if (step.instrument == Instrument::ResetsTheLinkAndGoes) source.Stop(SimSource::LinkEnd::Reset);
            if (step.instrument == Instrument::IsBack) {
                ASSERT_TRUE(source.Start(port));
            }
            source.ClearTranscript();
            double frequency = 0.0;
            const long code = step.call == Call::ReadFrequency ? face.readFrequency(&frequency)
                              : step.call == Call::Close       ? face.close()
                                                               : face.initialize();
            EXPECT_EQ(code, face.throughC ? step.cStatus : step.comResult);
            std::vector<std::string> sent = source.Transcript();
            if (step.call == Call::Initialize && sent.size() > step.sent.size()) sent.resize(step.sent.size());
            EXPECT_EQ(sent, step.sent);
            if (code == 0) {
                if (step.call == Call::ReadFrequency) {
                    EXPECT_EQ(frequency, kFrequency);
                }
                continue;
            }
            const auto [message, description] = face.described(code);
            if (face.throughC) {
                EXPECT_EQ(message, step.cMessage);
            }
            EXPECT_TRUE(DescriptionMatches(step.description, description, resource))
                << "described \"" << description << "\", expected \"" << step.description << "\" with %R " << resource;
        }
        EXPECT_EQ(face.close(), 0);
    }

    SimSource source;
};

TEST_F(LostLink, ThroughTheCFunctions)
{
    ViSession vi = 0;
    RunSteps({
        .throughC = true,
        .readFrequency = [&](double* frequency) {
            return static_cast<long>(ZelkorACPwr_GetAttributeViReal64(vi, "", ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASES_FREQUENCY, frequency));
        },
        .close = [&] {
            const ViStatus status = ZelkorACPwr_close(vi);
            vi = 0;
            return static_cast<long>(status);
        },
        .initialize = [&] { return static_cast<long>(ZelkorACPwr_InitWithOptions(source.Resource().c_str(), VI_TRUE, VI_FALSE, kOptions, &vi)); },
        .described = [&](long status) {
            char message[256] = "", description[1024] = "";
            EXPECT_EQ(ZelkorACPwr_error_message(vi, static_cast<ViStatus>(status), message), VI_SUCCESS);
            ViStatus recorded = 0;
            EXPECT_EQ(ZelkorACPwr_GetError(vi, &recorded, sizeof description, description), VI_SUCCESS);
            EXPECT_EQ(recorded, static_cast<ViStatus>(status)) << "the status GetError holds";
            EXPECT_EQ(ZelkorACPwr_ClearError(vi), VI_SUCCESS);
            return std::pair<std::string, std::string>(message, description);
        },
    });
}

TEST_F(LostLink, ThroughCom)
{
    ComPtr<IIviDriver> driver;
    ASSERT_EQ(CoCreateInstance(CLSID_ZelkorACPwr, nullptr, CLSCTX_INPROC_SERVER, IID_IIviDriver, driver.put_void()), S_OK);
    ComPtr<IIviACPwrOutputPhases> phases;
    RunSteps({
        .throughC = false,
        .readFrequency = [&](double* frequency) {
            if (!phases && driver.query_to(phases.put()) != S_OK) return static_cast<long>(E_NOINTERFACE);
            return static_cast<long>(phases->get_Frequency(frequency));
        },
        .close = [&] { return static_cast<long>(driver->Close()); },
        .initialize = [&] {
            UniqueBstr resource(BstrFromA(source.Resource()));
            UniqueBstr options(BstrFromA(kOptions));
            return static_cast<long>(driver->Initialize(resource.get(), VARIANT_TRUE, VARIANT_FALSE, options.get()));
        },
        .described = [](long) {
            std::string description;
            ComPtr<IErrorInfo> info;
            UniqueBstr text;
            if (GetErrorInfo(0, info.put()) == S_OK && info && SUCCEEDED(info->GetDescription(text.put())))
                description = AFromBstr(text.get()).c_str();
            return std::pair<std::string, std::string>(std::string(), description);
        },
    });
}

} // namespace zk::test::ivic_lost_link
