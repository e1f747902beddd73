#include "visacom/resource_manager.h"
#include "visacom/resource_name.h"
#include "visacom/session.h"
#include "visacom/visa_status.h"
#include "base/hresult.h"
#include "base/resource.h"
#include "base/textconv.h"
#include "combase/object.h"

namespace zk::visa {

namespace {

class CResourceManager : public com::ObjectRoot, public IResourceManager {
public:
    static const com::InterfaceEntry* InterfaceMap()
    {
        static const com::InterfaceEntry map[] = {
            {&IID_IResourceManager, com::InterfaceEntry::Offset, com::InterfaceOffset<CResourceManager, IResourceManager>()},
            {},
        };
        return map;
    }

    STDMETHODIMP get_SoftwareManufacturerID(short* pVal) override
    {
        if (!pVal) return E_POINTER;
        *pVal = 0x3FFF;
        return S_OK;
    }
    STDMETHODIMP get_SoftwareManufacturerName(BSTR* pVal) override
    {
        if (!pVal) return E_POINTER;
        return BstrFromA("Zelkor VISA-COM layer", pVal);
    }
    STDMETHODIMP FindRsrc(BSTR expr, SAFEARRAY** pFindList) override
    try {
        if (!pFindList) return E_POINTER;
        *pFindList = nullptr;
        // Sockets cannot be discovered and serial ports are opened by number, so nothing is listed.
        return Fail(kErrorRsrcNotFound, IID_IResourceManager, "No resource matches \"%.200s\".", AFromBstr(expr).c_str());
    }
    CATCH_RETURN()

    STDMETHODIMP Open(BSTR resourceName, AccessMode mode, LONG openTimeout, BSTR, IVisaSession** pVi) override
    try {
        if (!pVi) return E_POINTER;
        *pVi = nullptr;
        const CStrA name = AFromBstr(resourceName);
        ResourceAddress address;
        switch (ParseResourceName(name.view(), &address)) {
        case ParseResult::Invalid:
            return Fail(kErrorInvRsrcName, IID_IResourceManager,
                        "\"%.200s\" is not a valid resource name: this layer opens TCPIP0::host::port::SOCKET and ASRLn::INSTR.", name.c_str());
        case ParseResult::Unsupported:
            return Fail(kErrorRsrcNotFound, IID_IResourceManager,
                        "This VISA-COM layer opens only TCPIP SOCKET and ASRL INSTR resources, not \"%.200s\".", name.c_str());
        case ParseResult::Ok:
            break;
        }
        return CSession::Open(address, mode, openTimeout, pVi);
    }
    CATCH_RETURN()

    STDMETHODIMP ParseRsrc(BSTR resourceName, short* pInterfaceType, short* pInterfaceNumber, BSTR* pSessionType) override
    try {
        if (!pInterfaceType || !pInterfaceNumber || !pSessionType) return E_POINTER;
        const CStrA name = AFromBstr(resourceName);
        ResourceAddress address;
        if (ParseResourceName(name.view(), &address) != ParseResult::Ok)
            return Fail(kErrorRsrcNotFound, IID_IResourceManager, "\"%.200s\" is not a resource of this layer.", name.c_str());
        const bool serial = address.kind == ResourceKind::Serial;
        UniqueBstr type;
        RETURN_IF_FAILED(BstrFromA(serial ? "INSTR" : "SOCKET", type.put()));
        *pInterfaceType = serial ? 4 : 6;
        *pInterfaceNumber = static_cast<short>(address.board);
        UniqueBstr old(*pSessionType);
        *pSessionType = type.release();
        return S_OK;
    }
    CATCH_RETURN()

};

// The longest message ReadString gathers.
constexpr size_t kMaxMessageBytes = 64 * 1024 * 1024;

// A thin formatted layer over an IMessage: writes collect until a flush with END, reads gather a
// whole message. The driver only attaches the message object; the rest serves other clients.
class CFormattedIo : public com::ObjectRoot, public IFormattedIO488 {
public:
    static const com::InterfaceEntry* InterfaceMap()
    {
        static const com::InterfaceEntry map[] = {
            {&IID_IFormattedIO488, com::InterfaceEntry::Offset, com::InterfaceOffset<CFormattedIo, IFormattedIO488>()},
            {},
        };
        return map;
    }

