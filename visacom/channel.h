// The transports beneath a session, as tables of operations chosen by the resource kind: a raw TCP
// socket through Winsock and a serial port through the Win32 communications API. The session owns
// the framing (termination character, count, END); a transport only moves bytes with a deadline.
#pragma once
#include "visacom/resource_name.h"
#include <windows.h>
#include <cstddef>
#include <cstdint>

namespace zk::visa {

struct Channel {
    uintptr_t handle = 0;  // SOCKET or HANDLE
    bool open = false;
    DWORD appliedTimeout = 0xFFFFFFFE;  // the timeout last given to the system (none yet)
};

// Line settings of a serial port, kept by the session and applied as a whole.
struct SerialSettings {
    long baud = 9600;
    short dataBits = 8;
    int parity = 0;       // SerialParity
    int stopBits = 10;    // SerialStopBits
    int flowControl = 0;  // SerialFlowControl
};

// Timeouts are milliseconds; kInfinite waits for ever. Every operation returns a layer status and
// leaves a COM error description for its failures (iid names the interface being called).
inline constexpr DWORD kInfinite = 0xFFFFFFFF;

struct TransportOps {
    const char* name;
    ResourceKind kind;
    HRESULT (*open)(const ResourceAddress& address, DWORD timeout, Channel* out);
    void (*close)(Channel* channel);
    // Sends all bytes or fails; a partial send is a failure, never a success.
    HRESULT (*send)(Channel* channel, const BYTE* data, size_t size, DWORD timeout);
    // Receives at least one byte, at most size. S_FALSE with *got 0: the device closed the link.
    HRESULT (*receive)(Channel* channel, BYTE* data, size_t size, DWORD timeout, size_t* got);
    // Whether bytes are waiting to be received right now (no wait).
    bool (*pending)(Channel* channel);
    // Drops whatever input the system holds for the channel.
    void (*discardInput)(Channel* channel);
    HRESULT (*configure)(Channel* channel, const SerialSettings& settings);
};

const TransportOps& TransportFor(ResourceKind kind);

} // namespace zk::visa
