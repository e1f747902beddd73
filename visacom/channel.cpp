#include "visacom/channel.h"
#include "visacom/visa_status.h"
#include <winsock2.h>
#include <ws2tcpip.h>
#include <algorithm>
#include <string>

namespace zk::visa {

namespace {

// ---- raw TCP socket ---------------------------------------------------------------------------

SOCKET SocketOf(const Channel* c) { return static_cast<SOCKET>(c->handle); }

timeval ToTimeval(DWORD ms) { return timeval{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)}; }

// Waits until the socket is readable (or writable); WSAETIMEDOUT when the time runs out.
int WaitSocket(SOCKET s, bool forWrite, DWORD timeout)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    fd_set errors;
    FD_ZERO(&errors);
    FD_SET(s, &errors);
    timeval tv = ToTimeval(timeout);
    int n = select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, &errors, timeout == kInfinite ? nullptr : &tv);
    if (n == 0) return WSAETIMEDOUT;
    if (n == SOCKET_ERROR) return WSAGetLastError();
    if (FD_ISSET(s, &errors)) {
        int err = 0;
        int len = sizeof err;
        getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
        return err ? err : WSAECONNRESET;
    }
    return 0;
}

HRESULT TcpOpen(const ResourceAddress& address, DWORD timeout, Channel* out)
{
    WSADATA wsa;
    if (int err = WSAStartup(MAKEWORD(2, 2), &wsa)) return FromSystemError(err, kNoInterface, "Winsock start-up");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    std::string port = std::to_string(address.port);
    if (int err = getaddrinfo(address.host.c_str(), port.c_str(), &hints, &list)) {
        WSACleanup();
        return Fail(kErrorRsrcNotFound, kNoInterface, "Cannot resolve host \"%s\" (system error %d).", address.host.c_str(), err);
    }
    int lastError = WSAECONNREFUSED;
    SOCKET s = INVALID_SOCKET;
    for (addrinfo* ai = list; ai && s == INVALID_SOCKET; ai = ai->ai_next) {
        s = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
        if (s == INVALID_SOCKET) { lastError = WSAGetLastError(); continue; }
        u_long nonBlocking = 1;
        ioctlsocket(s, FIONBIO, &nonBlocking);
        int rc = connect(s, ai->ai_addr, static_cast<int>(ai->ai_addrlen));
        int err = rc == 0 ? 0 : WSAGetLastError();
        if (err == WSAEWOULDBLOCK) err = WaitSocket(s, true, timeout);
        if (err) {
            lastError = err;
            closesocket(s);
            s = INVALID_SOCKET;
        }
    }
    freeaddrinfo(list);
    if (s == INVALID_SOCKET) {
        WSACleanup();
        return FromSystemError(lastError, kNoInterface, ("Cannot connect to " + address.canonical).c_str());
    }
    // Blocking from here on, with the system's send and receive timeouts: one call per transfer,
    // which matters under wine, where every socket call is a trip to the server.
    u_long blocking = 0;
    ioctlsocket(s, FIONBIO, &blocking);
    // Commands are short messages that must go out at once; Nagle would hold each one back.
    BOOL noDelay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    out->handle = static_cast<uintptr_t>(s);
    out->open = true;
    return S_OK;
}

void TcpClose(Channel* c)
{
    if (!c->open) return;
    closesocket(SocketOf(c));
    WSACleanup();
    c->open = false;
}

// Gives the socket this timeout for sends and receives unless it has it already. Winsock reads 0 as
// "no timeout", so VISA's immediate timeout (0) is served by a poll before the call instead.
int ApplyTimeout(Channel* c, DWORD timeout)
{
    if (c->appliedTimeout == timeout) return 0;
    const DWORD value = timeout == kInfinite ? 0 : std::max<DWORD>(timeout, 1);
    if (setsockopt(SocketOf(c), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&value), sizeof value) != 0 ||
        setsockopt(SocketOf(c), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&value), sizeof value) != 0)
        return WSAGetLastError();
    c->appliedTimeout = timeout;
    return 0;
}

