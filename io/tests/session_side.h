// The session as a buffer under test sees it: a clock the test moves itself, an I/O timeout of 2000 ms
// unless the test sets another, and the drops asked for before a caller's line ends, counted.
#pragma once
#include "io/instr_buffer.h"

namespace zk::test {

struct TestSessionSide final : ISessionSide {
    Millis now = 1000;
    long timeout = 2000;
    Millis NowMs() noexcept override { return now; }
    long ReadTimeoutMs() noexcept override { return timeout; }
    int drops = 0;
    void DropArrivedBeforeCallerLineEnds() noexcept override { ++drops; }
};

} // namespace zk::test
