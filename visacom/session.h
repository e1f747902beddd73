// One open resource: the object behind IVisaSession, IBaseMessage, IMessage, ISerial (serial ports
// only) and IEventManager. Reads frame messages the VISA way: they end at the termination
// character when it is enabled (0x00040005), when the count fills (0x00040006), at END (S_OK) or
// with a timeout error once the session's timeout has passed.
#pragma once
#include "visacom/channel.h"
#include "visacom/resource_name.h"
#include "VisaComLite.h"
#include <string>
#include <vector>

namespace zk::visa {

// Keeps what one opened resource needs between COM calls: its address, the channel to it, the
// transfer settings and the bytes that arrived ahead of the caller's reads. It derives from
// ISerial whatever the resource is, so IsSerial has to tell the cases apart; on a socket,
// QueryInterface answers E_NOINTERFACE for ISerial. Bytes left by one read serve the next: after a
// read of 3 from "230.5\n", the following read starts at ".5\n". Closing and destroying are
// separate steps: after Close the object lives on until its last Release, but a write on it fails
// with kErrorInvObject.
class CSession final : public ISerial, public IEventManager {
public:
    // Opens the resource; on failure *out stays null and the COM error description says why.
    [[nodiscard]] static HRESULT Open(const ResourceAddress& address, AccessMode mode, long openTimeout, IVisaSession** out);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IVisaSession
    STDMETHODIMP get_ComponentVersion(BSTR* pVal) override;
    STDMETHODIMP get_HardwareInterfaceName(BSTR* pVal) override;
    STDMETHODIMP get_HardwareInterfaceNumber(short* pVal) override;
    STDMETHODIMP get_HardwareInterfaceType(short* pVal) override;
    // Reports the lock on the resource, not this session's own hold: a session without a lock
    // still sees EXCLUSIVE_LOCK while another session has one.
    STDMETHODIMP get_LockState(AccessMode* pVal) override;
    STDMETHODIMP get_ResourceClass(BSTR* pVal) override;
    STDMETHODIMP get_ResourceImplementationVersion(LONG* pVal) override;
    STDMETHODIMP get_ResourceManufacturerID(short* pVal) override;
    STDMETHODIMP get_ResourceManufacturerName(BSTR* pVal) override;
    STDMETHODIMP get_ResourceName(BSTR* pVal) override;
    STDMETHODIMP get_ResourceSpecVersion(LONG* pVal) override;
    STDMETHODIMP get_SessionType(BSTR* pVal) override;
    STDMETHODIMP get_Timeout(LONG* pVal) override;
    STDMETHODIMP put_Timeout(LONG newVal) override;
    STDMETHODIMP get_LastStatus(HRESULT* pVal) override;
    STDMETHODIMP GetAttribute(LONG attribute, VARIANT* pAttrState) override;
    STDMETHODIMP SetAttribute(LONG attribute, VARIANT attrState) override;
    STDMETHODIMP LockRsrc(AccessMode type, LONG lockTimeout, BSTR requestedKey, BSTR* accessKey) override;
    STDMETHODIMP UnlockRsrc() override;
    STDMETHODIMP Init(BSTR resourceName, AccessMode mode, LONG openTimeout, BSTR optionString) override;
    // Also gives back the locks this session holds, so a client that never called UnlockRsrc stops
    // keeping others out once it closes.
    STDMETHODIMP Close() override;

    // IBaseMessage
    STDMETHODIMP AssertTrigger(TriggerProtocol protocol) override;
    STDMETHODIMP Clear() override;
    // Sends a *STB? query and parses the answer. Text that is not a number gives kErrorIo and
    // leaves *pStatusByte as it was.
    STDMETHODIMP ReadSTB(short* pStatusByte) override;

    // IMessage
    STDMETHODIMP Read(LONG count, SAFEARRAY** pBuffer) override;
    STDMETHODIMP ReadString(LONG count, BSTR* pBuffer) override;
    // count may be smaller than the array, for a partial write; a count past its end is refused
    // with E_INVALIDARG.
    STDMETHODIMP Write(SAFEARRAY** buffer, LONG count, LONG* pRetCount) override;
    STDMETHODIMP WriteString(BSTR buffer, LONG* pRetCount) override;
    STDMETHODIMP ReadToFile(BSTR fileName, LONG count, LONG* pRetCount) override;
    STDMETHODIMP WriteFromFile(BSTR fileName, LONG count, LONG* pRetCount) override;
    STDMETHODIMP get_IOProtocol(short* pVal) override;
    STDMETHODIMP put_IOProtocol(short newVal) override;
    STDMETHODIMP get_SendEndEnabled(VARIANT_BOOL* pVal) override;
    STDMETHODIMP put_SendEndEnabled(VARIANT_BOOL newVal) override;
    STDMETHODIMP get_TerminationCharacter(BYTE* pVal) override;
    STDMETHODIMP put_TerminationCharacter(BYTE newVal) override;
    STDMETHODIMP get_TerminationCharacterEnabled(VARIANT_BOOL* pVal) override;
    STDMETHODIMP put_TerminationCharacterEnabled(VARIANT_BOOL newVal) override;

