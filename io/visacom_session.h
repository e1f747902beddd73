// The driver's instrument session over VISA-COM. CVisaComSession opens a VISA resource through the
// VISA-COM global resource manager and does everything that touches the device over the VISA-COM
// objects of that resource; the formatted and typed operations come from CIoSession and reach the
// device through the instrument buffer, which reads and writes through this class's ILowLevelIo.
//
// Faces (all implemented by the one object, which the driver object owns and which is not
// reference-counted): IVisaIoSession (protocol, attributes), IVisaLowLevelIo (asynchronous I/O,
// trigger), IVisaSessionInfo (resource and interface information), IVisaMemoryIo (register and
// memory access), IVisaComDirectIo (the raw VISA-COM pointers and direct reads and writes) and
// IVisaComEventManager (VISA events).
//
// The session's own codes stand for VISA values (interface types, I/O and trigger protocols, lock
// modes, address spaces, data widths, event types and mechanisms); the tables in
// visacom_session.cpp convert them, and a code outside a table is refused before VISA-COM is called.
//
// No locks: callers serialise (the member frame holds the driver object's lock).
#pragma once
#include "io/io_session.h"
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
    virtual HRESULT SetProtocol(VisaIoProtocol protocol) = 0;
    virtual HRESULT GetProtocol(VisaIoProtocol* peProtocol) = 0;
    virtual HRESULT SetAttribute(long id, const CStrA& value) = 0;
    virtual HRESULT SetAttribute(long id, bool value) = 0;
    virtual HRESULT SetAttribute(long id, ULONGLONG value) = 0;
    virtual HRESULT SetAttribute(long id, ULONG value) = 0;
    virtual HRESULT SetAttribute(long id, USHORT value) = 0;
    virtual HRESULT SetAttribute(long id, BYTE value) = 0;
    virtual HRESULT GetAttribute(long id, CStrA& value) = 0;
    virtual HRESULT GetAttribute(long id, bool* pbValue) = 0;
    virtual HRESULT GetAttribute(long id, ULONGLONG* pullValue) = 0;
    virtual HRESULT GetAttribute(long id, ULONG* pulValue) = 0;
    virtual HRESULT GetAttribute(long id, USHORT* pusValue) = 0;
    virtual HRESULT GetAttribute(long id, BYTE* puchValue) = 0;
protected:
    ~IVisaIoSession() override = default;
};

class IVisaLowLevelIo : public virtual ILowLevelIo {
public:
    virtual HRESULT ReadAsync(BYTE* pBuf, long count, long* jobId) = 0;
    virtual HRESULT WriteAsync(SAFEARRAY** ppsaBuf, long count, long* jobId) = 0;
    virtual HRESULT WriteAsync(const BYTE* pBuf, long count, long* jobId) = 0;
    virtual HRESULT AssertTrigger(VisaTriggerProtocol protocol) = 0;
protected:
    ~IVisaLowLevelIo() = default;
};

class IVisaSessionInfo {
public:
    virtual HRESULT GetResourceName(CStrA& name) = 0;
    virtual HRESULT GetInterfaceInstanceName(CStrA& name) = 0;
    virtual HRESULT GetInterfaceType(VisaInterfaceType* peType) = 0;
    virtual HRESULT GetInterfaceNumber(USHORT* pusNumber) = 0;
    virtual HRESULT GetSessionClass(CStrA& sessionClass) = 0;
    virtual HRESULT GetManufacturerName(CStrA& name) = 0;
    virtual HRESULT GetManufacturerId(USHORT* pusId) = 0;
protected:
    ~IVisaSessionInfo() = default;
};

// The element types of the block moves, in interface order: 8, 16, 32 and 64 bits.
#define ZK_VISA_MOVE_WIDTHS(X) X(8, BYTE, VT_UI1) X(16, USHORT, VT_UI2) X(32, ULONG, VT_UI4) X(64, ULONGLONG, VT_UI8)

