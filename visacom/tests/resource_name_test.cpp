// Resource descriptors: which ones the layer opens, which it knows but does not offer, which are
// not resource names at all.
#include "visacom/resource_name.h"
#include <gtest/gtest.h>

namespace zk::test::visacom_resource_name {
namespace {

using zk::visa::ParseResult;
using zk::visa::ResourceKind;

TEST(ResourceName, ReadsSocketAndSerialDescriptors)
{
    // The last four fields matter in Ok rows alone; other rows fill them with blanks that are not
    // compared. In serial rows board is the port number, 12 for "asrl12::instr", and host and port
    // go unchecked.
    struct Case { const char* name; ParseResult result; const char* canonical; const char* host; unsigned port; int board; };
    // Ports are tested at both ends and just outside: 1 and 65535 pass, 0 and 65536 are Invalid.
    // Board 0 is fine for TCPIP, but ASRL0 is Invalid.
    const Case cases[] = {
        {"TCPIP0::127.0.0.1::5025::SOCKET", ParseResult::Ok, "TCPIP0::127.0.0.1::5025::SOCKET", "127.0.0.1", 5025, 0},
        {"tcpip::127.0.0.1::5025::socket", ParseResult::Ok, "TCPIP0::127.0.0.1::5025::SOCKET", "127.0.0.1", 5025, 0},
        {"TCPIP3::localhost::1::Socket", ParseResult::Ok, "TCPIP3::localhost::1::SOCKET", "localhost", 1, 3},
        {"TCPIP0::127.0.0.1::65535::SOCKET", ParseResult::Ok, "TCPIP0::127.0.0.1::65535::SOCKET", "127.0.0.1", 65535, 0},
        {"ASRL1::INSTR", ParseResult::Ok, "ASRL1::INSTR", "", 0, 1},
        {"asrl12::instr", ParseResult::Ok, "ASRL12::INSTR", "", 0, 12},
        {"ASRL4", ParseResult::Ok, "ASRL4::INSTR", "", 0, 4},
        {"TCPIP0::127.0.0.1::inst0::INSTR", ParseResult::Unsupported, "", "", 0, 0},
        {"TCPIP::10.0.0.2::hislip0::INSTR", ParseResult::Unsupported, "", "", 0, 0},
        {"TCPIP0::127.0.0.1::INSTR", ParseResult::Unsupported, "", "", 0, 0},
        {"GPIB0::5::INSTR", ParseResult::Unsupported, "", "", 0, 0},
        {"USB0::0x1234::0x5678::SN1::INSTR", ParseResult::Unsupported, "", "", 0, 0},
        {"TCPIP0::127.0.0.1::0::SOCKET", ParseResult::Invalid, "", "", 0, 0},
        {"TCPIP0::127.0.0.1::65536::SOCKET", ParseResult::Invalid, "", "", 0, 0},
        {"TCPIP0::127.0.0.1::50x::SOCKET", ParseResult::Invalid, "", "", 0, 0},
        {"TCPIP0::127.0.0.1::::SOCKET", ParseResult::Invalid, "", "", 0, 0},
        {"TCPIP0::bad host::5025::SOCKET", ParseResult::Invalid, "", "", 0, 0},
        {"TCPIP0::127.0.0.1:5025::SOCKET", ParseResult::Invalid, "", "", 0, 0},
        {"TCPIP0::127.0.0.1::SOCKET", ParseResult::Invalid, "", "", 0, 0},
        {"TCPIP0::127.0.0.1::5025::0::socket", ParseResult::Invalid, "", "", 0, 0},
        {"TCPIPx::127.0.0.1::5025::SOCKET", ParseResult::Invalid, "", "", 0, 0},
        {"ASRL0::INSTR", ParseResult::Invalid, "", "", 0, 0},
        {"ASRL1::SOCKET", ParseResult::Invalid, "", "", 0, 0},
        {"", ParseResult::Invalid, "", "", 0, 0},
        {"nonsense", ParseResult::Invalid, "", "", 0, 0},
    };
    for (const Case& c : cases) {
        // A new address for each row, so a field left from the row before cannot satisfy a check.
        zk::visa::ResourceAddress a;
        const ParseResult result = zk::visa::ParseResourceName(c.name, &a);
        EXPECT_EQ(static_cast<int>(result), static_cast<int>(c.result)) << "input \"" << c.name << "\"";
        // Both sides must be Ok: a name accepted by mistake would otherwise be compared with the
        // row's blanks and add misleading failures.
        if (result != ParseResult::Ok || c.result != ParseResult::Ok) continue;
        EXPECT_EQ(a.canonical, c.canonical) << "input \"" << c.name << "\"";
        EXPECT_EQ(a.board, c.board) << "input \"" << c.name << "\"";
        if (a.kind == ResourceKind::Socket) {
            EXPECT_EQ(a.host, c.host) << "input \"" << c.name << "\"";
            EXPECT_EQ(a.port, c.port) << "input \"" << c.name << "\"";
        }
    }
}

} // namespace
} // namespace zk::test::visacom_resource_name