HRESULT TcpSend(Channel* c, const BYTE* data, size_t size, DWORD timeout)
{
    if (int err = ApplyTimeout(c, timeout)) return FromSystemError(err, kNoInterface, "Write");
    size_t done = 0;
    while (done < size) {
        int n = send(SocketOf(c), reinterpret_cast<const char*>(data + done), static_cast<int>(std::min<size_t>(size - done, 1 << 20)), 0);
        if (n <= 0) return FromSystemError(WSAGetLastError(), kNoInterface, "Write");
        done += static_cast<size_t>(n);
    }
    return S_OK;
}

HRESULT TcpReceive(Channel* c, BYTE* data, size_t size, DWORD timeout, size_t* got)
{
    *got = 0;
    if (timeout == 0) {
        if (int err = WaitSocket(SocketOf(c), false, 0)) return FromSystemError(err, kNoInterface, "Read");
    } else if (int err = ApplyTimeout(c, timeout)) {
        return FromSystemError(err, kNoInterface, "Read");
    }
    int n = recv(SocketOf(c), reinterpret_cast<char*>(data), static_cast<int>(std::min<size_t>(size, 1 << 20)), 0);
    if (n > 0) {
        *got = static_cast<size_t>(n);
        return S_OK;
    }
    if (n == 0) return S_FALSE;
    return FromSystemError(WSAGetLastError(), kNoInterface, "Read");
}

bool TcpPending(Channel* c)
{
    u_long available = 0;
    return ioctlsocket(SocketOf(c), FIONREAD, &available) == 0 && available > 0;
}

void TcpDiscardInput(Channel* c)
{
    char sink[4096];
    u_long available = 0;
    while (ioctlsocket(SocketOf(c), FIONREAD, &available) == 0 && available > 0 &&
           recv(SocketOf(c), sink, static_cast<int>(std::min<u_long>(available, sizeof sink)), 0) > 0) {
    }
}

HRESULT TcpConfigure(Channel*, const SerialSettings&) { return S_OK; }

// ---- serial port ------------------------------------------------------------------------------

HANDLE HandleOf(const Channel* c) { return reinterpret_cast<HANDLE>(c->handle); }

// The port's timeouts for the next transfer, both ways: a read returns as soon as one byte is
// there or after the total timeout; a write gives up after the same total.
HRESULT SetReadTimeout(HANDLE h, DWORD timeout)
{
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = MAXDWORD;
    t.ReadTotalTimeoutConstant = timeout == kInfinite ? MAXDWORD - 1 : std::max<DWORD>(timeout, 1);
    t.WriteTotalTimeoutConstant = timeout == kInfinite ? 0 : std::max<DWORD>(timeout, 1);
    return SetCommTimeouts(h, &t) ? S_OK : FromSystemError(GetLastError(), kNoInterface, "Serial timeouts");
}

HRESULT SerialConfigure(Channel* c, const SerialSettings& s)
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(HandleOf(c), &dcb)) return FromSystemError(GetLastError(), kNoInterface, "Serial settings");
    dcb.BaudRate = static_cast<DWORD>(s.baud);
    dcb.ByteSize = static_cast<BYTE>(s.dataBits);
    dcb.fParity = s.parity != 0;
    dcb.Parity = static_cast<BYTE>(s.parity);
    dcb.StopBits = s.stopBits == 20 ? TWOSTOPBITS : s.stopBits == 15 ? ONE5STOPBITS : ONESTOPBIT;
    dcb.fOutxCtsFlow = (s.flowControl & 2) != 0;
    dcb.fRtsControl = (s.flowControl & 2) ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.fOutxDsrFlow = (s.flowControl & 4) != 0;
    dcb.fDtrControl = (s.flowControl & 4) ? DTR_CONTROL_HANDSHAKE : DTR_CONTROL_ENABLE;
    dcb.fOutX = dcb.fInX = (s.flowControl & 1) != 0;
    dcb.fBinary = TRUE;
    if (!SetCommState(HandleOf(c), &dcb)) return FromSystemError(GetLastError(), kNoInterface, "Serial settings");
    return S_OK;
}

