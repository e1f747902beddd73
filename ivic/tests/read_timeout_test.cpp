// A call whose own reply never comes, as a C caller and as a COM caller see it. The simulated source on
// a loopback socket loses the reply to "FREQ?": the call's read gives up after the session's I/O
// timeout and fails with the VISA-COM layer's timeout error, which the C functions know no status for.
// The next call first gets the session back in step, and when the instrument answers its
// "*IDN?;*ESE?;*ESE?" neither, fails with the driver's I/O timeout error without sending its own query. Once the source
// answers again, so does the driver. Built beside the driver's DLL (its C functions are linked through
// the import library), run with the driver and the VISA-COM layer registered.
#include "c_api/ZelkorACPwr.h"
#include "base/resource.h"
#include "base/textconv.h"
#include "simsource/sim_source.h"
#include "ZelkorACPwr/classes.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include "ZelkorACPwr/IZelkorACPwrSystem.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zk::test::ivic_read_timeout {

using sim::SimSource;
using FaultKind = SimSource::FaultKind;

// Short, so that the waits stay short: the first call waits one timeout for its reply, the next one
// the three timeouts of getting back in step.
constexpr long kTimeoutMs = 300;
constexpr char kIdentity[] = "Zelkor,1853eY,TIMEOUT-1,1.00";
// The cache off: every read of the frequency asks the instrument.
constexpr char kOptions[] = "Cache=false, DriverSetup=Model=1853eY";
constexpr double kFrequency = 50.0;

// One call of the frequency and what it leaves each face's caller: the code (a ViStatus through the C
// functions, an HRESULT through COM), the text error_message gives a C caller for that status, and the
// description (GetError's, the thread's error object's), in which %R stands for the resource and %N for
// a number of milliseconds that the load of the machine may shorten (the recovery's last wait is what
// remains of its three timeouts). A call that succeeds reads the source's frequency.
struct Step {
    const char* what;
    std::function<void(SimSource&)> fault;
    ViStatus cStatus;
    const char* cMessage;
    HRESULT comResult;
    const char* description;
    std::vector<std::string> sent;
};

const Step kSteps[] = {
    {"the call's own read times out", [](SimSource& s) { s.ArmFault("FREQ?", {.kind = FaultKind::Lost}); },
     static_cast<ViStatus>(0x80000000), "", static_cast<HRESULT>(0x80040015), "Read from %R timed out after 300 ms.",
     {"FREQ?"}},
    {"the next call's recovery gets no identity either",
     [](SimSource& s) { s.ArmFault("*IDN?", {.kind = FaultKind::Lost, .times = -1}); }, ZELKORACPWR_ERROR_IO_TIMEOUT,
     "I/O timeout error.", static_cast<HRESULT>(E_ZELKORACPWR_IO_TIMEOUT),
     "ZelkorACPwr: I/O timeout error: No answer to \"*IDN?;*ESE?;*ESE?\" in %N ms.\r\n"
     "The instrument has not answered an earlier query; this one was not sent.",
     {"*IDN?;*ESE?;*ESE?"}},
    // The lost answer of the attempt before may still come: this one asks a shape of its own, and, the
    // one before having heard nothing, "*IDN?" alone too (an instrument may answer no line of several
    // queries); the sync line ends it.
    {"the source answers again", [](SimSource& s) { s.DisarmFaults(); }, VI_SUCCESS, "", S_OK, "",
     {"*IDN?;*ESE?;*ESE?;*ESE?", "*IDN?", "FREQ?"}},
};

// Whether a description is the expected one, %R being the resource and %N one or more digits.
bool DescriptionMatches(std::string_view expected, std::string_view got, std::string_view resource)
{
    while (!expected.empty()) {
        if (expected.substr(0, 2) == "%R") {
            if (got.substr(0, resource.size()) != resource) return false;
            got.remove_prefix(resource.size());
            expected.remove_prefix(2);
        } else if (expected.substr(0, 2) == "%N") {
            size_t digits = 0;
            while (digits < got.size() && got[digits] >= '0' && got[digits] <= '9') ++digits;
            if (digits == 0) return false;
            got.remove_prefix(digits);
            expected.remove_prefix(2);
        } else {
            if (got.empty() || got.front() != expected.front()) return false;
            got.remove_prefix(1);
            expected.remove_prefix(1);
        }
    }
    return got.empty();
}

