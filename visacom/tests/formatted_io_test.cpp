// The layer's formatted I/O object over a message object that misbehaves: its string read must end
// however the message object answers.
#include "visacom/resource_manager.h"
#include "visacom/visa_status.h"
#include "base/resource.h"
#include "base/textconv.h"
#include "VisaComLite.h"
#include <gtest/gtest.h>
#include <string>

namespace {

using zk::ComPtr;
using zk::UniqueBstr;
namespace visa = zk::visa;

#define ZK_FAKE_UNEXPECTED(name) { ADD_FAILURE() << "unexpected call " #name; return E_NOTIMPL; }

// A message object whose every string read reports a filled count with the same chunk, for ever;
// after kGiveUp reads it fails, so a reader that never stops ends the test instead of hanging it.
class EndlessMessage final : public IMessage {
public:
    static constexpr int kGiveUp = 200;
    explicit EndlessMessage(std::string chunk) : chunk_(std::move(chunk)) {}
    int reads = 0;

    STDMETHODIMP QueryInterface(REFIID, void** out) override { *out = nullptr; return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP ReadString(LONG, BSTR* pBuffer) override
    {
        *pBuffer = nullptr;
        if (++reads > kGiveUp) return E_ABORT;
        *pBuffer = zk::BstrFromA(chunk_);
        return visa::kSuccessMaxCount;
    }

    STDMETHODIMP get_ComponentVersion(BSTR*) override ZK_FAKE_UNEXPECTED(ComponentVersion)
    STDMETHODIMP get_HardwareInterfaceName(BSTR*) override ZK_FAKE_UNEXPECTED(HardwareInterfaceName)
    STDMETHODIMP get_HardwareInterfaceNumber(short*) override ZK_FAKE_UNEXPECTED(HardwareInterfaceNumber)
    STDMETHODIMP get_HardwareInterfaceType(short*) override ZK_FAKE_UNEXPECTED(HardwareInterfaceType)
    STDMETHODIMP get_LockState(AccessMode*) override ZK_FAKE_UNEXPECTED(LockState)
    STDMETHODIMP get_ResourceClass(BSTR*) override ZK_FAKE_UNEXPECTED(ResourceClass)
    STDMETHODIMP get_ResourceImplementationVersion(LONG*) override ZK_FAKE_UNEXPECTED(ResourceImplementationVersion)
    STDMETHODIMP get_ResourceManufacturerID(short*) override ZK_FAKE_UNEXPECTED(ResourceManufacturerID)
    STDMETHODIMP get_ResourceManufacturerName(BSTR*) override ZK_FAKE_UNEXPECTED(ResourceManufacturerName)
    STDMETHODIMP get_ResourceName(BSTR*) override ZK_FAKE_UNEXPECTED(ResourceName)
    STDMETHODIMP get_ResourceSpecVersion(LONG*) override ZK_FAKE_UNEXPECTED(ResourceSpecVersion)
    STDMETHODIMP get_SessionType(BSTR*) override ZK_FAKE_UNEXPECTED(SessionType)
    STDMETHODIMP get_Timeout(LONG*) override ZK_FAKE_UNEXPECTED(get_Timeout)
    STDMETHODIMP put_Timeout(LONG) override ZK_FAKE_UNEXPECTED(put_Timeout)
    STDMETHODIMP get_LastStatus(HRESULT*) override ZK_FAKE_UNEXPECTED(LastStatus)
    STDMETHODIMP GetAttribute(LONG, VARIANT*) override ZK_FAKE_UNEXPECTED(GetAttribute)
    STDMETHODIMP SetAttribute(LONG, VARIANT) override ZK_FAKE_UNEXPECTED(SetAttribute)
    STDMETHODIMP LockRsrc(AccessMode, LONG, BSTR, BSTR*) override ZK_FAKE_UNEXPECTED(LockRsrc)
    STDMETHODIMP UnlockRsrc() override ZK_FAKE_UNEXPECTED(UnlockRsrc)
    STDMETHODIMP Init(BSTR, AccessMode, LONG, BSTR) override ZK_FAKE_UNEXPECTED(Init)
    STDMETHODIMP Close() override ZK_FAKE_UNEXPECTED(Close)
    STDMETHODIMP AssertTrigger(TriggerProtocol) override ZK_FAKE_UNEXPECTED(AssertTrigger)
    STDMETHODIMP Clear() override ZK_FAKE_UNEXPECTED(Clear)
    STDMETHODIMP ReadSTB(short*) override ZK_FAKE_UNEXPECTED(ReadSTB)
    STDMETHODIMP Read(LONG, SAFEARRAY**) override ZK_FAKE_UNEXPECTED(Read)
    STDMETHODIMP Write(SAFEARRAY**, LONG, LONG*) override ZK_FAKE_UNEXPECTED(Write)
    STDMETHODIMP WriteString(BSTR, LONG*) override ZK_FAKE_UNEXPECTED(WriteString)
    STDMETHODIMP ReadToFile(BSTR, LONG, LONG*) override ZK_FAKE_UNEXPECTED(ReadToFile)
    STDMETHODIMP WriteFromFile(BSTR, LONG, LONG*) override ZK_FAKE_UNEXPECTED(WriteFromFile)
    STDMETHODIMP get_IOProtocol(short*) override ZK_FAKE_UNEXPECTED(get_IOProtocol)
    STDMETHODIMP put_IOProtocol(short) override ZK_FAKE_UNEXPECTED(put_IOProtocol)
    STDMETHODIMP get_SendEndEnabled(VARIANT_BOOL*) override ZK_FAKE_UNEXPECTED(get_SendEndEnabled)
    STDMETHODIMP put_SendEndEnabled(VARIANT_BOOL) override ZK_FAKE_UNEXPECTED(put_SendEndEnabled)
    STDMETHODIMP get_TerminationCharacter(BYTE*) override ZK_FAKE_UNEXPECTED(get_TerminationCharacter)
    STDMETHODIMP put_TerminationCharacter(BYTE) override ZK_FAKE_UNEXPECTED(put_TerminationCharacter)
    STDMETHODIMP get_TerminationCharacterEnabled(VARIANT_BOOL*) override ZK_FAKE_UNEXPECTED(get_TerminationCharacterEnabled)
    STDMETHODIMP put_TerminationCharacterEnabled(VARIANT_BOOL) override ZK_FAKE_UNEXPECTED(put_TerminationCharacterEnabled)

private:
    std::string chunk_;
};

TEST(FormattedIoRead, AMessageThatNeverEndsEndsTheRead)
{
    struct Case {
        const char* label;
        std::string chunk;
        int maxReads;  // the read must stop by then
    } cases[] = {
        {"a filled count with no text", "", 1},
        {"a filled count of a mebibyte each time", std::string(1 << 20, 'x'), 65},
    };
    for (const Case& c : cases) {
        EndlessMessage message(c.chunk);
        ComPtr<IFormattedIO488> io;
        ASSERT_EQ(visa::CreateFormattedIo(nullptr, IID_IFormattedIO488, io.put_void()), S_OK);
        ASSERT_EQ(io->putref_IO(&message), S_OK);
        UniqueBstr text;
        EXPECT_EQ(io->ReadString(text.put()), visa::kErrorIo) << c.label;
        EXPECT_FALSE(text) << c.label;
        EXPECT_LE(message.reads, c.maxReads) << c.label;
        ASSERT_EQ(io->putref_IO(nullptr), S_OK);
    }
}

} // namespace