    STDMETHODIMP get_IO(IMessage** pVal) override { return io_.copy_to(pVal); }
    STDMETHODIMP putref_IO(IMessage* newVal) override
    {
        io_ = newVal;
        pending_.clear();
        return S_OK;
    }
    STDMETHODIMP get_InstrumentBigEndian(VARIANT_BOOL* pVal) override
    {
        if (!pVal) return E_POINTER;
        *pVal = bigEndian_;
        return S_OK;
    }
    STDMETHODIMP put_InstrumentBigEndian(VARIANT_BOOL newVal) override
    {
        bigEndian_ = newVal ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    STDMETHODIMP WriteString(BSTR data, VARIANT_BOOL flushAndEND) override
    try {
        RETURN_IF_FAILED(CheckIo());
        pending_ += AFromBstr(data).view();
        return flushAndEND ? FlushWrite(VARIANT_TRUE) : S_OK;
    }
    CATCH_RETURN()
    STDMETHODIMP WriteNumber(VARIANT, IEEEASCIIType, VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP WriteList(VARIANT*, IEEEASCIIType, BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP WriteIEEEBlock(BSTR, VARIANT, VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP ReadString(BSTR* pData) override
    try {
        if (!pData) return E_POINTER;
        *pData = nullptr;
        RETURN_IF_FAILED(CheckIo());
        CStrA text;
        HRESULT hr = S_OK;
        do {
            UniqueBstr chunk;
            hr = io_->ReadString(4096, chunk.put());
            if (FAILED(hr)) return hr;
            const CStrA part = AFromBstr(chunk.get());
            // The message object is not ours to trust: a filled count with nothing in it would
            // keep this loop going for ever, a message that never ends would take all memory.
            if (hr == kSuccessMaxCount && part.empty())
                return Fail(kErrorIo, IID_IFormattedIO488, "The message object reported more data but returned none.");
            if (text.size() + part.size() > kMaxMessageBytes)
                return Fail(kErrorIo, IID_IFormattedIO488, "The message is longer than %lu bytes.",
                            static_cast<unsigned long>(kMaxMessageBytes));
            text += part.view();
        } while (hr == kSuccessMaxCount);
        return BstrFromA(text.view(), pData);
    }
    CATCH_RETURN()
    STDMETHODIMP ReadNumber(IEEEASCIIType, VARIANT_BOOL, VARIANT* pData) override { return NotOffered(pData); }
    STDMETHODIMP ReadList(IEEEASCIIType, BSTR, VARIANT* pData) override { return NotOffered(pData); }
    STDMETHODIMP ReadIEEEBlock(IEEEBinaryType, VARIANT_BOOL, VARIANT_BOOL, VARIANT* pData) override { return NotOffered(pData); }
    STDMETHODIMP FlushWrite(VARIANT_BOOL) override
    try {
        RETURN_IF_FAILED(CheckIo());
        if (pending_.empty()) return S_OK;
        UniqueBstr text;
        RETURN_IF_FAILED(BstrFromA(pending_, text.put()));
        pending_.clear();
        LONG written = 0;
        return io_->WriteString(text.get(), &written);
    }
    CATCH_RETURN()
    STDMETHODIMP FlushRead() override { return S_OK; }
    STDMETHODIMP SetBufferSize(BufferMask, LONG size) override { return size > 0 ? S_OK : E_INVALIDARG; }

private:
    HRESULT CheckIo() { return io_ ? S_OK : Fail(kErrorInvSetup, IID_IFormattedIO488, "No message object is attached to IO."); }
    static HRESULT NotOffered(VARIANT* out)
    {
        if (out) VariantInit(out);
        return E_NOTIMPL;
    }

    ComPtr<IMessage> io_;
    VARIANT_BOOL bigEndian_ = VARIANT_TRUE;
    std::string pending_;
};

} // namespace

HRESULT CreateResourceManager(IUnknown* outer, REFIID iid, void** out)
{
    return com::ComObject<CResourceManager>::Create(outer, iid, out);
}

HRESULT CreateFormattedIo(IUnknown* outer, REFIID iid, void** out)
{
    return com::ComObject<CFormattedIo>::Create(outer, iid, out);
}

} // namespace zk::visa
