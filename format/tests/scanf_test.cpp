// The read engine: what each format reads from a scripted reply (with chunk and END boundaries placed
// on purpose), what it stores, what it leaves, which status it returns, and that it never reads past
// the end of a reply or past a caller's buffer.
#include "format/formatted_io.h"
#include "fake_io.h"
#include "test_arrays.h"
#include <gtest/gtest.h>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace zk::test::format_scanf {
namespace {

using namespace std::string_literals;

// Calls Scanf with the row's format on the row's buffer; rows pass only their outputs.
struct Scanner {
    // Both pointers are borrowed: a Scanner is built for one call and owns neither the buffer nor
    // the formatter.
    IIoBuffer* buffer;
    IEnumFormatter* formatter;
    const char* format;
    // Taking the arguments by value turns an array such as a[4] into a pointer to its first
    // element, so the engine writes straight into the row's own locals.
    template <typename... A>
    HRESULT operator()(A... args) const
    {
        return CFormattedIo::Scanf(buffer, formatter, format, args...);
    }
};

// Outputs rendered as "a|b|c" so a row states them in one string.
template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
std::string Show(T v)
{
    // Widening to long long gives one path for the integer types used here and makes a BYTE print
    // as a number: 65 shows as "65", not "A".
    return std::to_string(static_cast<long long>(v));
}
// std::to_chars gives the shortest text that reads back as the same double, and it ignores the
// locale, which matters because the locale test renders its outputs while a comma locale is
// active. That text is at most 24 characters, so the 64-byte buffer cannot run out and the error
// code needs no check.
std::string Show(double v)
{
    char buf[64];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}
// Control characters are escaped so that a row can state them: a tab inside a word appears as \x09
// in the expected text.
std::string Show(const CStrA& s) { return Escaped(s.view()); }
std::string Show(BSTR b) { return b ? std::string(AFromBstr(b).view()) : "(null)"; }

// The values are added strictly left to right, so the expected text follows the order of the
// outputs in the call.
template <typename... A>
std::string Join(const A&... values)
{
    std::string out;
    const auto add = [&out](const std::string& text) {
        // The bar depends on the text so far, not on the position. "y", "" and "-" give "y||-",
        // but an empty first value would get no bar after it, so "" and "x" would give just "x".
        if (!out.empty()) out += '|';
        out += text;
    };
    (add(Show(values)), ...);
    return out;
}

// Rendering the outputs to text lets one table hold rows whose outputs differ in type and number.
struct Result {
    HRESULT hr;
    std::string outputs;
};

// One row of a read table. RunReadTable plays the replies, runs the call, then compares status,
// outputs and remaining text separately, so a row pins down what was consumed as well as what was
// stored.
struct ReadCase {
    const char* format;
    // The outer list holds messages and the inner list the chunks of one message: {{"12",
    // "3,4,5"}} is a single reply cut inside the number 123, which must still read as one number.
    std::vector<FakeBuffer::Message> replies;
    // The function declares its own outputs, passes their addresses through the Scanner and
    // renders them, which is why the row itself needs no output types.
    std::function<Result(const Scanner&)> call;
    HRESULT hr;
    // This includes the starting values of outputs the read should not touch, such as the -9 in
    // "1|2|-9".
    std::string outputs;
    std::string rest;  // what is left of the reply's message
};

// Each row gets a fresh buffer and formatter, so rows cannot affect one another. The checks are
// EXPECT, not ASSERT, so a failing row does not hide the ones after it.
void RunReadTable(const char* table, const ReadCase* cases, size_t n, bool bigEndian = true)
{
    for (size_t i = 0; i < n; ++i) {
        const ReadCase& c = cases[i];
        FakeBuffer buffer(c.replies);
        // The byte order must be set before the call, because multi-byte binary elements are
        // decoded during it.
        buffer.bigEndian = bigEndian;
        FakeEnumFormatter enums;
        const Result r = c.call(Scanner{&buffer, &enums, c.format});
        const std::string where = std::string(table) + " row " + std::to_string(i) + ": " + Escaped(c.format);
        EXPECT_EQ(c.hr, r.hr) << where;
        EXPECT_EQ(c.outputs, r.outputs) << where;
        // Both sides are escaped so that a mismatch in line ends or binary bytes is readable in
        // the failure message.
        EXPECT_EQ(Escaped(c.rest), Escaped(buffer.Rest())) << where;
        EXPECT_EQ(0, buffer.readsPastEnd) << where << ": read past the end of the reply";
        // At most one, not exactly one: this limits the engine to the current reply without
        // demanding that a row read at all, since a row such as "%,d" is refused up front.
        EXPECT_LE(buffer.messagesStarted, 1) << where << ": started another message";
        EXPECT_EQ(0, buffer.unreadRefused) << where << ": pushed back a character the buffer refused";
    }
}

// The rows expect this status when the format is satisfied but part of the message is still
// unread, as with "%d" on "12,34", which stores 12 and leaves ",34".
constexpr HRESULT kMore = kMoreData;

// Three pointers are passed even for formats with two conversions. The surplus one must keep its
// start value, which shows that the engine takes only the arguments its format asks for.
Result Longs3(const Scanner& s)
{
    // The start value -9 tells an untouched output from a stored zero. New rows should not use -9
    // as a value read, or the two could not be told apart.
    long a = -9, b = -9, c = -9;
    const HRESULT hr = s(&a, &b, &c);
    return {hr, Join(a, b, c)};
}
Result Long1(const Scanner& s)
{
    long a = -9;
    const HRESULT hr = s(&a);
    return {hr, Join(a)};
}
Result Double1(const Scanner& s)
{
    double a = -9;
    const HRESULT hr = s(&a);
    return {hr, Join(a)};
}

// The last column shows how far a failed read gets. A literal that does not match uses up the
// character it met: "%d,%d" on "1;2" leaves "2", and on "1 ,2" the blank is lost and ",2" stays. A
// conversion that cannot start leaves its text, so "abc" remains whole. Width counts the sign, so
// "%1d" on "-5" takes only the minus, fails and leaves "5". An integer may be written with a
// fraction or exponent if its value is whole: "1.5E2" is 150, while "1.5" is refused.
const ReadCase kNumberCases[] = {
    {"%d,%d,%d", {{"1,2,3"}}, Longs3, S_OK, "1|2|3", ""},
    {"%d,%d,%d", {{"1,2"}}, Longs3, S_OK, "1|2|-9", ""},
    {"%d,%d,%d", {{"1", ",2", ",3"}}, Longs3, S_OK, "1|2|3", ""},
    {"%d,%d,%d", {{"12", "3,4,5"}}, Longs3, S_OK, "123|4|5", ""},
    {"%d,%d", {{"1;2"}}, Longs3, E_UNEXPECTED, "1|-9|-9", "2"},
    {"%d", {{"12,34"}}, Long1, kMore, "12", ",34"},
    {"%d , %d", {{"1,2"}}, Longs3, S_OK, "1|2|-9", ""},
    {"%d , %d", {{"1  ,  2"}}, Longs3, S_OK, "1|2|-9", ""},
    {"%d ,%d", {{"1 , 2"}}, Longs3, S_OK, "1|2|-9", ""},
    {"%d,%d", {{"1 ,2"}}, Longs3, E_UNEXPECTED, "1|-9|-9", ",2"},
    {"%%%d", {{"%5"}}, Long1, S_OK, "5", ""},
    {"%%%d", {{"5"}}, Long1, E_UNEXPECTED, "-9", ""},
    {"%*d,%d", {{"7,8"}}, Long1, S_OK, "8", ""},
    {"%d", {{"  -42X"}}, Long1, kMore, "-42", "X"},
    {"%d", {{"  -42", "X"}}, Long1, kMore, "-42", "X"},
    {"%3d", {{"12345"}}, Long1, kMore, "123", "45"},
    {"%2d", {{"-5"}}, Long1, S_OK, "-5", ""},
    {"%1d", {{"-5"}}, Long1, E_UNEXPECTED, "-9", "5"},
    {"%d", {{"abc"}}, Long1, E_UNEXPECTED, "-9", "abc"},
    {"%d", {{""}}, Long1, E_UNEXPECTED, "-9", ""},
    {"%d", {{"   "}}, Long1, E_UNEXPECTED, "-9", ""},
    {"%d", {{"-"}}, Long1, E_UNEXPECTED, "-9", ""},
    {"%d", {{"2147483647"}}, Long1, S_OK, "2147483647", ""},
    {"%d", {{"-2147483648"}}, Long1, S_OK, "-2147483648", ""},
    {"%d", {{"2147483648"}}, Long1, E_UNEXPECTED, "-9", ""},
    {"%d", {{"1.5E2"}}, Long1, S_OK, "150", ""},
    {"%d", {{"5."}}, Long1, S_OK, "5", ""},
    {"%d", {{"1.5"}}, Long1, E_UNEXPECTED, "-9", ""},
    {"%i", {{"+7"}}, Long1, S_OK, "7", ""},
    {"%u", {{"42"}}, Long1, S_OK, "42", ""},
    {"%x", {{"0x1F"}}, Long1, S_OK, "31", ""},
    {"%x", {{"1f"}}, Long1, S_OK, "31", ""},
    {"%x", {{"0"}}, Long1, S_OK, "0", ""},
    {"%x", {{"0,"}}, Long1, kMore, "0", ","},
    {"%x", {{"-0x10 "}}, Long1, kMore, "-16", " "},
    {"%x", {{"0xg"}}, Long1, E_UNEXPECTED, "-9", ""},
    {"%x", {{"0x"}}, Long1, E_UNEXPECTED, "-9", ""},
    {"%2x", {{"0x1"}}, Long1, E_UNEXPECTED, "-9", "1"},
    {"%o", {{"17"}}, Long1, S_OK, "15", ""},
    {"%o", {{"18"}}, Long1, kMore, "1", "8"},
    {"%@Hd", {{" #H1A"}}, Long1, S_OK, "26", ""},
    {"%@Hd", {{"1A"}}, Long1, E_UNEXPECTED, "-9", "A"},
    {"%@Hd", {{"#h1A"}}, Long1, E_UNEXPECTED, "-9", "1A"},
    {"%@Hd", {{"#H"}}, Long1, E_UNEXPECTED, "-9", ""},
    {"%@Hd", {{"#"}}, Long1, E_UNEXPECTED, "-9", ""},
    {"%@Hd", {{"#HZ"}}, Long1, E_UNEXPECTED, "-9", "Z"},
    {"%@Bd", {{"#B101"}}, Long1, S_OK, "5", ""},
    {"%@Qd", {{"#Q17,"}}, Long1, kMore, "15", ","},
    {"%@3d", {{"+3.00000E+00"}}, Long1, S_OK, "3", ""},
    {"%@3d", {{"1.5E2"}}, Long1, S_OK, "150", ""},
    {"%@Hlf", {{"#HFF"}}, Double1, S_OK, "255", ""},
    {"%@1lf", {{"2.5"}}, Double1, S_OK, "2.5", ""},
    {"%lf", {{"3.5E38"}}, Double1, S_OK, "3.5e+38", ""},
    {"%lf", {{"-.5"}}, Double1, S_OK, "-0.5", ""},
    {"%lf", {{"1.25E-3,"}}, Double1, kMore, "0.00125", ","},
    {"%lf", {{"9.91e+37"}}, Double1, S_OK, "9.91e+37", ""},
    {"%lf", {{"1.2.3"}}, Double1, kMore, "1.2", ".3"},
    {"%le", {{"1e"}}, Double1, S_OK, "1", ""},
    {"%lf", {{"INF"}}, Double1, E_UNEXPECTED, "-9", "INF"},
    {"%lf", {{"NAN"}}, Double1, E_UNEXPECTED, "-9", "NAN"},
    {"%lf", {{"1e999"}}, Double1, E_UNEXPECTED, "-9", ""},
    {"%lf", {{"."}}, Double1, E_UNEXPECTED, "-9", ""},
    {"%4lf", {{"1.2345"}}, Double1, kMore, "1.23", "45"},
    {"%Lf", {{"230.000000\n"}}, Double1, kMore, "230", "\n"},
    {"%lf", {{std::string(140, '7')}}, Double1, E_UNEXPECTED, "-9", "77777777777"},  // past any number's length
};

TEST(ReadEngine, NumbersReadTheirTextAndLeaveTheRest)
{
    RunReadTable("number", kNumberCases, std::size(kNumberCases));
}

// Reads one value of type T, so the same code can probe the limits of each width.
template <typename T>
Result Scalar(const Scanner& s)
{
    // 99 fits each type used here, from BYTE to double, so an output left alone by a refused read
    // shows as "99" in every row.
    T a = static_cast<T>(99);
    const HRESULT hr = s(&a);
    // A float is widened before it is shown, so the text exposes its real precision: 3.4E38 stored
    // as a float appears as 3.3999999521443642e+38.
    if constexpr (std::is_floating_point_v<T>) return {hr, Join(static_cast<double>(a))};
    else return {hr, Join(static_cast<long long>(a))};
}

// Each type's limits, in and just out of range.
const ReadCase kLimitCases[] = {
    {"%bd", {{"255"}}, Scalar<BYTE>, S_OK, "255", ""},
    {"%bd", {{"256"}}, Scalar<BYTE>, E_UNEXPECTED, "99", ""},
    {"%bd", {{"-1"}}, Scalar<BYTE>, E_UNEXPECTED, "99", ""},
    {"%hd", {{"32767"}}, Scalar<short>, S_OK, "32767", ""},
    {"%hd", {{"-32768"}}, Scalar<short>, S_OK, "-32768", ""},
    {"%hd", {{"32768"}}, Scalar<short>, E_UNEXPECTED, "99", ""},
    {"%hx", {{"FFFF"}}, Scalar<short>, E_UNEXPECTED, "99", ""},
    {"%hx", {{"7FFF"}}, Scalar<short>, S_OK, "32767", ""},
    {"%Id", {{"9223372036854775807"}}, Scalar<LONGLONG>, S_OK, "9223372036854775807", ""},
    {"%Id", {{"-9223372036854775808"}}, Scalar<LONGLONG>, S_OK, "-9223372036854775808", ""},
    {"%Id", {{"9223372036854775808"}}, Scalar<LONGLONG>, E_UNEXPECTED, "99", ""},
    {"%Id", {{"9223372036854775806"}}, Scalar<LONGLONG>, S_OK, "9223372036854775806", ""},
    {"%Ix", {{"7fffffffffffffff"}}, Scalar<LONGLONG>, S_OK, "9223372036854775807", ""},
    {"%f", {{"3.4E38"}}, Scalar<float>, S_OK, "3.3999999521443642e+38", ""},
    {"%f", {{"3.5E38"}}, Scalar<float>, E_UNEXPECTED, "99", ""},
    {"%f", {{"1E-39"}}, Scalar<float>, E_UNEXPECTED, "99", ""},
    {"%f", {{"1E-320"}}, Scalar<float>, S_OK, "0", ""},
    {"%f", {{"0.0"}}, Scalar<float>, S_OK, "0", ""},
    {"%lf", {{"1.7976931348623157e308"}}, Scalar<double>, S_OK, "1.7976931348623157e+308", ""},
    {"%lf", {{"1.8e308"}}, Scalar<double>, E_UNEXPECTED, "99", ""},
    // A control byte where a number stops makes the reply garbage, not the number before it.
    {"%lf", {{std::string("2\0" "5.5", 5)}}, Scalar<double>, E_UNEXPECTED, "99", "5.5"},
    {"%d", {{"2\x01" "5"}}, Scalar<long>, E_UNEXPECTED, "99", "5"},
    {"%x", {{"1F\x7F"}}, Scalar<long>, E_UNEXPECTED, "99", ""},
    {"%d", {{"2\t5"}}, Scalar<long>, kMore, "2", "\t5"},
    // A run of digits longer than any number is no number, however it would read.
    {"%lf", {{std::string(200, '1')}}, Scalar<double>, E_UNEXPECTED, "99", std::string(71, '1')},
};

// Hex digits are range-checked as a value, not taken as a bit pattern: "FFFF" is 65535, over the
// short limit of 32767, so it is refused and does not become -1. For float, 1E-39 is refused,
// being nonzero but below the smallest normal value of about 1.18E-38, while 1E-320 becomes zero
// and is accepted. The row of 200 digits leaves 71, so 129 characters are consumed before the
// engine gives up. The row with a NUL passes its length of 5 explicitly, since the string would
// otherwise end at the NUL.
TEST(ReadEngine, NumbersOutsideTheirTypeAreRefused)
{
    RunReadTable("limit", kLimitCases, std::size(kLimitCases));
}

// Renders the whole array, guard elements included, so a write past the requested count changes
// the text and fails the row.
template <typename T, size_t N>
std::string ShowArray(const T (&a)[N])
{
    std::string out;
    for (size_t i = 0; i < N; ++i) {
        if (i) out += ',';
        out += Show(static_cast<long long>(a[i]));
    }
    return out;
}

// Unlike ShowArray, the length comes from the vector, so this also shows how many elements were
// stored; an empty vector gives an empty string.
template <typename T>
std::string ShowVector(const std::vector<T>& v)
{
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (i) out += ",";
        if constexpr (std::is_floating_point_v<T>) out += Show(static_cast<double>(v[i]));
        else out += Show(static_cast<long long>(v[i]));
    }
    return out;
}

