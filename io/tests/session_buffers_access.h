// What the session's write buffer and the byte array it hands to VISA-COM still hold after a call,
// read by tests that check that nothing of a command stays behind.
#pragma once
#include "io/visacom_session.h"
#include <string>

namespace zk {

class SessionBuffersTestAccess {
public:
    // The write buffer's whole storage (its room for the terminator included); empty without a buffer.
    static std::string WriteStorage(CVisaComSession& session)
    {
        const CInstrBuffer* buffer = session.Buffer();
        if (!buffer || !buffer->writeStorage_) return {};
        const size_t size = static_cast<size_t>(buffer->writeCapacity_) + buffer->writeTerminator_.size();
        return std::string(reinterpret_cast<const char*>(buffer->writeStorage_.get()), size);
    }

    // The whole kept write array; empty before the first write.
    static std::string WriteArray(CVisaComSession& session)
    {
        SAFEARRAY* array = session.writeArray_.get();
        void* bytes = nullptr;
        if (!array || FAILED(SafeArrayAccessData(array, &bytes))) return {};
        std::string copy(static_cast<const char*>(bytes), array->rgsabound[0].cElements);
        SafeArrayUnaccessData(array);
        return copy;
    }
};

} // namespace zk
