// The VISA-COM layer end to end: created through COM from its registration, talking over real
// loopback sockets to the simulated source.
#include "simsource/sim_source.h"
#include "testsupport/com_error_text.h"
#include "visacom/visa_status.h"
#include "base/resource.h"
#include "base/textconv.h"
#include "VisaComLite.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace zk::test::visacom_visacom_loopback {
namespace {

using zk::ComPtr;
using zk::UniqueBstr;
namespace visa = zk::visa;
using zk::test::Hex;
using zk::test::LastErrorText;

// Drives the layer through its COM interfaces while a simulated instrument answers on a loopback
// socket. VisaComTest gives each test a running source, a resource manager and one open session; a
// test then scripts the source, sends a query with Send and checks the status and text from
// ReadOnce. Error descriptions have to be fetched right after the failing call, because COM keeps
// one error object per thread and a later call may replace it. The string made here is freed at
// the end of the full expression, so its pointer can be passed to a call but not kept.
UniqueBstr Bstr(std::string_view text) { return UniqueBstr(zk::BstrFromA(text)); }

// gtest builds a new fixture for each test, so transcript, source settings and session state do
// not carry over from one test to the next.
class VisaComTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SUCCEEDED rather than S_OK: COM answers S_FALSE when this thread is already initialised,
        // and that call still has to be balanced by CoUninitialize.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(CoCreateInstance(CLSID_ResourceManager, nullptr, CLSCTX_ALL, IID_IResourceManager, rm.put_void()), S_OK)
            << "the layer is not registered";
        // The source must be listening before OpenSession, which connects to the address it
        // reports.
        ASSERT_TRUE(source.Start());
        session = OpenSession();
        ASSERT_TRUE(session);
    }
    void TearDown() override
    {
        // The COM pointers are released by hand because the fixture's members are destroyed only
        // after TearDown, when CoUninitialize has already run. The session goes first, while its
        // source is still up.
        session = nullptr;
        rm = nullptr;
        source.Stop();
        CoUninitialize();
    }

    // Returns null on failure. It uses EXPECT because gtest's ASSERT macros work only in functions
    // returning void, so callers check the pointer themselves.
    ComPtr<IMessage> OpenSession()
    {
        ComPtr<IVisaSession> vi;
        HRESULT hr = rm->Open(Bstr(source.Resource()).get(), NO_LOCK, 2000, Bstr("").get(), vi.put());
        EXPECT_EQ(hr, S_OK) << LastErrorText();
        ComPtr<IMessage> message;
        if (vi) {
            EXPECT_EQ(vi.query_to(message.put()), S_OK);
        }
        return message;
    }

    // A failed ASSERT here leaves this helper, not the calling test, which carries on with its
    // next statement. The texts sent are plain ASCII, so characters and bytes written agree in
    // number.
    void Send(IMessage* m, std::string_view text)
    {
        LONG written = 0;
        ASSERT_EQ(m->WriteString(Bstr(text).get(), &written), S_OK) << LastErrorText();
        ASSERT_EQ(written, static_cast<LONG>(text.size()));
    }

    // One read: its status and its text.
    std::pair<HRESULT, std::string> ReadOnce(IMessage* m, LONG count)
    {
        UniqueBstr text;
        // The status is handed back unchecked, since some callers expect a timeout or a lost link;
        // those that lose the link also expect empty text.
        HRESULT hr = m->ReadString(count, text.put());
        return {hr, std::string(zk::AFromBstr(text.get()).view())};
    }

    zk::sim::SimSource source;
    ComPtr<IResourceManager> rm;
    ComPtr<IMessage> session;
};

