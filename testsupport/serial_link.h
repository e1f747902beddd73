// A serial port whose other end is a simulated source's socket, for tests that drive the driver over
// a serial link: testsupport/serial_link.py runs the test program and makes the ports (COMn in the
// wine prefix, a pseudo-terminal carried to the source). Without that script around the program there
// is no link, and Resource() stays empty with the reason in Error().
#pragma once
#include "simsource/sim_source.h"
#include <winsock2.h>
#include <cstdlib>
#include <string>

namespace zk::test {

class SerialLink {
public:
    // Attaches a new port to the source, which listens on the loopback; what it sent before (on
    // other links) is not this port's.
    explicit SerialLink(const sim::SimSource& source) : source_(source), sentBefore_(source.BytesSent())
    {
        const char* control = std::getenv("ZK_SERIAL_LINK");
        if (!control || !*control) {
            error_ = "the program does not run under testsupport/serial_link.py (ZK_SERIAL_LINK is not set)";
            return;
        }
        WSADATA wsa;
        if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
            error_ = "Winsock does not start";
            return;
        }
        started_ = true;
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<u_short>(std::atoi(control)));
        if (socket_ == INVALID_SOCKET || connect(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            error_ = std::string("cannot reach the link script on port ") + control;
            return;
        }
        const std::string request = "attach " + std::to_string(source.Port()) + "\n";
        std::string answer;
        if (send(socket_, request.data(), static_cast<int>(request.size()), 0) != static_cast<int>(request.size()) ||
            !ReadLine(&answer) || answer.rfind("ASRL", 0) != 0) {
            error_ = "the link script refused: " + answer;
            return;
        }
        resource_ = answer;
    }
    ~SerialLink()
    {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);  // the port goes with the request
        if (started_) WSACleanup();
    }
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    const std::string& Resource() const { return resource_; }
    const std::string& Error() const { return error_; }

    // Waits until what the source has sent since the attach waits at the port; false when the link
    // ends first.
    bool WaitDelivered()
    {
        const size_t bytes = source_.BytesSent() - sentBefore_;
        std::string line;
        while (delivered_ < bytes) {
            if (!ReadLine(&line)) return false;
            delivered_ = static_cast<size_t>(std::strtoull(line.c_str(), nullptr, 10));
        }
        return true;
    }

private:
    bool ReadLine(std::string* line)
    {
        line->clear();
        for (char c = 0; recv(socket_, &c, 1, 0) == 1;) {
            if (c == '\n') return true;
            *line += c;
        }
        return false;
    }

    const sim::SimSource& source_;
    const size_t sentBefore_;
    bool started_ = false;
    SOCKET socket_ = INVALID_SOCKET;
    std::string resource_;
    std::string error_;
    size_t delivered_ = 0;
};

} // namespace zk::test
