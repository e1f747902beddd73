// The session's time as a buffer under test sees it: a clock the test moves itself, and an I/O timeout
// of 2000 ms unless the test sets another.
#pragma once
#include "io/instr_buffer.h"

namespace zk::test {

struct TestSessionTime final : ISessionTime {
    Millis now = 1000;
    long timeout = 2000;
    Millis NowMs() noexcept override { return now; }
    long ReadTimeoutMs() noexcept override { return timeout; }
};

} // namespace zk::test
