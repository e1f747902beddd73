// Safe arrays and BSTRs for the engine tests, owned by the base RAII wrappers.
#pragma once
#include "base/resource.h"
#include "base/textconv.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace zk::test {

// A one-dimensional, zero-based safe array of `vt` holding the values (numbers are copied as T).
template <typename T>
UniqueSafeArray MakeVector(VARTYPE vt, const std::vector<T>& values)
{
    UniqueSafeArray sa(SafeArrayCreateVector(vt, 0, static_cast<ULONG>(values.size())));
    EXPECT_TRUE(sa) << "SafeArrayCreateVector";
    if (sa && !values.empty()) {
        void* data = nullptr;
        EXPECT_EQ(S_OK, SafeArrayAccessData(sa.get(), &data));
        std::memcpy(data, values.data(), values.size() * sizeof(T));
        EXPECT_EQ(S_OK, SafeArrayUnaccessData(sa.get()));
    }
    return sa;
}

inline UniqueSafeArray MakeBstrVector(const std::vector<std::string>& values)
{
    UniqueSafeArray sa(SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(values.size())));
    for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) {
        UniqueBstr b(BstrFromA(values[i]));
        EXPECT_EQ(S_OK, SafeArrayPutElement(sa.get(), &i, b.get()));  // copies the BSTR
    }
    return sa;
}

// The elements of a one-dimensional safe array, with its element type checked.
template <typename T>
std::vector<T> VectorOf(SAFEARRAY* sa, VARTYPE vt)
{
    std::vector<T> out;
    if (!sa) return out;
    VARTYPE actual = VT_EMPTY;
    EXPECT_EQ(S_OK, SafeArrayGetVartype(sa, &actual));
    EXPECT_EQ(vt, actual);
    EXPECT_EQ(1u, SafeArrayGetDim(sa));
    LONG lower = -1, upper = -1;
    EXPECT_EQ(S_OK, SafeArrayGetLBound(sa, 1, &lower));
    EXPECT_EQ(0, lower);
    EXPECT_EQ(S_OK, SafeArrayGetUBound(sa, 1, &upper));
    out.resize(static_cast<size_t>(upper + 1));
    if (!out.empty()) {
        void* data = nullptr;
        EXPECT_EQ(S_OK, SafeArrayAccessData(sa, &data));
        std::memcpy(out.data(), data, out.size() * sizeof(T));
        EXPECT_EQ(S_OK, SafeArrayUnaccessData(sa));
    }
    return out;
}

inline std::vector<std::string> BstrVectorOf(SAFEARRAY* sa)
{
    std::vector<std::string> out;
    if (!sa) return out;
    LONG upper = -1;
    EXPECT_EQ(S_OK, SafeArrayGetUBound(sa, 1, &upper));
    for (LONG i = 0; i <= upper; ++i) {
        BSTR b = nullptr;
        EXPECT_EQ(S_OK, SafeArrayGetElement(sa, &i, &b));
        out.emplace_back(AFromBstr(b).view());
        SysFreeString(b);
    }
    return out;
}

// Shows bytes as text with the unprintable ones escaped, for failure messages.
inline std::string Escaped(std::string_view bytes)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 32 && c < 127 && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace zk::test
