// Resource descriptors this layer understands: raw sockets "TCPIP[board]::host::port::SOCKET" and
// serial ports "ASRL[board][::INSTR]". Letter case does not matter, as in VISA.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zk::visa {

enum class ResourceKind { Socket, Serial };

struct ResourceAddress {
    ResourceKind kind = ResourceKind::Socket;
    int board = 0;
    std::string host;       // sockets only
    uint16_t port = 0;      // sockets only
    std::string canonical;  // the name as the session reports it, e.g. "TCPIP0::127.0.0.1::5025::SOCKET"
};

enum class ParseResult { Ok, Unsupported, Invalid };

// Unsupported: a well-formed name of another kind (GPIB, USB, VXI-11 INSTR, ...); Invalid: a name
// no VISA would read.
[[nodiscard]] ParseResult ParseResourceName(std::string_view name, ResourceAddress* out);

} // namespace zk::visa
