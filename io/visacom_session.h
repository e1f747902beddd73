// The driver's instrument session over VISA-COM. CVisaComSession opens a VISA resource through the
// VISA-COM global resource manager and does everything that touches the device over the VISA-COM
// objects of that resource; the formatted and typed operations come from CIoSession and reach the
// device through the instrument buffer, which reads and writes through this class's ILowLevelIo.
//
// Faces (all implemented by the one object, which the driver object owns and which is not
// reference-counted): IVisaIoSession (protocol, attributes), IVisaLowLevelIo (asynchronous I/O,
// trigger), IVisaSessionInfo (resource and interface information), IVisaMemoryIo (register and
// memory access), IVisaComDirectIo (the raw VISA-COM pointers and direct reads and writes, in
// io/ivisacom_direct_io.h) and IVisaComEventManager (VISA events).
//
// The session's own codes stand for VISA values (interface types, I/O and trigger protocols, lock
// modes, address spaces, data widths, event types and mechanisms); the tables in
// visacom_session.cpp convert them, and a code outside a table is refused before VISA-COM is called.
//
// No locks: callers serialise (the member frame holds the driver object's lock).
#pragma once
#include "io/io_session.h"
#include "io/ivisacom_direct_io.h"
#include "VisaComLite.h"
#include "base/resource.h"