class ReadTimeout : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        ASSERT_TRUE(source.Start());
        source.SetIdentity(kIdentity);
        source.SetSetting("FREQ", "50");
    }
    // Each step through one face: read(frequency) calls it and gives the code, described() what the
    // caller can learn of the failure: error_message's text (C) and the description.
    void RunSteps(const std::function<long(double*)>& read, const std::function<std::pair<std::string, std::string>(long)>& described,
                  bool throughC)
    {
        for (const Step& step : kSteps) {
            SCOPED_TRACE(step.what);
            step.fault(source);
            source.ClearTranscript();
            double frequency = 0.0;
            const long code = read(&frequency);
            EXPECT_EQ(code, throughC ? step.cStatus : step.comResult);
            EXPECT_EQ(source.Transcript(), step.sent);
            if (code == 0) {
                EXPECT_EQ(frequency, kFrequency);
                continue;
            }
            const auto [message, description] = described(code);
            if (throughC) {
                EXPECT_EQ(message, step.cMessage);
            }
            EXPECT_TRUE(DescriptionMatches(step.description, description, source.Resource()))
                << "described \"" << description << "\", expected \"" << step.description << "\" with %R "
                << source.Resource();
        }
    }

    // A driver initialized through COM on the source, with the short I/O timeout.
    ComPtr<IIviDriver> OpenThroughCom()
    {
        ComPtr<IIviDriver> driver;
        EXPECT_EQ(CoCreateInstance(CLSID_ZelkorACPwr, nullptr, CLSCTX_INPROC_SERVER, IID_IIviDriver, driver.put_void()), S_OK);
        if (!driver) return driver;
        UniqueBstr resource(BstrFromA(source.Resource()));
        UniqueBstr options(BstrFromA(kOptions));
        EXPECT_EQ(driver->Initialize(resource.get(), VARIANT_TRUE, VARIANT_FALSE, options.get()), S_OK);
        ComPtr<IZelkorACPwrSystem> system;
        EXPECT_EQ(driver.query_to(system.put()), S_OK);
        if (system) {
            EXPECT_EQ(system->put_IOTimeout(kTimeoutMs), S_OK);
        }
        return driver;
    }

    SimSource source;
};

TEST_F(ReadTimeout, ThroughTheCFunctions)
{
    ViSession vi = 0;
    ASSERT_EQ(ZelkorACPwr_InitWithOptions(source.Resource().c_str(), VI_TRUE, VI_FALSE, kOptions, &vi), VI_SUCCESS);
    ASSERT_EQ(ZelkorACPwr_SetAttributeViInt32(vi, "", ZELKORACPWR_ATTR_SYSTEM_IO_TIMEOUT, kTimeoutMs), VI_SUCCESS);
    RunSteps(
        [&](double* frequency) {
            return static_cast<long>(ZelkorACPwr_GetAttributeViReal64(vi, "", ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASES_FREQUENCY, frequency));
        },
        [&](long status) {
            char message[256] = "", description[1024] = "";
            EXPECT_EQ(ZelkorACPwr_error_message(vi, static_cast<ViStatus>(status), message), VI_SUCCESS);
            ViStatus recorded = 0;
            EXPECT_EQ(ZelkorACPwr_GetError(vi, &recorded, sizeof description, description), VI_SUCCESS);
            EXPECT_EQ(recorded, static_cast<ViStatus>(status)) << "the status GetError holds";
            EXPECT_EQ(ZelkorACPwr_ClearError(vi), VI_SUCCESS);
            return std::pair<std::string, std::string>(message, description);
        },
        true);
    EXPECT_EQ(ZelkorACPwr_close(vi), VI_SUCCESS);
}