    // ISerial
    STDMETHODIMP SetBufferSize(BufferMask mask, LONG size) override;
    STDMETHODIMP Flush(BufferMask mask, VARIANT_BOOL discard) override;
    STDMETHODIMP SetBreak(short duration) override;
    STDMETHODIMP get_BytesAvailable(LONG* pVal) override;
    STDMETHODIMP get_BaudRate(LONG* pVal) override;
    STDMETHODIMP put_BaudRate(LONG newVal) override;
    STDMETHODIMP get_DataBits(short* pVal) override;
    STDMETHODIMP put_DataBits(short newVal) override;
    STDMETHODIMP get_EndIn(SerialEndConst* pVal) override;
    STDMETHODIMP put_EndIn(SerialEndConst newVal) override;
    STDMETHODIMP get_EndOut(SerialEndConst* pVal) override;
    STDMETHODIMP put_EndOut(SerialEndConst newVal) override;
    STDMETHODIMP get_FlowControl(SerialFlowControl* pVal) override;
    STDMETHODIMP put_FlowControl(SerialFlowControl newVal) override;
    STDMETHODIMP get_Parity(SerialParity* pVal) override;
    STDMETHODIMP put_Parity(SerialParity newVal) override;
    STDMETHODIMP get_StopBits(SerialStopBits* pVal) override;
    STDMETHODIMP put_StopBits(SerialStopBits newVal) override;

    // IEventManager
    STDMETHODIMP get_MaximumQueueLength(LONG* pVal) override;
    STDMETHODIMP put_MaximumQueueLength(LONG newVal) override;
    STDMETHODIMP EnableEvent(EventType type, EventMechanism mech, LONG customEventType) override;
    STDMETHODIMP DisableEvent(EventType type, EventMechanism mech, LONG customEventType) override;
    STDMETHODIMP DiscardEvents(EventType type, EventMechanism mech, LONG customEventType) override;
    STDMETHODIMP WaitOnEvent(LONG timeout, EventType type, LONG customEventType, IEvent** pEvent) override;
    STDMETHODIMP InstallHandler(EventType type, IEventHandler* handler, LONG userHandle, LONG customEventType) override;
    STDMETHODIMP UninstallHandler(EventType type, LONG userHandle, LONG customEventType) override;

private:
    // Private because a constructor cannot return an HRESULT: Open creates the object and reports
    // what went wrong.
    explicit CSession(const ResourceAddress& address);
    ~CSession();

    // Left incomplete here on purpose of scope: an array of unknown bound may be declared with an
    // incomplete element type, so the row layout can change without touching this header. It must
    // be complete where kAttributes is defined.
    struct AttributeRow;
    static const AttributeRow kAttributes[];

    bool IsSerial() const { return address_.kind == ResourceKind::Serial; }
    // A negative timeout means wait without limit: -1 gives kInfinite, while 0 stays 0 and the
    // default gives 2000.
    DWORD TimeoutMs() const { return timeout_ < 0 ? kInfinite : static_cast<DWORD>(timeout_); }
    // Meant for return statements: it stores the status and passes it on unchanged. A path that
    // returns without it leaves the status of an earlier call in lastStatus_.
    [[nodiscard]] HRESULT Done(HRESULT hr) { lastStatus_ = hr; return hr; }
    [[nodiscard]] HRESULT CheckUsable(REFIID iid);
    // Several success codes are possible, so SUCCEEDED alone does not tell why a read ended; the
    // exact value does. std::string carries its length, which lets zero bytes in a block reply
    // survive.
    [[nodiscard]] HRESULT ReadMessage(long count, bool forceTermChar, std::string* out);
    [[nodiscard]] HRESULT SendBytes(const BYTE* data, size_t size);
    [[nodiscard]] HRESULT CheckEventArgs(LONG type, LONG mech, bool allowAllMech);
    // Takes no arguments, so a new setting has to be in the members before the call.
    [[nodiscard]] HRESULT ApplySerial();

    LONG ref_ = 1;
    // Members are built in declaration order and destroyed in reverse: address_ is ready when ops_
    // and channel_ are initialised, and it outlives channel_. Keep this order.
    ResourceAddress address_;
    const TransportOps* ops_;
    Channel channel_;
    bool closed_ = false;
    long timeout_ = 2000;
    // Kept apart from termEnabled_, so the character is already set when a client merely switches
    // termination on.
    BYTE termChar_ = '\n';
    bool termEnabled_ = false;
    bool sendEnd_ = true;
    bool suppressEnd_ = false;
    short ioProtocol_ = 1;
    long maxQueue_ = 50;
    SerialSettings serial_;
    SerialEndConst endIn_ = ASRL_END_TERMCHAR;
    SerialEndConst endOut_ = ASRL_END_NONE;
    HRESULT lastStatus_ = S_OK;
    std::vector<BYTE> input_;  // received bytes not yet handed out
    size_t inputPos_ = 0;
};

} // namespace zk::visa
