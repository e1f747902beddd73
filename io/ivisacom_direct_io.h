// The VISA-COM session's direct face: the raw VISA-COM pointers, and the caller's direct reads and
// writes beside the driver's buffers. IIoSession::DirectIo hands it out. It stands apart from
// io/visacom_session.h so that code that only uses this face (the system interface's direct I/O) is not
// rebuilt for an edit of the session's implementation or of its reply rules.
#pragma once
#include "VisaComLite.h"

namespace zk {

class IVisaComDirectIo {
public:
    // Each getter hands out a reference of its own (null when the field is).
    [[nodiscard]] virtual HRESULT GetIVisaSessionPointer(IVisaSession** ppVisaSession) = 0;
    [[nodiscard]] virtual HRESULT GetIFormattedIO488Pointer(IFormattedIO488** ppFormatted) = 0;  // S_FALSE when null
    [[nodiscard]] virtual HRESULT GetIMessagePointer(IMessage** ppMessage) = 0;
    [[nodiscard]] virtual HRESULT GetIAsyncMessagePointer(IAsyncMessage** ppAsyncMessage) = 0;
    [[nodiscard]] virtual HRESULT GetIRegisterPointer(IRegister** ppRegister) = 0;
    [[nodiscard]] virtual HRESULT GetISharedRegisterPointer(ISharedRegister** ppSharedRegister) = 0;
    [[nodiscard]] virtual HRESULT GetIEventManagerPointer(IEventManager** ppEventManager) = 0;
    // The direct reads take whole messages, as they are, that answer the caller's oldest line; any
    // other message the reply state knows for no answer of the caller's (an identity line the line did
    // not ask for, the rest of an answer an earlier read gave up on) is dropped and the next read in its
    // place, all within one I/O timeout (io/reply_state.h).
    [[nodiscard]] virtual HRESULT ReadBytes(SAFEARRAY** ppsaData) = 0;
    [[nodiscard]] virtual HRESULT ReadString(BSTR* pbstrData) = 0;
    [[nodiscard]] virtual HRESULT WriteBytes(SAFEARRAY** ppsaData, LONGLONG* pcbActual) = 0;
    [[nodiscard]] virtual HRESULT WriteString(BSTR bstrData) = 0;
protected:
    ~IVisaComDirectIo() = default;
};

} // namespace zk
