// The system, instrument and limits interfaces end to end against the simulated source, one model
// per family where the family matters: phase selection and coupling, the voltage ranges' forms and
// merge, the mode's fallback, the operation-complete wait, direct I/O and the quoted date.
#include "output/tests/socket_instrument.h"
#include "base/textconv.h"
#include "ZelkorACPwr/IZelkorACPwrInstrument.h"
#include "ZelkorACPwr/IZelkorACPwrLimits.h"
#include "ZelkorACPwr/IZelkorACPwrOutput.h"
#include "ZelkorACPwr/IZelkorACPwrSystem.h"
#include <cstring>

namespace zk::test::system_system_socket {
namespace {

// Asks the driver for interface I. It checks with EXPECT because GoogleTest's ASSERT macros can't
// be used in a function that returns a value. After a failed query the test runs on with whatever
// the pointer then holds.
template <class I>
ComPtr<I> As(IUnknown* driver)
{
    ComPtr<I> i;
    EXPECT_EQ(driver->QueryInterface(__uuidof(I), i.put_void()), S_OK);
    return i;
}

// Copies a one-dimensional VT_R8 array into a vector. A null array gives {-1}, so it can't pass
// for the empty array that the "only zeros" row expects. The element type isn't checked; the
// caller must know it is double.
std::vector<double> Values(SAFEARRAY* a)
{
    if (!a) return {-1};
    const double* p = static_cast<const double*>(a->pvData);
    return std::vector<double>(p, p + a->rgsabound[0].cElements);
}

// A null BSTR becomes "<null>", so a comparison tells it apart from an empty string.
std::string Text(BSTR b) { return b ? std::string(AFromBstr(b).view()) : std::string("<null>"); }

// GoogleTest builds a new fixture object for each test, so source settings and lines sent don't
// carry over between tests. Within one test the rows share the instrument and its source, so each
// row must set what it depends on.
class SystemOverSocket : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests needn't check
    // availability again.
    void SetUp() override { ASSERT_TRUE(instrument.Available()) << TakeErrorDescription(); }
    sim::SimSource& Source() { return instrument.Source(); }
    SocketInstrument instrument;
};

TEST_F(SystemOverSocket, ActivePhaseRootsAndWordsPerFamily)
{
    struct Row { const char* model; const char* put; const char* get; const char* reply; };
    // The 951e selects its output by name with INST:SEL. The other three models select by number
    // with INST:NSEL.
    const Row rows[] = {
        {"951e", "INST:SEL OUTP3", "INST:SEL?", "OUTP3"},
        {"3501eY", "INST:NSEL 3", "INST:NSEL?", "3"},
        {"7200Tk", "INST:NSEL 3", "INST:NSEL?", "3"},
        {"PLV27", "INST:NSEL 3", "INST:NSEL?", "3"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.model);
        ComPtr<IUnknown> driver = instrument.Start(false, r.model);
        ASSERT_TRUE(driver);
        // The source as after switching on: every output's settings cleared.
        EXPECT_EQ(As<IIviDriverUtility>(driver.get())->Reset(), S_OK);
        // Discards what the start and the reset sent, so the exact list compared below begins with
        // the coupling command.
        instrument.TakeSent();
        ComPtr<IZelkorACPwrInstrument> i = As<IZelkorACPwrInstrument>(driver.get());
        ComPtr<IZelkorACPwrOutput> output = As<IZelkorACPwrOutput>(driver.get());
        ZelkorACPwrOutputPhaseEnum phase{};
        // Coupling goes off before the phase is chosen; while coupled, the mode written next would
        // reach all three outputs, as the second half of the row shows.
        EXPECT_EQ(i->put_OutputsCoupled(VARIANT_FALSE), S_OK) << TakeErrorDescription();
        EXPECT_EQ(i->put_ActivePhase(ZelkorACPwrOutputPhase3), S_OK) << TakeErrorDescription();
        EXPECT_EQ(output->put_Mode(ZelkorACPwrOutputModeDC), S_OK);
        EXPECT_EQ(i->get_ActivePhase(&phase), S_OK) << TakeErrorDescription();
        EXPECT_EQ(phase, ZelkorACPwrOutputPhase3);
        // One list checks all four calls: each sent a single line, in call order, and
        // get_ActivePhase asked the source instead of answering from memory.
        EXPECT_EQ(instrument.TakeSent(), (std::vector<std::string>{"INST:COUP NONE", r.put, "MODE DC", r.get}));
        EXPECT_EQ(Source().OutputSetting(3, "MODE"), "DC");
        // Empty is what the reset left behind, so the DC written for output 3 did not touch output
        // 1.
        EXPECT_EQ(Source().OutputSetting(1, "MODE"), "") << "the selected output only";
        // Coupled, one write reaches every output.
        EXPECT_EQ(i->put_OutputsCoupled(VARIANT_TRUE), S_OK);
        EXPECT_EQ(output->put_Mode(ZelkorACPwrOutputModeACDC), S_OK);
        // Starts at the opposite of the expected value, so a call that leaves it unwritten fails
        // the check.
        VARIANT_BOOL coupled = VARIANT_FALSE;
        EXPECT_EQ(i->get_OutputsCoupled(&coupled), S_OK);
        EXPECT_EQ(coupled, VARIANT_TRUE);
        // Output 3 changes from DC and output 1 from its cleared state, so finding ACDC everywhere
        // proves that the one coupled write reached them.
        for (int n = 1; n <= 3; ++n) EXPECT_EQ(Source().OutputSetting(n, "MODE"), "ACDC") << "output " << n;
        // Nothing the source refused.
        EXPECT_EQ(Source().EventStatus() & 0x3C, 0);
    }
}

TEST_F(SystemOverSocket, VoltageRangesFormsMergeAndTheModeSetBack)
{
    struct Row {
        const char* name;
        const char* model;
        const char* low;   // null: the source's default
        const char* high;
        std::vector<std::string> sent;
        std::vector<double> ranges;
    };
    // Kept in a named string because the row stores only its c_str() pointer, which must stay
    // valid while the rows are used.
    const std::string twenty = "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20";
    // The 999 in LOW marks the models that use one list: it would show up in the ranges if the
    // driver read LOW there. The merge keeps the order of arrival and doesn't sort, so "300,150"
    // stays {300, 150}. In the fourth row LOW "150,0,150" gives 150, then HIGH "300,150" adds 300
    // and its 150 is a repeat, leaving {150, 300}.
    const Row rows[] = {
        {"two lists", "3501eY", "150,150,150", "300,300,300", {"MODE?", "MODE AC", "LIM:VOLT:LOW?", "LIM:VOLT:HIGH?"}, {150, 300}},
        {"Tn/Tk: one list", "7200Tk", "999", "0,135,270", {"MODE?", "MODE AC", "LIM:VOLT:HIGH?"}, {135, 270}},
        {"PLV: one list", "PLV27", "999", "300,150", {"MODE?", "MODE AC", "LIM:VOLT:HIGH?"}, {300, 150}},
        {"zeros and repeats dropped, LOW first", "951e", "150,0,150", "300,150", {"MODE?", "MODE AC", "LIM:VOLT:LOW?", "LIM:VOLT:HIGH?"}, {150, 300}},
        {"20 values give 16", "PLV27", "0", twenty.c_str(), {"MODE?", "MODE AC", "LIM:VOLT:HIGH?"}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"only zeros: empty", "ZQ42-1", "0,0", "0", {"MODE?", "MODE AC", "LIM:VOLT:LOW?", "LIM:VOLT:HIGH?"}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ComPtr<IUnknown> driver = instrument.Start(false, r.model);
        ASSERT_TRUE(driver);
        Source().SetSetting("LIM:VOLT:LOW", r.low);
        Source().SetSetting("LIM:VOLT:HIGH", r.high);
        ComPtr<IZelkorACPwrLimits> l = As<IZelkorACPwrLimits>(driver.get());
        // No row expects three elements, so an array left in place by the call would fail the
        // comparison below.
        SAFEARRAY* ranges = SafeArrayCreateVector(VT_R8, 0, 3);  // replaced
        EXPECT_EQ(l->GetVoltageRanges(&ranges), S_OK) << TakeErrorDescription();
        // Takes ownership only after the call, because the call replaces the pointer; an owner
        // made earlier would hold the old array.
        UniqueSafeArray owned(ranges);
        EXPECT_EQ(Values(ranges), r.ranges);
        // The limits are queried only after MODE AC. No set-back follows in these rows, unlike the
        // DC case after the loop.
        EXPECT_EQ(instrument.TakeSent(), r.sent);
        // The rest of a long reply was discarded: the next exchange reads its own answer.
        double current = 0;
        EXPECT_EQ(l->get_MaxCurrent(&current), S_OK);
        EXPECT_EQ(current, 5.0);
        // Drops the current query, so the next row's list starts clean.
        instrument.TakeSent();
    }

    // A mode other than AC is set back after the queries, also when one failed; the first failure
    // is returned and no array.
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ASSERT_TRUE(driver);
    ComPtr<IZelkorACPwrOutput> output = As<IZelkorACPwrOutput>(driver.get());
    ComPtr<IZelkorACPwrLimits> l = As<IZelkorACPwrLimits>(driver.get());
    EXPECT_EQ(output->put_Mode(ZelkorACPwrOutputModeDC), S_OK);
    SAFEARRAY* ranges = nullptr;
    EXPECT_EQ(l->GetVoltageRanges(&ranges), S_OK);
    UniqueSafeArray owned(ranges);
    // The first MODE DC is the test's own put_Mode, since nothing was taken from the record before
    // it. The last one is the driver setting the mode back.
    EXPECT_EQ(instrument.TakeSent(), (std::vector<std::string>{"MODE DC", "MODE?", "MODE AC", "LIM:VOLT:LOW?", "LIM:VOLT:HIGH?", "MODE DC"}));
    // The second element is no number, so reading LOW fails. HIGH is then not queried, yet the
    // mode is still set back.
    Source().SetSetting("LIM:VOLT:LOW", "150,abc");
    // Goes in non-null to show that a failed call hands back null and not the caller's array. The
    // array from the call before still belongs to the owner above, so reusing the variable loses
    // nothing.
    ranges = SafeArrayCreateVector(VT_R8, 0, 1);
    EXPECT_TRUE(FAILED(l->GetVoltageRanges(&ranges)));
    EXPECT_EQ(ranges, nullptr);
    EXPECT_EQ(instrument.TakeSent(), (std::vector<std::string>{"MODE?", "MODE AC", "LIM:VOLT:LOW?", "MODE DC"}));
    EXPECT_EQ(Source().Setting("MODE"), "DC");
}

TEST_F(SystemOverSocket, ModeFallsBackToThePhaseLimit)
{
    struct Row { const char* phases; HRESULT hr; ZelkorACPwrInstrumentModeEnum mode; };
    // Only 120 gives three phases and only 0 gives one; 119.9 isn't rounded up to 120 and counts
    // as two phases, like 240. In the last row the limit is refused, and the mode still comes back
    // as single phase although the variable went in as two phase.
    const Row rows[] = {
        {"120", S_OK, ZelkorACPwrInstrumentModeThreePhase}, {"0", S_OK, ZelkorACPwrInstrumentModeSinglePhase},
        {"240", S_OK, ZelkorACPwrInstrumentModeTwoPhase},   {"119.9", S_OK, ZelkorACPwrInstrumentModeTwoPhase},
        {"9.91E37", kUnexpectedResponse, ZelkorACPwrInstrumentModeSinglePhase},
    };
    ComPtr<IUnknown> driver = instrument.Start(false, "ZQ42-1");
    ASSERT_TRUE(driver);
    ComPtr<IZelkorACPwrInstrument> i = As<IZelkorACPwrInstrument>(driver.get());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.phases);
        // TWO is not a word the driver's table knows, so each row goes on to ask for the phase
        // limit.
        Source().SetSetting("SYST:CONF:NOUT", "TWO");
        Source().SetSetting("LIM:PHAS", r.phases);
        ZelkorACPwrInstrumentModeEnum mode = ZelkorACPwrInstrumentModeTwoPhase;
        EXPECT_EQ(i->get_Mode(&mode), r.hr) << TakeErrorDescription();
        EXPECT_EQ(mode, r.mode);
        EXPECT_EQ(instrument.TakeSent(), (std::vector<std::string>{"SYST:CONF:NOUT?", "LIM:PHAS?"}));
    }
    // A word of the table needs no fallback. The phase limit refused last, the session first gets
    // back in step.
    Source().SetSetting("SYST:CONF:NOUT", "+1");
    ZelkorACPwrInstrumentModeEnum mode{};
    EXPECT_EQ(i->get_Mode(&mode), S_OK);
    EXPECT_EQ(mode, ZelkorACPwrInstrumentModeSinglePhase);
    EXPECT_EQ(instrument.TakeSent(), (std::vector<std::string>{"*IDN?;*ESE?;*ESE?", "SYST:CONF:NOUT?"}));
    // A timeout is returned as it is, without the fallback.
    ComPtr<IZelkorACPwrSystem> s = As<IZelkorACPwrSystem>(driver.get());
    EXPECT_EQ(s->put_IOTimeout(300), S_OK);
    // The reply to the next query is withheld, so get_Mode runs into the short timeout set above.
    Source().SwallowReplies(1);
    const HRESULT timedOut = i->get_Mode(&mode);
    // Any failure but kUnexpectedResponse will do, since that code would mean a reply had been
    // read and rejected. The list below, without LIM:PHAS?, rules out the fallback.
    EXPECT_TRUE(FAILED(timedOut) && timedOut != kUnexpectedResponse) << std::hex << timedOut;
    EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{"SYST:CONF:NOUT?"});
}