// The array goes in without a count, so the 3 in the format is the only thing that limits the
// engine.
Result List3(const Scanner& s)
{
    long a[4] = {-9, -9, -9, -9};  // the fourth is a guard: no format here may reach it
    const HRESULT hr = s(a);
    return {hr, ShowArray(a)};
}
// The count works both ways: it goes in as the room available and comes back as the number stored.
// It is 10 while the array has 11 elements, so the last one is a guard. Eleven numbers in the
// reply give "10:" and leave "11" unread.
Result CountedList(const Scanner& s)
{
    long a[11] = {-9, -9, -9, -9, -9, -9, -9, -9, -9, -9, -9};
    int32_t count = 10;
    const HRESULT hr = s(&count, a);
    return {hr, Join(count) + ":" + ShowArray(a)};
}
// Starts with an array that already holds 77. A successful read shows the new elements, and a
// failed one must still show 77, even when the bad element comes after good ones, as in "1,2,x".
template <typename T, VARTYPE VT>
Result SafeList(const Scanner& s)
{
    UniqueSafeArray old = MakeVector<T>(VT, {T(77)});
    // Ownership is given up because the engine receives the address of the raw pointer and may put
    // another array there. Keeping the old owner alive would leave it with a stale pointer.
    SAFEARRAY* psa = old.release();
    const HRESULT hr = s(&psa);
    // Whatever pointer is there after the call is owned again, so it is released after success and
    // after failure alike.
    UniqueSafeArray now(psa);
    return {hr, ShowVector(VectorOf<T>(now.get(), VT))};
}