class IVisaMemoryIo {
public:
    virtual HRESULT In8(VisaAddressSpace space, ULONGLONG offset, BYTE* puVal) = 0;
    virtual HRESULT In16(VisaAddressSpace space, ULONGLONG offset, USHORT* psVal) = 0;
    virtual HRESULT In32(VisaAddressSpace space, ULONGLONG offset, ULONG* plVal) = 0;
    virtual HRESULT In64(VisaAddressSpace space, ULONGLONG offset, ULONGLONG* pllVal) = 0;
    virtual HRESULT Out8(VisaAddressSpace space, ULONGLONG offset, BYTE value) = 0;
    virtual HRESULT Out16(VisaAddressSpace space, ULONGLONG offset, USHORT value) = 0;
    virtual HRESULT Out32(VisaAddressSpace space, ULONGLONG offset, ULONG value) = 0;
    virtual HRESULT Out64(VisaAddressSpace space, ULONGLONG offset, ULONGLONG value) = 0;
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
    virtual HRESULT Move(VisaAddressSpace srcSpace, ULONGLONG srcOffset, VisaDataWidth srcWidth,
                         VisaAddressSpace destSpace, ULONGLONG destOffset, VisaDataWidth destWidth, long count) = 0;
    virtual HRESULT MoveAsync(VisaAddressSpace srcSpace, ULONGLONG srcOffset, VisaDataWidth srcWidth,
                              VisaAddressSpace destSpace, ULONGLONG destOffset, VisaDataWidth destWidth, long count,
                              long* jobId) = 0;
    virtual HRESULT SetSourceBigEndian(bool bigEndian) = 0;
    virtual HRESULT GetSourceBigEndian(bool* pbBigEndian) = 0;
    virtual HRESULT SetDestinationBigEndian(bool bigEndian) = 0;
    virtual HRESULT GetDestinationBigEndian(bool* pbBigEndian) = 0;
    virtual HRESULT SetSourceIncrement(long increment) = 0;
    virtual HRESULT GetSourceIncrement(long* plIncrement) = 0;
    virtual HRESULT SetDestinationIncrement(long increment) = 0;
    virtual HRESULT GetDestinationIncrement(long* plIncrement) = 0;
    virtual HRESULT AllocateMemory(ULONGLONG size, ULONGLONG* pullOffset) = 0;
    virtual HRESULT FreeMemory(ULONGLONG offset) = 0;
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

class IVisaComDirectIo {
public:
    // Each getter hands out a reference of its own (null when the field is).
    virtual HRESULT GetIVisaSessionPointer(IVisaSession** ppVisaSession) = 0;
    virtual HRESULT GetIFormattedIO488Pointer(IFormattedIO488** ppFormatted) = 0;  // S_FALSE when null
    virtual HRESULT GetIMessagePointer(IMessage** ppMessage) = 0;
    virtual HRESULT GetIAsyncMessagePointer(IAsyncMessage** ppAsyncMessage) = 0;
    virtual HRESULT GetIRegisterPointer(IRegister** ppRegister) = 0;
    virtual HRESULT GetISharedRegisterPointer(ISharedRegister** ppSharedRegister) = 0;
    virtual HRESULT GetIEventManagerPointer(IEventManager** ppEventManager) = 0;
    virtual HRESULT ReadBytes(SAFEARRAY** ppsaData) = 0;
    virtual HRESULT ReadString(CStrA& data) = 0;
    virtual HRESULT ReadString(BSTR* pbstrData) = 0;
    virtual HRESULT WriteBytes(SAFEARRAY** ppsaData, LONGLONG* pcbActual) = 0;
    virtual HRESULT WriteString(const CStrA& data) = 0;
    virtual HRESULT WriteString(BSTR bstrData) = 0;
protected:
    ~IVisaComDirectIo() = default;
};

class IVisaComEventManager {
public:
    virtual HRESULT SetMaximumQueueLength(long length) = 0;
    virtual HRESULT GetMaximumQueueLength(long* plLength) = 0;
    virtual HRESULT EnableEvent(VisaEventType type, VisaEventMechanism mechanism, long customType) = 0;
    virtual HRESULT DisableEvent(VisaEventType type, VisaEventMechanism mechanism, long customType) = 0;
    virtual HRESULT DiscardEvents(VisaEventType type, VisaEventMechanism mechanism, long customType) = 0;
    virtual HRESULT InstallHandler(VisaEventType type, IEventHandler* handler, long userHandle, long customType) = 0;
    virtual HRESULT UninstallHandler(VisaEventType type, long userHandle, long customType) = 0;
    virtual HRESULT WaitOnEvent(long timeout, VisaEventType type, long customType, IEvent** ppEvent) = 0;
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
    HRESULT ConfigureForInterface() override;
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
    HRESULT Initialize(const CStrA& resourceDescriptor, IInstrErrorPoller* poller, IErrorReporter* reporter,
                       IEnumFormatter* formatter) override;
    HRESULT Close() override;
    HRESULT ReadStatusByte(short* psStatusByte) override;
    HRESULT Clear() override;
    HRESULT SetTimeout(long timeout) override;
    HRESULT GetTimeout(long* plTimeout) override;
    HRESULT SetTerminationCharacter(char c) override;
    HRESULT GetTerminationCharacter(char* pcTermChar) override;
    HRESULT SetTerminationCharacterEnabled(bool enabled) override;
    HRESULT GetTerminationCharacterEnabled(bool* pbEnabled) override;
    HRESULT Lock(long accessMode, long timeout, const CStrA& requestedKey, CStrA& accessKey) override;
    HRESULT Unlock() override;

