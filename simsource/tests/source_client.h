// The simulated source's own tests: a minimal Winsock client that sends lines and reads one
// "\n"-terminated response, some bytes or what one receive brings, with a deadline, and a fixture
// with a started source and a connected client.
#pragma once
#include "simsource/sim_source.h"
#include <gtest/gtest.h>
#include <memory>
#include <winsock2.h>
#include <ws2tcpip.h>
#include <string>

namespace zk::test {

class RawClient {
public:
    explicit RawClient(uint16_t port)
    {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        s_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        connected_ = connect(s_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        DWORD timeout = 1000;
        setsockopt(s_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    }
    ~RawClient()
    {
        closesocket(s_);
        WSACleanup();
    }
    bool connected() const { return connected_; }
    // How long a read waits for bytes before it gives up (1 s from the start).
    void SetReadDeadline(DWORD ms)
    {
        setsockopt(s_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    }
    void Send(const std::string& text) { send(s_, text.data(), static_cast<int>(text.size()), 0); }
    // The system's error of a send: 0 when the bytes went out.
    int SendError(const std::string& text)
    {
        return send(s_, text.data(), static_cast<int>(text.size()), 0) == SOCKET_ERROR ? WSAGetLastError() : 0;
    }
    // The response without its "\n"; "<timeout>" or "<closed>" when none came.
    std::string ReadLine()
    {
        std::string line;
        char c;
        for (;;) {
            int n = recv(s_, &c, 1, 0);
            if (n == 0) return line.empty() ? "<closed>" : line;
            if (n < 0) return line.empty() ? "<timeout>" : line;
            if (c == '\n') return line;
            line += c;
        }
    }
    // Exactly n bytes, or fewer when the deadline passes.
    std::string ReadBytes(size_t n)
    {
        std::string data(n, '\0');
        size_t got = 0;
        while (got < n) {
            int r = recv(s_, data.data() + got, static_cast<int>(n - got), 0);
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
        data.resize(got);
        return data;
    }
    // What one receive brings, as the bytes arrived together; empty when none came before the
    // deadline, or when the link closed (then *closed is set).
    std::string ReadSome(bool* closed)
    {
        char chunk[4096];
        const int n = recv(s_, chunk, sizeof chunk, 0);
        *closed = n == 0;
        return n > 0 ? std::string(chunk, static_cast<size_t>(n)) : std::string();
    }
    std::string Query(const std::string& text)
    {
        Send(text + "\n");
        return ReadLine();
    }

private:
    SOCKET s_ = INVALID_SOCKET;
    bool connected_ = false;
};

class SourceWithClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(source.Start());
        client = std::make_unique<RawClient>(source.Port());
        ASSERT_TRUE(client->connected());
    }
    sim::SimSource source;
    std::unique_ptr<RawClient> client;
};

} // namespace zk::test