// A list also consumes the separator after its last element: "%,3d" on "1,2,3,4" leaves "4", not
// ",4". A character that is no separator ends the list and is consumed too, so "1;2" stores 1 and
// leaves "2". A plain array keeps the elements read before an error, while a SAFEARRAY output
// stays as it was. A list with neither a count nor an array to grow, as in "%,d", is refused with
// the reply untouched.
const ReadCase kNumberListCases[] = {
    {"%,3d", {{"1,2,3,4"}}, List3, kMore, "1,2,3,-9", "4"},
    {"%,3d", {{"1,2"}}, List3, S_OK, "1,2,-9,-9", ""},
    {"%,3d", {{"1 , 2 ,3"}}, List3, S_OK, "1,2,3,-9", ""},
    {"%(s)3d", {{"1 2 3"}}, List3, S_OK, "1,2,3,-9", ""},
    {"%(s)3d", {{"1  2"}}, List3, S_OK, "1,2,-9,-9", ""},
    {"%(;,)3d", {{"1;2,3"}}, List3, S_OK, "1,2,3,-9", ""},
    {"%,3d", {{"1,x"}}, List3, E_UNEXPECTED, "1,-9,-9,-9", "x"},
    {"%,3d", {{"1;2"}}, List3, kMore, "1,-9,-9,-9", "2"},
    {"%,3d", {{"1,", "2,", "3"}}, List3, S_OK, "1,2,3,-9", ""},
    {"%,3bd", {{"1,2,300"}}, [](const Scanner& s) {
         // The value 300 is over the BYTE limit of 255, so the third element keeps its 9 while 1
         // and 2 stay stored. The fourth is a guard.
         BYTE a[4] = {9, 9, 9, 9};
         const HRESULT hr = s(a);
         return Result{hr, ShowArray(a)};
     }, E_UNEXPECTED, "1,2,9,9", ""},
    {"%,d", {{"1,2"}}, List3, E_UNEXPECTED, "-9,-9,-9,-9", "1,2"},
    {"%*,3d", {{"1,2,3"}}, [](const Scanner& s) { return Result{s(), ""}; }, S_OK, "", ""},
    {"%,#d", {{"1, 2,3"}}, CountedList, S_OK, "3:1,2,3,-9,-9,-9,-9,-9,-9,-9,-9", ""},
    {"%,#d", {{"1,2,3,4,5,6,7,8,9,10,11"}}, CountedList, kMore, "10:1,2,3,4,5,6,7,8,9,10,-9", "11"},
    {"%(;)$Sd", {{"4;5;6"}}, SafeList<long, VT_I4>, S_OK, "4,5,6", ""},
    {"%,$Shd", {{"-1,7"}}, SafeList<short, VT_I2>, S_OK, "-1,7", ""},
    {"%,$Sbd", {{"255"}}, SafeList<BYTE, VT_UI1>, S_OK, "255", ""},
    {"%,$SId", {{"9223372036854775807"}}, SafeList<LONGLONG, VT_I8>, S_OK, "9223372036854775807", ""},
    {"%,$Sf", {{"0.5,1.5"}}, SafeList<float, VT_R4>, S_OK, "0.5,1.5", ""},
    {"%,$Slf", {{"0.5,1e-5"}}, SafeList<double, VT_R8>, S_OK, "0.5,1e-05", ""},
    {"%,$Sd", {{"x"}}, SafeList<long, VT_I4>, E_UNEXPECTED, "77", "x"},
    {"%,$Sd", {{"1,2,x"}}, SafeList<long, VT_I4>, E_UNEXPECTED, "77", "x"},
};

// The expected text depends on the size of the array passed, so a changed count in a format needs
// a matching change in the helper and its guard elements.
TEST(ReadEngine, NumberListsStopAtTheirCountOrTheirLastSeparator)
{
    RunReadTable("number list", kNumberListCases, std::size(kNumberListCases));
}

// A character buffer with guard bytes on both sides: the engine must stay inside it.
template <size_t N>
struct Guarded {
    // Together with after, this fences the data on both sides. Char arrays need no padding, so a
    // write one byte outside data lands in a fence.
    char before[8];
    char data[N];
    char after[8];
    // The fill covers data as well, so bytes the engine did not write show up as '#'. A row that
    // expects "######" is checking that a six-byte buffer was left alone.
    Guarded() { std::memset(this, '#', sizeof *this); }
    bool Intact() const
    {
        for (char c : before) if (c != '#') return false;
        for (char c : after) if (c != '#') return false;
        return true;
    }
    // The length is bounded by N, so a buffer without a terminator yields N characters and the
    // search does not run into the fence. A broken fence replaces the text, which makes the row
    // fail whatever was stored.
    std::string Text() const { return Intact() ? std::string(data, strnlen(data, N)) : "GUARD BROKEN"; }
};