TEST_F(SystemOverSocket, WaitForOperationCompleteUnderTheCallersTimeout)
{
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ASSERT_TRUE(driver);
    ComPtr<IZelkorACPwrSystem> s = As<IZelkorACPwrSystem>(driver.get());
    EXPECT_EQ(s->put_IOTimeout(400), S_OK);
    // The delay of 1200 lies between the session's timeout of 400 and the caller's 5000, so the
    // wait succeeds only if the caller's value governs the read.
    Source().SetOperationCompleteDelay(1200);
    EXPECT_EQ(s->WaitForOperationComplete(5000), S_OK) << TakeErrorDescription();
    long timeout = 0;
    EXPECT_EQ(s->get_IOTimeout(&timeout), S_OK);
    EXPECT_EQ(timeout, 400) << "the session's timeout again";
    Source().SetOperationCompleteDelay(0);
    // Answers the next *OPC? with 0, a well-formed number but not the 1 that means complete.
    instrument.QueueReply("0\n");
    EXPECT_EQ(s->WaitForOperationComplete(2000), kUnexpectedResponse);
    EXPECT_EQ(TakeErrorDescription(),
              "ZelkorACPwr: Unexpected response from the instrument.\r\n*OPC? returned unexpected completion code (0).  Expecting 1.");
    // Each wait sent *OPC? once: the driver blocks on the reply and doesn't poll. Changing the
    // timeout sends nothing to the instrument.
    EXPECT_EQ(instrument.TakeSent(), (std::vector<std::string>{"*OPC?", "*OPC?"}));
}

