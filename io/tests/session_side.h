// The session as a buffer under test sees it: a clock the test moves itself, an I/O timeout of 2000 ms
// unless the test sets another, the drops asked for before a caller's line ends, counted, and the
// timeouts described by a read's whole time, kept.
#pragma once
#include "io/instr_buffer.h"
#include <vector>

namespace zk::test {

struct TestSessionSide final : ISessionSide {
    Millis now = 1000;
    long timeout = 2000;
    Millis NowMs() noexcept override { return now; }
    long ReadTimeoutMs() noexcept override { return timeout; }
    int drops = 0;
    void DropArrivedBeforeCallerLineEnds() noexcept override { ++drops; }
    std::vector<long> redescribed;
    HRESULT RedescribeTimeout(HRESULT hr, long wholeMs) noexcept override
    {
        redescribed.push_back(wholeMs);
        return hr;
    }
};

} // namespace zk::test