// N must match the width in the row's format, because that width is the size of the buffer with
// its terminator: "%10s" into ten bytes stores nine characters, "ABCDEFGHI".
template <size_t N>
Result Text(const Scanner& s)
{
    Guarded<N> g;
    const HRESULT hr = s(g.data);
    return {hr, Escaped(g.Text())};
}
// The size goes in with the terminator counted and comes back as the length without it: four bytes
// filled from "ABCDEF," give "3:ABC".
template <size_t N>
Result CountedText(const Scanner& s)
{
    Guarded<N> g;
    int32_t n = static_cast<int32_t>(N);
    const HRESULT hr = s(&n, g.data);
    return {hr, Join(n) + ":" + Escaped(g.Text())};
}
// Two separate fenced buffers show that the second line does not start in, or spill over from, the
// first.
Result TwoLines(const Scanner& s)
{
    Guarded<10> a, b;
    const HRESULT hr = s(a.data, b.data);
    return {hr, Escaped(a.Text()) + "|" + Escaped(b.Text())};
}
// Three characters are allowed in an array of five. Since "%#c" writes no terminator, the dots
// after the stored characters must survive: "AB" gives "2:AB...".
Result Chars3(const Scanner& s)
{
    char c[5] = {'.', '.', '.', '.', '.'};
    int32_t n = 3;
    const HRESULT hr = s(&n, c);
    return {hr, Join(n) + ":" + std::string(c, 5)};
}
// The second character must stay a dot, which shows that "%c" stores one character and adds no
// terminator.
Result OneChar(const Scanner& s)
{
    char c[2] = {'.', '.'};
    const HRESULT hr = s(c);
    return {hr, std::string(c, 2)};
}
// The old contents must be replaced, not appended to, so a successful row may not show "old".
Result CString(const Scanner& s)
{
    CStrA out("old");
    const HRESULT hr = s(&out);
    return {hr, Join(out)};
}
// As with the SAFEARRAY helper, the string is released to a raw pointer for the call, and whatever
// pointer comes back is owned again afterwards.
Result Bstr(const Scanner& s)
{
    UniqueBstr out(BstrFromA("old"));
    BSTR b = out.release();
    const HRESULT hr = s(&b);
    UniqueBstr now(b);
    return {hr, Show(now.get())};
}
// The first item in these formats is suppressed with '*' and takes no output, so the number is the
// only argument. It arrives only if the skipped item ended in the right place.
Result WordThenNumber(const Scanner& s)
{
    long n = -9;
    const HRESULT hr = s(&n);
    return {hr, Join(n)};
}

// A word too long for its buffer is cut, and the rest of it is discarded with the blanks that
// follow: "ABCDEFGHIJKL  X" stores nine characters and leaves "X". A word that fits leaves its
// blank, as " D" shows. A line that is too long is likewise discarded through its newline. A
// character set behaves differently: "%4[0-9]" on "12345" stores "123" and leaves "45" for the
// next item. Only a blank ends a word here, so a tab is stored as part of it.
const ReadCase kTextCases[] = {
    {"%10s", {{"ABCDEFGHIJKL  X"}}, Text<10>, kMore, "ABCDEFGHI", "X"},
    {"%10s", {{"  AB\tC D"}}, Text<10>, kMore, "AB\\x09C", " D"},
    {"%10s", {{"AB"}}, Text<10>, S_OK, "AB", ""},
    {"%3s", {{"ABCDEF"}}, Text<3>, S_OK, "AB", ""},
    {"%#s", {{"ABCDEFG"}}, [](const Scanner& s) {
         // Five bytes hold four characters and the terminator, so n returns as 4. The unread "EFG"
         // belongs to the same word and is dropped, which is why nothing is left.
         Guarded<5> g;
         int32_t n = 5;
         const HRESULT hr = s(&n, g.data);
         return Result{hr, Join(n) + ":" + g.Text()};
     }, S_OK, "4:ABCD", ""},
    {"%10T%10T", {{"L1\nL2"}}, TwoLines, S_OK, "L1\\x0A|L2", ""},
    {"%4T", {{"ABCDEF\nX"}}, Text<4>, kMore, "ABC", "X"},
    {"%20t", {{" a b\nc "}}, Text<20>, S_OK, " a b\\x0Ac ", ""},
    {"%4t", {{"abcdef"}}, Text<4>, S_OK, "abc", ""},
    {"%10[^,]", {{"AB,CD"}}, Text<10>, kMore, "AB", ",CD"},
    {"%4[0-9]", {{"12345"}}, Text<4>, kMore, "123", "45"},
    {"%10[0-9.]", {{"12.5a"}}, Text<10>, kMore, "12.5", "a"},
    {"%10[^a-c]", {{"xyzb"}}, Text<10>, kMore, "xyz", "b"},
    {"%#[^,]", {{"ABCDEF,"}}, CountedText<4>, kMore, "3:ABC", "DEF,"},
    {"%#c", {{"AB"}}, Chars3, S_OK, "2:AB...", ""},
    {"%c", {{"AB"}}, OneChar, kMore, "A.", "B"},
    {"%*s %d", {{"abc 5"}}, WordThenNumber, S_OK, "5", ""},
    {"%*3c%d", {{"xyz7"}}, WordThenNumber, S_OK, "7", ""},
    {"%*[^,],%d", {{"abc,7"}}, WordThenNumber, S_OK, "7", ""},
    {"%*T%d", {{"skip this\n8"}}, WordThenNumber, S_OK, "8", ""},
    {"%{TestModeEnum}*s,%d", {{"WAVE,5"}}, WordThenNumber, S_OK, "5", ""},
    {"%*#s %d", {{"abcdef 9"}}, [](const Scanner& s) {
         // A '#' width still takes its argument when the item is suppressed, so w has to be passed
         // ahead of n. The whole word is skipped, not just three characters; otherwise "%d" would
         // meet "def" and fail.
         int32_t w = 3;
         long n = -9;
         const HRESULT hr = s(&w, &n);
         return Result{hr, Join(w, n)};
     }, S_OK, "3|9", ""},
    {"%$Cs", {{"hello world"}}, CString, kMore, "hello", " world"},
    {"%4$Cs", {{"hello world"}}, CString, kMore, "hel", "world"},
    {"%$Ct", {{"a,b\nc"}}, CString, S_OK, "a,b\\x0Ac", ""},
    {"%$Bs", {{" caf\xE9 x"}}, Bstr, kMore, "caf\xE9", " x"},
    // A quoted word: its blanks stay, its quotes go, a doubled quote is one; unquoted text is a word.
    {"%$BQs", {{"\"Hello World\""}}, Bstr, S_OK, "Hello World", ""},
    {"%$BQs", {{" \"say \"\"hi\"\";x\" y"}}, Bstr, kMore, "say \"hi\";x", " y"},
    {"%$BQs", {{"\"\""}}, Bstr, S_OK, "", ""},
    {"%$BQs", {{"Hello World"}}, Bstr, kMore, "Hello", " World"},
    {"%$Bqs", {{"\"a b\" c"}}, Bstr, kMore, "\"a b\"", " c"},
    {"%$BT", {{"line\nnext"}}, Bstr, kMore, "line\n", "next"},
};

TEST(ReadEngine, TextItemsStoreWithinTheirBufferAndLeaveTheRest)
{
    RunReadTable("text", kTextCases, std::size(kTextCases));
}

// 5 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so it shows that a refused word stored
// nothing.
Result Bool1(const Scanner& s)
{
    short v = 5;
    const HRESULT hr = s(&v);
    return {hr, Join(v)};
}
// If the enum word is refused the number must not be read either, which the rows state as "-9|-9".
Result ModeThenNumber(const Scanner& s)
{
    long mode = -9, n = -9;
    const HRESULT hr = s(&mode, &n);
    return {hr, Join(mode, n)};
}
// The fourth element is a guard, and -9 is none of the values the rows expect from the enumeration
// (0, 1 and 2).
Result EnumList3(const Scanner& s)
{
    long a[4] = {-9, -9, -9, -9};
    const HRESULT hr = s(a);
    return {hr, ShowArray(a)};
}
// The elements are 16 bits wide, as VARIANT_BOOL requires; writing them as long would overrun into
// the next element. The count of 3 leaves the fourth as a guard, so "1,0,1,1" gives "3:-1,0,-1,5".
Result CountedEnumList(const Scanner& s)
{
    short a[4] = {5, 5, 5, 5};
    int32_t n = 3;
    const HRESULT hr = s(&n, a);
    return {hr, Join(n) + ":" + ShowArray(a)};
}
// An element still showing "-" was not assigned, whereas one assigned an empty string shows
// nothing between its bars.
Result CStrings3(const Scanner& s)
{
    CStrA a[3] = {"-", "-", "-"};
    const HRESULT hr = s(a);
    return {hr, Join(a[0], a[1], a[2])};
}
// For a list of character buffers the engine gets an array of pointers. In "%6,2s" the 6 is the
// size of each buffer and the 2 is the number of pointers. "ABCDEFG,H" overfills the first, so the
// list stops there with "FG,H" unread and the second buffer still all '#'.
Result Buffers2(const Scanner& s)
{
    Guarded<6> a, b;
    char* ptrs[2] = {a.data, b.data};
    const HRESULT hr = s(ptrs);
    return {hr, Escaped(a.Text()) + "|" + Escaped(b.Text())};
}
// The old one-element array makes a wrong result visible: if it were kept or appended to, "old"
// would show up in the joined text.
Result BstrSafeList(const Scanner& s)
{
    UniqueSafeArray old = MakeBstrVector({"old"});
    SAFEARRAY* psa = old.release();
    const HRESULT hr = s(&psa);
    UniqueSafeArray now(psa);
    std::string out;
    for (const std::string& e : BstrVectorOf(now.get())) {
        if (!out.empty()) out += ',';
        out += e;
    }
    return {hr, out};
}