HRESULT SerialOpen(const ResourceAddress& address, DWORD, Channel* out)
{
    std::wstring path = L"\\\\.\\COM" + std::to_wstring(address.board);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FromSystemError(GetLastError(), kNoInterface, ("Cannot open " + address.canonical).c_str());
    out->handle = reinterpret_cast<uintptr_t>(h);
    out->open = true;
    HRESULT hr = SerialConfigure(out, SerialSettings{});
    if (FAILED(hr)) {
        CloseHandle(h);
        out->open = false;
    }
    return hr;
}

void SerialClose(Channel* c)
{
    if (!c->open) return;
    CloseHandle(HandleOf(c));
    c->open = false;
}

HRESULT SerialSend(Channel* c, const BYTE* data, size_t size, DWORD timeout)
{
    HRESULT hr = SetReadTimeout(HandleOf(c), timeout);
    if (FAILED(hr)) return hr;
    DWORD written = 0;
    if (!WriteFile(HandleOf(c), data, static_cast<DWORD>(size), &written, nullptr))
        return FromSystemError(GetLastError(), kNoInterface, "Write");
    if (written != size) return Fail(kErrorTimeout, kNoInterface, "Write: timed out after %lu of %zu bytes.", written, size);
    return S_OK;
}

HRESULT SerialReceive(Channel* c, BYTE* data, size_t size, DWORD timeout, size_t* got)
{
    *got = 0;
    HRESULT hr = SetReadTimeout(HandleOf(c), timeout);
    if (FAILED(hr)) return hr;
    // The first byte alone, then what else has arrived: not every port driver honours the timeouts
    // that end a read at its first byte (wine's waits out the whole timeout), but a read of one byte
    // ends when that byte comes everywhere.
    DWORD n = 0;
    if (!ReadFile(HandleOf(c), data, 1, &n, nullptr)) return FromSystemError(GetLastError(), kNoInterface, "Read");
    if (n == 0) return FromSystemError(WAIT_TIMEOUT, kNoInterface, "Read");
    COMSTAT stat{};
    DWORD errors = 0;
    const size_t room = std::min<size_t>(size, 1 << 20) - 1;
    if (room > 0 && ClearCommError(HandleOf(c), &errors, &stat) && stat.cbInQue > 0) {
        DWORD more = 0;
        if (!ReadFile(HandleOf(c), data + 1, static_cast<DWORD>(std::min<size_t>(room, stat.cbInQue)), &more, nullptr))
            return FromSystemError(GetLastError(), kNoInterface, "Read");
        n += more;
    }
    *got = n;
    return S_OK;
}

bool SerialPending(Channel* c)
{
    COMSTAT stat{};
    DWORD errors = 0;
    return ClearCommError(HandleOf(c), &errors, &stat) && stat.cbInQue > 0;
}

void SerialDiscardInput(Channel* c) { PurgeComm(HandleOf(c), PURGE_RXCLEAR | PURGE_RXABORT); }

const TransportOps kTcpSocket = {
    .name = "TCPIP SOCKET",
    .kind = ResourceKind::Socket,
    .open = TcpOpen,
    .close = TcpClose,
    .send = TcpSend,
    .receive = TcpReceive,
    .pending = TcpPending,
    .discardInput = TcpDiscardInput,
    .configure = TcpConfigure,
};

const TransportOps kSerialPort = {
    .name = "ASRL INSTR",
    .kind = ResourceKind::Serial,
    .open = SerialOpen,
    .close = SerialClose,
    .send = SerialSend,
    .receive = SerialReceive,
    .pending = SerialPending,
    .discardInput = SerialDiscardInput,
    .configure = SerialConfigure,
};

} // namespace

const TransportOps& TransportFor(ResourceKind kind)
{
    return kind == ResourceKind::Serial ? kSerialPort : kTcpSocket;
}

} // namespace zk::visa