    // ILowLevelIo (the polled forms are CIoSession's)
    HRESULT SetSendEndEnabled(bool enabled) override;
    HRESULT GetSendEndEnabled(bool* pbEnabled) override;
    HRESULT LowLevelReadNoPoll(SAFEARRAY** ppsaBuf, long count, long timeout) override;
    HRESULT LowLevelReadNoPoll(BYTE* pBuf, long count, long* actual, long timeout) override;
    HRESULT LowLevelReadStringNoPoll(BSTR* pbstrBuf, long count, long timeout) override;
    HRESULT LowLevelReadStringNoPoll(CStrA& buf, long count, long timeout) override;
    HRESULT LowLevelWriteNoPoll(SAFEARRAY* psaBuf, long count, long* actual, long timeout) override;
    HRESULT LowLevelWriteNoPoll(const BYTE* pBuf, long count, long* actual, long timeout) override;
    HRESULT LowLevelWriteStringNoPoll(BSTR bstrBuf, long* actual, long timeout) override;
    HRESULT LowLevelWriteStringNoPoll(const CStrA& buf, long* actual, long timeout) override;
    using CIoSession::LowLevelRead;
    using CIoSession::LowLevelReadString;
    using CIoSession::LowLevelWrite;
    using CIoSession::LowLevelWriteString;

    // IVisaIoSession
    HRESULT SetProtocol(VisaIoProtocol protocol) override;
    HRESULT GetProtocol(VisaIoProtocol* peProtocol) override;
    HRESULT SetAttribute(long id, const CStrA& value) override;
    HRESULT SetAttribute(long id, bool value) override;
    HRESULT SetAttribute(long id, ULONGLONG value) override;
    HRESULT SetAttribute(long id, ULONG value) override;
    HRESULT SetAttribute(long id, USHORT value) override;
    HRESULT SetAttribute(long id, BYTE value) override;
    HRESULT GetAttribute(long id, CStrA& value) override;
    HRESULT GetAttribute(long id, bool* pbValue) override;
    HRESULT GetAttribute(long id, ULONGLONG* pullValue) override;
    HRESULT GetAttribute(long id, ULONG* pulValue) override;
    HRESULT GetAttribute(long id, USHORT* pusValue) override;
    HRESULT GetAttribute(long id, BYTE* puchValue) override;

