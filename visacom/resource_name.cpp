#include "visacom/resource_name.h"
#include "base/cstr.h"
#include <charconv>
#include <vector>

namespace zk::visa {

namespace {

std::vector<std::string_view> SplitFields(std::string_view name)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        size_t sep = name.find("::", start);
        fields.push_back(name.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
        if (sep == std::string_view::npos) return fields;
        start = sep + 2;
    }
}

// The interface prefix and its board number: "TCPIP" -> 0, "ASRL3" -> 3. False when the digits do
// not parse or the prefix differs.
bool ParseBoard(std::string_view field, std::string_view prefix, int* board)
{
    if (field.size() < prefix.size() || !EqualsNoCase(field.substr(0, prefix.size()), prefix)) return false;
    std::string_view digits = field.substr(prefix.size());
    if (digits.empty()) { *board = 0; return true; }
    if (digits.size() > 4) return false;
    int value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc{} || end != digits.data() + digits.size()) return false;
    *board = value;
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool IsHostText(std::string_view host)
{
    if (host.empty() || host.size() > 253) return false;
    for (char c : host) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
        if (!ok) return false;
    }
    return true;
}

} // namespace

ParseResult ParseResourceName(std::string_view name, ResourceAddress* out)
{
    std::vector<std::string_view> f = SplitFields(name);
    ResourceAddress a;
    if (StartsWithNoCase(f[0], "TCPIP")) {
        if (!ParseBoard(f[0], "TCPIP", &a.board)) return ParseResult::Invalid;
        if (f.size() == 4 && EqualsNoCase(f[3], "SOCKET")) {
            if (!IsHostText(f[1])) return ParseResult::Invalid;
            unsigned port = 0;
            auto [end, ec] = std::from_chars(f[2].data(), f[2].data() + f[2].size(), port);
            if (f[2].empty() || ec != std::errc{} || end != f[2].data() + f[2].size() || port == 0 || port > 65535)
                return ParseResult::Invalid;
            a.kind = ResourceKind::Socket;
            a.host = std::string(f[1]);
            a.port = static_cast<uint16_t>(port);
            a.canonical = "TCPIP" + std::to_string(a.board) + "::" + a.host + "::" + std::to_string(port) + "::SOCKET";
            *out = std::move(a);
            return ParseResult::Ok;
        }
        // A socket written with a field missing or too many ("host:port" for "host::port") is no
        // name of another kind.
        if (EqualsNoCase(f.back(), "SOCKET")) return ParseResult::Invalid;
        // VXI-11 and HiSLIP instruments, TCPIP interfaces: names VISA knows, kinds this layer lacks.
        return f.size() >= 2 && f.size() <= 4 && IsHostText(f[1]) ? ParseResult::Unsupported : ParseResult::Invalid;
    }
    if (StartsWithNoCase(f[0], "ASRL")) {
        if (!ParseBoard(f[0], "ASRL", &a.board) || a.board < 1) return ParseResult::Invalid;
        if (f.size() > 2 || (f.size() == 2 && !EqualsNoCase(f[1], "INSTR"))) return ParseResult::Invalid;
        a.kind = ResourceKind::Serial;
        a.canonical = "ASRL" + std::to_string(a.board) + "::INSTR";
        *out = std::move(a);
        return ParseResult::Ok;
    }
    static const std::string_view otherKinds[] = {"GPIB", "USB", "VXI", "GPIB-VXI", "PXI", "FIREWIRE"};
    for (std::string_view kind : otherKinds) {
        int board = 0;
        if (ParseBoard(f[0], kind, &board) && f.size() >= 2) return ParseResult::Unsupported;
    }
    return ParseResult::Invalid;
}

} // namespace zk::visa
