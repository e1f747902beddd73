// The session's clock: milliseconds from some start, never going back. Every wait and deadline of the
// session reads it, so that a test can run the session in virtual time, moving the clock itself as
// its simulated device "waits" (no real sleeping).
#pragma once

namespace zk {

using Millis = unsigned long long;

class IClock {
public:
    [[nodiscard]] virtual Millis NowMs() noexcept = 0;

protected:
    ~IClock() = default;
};

// The machine's tick count.
[[nodiscard]] IClock& SystemClock() noexcept;

// The milliseconds from now until a deadline, 0 once it has passed.
[[nodiscard]] long MsUntil(Millis now, Millis deadline) noexcept;

} // namespace zk
