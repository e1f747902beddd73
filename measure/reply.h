// What the measurement hooks do with a reply they could not take.
#pragma once
#include "contracts/message_ids.h"
#include "io/io_session.h"

namespace zk {

// A reply that does not parse is dropped to its end: left in the read buffer, its rest would be read
// by the next exchange, whose own reply would then answer the exchange after it, a plausible value
// for the wrong query. Passes the HRESULT on.
inline HRESULT DropBadReply(IIoSession& io, HRESULT hr)
{
    if (hr == E_UNEXPECTED || hr == MessageHResult(MSG_UNEXPECTED_RESPONSE)) (void)io.FlushRead(kKeepTimeout);
    return hr;
}

} // namespace zk
