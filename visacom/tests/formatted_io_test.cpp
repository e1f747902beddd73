// The layer's formatted I/O object over a message object that misbehaves: its string read must end
// however the message object answers.
#include "visacom/resource_manager.h"
#include "visacom/visa_status.h"
#include "base/resource.h"
#include "base/textconv.h"
#include "testsupport/visa_com_fakes.h"
#include "VisaComLite.h"
#include <gtest/gtest.h>
#include <string>

namespace zk::test::visacom_formatted_io {
namespace {

using zk::ComPtr;
using zk::UniqueBstr;
namespace visa = zk::visa;

// A message object whose every string read reports a filled count with the same chunk, for ever;
// after kGiveUp reads it fails, so a reader that never stops ends the test instead of hanging it.
class EndlessMessage final : public zk::test::FakeVisaSessionBase<IMessage> {
public:
    static constexpr int kGiveUp = 200;
    explicit EndlessMessage(std::string chunk) : chunk_(std::move(chunk)) {}
    int reads = 0;

    STDMETHODIMP ReadString(LONG, BSTR* pBuffer) override
    {
        *pBuffer = nullptr;
        if (++reads > kGiveUp) return E_ABORT;
        *pBuffer = zk::BstrFromA(chunk_);
        return visa::kSuccessMaxCount;
    }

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
} // namespace zk::test::visacom_formatted_io
