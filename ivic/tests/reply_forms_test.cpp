// The reply scenarios through the C functions (the session, the attribute functions, viWrite and
// viRead), over the socket and a serial port (the program runs under testsupport/serial_link.py): the
// scenarios are testsupport/reply_scenarios.h's, run here on the C road and in
// module/tests/reply_sync_test.cpp on the COM road. Built beside the driver's DLL (its C functions are
// linked through the import library), run with the driver and the VISA-COM layer registered, each group
// of cases as a test of its own.
#include "c_api/ZelkorACPwr.h"
#include "simsource/sim_source.h"
#include "testsupport/reply_scenarios.h"
#include "testsupport/serial_link.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace zk::test::ivic_reply_forms {
namespace {

using reply_scenarios::Link;
using reply_scenarios::Reading;

// A C session on a source of its own, over the socket or a serial port carried to it.
class CSession final : public reply_scenarios::Road {
public:
    ~CSession() override
    {
        if (vi_) (void)ZelkorACPwr_close(vi_);
        source_.Stop();
    }
    std::string Open(Link link) override
    {
        source_.SetIdentity(reply_scenarios::kIdentity);
        source_.SetSetting("SYST:CHAS", "7");
        if (!source_.Start()) return "the simulated source cannot listen";
        std::string resource = source_.Resource();
        if (link == Link::Serial) {
            link_ = std::make_unique<SerialLink>(source_);
            if (link_->Resource().empty()) return "no serial link: " + link_->Error();
            resource = link_->Resource();
        }
        const ViStatus status = ZelkorACPwr_InitWithOptions(resource.c_str(), VI_FALSE, VI_FALSE, reply_scenarios::kOptions, &vi_);
        if (status < 0) {
            vi_ = 0;
            return "Initialize failed: " + std::to_string(status);
        }
        if (!SetTimeout(reply_scenarios::kTimeoutMs)) return "the I/O timeout";
        return {};
    }
    sim::SimSource& Source() override { return source_; }
    bool WaitDelivered() override { return !link_ || link_->WaitDelivered(); }
    bool SetTimeout(long ms) override { return ZelkorACPwr_SetAttributeViInt32(vi_, "", ZELKORACPWR_ATTR_SYSTEM_IO_TIMEOUT, ms) >= 0; }
    std::string TakeError() override
    {
        ViStatus code = 0;
        ViChar text[1024] = "";
        (void)ZelkorACPwr_GetError(vi_, &code, sizeof text, text);
        (void)ZelkorACPwr_ClearError(vi_);
        return text;
    }
    Reading ChassisCount() override
    {
        ViInt32 v = 0;
        const ViStatus status = ZelkorACPwr_GetAttributeViInt32(vi_, "", ZELKORACPWR_ATTR_SYSTEM_CHASSIS_COUNT, &v);
        return {status, std::to_string(v)};
    }
    Reading Temperature() override
    {
        ViReal64 v = 0;
        const ViStatus status = ZelkorACPwr_GetAttributeViReal64(vi_, "", ZELKORACPWR_ATTR_SYSTEM_TEMPERATURE, &v);
        return {status, std::to_string(v)};
    }
    Reading ScpiVersion() override
    {
        ViChar v[256] = "";
        const ViStatus status = ZelkorACPwr_GetAttributeViString(vi_, "", ZELKORACPWR_ATTR_SYSTEM_SCPI_VERSION, sizeof v, v);
        return {status, v};
    }
    std::vector<reply_scenarios::Call> Calls() override
    {
        return {{"SCPI version", [this] { return ScpiVersion(); }}, {"temperature", [this] { return Temperature(); }},
                {"chassis count", [this] { return ChassisCount(); }}};
    }
    long Write(const std::string& bytes) override
    {
        std::string data = bytes;
        ViInt64 written = 0;
        const ViStatus status = ZelkorACPwr_viWrite(vi_, reinterpret_cast<ViByte*>(data.data()), static_cast<ViInt32>(data.size()), &written);
        EXPECT_EQ(written, static_cast<ViInt64>(data.size()));
        return status;
    }
    Reading Read() override
    {
        ViByte buffer[256] = {};
        ViInt64 count = 0;
        const ViStatus status = ZelkorACPwr_viRead(vi_, sizeof buffer, buffer, &count);
        return {status, std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(count > 0 ? count : 0))};
    }
    long ReadTimeoutStatus() const override { return static_cast<ViStatus>(0x80000000); }  // VISA-COM's timeout, which C has no status for

private:
    sim::SimSource source_;
    std::unique_ptr<SerialLink> link_;
    ViSession vi_ = 0;
};

} // namespace
} // namespace zk::test::ivic_reply_forms

std::unique_ptr<zk::test::reply_scenarios::Road> zk::test::reply_scenarios::NewRoad()
{
    return std::make_unique<ivic_reply_forms::CSession>();
}
