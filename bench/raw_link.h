// The benchmarks' reference side: the same commands on a plain Winsock connection with a
// hand-written line reader, so the driver's path is measured against the least a client can do.
#pragma once
#include <winsock2.h>
#include <ws2tcpip.h>
#include <charconv>
#include <cstdint>
#include <string>

class RawLink {
public:
    explicit RawLink(uint16_t port)
    {
        s_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        BOOL noDelay = TRUE;
        setsockopt(s_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        ok_ = connect(s_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawLink() { closesocket(s_); }
    RawLink(const RawLink&) = delete;
    RawLink& operator=(const RawLink&) = delete;

    bool ok() const { return ok_; }
    // Whether bytes wait at the socket: the one question the driver's session asks the system before
    // each query, so that nothing that came unasked answers it.
    bool Waiting()
    {
        u_long n = 0;
        return ioctlsocket(s_, FIONREAD, &n) == 0 && n > 0;
    }
    bool Write(const char* text, int length) { return send(s_, text, length, 0) == length; }
    // Sends the query and reads one line; -1 when the link fails.
    double Query(const char* text, int length)
    {
        if (!Write(text, length)) return -1;
        std::string line;
        char chunk[256];
        for (;;) {
            int n = recv(s_, chunk, sizeof chunk, 0);
            if (n <= 0) return -1;
            line.append(chunk, static_cast<size_t>(n));
            if (line.back() == '\n') break;
        }
        double value = 0;
        std::from_chars(line.data(), line.data() + line.size() - 1, value);
        return value;
    }

    // Sends the query and reads one reply line into `line` (without its "\n"); false when the link fails.
    bool QueryLine(const char* text, int length, std::string& line)
    {
        line.clear();
        if (!Write(text, length)) return false;
        char chunk[8192];
        for (;;) {
            int n = recv(s_, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            line.append(chunk, static_cast<size_t>(n));
            if (line.back() == '\n') break;
        }
        line.pop_back();
        return true;
    }

private:
    SOCKET s_ = INVALID_SOCKET;
    bool ok_ = false;
};