// Enum words must match whole: "NORMAL" is refused although it begins with NORM, and "ABC"
// although ABCD begins with it. In a list, words before the unknown one stay stored, so
// "NORM,WAVE,XX" gives 0, 1 and then the start value. Blanks in a text list are kept unless 's' is
// among the separators: "%10,3$Cs" stores " B", while "%10(,s)3$Cs" on "A, B ,C" stores "B",
// because neighbouring separators with blanks between them count as one.
const ReadCase kEnumAndListCases[] = {
    {"%{VARIANT_BOOL}s", {{"1"}}, Bool1, S_OK, "-1", ""},
    {"%{VARIANT_BOOL}s", {{" OFF\n"}}, Bool1, kMore, "0", "\n"},
    {"%{VARIANT_BOOL}s", {{"2"}}, Bool1, kFakeEnumError, "5", ""},
    {"%{variant_bool}s", {{"ON"}}, Bool1, S_OK, "-1", ""},
    {"%{TestModeEnum}s,%d", {{"WAVE,5"}}, ModeThenNumber, S_OK, "1|5", ""},
    {"%{TestModeEnum}s", {{"ABCDEFG"}}, Long1, kFakeEnumError, "-9", ""},
    {"%{TestModeEnum}s", {{"NORMAL"}}, Long1, kFakeEnumError, "-9", ""},
    {"%{TestModeEnum}s", {{"ABC"}}, Long1, kFakeEnumError, "-9", ""},
    {"%{TestModeEnum}Qs", {{"\"ABCD\""}}, Long1, S_OK, "2", ""},
    {"%{TestModeEnum}s", {{""}}, Long1, kFakeEnumError, "-9", ""},
    {"%{EmptyEnum}s", {{"X"}}, Long1, kFakeEnumError, "-9", "X"},
    {"%{VARIANT_BOOL}[^,],%d", {{"0,7"}}, [](const Scanner& s) {
         // The set stops in front of the comma, and the format's own comma then consumes it, so
         // the Boolean 0 and the number 7 do not run together.
         short b = 5;
         long n = -9;
         const HRESULT hr = s(&b, &n);
         return Result{hr, Join(b, n)};
     }, S_OK, "0|7", ""},
    {"%{TestModeEnum}[A-Z]", {{"WAVES,"}}, Long1, kFakeEnumError, "-9", ","},
    {"%{TestModeEnum}[A-Z]", {{"WAVE,"}}, Long1, kMore, "1", ","},
    {"%{TestModeEnum},3s", {{"NORM, WAVE ,ABCD"}}, EnumList3, S_OK, "0,1,2,-9", ""},
    {"%{TestModeEnum},3s", {{"NORM,WAVE,XX"}}, EnumList3, kFakeEnumError, "0,1,-9,-9", ""},
    {"%{TestModeEnum},3s", {{"\"NORM\",'WAVE'"}}, EnumList3, S_OK, "0,1,-9,-9", ""},
    {"%{VARIANT_BOOL},#s", {{"1,0,1,1"}}, CountedEnumList, kMore, "3:-1,0,-1,5", "1"},
    {"%{VARIANT_BOOL},$Ss", {{"1,0,1"}}, SafeList<short, VT_I2>, S_OK, "-1,0,-1", ""},
    {"%{TestModeEnum},$Ss", {{"ABCD"}}, SafeList<long, VT_I4>, S_OK, "2", ""},
    {"%10,3$Cs", {{"A, B,C"}}, CStrings3, S_OK, "A| B|C", ""},
    {"%10(,s)3$Cs", {{"A, B ,C"}}, CStrings3, S_OK, "A|B|C", ""},
    {"%,3$CQs", {{"\"a,b\",\"c\""}}, CStrings3, S_OK, "a,b|c|-", ""},
    {"%,3$CQs", {{"x\"y\",z"}}, CStrings3, S_OK, "y||-", ""},  // only quoted text is kept
    {"%,3$CQs", {{"\"a\"\"b\",\"c\""}}, CStrings3, S_OK, "a\"b|c|-", ""},  // a doubled quote is one
    {"%10(s)3$Cs", {{"A B  C"}}, CStrings3, S_OK, "A|B|C", ""},
    {"%6,2s", {{"ABCDEFG,H"}}, Buffers2, kMore, "ABCDE|######", "FG,H"},
    {"%6,2s", {{"AB,CD"}}, Buffers2, S_OK, "AB|CD", ""},
    {"%,$S$Bs", {{"x,y"}}, BstrSafeList, S_OK, "x,y", ""},
    {"%,$S$Bs", {{""}}, BstrSafeList, S_OK, "", ""},
};

// The expected status kFakeEnumError comes from the fake formatter, so these rows also check that
// its error reaches the caller unchanged.
TEST(ReadEngine, EnumWordsAndTokenListsConvertTheirElements)
{
    RunReadTable("enum and list", kEnumAndListCases, std::size(kEnumAndListCases));
}

// A word is followed by white space, the end of the reply, or what the format's next literal
// expects; anything else makes the reply no value (a Boolean "1.5" is not "1"), refused by the
// formatter as a word it does not know, the reply's text to its next blank shown whole.
const ReadCase kWordEndCases[] = {
    {"%{TestModeEnum}s", {{"WAVE.5 x"}}, Long1, kFakeEnumError, "-9", " x"},
    {"%{TestModeEnum}s", {{"WAVE-"}}, Long1, kFakeEnumError, "-9", ""},
    {"%{TestModeEnum}s", {{"WAVE,7"}}, Long1, kFakeEnumError, "-9", ""},
    {"%{TestModeEnum}s%d", {{"WAVE-5"}}, ModeThenNumber, kFakeEnumError, "-9|-9", ""},
    {"%{TestModeEnum}s;%d", {{"WAVE,5"}}, ModeThenNumber, kFakeEnumError, "-9|-9", ""},
    {"%{TestModeEnum}s ,%d", {{"WAVE,5"}}, ModeThenNumber, S_OK, "1|5", ""},
    {"%{TestModeEnum}s", {{"WAVE \n"}}, Long1, kMore, "1", " \n"},
    {"%{TestModeEnum}s", {{"WAVE"}}, Long1, S_OK, "1", ""},
};

// "WAVE,5" is good or bad depending on the format alone. With "%{TestModeEnum}s ,%d" the comma is
// expected, even across the blank in the format, so mode 1 and 5 are stored. With ";" as the next
// literal, or with no literal, the same text is refused and neither output changes. The refused
// text is consumed up to the next blank: "WAVE.5 x" leaves " x".
TEST(ReadEngine, AWordEndsAtWhiteSpaceTheEndOrTheFormatsNextLiteral)
{
    RunReadTable("word end", kWordEndCases, std::size(kWordEndCases));
}

// Each element of a text list is below the cap on one text, but together they are over the cap on a
// list's text (1 MiB).
TEST(ReadEngine, AListsTextIsCappedInTotal)
{
    // 1 MiB is 1048576 bytes, so one element has 524289 characters and two have 1048578, just 2
    // over the cap.
    const std::string element((1u << 20) / 2 + 1, 'x');
    FakeBuffer buffer({{element + "," + element}});
    FakeEnumFormatter enums;
    // The pointer starts null, so it shows that a failed read hands over no partly filled array
    // for the caller to free.
    SAFEARRAY* psa = nullptr;
    EXPECT_EQ(E_UNEXPECTED, CFormattedIo::Scanf(&buffer, &enums, "%,$S$Bs", &psa));
    EXPECT_EQ(nullptr, psa);
}