TEST_F(VisaComTest, OpenRefusesResourcesItCannotReach)
{
    // A port nobody listens on: take one from a source that has stopped.
    zk::sim::SimSource gone;
    ASSERT_TRUE(gone.Start());
    // Taken while the source runs; the string keeps naming its port after Stop.
    const std::string closedPort = gone.Resource();
    gone.Stop();

    struct Case { std::string name; HRESULT hr; const char* text; };
    // kErrorRsrcNotFound covers both a kind of resource the layer does not open and one it cannot
    // reach, so only the description tells them apart. Names that do not parse get
    // kErrorInvRsrcName. The text column is a fragment to look for, not the whole description.
    const Case cases[] = {
        {"GPIB0::5::INSTR", visa::kErrorRsrcNotFound, "opens only TCPIP SOCKET and ASRL INSTR resources"},
        {"TCPIP0::127.0.0.1::inst0::INSTR", visa::kErrorRsrcNotFound, "opens only"},
        {"USB0::0x1234::0x5678::SN1::INSTR", visa::kErrorRsrcNotFound, "opens only"},
        {"nonsense", visa::kErrorInvRsrcName, "is not a valid resource name"},
        {"TCPIP0::127.0.0.1::99999::SOCKET", visa::kErrorInvRsrcName, "is not a valid resource name"},
        {"TCPIP0::127.0.0.1:5025::SOCKET", visa::kErrorInvRsrcName,
         "\"TCPIP0::127.0.0.1:5025::SOCKET\" is not a valid resource name: this layer opens TCPIP0::host::port::SOCKET and ASRLn::INSTR."},
        {closedPort, visa::kErrorRsrcNotFound, "connection refused"},
        {"ASRL99::INSTR", visa::kErrorRsrcNotFound, "ASRL99::INSTR"},
    };
    for (const Case& c : cases) {
        ComPtr<IVisaSession> vi;
        const HRESULT hr = rm->Open(Bstr(c.name).get(), NO_LOCK, 2000, Bstr("").get(), vi.put());
        // Fetched before the checks, so that no later COM call can replace the description of this
        // Open.
        const std::string text = LastErrorText();
        EXPECT_EQ(Hex(hr), Hex(c.hr)) << c.name << ": " << text;
        EXPECT_NE(text.find(c.text), std::string::npos) << c.name << ": description \"" << text << "\"";
        EXPECT_FALSE(vi) << c.name;
    }
}

