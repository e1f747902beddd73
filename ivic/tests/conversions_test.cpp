// The IVI-C string buffer rule at its edges, the result array rules and the input conversions.
#include "ivic/conversions.h"
#include "ivic/road.h"
#include "ivic/status.h"
#include "ivicshared/IviCShared.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zk::test::ivic_conversions {

using namespace zk::ivic;  // the layer under test

namespace {

// Returns the error text stored under session 0 and writes its code to *code. The array and check
// tests pass session 0 to the calls under test, so this reads back what those calls left.
std::string ThreadRecord(ViStatus* code)
{
    char text[256] = "";
    IviSession_GetError(0, sizeof text, code, text);
    return text;
}

TEST(BufferRule, EdgesForATextAndForNoText)
{
    // L counts the characters without the terminator, so the needed size reported for this text is
    // 5.
    const UniqueBstr abcd(SysAllocString(L"abcd"));  // L = 4
    struct Row { BSTR value; ViInt32 size; bool nullBuffer; ViInt32 result; const char* buffer; };
    const Row rows[] = {
        {abcd.get(), 0, false, 5, "untouched"},
        {abcd.get(), 10, true, 5, nullptr},
        {abcd.get(), 4, false, 5, "abc"},       // L: cut, the needed size back
        {abcd.get(), 5, false, 0, "abcd"},      // L + 1: fits
        {abcd.get(), 6, false, 0, "abcd"},
        {abcd.get(), 1, false, 5, ""},
        {abcd.get(), -1, false, 0, "abcd"},     // negative: the whole text
        {abcd.get(), -100, false, 0, "abcd"},
        {nullptr, 10, false, 0, ""},
        {nullptr, 0, false, 1, "untouched"},
        {nullptr, 5, true, 1, nullptr},
    };
    // The result is 0 when the whole text was copied, otherwise the size needed with the
    // terminator. A null BSTR counts as an empty text, which is why size 0 asks for 1.
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << (row.value ? "abcd" : "null") << " size " << row.size
                                        << (row.nullBuffer ? " null buffer" : ""));
        // Filled anew for each row, so that "untouched" afterwards proves that a call with size 0
        // wrote nothing, not even a terminator.
        char buffer[16] = "untouched";
        EXPECT_EQ(CopyBstrToBuffer(row.value, row.nullBuffer ? nullptr : buffer, row.size), row.result);
        if (row.buffer) {
            EXPECT_STREQ(buffer, row.buffer);
        }
    }
}

TEST(BufferRule, TextsThroughTheThreadsCodePage)
{
    const UniqueBstr text = IviCStringToBstr("caf\xE9");  // code page 1252
    ASSERT_TRUE(text);
    EXPECT_EQ(std::wstring(text.get()), L"caf\u00E9");
    char buffer[8] = "";
    EXPECT_EQ(CopyBstrToBuffer(text.get(), buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "caf\xE9");
    // A null input gives an empty handle, which a caller can tell from the BSTR of an empty
    // string.
    EXPECT_FALSE(IviCStringToBstr(nullptr));
    EXPECT_FALSE(IviCStringToBstrSystemCodePage(nullptr));
}

// Builds a one-dimensional VT_R8 array with lower bound 0. The access lock must be given back
// before the return, because SafeArrayDestroy refuses a locked array.
UniqueSafeArray Doubles(std::vector<double> values)
{
    UniqueSafeArray sa(SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(values.size())));
    void* data = nullptr;
    SafeArrayAccessData(sa.get(), &data);
    std::copy(values.begin(), values.end(), static_cast<double*>(data));
    SafeArrayUnaccessData(sa.get());
    return sa;
}

