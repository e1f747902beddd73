// What the reply state counts that no rule asks of it from outside, read by its tests.
#pragma once
#include "io/reply_state.h"

namespace zk {

class ReplyStateTestAccess {
public:
    // The identity and sync answers owed (the caller's lines aside).
    static long IdentitiesOwed(const ReplyState& state) noexcept { return state.queue_.Identities(); }
    // [identity-alone] Whether an identity line alone ends the next recovery at once.
    static bool IdentityEnds(const ReplyState& state) noexcept { return state.identityEnds_; }
};

} // namespace zk