TEST_F(ReadTimeout, ThroughCom)
{
    ComPtr<IIviDriver> driver = OpenThroughCom();
    ASSERT_TRUE(driver);
    ComPtr<IIviACPwrOutputPhases> phases;
    ASSERT_EQ(driver.query_to(phases.put()), S_OK);
    RunSteps([&](double* frequency) { return static_cast<long>(phases->get_Frequency(frequency)); },
             [](long) {
                 std::string description;
                 ComPtr<IErrorInfo> info;
                 UniqueBstr text;
                 if (GetErrorInfo(0, info.put()) == S_OK && info && SUCCEEDED(info->GetDescription(text.put())))
                     description = AFromBstr(text.get()).c_str();
                 return std::pair<std::string, std::string>(std::string(), description);
             },
             false);
    EXPECT_EQ(driver->Close(), S_OK);
}

// A caller's direct query that draws no answer (an erroneous one: the source queues an error and sends
// nothing), then the identity query: the read takes the identity, at once and every time, with no call
// of the driver's between; and a read that found nothing in its time gives its line up, so that the
// next line's answer is the next read's.
struct DirectFace {
    std::function<long(const std::string&)> write;
    std::function<std::pair<long, std::string>()> read;
    long timedOut;  // what a read that found nothing returns
};

void RunDirectReads(SimSource& source, const DirectFace& face)
{
    const std::string identity = std::string(kIdentity) + "\n";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        EXPECT_EQ(face.write("SYST:BOGUS?\n"), 0);
        EXPECT_EQ(face.write("*IDN?\n"), 0);
        const auto [code, reply] = face.read();
        EXPECT_EQ(code, 0);
        EXPECT_EQ(reply, identity);
    }
    EXPECT_EQ(face.write("SYST:BOGUS?\n"), 0);
    EXPECT_EQ(face.read().first, face.timedOut);
    EXPECT_EQ(face.write("*IDN?\n"), 0);
    const auto [code, reply] = face.read();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(reply, identity);
    source.ClearTranscript();
}

TEST_F(ReadTimeout, DirectReadsThroughTheCFunctions)
{
    ViSession vi = 0;
    ASSERT_EQ(ZelkorACPwr_InitWithOptions(source.Resource().c_str(), VI_TRUE, VI_FALSE, kOptions, &vi), VI_SUCCESS);
    ASSERT_EQ(ZelkorACPwr_SetAttributeViInt32(vi, "", ZELKORACPWR_ATTR_SYSTEM_IO_TIMEOUT, kTimeoutMs), VI_SUCCESS);
    const DirectFace face{
        .write = [&](const std::string& text) {
            ViInt64 written = 0;
            std::string bytes = text;
            return static_cast<long>(ZelkorACPwr_viWrite(vi, reinterpret_cast<ViByte*>(bytes.data()), static_cast<ViInt32>(bytes.size()), &written));
        },
        .read = [&] {
            ViByte buffer[256] = {};
            ViInt64 count = 0;
            const ViStatus status = ZelkorACPwr_viRead(vi, sizeof buffer, buffer, &count);
            (void)ZelkorACPwr_ClearError(vi);
            // A read that ends at the line end reports it as VISA does (a success code); 0 stands for it.
            return std::pair<long, std::string>(status >= 0 ? 0 : status, std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(count)));
        },
        .timedOut = static_cast<long>(0x80000000),
    };
    RunDirectReads(source, face);
    EXPECT_EQ(ZelkorACPwr_close(vi), VI_SUCCESS);
}

TEST_F(ReadTimeout, DirectReadsThroughCom)
{
    ComPtr<IIviDriver> driver = OpenThroughCom();
    ASSERT_TRUE(driver);
    ComPtr<IZelkorACPwrSystem> system;
    ASSERT_EQ(driver.query_to(system.put()), S_OK);
    const DirectFace face{
        .write = [&](const std::string& text) {
            UniqueBstr bstr(BstrFromA(text));
            return static_cast<long>(system->WriteString(bstr.get()));
        },
        .read = [&] {
            UniqueBstr reply;
            const HRESULT hr = system->ReadString(reply.put());
            return std::pair<long, std::string>(SUCCEEDED(hr) ? 0 : hr, AFromBstr(reply.get()).c_str());
        },
        .timedOut = static_cast<long>(0x80040015),
    };
    RunDirectReads(source, face);
    EXPECT_EQ(driver->Close(), S_OK);
}

} // namespace zk::test::ivic_read_timeout
