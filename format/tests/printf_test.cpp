// The write engine and the command text writer: what each template writes for its arguments, what is
// refused and what a refusal leaves behind, and that the text never depends on the process locale.
#include "format/formatted_io.h"
#include "fake_io.h"
#include "test_arrays.h"
#include <gtest/gtest.h>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zk::test::format_printf {
namespace {

using namespace std::string_literals;

// BSTRs that live for the whole test program.
BSTR B(const char* text)
{
    // The vector owns the strings and the caller gets a borrowed pointer that it must not free.
    // Each call adds an entry, even for equal text. Nothing guards the vector, so B must not be
    // called from several threads at once; the threaded test below does not use it.
    static std::vector<UniqueBstr> keep;
    keep.emplace_back(BstrFromA(text));
    return keep.back().get();
}

// Holds a double quote so that "%$CQs" has something to double: str"ing becomes "str""ing". Like
// the other values here it sits at namespace scope because the table lambdas capture nothing.
const CStrA kCStr("str\"ing");
const char* const kTexts[] = {"a", "b"};
const CStrA kCStrs[] = {CStrA("x"), CStrA("y z")};
const long kLongs[] = {4, 5, 6};
// The -1 shows that 16-bit elements are read with their sign.
const short kShorts[] = {1, -1, 7};
// 255 has to come out as 255 and not as -1, so "b" elements in a list are read without a sign.
const BYTE kBytes[] = {1, 2, 255};
// 1LL << 40 does not fit in 32 bits, so reading the elements at the wrong size would change the
// text.
const LONGLONG kInt64s[] = {-1, 1LL << 40};
// Elements of a float array are not promoted to double as a single float argument would be. "%,2f"
// therefore reads floats, and the double array below needs "l" or "L".
const float kFloats[] = {0.5f, 1.25f};
const double kDoubles[] = {1, 2};
const long kModes[] = {0, 1, 2};

using Call = std::function<HRESULT(CStrA&, IEnumFormatter*, const char*)>;
// Wraps one Sprintf call, so that each row can pass its own number and types of arguments. They
// are evaluated when the row runs, not when the table is built. __VA_OPT__ drops the comma for
// ARGS(), which passes no arguments at all.
#define ARGS(...)                                                                                  \
    [](CStrA& out, IEnumFormatter* f, const char* format) {                                        \
        return CFormattedIo::Sprintf(out, f, format __VA_OPT__(, ) __VA_ARGS__);                   \
    }

// The format is stored beside the call and handed to it at run time, so the text shown in a
// failure message is the text that was really used.
struct WriteCase {
    const char* format;
    Call call;
    std::string expected;
};

// Scalars: every conversion, flag, width, precision, size letter and "@" form.
const WriteCase kScalarCases[] = {
    {"VOLT %0.15lg", ARGS(230.0), "VOLT 230"},
    {"VOLT %0.15lg", ARGS(0.1), "VOLT 0.1"},
    {"VOLT %0.15lg", ARGS(1e-5), "VOLT 1e-05"},
    {"VOLT %0.15lg", ARGS(9.9e37), "VOLT 9.9e+37"},
    {"VOLT %0.15lg", ARGS(1.0 / 3), "VOLT 0.333333333333333"},
    {"VOLT %0.15lg", ARGS(1e15), "VOLT 1e+15"},
    {"VOLT %0.15lg", ARGS(-230.5), "VOLT -230.5"},
    {"LIST:COUN %d", ARGS(5), "LIST:COUN 5"},
    {"*ESE %d", ARGS(36), "*ESE 36"},
    {"*RST", ARGS(), "*RST"},
    {"MODE%%", ARGS(), "MODE%"},
    {"%%", ARGS(), "%"},
    {"", ARGS(), ""},
    {"%d", ARGS(-5), "-5"},
    {"%i", ARGS(7), "7"},
    {"%d", ARGS(INT32_MIN), "-2147483648"},
    {"%hd", ARGS(65535), "-1"},
    {"%hu", ARGS(-1), "65535"},
    {"%hx", ARGS(-1), "ffff"},
    {"%bd", ARGS(300), "44"},
    {"%bx", ARGS(-1), "ff"},
    {"%ld", ARGS(-7), "-7"},
    {"%u", ARGS(-1), "4294967295"},
    {"%x", ARGS(255), "ff"},
    {"%o", ARGS(8), "10"},
    {"%Id", ARGS(1LL << 40), "1099511627776"},
    {"%Id", ARGS(INT64_MIN), "-9223372036854775808"},
    {"%Iu", ARGS(-1LL), "18446744073709551615"},
    {"%Ix", ARGS(INT64_MAX), "7fffffffffffffff"},
    {"%+d", ARGS(5), "+5"},
    {"% d", ARGS(5), " 5"},
    {"%+u", ARGS(5), "5"},
    {"%05d", ARGS(-42), "-0042"},
    {"%-5d|", ARGS(42), "42   |"},
    {"%5d", ARGS(42), "   42"},
    {"%.3d", ARGS(7), "007"},
    {"%.0d", ARGS(0), ""},
    {"%08.3d", ARGS(7), "     007"},
    {"%-05d|", ARGS(3), "3    |"},
    {"%+.2f", ARGS(2.5), "+2.50"},
    {"%010.3f", ARGS(-3.14159), "-00003.142"},
    {"%10.4f", ARGS(3.14159265), "    3.1416"},
    {"%e", ARGS(12345.678), "1.234568e+04"},
    {"%E", ARGS(0.000123), "1.230000E-04"},
    {"%G", ARGS(1e-10), "1E-10"},
    {"%g", ARGS(100000.0), "100000"},
    {"%g", ARGS(1e6), "1e+06"},
    {"%f", ARGS(0.0), "0.000000"},
    {"%f", ARGS(-0.0), "-0.000000"},
    {"%.0f", ARGS(2.5), "2"},
    {"%lf", ARGS(1.5), "1.500000"},
    {"%Lf", ARGS(1.5), "1.500000"},
    {"%-10.1e|", ARGS(1500.0), "1.5e+03   |"},
    {"%*.*f", ARGS(10, 3, 3.14159), "     3.142"},
    {"%1000d", ARGS(1234), std::string(996, ' ') + "1234"},  // longer than a field kept on the stack
    {"%.400f", ARGS(1.0), "1." + std::string(400, '0')},
    {"%f", ARGS(0x1p100), "1267650600228229401496703205376.000000"},  // exact digits, as printf
    {"%*d|", ARGS(-4, 7), "7   |"},
    {"%.*f", ARGS(-1, 2.5), "2.500000"},
    {"%0*d", ARGS(5, 42), "00042"},
    {"%@Hd", ARGS(1234), "#H4D2"},
    {"%@H8d", ARGS(1234), "   #H4D2"},
    {"%-@H8d", ARGS(1234), "#H4D2   "},
    {"%0@H8d", ARGS(1234), "#H0004D2"},
    {"%@H08d", ARGS(1234), "#H0004D2"},
    {"%@H.6d", ARGS(0x12), "#H000012"},
    {"%@Qd", ARGS(1234), "#Q2322"},
    {"%@1d", ARGS(1234), "1234"},
    {"%@2d", ARGS(1234), "1234.000000"},
    {"%@3d", ARGS(1234), "1.234000E+03"},
    {"%@3.2f", ARGS(1234.5), "1.23E+03"},
    {"%@1f", ARGS(2.5), "3"},
    {"%@1f", ARGS(2.4), "2"},
    {"%@1f", ARGS(-2.7), "-3"},
    {"%@1f", ARGS(-2.5), "-2"},
    {"%@1d", ARGS(-3), "-3"},
    {"%@Hd", ARGS(-1), "#HFFFFFFFF"},
    {"%@Hd", ARGS(0), "#H0"},
    {"%@Qd", ARGS(0), "#Q0"},
    {"%@Hbd", ARGS(255), "#HFF"},
    {"%@HId", ARGS(-1LL), "#HFFFFFFFFFFFFFFFF"},
    {"%@1Id", ARGS(1LL << 40), "1099511627776"},
    {"%@Hf", ARGS(254.6), "#HFF"},
    {"%@Bd", ARGS(5), "#B101"},
    {"%@B8d", ARGS(5), "   #B101"},
    {"%0@B8d", ARGS(5), "#B000101"},
    {"%-@B8d", ARGS(5), "#B101   "},
    {"%@B.6d", ARGS(5), "#B000101"},
    {"%@B12d", ARGS(5), "       #B101"},
    {"%@Bd", ARGS(0), "#B0"},
    {"%@Bd", ARGS(-1), "#B11111111111111111111111111111111"},
    {"%@Bhd", ARGS(-1), "#B11111111111111111111111111111111"},
    {"%c", ARGS('A'), "A"},
    {"%-4c|", ARGS('x'), "x   |"},
    {"%3c", ARGS('y'), "  y"},
    {"%.5c", ARGS('z'), "z"},
    {"%s", ARGS("abc"), "abc"},
    {"%s", ARGS(""), ""},
    {"%10s", ARGS("abc"), "       abc"},
    {"%.2s", ARGS("abc"), "ab"},
    {"%*s", ARGS(4, "ab"), "  ab"},
    {"%-6qs|", ARGS("ab"), "'ab'  |"},
    {"%.3Qs", ARGS("Hello"), "\"Hel\""},
    {"%Qs", ARGS("a\"b"), "\"a\"\"b\""},
    {"%qs", ARGS("it's"), "'it''s'"},
    {"%qs", ARGS("a\"b"), "'a\"b'"},
    {"%$Cs", ARGS(&kCStr), "str\"ing"},
    {"%$CQs", ARGS(&kCStr), "\"str\"\"ing\""},
    {"FUNC %$Bs", ARGS(B("SINUSOID")), "FUNC SINUSOID"},
    {"DISP:TEXT %$BQs", ARGS(B("Hello")), "DISP:TEXT \"Hello\""},
    {"SYST:DATE \"%$Bs\"", ARGS(B("abc")), "SYST:DATE \"abc\""},
    {"OUTP %{VARIANT_BOOL}s", ARGS(VARIANT_TRUE), "OUTP 1"},
    {"INIT:CONT:NAME TRAN,%{VARIANT_BOOL}s", ARGS(VARIANT_FALSE), "INIT:CONT:NAME TRAN,0"},
    {"%{variant_bool}s", ARGS(0x1FFFF), "1"},  // 16 bits, sign-extended: VARIANT_TRUE
    {"DISP:MODE %{TestModeEnum}s", ARGS(1), "DISP:MODE WAVE"},
    {"%{ TestModeEnum }-6s|", ARGS(0), "NORM  |"},
    {"%{TestModeEnum}Qs", ARGS(2), "\"ABCD\""},
    {"%{TestModeEnum}.2s", ARGS(2), "AB"},
    {"%d,%s;%{TestModeEnum}s%%", ARGS(1, "x", 2), "1,x;ABCD%"},
};

// Runs a table of writes that must all succeed. The checks are not fatal, so one bad row does not
// hide the others, and the function always returns to its caller; the locale test needs that to
// restore the locale.
void RunTable(const char* table, const WriteCase* cases, size_t n)
{
    FakeEnumFormatter enums;
    for (size_t i = 0; i < n; ++i) {
        const WriteCase& c = cases[i];
        // A new string for each row is required because Sprintf appends to what the string already
        // holds.
        CStrA out;
        const HRESULT hr = c.call(out, &enums, c.format);
        EXPECT_EQ(S_OK, hr) << table << " row " << i << ": " << Escaped(c.format);
        EXPECT_EQ(Escaped(c.expected), Escaped(out.view())) << table << " row " << i << ": " << Escaped(c.format);
    }
}

TEST(WriteEngine, ScalarTokensWriteTheirPrintfText)
{
    RunTable("scalar", kScalarCases, std::size(kScalarCases));
}

// These arrays are built once at program start and shared by the tests, so a test must not change
// them. One third is included to show rounding: "%1.2,$Slf" writes it as 0.33.
UniqueSafeArray g_doubles3 = MakeVector<double>(VT_R8, {1, 2.5, 1.0 / 3});
// 1e-5 is small enough to force an exponent, which shows that "G" writes a capital E: 1E-05.
UniqueSafeArray g_listPoints = MakeVector<double>(VT_R8, {1, 2.5, 1e-5});
// Five elements allow counts below, at and above the length. A count of 3 writes three; 0, 9 or no
// count writes all five.
UniqueSafeArray g_doubles5 = MakeVector<double>(VT_R8, {1, 2, 3, 4, 5});
// An empty array is valid input: the list writes nothing and still returns S_OK.
UniqueSafeArray g_emptyDoubles = MakeVector<double>(VT_R8, {});
UniqueSafeArray g_floats = MakeVector<float>(VT_R4, {0.25f});
// Elements of a VARIANT_BOOL list are 16 bits wide, with -1 for true, so the result is 1;0.
UniqueSafeArray g_bools = MakeVector<short>(VT_I2, {-1, 0});
// Other enum lists here use 32-bit elements, hence VT_I4 where the array above has VT_I2.
UniqueSafeArray g_modes = MakeVector<long>(VT_I4, {2, 0});
UniqueSafeArray g_int64s = MakeVector<LONGLONG>(VT_I8, {-2});
UniqueSafeArray g_bytes = MakeVector<BYTE>(VT_UI1, {7, 8});
UniqueSafeArray g_shorts = MakeVector<short>(VT_I2, {-3});
// A BSTR array is written only with "$B" in the token. The refusal table passes this same array
// without it and gets E_UNEXPECTED.
UniqueSafeArray g_bstrs = MakeBstrVector({"x", "y"});

// Lists from typed arrays and safe arrays; a safe array bounds the count.
const WriteCase kListCases[] = {
    {"%(;)3d", ARGS(kLongs), "4;5;6"},
    {"%,2Qs", ARGS(kTexts), "\"a\",\"b\""},
    {"%(s)3hd", ARGS(kShorts), "1 -1 7"},
    {"%(:)3bd", ARGS(kBytes), "1:2:255"},
    {"%(t)2Id", ARGS(kInt64s), "-1\t1099511627776"},
    {"%,2f", ARGS(kFloats), "0.500000,1.250000"},
    {"%,*lf", ARGS(2, kDoubles), "1.000000,2.000000"},
    {"%4.1,2Lf", ARGS(kDoubles), " 1.0, 2.0"},
    {"%@H,3d", ARGS(kLongs), "#H4,#H5,#H6"},
    {"%(n)2d", ARGS(kLongs), "4\n5"},
    {"%(r)2d", ARGS(kLongs), "4\r5"},
    {"%(,)2d", ARGS(kLongs), "4,5"},
    {"%+04,3d", ARGS(kLongs), "+004,+005,+006"},
    {"%,0d", ARGS(kLongs), ""},
    {"%,2$Cs", ARGS(kCStrs), "x,y z"},
    {"%,2$CQs", ARGS(kCStrs), "\"x\",\"y z\""},
    {"%{TestModeEnum},3s", ARGS(kModes), "NORM,WAVE,ABCD"},
    {"%{TestModeEnum}(;)$Ss", ARGS(g_modes.get()), "ABCD;NORM"},
    {"%{VARIANT_BOOL}(;)$Ss", ARGS(g_bools.get()), "1;0"},
    {"%1.2,$Slf", ARGS(g_doubles3.get()), "1.00,2.50,0.33"},
    {"TRAC:DATA %$Bs,%1.2,$Slf", ARGS(B("W1"), g_doubles3.get()), "TRAC:DATA W1,1.00,2.50,0.33"},
    {" %,$SlG", ARGS(g_listPoints.get()), " 1,2.5,1E-05"},
    {"%,3$Slg", ARGS(g_doubles5.get()), "1,2,3"},
    {"%,$Slg", ARGS(g_doubles5.get()), "1,2,3,4,5"},
    {"%,0$Slg", ARGS(g_doubles5.get()), "1,2,3,4,5"},
    {"%,9$Slg", ARGS(g_doubles5.get()), "1,2,3,4,5"},
    {"%,*$Slg", ARGS(2, g_doubles5.get()), "1,2"},
    {"%,$Slg", ARGS(g_emptyDoubles.get()), ""},
    {"%,$Sg", ARGS(g_floats.get()), "0.25"},
    {"%,$SId", ARGS(g_int64s.get()), "-2"},
    {"%,$Sbd", ARGS(g_bytes.get()), "7,8"},
    {"%,$Shd", ARGS(g_shorts.get()), "-3"},
    {"%(;)$S$Bs", ARGS(g_bstrs.get()), "x;y"},
    {"%,$S$Bqs", ARGS(g_bstrs.get()), "'x','y'"},
};

// Flags, width and precision apply to each element and not to the list: "%+04,3d" gives
// +004,+005,+006. A count of 0 differs by source: with a plain array it writes nothing, with a
// safe array it writes everything.
TEST(WriteEngine, ListsJoinTheirElementsWithTheSeparator)
{
    RunTable("list", kListCases, std::size(kListCases));
}

const BYTE kBlockBytes[] = {1, 2, 3};
// The two bytes of each element differ, so a swap is visible: 0x0102 is 01 02 in big-endian order
// and 02 01 in little-endian order.
const short kBlockShorts[] = {0x0102, 0x0304};
const long kBlockLongs[] = {1, -1};
const float kBlockFloat[] = {1.0f};
const double kBlockDouble[] = {1.0};
const LONGLONG kBlockInt64[] = {1};
UniqueSafeArray g_oneDouble = MakeVector<double>(VT_R8, {1.0});
// Ten bytes need a length of two digits, so the header becomes #210 instead of the #1 form used by
// the shorter blocks.
UniqueSafeArray g_tenBytes = MakeVector<BYTE>(VT_UI1, {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
// An odd number of bytes tests reading them as 16-bit elements: five bytes hold two whole
// elements, so "%$Shb" writes a length of 4 and leaves the fifth byte out.
UniqueSafeArray g_fiveBytes = MakeVector<BYTE>(VT_UI1, {1, 2, 3, 4, 5});
UniqueSafeArray g_twoShorts = MakeVector<short>(VT_I2, {1, 2});

// The expected text is a std::string made from "s" literals because many rows contain zero bytes,
// where a plain C string would end early.
struct BinaryCase {
    const char* format;
    std::function<HRESULT(IIoBuffer*, const char*)> call;
    bool bigEndian;
    std::string expected;
};

// The element bytes of an expected block or raw text: without the "#" header and an indefinite
// block's closing line feed.
std::string DataOf(const char* format, const std::string& expected)
{
    const std::string_view f(format);
    // Each row holds a single token, so the last character of the format is its conversion letter.
    // Raw binary has neither header nor end mark and is all data.
    if (f.back() == 'y') return expected;
    // Two characters of "#0" in front and one line feed behind make three: "#0", three bytes and
    // the line feed are 6 long, and 6 - 3 leaves the three bytes.
    if (f.back() == 'B') return expected.substr(2, expected.size() - 3);
    // The digit after "#" tells how many length digits follow. For #210 that is 2, so 2 + 2 = 4
    // characters are skipped; for the empty block #10 it is 1, and skipping 3 leaves an empty
    // string.
    return expected.substr(2 + static_cast<size_t>(expected[1] - '0'));
}

// Writes to a buffer instead of a string because the buffer supplies the byte order. There is no
// __VA_OPT__ here, so a row must pass at least one argument.
#define BIN(...)                                                                                   \
    [](IIoBuffer* b, const char* format) { return CFormattedIo::Printf(b, nullptr, format, __VA_ARGS__); }

// Blocks follow the buffer's byte order; raw binary its own "!ob"/"!ol" rule.
const BinaryCase kBinaryCases[] = {
    {"%3b", BIN(kBlockBytes), true, "#13\x01\x02\x03"s},
    {"%2hb", BIN(kBlockShorts), true, "#14\x01\x02\x03\x04"s},
    {"%2hb", BIN(kBlockShorts), false, "#14\x02\x01\x04\x03"s},
    {"%2lb", BIN(kBlockLongs), true, "#18\x00\x00\x00\x01\xFF\xFF\xFF\xFF"s},
    {"%1zb", BIN(kBlockFloat), true, "#14\x3F\x80\x00\x00"s},
    {"%1Zb", BIN(kBlockDouble), false, "#18\x00\x00\x00\x00\x00\x00\xF0\x3F"s},
    {"%1Ib", BIN(kBlockInt64), true, "#18\x00\x00\x00\x00\x00\x00\x00\x01"s},
    {"%$SZB", BIN(g_oneDouble.get()), true, "#0\x3F\xF0\x00\x00\x00\x00\x00\x00\n"s},
    {"%3B", BIN(kBlockBytes), true, "#0\x01\x02\x03\n"s},
    {"%0b", BIN(kBlockBytes), true, "#10"s},
    {"%*b", BIN(2, kBlockBytes), true, "#12\x01\x02"s},
    {"%$Sb", BIN(g_tenBytes.get()), true, "#2100123456789"s},
    {"%3$Sb", BIN(g_fiveBytes.get()), true, "#13\x01\x02\x03"s},
    {"%9$Sb", BIN(g_fiveBytes.get()), true, "#15\x01\x02\x03\x04\x05"s},
    {"%$Shb", BIN(g_fiveBytes.get()), true, "#14\x02\x01\x04\x03"s},  // the bytes bound the count
    {"%2hy", BIN(kBlockShorts), true, "\x01\x02\x03\x04"s},
    {"%2hy", BIN(kBlockShorts), false, "\x01\x02\x03\x04"s},
    {"%2!obhy", BIN(kBlockShorts), false, "\x01\x02\x03\x04"s},
    {"%2!olhy", BIN(kBlockShorts), true, "\x02\x01\x04\x03"s},
    {"%2ly", BIN(kBlockLongs), true, "\x00\x00\x00\x01\xFF\xFF\xFF\xFF"s},
    {"%1Iy", BIN(kBlockInt64), true, "\x00\x00\x00\x00\x00\x00\x00\x01"s},
    {"%3y", BIN(kBlockBytes), true, "\x01\x02\x03"s},
    {"%2$Sy", BIN(g_fiveBytes.get()), true, "\x01\x02"s},
    {"%9$Sy", BIN(g_fiveBytes.get()), true, "\x01\x02\x03\x04\x05"s},
    {"%$Shy", BIN(g_twoShorts.get()), true, "\x00\x01\x00\x02"s},
    {"%!ol$Shy", BIN(g_twoShorts.get()), true, "\x01\x00\x02\x00"s},
};

// Runs each row against a new buffer and checks the full output, the absence of finished messages
// and the bytes that went through WriteBinary.
TEST(WriteEngine, BlocksAndRawBinaryWriteTheirBytesInTheirByteOrder)
{
    for (size_t i = 0; i < std::size(kBinaryCases); ++i) {
        const BinaryCase& c = kBinaryCases[i];
        FakeBuffer buffer;
        // Has to be set before the call, since blocks take their byte order from the buffer while
        // they are written.
        buffer.bigEndian = c.bigEndian;
        EXPECT_EQ(S_OK, c.call(&buffer, c.format)) << "row " << i << ": " << c.format;
        EXPECT_EQ(Escaped(c.expected), Escaped(buffer.All())) << "row " << i << ": " << c.format
                                                              << (c.bigEndian ? " big-endian" : " little-endian");
        // This also covers the "B" rows, whose closing line feed is part of the block and must not
        // end a message as a line feed in literal text does.
        EXPECT_TRUE(buffer.messages.empty()) << "row " << i << ": the engine never ends a message on its own";
        EXPECT_EQ(Escaped(DataOf(c.format, c.expected)), Escaped(buffer.binary))
            << "row " << i << ": " << c.format << ": element bytes go through WriteBinary";
    }
}

// Sprintf has no instrument to ask for a byte order. Its string writer always reports
// little-endian, so 0x0102 is written as 02 01.
TEST(WriteEngine, CommandTextCarriesBlockElementsLeastSignificantByteFirst)
{
    CStrA out;
    ASSERT_EQ(S_OK, CFormattedIo::Sprintf(out, nullptr, "%2hb", kBlockShorts));
    EXPECT_EQ(Escaped("#14\x02\x01\x04\x03"s), Escaped(out.view()));
}

TEST(WriteEngine, LineFeedInLiteralTextEndsAMessage)
{
    FakeBuffer buffer;
    // One literal can hold the end of one message and the start of the next: "A\nB" closes the
    // first message after its line feed and leaves B to be joined by the 7.
    ASSERT_EQ(S_OK, CFormattedIo::Printf(&buffer, nullptr, "A\nB%d\n", 7));
    ASSERT_EQ(2u, buffer.messages.size());
    EXPECT_EQ("A\n", buffer.messages[0]);
    EXPECT_EQ("B7\n", buffer.messages[1]);
    EXPECT_EQ("", buffer.pending);
}

// The good first element must not be written when the second is null: the table expects an empty
// buffer, so a text list is checked as a whole before any of it goes out.
const char* const kNullTexts[] = {"ok", nullptr};
const char* const kLineBreakTexts[] = {"ok", "a\nb"};
const long kBadWords[] = {1};
// Enum lists behave differently from text lists. The 0 has already been written as NORM with its
// separator when 9 is refused, so "NORM," stays in the buffer.
const long kModesWithUnknown[] = {0, 9, 1};
// Two dimensions of two doubles each. The element type fits "%,$Slf", so the number of dimensions
// is the only ground for refusal.
UniqueSafeArray g_twoDim = [] {
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    return UniqueSafeArray(SafeArrayCreate(VT_R8, 2, bounds));
}();
// A bound gives the element count first and the lower bound second: two elements starting at index
// 1. Type and dimension fit, so only the lower bound is at fault.
UniqueSafeArray g_lowerBoundOne = [] {
    SAFEARRAYBOUND bound = {2, 1};
    return UniqueSafeArray(SafeArrayCreate(VT_R8, 1, &bound));
}();
// The explicit length of 3 keeps the zero byte and the b behind it; without it the text would end
// after the a.
const CStrA kCStrWithNul("a\0b", 3);
const CStrA kCStrWithCr("a\rb");

// The expected status is paired with the text left behind, because a refusal does not take back
// what was already written.
struct RefusalCase {
    const char* format;
    std::function<HRESULT(IIoBuffer*, IEnumFormatter*, const char*)> call;
    HRESULT hr;
    std::string written;  // what stays in the buffer
};

// Uses Printf on a buffer so that the test can see which pieces were written before the refusal.
#define REFUSE(...)                                                                                \
    [](IIoBuffer* b, IEnumFormatter* f, const char* format) {                                      \
        return CFormattedIo::Printf(b, f, format __VA_OPT__(, ) __VA_ARGS__);                      \
    }
// Ignores the formatter it is given and passes null. The parameter stays so that the lambda fits
// the same call type as REFUSE.
#define REFUSE_NO_FORMATTER(...)                                                                   \
    [](IIoBuffer* b, IEnumFormatter*, const char* format) {                                        \
        return CFormattedIo::Printf(b, nullptr, format __VA_OPT__(, ) __VA_ARGS__);                \
    }

// A bad format is refused before any output: "VOLT %d 100%" writes nothing. A bad argument is
// found on the way, so "A%dB%sC" leaves A1B. Block sizes count bytes: 500000000 elements of 2
// bytes make 1000000000, ten digits, while the header has a single digit to state how many length
// digits follow. Such counts must be refused before elements are read, since the arrays passed
// hold only a few.
const RefusalCase kRefusalCases[] = {
    {"VOLT %d 100%", REFUSE(5), E_UNEXPECTED, ""},
    {"%lld", REFUSE(5LL), E_UNEXPECTED, ""},
    {"A%s", REFUSE(nullptr), E_INVALIDARG, "A"},
    {"%$Bs", REFUSE(nullptr), E_INVALIDARG, ""},
    {"%$Cs", REFUSE(nullptr), E_INVALIDARG, ""},
    {"%s", REFUSE("a\nb"), E_INVALIDARG, ""},
    {"%Qs", REFUSE("a\rb"), E_INVALIDARG, ""},
    {"%$Bs", REFUSE(B("a\nb")), E_INVALIDARG, ""},
    {"%$Cs", REFUSE(&kCStrWithNul), E_INVALIDARG, ""},
    {"%$Cs", REFUSE(&kCStrWithCr), E_INVALIDARG, ""},
    {"%c", REFUSE(0), E_INVALIDARG, ""},
    {"%4c", REFUSE('\n'), E_INVALIDARG, ""},
    {"%{TestModeEnum}s", REFUSE_NO_FORMATTER(0), E_INVALIDARG, ""},
    {"X%{TestModeEnum}s", REFUSE(7), kFakeEnumError, "X"},
    {"%{BadWordEnum}s", REFUSE(1), E_INVALIDARG, ""},
    {"%{TestModeEnum},1s", REFUSE_NO_FORMATTER(kModes), E_INVALIDARG, ""},
    {"%{TestModeEnum},3s", REFUSE(kModesWithUnknown), kFakeEnumError, "NORM,"},
    {"%{BadWordEnum},1s", REFUSE(kBadWords), E_INVALIDARG, ""},
    {"%,2s", REFUSE(kNullTexts), E_INVALIDARG, ""},
    {"%,2s", REFUSE(kLineBreakTexts), E_INVALIDARG, ""},
    {"%,d", REFUSE(kLongs), E_UNEXPECTED, ""},
    {"%,3d", REFUSE(nullptr), E_INVALIDARG, ""},
    {"%,$Sd", REFUSE(nullptr), E_INVALIDARG, ""},
    {"%,$Sf", REFUSE(g_doubles3.get()), E_INVALIDARG, ""},
    {"%,$Slf", REFUSE(g_twoDim.get()), E_INVALIDARG, ""},
    {"%,$Slf", REFUSE(g_lowerBoundOne.get()), E_INVALIDARG, ""},
    {"%,$Ss", REFUSE(g_bstrs.get()), E_UNEXPECTED, ""},
    {"%,$S$Cs", REFUSE(g_bstrs.get()), E_UNEXPECTED, ""},
    {"%b", REFUSE(kBlockBytes), E_UNEXPECTED, ""},
    {"%y", REFUSE(kBlockBytes), E_UNEXPECTED, ""},
    {"%3b", REFUSE(nullptr), E_INVALIDARG, ""},
    {"%$Sb", REFUSE(nullptr), E_INVALIDARG, ""},
    {"%$Sy", REFUSE(nullptr), E_INVALIDARG, ""},
    {"%1000000000b", REFUSE(kBlockBytes), E_INVALIDARG, ""},   // ten length digits
    {"%500000000hb", REFUSE(kBlockBytes), E_INVALIDARG, ""},
    {"%*b", REFUSE(INT32_MAX, kBlockBytes), E_INVALIDARG, ""},
    {"%2000000000Iy", REFUSE(kBlockInt64), E_INVALIDARG, ""},  // more bytes than one write can carry
    {"%*d", REFUSE(1 << 30, 1), E_INVALIDARG, ""},
    {"%.*f", REFUSE(1 << 30, 1.0), E_INVALIDARG, ""},
    {"A%dB%sC", REFUSE(1, nullptr), E_INVALIDARG, "A1B"},
};

TEST(WriteEngine, RefusalsReturnTheirStatusAndKeepOnlyWhatCameBefore)
{
    FakeEnumFormatter enums;
    for (size_t i = 0; i < std::size(kRefusalCases); ++i) {
        const RefusalCase& c = kRefusalCases[i];
        // A new buffer for each row, so the text left by one refusal is not counted in the next.
        FakeBuffer buffer;
        EXPECT_EQ(c.hr, c.call(&buffer, &enums, c.format)) << "row " << i << ": " << c.format;
        EXPECT_EQ(Escaped(c.written), Escaped(buffer.All())) << "row " << i << ": " << c.format;
    }
}

TEST(WriteEngine, NullBufferIsRefused)
{
    // The format is valid by itself, so only the null buffer can cause the refusal.
    EXPECT_EQ(E_INVALIDARG, CFormattedIo::Printf(nullptr, nullptr, "*RST"));
}

// Both entry points refuse a null format before they write, so the buffer and the string stay
// empty.
TEST(WriteEngine, NullFormatIsRefused)
{
    FakeBuffer buffer;
    EXPECT_EQ(E_INVALIDARG, CFormattedIo::Printf(&buffer, nullptr, nullptr));
    CStrA out;
    EXPECT_EQ(E_INVALIDARG, CFormattedIo::Sprintf(out, nullptr, nullptr));
    EXPECT_EQ("", buffer.All());
    EXPECT_EQ("", out);
}

TEST(WriteEngine, BufferFailuresAndShortWritesEndTheFormat)
{
    FakeBuffer failing;
    // One write may succeed. The literal A uses it, the write of the number fails, and B is not
    // attempted; the buffer's own status comes back unchanged.
    failing.writesBeforeFailure = 1;
    EXPECT_EQ(E_FAIL, CFormattedIo::Printf(&failing, nullptr, "A%dB", 1));
    EXPECT_EQ("A", failing.All());

    FakeBuffer shortWriting;
    // A short write must not pass as success: the engine turns it into E_UNEXPECTED. The block
    // below repeats this because its elements take a different route, through WriteBinary.
    shortWriting.shortWrites = true;
    EXPECT_EQ(E_UNEXPECTED, CFormattedIo::Printf(&shortWriting, nullptr, "%d", 12));
    FakeBuffer shortBlock;
    shortBlock.shortWrites = true;
    EXPECT_EQ(E_UNEXPECTED, CFormattedIo::Printf(&shortBlock, nullptr, "%2hb", kBlockShorts));
}

// The counter proves that the name is asked for once and then reused. The 2 printed by "%d" proves
// that the enum item consumed exactly one argument.
TEST(WriteEngine, AnEnumItemIsOneFormatterCall)
{
    FakeEnumFormatter enums;
    CStrA out;
    ASSERT_EQ(S_OK, CFormattedIo::Sprintf(out, &enums, "A %{TestModeEnum}s B %d", 1, 2));
    EXPECT_EQ(1, enums.formatCalls);
    EXPECT_EQ("A WAVE B 2", out);
}

TEST(WriteEngine, NumbersIgnoreTheProcessLocale)
{
    // Locale names differ between systems, so several spellings are tried until one gives a
    // decimal comma.
    const char* const locales[] = {"German_Germany.1252", "de-DE", "de_DE.UTF-8", "French_France.1252"};
    // The text returned by setlocale may be overwritten by a later call, so it is copied before
    // the loop changes the locale.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    bool commaLocale = false;
    for (const char* name : locales) {
        if (!std::setlocale(LC_ALL, name)) continue;
        char probe[16];
        // Setting a locale by name does not prove that it uses a comma, so the C library is asked
        // to print 1.5 and the result is compared with "1,5".
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        if (std::string(probe) == "1,5") {
            commaLocale = true;
            break;
        }
    }
    // Without a decimal comma the rows below would pass without proving anything, so the test
    // fails instead. FAIL returns at once, which is why the locale is restored first.
    if (!commaLocale) {
        std::setlocale(LC_ALL, previous.c_str());
        FAIL() << "no comma-decimal locale on this host";
    }
    const WriteCase cases[] = {
        {"VOLT %0.15lg", ARGS(230.5), "VOLT 230.5"},
        {"VOLT %0.15lg", ARGS(1e-5), "VOLT 1e-05"},
        {"%f", ARGS(1.5), "1.500000"},
        {"%@2d", ARGS(3), "3.000000"},
        {"%@3f", ARGS(1234.5), "1.234500E+03"},
        {"%,2lf", ARGS(kDoubles), "1.000000,2.000000"},
        {"%d", ARGS(1234567), "1234567"},
    };
    RunTable("locale", cases, std::size(cases));
    // The locale belongs to the whole process, so leaving it changed would affect the tests that
    // run afterwards.
    std::setlocale(LC_ALL, previous.c_str());
}

// Formats are cut once and kept; a caller's buffer that is reused with other text is not mistaken for
// the format it held before, and a refused format stays refused.
TEST(WriteEngine, KeptFormatsFollowTheTextNotItsAddress)
{
    // One array is reused for all texts, so the address is the same in each round and only the
    // content tells the formats apart.
    char format[32];
    // "X%dY" then "X%d": the kept longer text must not be taken for its own prefix, nor the reverse.
    const char* const texts[] = {"A%d", "B%s", "A%d%%", "100%", "A%d", "X%dY", "X%d", "X%dY"};
    const char* const expected[] = {"A7", "Bx", "A7%", "", "A7", "X7Y", "X7", "X7Y"};
    for (size_t i = 0; i < std::size(texts); ++i) {
        std::strcpy(format, texts[i]);
        CStrA out;
        // The argument must suit the conversion. Only "B%s" contains an s, so it gets a string and
        // the other formats get 7.
        const HRESULT hr = std::strchr(format, 's') ? CFormattedIo::Sprintf(out, nullptr, format, "x")
                                            : CFormattedIo::Sprintf(out, nullptr, format, 7);
        // The comparison goes through std::string because comparing two char pointers would
        // compare addresses and not text.
        EXPECT_EQ(texts[i] == std::string("100%") ? E_UNEXPECTED : S_OK, hr) << texts[i];
        EXPECT_EQ(expected[i], out) << texts[i];
    }
}

// Eight threads use one template at the same moment, so whatever the engine keeps for a format
// must stand up to concurrent first use and reuse.
TEST(WriteEngine, ThreadsFormatTheSameTemplatesAtOnce)
{
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so no lock is needed.
    std::vector<int> wrong(8, 0);
    // The counter t is captured by value because the loop goes on changing it while the threads
    // run.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&wrong, t] {
            // Each thread has its own formatter, so the fake's call counter is not shared between
            // them.
            FakeEnumFormatter own;
            for (int i = 0; i < 300; ++i) {
                CStrA out;
                // The value is a whole number of at most 7299, so "%0.15lg" prints the same digits
                // as std::to_string gives for the integer.
                const double v = t * 1000 + i;
                const HRESULT hr = CFormattedIo::Sprintf(out, &own, "VOLT %0.15lg;MODE %{TestModeEnum}s;T%d", v,
                                                         i % 3, t);
                static const char* const modes[] = {"NORM", "WAVE", "ABCD"};
                const std::string want = "VOLT " + std::to_string(t * 1000 + i) + ";MODE " + modes[i % 3] + ";T" +
                                         std::to_string(t);
                if (FAILED(hr) || out.view() != want) ++wrong[t];
            }
        });
    // All threads must have finished before their counts are read.
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(0, wrong[t]) << "thread " << t;
}

TEST(CommandTextWriter, AppendsToWhatTheStringHolds)
{
    CStrA out("ABC");
    ASSERT_EQ(S_OK, CFormattedIo::Sprintf(out, nullptr, "*RST"));
    EXPECT_EQ("ABC*RST", out);
}

TEST(CommandTextWriter, PartialTextStaysAfterAFailure)
{
    FakeEnumFormatter enums;
    CStrA out;
    // 42 is not a value the fake formatter knows. Its status is passed on as it is, and the
    // literal in front of the item stays in the string.
    EXPECT_EQ(kFakeEnumError, CFormattedIo::Sprintf(out, &enums, "DISP:MODE %{TestModeEnum}s", 42));
    EXPECT_EQ("DISP:MODE ", out);
}

// The string writer has to stand in for a buffer. Reading and size calls answer E_NOTIMPL,
// flushing succeeds without doing anything, and writing appends to the string it points to.
TEST(CommandTextWriter, AnswersEveryBufferOperation)
{
    CStrA out;
    CFormattedIo::CCStringWriter writer(&out);
    char c = 0;
    BYTE bytes[2] = {};
    long n = -1;
    BSTR bstr = nullptr;
    SAFEARRAY* psa = nullptr;
    EXPECT_EQ(E_NOTIMPL, writer.ReadChar(&c));
    EXPECT_EQ(E_NOTIMPL, writer.ReadToBstr(&bstr, 1, false));
    EXPECT_EQ(E_NOTIMPL, writer.ReadToSafeArray(&psa, 1, false));
    EXPECT_EQ(E_NOTIMPL, writer.ReadBytes(bytes, 1, &n, false));
    EXPECT_EQ(E_NOTIMPL, writer.Read(bytes, 1, &n, false));
    EXPECT_EQ(E_NOTIMPL, writer.UnreadChar());
    EXPECT_EQ(E_NOTIMPL, writer.ReadBinary(bytes, 1, &n, false));
    EXPECT_EQ(E_NOTIMPL, writer.FlushRead());
    EXPECT_EQ(E_NOTIMPL, writer.SetBufferSize(2, 10));
    EXPECT_EQ(E_NOTIMPL, writer.GetReadBufferSize(&n));
    EXPECT_EQ(E_NOTIMPL, writer.GetWriteBufferSize(&n));
    EXPECT_EQ(S_OK, writer.FlushWrite(true));
    EXPECT_FALSE(writer.GetInstrumentBigEndian());
    // Setting the byte order is accepted but has no effect, which keeps blocks in command text
    // little-endian.
    writer.SetInstrumentBigEndian(true);
    EXPECT_FALSE(writer.GetInstrumentBigEndian());
    EXPECT_TRUE(out.empty());

    EXPECT_EQ(S_OK, writer.WriteChar('A', true));
    // Reset so that the 2 checked below must come from this call.
    n = -1;
    EXPECT_EQ(S_OK, writer.WriteText("bc", &n, false));
    EXPECT_EQ(2, n);
    EXPECT_EQ(S_OK, writer.WriteBstr(B("de"), &n, false));
    EXPECT_EQ(2, n);
    UniqueSafeArray sa = MakeVector<BYTE>(VT_UI1, {'f', 'g', 'h'});
    // The array holds f, g and h, but the count of 2 limits the write, so h must not appear in the
    // final text.
    EXPECT_EQ(S_OK, writer.WriteSafeArray(sa.get(), 2, &n, false));
    EXPECT_EQ(2, n);
    // The byte count decides the length and not a terminator, so the zero byte and the y behind it
    // are kept.
    const BYTE withNul[] = {'x', 0, 'y'};
    EXPECT_EQ(S_OK, writer.Write(withNul, 3, &n, false));
    EXPECT_EQ(3, n);
    EXPECT_EQ(E_POINTER, writer.Write(nullptr, 1, &n, false));
    // The pieces in order are A, bc, de, fg and x, zero, y. The refused null write added nothing.
    EXPECT_EQ(Escaped("Abcdefgx\0y"s), Escaped(out.view()));
}

TEST(CommandTextWriter, BstrCharactersOutsideTheCodePageBecomeItsDefaultCharacter)
{
    CStrA out;
    // The literal is split because a hex escape takes every hex digit that follows it, and B is
    // one. The two halves are joined after the escape has been read.
    UniqueBstr text(SysAllocString(L"A\x4E2D" L"B"));  // a CJK character: not in code page 1252
    ASSERT_EQ(S_OK, CFormattedIo::Sprintf(out, nullptr, "%$Bs", text.get()));
    EXPECT_EQ("A?B", out);
}

struct NameCase {
    const char* name;
    bool valid;
};

// A valid name starts with a letter and continues with letters, digits or underscores, up to 64
// characters. The last two rows sit on that limit: 26 + 26 + 12 = 64 is accepted and one more is
// refused.
const NameCase kNameCases[] = {
    {"WAVE1", true}, {"a", true}, {"My_Wave_2", true}, {"", false}, {"1WAVE", false}, {"_X", false},
    {"A B", false}, {"A;*RST", false}, {"A\"", false}, {"A\n", false}, {"A-B", false},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKL", true},   // 64 characters
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLM", false}, // 65
};

TEST(InstrumentNames, FollowTheNameSyntax)
{
    for (const NameCase& c : kNameCases) EXPECT_EQ(c.valid, IsValidInstrumentName(c.name)) << Escaped(c.name);
}

#undef ARGS
#undef BIN
#undef REFUSE
#undef REFUSE_NO_FORMATTER

} // namespace
} // namespace zk::test::format_printf
