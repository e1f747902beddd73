/*
 * Exercises the typed writes of a CIoSession (numbers, lists, length-prefixed binary blocks and
 * their SAFEARRAY forms) against a scripted device, and SplitToSafeArray, which turns delimited
 * text into an array. The write tests are mostly tables: a row holds a lambda that performs the
 * write, and the loop builds a new SessionRig, runs the lambda and compares the HRESULT and the
 * writes the device recorded. A recorded write pairs the bytes with the END flag, so the tables
 * pin down line ends and message boundaries as well as text. A refused write must send nothing and
 * leave nothing buffered for the next command.
 */
#include "io/io_session.h"
#include "io/tests/session_rig.h"
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace zk::test::io_typed_write {
namespace {

// The session returns message ids as HRESULTs through the same conversion, so refusals are
// compared with the converted id, not with the bare message number.
const HRESULT kInvalid = MessageHResult(MSG_INVALID_VALUE);

// ---- numbers ------------------------------------------------------------------------------------

struct NumberTextCase {
    const char* name;
    // Takes the session as a parameter because the loop creates a new rig for each row after the
    // table has been built.
    std::function<HRESULT(CIoSession&)> write;
    // Expected text without its line end; the loop appends the "\n" that the session adds.
    const char* text;
};

TEST(TypedWriteNumber, IntegersInDecimalAndRealsWithFifteenSignificantDigits)
{
    // The lowest long is written as -2147483647L - 1 because the literal 2147483648L does not fit
    // a 32-bit long, so negating it would not give a long. The rows for 1e-7 and 1e20 need
    // exponent form: a fixed number of decimals would lose the small value's digits.
    const NumberTextCase cases[] = {
        {"BYTE 200", [](CIoSession& s) { return s.WriteNumberNoPoll(BYTE{200}, true, kKeepTimeout); }, "200"},
        {"short -5", [](CIoSession& s) { return s.WriteNumberNoPoll(short{-5}, true, kKeepTimeout); }, "-5"},
        {"long max", [](CIoSession& s) { return s.WriteNumberNoPoll(2147483647L, true, kKeepTimeout); }, "2147483647"},
        {"long min", [](CIoSession& s) { return s.WriteNumberNoPoll(-2147483647L - 1, true, kKeepTimeout); }, "-2147483648"},
        {"float 1.5", [](CIoSession& s) { return s.WriteNumberNoPoll(1.5f, true, kKeepTimeout); }, "1.5"},
        {"float 0.1 widened", [](CIoSession& s) { return s.WriteNumberNoPoll(0.1f, true, kKeepTimeout); }, "0.100000001490116"},
        {"double 230", [](CIoSession& s) { return s.WriteNumberNoPoll(230.0, true, kKeepTimeout); }, "230"},
        {"double 230.5", [](CIoSession& s) { return s.WriteNumberNoPoll(230.5, true, kKeepTimeout); }, "230.5"},
        {"small values keep their digits", [](CIoSession& s) { return s.WriteNumberNoPoll(1e-7, true, kKeepTimeout); }, "1e-07"},
        {"large values in exponent form", [](CIoSession& s) { return s.WriteNumberNoPoll(1e20, true, kKeepTimeout); }, "1e+20"},
        {"fifteen digits", [](CIoSession& s) { return s.WriteNumberNoPoll(1.0 / 3.0, true, kKeepTimeout); }, "0.333333333333333"},
        {"negative zero", [](CIoSession& s) { return s.WriteNumberNoPoll(-0.0, true, kKeepTimeout); }, "-0"},
        {"with a command, one message", [](CIoSession& s) { return s.WriteNumber("VOLT ", 120.25, true, kKeepTimeout); }, "VOLT 120.25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A rig per row keeps the recorded writes of one row out of the next row's comparison.
        SessionRig rig;
        EXPECT_EQ(c.write(rig.session), S_OK);
        // Comparing the whole vector also proves that there was a single write: a command and its
        // number sent separately would give two entries and fail.
        EXPECT_EQ(rig.device().writes, (std::vector<DeviceWrite>{{std::string(c.text) + "\n", true}}));
    }
}

// NaN and both infinities have no text form the session accepts. The check must come before the
// command prefix is sent, otherwise "VOLT " would already be at the device when the number is
// refused.
TEST(TypedWriteNumber, NonFiniteRealsAreRefusedBeforeAnythingIsSent)
{
    const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (double v : values) {
        SCOPED_TRACE(v);
        SessionRig rig;
        EXPECT_EQ(rig.session.WriteNumber("VOLT ", v, true, kKeepTimeout), kInvalid);
        // The last insert of the report names the offending argument.
        EXPECT_EQ(rig.reports().back().inserts.back(), "value");
        // A refused write must not ask the instrument for its status either, since nothing was
        // sent that could have caused an error there.
        EXPECT_EQ(rig.poller.polls, 0);
        EXPECT_TRUE(rig.device().writes.empty());
    }
}

// ---- refusals and failures ------------------------------------------------------------------------

// A write that is refused, or fails part way, leaves nothing in the write buffer: the next command
// goes out alone, never glued to the prefix of the failed one ("TRAC:DATA *RST"). After a device
// failure part of the line may be at the instrument: the line end alone goes first.
TEST(TypedWriteRefusals, NothingOfARefusedOrFailedWriteGoesOutWithTheNextCommand)
{
    // The static arrays can be used by lambdas with an empty capture list. The SAFEARRAY holders
    // below are ordinary locals, so the rows using them capture by reference.
    static const long longs[] = {1, 2};
    // A good value comes before the NaN, so the refusal is caused by a later element and the text
    // of the first must not survive it.
    static const double nan[] = {1.0, std::numeric_limits<double>::quiet_NaN()};
    // The element stays a null BSTR: the array is refused for its element type, whatever it holds.
    UniqueSafeArray names(SafeArrayCreateVector(VT_BSTR, 0, 1));
    UniqueSafeArray reals(SafeArrayCreateVector(VT_R8, 0, 1));
    {
        double* d = nullptr;
        // SafeArrayAccessData locks the array, and a locked array cannot be destroyed, so the
        // matching unaccess has to run before the holder frees it.
        ASSERT_EQ(SafeArrayAccessData(reals.get(), reinterpret_cast<void**>(&d)), S_OK);
        d[0] = std::numeric_limits<double>::infinity();
        SafeArrayUnaccessData(reals.get());
    }
    const HRESULT kNull = MessageHResult(MSG_NULL_POINTER);
    struct Case {
        const char* name;
        std::function<HRESULT(CIoSession&)> write;
        HRESULT hr;      // kAnyFailure: the engine's own refusal, reported by nobody
        // When set, the loop makes the device fail the first write it receives; when clear, the
        // session itself refuses and the device sees nothing of the write.
        bool deviceFails;
    } cases[] = {
        {"block count below zero", [](CIoSession& s) { return s.WriteIEEEBlock("TRAC:DATA ", longs, -1, true, kKeepTimeout); }, kInvalid, false},
        {"block without data", [](CIoSession& s) { return s.WriteIEEEBlock("TRAC:DATA ", static_cast<const long*>(nullptr), 2, true, kKeepTimeout); }, kNull, false},
        {"block from a safe array of strings", [&](CIoSession& s) { return s.WriteIEEEBlock("TRAC:DATA ", names.get(), true, kKeepTimeout); }, kInvalid, false},
        {"list without values", [](CIoSession& s) { return s.WriteList("LIST:VOLT ", static_cast<const long*>(nullptr), 2, ",", true, kKeepTimeout); }, kNull, false},
        {"list holding NaN", [](CIoSession& s) { return s.WriteList("LIST:VOLT ", nan, 2, ",", true, kKeepTimeout); }, kInvalid, false},
        {"safe-array list holding infinity", [&](CIoSession& s) { return s.WriteList("LIST:VOLT ", reals.get(), ",", true, kKeepTimeout); }, kInvalid, false},
        {"a line feed in printf text", [](CIoSession& s) { return s.Printf("SYST:DATE %s\n", "1\n2"); }, E_INVALIDARG, false},
        {"NaN in printf", [](CIoSession& s) { return s.Printf("VOLT %0.15lg\n", std::numeric_limits<double>::quiet_NaN()); }, E_INVALIDARG, false},
        {"a refusal drops an earlier part of the message too",
         [](CIoSession& s) {
             // This text has no line end, so it waits in the buffer. The refused number after it
             // must take it along; otherwise the next command would leave as "VOLT *RST".
             RETURN_IF_FAILED(s.PrintfNoPoll("VOLT "));
             return s.WriteNumberNoPoll(std::numeric_limits<double>::infinity(), true, kKeepTimeout);
         }, kInvalid, false},
        {"the device fails the list", [](CIoSession& s) { return s.WriteList("LIST:VOLT ", longs, 2, ",", true, kKeepTimeout); }, kDeviceTimeout, true},
        {"the device fails the text", [](CIoSession& s) { return s.WriteString("OUTP ON", true, kKeepTimeout); }, kDeviceTimeout, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        // A single failing result is queued, so the row's own write fails and the writes made for
        // the *RST after it succeed.
        if (c.deviceFails) rig.device().writeResults.push_back({-1, kDeviceTimeout});
        EXPECT_EQ(c.write(rig.session), c.hr);
        EXPECT_EQ(rig.session.WriteString("*RST", true, kKeepTimeout), S_OK);
        // The failed attempt does not appear in either expectation. After a device failure the
        // lone line end closes whatever part of the line the instrument may hold, so that *RST
        // starts a new line.
        const std::vector<DeviceWrite> alone{{"*RST\n", true}}, afterALineEnd{{"\n", true}, {"*RST\n", true}};
        EXPECT_EQ(rig.device().writes, c.deviceFails ? afterALineEnd : alone);
    }
}

// ---- lists --------------------------------------------------------------------------------------

struct ListCase {
    const char* name;
    std::function<HRESULT(CIoSession&)> write;
    // Empty when the text is still waiting in the session's buffer.
    std::vector<DeviceWrite> sent;
    // Status polls expected after the write: one for a polled form that ends its message, none for
    // a NoPoll form or for a write without END.
    int polls;
};

// Elements are formatted like single numbers and joined with the separator between them, so {0.5,
// 1e-7} with ", " gives "0.5, 1e-07" and one element gives no separator. With a count of zero the
// command still gets its line end.
TEST(TypedWriteList, ElementsJoinedByTheSeparatorInOneMessage)
{
    static const long longs[] = {1, 2, 3};
    static const double reals[] = {0.5, 1e-7};
    // A BYTE element is written as a decimal number, so 7 becomes the character "7" and not the
    // byte 0x07.
    static const BYTE bytes[] = {7};
    const ListCase cases[] = {
        {"ends with END", [](CIoSession& s) { return s.WriteList(longs, 3, ",", true, kKeepTimeout); }, {{"1,2,3\n", true}}, 1},
        {"waits without END", [](CIoSession& s) { return s.WriteList(longs, 3, ",", false, kKeepTimeout); }, {}, 0},
        {"one element, no separator", [](CIoSession& s) { return s.WriteList(bytes, 1, ",", true, kKeepTimeout); }, {{"7\n", true}}, 1},
        {"a separator of several characters", [](CIoSession& s) { return s.WriteList(reals, 2, ", ", true, kKeepTimeout); }, {{"0.5, 1e-07\n", true}}, 1},
        {"with a command", [](CIoSession& s) { return s.WriteList("LIST:VOLT ", longs, 2, ",", true, kKeepTimeout); }, {{"LIST:VOLT 1,2\n", true}}, 1},
        {"no elements still ends the command", [](CIoSession& s) { return s.WriteListNoPoll("LIST:CLE", longs, 0, ",", true, kKeepTimeout); }, {{"LIST:CLE\n", true}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        EXPECT_EQ(c.write(rig.session), S_OK);
        EXPECT_EQ(rig.device().writes, c.sent);
        EXPECT_EQ(rig.poller.polls, c.polls);
    }
}

// ---- blocks -------------------------------------------------------------------------------------

struct BlockCase {
    const char* name;
    // Byte order the instrument expects; it affects the data bytes only, since the header is
    // decimal text.
    bool bigEndian;
    std::function<HRESULT(CIoSession&)> write;
    std::vector<DeviceWrite> sent;
};

// The block header is "#", one digit giving the number of length digits, then the length in bytes.
// Three shorts are 6 bytes, hence "#16"; 1000 bytes need four length digits, hence "#41000"; an
// empty block is "#10". The line end follows the data even if the last data byte is itself a line
// feed.
TEST(TypedWriteBlock, HeaderThenDataInTheInstrumentsByteOrder)
{
    // 0x0102 has two different nonzero bytes, so it shows the order directly: 01 02 for
    // big-endian, 02 01 for little-endian.
    static const short shorts[] = {1, 2, 0x0102};
    static const BYTE lineFeed[] = {0x0A};
    static const float one[] = {1.0f};
    static const BYTE thousand[1000] = {};
    // Expected strings with zero bytes are built with explicit lengths, because construction from
    // a plain literal stops at the first zero. For the three shorts that length is 3 header bytes
    // + 6 data bytes + 1 line end = 10.
    const std::string k = std::string("#41000") + std::string(1000, '\0');
    const BlockCase cases[] = {
        {"shorts, big-endian", true, [](CIoSession& s) { return s.WriteIEEEBlock(shorts, 3, true, kKeepTimeout); },
         {{std::string("#16\x00\x01\x00\x02\x01\x02\n", 10), true}}},
        {"shorts, little-endian", false, [](CIoSession& s) { return s.WriteIEEEBlock(shorts, 3, true, kKeepTimeout); },
         {{std::string("#16\x01\x00\x02\x00\x02\x01\n", 10), true}}},
        {"float, big-endian", true, [](CIoSession& s) { return s.WriteIEEEBlock(one, 1, true, kKeepTimeout); },
         {{std::string("#14\x3f\x80\x00\x00\n", 8), true}}},
        {"1000 bytes", true, [](CIoSession& s) { return s.WriteIEEEBlock(thousand, 1000, true, kKeepTimeout); },
         {{k + "\n", true}}},
        {"empty, big-endian", true, [](CIoSession& s) { return s.WriteIEEEBlock(shorts, 0, true, kKeepTimeout); },
         {{"#10\n", true}}},
        {"empty, little-endian", false, [](CIoSession& s) { return s.WriteIEEEBlock(shorts, 0, true, kKeepTimeout); },
         {{"#10\n", true}}},
        {"last data byte equal to the terminator", true, [](CIoSession& s) { return s.WriteIEEEBlock(lineFeed, 1, true, kKeepTimeout); },
         {{"#11\n\n", true}}},
        {"waits without END", true, [](CIoSession& s) { return s.WriteIEEEBlock(shorts, 3, false, kKeepTimeout); }, {}},
        {"with a command", true, [](CIoSession& s) { return s.WriteIEEEBlock("TRAC:DATA A,", lineFeed, 1, true, kKeepTimeout); },
         {{"TRAC:DATA A,#11\n\n", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        // Has to be set before the write, which swaps the elements as it puts them out.
        rig.session.SetInstrumentBigEndian(c.bigEndian);
        EXPECT_EQ(c.write(rig.session), S_OK);
        EXPECT_EQ(rig.device().writes, c.sent);
    }
}

// The 8000 data bytes do not fit the session's buffer in one piece, so the message leaves in two
// device writes. Only the last may carry END, or the instrument would take the first chunk for a
// complete message.
TEST(TypedWriteBlock, ABlockLargerThanTheBufferLeavesInChunks)
{
    SessionRig rig;
    std::vector<long> values(2000);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<long>(i);
    // No byte order is set here, so this also shows that a new session sends most significant byte
    // first.
    EXPECT_EQ(rig.session.WriteIEEEBlock("WAVE ", values.data(), 2000, true, kKeepTimeout), S_OK);
    ASSERT_EQ(rig.device().writes.size(), 2u);
    EXPECT_FALSE(rig.device().writes[0].end);
    EXPECT_TRUE(rig.device().writes[1].end);
    const std::string all = rig.device().writes[0].bytes + rig.device().writes[1].bytes;
    // "WAVE " is 5 bytes, the header "#48000" 6, the data 2000 * 4 = 8000 and the line end 1.
    EXPECT_EQ(all.size(), 5u + 6u + 8000u + 1u);
    EXPECT_EQ(all.substr(0, 11), "WAVE #48000");
    // The last element starts at 11 + 4 * 1999 = 8007. Its value 1999 is 0x7CF, so a lost or
    // repeated byte at the chunk boundary would shift these four.
    EXPECT_EQ(all.substr(11 + 4 * 1999, 4), std::string("\x00\x00\x07\xcf", 4));  // 1999, most significant first
}

// ---- safe-array forms ---------------------------------------------------------------------------

TEST(TypedWriteSafeArray, TheArraysTypeSelectsTheElementsAndUnknownTypesAreRefused)
{
    UniqueSafeArray reals(SafeArrayCreateVector(VT_R8, 0, 2));
    {
        double* d = nullptr;
        ASSERT_EQ(SafeArrayAccessData(reals.get(), reinterpret_cast<void**>(&d)), S_OK);
        d[0] = 1.5, d[1] = -2;
        SafeArrayUnaccessData(reals.get());
    }
    UniqueSafeArray shorts(SafeArrayCreateVector(VT_I2, 0, 1));
    {
        short* p = nullptr;
        ASSERT_EQ(SafeArrayAccessData(shorts.get(), reinterpret_cast<void**>(&p)), S_OK);
        p[0] = 0x0102;
        SafeArrayUnaccessData(shorts.get());
    }
    UniqueSafeArray names(SafeArrayCreateVector(VT_BSTR, 0, 1));
    // The arguments are type, lower bound and count: one element whose index is 1.
    UniqueSafeArray oneBased(SafeArrayCreateVector(VT_R8, 1, 1));
    // A SAFEARRAYBOUND lists the element count first, then the lower bound, so this is a 1 x 1
    // zero-based array, refused for its dimensions alone.
    SAFEARRAYBOUND bounds[2] = {{1, 0}, {1, 0}};
    UniqueSafeArray twoDims(SafeArrayCreate(VT_R8, 2, bounds));
    struct Case {
        const char* name;
        std::function<HRESULT(CIoSession&)> write;
        HRESULT hr;
        std::vector<DeviceWrite> sent;
        // Null for rows that succeed, where the reports are not examined.
        const char* detail;
    } cases[] = {
        {"double list", [&](CIoSession& s) { return s.WriteList("LIST ", reals.get(), ",", true, kKeepTimeout); }, S_OK,
         {{"LIST 1.5,-2\n", true}}, nullptr},
        {"short block", [&](CIoSession& s) { return s.WriteIEEEBlock(shorts.get(), true, kKeepTimeout); }, S_OK,
         {{std::string("#12\x01\x02\n", 6), true}}, nullptr},
        {"BSTR list", [&](CIoSession& s) { return s.WriteList(names.get(), ",", true, kKeepTimeout); }, kInvalid, {},
         "Unknown type of array passed to WriteList function."},
        {"BSTR block", [&](CIoSession& s) { return s.WriteIEEEBlock(names.get(), true, kKeepTimeout); }, kInvalid, {},
         "Unknown type of array passed to WriteList function."},
        {"two dimensions", [&](CIoSession& s) { return s.WriteList(twoDims.get(), ",", true, kKeepTimeout); }, kInvalid, {},
         "SAFEARRAY is not one-dimensional."},
        {"lower bound 1", [&](CIoSession& s) { return s.WriteIEEEBlock(oneBased.get(), true, kKeepTimeout); }, kInvalid, {},
         "SAFEARRAY is not zero-based."},
        {"null array", [&](CIoSession& s) { return s.WriteList(static_cast<SAFEARRAY*>(nullptr), ",", true, kKeepTimeout); },
         MessageHResult(MSG_NULL_POINTER), {}, "SAFEARRAY is NULL."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        EXPECT_EQ(c.write(rig.session), c.hr);
        EXPECT_EQ(rig.device().writes, c.sent);
        if (c.detail) {
            // Asserted, because the next line indexes the first report.
            ASSERT_EQ(rig.reports().size(), 1u);
            EXPECT_EQ(rig.reports()[0].detail, c.detail);
        }
    }
}

// ---- delimited text to a safe array -------------------------------------------------------------

TEST(SplitToSafeArray, FloatsFromTheStartOfEachToken)
{
    // The second argument of SplitToSafeArray is a set of separator characters, not one separator
    // string: "1,,2" splits at the commas and the empty token between them is dropped. A number is
    // read from the start of a token, so "2.5V" gives 2.5, and "abc" gives 0 yet keeps its place.
    struct Case {
        const char* text;
        std::vector<float> values;  // empty: no array
    } cases[] = {
        {"0.1,0.2,0.3,0.4,0.5", {0.1f, 0.2f, 0.3f, 0.4f, 0.5f}},
        {" , ,, ", {}},
        {"", {}},
        {"2.5V, abc, -1e3", {2.5f, 0.0f, -1000.0f}},
        {"1,,2", {1.0f, 2.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        UniqueSafeArray array(SplitToSafeArray<float>(c.text, ", "));
        // Text without a single token yields a null array rather than an empty one.
        if (c.values.empty()) {
            EXPECT_FALSE(array);
            continue;
        }
        ASSERT_TRUE(array);
        VARTYPE vt = VT_EMPTY;
        // Starts at -1 so that a failed bound query reads as a count of zero.
        LONG upper = -1;
        EXPECT_EQ(SafeArrayGetVartype(array.get(), &vt), S_OK);
        EXPECT_EQ(vt, VT_R4);
        EXPECT_EQ(SafeArrayGetUBound(array.get(), 1, &upper), S_OK);
        ASSERT_EQ(upper + 1, static_cast<LONG>(c.values.size()));
        float* data = nullptr;
        ASSERT_EQ(SafeArrayAccessData(array.get(), reinterpret_cast<void**>(&data)), S_OK);
        // Exact comparison is intended: parsing must give the same float as the literal.
        for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(data[i], c.values[i]) << i;
        SafeArrayUnaccessData(array.get());
    }
}

TEST(SplitToSafeArray, NamesAsBstrs)
{
    // The space and comma at the end do not produce a fourth, empty name, hence the upper bound of
    // 2.
    UniqueSafeArray array(SplitToSafeArray<BSTR>("SINE, SQUARE,ARB_1 ,", ", "));
    ASSERT_TRUE(array);
    LONG upper = -1;
    EXPECT_EQ(SafeArrayGetUBound(array.get(), 1, &upper), S_OK);
    ASSERT_EQ(upper, 2);
    BSTR* names = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array.get(), reinterpret_cast<void**>(&names)), S_OK);
    // Building a std::wstring compares the characters; comparing the BSTRs themselves would
    // compare pointers.
    EXPECT_EQ(std::wstring(names[0]), L"SINE");
    EXPECT_EQ(std::wstring(names[1]), L"SQUARE");
    EXPECT_EQ(std::wstring(names[2]), L"ARB_1");
    SafeArrayUnaccessData(array.get());
}

} // namespace
} // namespace zk::test::io_typed_write