    // IVisaLowLevelIo
    HRESULT ReadAsync(BYTE* pBuf, long count, long* jobId) override;
    HRESULT WriteAsync(SAFEARRAY** ppsaBuf, long count, long* jobId) override;
    HRESULT WriteAsync(const BYTE* pBuf, long count, long* jobId) override;
    HRESULT AssertTrigger(VisaTriggerProtocol protocol) override;

    // IVisaSessionInfo
    HRESULT GetResourceName(CStrA& name) override;
    HRESULT GetInterfaceInstanceName(CStrA& name) override;
    HRESULT GetInterfaceType(VisaInterfaceType* peType) override;
    HRESULT GetInterfaceNumber(USHORT* pusNumber) override;
    HRESULT GetSessionClass(CStrA& sessionClass) override;
    HRESULT GetManufacturerName(CStrA& name) override;
    HRESULT GetManufacturerId(USHORT* pusId) override;

    // IVisaMemoryIo
    HRESULT In8(VisaAddressSpace space, ULONGLONG offset, BYTE* puVal) override;
    HRESULT In16(VisaAddressSpace space, ULONGLONG offset, USHORT* psVal) override;
    HRESULT In32(VisaAddressSpace space, ULONGLONG offset, ULONG* plVal) override;
    HRESULT In64(VisaAddressSpace space, ULONGLONG offset, ULONGLONG* pllVal) override;
    HRESULT Out8(VisaAddressSpace space, ULONGLONG offset, BYTE value) override;
    HRESULT Out16(VisaAddressSpace space, ULONGLONG offset, USHORT value) override;
    HRESULT Out32(VisaAddressSpace space, ULONGLONG offset, ULONG value) override;
    HRESULT Out64(VisaAddressSpace space, ULONGLONG offset, ULONGLONG value) override;
#define ZK_VISA_DECLARE_MOVES(bits, T, vt)                                                                  \
    HRESULT MoveIn##bits(VisaAddressSpace space, ULONGLONG offset, long count, UniqueSafeArray& array) override; \
    HRESULT MoveIn##bits(VisaAddressSpace space, ULONGLONG offset, long count, SAFEARRAY** ppsaBuf) override; \
    HRESULT MoveIn##bits(VisaAddressSpace space, ULONGLONG offset, long count, T* pBuf) override;             \
    HRESULT MoveOut##bits(VisaAddressSpace space, ULONGLONG offset, long count, UniqueSafeArray& array) override; \
    HRESULT MoveOut##bits(VisaAddressSpace space, ULONGLONG offset, long count, SAFEARRAY* psaBuf) override; \
    HRESULT MoveOut##bits(VisaAddressSpace space, ULONGLONG offset, long count, const T* pBuf) override;
    ZK_VISA_MOVE_WIDTHS(ZK_VISA_DECLARE_MOVES)
#undef ZK_VISA_DECLARE_MOVES
    HRESULT Move(VisaAddressSpace srcSpace, ULONGLONG srcOffset, VisaDataWidth srcWidth, VisaAddressSpace destSpace,
                 ULONGLONG destOffset, VisaDataWidth destWidth, long count) override;
    HRESULT MoveAsync(VisaAddressSpace srcSpace, ULONGLONG srcOffset, VisaDataWidth srcWidth,
                      VisaAddressSpace destSpace, ULONGLONG destOffset, VisaDataWidth destWidth, long count,
                      long* jobId) override;
    HRESULT SetSourceBigEndian(bool bigEndian) override;
    HRESULT GetSourceBigEndian(bool* pbBigEndian) override;
    HRESULT SetDestinationBigEndian(bool bigEndian) override;
    HRESULT GetDestinationBigEndian(bool* pbBigEndian) override;
    HRESULT SetSourceIncrement(long increment) override;
    HRESULT GetSourceIncrement(long* plIncrement) override;
    HRESULT SetDestinationIncrement(long increment) override;
    HRESULT GetDestinationIncrement(long* plIncrement) override;
    HRESULT AllocateMemory(ULONGLONG size, ULONGLONG* pullOffset) override;
    HRESULT FreeMemory(ULONGLONG offset) override;