namespace zk {

// Interface type codes: 0 GPIB, 1 VXI, 2 GPIB-VXI, 3 serial, 4 PXI, 5 TCP/IP, 6 USB, 8 other.
using VisaInterfaceType = long;
inline constexpr VisaInterfaceType kVisaIntfSerial = 3;
inline constexpr VisaInterfaceType kVisaIntfTcpip = 5;
inline constexpr VisaInterfaceType kVisaIntfOther = 8;
using VisaIoProtocol = long;       // 0..4: normal, fast data channel, HS488, 488.2 strings, USBTMC vendor
using VisaTriggerProtocol = long;  // 0..3: default, on, off, sync
using VisaAccessMode = long;       // 0 exclusive, 1 shared
using VisaAddressSpace = long;     // 0..3 A16..A64, 4 PXI configuration, 5..10 PXI BAR0..5, 11 PXI allocated
using VisaDataWidth = long;        // 0 8-bit, 1 16-bit, 2 32-bit
using VisaEventType = long;        // 0..15, 3 refused
using VisaEventMechanism = long;   // 0 queue, 1 handler, 2 suspended handler, 3 all

class IVisaIoSession : public virtual IIoSession {
public:
    [[nodiscard]] virtual HRESULT SetProtocol(VisaIoProtocol protocol) = 0;
    [[nodiscard]] virtual HRESULT GetProtocol(VisaIoProtocol* peProtocol) = 0;
    [[nodiscard]] virtual HRESULT SetAttribute(long id, const CStrA& value) = 0;
    [[nodiscard]] virtual HRESULT SetAttribute(long id, bool value) = 0;
    [[nodiscard]] virtual HRESULT SetAttribute(long id, ULONGLONG value) = 0;
    [[nodiscard]] virtual HRESULT SetAttribute(long id, ULONG value) = 0;
    [[nodiscard]] virtual HRESULT SetAttribute(long id, USHORT value) = 0;
    [[nodiscard]] virtual HRESULT SetAttribute(long id, BYTE value) = 0;
    [[nodiscard]] virtual HRESULT GetAttribute(long id, CStrA& value) = 0;
    [[nodiscard]] virtual HRESULT GetAttribute(long id, bool* pbValue) = 0;
    [[nodiscard]] virtual HRESULT GetAttribute(long id, ULONGLONG* pullValue) = 0;
    [[nodiscard]] virtual HRESULT GetAttribute(long id, ULONG* pulValue) = 0;
    [[nodiscard]] virtual HRESULT GetAttribute(long id, USHORT* pusValue) = 0;
    [[nodiscard]] virtual HRESULT GetAttribute(long id, BYTE* puchValue) = 0;
protected:
    ~IVisaIoSession() override = default;
};

class IVisaLowLevelIo : public virtual ILowLevelIo {
public:
    [[nodiscard]] virtual HRESULT ReadAsync(BYTE* pBuf, long count, long* jobId) = 0;
    [[nodiscard]] virtual HRESULT WriteAsync(SAFEARRAY** ppsaBuf, long count, long* jobId) = 0;
    [[nodiscard]] virtual HRESULT WriteAsync(const BYTE* pBuf, long count, long* jobId) = 0;
    [[nodiscard]] virtual HRESULT AssertTrigger(VisaTriggerProtocol protocol) = 0;
protected:
    ~IVisaLowLevelIo() = default;
};

class IVisaSessionInfo {
public:
    [[nodiscard]] virtual HRESULT GetResourceName(CStrA& name) = 0;
    [[nodiscard]] virtual HRESULT GetInterfaceInstanceName(CStrA& name) = 0;
    [[nodiscard]] virtual HRESULT GetInterfaceType(VisaInterfaceType* peType) = 0;
    [[nodiscard]] virtual HRESULT GetInterfaceNumber(USHORT* pusNumber) = 0;
    [[nodiscard]] virtual HRESULT GetSessionClass(CStrA& sessionClass) = 0;
    [[nodiscard]] virtual HRESULT GetManufacturerName(CStrA& name) = 0;
    [[nodiscard]] virtual HRESULT GetManufacturerId(USHORT* pusId) = 0;
protected:
    ~IVisaSessionInfo() = default;
};

// The element types of the block moves, in interface order: 8, 16, 32 and 64 bits.
#define ZK_VISA_MOVE_WIDTHS(X) X(8, BYTE, VT_UI1) X(16, USHORT, VT_UI2) X(32, ULONG, VT_UI4) X(64, ULONGLONG, VT_UI8)

class IVisaMemoryIo {
public:
    [[nodiscard]] virtual HRESULT In8(VisaAddressSpace space, ULONGLONG offset, BYTE* puVal) = 0;
    [[nodiscard]] virtual HRESULT In16(VisaAddressSpace space, ULONGLONG offset, USHORT* psVal) = 0;
    [[nodiscard]] virtual HRESULT In32(VisaAddressSpace space, ULONGLONG offset, ULONG* plVal) = 0;
    [[nodiscard]] virtual HRESULT In64(VisaAddressSpace space, ULONGLONG offset, ULONGLONG* pllVal) = 0;
    [[nodiscard]] virtual HRESULT Out8(VisaAddressSpace space, ULONGLONG offset, BYTE value) = 0;
    [[nodiscard]] virtual HRESULT Out16(VisaAddressSpace space, ULONGLONG offset, USHORT value) = 0;
    [[nodiscard]] virtual HRESULT Out32(VisaAddressSpace space, ULONGLONG offset, ULONG value) = 0;
    [[nodiscard]] virtual HRESULT Out64(VisaAddressSpace space, ULONGLONG offset, ULONGLONG value) = 0;
    // Each block move in three forms: a safe-array owner whose array is replaced (MoveIn) or used
    // (MoveOut), a bare safe array, and a caller buffer of count elements.
#define ZK_VISA_DECLARE_MOVES(bits, T, vt)                                                                    \
    virtual HRESULT MoveIn##bits(VisaAddressSpace space, ULONGLONG offset, long count, UniqueSafeArray& array) = 0; \
    virtual HRESULT MoveIn##bits(VisaAddressSpace space, ULONGLONG offset, long count, SAFEARRAY** ppsaBuf) = 0; \
    virtual HRESULT MoveIn##bits(VisaAddressSpace space, ULONGLONG offset, long count, T* pBuf) = 0;            \
    virtual HRESULT MoveOut##bits(VisaAddressSpace space, ULONGLONG offset, long count, UniqueSafeArray& array) = 0; \
    virtual HRESULT MoveOut##bits(VisaAddressSpace space, ULONGLONG offset, long count, SAFEARRAY* psaBuf) = 0; \
    virtual HRESULT MoveOut##bits(VisaAddressSpace space, ULONGLONG offset, long count, const T* pBuf) = 0;
    ZK_VISA_MOVE_WIDTHS(ZK_VISA_DECLARE_MOVES)
#undef ZK_VISA_DECLARE_MOVES
    [[nodiscard]] virtual HRESULT Move(VisaAddressSpace srcSpace, ULONGLONG srcOffset, VisaDataWidth srcWidth,
                         VisaAddressSpace destSpace, ULONGLONG destOffset, VisaDataWidth destWidth, long count) = 0;
    [[nodiscard]] virtual HRESULT MoveAsync(VisaAddressSpace srcSpace, ULONGLONG srcOffset, VisaDataWidth srcWidth,
                              VisaAddressSpace destSpace, ULONGLONG destOffset, VisaDataWidth destWidth, long count,
                              long* jobId) = 0;
    [[nodiscard]] virtual HRESULT SetSourceBigEndian(bool bigEndian) = 0;
    [[nodiscard]] virtual HRESULT GetSourceBigEndian(bool* pbBigEndian) = 0;
    [[nodiscard]] virtual HRESULT SetDestinationBigEndian(bool bigEndian) = 0;
    [[nodiscard]] virtual HRESULT GetDestinationBigEndian(bool* pbBigEndian) = 0;
    [[nodiscard]] virtual HRESULT SetSourceIncrement(long increment) = 0;
    [[nodiscard]] virtual HRESULT GetSourceIncrement(long* plIncrement) = 0;
    [[nodiscard]] virtual HRESULT SetDestinationIncrement(long increment) = 0;
    [[nodiscard]] virtual HRESULT GetDestinationIncrement(long* plIncrement) = 0;
    [[nodiscard]] virtual HRESULT AllocateMemory(ULONGLONG size, ULONGLONG* pullOffset) = 0;
    [[nodiscard]] virtual HRESULT FreeMemory(ULONGLONG offset) = 0;
protected:
    ~IVisaMemoryIo() = default;
};

class IVisaComLowLevelIo : public virtual IVisaLowLevelIo {
protected:
    ~IVisaComLowLevelIo() = default;
};
class IVisaComSessionInfo : public virtual IVisaSessionInfo {
protected:
    ~IVisaComSessionInfo() = default;
};
class IVisaComMemoryIo : public virtual IVisaMemoryIo {
protected:
    ~IVisaComMemoryIo() = default;
};

class IVisaComEventManager {
public:
    [[nodiscard]] virtual HRESULT SetMaximumQueueLength(long length) = 0;
    [[nodiscard]] virtual HRESULT GetMaximumQueueLength(long* plLength) = 0;
    [[nodiscard]] virtual HRESULT EnableEvent(VisaEventType type, VisaEventMechanism mechanism, long customType) = 0;
    [[nodiscard]] virtual HRESULT DisableEvent(VisaEventType type, VisaEventMechanism mechanism, long customType) = 0;
    [[nodiscard]] virtual HRESULT DiscardEvents(VisaEventType type, VisaEventMechanism mechanism, long customType) = 0;
    [[nodiscard]] virtual HRESULT InstallHandler(VisaEventType type, IEventHandler* handler, long userHandle, long customType) = 0;
    [[nodiscard]] virtual HRESULT UninstallHandler(VisaEventType type, long userHandle, long customType) = 0;
    [[nodiscard]] virtual HRESULT WaitOnEvent(long timeout, VisaEventType type, long customType, IEvent** ppEvent) = 0;
protected:
    ~IVisaComEventManager() = default;
};

class IVisaComSession : public virtual IVisaIoSession {
public:
    // The session's own faces; no reference is counted (the session lives as long as its owner).
    virtual IVisaComLowLevelIo* GetLowLevelIo() = 0;
    virtual IVisaComSessionInfo* GetSessionInfo() = 0;
    virtual IVisaComMemoryIo* GetMemoryIo() = 0;
    virtual IVisaComDirectIo* GetDirectIo() = 0;
    virtual IVisaComEventManager* GetEventManager() = 0;
protected:
    ~IVisaComSession() override = default;
};

// The abstract VISA session: the set-up every serial and raw-socket resource gets after its open.
class CVisaSession : public virtual CIoSession, public virtual IVisaIoSession, public virtual IVisaLowLevelIo,
                     public virtual IVisaSessionInfo, public virtual IVisaMemoryIo {
public:
    [[nodiscard]] HRESULT ConfigureForInterface() override;
};

class CVisaComSession final : public CVisaSession, public IVisaComSession, public IVisaComLowLevelIo,
                              public IVisaComSessionInfo, public IVisaComMemoryIo, public IVisaComEventManager,
                              public IVisaComDirectIo {
public:
    CVisaComSession() = default;
    // An owner that forgets to close still gets the VISA-COM session closed and every interface
    // released: nothing of an open resource outlives its session object.
    ~CVisaComSession() override;

    // IIoSession (device side)
    [[nodiscard]] HRESULT Initialize(const CStrA& resourceDescriptor, IInstrErrorPoller* poller, IErrorReporter* reporter,
                       IEnumFormatter* formatter) override;
    [[nodiscard]] HRESULT Close() override;
    [[nodiscard]] HRESULT Clear() override;
    [[nodiscard]] HRESULT SetTimeout(long timeout) override;
    [[nodiscard]] HRESULT GetTimeout(long* plTimeout) override;
    [[nodiscard]] HRESULT SetTerminationCharacter(char c) override;
    [[nodiscard]] HRESULT GetTerminationCharacter(char* pcTermChar) override;
    [[nodiscard]] HRESULT SetTerminationCharacterEnabled(bool enabled) override;
    [[nodiscard]] HRESULT GetTerminationCharacterEnabled(bool* pbEnabled) override;
    [[nodiscard]] HRESULT Lock(long accessMode, long timeout, const CStrA& requestedKey, CStrA& accessKey) override;
    [[nodiscard]] HRESULT Unlock() override;

    // ILowLevelIo (the polled forms are CIoSession's)
    [[nodiscard]] HRESULT SetSendEndEnabled(bool enabled) override;
    [[nodiscard]] HRESULT GetSendEndEnabled(bool* pbEnabled) override;
    [[nodiscard]] HRESULT LowLevelReadNoPoll(SAFEARRAY** ppsaBuf, long count, long timeout) override;
    [[nodiscard]] HRESULT LowLevelReadNoPoll(BYTE* pBuf, long count, long* actual, long timeout) override;
    [[nodiscard]] HRESULT LowLevelReadStringNoPoll(BSTR* pbstrBuf, long count, long timeout) override;
    [[nodiscard]] HRESULT LowLevelReadStringNoPoll(CStrA& buf, long count, long timeout) override;
    // VISA-COM describes a timeout by the wait that ran out; a read that skipped messages waited longer.
    [[nodiscard]] HRESULT RedescribeTimeout(HRESULT hr, long wholeMs) noexcept override;
    [[nodiscard]] HRESULT LowLevelWriteNoPoll(SAFEARRAY* psaBuf, long count, long* actual, long timeout) override;
    [[nodiscard]] HRESULT LowLevelWriteNoPoll(const BYTE* pBuf, long count, long* actual, long timeout) override;
    [[nodiscard]] HRESULT LowLevelWriteStringNoPoll(BSTR bstrBuf, long* actual, long timeout) override;
    [[nodiscard]] HRESULT LowLevelWriteStringNoPoll(const CStrA& buf, long* actual, long timeout) override;
    using CIoSession::LowLevelRead;
    using CIoSession::LowLevelReadString;
    using CIoSession::LowLevelWrite;
    using CIoSession::LowLevelWriteString;

    // IVisaIoSession
    [[nodiscard]] HRESULT SetProtocol(VisaIoProtocol protocol) override;
    [[nodiscard]] HRESULT GetProtocol(VisaIoProtocol* peProtocol) override;
    [[nodiscard]] HRESULT SetAttribute(long id, const CStrA& value) override;
    [[nodiscard]] HRESULT SetAttribute(long id, bool value) override;
    [[nodiscard]] HRESULT SetAttribute(long id, ULONGLONG value) override;
    [[nodiscard]] HRESULT SetAttribute(long id, ULONG value) override;
    [[nodiscard]] HRESULT SetAttribute(long id, USHORT value) override;
    [[nodiscard]] HRESULT SetAttribute(long id, BYTE value) override;
    [[nodiscard]] HRESULT GetAttribute(long id, CStrA& value) override;
    [[nodiscard]] HRESULT GetAttribute(long id, bool* pbValue) override;
    [[nodiscard]] HRESULT GetAttribute(long id, ULONGLONG* pullValue) override;
    [[nodiscard]] HRESULT GetAttribute(long id, ULONG* pulValue) override;
    [[nodiscard]] HRESULT GetAttribute(long id, USHORT* pusValue) override;
    [[nodiscard]] HRESULT GetAttribute(long id, BYTE* puchValue) override;

    // IVisaLowLevelIo
    [[nodiscard]] HRESULT ReadAsync(BYTE* pBuf, long count, long* jobId) override;
    [[nodiscard]] HRESULT WriteAsync(SAFEARRAY** ppsaBuf, long count, long* jobId) override;
    [[nodiscard]] HRESULT WriteAsync(const BYTE* pBuf, long count, long* jobId) override;
    [[nodiscard]] HRESULT AssertTrigger(VisaTriggerProtocol protocol) override;

    // IVisaSessionInfo
    [[nodiscard]] HRESULT GetResourceName(CStrA& name) override;
    [[nodiscard]] HRESULT GetInterfaceInstanceName(CStrA& name) override;
    [[nodiscard]] HRESULT GetInterfaceType(VisaInterfaceType* peType) override;
    [[nodiscard]] HRESULT GetInterfaceNumber(USHORT* pusNumber) override;
    [[nodiscard]] HRESULT GetSessionClass(CStrA& sessionClass) override;
    [[nodiscard]] HRESULT GetManufacturerName(CStrA& name) override;
    [[nodiscard]] HRESULT GetManufacturerId(USHORT* pusId) override;

    // IVisaMemoryIo
    [[nodiscard]] HRESULT In8(VisaAddressSpace space, ULONGLONG offset, BYTE* puVal) override;
    [[nodiscard]] HRESULT In16(VisaAddressSpace space, ULONGLONG offset, USHORT* psVal) override;
    [[nodiscard]] HRESULT In32(VisaAddressSpace space, ULONGLONG offset, ULONG* plVal) override;
    [[nodiscard]] HRESULT In64(VisaAddressSpace space, ULONGLONG offset, ULONGLONG* pllVal) override;
    [[nodiscard]] HRESULT Out8(VisaAddressSpace space, ULONGLONG offset, BYTE value) override;
    [[nodiscard]] HRESULT Out16(VisaAddressSpace space, ULONGLONG offset, USHORT value) override;
    [[nodiscard]] HRESULT Out32(VisaAddressSpace space, ULONGLONG offset, ULONG value) override;
    [[nodiscard]] HRESULT Out64(VisaAddressSpace space, ULONGLONG offset, ULONGLONG value) override;
#define ZK_VISA_DECLARE_MOVES(bits, T, vt)                                                                  \
    HRESULT MoveIn##bits(VisaAddressSpace space, ULONGLONG offset, long count, UniqueSafeArray& array) override; \
    HRESULT MoveIn##bits(VisaAddressSpace space, ULONGLONG offset, long count, SAFEARRAY** ppsaBuf) override; \
    HRESULT MoveIn##bits(VisaAddressSpace space, ULONGLONG offset, long count, T* pBuf) override;             \
    HRESULT MoveOut##bits(VisaAddressSpace space, ULONGLONG offset, long count, UniqueSafeArray& array) override; \
    HRESULT MoveOut##bits(VisaAddressSpace space, ULONGLONG offset, long count, SAFEARRAY* psaBuf) override; \
    HRESULT MoveOut##bits(VisaAddressSpace space, ULONGLONG offset, long count, const T* pBuf) override;
    ZK_VISA_MOVE_WIDTHS(ZK_VISA_DECLARE_MOVES)
#undef ZK_VISA_DECLARE_MOVES
    [[nodiscard]] HRESULT Move(VisaAddressSpace srcSpace, ULONGLONG srcOffset, VisaDataWidth srcWidth, VisaAddressSpace destSpace,
                 ULONGLONG destOffset, VisaDataWidth destWidth, long count) override;
    [[nodiscard]] HRESULT MoveAsync(VisaAddressSpace srcSpace, ULONGLONG srcOffset, VisaDataWidth srcWidth,
                      VisaAddressSpace destSpace, ULONGLONG destOffset, VisaDataWidth destWidth, long count,
                      long* jobId) override;
    [[nodiscard]] HRESULT SetSourceBigEndian(bool bigEndian) override;
    [[nodiscard]] HRESULT GetSourceBigEndian(bool* pbBigEndian) override;
    [[nodiscard]] HRESULT SetDestinationBigEndian(bool bigEndian) override;
    [[nodiscard]] HRESULT GetDestinationBigEndian(bool* pbBigEndian) override;
    [[nodiscard]] HRESULT SetSourceIncrement(long increment) override;
    [[nodiscard]] HRESULT GetSourceIncrement(long* plIncrement) override;
    [[nodiscard]] HRESULT SetDestinationIncrement(long increment) override;
    [[nodiscard]] HRESULT GetDestinationIncrement(long* plIncrement) override;
    [[nodiscard]] HRESULT AllocateMemory(ULONGLONG size, ULONGLONG* pullOffset) override;
    [[nodiscard]] HRESULT FreeMemory(ULONGLONG offset) override;

    // IVisaComSession
    IVisaComLowLevelIo* GetLowLevelIo() override { return this; }
    IVisaComSessionInfo* GetSessionInfo() override { return this; }
    IVisaComMemoryIo* GetMemoryIo() override { return this; }
    IVisaComDirectIo* GetDirectIo() override { return this; }
    IVisaComEventManager* GetEventManager() override { return this; }
    // IIoSession
    IVisaComDirectIo* DirectIo() noexcept override { return this; }
    [[nodiscard]] virtual HRESULT GetLastStatus(HRESULT* pStatus);

    // IVisaComDirectIo
    [[nodiscard]] HRESULT GetIVisaSessionPointer(IVisaSession** ppVisaSession) override;
    [[nodiscard]] HRESULT GetIFormattedIO488Pointer(IFormattedIO488** ppFormatted) override;
    [[nodiscard]] HRESULT GetIMessagePointer(IMessage** ppMessage) override;
    [[nodiscard]] HRESULT GetIAsyncMessagePointer(IAsyncMessage** ppAsyncMessage) override;
    [[nodiscard]] HRESULT GetIRegisterPointer(IRegister** ppRegister) override;
    [[nodiscard]] HRESULT GetISharedRegisterPointer(ISharedRegister** ppSharedRegister) override;
    [[nodiscard]] HRESULT GetIEventManagerPointer(IEventManager** ppEventManager) override;
    [[nodiscard]] HRESULT ReadBytes(SAFEARRAY** ppsaData) override;
    [[nodiscard]] HRESULT ReadString(BSTR* pbstrData) override;
    [[nodiscard]] HRESULT WriteBytes(SAFEARRAY** ppsaData, LONGLONG* pcbActual) override;
    [[nodiscard]] HRESULT WriteString(BSTR bstrData) override;
    // The buffered IIoSession reads and writes keep their names next to the direct ones.
    using CIoSession::ReadString;
    using CIoSession::WriteString;

    // IVisaComEventManager
    [[nodiscard]] HRESULT SetMaximumQueueLength(long length) override;
    [[nodiscard]] HRESULT GetMaximumQueueLength(long* plLength) override;
    [[nodiscard]] HRESULT EnableEvent(VisaEventType type, VisaEventMechanism mechanism, long customType) override;
    [[nodiscard]] HRESULT DisableEvent(VisaEventType type, VisaEventMechanism mechanism, long customType) override;
    [[nodiscard]] HRESULT DiscardEvents(VisaEventType type, VisaEventMechanism mechanism, long customType) override;
    [[nodiscard]] HRESULT InstallHandler(VisaEventType type, IEventHandler* handler, long userHandle, long customType) override;
    [[nodiscard]] HRESULT UninstallHandler(VisaEventType type, long userHandle, long customType) override;
    [[nodiscard]] HRESULT WaitOnEvent(long timeout, VisaEventType type, long customType, IEvent** ppEvent) override;

private:
    // Tests put fakes of the optional VISA-COM interfaces (register, shared memory, asynchronous
    // messages) in place: the project's own VISA-COM layer offers none of them.
    friend class VisaComSessionTestAccess;
    // Tests read what the write buffer and the write array still hold after a call.
    friend class SessionBuffersTestAccess;

    // CIoSession's device read beside the buffers: VISA-COM reads with the waits as the session's
    // timeout (0: an immediate read, which takes only what has arrived).
    [[nodiscard]] HRESULT ReadDeviceMessage(long firstMs, Millis restDeadline, size_t keep, CStrA& text,
                                            DeviceMessage* found, HRESULT* status) override;
    [[nodiscard]] HRESULT NullPointer(const char* method, const char* parameter);
    // VISA-COM's Write of count bytes of an array checked already (caller's) or made here.
    [[nodiscard]] HRESULT WriteArray(SAFEARRAY* psa, long count, long* actual, long timeout);
    [[nodiscard]] HRESULT IoError(const char* detail);
    [[nodiscard]] HRESULT CheckOpen();
    [[nodiscard]] HRESULT CheckRegister();
    [[nodiscard]] HRESULT CheckOffset(ULONGLONG offset);
    [[nodiscard]] HRESULT ConvertSpace(VisaAddressSpace space, short* visa);
    [[nodiscard]] HRESULT ConvertWidth(VisaDataWidth width, short* visa);
    [[nodiscard]] HRESULT ConvertEvent(VisaEventType type, VisaEventMechanism mechanism, bool hasMechanism,
                                       EventType* visaType, EventMechanism* visaMechanism);
    [[nodiscard]] HRESULT RegisterArgs(VisaAddressSpace space, ULONGLONG offset, short* visaSpace);
    [[nodiscard]] HRESULT Refuse64();
    [[nodiscard]] HRESULT SetAttributeVariant(long id, VARIANT& value);
    [[nodiscard]] HRESULT GetAttributeVariant(long id, VARTYPE type, const char* text, VARIANT* value);
    template <typename T, VARTYPE VT>
    [[nodiscard]] HRESULT MoveInSafeArray(const char* method, VisaAddressSpace space, ULONGLONG offset, long count, SAFEARRAY** out);
    template <typename T, VARTYPE VT>
    [[nodiscard]] HRESULT MoveInBuffer(const char* method, VisaAddressSpace space, ULONGLONG offset, long count, T* pBuf);
    template <typename T, VARTYPE VT>
    [[nodiscard]] HRESULT MoveInOwner(const char* method, VisaAddressSpace space, ULONGLONG offset, long count, UniqueSafeArray& array);
    template <typename T, VARTYPE VT>
    [[nodiscard]] HRESULT MoveOutSafeArray(const char* method, VisaAddressSpace space, ULONGLONG offset, long count, SAFEARRAY* psa);
    template <typename T, VARTYPE VT>
    [[nodiscard]] HRESULT MoveOutBuffer(const char* method, VisaAddressSpace space, ULONGLONG offset, long count, const T* pBuf);

    ComPtr<IVisaSession> session_;
    ComPtr<IFormattedIO488> formatted_;
    ComPtr<IMessage> message_;
    ComPtr<IAsyncMessage> async_;
    ComPtr<IRegister> register_;
    ComPtr<ISharedRegister> sharedRegister_;
    ComPtr<IEventManager> eventManager_;
    // The byte array the buffer's writes go out in, made once and reused: VISA-COM takes bytes only as
    // an array, and making one per command was an allocation and a free on every write. Writes
    // longer than kKeptWriteArray bytes get an array of their own, so a large block leaves no large
    // array behind. Each write zeroes what it put in the array once VISA-COM has returned.
    static constexpr long kKeptWriteArray = 64 * 1024;
    UniqueSafeArray writeArray_;
};

} // namespace zk