// The full N bytes are shown instead of stopping at a zero, because binary data may contain zeros.
// Bytes not written remain '#', so a short read is visible.
template <size_t N>
Result Bytes(const Scanner& s)
{
    Guarded<N> g;
    const HRESULT hr = s(g.data);
    return {hr, g.Intact() ? Escaped(std::string(g.data, N)) : "GUARD BROKEN"};
}
// The count goes in as the capacity in bytes and comes back as the number of data bytes: six bytes
// read into ten give "6:ABCDEF####".
template <size_t N>
Result CountedBytes(const Scanner& s)
{
    Guarded<N> g;
    int32_t n = static_cast<int32_t>(N);
    const HRESULT hr = s(&n, g.data);
    return {hr, Join(n) + ":" + (g.Intact() ? Escaped(std::string(g.data, N)) : "GUARD BROKEN")};
}
// Two elements are requested and the third is a guard, so a block that holds three shorts must not
// write its last one here.
Result Shorts2(const Scanner& s)
{
    short a[3] = {-9, -9, -9};
    const HRESULT hr = s(a);
    return {hr, ShowArray(a)};
}
// With '*' nothing is stored, yet the count is still written. It starts at 1 and returns as 6, the
// length of the whole block, because no buffer limits it.
Result CountOnly(const Scanner& s)
{
    int32_t n = 1;
    const HRESULT hr = s(&n);
    return {hr, Join(n)};
}

// In "#210ABCDEFGHIJ" the first digit says that two length digits follow, and they give 10 data
// bytes. "%4b" stores four and discards the other six, so only the newline stays unread. "#0"
// announces no length, so the data runs to the end of the message and its final newline is not
// counted. When a block is shorter than announced the read fails, but a plain buffer keeps what
// had arrived, as "ABC#######" shows. Replies with zero bytes need the s suffix, or they would end
// at the first zero.
const ReadCase kBinaryCases[] = {
    {"%$Sb", {{"#16ABCDEF\n"}}, SafeList<BYTE, VT_UI1>, kMore, "65,66,67,68,69,70", "\n"},
    {"%10b", {{"#16ABCDEF"}}, Bytes<10>, S_OK, "ABCDEF####", ""},
    {"%#b", {{"#16ABCDEF"}}, CountedBytes<10>, S_OK, "6:ABCDEF####", ""},
    {"%4b", {{"#210ABCDEFGHIJ\n"}}, Bytes<4>, kMore, "ABCD", "\n"},
    {"%#b", {{"#210ABCDEFGHIJ"}}, CountedBytes<4>, S_OK, "4:ABCD", ""},
    {"%2hb", {{"#16\x00\x01\x00\x02\x00\x03"s}}, Shorts2, S_OK, "1,2,-9", ""},
    {"%$Shb", {{"#14\x00\x01\x00\x02"s}}, SafeList<short, VT_I2>, S_OK, "1,2", ""},
    {"%$Slb", {{"#18\x00\x00\x00\x01\xFF\xFF\xFF\xFE"s}}, SafeList<long, VT_I4>, S_OK, "1,-2", ""},
    {"%$SIb", {{"#18\x00\x00\x00\x00\x00\x00\x00\x05"s}}, SafeList<LONGLONG, VT_I8>, S_OK, "5", ""},
    {"%$Szb", {{"#14\x3F\x80\x00\x00"s}}, SafeList<float, VT_R4>, S_OK, "1", ""},
    {"%$SZb", {{"#18\x3F\xF0\x00\x00\x00\x00\x00\x00"s}}, SafeList<double, VT_R8>, S_OK, "1", ""},
    {"%$Sb", {{"#15AB", "CDE"}}, SafeList<BYTE, VT_UI1>, S_OK, "65,66,67,68,69", ""},
    {"%$Sb", {{"#10"}}, SafeList<BYTE, VT_UI1>, S_OK, "", ""},
    {"%$Sb", {{"#0ABC\n"}}, SafeList<BYTE, VT_UI1>, S_OK, "65,66,67", ""},
    {"%#b", {{"#0ABC\n"}}, CountedBytes<10>, S_OK, "3:ABC\\x0A######", ""},
    {"%2b", {{"#0ABC\n"}}, Bytes<2>, kMore, "AB", "C\n"},
    {"%b", {{"#13ABC"}}, Bytes<4>, E_UNEXPECTED, "####", "ABC"},
    {"%b", {{"16ABCDEF"}}, Bytes<4>, E_UNEXPECTED, "####", "6ABCDEF"},
    {"%$Sb", {{"#A12345678901234567"}}, SafeList<BYTE, VT_UI1>, E_UNEXPECTED, "77", "12345678901234567"},
    {"%$Sb", {{"#/1"}}, SafeList<BYTE, VT_UI1>, E_UNEXPECTED, "77", "1"},
    {"%$Sb", {{"#2x1"}}, SafeList<BYTE, VT_UI1>, E_UNEXPECTED, "77", "1"},
    {"%10b", {{"#16ABC"}}, Bytes<10>, E_UNEXPECTED, "ABC#######", ""},
    {"%10b", {{"#16"}}, Bytes<10>, E_UNEXPECTED, "##########", ""},
    {"%10b", {{"#"}}, Bytes<10>, E_UNEXPECTED, "##########", ""},
    {"%10b", {{"#2"}}, Bytes<10>, E_UNEXPECTED, "##########", ""},
    {"%4b", {{"#9999999999"}}, Bytes<4>, E_UNEXPECTED, "####", ""},
    {"%4b", {{"#9999999999XY"}}, Bytes<4>, E_UNEXPECTED, "XY##", ""},
    {"%$Sb", {{"#9999999999XY"}}, SafeList<BYTE, VT_UI1>, E_UNEXPECTED, "77", "XY"},
    {"%*b", {{"#16ABCDEF"}}, [](const Scanner& s) { return Result{s(), ""}; }, S_OK, "", ""},
    {"%*#b", {{"#16ABCDEF"}}, CountOnly, S_OK, "6", ""},
    {"%!ol$Shy", {{"\x01\x00\x02\x00"s}}, SafeList<short, VT_I2>, S_OK, "1,2", ""},
    {"%$Shy", {{"\x01\x00\x02\x00"s}}, SafeList<short, VT_I2>, S_OK, "256,512", ""},
    {"%2!obhy", {{"\x01\x00\x02\x00\x03\x00"s}}, Shorts2, kMore, "256,512,-9", "\x03\x00"s},
    {"%4y", {{"ABCDEF"}}, Bytes<4>, kMore, "ABCD", "EF"},
    {"%4y", {{"AB"}}, Bytes<4>, S_OK, "AB##", ""},
    {"%y", {{"AB"}}, Bytes<4>, E_UNEXPECTED, "####", "AB"},
    {"%*y", {{"ABCDEF"}}, [](const Scanner& s) { return Result{s(), ""}; }, S_OK, "", ""},
    {"%$Sy", {{std::string(1200, 'x')}}, [](const Scanner& s) {
         // Only the element count is rendered, as 1200 values would be unreadable in a table. The
         // pointer starts null and owns whatever the read delivers.
         SAFEARRAY* psa = nullptr;
         const HRESULT hr = s(&psa);
         UniqueSafeArray now(psa);
         return Result{hr, Join(static_cast<long long>(VectorOf<BYTE>(now.get(), VT_UI1).size()))};
     }, S_OK, "1200", ""},
};

TEST(ReadEngine, BlocksAndRawBinaryReadIntoTheirCapacity)
{
    RunReadTable("binary", kBinaryCases, std::size(kBinaryCases));
}

// The same bytes give other values than in the big-endian table: 00 01 is 1 there and 256 here.
// The length digits in "#16" are text and are not affected by the byte order.
TEST(ReadEngine, BlockElementsFollowTheBufferByteOrder)
{
    const ReadCase littleEndian[] = {
        {"%2hb", {{"#16\x00\x01\x00\x02\x00\x03"s}}, Shorts2, S_OK, "256,512,-9", ""},
        {"%$Shy", {{"\x01\x00\x02\x00"s}}, SafeList<short, VT_I2>, S_OK, "256,512", ""},
    };
    // The last argument switches the fake buffer to little-endian; the other tables rely on the
    // default of big-endian.
    RunReadTable("little-endian", littleEndian, std::size(littleEndian), false);
}

