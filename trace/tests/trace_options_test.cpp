#include "trace/trace_options.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <string>

namespace zk::test::trace_trace_options {
namespace {

TEST(TraceOptions, BooleanWords)
{
    struct Row { const char* text; bool ok; bool value; } rows[] = {
        {"true", true, true}, {"TRUE", true, true}, {"vi_true", true, true}, {"1", true, true},
        {" True ", true, true}, {"false", true, false}, {"VI_FALSE", true, false}, {"0", true, false},
        {"yes", false, false}, {"", false, false}, {"01", false, false}, {"truee", false, false},
    };
    for (const auto& row : rows) {
        bool value = !row.value;
        EXPECT_EQ(zk::ParseOptionBool(row.text, &value), row.ok) << '"' << row.text << '"';
        if (row.ok) {
            EXPECT_EQ(value, row.value) << '"' << row.text << '"';
        }
    }
}

TEST(TraceOptions, CountsAreReadWholeOrRefused)
{
    constexpr int64_t kInt32Max = 2147483647;
    struct Row { const char* text; int64_t max; bool ok; int64_t value; } rows[] = {
        {"1000000", INT64_MAX, true, 1000000},
        {"1e6", INT64_MAX, true, 1000000},
        {"1E6", INT64_MAX, true, 1000000},
        {"2.5e3", INT64_MAX, true, 2500},
        {"+10", INT64_MAX, true, 10},
        {" 12 ", INT64_MAX, true, 12},
        {"0", INT64_MAX, true, 0},
        {"-0", INT64_MAX, true, 0},
        {"0e99999999", INT64_MAX, true, 0},
        {"007", INT64_MAX, true, 7},
        {"10.0", INT64_MAX, true, 10},
        {"12000e-3", INT64_MAX, true, 12},
        {"2147483647", kInt32Max, true, kInt32Max},
        {"2147483648", kInt32Max, false, 0},
        {"1e10", kInt32Max, false, 0},
        {"1e10", INT64_MAX, true, 10000000000},
        {"1e30", INT64_MAX, false, 0},
        {"99999999999999999999999", INT64_MAX, false, 0},
        {"ten", INT64_MAX, false, 0},
        {"12abc", INT64_MAX, false, 0},
        {"1.5", INT64_MAX, false, 0},
        {"0.1", INT64_MAX, false, 0},
        {"-5", INT64_MAX, false, 0},
        {"", INT64_MAX, false, 0},
        {".", INT64_MAX, false, 0},
        {"1e", INT64_MAX, false, 0},
        {"1e+", INT64_MAX, false, 0},
        {"0x10", INT64_MAX, false, 0},
        {"1 000", INT64_MAX, false, 0},
    };
    for (const auto& row : rows) {
        int64_t value = -1;
        EXPECT_EQ(zk::ParseOptionCount(row.text, row.max, &value), row.ok) << '"' << row.text << '"';
        if (row.ok) {
            EXPECT_EQ(value, row.value) << '"' << row.text << '"';
        }
    }
}

} // namespace
} // namespace zk::test::trace_trace_options
