#include "io/clock.h"
#include <windows.h>
#include <algorithm>
#include <climits>

namespace zk {

namespace {

class TickClock final : public IClock {
public:
    Millis NowMs() noexcept override { return GetTickCount64(); }
};

} // namespace

IClock& SystemClock() noexcept
{
    static TickClock clock;
    return clock;
}

long MsUntil(Millis now, Millis deadline) noexcept
{
    return now >= deadline ? 0 : static_cast<long>(std::min<Millis>(deadline - now, LONG_MAX));
}

} // namespace zk
