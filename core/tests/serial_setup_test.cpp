// The serial line settings: the BaudRate value's forms, and the order and values of the settings put
// on the VISA-COM serial interface, with a failure at each step stopping the rest.
#include "core/serial_setup.h"
#include "base/resource.h"
#include "contracts/message_ids.h"
#include "testsupport/recording_reporter.h"
#include "VisaComLite.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zk::test::core_serial_setup {
namespace {

TEST(SerialSetup, BaudRateValues)
{
    // Blank text means 9600, and blanks, tabs and line ends around the number are ignored. What
    // remains must be digits only: a sign, an inner blank, a decimal point or a trailing word is
    // refused. The value must lie between 1 and 2147483647, so "000" and 2147483648 are refused as
    // well.
    const struct { const char* text; bool ok; long expected; } cases[] = {
        {"", true, 9600},
        {"   ", true, 9600},
        {"19200", true, 19200},
        {" 19200 ", true, 19200},
        {"\t115200\r\n", true, 115200},
        {"1", true, 1},
        {"2147483647", true, 2147483647},
        {"2147483648", false, 0},
        {"99999999999999999999", false, 0},
        {"0", false, 0},
        {"000", false, 0},
        {"-9600", false, 0},
        {"+9600", false, 0},
        {"fast", false, 0},
        {"19200 baud", false, 0},
        {"19 200", false, 0},
        {"9600.0", false, 0},
    };
    for (const auto& c : cases) {
        // No case expects -1, so an accepted text must have stored its result. After a refusal the
        // output is not checked.
        long baud = -1;
        EXPECT_EQ(ParseBaudRate(c.text, &baud), c.ok) << "\"" << c.text << "\"";
        if (c.ok) {
            EXPECT_EQ(baud, c.expected) << "\"" << c.text << "\"";
        }
    }
}

// A refused value fails the start with the invalid-option message naming it; an accepted one
// reports nothing.
TEST(SerialSetup, RefusedBaudRateIsReported)
{
    const struct { const char* text; HRESULT hr; long expected; } cases[] = {
        {" 19200 ", S_OK, 19200},
        {"", S_OK, 9600},
        {"0", MessageHResult(MSG_BAD_OPTION_VALUE), 0},
        {"fast", MessageHResult(MSG_BAD_OPTION_VALUE), 0},
    };
    for (const auto& c : cases) {
        // A new reporter for each case keeps the counts below from including messages of earlier
        // cases.
        RecordingReporter reporter;
        long baud = -1;
        EXPECT_EQ(SerialBaudRate(c.text, reporter, &baud), c.hr) << "\"" << c.text << "\"";
        if (SUCCEEDED(c.hr)) {
            EXPECT_EQ(baud, c.expected) << "\"" << c.text << "\"";
            EXPECT_TRUE(reporter.reports.empty()) << "\"" << c.text << "\"";
        } else {
            // This must be an ASSERT: it ends the test before last() is asked for a report that
            // does not exist.
            ASSERT_EQ(reporter.reports.size(), 1u) << "\"" << c.text << "\"";
            EXPECT_EQ(reporter.last().id, static_cast<DWORD>(MSG_BAD_OPTION_VALUE));
            // The insert is the text exactly as it was passed in.
            EXPECT_EQ(reporter.last().inserts, std::vector<std::string>{c.text});
        }
    }
}

// A serial session that records the settings put on it and fails the one at failAt (0: none). Any
// other member is a test failure.
#define ZK_UNEXPECTED(name, params) \
    STDMETHODIMP name params override { ADD_FAILURE() << "unexpected call: " #name; return E_NOTIMPL; }
// The setting's name becomes the recorded string, and the cast to long lets enum, short and LONG
// settings share one list type.
#define ZK_RECORDED(name, type) \
    STDMETHODIMP put_##name(type v) override { return Record(#name, static_cast<long>(v)); }

// Stands in for a VISA-COM session. The seven recorded setters all go through Record, which logs
// the call and decides whether it fails. The object lives on the test's stack, so the reference
// count is only tracked and never frees anything.
class FakeSerial final : public ISerial {
public:
    explicit FakeSerial(size_t failAt) : failAt_(failAt) {}
    std::vector<std::pair<std::string, long>> puts;
    bool serial = true;  // false: the session has no serial interface

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        // One ISerial pointer can answer all three ids because ISerial is the only base of this
        // class. With serial set to false, IID_ISerial alone is refused, which is how a session on
        // another kind of interface looks to the caller.
        if (iid == IID_IUnknown || iid == IID_IVisaSession || (serial && iid == IID_ISerial)) {
            *out = static_cast<ISerial*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    // Reaching zero must not delete the object, since it was not allocated with new.
    STDMETHODIMP_(ULONG) Release() override { return --refs_; }
    ULONG refs() const { return refs_; }

    ZK_RECORDED(EndIn, SerialEndConst)
    ZK_RECORDED(EndOut, SerialEndConst)
    ZK_RECORDED(BaudRate, LONG)
    ZK_RECORDED(DataBits, short)
    ZK_RECORDED(Parity, SerialParity)
    ZK_RECORDED(StopBits, SerialStopBits)
    ZK_RECORDED(FlowControl, SerialFlowControl)

    ZK_UNEXPECTED(get_ComponentVersion, (BSTR*))
    ZK_UNEXPECTED(get_HardwareInterfaceName, (BSTR*))
    ZK_UNEXPECTED(get_HardwareInterfaceNumber, (short*))
    ZK_UNEXPECTED(get_HardwareInterfaceType, (short*))
    ZK_UNEXPECTED(get_LockState, (AccessMode*))
    ZK_UNEXPECTED(get_ResourceClass, (BSTR*))
    ZK_UNEXPECTED(get_ResourceImplementationVersion, (LONG*))
    ZK_UNEXPECTED(get_ResourceManufacturerID, (short*))
    ZK_UNEXPECTED(get_ResourceManufacturerName, (BSTR*))
    ZK_UNEXPECTED(get_ResourceName, (BSTR*))
    ZK_UNEXPECTED(get_ResourceSpecVersion, (LONG*))
    ZK_UNEXPECTED(get_SessionType, (BSTR*))
    ZK_UNEXPECTED(get_Timeout, (LONG*))
    ZK_UNEXPECTED(put_Timeout, (LONG))
    ZK_UNEXPECTED(get_LastStatus, (HRESULT*))
    ZK_UNEXPECTED(GetAttribute, (LONG, VARIANT*))
    ZK_UNEXPECTED(SetAttribute, (LONG, VARIANT))
    ZK_UNEXPECTED(LockRsrc, (AccessMode, LONG, BSTR, BSTR*))
    ZK_UNEXPECTED(UnlockRsrc, ())
    ZK_UNEXPECTED(Init, (BSTR, AccessMode, LONG, BSTR))
    ZK_UNEXPECTED(Close, ())
    ZK_UNEXPECTED(AssertTrigger, (TriggerProtocol))
    ZK_UNEXPECTED(Clear, ())
    ZK_UNEXPECTED(ReadSTB, (short*))
    ZK_UNEXPECTED(Read, (LONG, SAFEARRAY**))
    ZK_UNEXPECTED(ReadString, (LONG, BSTR*))
    ZK_UNEXPECTED(Write, (SAFEARRAY**, LONG, LONG*))
    ZK_UNEXPECTED(WriteString, (BSTR, LONG*))
    ZK_UNEXPECTED(ReadToFile, (BSTR, LONG, LONG*))
    ZK_UNEXPECTED(WriteFromFile, (BSTR, LONG, LONG*))
    ZK_UNEXPECTED(get_IOProtocol, (short*))
    ZK_UNEXPECTED(put_IOProtocol, (short))
    ZK_UNEXPECTED(get_SendEndEnabled, (VARIANT_BOOL*))
    ZK_UNEXPECTED(put_SendEndEnabled, (VARIANT_BOOL))
    ZK_UNEXPECTED(get_TerminationCharacter, (BYTE*))
    ZK_UNEXPECTED(put_TerminationCharacter, (BYTE))
    ZK_UNEXPECTED(get_TerminationCharacterEnabled, (VARIANT_BOOL*))
    ZK_UNEXPECTED(put_TerminationCharacterEnabled, (VARIANT_BOOL))
    ZK_UNEXPECTED(SetBufferSize, (BufferMask, LONG))
    ZK_UNEXPECTED(Flush, (BufferMask, VARIANT_BOOL))
    ZK_UNEXPECTED(SetBreak, (short))
    ZK_UNEXPECTED(get_BytesAvailable, (LONG*))
    ZK_UNEXPECTED(get_BaudRate, (LONG*))
    ZK_UNEXPECTED(get_DataBits, (short*))
    ZK_UNEXPECTED(get_EndIn, (SerialEndConst*))
    ZK_UNEXPECTED(get_EndOut, (SerialEndConst*))
    ZK_UNEXPECTED(get_FlowControl, (SerialFlowControl*))
    ZK_UNEXPECTED(get_Parity, (SerialParity*))
    ZK_UNEXPECTED(get_StopBits, (SerialStopBits*))

private:
    HRESULT Record(const char* name, long value)
    {
        puts.emplace_back(name, value);
        // The setting is logged first, so the failing one is part of puts and the size is its
        // position counted from 1. With failAt 0 nothing matches. The error code differs for each
        // position: failing the third setting returns 0x8007005A, which tells the test exactly
        // which call's result came back.
        return puts.size() == failAt_ ? static_cast<HRESULT>(0x80070057 + puts.size()) : S_OK;
    }
    size_t failAt_;
    // The initial 1 stands for the test's own hold on the object, so balanced AddRef and Release
    // calls bring the count back to 1.
    ULONG refs_ = 1;
};

#undef ZK_UNEXPECTED
#undef ZK_RECORDED

// The order matters as much as the values, because the recorded list is compared with a leading
// part of this one. BaudRate is the rate the test passes in; the other values must come from
// ConfigureSerialPort itself.
const std::vector<std::pair<std::string, long>> kSettings = {
    {"EndIn", 2}, {"EndOut", 0}, {"BaudRate", 19200}, {"DataBits", 8},
    {"Parity", 0}, {"StopBits", 10}, {"FlowControl", 0},
};

TEST(SerialSetup, SettingsGoInOrderAndStopAtTheFirstFailure)
{
    // Runs once without a failure, at 0, and then once for each setting as the failing one, eight
    // runs in all.
    for (size_t failAt = 0; failAt <= kSettings.size(); ++failAt) {
        FakeSerial port(failAt);
        const HRESULT hr = ConfigureSerialPort(&port, 19200);
        // The failing setting counts as made, since the fake logs it before returning the error.
        // With failAt 3 the expected list is EndIn, EndOut and BaudRate, and a fourth entry would
        // mean that the work went on after the error.
        const size_t made = failAt ? failAt : kSettings.size();
        const std::vector<std::pair<std::string, long>> expected(kSettings.begin(), kSettings.begin() + made);
        EXPECT_EQ(port.puts, expected) << "failing setting " << failAt;
        // The setter's own error must come back unchanged, not replaced by a general one.
        EXPECT_EQ(hr, failAt ? static_cast<HRESULT>(0x80070057 + failAt) : S_OK) << "failing setting " << failAt;
        // Checked in the failing runs too, so an early return that skips the release is caught.
        EXPECT_EQ(port.refs(), 1u) << "the serial interface is released; failing setting " << failAt;
    }
}

TEST(SerialSetup, SessionWithoutSerialInterfaceOrNone)
{
    // No setter is told to fail, so the error below can only come from the refused interface
    // query. It must come before any setting is put, and a null session is answered with E_POINTER
    // instead.
    FakeSerial port(0);
    port.serial = false;
    EXPECT_EQ(ConfigureSerialPort(&port, 9600), E_NOINTERFACE);
    EXPECT_TRUE(port.puts.empty());
    EXPECT_EQ(ConfigureSerialPort(nullptr, 9600), E_POINTER);
}

} // namespace
} // namespace zk::test::core_serial_setup
