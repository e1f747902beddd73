// The figures the README's "Replies" promises, which the tests compare times with: never the rules'
// own constants, so that a constant changed in io/reply_state.h fails a test rather than moving it.
#pragma once

namespace zk::test {

// The link quiet this long behind a line shows what the line was: the settle behind a recovery's
// answer, Initialize's answer, an identity line alone, another instrument's line in a recovery's place.
inline constexpr long kReadmeQuietMs = 50;
// One attempt to get back in step takes at most this many I/O timeouts.
inline constexpr long kReadmeAttemptTimeouts = 3;
// An instrument that never pauses is listened to this much longer before a call goes on.
inline constexpr long kReadmeKeepsTalkingMs = 10000;

} // namespace zk::test