TEST_F(SystemOverSocket, DirectReadsAndWrites)
{
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ASSERT_TRUE(driver);
    ComPtr<IZelkorACPwrSystem> s = As<IZelkorACPwrSystem>(driver.get());
    UniqueBstr query(BstrFromA("SYST:VERS?\n"));
    // 10,000 bytes with the terminator: three reads of up to 4096, one array.
    std::string reply(9999, 'x');
    // Puts a varying letter at every 97th byte, such as A at 0, T at 97 and M at 194, so chunks
    // joined in the wrong order or at the wrong offset don't compare equal. With 4096 bytes a
    // read, the chunks are 4096, 4096 and 1808.
    for (size_t i = 0; i < reply.size(); i += 97) reply[i] = static_cast<char>('A' + i % 26);
    Source().SetGarbageReply(reply);
    EXPECT_EQ(s->WriteString(query.get()), S_OK);
    SAFEARRAY* bytes = nullptr;
    EXPECT_EQ(s->ReadBytes(&bytes), S_OK) << TakeErrorDescription();
    UniqueSafeArray owned(bytes);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->rgsabound[0].lLbound, 0);
    ASSERT_EQ(bytes->rgsabound[0].cElements, 10000u);
    // Built with an explicit length, so the whole array is compared; the last byte is the line
    // end, which ReadBytes keeps.
    EXPECT_EQ(std::string(static_cast<const char*>(bytes->pvData), 10000), reply + "\n");
    // As text.
    Source().SetGarbageReply("caf\xE9 ok");
    EXPECT_EQ(s->WriteString(query.get()), S_OK);
    UniqueBstr text;
    EXPECT_EQ(s->ReadString(text.put()), S_OK);
    // The byte above 0x7F survives the way into the BSTR and back, and ReadString keeps the line
    // end as ReadBytes does.
    EXPECT_EQ(Text(text.get()), "caf\xE9 ok\n");
    // WriteBytes writes exactly its bytes: no terminator after the first part.
    instrument.TakeSent();
    // The command is cut inside its keyword. A terminator added after "MOD" would make the source
    // see two lines instead of one MODE DC.
    for (const char* part : {"MOD", "E DC\n"}) {
        const size_t n = std::strlen(part);
        UniqueSafeArray buffer(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(n)));
        std::memcpy(buffer.get()->pvData, part, n);
        // WriteBytes takes the address of a pointer, so it gets a plain copy while the buffer's
        // owner still frees the array.
        SAFEARRAY* in = buffer.get();
        LONGLONG written = 0;
        EXPECT_EQ(s->WriteBytes(&in, &written), S_OK) << TakeErrorDescription();
        EXPECT_EQ(written, static_cast<LONGLONG>(n));
    }
    EXPECT_EQ(instrument.TakeSentBeforeMarker(driver.get()), std::vector<std::string>{"MODE DC"});
    // The session's formatted-I/O object, one reference per call.
    ComPtr<IFormattedIO488> a, b;
    EXPECT_EQ(s->get_DirectIO(a.put()), S_OK);
    EXPECT_EQ(s->get_DirectIO(b.put()), S_OK);
    EXPECT_TRUE(a && a.get() == b.get());
    // A reply that stalls in its third chunk: the timeout, and no array (last: the rest of the reply
    // is still on its way).
    EXPECT_EQ(s->put_IOTimeout(400), S_OK);
    Source().SetGarbageReply(reply);
    // Two full chunks of 4096 arrive, then 100 bytes of the third, then a gap of 1500, longer than
    // the timeout of 400. The data already read must not come back as a partial array.
    Source().SplitNextReply(8192 + 100, 1500);
    EXPECT_EQ(s->WriteString(query.get()), S_OK);
    bytes = nullptr;
    EXPECT_TRUE(FAILED(s->ReadBytes(&bytes)));
    EXPECT_EQ(bytes, nullptr);
}

