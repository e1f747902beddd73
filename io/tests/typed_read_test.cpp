/*
 * Runs the session's typed reads against scripted device replies: single numbers, number lists,
 * string lists and length-prefixed blocks. Each case builds a fresh rig, scripts one reply, makes
 * the read and then checks four things: the result code, the converted values, the report filed on
 * failure, and what is left of the reply for the next read. That last check matters because the
 * reads share the session's buffer, so a read that stops too early or too late shows up in the one
 * after it. Calls without NoPoll in their name also have their status polls counted.
 */
#include "io/io_session.h"
#include "io/tests/session_rig.h"
#include <gtest/gtest.h>
#include <clocale>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace zk::test::io_typed_read {
namespace {

// The three failures the tables tell apart: a number that does not fit the requested type, a reply
// that is malformed or too long, and a bad argument from the caller.
const HRESULT kIoError = MessageHResult(MSG_IO_ERROR);
const HRESULT kUnexpected = MessageHResult(MSG_UNEXPECTED_RESPONSE);
const HRESULT kInvalid = MessageHResult(MSG_INVALID_VALUE);

// Names the target type at run time, so that one table can mix types although the session picks
// its conversion from the pointer's type at compile time.
enum class Ty { Byte, Short, Long, Float, Double };

// Reads one T and widens it to double, which holds every BYTE, short, 32-bit long and float
// exactly, so the comparison in the tests loses nothing. The output is written even when the read
// fails; callers must look at the result first.
template <typename T>
HRESULT ReadAs(CIoSession& s, double* out, bool flushToEnd)
{
    T v{};
    const HRESULT hr = s.ReadNumberNoPoll(&v, flushToEnd, kKeepTimeout);
    *out = static_cast<double>(v);
    return hr;
}

// Turns the run-time tag into the matching ReadAs instantiation. A new enumerator needs a case
// here, or its rows end in E_FAIL.
HRESULT ReadTyped(CIoSession& s, Ty type, double* out, bool flushToEnd)
{
    switch (type) {
    case Ty::Byte: return ReadAs<BYTE>(s, out, flushToEnd);
    case Ty::Short: return ReadAs<short>(s, out, flushToEnd);
    case Ty::Long: return ReadAs<long>(s, out, flushToEnd);
    case Ty::Float: return ReadAs<float>(s, out, flushToEnd);
    case Ty::Double: return ReadAs<double>(s, out, flushToEnd);
    }
    // Reached by a value outside the enumerators; no row of the table gets here.
    return E_FAIL;
}

// ---- numbers ------------------------------------------------------------------------------------

struct NumberCase {
    // A std::string and not a char pointer, because one reply holds a NUL byte and has to be built
    // with an explicit length.
    std::string reply;
    Ty type;
    HRESULT hr;
    double expected;      // when hr succeeds
    const char* detail;   // when hr fails with a report
};

TEST(TypedReadNumber, ValuesAreParsedRangeCheckedAndConverted)
{
    // The range check comes before the fraction is cut off: 255.9 is refused for a BYTE although
    // cutting would give 255, and -0.5 is refused although cutting would give 0, while 7.9 fits a
    // long and becomes 7. For a float, 1e-39 lies below the smallest normal value (about 1.18e-38)
    // and is refused, yet 1e-320, below even the normal doubles, is accepted as 0. The length
    // limit lies between 100 digits, which are read, and 101, which are not.
    const NumberCase cases[] = {
        {"255\n", Ty::Byte, S_OK, 255, nullptr},
        {"256\n", Ty::Byte, kIoError, 0, "Overflow or underflow reading value of '2.560000e+02' into a BYTE."},
        {"255.9\n", Ty::Byte, kIoError, 0, "Overflow or underflow reading value of '2.559000e+02' into a BYTE."},
        {"-0.5\n", Ty::Byte, kIoError, 0, "Overflow or underflow reading value of '-5.000000e-01' into a BYTE."},
        {"-32768\n", Ty::Short, S_OK, -32768, nullptr},
        {"32768\n", Ty::Short, kIoError, 0, "Overflow or underflow reading value of '3.276800e+04' into a short."},
        {"2147483647\n", Ty::Long, S_OK, 2147483647.0, nullptr},
        {"-2147483649\n", Ty::Long, kIoError, 0, "Overflow or underflow reading value of '-2.147484e+09' into a long."},
        {"7.9\n", Ty::Long, S_OK, 7, nullptr},
        {"-7.9\n", Ty::Long, S_OK, -7, nullptr},
        {"1e-39\n", Ty::Float, kIoError, 0, "Overflow or underflow reading value of '1.000000e-39' into a single-precision float."},
        {"3.5e38\n", Ty::Float, kIoError, 0, "Overflow or underflow reading value of '3.500000e+38' into a single-precision float."},
        {"1e-320\n", Ty::Float, S_OK, 0, nullptr},
        {"0\n", Ty::Float, S_OK, 0, nullptr},
        {"0.1\n", Ty::Float, S_OK, static_cast<double>(0.1f), nullptr},
        {"  +1.25E+2\n", Ty::Double, S_OK, 125, nullptr},
        {"9.91E37\n", Ty::Double, S_OK, 9.91e37, nullptr},
        {".5\n", Ty::Double, S_OK, 0.5, nullptr},
        {"12abc\n", Ty::Long, S_OK, 12, nullptr},
        {"abc\n", Ty::Double, kUnexpected, 0, "Number expected in the response."},
        {"-\n", Ty::Double, kUnexpected, 0, "Number expected in the response."},
        {"1e\n", Ty::Double, kUnexpected, 0, "Number expected in the response."},
        {"1e+\n", Ty::Double, kUnexpected, 0, "Number expected in the response."},
        {"\n", Ty::Double, kUnexpected, 0, "Number expected; the response ended."},
        {"   \n", Ty::Double, kUnexpected, 0, "Number expected in the response."},
        // A control byte inside a number makes it garbage, not the number before it.
        {std::string("2\0" "5.5\n", 6), Ty::Double, kUnexpected, 0, "Number expected in the response."},
        {"2\x01" "5\n", Ty::Long, kUnexpected, 0, "Number expected in the response."},
        {"2\t5\n", Ty::Long, S_OK, 2, nullptr},
        // A number longer than any an instrument sends is refused, not cut to its first digits.
        {std::string(100, '1') + "\n", Ty::Double, S_OK, 1.111111111111111e99, nullptr},
        {std::string(101, '1') + "\n", Ty::Double, kUnexpected, 0, "The number in the response is longer than the driver accepts."},
        {"1e999\n", Ty::Double, kUnexpected, 0, "Number expected in the response."},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(Printable(c.reply));
        SessionRig rig;
        rig.device().Script({{c.reply, S_OK}});
        double got = -12345;
        // Made while the case's reply is already scripted: a null target must take nothing from
        // it, or the read below would no longer find the whole number. The cast selects the double
        // overload.
        EXPECT_EQ(rig.session.ReadNumberNoPoll(static_cast<double*>(nullptr), false, kKeepTimeout), MessageHResult(MSG_NULL_POINTER));
        // Leaves the reporter empty, so that the counts below belong to the case's own read.
        rig.context.reporter.clear();
        EXPECT_EQ(ReadTyped(rig.session, c.type, &got, true), c.hr);
        if (SUCCEEDED(c.hr)) {
            // An exact comparison, which is why the row for 0.1 as a float expects 0.1f widened to
            // double and not 0.1.
            EXPECT_EQ(got, c.expected);
            EXPECT_TRUE(rig.reports().empty());
        } else {
            // Stops the test here when there is no report, since the next line indexes the first
            // one.
            ASSERT_EQ(rig.reports().size(), 1u);
            EXPECT_EQ(rig.reports()[0].detail, c.detail);
        }
    }
}

// Takes one message apart in three reads. The query stops behind 1.5, the character read takes the
// comma, and the last read takes 2.5 and, with its flush flag set, the rest of the message.
TEST(TypedReadNumber, WithoutFlushTheRestStaysForTheNextRead)
{
    SessionRig rig;
    rig.device().Script({{"1.5,2.5\n", S_OK}});
    double a = 0, b = 0;
    EXPECT_EQ(rig.session.QueryNumber("MEAS?", &a, false, kKeepTimeout), S_OK);
    char comma = 0;
    // The result is kMoreData and not S_OK, because "2.5\n" of the same message is still unread.
    EXPECT_EQ(rig.session.ReadNoPoll(&comma, kKeepTimeout), kMoreData);
    EXPECT_EQ(comma, ',');
    EXPECT_EQ(rig.session.ReadNumber(&b, true, kKeepTimeout), S_OK);
    EXPECT_EQ(a, 1.5);
    EXPECT_EQ(b, 2.5);
    // Both QueryNumber and ReadNumber are polling forms, yet one poll is counted for the message
    // and not one for each call.
    EXPECT_EQ(rig.poller.polls, 1);
    EXPECT_TRUE(rig.device().Drained());
}

// With a comma as the decimal sign, the C library's own conversions would read "230.5" as 230 and
// print it as "230,5". Both directions are tried, a read and a write.
TEST(TypedReadNumber, ACommaDecimalLocaleChangesNothing)
{
    // The first name is the older Windows form; the second is tried where that one is not known.
    const char* set = std::setlocale(LC_ALL, "German_Germany.1252");
    if (!set) set = std::setlocale(LC_ALL, "de-DE");
    ASSERT_NE(set, nullptr) << "no comma-decimal locale on this host";
    SessionRig rig;
    rig.device().Script({{"230.5\n", S_OK}});
    double v = 0;
    // The result is kept and checked after the locale is back. The locale belongs to the whole
    // process, so nothing between setting and restoring it may leave the test early; an ASSERT
    // here would carry the comma into later tests.
    const HRESULT hr = rig.session.ReadNumber(&v, true, kKeepTimeout);
    EXPECT_EQ(rig.session.WriteNumber("VOLT ", 230.5, true, kKeepTimeout), S_OK);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(v, 230.5);
    EXPECT_EQ(rig.device().writes.back(), (DeviceWrite{"VOLT 230.5\n", true}));
}

// ---- number lists -----------------------------------------------------------------------------

struct ListCase {
    const char* name;
    std::string reply;
    long capacity;
    const char* separators;
    HRESULT hr;
    // The elements that must be stored, for failed rows too: "1,x" fails at its second element but
    // has already delivered the 1.
    std::vector<long> values;
    long actual;  // -1: not written
};

TEST(TypedReadList, ElementsUntilTheCountTheEndOrANonSeparator)
{
    // A character that is neither part of a number nor a listed separator ends the list with
    // success, as in "1;2", whereas a bad element after a separator fails the call. On failure the
    // count is left unwritten, so the caller cannot learn from it how many elements were stored.
    const ListCase cases[] = {
        {"plain", "1,2,3\n", 10, ",", S_OK, {1, 2, 3}, 3},
        {"blanks around commas", "1 , 2 ,3\n", 10, ",", S_OK, {1, 2, 3}, 3},
        {"another separator ends the list", "1;2\n", 10, ",", S_OK, {1}, 1},
        {"capacity reached, rest discarded", "1,2,3\n", 2, ",", S_OK, {1, 2}, 2},
        {"blank as separator", "1 2  3\n", 10, " ", S_OK, {1, 2, 3}, 3},
        {"no separators: one element", "1,2\n", 10, "", S_OK, {1}, 1},
        {"count 0 reads nothing", "1,2\n", 0, ",", S_OK, {}, 0},
        {"garbage element", "1,x\n", 10, ",", kUnexpected, {1}, -1},
        {"out of range element", "1,3000000000\n", 10, ",", kIoError, {1}, -1},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        rig.device().Script({{c.reply, S_OK}});
        // The value -99 appears in no reply, so it marks the slots the read has not touched.
        std::vector<long> values(10, -99);
        long actual = -1;
        EXPECT_EQ(rig.session.ReadListNoPoll(values.data(), c.capacity, &actual, c.separators, kKeepTimeout), c.hr);
        EXPECT_EQ(actual, c.actual);
        for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(values[i], c.values[i]) << "element " << i;
        // The slot behind the last expected element must be untouched. In "1,2,3" with a capacity
        // of 2 this is slot 2, and in the failed rows it is the slot of the element that could not
        // be converted.
        EXPECT_EQ(values[c.values.size()], -99);
        if (SUCCEEDED(c.hr)) {
            // Discarded to the end: the next read is a new message.
            rig.device().Script({{"5\n", S_OK}});
            // If part of the list were still buffered, this read would meet it before the 5.
            long next = 0;
            EXPECT_EQ(rig.session.ReadNumberNoPoll(&next, true, kKeepTimeout), S_OK);
            EXPECT_EQ(next, 5);
        }
    }
}

// Builds a list in which each element equals its index, so 3 gives "0,1,2" and a line feed. A lost
// or doubled element then shows in the value of the last one.
std::string NumberList(long n)
{
    std::string text;
    for (long i = 0; i < n; ++i) {
        if (i) text += ',';
        text += std::to_string(i);
    }
    return text + "\n";
}

// The caller does not give a count here, so the array has to grow while the reply is read. The
// sizes lie below, exactly at and beyond one pass, and the final array must have exactly as many
// elements as the reply.
TEST(TypedReadList, SafeArraysGrowPassByPassAndStopAtTheEnd)
{
    struct Case {
        long elements;
        long eType;
        VARTYPE vt;
    } cases[] = {
        {3, kIoElementFloat, VT_R4},
        {1024, kIoElementFloat, VT_R4},  // exactly one pass: complete when the response ends
        {1500, kIoElementFloat, VT_R4},
        {4097, kIoElementByte, VT_UI1},  // values wrap below: only shape is checked for bytes
        {600, kIoElementDouble, VT_R8},
        {3, kIoElementShort, VT_I2},
        {3, kIoElementLong, VT_I4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.elements) + " elements of type " + std::to_string(c.eType));
        SessionRig rig;
        std::string reply = NumberList(c.elements);
        // A counting list would pass 255 and overflow a BYTE, so the byte row gets sevens instead.
        // For n elements the text has 2n - 1 characters, with the commas at the odd positions: 3
        // elements give "7,7,7".
        if (c.eType == kIoElementByte) reply = std::string(static_cast<size_t>(c.elements) * 2 - 1, '7');
        if (c.eType == kIoElementByte) for (size_t i = 1; i < reply.size(); i += 2) reply[i] = ',';
        if (c.eType == kIoElementByte) reply += "\n";
        rig.device().Script({{reply, S_OK}});
        SAFEARRAY* array = nullptr;
        EXPECT_EQ(rig.session.ReadList(&array, c.eType, ",", kKeepTimeout), S_OK);
        // Takes ownership before the first ASSERT, so that the array is released on an early
        // return too.
        UniqueSafeArray owned(array);
        ASSERT_TRUE(owned);
        VARTYPE vt = VT_EMPTY;
        LONG upper = -1;
        EXPECT_EQ(SafeArrayGetVartype(array, &vt), S_OK);
        EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
        EXPECT_EQ(vt, c.vt);
        // The upper bound is the last index, not the count: 1500 elements give 1499.
        EXPECT_EQ(upper + 1, c.elements);
        // The last element is looked at in the float rows; the other types are checked for element
        // type and size.
        if (c.vt == VT_R4) {
            float* data = nullptr;
            ASSERT_EQ(SafeArrayAccessData(array, reinterpret_cast<void**>(&data)), S_OK);
            EXPECT_EQ(data[c.elements - 1], static_cast<float>(c.elements - 1));
            SafeArrayUnaccessData(array);
        }
        // One poll for the whole call, however many passes the list took.
        EXPECT_EQ(rig.poller.polls, 1);
        EXPECT_TRUE(rig.device().Drained());
    }
}