TEST(ReadEngine, AmbiguousBinaryStatusNeitherTruncatesNorOverreads)
{
    // Like an instrument buffer that had to switch the termination character: every binary read
    // answers S_OK. A definite block still reads its declared length; raw data reads to the end.
    FakeBuffer block({{"#210ABCDEFGHIJ"}});
    // With the status uninformative, only the declared length of 10 can tell the engine where the
    // block ends.
    block.honestBinaryStatus = false;
    BYTE data[4] = {};
    EXPECT_EQ(S_OK, CFormattedIo::Scanf(&block, nullptr, "%4b", data));
    EXPECT_EQ("ABCD", std::string(reinterpret_cast<char*>(data), 4));
    // Nothing may remain: the six bytes beyond the caller's four must still be consumed, or the
    // next read would start in the middle of the block.
    EXPECT_EQ("", block.Rest());
    EXPECT_EQ(0, block.readsPastEnd);

    FakeBuffer raw({{std::string(1200, 'r')}});
    raw.honestBinaryStatus = false;
    SAFEARRAY* psa = nullptr;
    EXPECT_EQ(S_OK, CFormattedIo::Scanf(&raw, nullptr, "%$Sy", &psa));
    // Ownership is taken before the size is checked, so the array is released even if a later
    // expectation fails.
    UniqueSafeArray owned(psa);
    EXPECT_EQ(1200u, VectorOf<BYTE>(owned.get(), VT_UI1).size());
    EXPECT_EQ(0, raw.readsPastEnd);
}

// Only the status is compared, because these formats are turned down before any output could be
// filled. The rows use E_INVALIDARG for bad arguments, such as a text buffer with no size, a size
// of zero or less, or a null pointer. They use E_UNEXPECTED for formats the engine cannot carry
// out, such as "abc%" with nothing after the percent sign.
struct RefusalCase {
    const char* format;
    std::function<HRESULT(const Scanner&)> call;
    HRESULT hr;
};

// Refused before anything is read: the reply stays whole.
const RefusalCase kRefusals[] = {
    {"%s", [](const Scanner& s) { char b[8]; return s(b); }, E_INVALIDARG},
    {"%T", [](const Scanner& s) { char b[8]; return s(b); }, E_INVALIDARG},
    {"%[a-z]", [](const Scanner& s) { char b[8]; return s(b); }, E_INVALIDARG},
    {"%#s", [](const Scanner& s) { char b[8]; int32_t n = 0; return s(&n, b); }, E_INVALIDARG},
    {"%#s", [](const Scanner& s) { char b[8]; int32_t n = -4; return s(&n, b); }, E_INVALIDARG},
    {"%#s", [](const Scanner& s) { char b[8]; return s(static_cast<int32_t*>(nullptr), b); }, E_INVALIDARG},
    {"%,#d", [](const Scanner& s) { long a[2]; int32_t n = 0; return s(&n, a); }, E_INVALIDARG},
    {"%{VARIANT_BOOL},#s", [](const Scanner& s) { short a[2]; int32_t n = 0; return s(&n, a); }, E_INVALIDARG},
    {"%,2s", [](const Scanner& s) { char* a[2] = {}; return s(a); }, E_INVALIDARG},
    {"%,$S$Cs", [](const Scanner& s) { SAFEARRAY* p = nullptr; return s(&p); }, E_UNEXPECTED},
    {"%,$Ss", [](const Scanner& s) { SAFEARRAY* p = nullptr; return s(&p); }, E_UNEXPECTED},
    {"%,d", [](const Scanner& s) { long a[2]; return s(a); }, E_UNEXPECTED},
    {"%,3d", [](const Scanner& s) { return s(static_cast<long*>(nullptr)); }, E_INVALIDARG},
    {"%,$Sd", [](const Scanner& s) { return s(static_cast<SAFEARRAY**>(nullptr)); }, E_INVALIDARG},
    {"%{TestModeEnum}s", [](const Scanner& s) {
         // This row calls Scanf directly because the Scanner would pass its own formatter, and the
         // missing formatter is the point of the case.
         long v = 0;
         return CFormattedIo::Scanf(s.buffer, nullptr, s.format, &v);
     }, E_INVALIDARG},
    {"abc%", [](const Scanner& s) { return s(); }, E_UNEXPECTED},
    {"%B", [](const Scanner& s) { return s(); }, E_UNEXPECTED},
};

TEST(ReadEngine, RefusalsReadNothing)
{
    for (size_t i = 0; i < std::size(kRefusals); ++i) {
        const RefusalCase& c = kRefusals[i];
        // The reply is not empty, so an engine that read first and refused later would have text
        // to consume and would show up in the counter below.
        FakeBuffer buffer({{"abc,def"}});
        FakeEnumFormatter enums;
        // Every refusal above is decided before the first read.
        EXPECT_EQ(c.hr, c.call(Scanner{&buffer, &enums, c.format})) << "row " << i << ": " << c.format;
        // A started message would mean that the refusal came too late, even if the status were
        // right.
        EXPECT_EQ(0, buffer.messagesStarted) << "row " << i << ": " << c.format;
    }
}

// A single null output is noticed only when the value is due to be stored, so 12 is gone and ",34"
// remains. This differs from a null list pointer, which is refused before reading; a caller that
// retries must allow for that.
TEST(ReadEngine, NullOutputsAreRefusedAfterTheFieldIsConsumed)
{
    FakeBuffer buffer({{"12,34"}});
    EXPECT_EQ(E_INVALIDARG, CFormattedIo::Scanf(&buffer, nullptr, "%d", static_cast<long*>(nullptr)));
    EXPECT_EQ(",34", buffer.Rest());
}

TEST(ReadEngine, EmptyFormatAndNullBuffer)
{
    FakeBuffer buffer({{"1"}});
    // With no items there is nothing to read, so the call succeeds and leaves the waiting reply
    // for the next one.
    EXPECT_EQ(S_OK, CFormattedIo::Scanf(&buffer, nullptr, ""));
    EXPECT_EQ(0, buffer.messagesStarted);
    long v = 0;
    EXPECT_EQ(E_INVALIDARG, CFormattedIo::Scanf(nullptr, nullptr, "%d", &v));
}

// "%d,%#s" takes n, then the width, then the word. Any other order would make the engine read a
// pointer as the wrong type.
TEST(ReadEngine, ArgumentsAreTakenInTokenOrderAndTheListAdvances)
{
    FakeBuffer buffer({{"5,abc"}});
    long n = 0;
    char word[8] = {};
    // The size of word goes in, terminator included, and the length of "abc" comes back, hence 3
    // at the end.
    int32_t width = 8;
    const auto call = [&](const char* format, ...) {
        va_list args;
        va_start(args, format);
        // The list is passed by address, so the arguments the engine takes are also gone from this
        // function's list. That is what lets the caller go on reading after them.
        const HRESULT hr = CFormattedIo::VScanf(&buffer, nullptr, format, &args);
        // The list has moved past what the engine took: the next argument is the sentinel.
        EXPECT_EQ(0x5E17, va_arg(args, int));
        va_end(args);
        return hr;
    };
    // The sentinel is a plain int behind the three pointers the format needs. Taking one argument
    // too few or too many would make the check inside the lambda see something else.
    EXPECT_EQ(S_OK, call("%d,%#s", &n, &width, word, 0x5E17));
    EXPECT_EQ(5, n);
    EXPECT_STREQ("abc", word);
    EXPECT_EQ(3, width);
}

TEST(ReadEngine, NumbersIgnoreTheProcessLocale)
{
    // The name is copied into a string because later setlocale calls may overwrite the text behind
    // the returned pointer.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    bool commaLocale = false;
    // Locale names differ between systems, so several spellings are tried; setlocale returns null
    // for one the host does not know.
    for (const char* name : {"German_Germany.1252", "de-DE", "de_DE.UTF-8", "French_France.1252"}) {
        if (!std::setlocale(LC_ALL, name)) continue;
        char probe[16];
        // Formatting 1.5 proves that the locale took effect: the name being accepted does not by
        // itself show that the decimal point became a comma.
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        if (std::string(probe) == "1,5") {
            commaLocale = true;
            break;
        }
    }
    if (!commaLocale) {
        // This must come before FAIL, which returns from the test at once and would leave a
        // changed locale for the tests after it.
        std::setlocale(LC_ALL, previous.c_str());
        FAIL() << "no comma-decimal locale on this host";
    }
    // "1,5" is the telling row: a reader that followed the locale would return 1.5, but the engine
    // must stop at the comma and store 1.
    const ReadCase cases[] = {
        {"%lf", {{"230.5"}}, Double1, S_OK, "230.5", ""},
        {"%lf", {{"1,5"}}, Double1, kMore, "1", ",5"},
        {"%,$Slf", {{"0.25,1e-3"}}, SafeList<double, VT_R8>, S_OK, "0.25,0.001", ""},
    };
    RunReadTable("locale", cases, std::size(cases));
    // RunReadTable uses only non-fatal checks, so a failing row still lets control reach this line
    // and the locale is restored.
    std::setlocale(LC_ALL, previous.c_str());
}