    // IVisaComSession
    IVisaComLowLevelIo* GetLowLevelIo() override { return this; }
    IVisaComSessionInfo* GetSessionInfo() override { return this; }
    IVisaComMemoryIo* GetMemoryIo() override { return this; }
    IVisaComDirectIo* GetDirectIo() override { return this; }
    IVisaComEventManager* GetEventManager() override { return this; }
    virtual HRESULT GetLastStatus(HRESULT* pStatus);

    // IVisaComDirectIo
    HRESULT GetIVisaSessionPointer(IVisaSession** ppVisaSession) override;
    HRESULT GetIFormattedIO488Pointer(IFormattedIO488** ppFormatted) override;
    HRESULT GetIMessagePointer(IMessage** ppMessage) override;
    HRESULT GetIAsyncMessagePointer(IAsyncMessage** ppAsyncMessage) override;
    HRESULT GetIRegisterPointer(IRegister** ppRegister) override;
    HRESULT GetISharedRegisterPointer(ISharedRegister** ppSharedRegister) override;
    HRESULT GetIEventManagerPointer(IEventManager** ppEventManager) override;
    HRESULT ReadBytes(SAFEARRAY** ppsaData) override;
    HRESULT ReadString(CStrA& data) override;
    HRESULT ReadString(BSTR* pbstrData) override;
    HRESULT WriteBytes(SAFEARRAY** ppsaData, LONGLONG* pcbActual) override;
    HRESULT WriteString(const CStrA& data) override;
    HRESULT WriteString(BSTR bstrData) override;
    // The buffered IIoSession reads and writes keep their names next to the direct ones.
    using CIoSession::ReadString;
    using CIoSession::WriteString;

    // IVisaComEventManager
    HRESULT SetMaximumQueueLength(long length) override;
    HRESULT GetMaximumQueueLength(long* plLength) override;
    HRESULT EnableEvent(VisaEventType type, VisaEventMechanism mechanism, long customType) override;
    HRESULT DisableEvent(VisaEventType type, VisaEventMechanism mechanism, long customType) override;
    HRESULT DiscardEvents(VisaEventType type, VisaEventMechanism mechanism, long customType) override;
    HRESULT InstallHandler(VisaEventType type, IEventHandler* handler, long userHandle, long customType) override;
    HRESULT UninstallHandler(VisaEventType type, long userHandle, long customType) override;
    HRESULT WaitOnEvent(long timeout, VisaEventType type, long customType, IEvent** ppEvent) override;

private:
    // Tests put fakes of the optional VISA-COM interfaces (register, shared memory, asynchronous
    // messages) in place: the project's own VISA-COM layer offers none of them.
    friend class VisaComSessionTestAccess;
    // Tests read what the write buffer and the write array still hold after a call.
    friend class SessionBuffersTestAccess;

    // CIoSession's device step before a query: VISA-COM reads with the wait as the session's timeout,
    // then with none (an immediate read takes only what has arrived).
    HRESULT DiscardDeviceInput(long waitMs) override;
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
    HRESULT MoveInSafeArray(const char* method, VisaAddressSpace space, ULONGLONG offset, long count, SAFEARRAY** out);
    template <typename T, VARTYPE VT>
    HRESULT MoveInBuffer(const char* method, VisaAddressSpace space, ULONGLONG offset, long count, T* pBuf);
    template <typename T, VARTYPE VT>
    HRESULT MoveInOwner(const char* method, VisaAddressSpace space, ULONGLONG offset, long count, UniqueSafeArray& array);
    template <typename T, VARTYPE VT>
    HRESULT MoveOutSafeArray(const char* method, VisaAddressSpace space, ULONGLONG offset, long count, SAFEARRAY* psa);
    template <typename T, VARTYPE VT>
    HRESULT MoveOutBuffer(const char* method, VisaAddressSpace space, ULONGLONG offset, long count, const T* pBuf);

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