// Checks the order of the steps on bad arguments: the old array goes even when the call is then
// refused for its element code, so a caller must not use its earlier array after a failure.
TEST(TypedReadList, TheCallersOldArrayIsReplacedAndBadCodesRefused)
{
    SessionRig rig;
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, 1);
    EXPECT_EQ(rig.session.ReadListNoPoll(&array, 3, ",", kKeepTimeout), kInvalid);
    EXPECT_EQ(array, nullptr);  // the old array was destroyed
    EXPECT_EQ(rig.reports().back().inserts, (std::vector<std::string>{"3", "put_Level", "eType"}));
    EXPECT_EQ(rig.session.ReadListNoPoll(static_cast<SAFEARRAY**>(nullptr), 4, ",", kKeepTimeout),
              MessageHResult(MSG_NULL_POINTER));
    EXPECT_EQ(rig.reports().back().inserts, (std::vector<std::string>{"put_Level", "ppsaData"}));
    // Both refusals come before anything is read from the device.
    EXPECT_TRUE(rig.device().readCounts.empty());
}

// ---- string lists -------------------------------------------------------------------------------

struct StringListCase {
    const char* name;
    std::string reply;
    long capacity;
    const char* separators;
    std::vector<std::wstring> values;
};

// Unlike in number lists, blanks are kept as part of an element unless they are separators
// themselves. Two separators in a row produce no element, so "a  b\tc" with blank and tab as
// separators gives three strings and not four.
TEST(TypedReadList, StringElementsKeepTheirBlanksAndSkipEmptyOnes)
{
    const StringListCase cases[] = {
        {"two names", "abc,def\n", 5, ",", {L"abc", L"def"}},
        {"empty element skipped", "a,,b\n", 5, ",", {L"a", L"b"}},
        {"blanks belong to the element", " a , b \n", 5, ",", {L" a ", L" b "}},
        {"count reached", "a,b,c\n", 2, ",", {L"a", L"b"}},
        {"blank separators", "a  b\tc\n", 5, " \t", {L"a", L"b", L"c"}},
        {"empty response", "\n", 5, ",", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        rig.device().Script({{c.reply, S_OK}});
        // The first slot already holds a string, so the read has to replace it and not count on an
        // empty array.
        BSTR values[5] = {SysAllocString(L"old"), nullptr, nullptr, nullptr, nullptr};
        long actual = -1;
        EXPECT_EQ(rig.session.ReadList(values, c.capacity, &actual, c.separators, kKeepTimeout), S_OK);
        EXPECT_EQ(actual, static_cast<long>(c.values.size()));
        for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(std::wstring(values[i]), c.values[i]) << i;
        // Frees all five slots, used or not; SysFreeString accepts null.
        for (BSTR b : values) SysFreeString(b);
        EXPECT_TRUE(rig.device().Drained());
    }
}

TEST(TypedReadList, StringListsIntoSafeArrays)
{
    SessionRig rig;
    rig.device().Script({{"SINE,SQUARE,ARB1\n", S_OK}});
    SAFEARRAY* array = nullptr;
    EXPECT_EQ(rig.session.QueryList("TRAC:CAT?", &array, kIoElementBstr, ",", kKeepTimeout), S_OK);
    UniqueSafeArray owned(array);
    ASSERT_TRUE(owned);
    LONG upper = -1;
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
    ASSERT_EQ(upper, 2);
    BSTR* names = nullptr;
    // Gives direct access to the strings, which still belong to the array; they are read in place
    // and must not be freed here.
    ASSERT_EQ(SafeArrayAccessData(array, reinterpret_cast<void**>(&names)), S_OK);
    EXPECT_EQ(std::wstring(names[0]), L"SINE");
    EXPECT_EQ(std::wstring(names[2]), L"ARB1");
    SafeArrayUnaccessData(array);
    EXPECT_EQ(rig.device().writes, (std::vector<DeviceWrite>{{"TRAC:CAT?\n", true}}));
}

// Every element of a string list is below the cap on one element, but together they are not: the
// list is refused, in the safe-array form (passes of elements) and in the caller's-array form alike.
TEST(TypedReadList, AStringListsTextIsCappedInTotal)
{
    // Two of these always pass the cap, whether it is even or odd: a cap of 1000 gives 501
    // characters each and 1002 together.
    const std::string element(static_cast<size_t>(kMaxListTextBytes / 2 + 1), 'x');
    struct Case {
        const char* name;
        // A common signature for both forms; the safe-array form ignores the names and checks its
        // own array.
        std::function<HRESULT(CIoSession&, BSTR*)> read;
    } cases[] = {
        {"safe array", [](CIoSession& s, BSTR*) {
             SAFEARRAY* array = nullptr;
             const HRESULT hr = s.ReadListNoPoll(&array, kIoElementBstr, ",", kKeepTimeout);
             // A refused list hands out no partly filled array.
             EXPECT_EQ(array, nullptr);
             return hr;
         }},
        {"caller's array", [](CIoSession& s, BSTR* names) {
             long actual = -1;
             return s.ReadListNoPoll(names, 4, &actual, ",", kKeepTimeout);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        // Two elements, delivered in the buffer's chunks as a device would.
        const std::string reply = element + "," + element + "\n";
        // All pieces but the last are marked as having more to follow. A reply of 10000 bytes
        // would go out as pieces at 0 and 4096 with kMoreData and one at 8192 with S_OK.
        for (size_t at = 0; at < reply.size(); at += 4096)
            rig.device().reads.push_back({reply.substr(at, 4096), at + 4096 >= reply.size() ? S_OK : kMoreData});
        // Four slots for two elements, so it cannot be the count that ends the read before the cap
        // does.
        BSTR names[4] = {};
        EXPECT_EQ(c.read(rig.session, names), kUnexpected);
        EXPECT_EQ(rig.reports().back().detail, "The response is longer than the driver accepts.");
        // Strings stored before the refusal remain the caller's to free.
        for (BSTR name : names) SysFreeString(name);
    }
}

// ---- blocks -------------------------------------------------------------------------------------

TEST(TypedReadBlock, BytesOfABlockIntoACallersArray)
{
    // A block is "#", one digit giving the number of length digits, the length, then the data. In
    // "#210abcdefghij" the 2 announces two digits, they say 10, four bytes fit the array and
    // "efghij" remains. Line feeds within the announced length are data: "#12" followed by three
    // line feeds yields two of them, and the third ends the message.
    struct Case {
        const char* name;
        std::string reply;
        long capacity;
        bool seek;
        bool flush;
        HRESULT hr;
        std::string data;
        long actual;       // -1: not written
        std::string rest;  // what a following read gets from the same response
    } cases[] = {
        {"flushed to the end", "#15hello\n", 10, false, true, S_OK, "hello", 5, ""},
        {"larger than the array, rest stays", "#210abcdefghij\n", 4, false, false, S_OK, "abcd", 4, "efghij"},
        {"seeking past text", "DATA #13xyz\n", 3, true, true, S_OK, "xyz", 3, ""},
        {"a blank before the header", " #13xyz\n", 3, false, true, kUnexpected, "", -1, ""},
        {"indefinite length", "#0xyz\n", 3, false, true, kUnexpected, "", -1, ""},
        {"digit count not a digit", "#A3xyz\n", 3, false, true, kUnexpected, "", -1, ""},
        {"fewer length digits than announced", "#3", 3, false, true, kUnexpected, "", -1, ""},
        {"seeking without a block ends at the end", "no block\n", 3, true, true, kUnexpected, "", -1, ""},
        {"data shorter than announced: the message ends without a terminator", "#15he", 5, false, true, kUnexpected, "", -1, ""},
        {"data byte like a terminator", "#12\n\n\n", 2, false, true, S_OK, "\n\n", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        rig.device().Script({{c.reply, S_OK}});
        char data[16] = {};
        long actual = -1;
        EXPECT_EQ(rig.session.ReadIEEEBlockNoPoll(reinterpret_cast<BYTE*>(data), c.capacity, &actual, c.seek, c.flush,
                                                  kKeepTimeout),
                  c.hr);
        EXPECT_EQ(actual, c.actual);
        // On failure the count is still -1, which as a size would be enormous; the clamp turns it
        // into an empty string.
        EXPECT_EQ(std::string(data, static_cast<size_t>(std::max(actual, 0L))), c.data);
        if (FAILED(c.hr)) {
            ASSERT_FALSE(rig.reports().empty());
            EXPECT_EQ(rig.reports().back().id, MSG_UNEXPECTED_RESPONSE);
        } else if (!c.rest.empty()) {
            CStrA rest;
            EXPECT_EQ(rig.session.ReadStringNoPoll(rest, kKeepTimeout), S_OK);
            // The rest comes without its line feed, which the string read takes off as the
            // terminator.
            EXPECT_EQ(rest, c.rest);
        }
        // Holds for the failed rows too: a bad header leaves no part of the script waiting at the
        // device.
        EXPECT_TRUE(rig.device().Drained());
    }
}

// Over a socket or a serial port the termination character is on, so a device read stops at the
// first line feed, in the data too; the data is read on to its announced length, and the reply to
// the next query is that query's own.
TEST(TypedReadBlock, TerminatorBytesInTheDataEndNothing)
{
    // Each reply is a series of device reads. In the first row the read ends with S_OK after
    // "#15ab" and a line feed, which is three of the five data bytes; "cd" completes them, and the
    // last line feed is the real terminator.
    struct Case {
        const char* name;
        std::vector<DeviceRead> reply;
        std::string data;
    } cases[] = {
        {"a line feed inside", {{"#15ab\n", S_OK}, {"cd", kMoreData}, {"\n", S_OK}}, "ab\ncd"},
        {"a line feed first", {{"#13\n", S_OK}, {std::string("\r\0", 2), kMoreData}, {"\n", S_OK}}, std::string("\n\r\0", 3)},
        {"a line feed last", {{"#13ab\n", S_OK}, {"\n", S_OK}}, "ab\n"},
        {"line feeds only", {{"#12\n", S_OK}, {"\n", S_OK}, {"\n", S_OK}}, "\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        rig.device().reads.assign(c.reply.begin(), c.reply.end());
        char data[8] = {};
        long actual = -1;
        EXPECT_EQ(rig.session.ReadIEEEBlock(reinterpret_cast<BYTE*>(data), 8, &actual, false, true, kKeepTimeout), S_OK);
        EXPECT_EQ(Printable(std::string(data, static_cast<size_t>(std::max(actual, 0L)))), Printable(c.data));
        EXPECT_TRUE(rig.device().Drained()) << "the block's terminator went with it";
        // A terminator left over from the block would be taken as the start of this reply or as an
        // empty one.
        rig.device().Script({{"Zelkor,1853eY\n", S_OK}});
        CStrA next;
        EXPECT_EQ(rig.session.QueryStringNoPoll("*IDN?", next, kKeepTimeout), S_OK);
        EXPECT_EQ(next, "Zelkor,1853eY");
    }
}

TEST(TypedReadBlock, ElementsFollowTheByteOrderFlag)
{
    // The length is given explicitly: three header characters and four data bytes make 7.
    const std::string reply = std::string("#14\x01\x02\x03\x04", 7) + "\n";
    struct Case {
        bool bigEndian;
        short first, second;
    } cases[] = {{true, 0x0102, 0x0304}, {false, 0x0201, 0x0403}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bigEndian ? "big-endian" : "little-endian");
        SessionRig rig;
        // Has to be set before the read, which converts the elements as it stores them.
        rig.session.SetInstrumentBigEndian(c.bigEndian);
        rig.device().Script({{reply, S_OK}});
        short values[2] = {};
        long actual = 0;
        EXPECT_EQ(rig.session.ReadIEEEBlock(values, 2, &actual, false, true, kKeepTimeout), S_OK);
        // Counted in elements and not in bytes: four data bytes are two shorts.
        EXPECT_EQ(actual, 2);
        EXPECT_EQ(values[0], c.first);
        EXPECT_EQ(values[1], c.second);
        EXPECT_EQ(rig.poller.polls, 1);
    }
}

TEST(TypedReadBlock, SafeArrayBlocksHoldWholeElements)
{
    SessionRig rig;
    // Built with an explicit length of 9, since the data holds NUL bytes that would end a plain
    // literal. Five data bytes make two shorts with one byte over. The byte order is not set here,
    // and the expected 1 and 2 show that the default is big-endian.
    rig.device().Script({{std::string("#15\x00\x01\x00\x02\x09\n", 9), S_OK}});
    SAFEARRAY* array = nullptr;
    EXPECT_EQ(rig.session.ReadIEEEBlockNoPoll(&array, kIoElementShort, false, true, kKeepTimeout), S_OK);
    UniqueSafeArray owned(array);
    ASSERT_TRUE(owned);
    LONG upper = -1;
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
    EXPECT_EQ(upper, 1);  // the fifth byte is no whole element
    short* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, reinterpret_cast<void**>(&data)), S_OK);
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(data[1], 2);
    SafeArrayUnaccessData(array);
    EXPECT_TRUE(rig.device().Drained());

    // These element codes are refused for blocks, and the last insert of the report names the
    // argument at fault.
    for (long code : {3L, 6L, -1L}) {
        SCOPED_TRACE(code);
        SAFEARRAY* none = nullptr;
        EXPECT_EQ(rig.session.ReadIEEEBlockNoPoll(&none, code, false, true, kKeepTimeout), kInvalid);
        EXPECT_EQ(rig.reports().back().inserts.back(), "eType");
    }
}

TEST(TypedReadBlock, AFailedBlockLeavesNoArray)
{
    SessionRig rig;
    // Five bytes are announced, but the message ends after two.
    rig.device().Script({{"#15ab", S_OK}});
    SAFEARRAY* array = nullptr;
    EXPECT_EQ(rig.session.ReadIEEEBlock(&array, kIoElementByte, false, true, kKeepTimeout), kUnexpected);
    EXPECT_EQ(array, nullptr);
    // The polling form is used, but a read that fails makes no status poll.
    EXPECT_EQ(rig.poller.polls, 0);
}

} // namespace
} // namespace zk::test::io_typed_read