// Every output of the mutation test, fenced by guards the engine must never touch.
struct GuardedOutputs {
    Guarded<16> text1, text2;
    Guarded<32> bytes;
    // These are the capacities handed to the engine: 16 matches text1 and text2, and 4 matches the
    // arrays of longs, doubles and strings. Changing an array size means changing its count here
    // as well.
    int32_t w1 = 16, w2 = 16, count = 4;
    // Guarded holds only characters, so numeric arrays get their own fence: a known value directly
    // before and after the four elements.
    struct {
        long before = 0x600D;
        long v[4] = {};
        long after = 0x600D;
    } longs;
    struct {
        double before = 1234.5;
        double v[4] = {};
        double after = 1234.5;
    } doubles;
    CStrA strings[4];
    short flag = 0;
    // The engine may place an array here; the test takes ownership of it after the call.
    SAFEARRAY* psa = nullptr;

    // The check that count is at most 4 catches an engine that reports more elements than it was
    // given room for, which the fences alone would miss if nothing had been written.
    bool Intact() const
    {
        return text1.Intact() && text2.Intact() && bytes.Intact() && longs.before == 0x600D &&
               longs.after == 0x600D && doubles.before == 1234.5 && doubles.after == 1234.5 && count <= 4;
    }
};

// A plain function pointer is enough because the lambdas capture nothing; their outputs come in
// through the GuardedOutputs reference.
struct MutationTarget {
    const char* format;
    // The text is copied as a C string before it is mutated, so a seed with a zero byte would be
    // cut off there.
    const char* reply;
    HRESULT (*call)(const Scanner&, GuardedOutputs&);
};

// Each call must pass its outputs in the order the format takes them, a '#' argument ahead of its
// data, and the capacity must fit the buffer. In "%#!olhy" a count of 4 shorts is 8 bytes, well
// within the 32 of bytes.
const MutationTarget kMutationTargets[] = {
    {"%d,%lf,%x", "12,3.5E-2,0x1F",
     [](const Scanner& s, GuardedOutputs& o) { return s(&o.longs.v[0], &o.doubles.v[0], &o.longs.v[1]); }},
    {"%,#lf", "1.5,2.5,-3e3,4", [](const Scanner& s, GuardedOutputs& o) { return s(&o.count, o.doubles.v); }},
    {"%(;)$Sd", "4;5;6", [](const Scanner& s, GuardedOutputs& o) { return s(&o.psa); }},
    {"%#s %#T", "word line\nrest",
     [](const Scanner& s, GuardedOutputs& o) { return s(&o.w1, o.text1.data, &o.w2, o.text2.data); }},
    {"%#[^,],%#c", "abc,xyz",
     [](const Scanner& s, GuardedOutputs& o) { return s(&o.w1, o.text1.data, &o.w2, o.text2.data); }},
    {"%{TestModeEnum}s,%{VARIANT_BOOL}[^,]", "WAVE,ON",
     [](const Scanner& s, GuardedOutputs& o) { return s(&o.longs.v[0], &o.flag); }},
    {"%{TestModeEnum},#s", "NORM,WAVE,ABCD",
     [](const Scanner& s, GuardedOutputs& o) { return s(&o.count, o.longs.v); }},
    {"%#b", "#210ABCDEFGHIJ", [](const Scanner& s, GuardedOutputs& o) { return s(&o.w1, o.bytes.data); }},
    {"%#$Shb", "#16\x01\x02\x03\x04\x05\x06", [](const Scanner& s, GuardedOutputs& o) { return s(&o.count, &o.psa); }},
    {"%#!olhy", "\x01\x02\x03\x04", [](const Scanner& s, GuardedOutputs& o) { return s(&o.count, o.bytes.data); }},
    {"%@Hd,%@Bd,%@Qd", "#H1F,#B101,#Q17",
     [](const Scanner& s, GuardedOutputs& o) { return s(&o.longs.v[0], &o.longs.v[1], &o.longs.v[2]); }},
    {"%#,#$Cs", "a,b,c", [](const Scanner& s, GuardedOutputs& o) { return s(&o.w1, &o.count, o.strings); }},
    {"%$Sb", "#0abc\n", [](const Scanner& s, GuardedOutputs& o) { return s(&o.psa); }},
};

// Mutated replies against a spread of formats: no crash, no hang, no write outside the outputs and
// no read past the end of the reply, whatever the status.
TEST(ReadEngine, MutatedRepliesStayInsideTheirBuffersAndTheReply)
{
    // The seed is fixed and the numbers are reduced with % instead of a library distribution, so
    // the generator yields the same sequence on each run and a failing round can be repeated.
    std::mt19937 rng(20261214);
    // The characters are mostly ones the engine gives a meaning to, such as block marks, digits,
    // separators, quotes and base letters, so an edit tends to land on a parsing decision instead
    // of being plain garbage.
    const std::string noise = "#0123456789,;: \t\r\n\"'.eE+-xHQBabcz\x7F\xFF";
    for (int round = 0; round < 3000; ++round) {
        const MutationTarget& t = kMutationTargets[rng() % std::size(kMutationTargets)];
        std::string reply = t.reply;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // The position may equal the length. Insertion and truncation accept that, whereas
            // replacing and erasing check for it, because there is no character at that place.
            const size_t at = reply.empty() ? 0 : rng() % (reply.size() + 1);
            switch (rng() % 4) {
            case 0: if (at < reply.size()) reply[at] = noise[rng() % noise.size()]; break;
            case 1: reply.insert(reply.begin() + static_cast<long>(at), noise[rng() % noise.size()]); break;
            case 2: if (at < reply.size()) reply.erase(at, 1 + rng() % 3); break;
            // The position is not beyond the end, so this only cuts the reply short and does not
            // pad it with zeros.
            default: reply.resize(at); break;
            }
        }
        // Chunk boundaries at random places.
        FakeBuffer::Message message;
        // Pieces are 1 to 7 characters long. The last may be shorter because substr stops at the
        // end; pos then passes the size and the loop finishes.
        for (size_t pos = 0; pos < reply.size();) {
            const size_t n = 1 + rng() % 7;
            message.push_back(reply.substr(pos, n));
            pos += n;
        }
        // Edits can remove the whole reply. The engine should still see a message that is present
        // but empty, so one empty chunk is added.
        if (message.empty()) message.push_back("");
        FakeBuffer buffer({message});
        // About half of the rounds run with a buffer whose binary status says nothing about the
        // end, so both ways of finding the end are exercised.
        buffer.honestBinaryStatus = rng() % 2;
        FakeEnumFormatter enums;
        GuardedOutputs outputs;
        const HRESULT hr = t.call(Scanner{&buffer, &enums, t.format}, outputs);
        // Ownership is taken before the assertions, since a failing ASSERT leaves the test and the
        // array would otherwise leak.
        UniqueSafeArray owned(outputs.psa);

        const std::string where = "round " + std::to_string(round) + " " + t.format + " on " + Escaped(reply);
        // E_INVALIDARG is not accepted: the formats and arguments are valid here, so a bad reply
        // must not be reported as a caller's mistake. The assertions are fatal, so the test stops
        // at the first bad round, whose number, format and reply are in the message.
        ASSERT_TRUE(hr == S_OK || hr == kMoreData || hr == E_UNEXPECTED || hr == kFakeEnumError)
            << where << " hr " << hr;
        ASSERT_TRUE(outputs.Intact()) << where;
        ASSERT_EQ(0, buffer.readsPastEnd) << where;
        ASSERT_EQ(0, buffer.unreadRefused) << where;
    }
}

} // namespace
} // namespace zk::test::format_scanf