TEST_F(VisaComTest, SessionDescribesItselfAndOffersOnlyMessageInterfaces)
{
    UniqueBstr name, cls;
    short type = 0, number = -1;
    ASSERT_EQ(session->get_ResourceName(name.put()), S_OK);
    ASSERT_EQ(session->get_ResourceClass(cls.put()), S_OK);
    ASSERT_EQ(session->get_HardwareInterfaceType(&type), S_OK);
    ASSERT_EQ(session->get_HardwareInterfaceNumber(&number), S_OK);
    EXPECT_EQ(zk::AFromBstr(name.get()), source.Resource().c_str());
    EXPECT_EQ(zk::AFromBstr(cls.get()), "SOCKET");
    EXPECT_EQ(type, 6);
    EXPECT_EQ(number, 0);

    // Each variable starts at a value other than the expected one, so a getter that returns S_OK
    // without writing is caught: termEnabled starts true and must become false, sendEnd the
    // reverse.
    LONG timeout = 0;
    BYTE term = 0;
    VARIANT_BOOL termEnabled = VARIANT_TRUE, sendEnd = VARIANT_FALSE;
    EXPECT_EQ(session->get_Timeout(&timeout), S_OK);
    EXPECT_EQ(session->get_TerminationCharacter(&term), S_OK);
    EXPECT_EQ(session->get_TerminationCharacterEnabled(&termEnabled), S_OK);
    EXPECT_EQ(session->get_SendEndEnabled(&sendEnd), S_OK);
    EXPECT_EQ(timeout, 2000);
    EXPECT_EQ(term, '\n');
    EXPECT_EQ(termEnabled, VARIANT_FALSE);
    EXPECT_EQ(sendEnd, VARIANT_TRUE);

    struct Case { const char* name; const IID* iid; HRESULT hr; };
    // The session is a socket, so ISerial is refused here although the class behind it implements
    // that interface.
    const Case cases[] = {
        {"IVisaSession", &IID_IVisaSession, S_OK},     {"IBaseMessage", &IID_IBaseMessage, S_OK},
        {"IMessage", &IID_IMessage, S_OK},             {"IEventManager", &IID_IEventManager, S_OK},
        {"IRegister", &IID_IRegister, E_NOINTERFACE},  {"ISharedRegister", &IID_ISharedRegister, E_NOINTERFACE},
        {"IAsyncMessage", &IID_IAsyncMessage, E_NOINTERFACE}, {"ISerial", &IID_ISerial, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        ComPtr<IUnknown> p;
        EXPECT_EQ(Hex(session->QueryInterface(*c.iid, p.put_void())), Hex(c.hr)) << c.name;
    }
}

TEST_F(VisaComTest, ReadsEndAtTerminationCharacterCountOrEnd)
{
    source.SetSetting("VOLT", "230.5");
    // The length is passed explicitly and the newline sits inside the data. The source sends it as
    // "#15ab\ncd\n": one length digit, the length 5, five bytes and the closing newline.
    source.SetBlock("TRAC", std::string("ab\ncd", 5));
    struct Read { LONG count; const char* data; HRESULT status; };
    struct Case { const char* query; bool termEnabled; std::vector<Read> reads; };
    // When two endings coincide, the termination character wins over the count: 6 bytes of
    // "230.5\n" give kSuccessTermChar. With termination off, the count wins over END, so reads of
    // 4 and 2 both give kSuccessMaxCount. The layer does not interpret block headers, so with
    // termination on the newline inside the block ends the first read and "cd\n" is left for the
    // second.
    const Case cases[] = {
        {"VOLT?", true, {{100, "230.5\n", visa::kSuccessTermChar}}},
        {"VOLT?", true, {{3, "230", visa::kSuccessMaxCount}, {100, ".5\n", visa::kSuccessTermChar}}},
        {"VOLT?", true, {{6, "230.5\n", visa::kSuccessTermChar}}},  // the count fills at the terminator
        {"VOLT?", false, {{100, "230.5\n", S_OK}}},                // END: the device stopped sending
        {"VOLT?", false, {{4, "230.", visa::kSuccessMaxCount}, {2, "5\n", visa::kSuccessMaxCount}}},
        {"TRAC?", true, {{100, "#15ab\n", visa::kSuccessTermChar}, {100, "cd\n", visa::kSuccessTermChar}}},
        {"TRAC?", false, {{100, "#15ab\ncd\n", S_OK}}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ASSERT_EQ(session->put_TerminationCharacterEnabled(c.termEnabled ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
        // Starts each row with nothing pending; otherwise the remains of a row that failed would
        // answer the next query.
        ASSERT_EQ(session->Clear(), S_OK);
        Send(session.get(), std::string(c.query) + "\n");
        // The reads of a row share one reply: what the first leaves behind must come out of the
        // second, without a new query.
        for (size_t r = 0; r < c.reads.size(); ++r) {
            auto [hr, text] = ReadOnce(session.get(), c.reads[r].count);
            EXPECT_EQ(Hex(hr), Hex(c.reads[r].status)) << "row " << i << " read " << r << ": " << LastErrorText();
            EXPECT_EQ(text, c.reads[r].data) << "row " << i << " read " << r;
        }
    }
}

TEST_F(VisaComTest, ByteReadsAndWritesCarryEveryByte)
{
    // The data begins with a zero byte, so the explicit length is needed; a plain C string would
    // be empty.
    std::string data("\x00\x01\xfe\xff\n", 5);
    source.SetBlock("BIN", data);
    // Six bytes, so that a count of 5 is a partial write and 7 runs past the end.
    const BYTE command[] = {'B', 'I', 'N', '?', '\n', 'x'};
    zk::UniqueSafeArray array(SafeArrayCreateVector(VT_UI1, 0, sizeof command));
    std::memcpy(array.get()->pvData, command, sizeof command);
    LONG written = -1;
    // Write takes the address of a SAFEARRAY pointer, hence this copy; array keeps ownership.
    SAFEARRAY* psa = array.get();
    EXPECT_EQ(Hex(session->Write(&psa, 7, &written)), Hex(E_INVALIDARG)) << "a count past the array is refused";
    ASSERT_EQ(session->Write(&psa, 5, &written), S_OK) << LastErrorText();
    EXPECT_EQ(written, 5);

    zk::UniqueSafeArray reply;
    std::string received;
    HRESULT hr = S_OK;
    // The reply is 9 bytes: "#15", five data bytes and a newline. Reads of 4 therefore return 4, 4
    // and 1 bytes, and the last one ends the loop because its count did not fill. Termination is
    // off by default, so the newline in the data does not cut a read short.
    do {
        hr = session->Read(4, reply.put());
        ASSERT_TRUE(SUCCEEDED(hr)) << Hex(hr) << " " << LastErrorText();
        received.append(static_cast<const char*>(reply.get()->pvData), reply.get()->rgsabound[0].cElements);
    } while (hr == visa::kSuccessMaxCount);
    EXPECT_EQ(received, "#15" + data + "\n");
    EXPECT_EQ(source.Transcript().back(), "BIN?");
}

TEST_F(VisaComTest, ReadsTimeOutAfterTheSessionTimeout)
{
    struct Case { LONG timeout; unsigned delay; bool swallow; HRESULT hr; };
    // The rows cover a reply that never comes, one that comes after 100 ms of an allowed 1500, and
    // one due at 600 ms when the read gives up at 150.
    const Case cases[] = {
        {300, 0, true, visa::kErrorTimeout},
        {1500, 100, false, visa::kSuccessTermChar},
        {150, 600, false, visa::kErrorTimeout},
    };
    ASSERT_EQ(session->put_TerminationCharacterEnabled(VARIANT_TRUE), S_OK);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ASSERT_EQ(session->put_Timeout(c.timeout), S_OK);
        source.SetReplyDelay(c.delay);
        source.SwallowReplies(c.swallow ? 1 : 0);
        Send(session.get(), "*OPC?\n");
        // The clock starts after Send, so only the read is timed.
        const ULONGLONG start = GetTickCount64();
        auto [hr, text] = ReadOnce(session.get(), 100);
        const ULONGLONG elapsed = GetTickCount64() - start;
        EXPECT_EQ(Hex(hr), Hex(c.hr)) << "row " << i;
        if (hr == visa::kErrorTimeout) {
            // GetTickCount64 advances in steps of roughly 10 to 16 ms, so a full wait can look
            // slightly short; 20 ms are allowed for that. The upper bound leaves a second for a
            // busy machine.
            EXPECT_GE(elapsed + 20, static_cast<ULONGLONG>(c.timeout)) << "row " << i;
            EXPECT_LT(elapsed, static_cast<ULONGLONG>(c.timeout) + 1000) << "row " << i;
            EXPECT_NE(LastErrorText().find("timed out"), std::string::npos) << "row " << i;
        }
        // A late reply must not answer the next query.
        source.SetReplyDelay(0);
        source.WaitForReplies(source.RepliesSent(), 0);
        // Clear can drop only what has arrived, so the late reply must come in first: for the 600
        // ms row this sleeps 700 ms.
        Sleep(c.delay ? c.delay + 100 : 0);
        ASSERT_EQ(session->Clear(), S_OK);
    }
}

TEST_F(VisaComTest, DeviceClearDropsAnUnreadReply)
{
    ASSERT_EQ(session->put_TerminationCharacterEnabled(VARIANT_TRUE), S_OK);
    Send(session.get(), "*IDN?\n");
    // Clear must find the reply already waiting. Sent too early it would have nothing to drop, and
    // the identity text would then be read as the answer to *OPC?.
    ASSERT_TRUE(source.WaitForReplies(1, 2000));
    Sleep(50);  // let the reply cross the loopback
    ASSERT_EQ(session->Clear(), S_OK);
    Send(session.get(), "*OPC?\n");
    auto [hr, text] = ReadOnce(session.get(), 100);
    EXPECT_EQ(Hex(hr), Hex(visa::kSuccessTermChar));
    EXPECT_EQ(text, "1\n");
}

TEST_F(VisaComTest, DroppedConnectionFailsReadsAndLaterWrites)
{
    // Armed before the query is sent, so that the query itself is the line that triggers the drop.
    source.DropConnectionAfterLines(1);
    Send(session.get(), "*IDN?\n");
    auto [hr, text] = ReadOnce(session.get(), 100);
    EXPECT_EQ(Hex(hr), Hex(visa::kErrorConnLost)) << LastErrorText();
    EXPECT_EQ(text, "");
    LONG written = 0;
    // A socket can still accept data after its peer has closed, so the loss the read has seen must
    // carry over to this write.
    EXPECT_EQ(Hex(session->WriteString(Bstr("*IDN?\n").get(), &written)), Hex(visa::kErrorConnLost));
    EXPECT_NE(LastErrorText().find("was lost"), std::string::npos);
}

// The link closing part-way through a message: what came of it is no message.
TEST_F(VisaComTest, ALinkClosedPartWayThroughAMessageIsConnectionLost)
{
    // With termination on, the message is complete only at its newline, and the cut comes before
    // that.
    ASSERT_EQ(session->put_TerminationCharacterEnabled(VARIANT_TRUE), S_OK);
    source.ArmFault("SYST:TEMP?", {.kind = zk::sim::SimSource::FaultKind::CutLink, .keep = 2});
    Send(session.get(), "SYST:TEMP?\n");
    auto [hr, text] = ReadOnce(session.get(), 100);
    EXPECT_EQ(Hex(hr), Hex(visa::kErrorConnLost)) << LastErrorText();
    // The piece that did arrive is withheld, so a caller cannot take a truncated number for a
    // reading.
    EXPECT_EQ(text, "");
    EXPECT_NE(LastErrorText().find("in the middle of a message"), std::string::npos) << LastErrorText();
}

TEST_F(VisaComTest, StatusByteComesFromTheStarStbQuery)
{
    // The number 32 is bit 5 in three places: the enable mask set here, the event raised below as
    // 0x20, and the summary bit that an enabled event sets in the status byte. Without this mask
    // the event would not show in *STB?.
    Send(session.get(), "*ESE 32\n");
    source.RaiseEventStatus(0x20);
    short stb = -1;
    EXPECT_EQ(session->ReadSTB(&stb), S_OK) << LastErrorText();
    EXPECT_EQ(stb, 32);
    source.SetGarbageReply("ready");
    EXPECT_EQ(Hex(session->ReadSTB(&stb)), Hex(visa::kErrorIo));
    const std::string text = LastErrorText();
    EXPECT_NE(text.find("answered \"ready\" to *STB?"), std::string::npos) << text;
    EXPECT_EQ(stb, 32) << "a failed read leaves the status byte alone";
}

TEST_F(VisaComTest, TriggerSendsStarTrg)
{
    EXPECT_EQ(session->AssertTrigger(TRIG_PROT_DEFAULT), S_OK);
    EXPECT_EQ(Hex(session->AssertTrigger(TRIG_PROT_SYNC)), Hex(visa::kErrorInvProt));
    EXPECT_NE(LastErrorText().find("protocol 5"), std::string::npos);
    // *TRG has no reply to wait for. The source handles lines in order, so once *OPC? is answered,
    // *TRG is in the transcript as well.
    Send(session.get(), "*OPC?\n");
    ASSERT_TRUE(source.WaitForReplies(1, 2000));
    const auto transcript = source.Transcript();
    // Exactly two lines, *TRG and *OPC?, also shows that the refused protocol sent nothing.
    ASSERT_EQ(transcript.size(), 2u);
    EXPECT_EQ(transcript[0], "*TRG");
}

TEST_F(VisaComTest, LocksKeepOtherSessionsOut)
{
    // A second session on the same resource, since a lock acts between sessions, not between
    // resources.
    ComPtr<IMessage> other = OpenSession();
    ASSERT_TRUE(other);
    LONG written = 0;
    UniqueBstr key;
    ASSERT_EQ(session->LockRsrc(EXCLUSIVE_LOCK, 0, Bstr("").get(), key.put()), S_OK);
    EXPECT_EQ(Hex(other->WriteString(Bstr("*CLS\n").get(), &written)), Hex(visa::kErrorRsrcLocked));
    const ULONGLONG start = GetTickCount64();
    // Nothing can release the lock meanwhile, as this one thread runs both sessions, so the call
    // has to wait out its 200 ms. The check below allows 20 ms for the coarse tick count.
    EXPECT_EQ(Hex(other->LockRsrc(EXCLUSIVE_LOCK, 200, Bstr("").get(), key.put())), Hex(visa::kErrorRsrcLocked));
    EXPECT_GE(GetTickCount64() - start + 20, 200u) << "the lock is waited for up to its timeout";
    AccessMode state = NO_LOCK;
    // other holds no lock itself; the state it reports is the one session has placed on the
    // resource.
    EXPECT_EQ(other->get_LockState(&state), S_OK);
    EXPECT_EQ(state, EXCLUSIVE_LOCK);
    EXPECT_EQ(session->WriteString(Bstr("*CLS\n").get(), &written), S_OK);
    ASSERT_EQ(session->UnlockRsrc(), S_OK);
    EXPECT_EQ(other->WriteString(Bstr("*CLS\n").get(), &written), S_OK);
    // The lock was given back above, so a second unlock is an error, not a harmless repeat.
    EXPECT_EQ(Hex(session->UnlockRsrc()), Hex(visa::kErrorSessionNotLocked));

    // Shared: the holders of the key work side by side; a third session stays out.
    ComPtr<IMessage> third = OpenSession();
    // A shared lock is joined by its key: other gets in with "bench", while third is refused both
    // with a different key and with an exclusive request.
    ASSERT_EQ(session->LockRsrc(SHARED_LOCK, 0, Bstr("bench").get(), key.put()), S_OK);
    EXPECT_EQ(zk::AFromBstr(key.get()), "bench");
    EXPECT_EQ(other->LockRsrc(SHARED_LOCK, 0, Bstr("bench").get(), key.put()), S_OK);
    EXPECT_EQ(Hex(third->LockRsrc(SHARED_LOCK, 0, Bstr("other").get(), key.put())), Hex(visa::kErrorRsrcLocked));
    EXPECT_EQ(Hex(third->LockRsrc(EXCLUSIVE_LOCK, 0, Bstr("").get(), key.put())), Hex(visa::kErrorRsrcLocked));
    EXPECT_EQ(other->WriteString(Bstr("*CLS\n").get(), &written), S_OK);
    EXPECT_EQ(Hex(third->WriteString(Bstr("*CLS\n").get(), &written)), Hex(visa::kErrorRsrcLocked));

    // Closing a session gives its locks back.
    ComPtr<IVisaSession> viSession, viOther;
    ASSERT_EQ(session.query_to(viSession.put()), S_OK);
    ASSERT_EQ(other.query_to(viOther.put()), S_OK);
    // Two sessions hold the shared lock, so both close before third tries to write.
    EXPECT_EQ(viSession->Close(), S_OK);
    EXPECT_EQ(viOther->Close(), S_OK);
    EXPECT_EQ(third->WriteString(Bstr("*CLS\n").get(), &written), S_OK);
    // The pointer is still valid because session holds a reference; the closed object answers with
    // an error.
    EXPECT_EQ(Hex(session->WriteString(Bstr("*CLS\n").get(), &written)), Hex(visa::kErrorInvObject));
}

TEST_F(VisaComTest, AttributesMirrorTheProperties)
{
    struct Case { LONG id; VARIANT value; HRESULT setHr; };
    VARIANT timeout{};
    timeout.vt = VT_I4;
    timeout.lVal = 1234;
    VARIANT termChar{};
    // The termination character is a BYTE in the property, yet a VT_I4 variant has to be accepted
    // for it.
    termChar.vt = VT_I4;
    termChar.lVal = '\r';
    VARIANT name{};
    name.vt = VT_I4;
    // Attribute numbers from 0x80000000 upwards do not fit a positive LONG, hence the casts on the
    // 0xBFFF values.
    const Case cases[] = {
        {0x3FFF001A, timeout, S_OK},
        {0x3FFF0018, termChar, S_OK},
        {static_cast<LONG>(0xBFFF0002), name, visa::kErrorAttrReadOnly},
        {0x3FFF0021, timeout, visa::kErrorNsupAttr},  // a serial attribute on a socket
        {0x12345678, timeout, visa::kErrorNsupAttr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(session->SetAttribute(c.id, c.value)), Hex(c.setHr)) << "attribute " << Hex(c.id);
    // The values set as attributes are read back through the property getters, which shows that
    // both reach the same state.
    LONG ms = 0;
    BYTE term = 0;
    EXPECT_EQ(session->get_Timeout(&ms), S_OK);
    EXPECT_EQ(session->get_TerminationCharacter(&term), S_OK);
    EXPECT_EQ(ms, 1234);
    EXPECT_EQ(term, '\r');
    zk::UniqueVariant value;
    EXPECT_EQ(session->GetAttribute(static_cast<LONG>(0xBFFF0001), value.put()), S_OK);
    // Checked with ASSERT because bstrVal shares its storage with the other members of the
    // variant; read under another type it would not be a string pointer.
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(zk::AFromBstr(value.bstrVal), "SOCKET");
    EXPECT_EQ(session->GetAttribute(0x3FFF0197, value.put()), S_OK);
    EXPECT_EQ(value.lVal, source.Port());
}

TEST_F(VisaComTest, EventManagerNamesWhatItRefuses)
{
    ComPtr<IEventManager> events;
    ASSERT_EQ(session.query_to(events.put()), S_OK);
    // type and mech are plain LONGs so that rows can hold values outside the enums, such as event
    // 1234; they are cast at the call.
    struct Case { LONG type; LONG mech; HRESULT hr; const char* text; };
    // Event 0x3FFF200B gives kErrorInvEvent with mechanism 1 but kErrorInvMech with 3, so a bad
    // mechanism is reported even when the event would be refused too.
    const Case cases[] = {
        {static_cast<LONG>(0xBFFF200A), 2, visa::kErrorInvEvent, "Event type 0xBFFF200A with mechanism 2"},
        {0x3FFF200B, 1, visa::kErrorInvEvent, "Event type 0x3FFF200B with mechanism 1"},
        {1234, 1, visa::kErrorInvEvent, "is not a VISA event"},
        {0x3FFF200B, 3, visa::kErrorInvMech, "mechanism 3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(events->EnableEvent(static_cast<EventType>(c.type), static_cast<EventMechanism>(c.mech), 0)), Hex(c.hr))
            << Hex(c.type);
        const std::string text = LastErrorText();
        EXPECT_NE(text.find(c.text), std::string::npos) << Hex(c.type) << ": " << text;
    }
    // Nothing has been enabled, and disabling everything still succeeds, so clients can call it as
    // cleanup without tracking what they enabled.
    EXPECT_EQ(events->DisableEvent(ALL_ENABLED_EVENTS, EVENT_ALL_MECH, 0), S_OK);
    LONG length = 0;
    EXPECT_EQ(events->put_MaximumQueueLength(10), S_OK);
    EXPECT_EQ(events->get_MaximumQueueLength(&length), S_OK);
    EXPECT_EQ(length, 10);
}

TEST_F(VisaComTest, FormattedIoWorksOverTheAttachedMessage)
{
    // fio and attached are locals, so their references to the session are dropped before TearDown
    // shuts COM down.
    ComPtr<IFormattedIO488> fio;
    ASSERT_EQ(CoCreateInstance(CLSID_FormattedIO488, nullptr, CLSCTX_ALL, IID_IFormattedIO488, fio.put_void()), S_OK);
    ComPtr<IMessage> attached;
    // With nothing attached, get_IO succeeds and hands out null; callers have to test the pointer,
    // not the status.
    EXPECT_EQ(fio->get_IO(attached.put()), S_OK);
    EXPECT_FALSE(attached);
    ASSERT_EQ(fio->putref_IO(session.get()), S_OK);
    ASSERT_EQ(fio->get_IO(attached.put()), S_OK);
    EXPECT_EQ(attached.get(), session.get());
    source.SetIdentity("Zelkor,1851eX,SN7,1.2");
    // The query is split over two calls, and the source must still see it as the single line
    // "*IDN?".
    ASSERT_EQ(fio->WriteString(Bstr("*IDN").get(), VARIANT_FALSE), S_OK);
    ASSERT_EQ(fio->WriteString(Bstr("?\n").get(), VARIANT_TRUE), S_OK);
    UniqueBstr reply;
    ASSERT_EQ(fio->ReadString(reply.put()), S_OK) << LastErrorText();
    EXPECT_EQ(zk::AFromBstr(reply.get()), "Zelkor,1851eX,SN7,1.2\n");
    EXPECT_EQ(source.Transcript().back(), "*IDN?");
}

} // namespace
} // namespace zk::test::visacom_visacom_loopback