TEST_F(SystemOverSocket, SystemCommandsAndQueries)
{
    Source().SetIdentity("Zelkor,3501eY,SN1,1.00");
    // QueryInstrStatus=true adds the *ESR? poll that ends the lists below, and it is also how a
    // command the source refuses turns into a failed call.
    ComPtr<IUnknown> driver = instrument.StartWithOptions("Simulate=false, QueryInstrStatus=true, DriverSetup=Model=3501eY");
    ASSERT_TRUE(driver);
    ComPtr<IZelkorACPwrSystem> s = As<IZelkorACPwrSystem>(driver.get());
    // Clear polls nothing; the power-on reset does.
    EXPECT_EQ(s->Clear(), S_OK);
    EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{"*CLS"});
    EXPECT_EQ(s->PowerOnReset(), S_OK);
    EXPECT_EQ(instrument.TakeSent(), (std::vector<std::string>{"DIAG:RES", "*ESR?"}));
    // A saved state comes back.
    ComPtr<IZelkorACPwrOutput> output = As<IZelkorACPwrOutput>(driver.get());
    // DC is saved and then overwritten with AC, so finding DC after the recall proves that the
    // location was really restored.
    EXPECT_EQ(output->put_Mode(ZelkorACPwrOutputModeDC), S_OK);
    EXPECT_EQ(s->SaveState(3), S_OK);
    EXPECT_EQ(output->put_Mode(ZelkorACPwrOutputModeAC), S_OK);
    EXPECT_EQ(s->RecallState(3), S_OK);
    EXPECT_EQ(Source().Setting("MODE"), "DC");
    // The driver doesn't check the location itself: -1 goes out, and the error comes back through
    // the status poll.
    EXPECT_EQ(s->RecallState(-1), MessageHResult(MSG_INSTRUMENT_STATUS)) << "the source refuses the location";
    instrument.TakeSent();
    long h = 0, m = 0, sec = 0;
    EXPECT_EQ(s->GetAccumulatedTime(&h, &m, &sec), S_OK);
    EXPECT_EQ(std::vector<long>({h, m, sec}), std::vector<long>({1234, 5, 6}));
    // Whole reply lines, blanks included.
    UniqueBstr text;
    EXPECT_EQ(s->get_Configuration(text.put()), S_OK);
    EXPECT_EQ(Text(text.get()), "NOUT 3,ADV,DO160 MIL704,LAN");
    EXPECT_EQ(s->get_InstalledOptions(text.put()), S_OK);
    EXPECT_EQ(Text(text.get()), "LANG,NOUT,ADV DO160,WHM,LAN");
    // 16-bit module words, one or all; the list query ends in a blank.
    short word = 0;
    EXPECT_EQ(s->GetModulesPresent(3, &word), S_OK);
    EXPECT_EQ(word, 7);
    EXPECT_EQ(s->GetModulesStatus(3, &word), S_OK);
    EXPECT_EQ(word, 5);
    SAFEARRAY* all = nullptr;
    EXPECT_EQ(s->GetAllModulesPresent(&all), S_OK) << TakeErrorDescription();
    UniqueSafeArray owned(all);
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(all->rgsabound[0].cElements, 3u);
    // Index 2 holds the same word that GetModulesPresent gave for module 3 above.
    EXPECT_EQ(static_cast<short*>(all->pvData)[2], 7);
    instrument.TakeSent();
    // A date holding a quote and ";" arrives as one string and adds no command.
    UniqueBstr date(BstrFromA("1\"2;*RST"));
    EXPECT_EQ(s->put_Date(date.get()), S_OK) << TakeErrorDescription();
    // The quote inside the date is doubled on the wire, which keeps the ";" within the quoted
    // string; the source turns the pair back into one quote when it stores the date.
    EXPECT_EQ(instrument.TakeSent(), (std::vector<std::string>{"SYST:DATE \"1\"\"2;*RST\"", "*ESR?"}));
    EXPECT_EQ(Source().Setting("SYST:DATE"), "1\"2;*RST");
    EXPECT_EQ(Source().Setting("MODE"), "DC") << "no reset";
    UniqueBstr broken(BstrFromA("1\n*RST"));
    // Doubling quotes can't help with a line end, which would finish the command early and leave
    // *RST as a line of its own. The value is therefore refused before anything is sent, and the
    // error text shows the line end as \n.
    EXPECT_EQ(s->put_Time(broken.get()), kInvalidValue);
    EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Invalid value '1\\n*RST' for method 'put_Time', parameter 'val'.");
    UniqueBstr time;
    EXPECT_EQ(s->get_Time(time.put()), S_OK);
    EXPECT_EQ(Text(time.get()), "22:30:00") << "the time unchanged";
    EXPECT_EQ(instrument.TakeSent(), (std::vector<std::string>{"SYST:TIME?", "*ESR?"})) << "nothing of the refused time";
}

} // namespace
} // namespace zk::test::system_system_socket
