// A serial port whose other end is a simulated source's socket, for tests that drive the driver over
// a serial link: testsupport/serial_link.py runs the test program and makes the ports (COMn in the
// wine prefix, a pseudo-terminal carried to the source). Without that script around the program there
// is no link, and Resource() stays empty with the reason in Error().
#pragma once
#include <winsock2.h>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace zk::test {

class SerialLink {
public:
    // Attaches a new port to the source listening on 127.0.0.1:sourcePort.
    explicit SerialLink(uint16_t sourcePort)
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
        const std::string request = "attach " + std::to_string(sourcePort) + "\n";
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

    // Waits until `bytes` bytes from the source, counted from the attach, wait at the port; false when
    // the link ends first.
    bool WaitDelivered(size_t bytes)
    {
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

    bool started_ = false;
    SOCKET socket_ = INVALID_SOCKET;
    std::string resource_;
    std::string error_;
    size_t delivered_ = 0;
};

} // namespace zk::test