TEST(ArrayRule, CutNullAndNegative)
{
    const UniqueSafeArray five = Doubles({1, 2, 3, 4, 5});
    struct Row { SAFEARRAY* value; ViInt32 size; bool nullArray; ViStatus status; ViInt32 actual; std::vector<double> got; };
    const Row rows[] = {
        {five.get(), 2, false, 5, 2, {1, 2, -1, -1, -1, -1}},          // cut: ActualSize copied, the full count back
        {five.get(), 5, false, 0, 5, {1, 2, 3, 4, 5, -1}},
        {five.get(), 6, false, 0, 5, {1, 2, 3, 4, 5, -1}},
        {five.get(), 0, false, 5, 0, {-1, -1, -1, -1, -1, -1}},
        {five.get(), 3, true, kStatusUnmapped, -7, {-1, -1, -1, -1, -1, -1}},
        {nullptr, 3, false, 0, 0, {-1, -1, -1, -1, -1, -1}},
        {five.get(), -1, false, kStatusInvalidValue, -7, {-1, -1, -1, -1, -1, -1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << (row.value ? "five" : "null") << " size " << row.size
                                        << (row.nullArray ? " null array" : ""));
        // One element more than the source holds, so a write past the copied count would replace a
        // -1.
        std::vector<double> buffer(6, -1);
        // No real count is -7: where a row expects it, the call must leave ActualSize alone.
        ViInt32 actual = -7;
        EXPECT_EQ(SafeArrayToReal64Array(0, row.value, row.size, row.nullArray ? nullptr : buffer.data(), &actual, "ValSize"),
                  row.status);
        EXPECT_EQ(actual, row.actual);
        EXPECT_EQ(buffer, row.got);
    }
    // Reads what the last row stored, so the row with size -1 must stay last in the table.
    ViStatus code = 0;
    EXPECT_EQ(ThreadRecord(&code), "Invalid value (-1) for parameter ValSize.");
    EXPECT_EQ(code, kStatusInvalidValue);
    IviSession_ClearError(0);
}

TEST(ArrayRule, OtherElementTypes)
{
    UniqueSafeArray bools(SafeArrayCreateVector(VT_BOOL, 0, 3));
    VARIANT_BOOL* b = nullptr;
    SafeArrayAccessData(bools.get(), reinterpret_cast<void**>(&b));
    // 5 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE; it must still come out as 1, since any
    // value other than 0 counts as true.
    b[0] = VARIANT_TRUE; b[1] = VARIANT_FALSE; b[2] = 5;
    SafeArrayUnaccessData(bools.get());
    ViBoolean got[3] = {9, 9, 9};
    ViInt32 actual = 0;
    EXPECT_EQ(SafeArrayToBooleanArray(0, bools.get(), 3, got, &actual, "ValSize"), VI_SUCCESS);
    EXPECT_EQ(got[0], 1); EXPECT_EQ(got[1], 0); EXPECT_EQ(got[2], 1);

    UniqueSafeArray shorts(SafeArrayCreateVector(VT_I2, 0, 2));
    SHORT* s = nullptr;
    SafeArrayAccessData(shorts.get(), reinterpret_cast<void**>(&s));
    s[0] = -32768; s[1] = 32767;
    SafeArrayUnaccessData(shorts.get());
    ViInt16 i16[2] = {};
    EXPECT_EQ(SafeArrayToInt16Array(0, shorts.get(), 2, i16, &actual, "ValSize"), VI_SUCCESS);
    EXPECT_EQ(i16[0], -32768); EXPECT_EQ(i16[1], 32767);
}

TEST(ArrayRule, InputArraysAndCounts)
{
    const ViBoolean in[] = {0, 1, 7};
    const UniqueSafeArray sa = BooleanArrayToSafeArray(in, 3);
    ASSERT_TRUE(sa);
    VARIANT_BOOL* b = nullptr;
    SafeArrayAccessData(sa.get(), reinterpret_cast<void**>(&b));
    EXPECT_EQ(b[0], VARIANT_FALSE); EXPECT_EQ(b[1], VARIANT_TRUE); EXPECT_EQ(b[2], VARIANT_TRUE);
    SafeArrayUnaccessData(sa.get());
    // Null input gives no array even when the count is above 0, so the count alone never leads to
    // a read.
    EXPECT_FALSE(BooleanArrayToSafeArray(nullptr, 3));
    EXPECT_FALSE(Real64ArrayToSafeArray(nullptr, 2));
    EXPECT_EQ(ToVariantBool(2), VARIANT_TRUE);
    // 1 is not VARIANT_TRUE, which is -1, so a comparison with VARIANT_TRUE would fail here.
    EXPECT_EQ(FromVariantBool(static_cast<VARIANT_BOOL>(1)), VI_TRUE);

    EXPECT_EQ(CheckCount(0, 0, "Count"), VI_SUCCESS);
    EXPECT_EQ(CheckCount(0, -3, "Count"), kStatusInvalidValue);
    ViStatus code = 0;
    EXPECT_EQ(ThreadRecord(&code), "Invalid value (-3) for parameter Count.");
    int x = 0;
    // The outputs are tested in list order and the first null one is reported: Minimum is set,
    // Maximum and Other are null, and the stored text names Maximum.
    EXPECT_EQ(CheckOutputs(0, {{&x, "Minimum"}, {nullptr, "Maximum"}, {nullptr, "Other"}}), kStatusNullPointer);
    EXPECT_EQ(ThreadRecord(&code), "Parameter Maximum is VI_NULL.");
    IviSession_ClearError(0);
}

} // namespace
} // namespace zk::test::ivic_conversions
