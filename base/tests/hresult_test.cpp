#include "base/hresult.h"
#include "base/resource.h"
#include <gtest/gtest.h>
#include <stdexcept>

namespace zk::test::base_hresult {
namespace {

int g_calls;
HRESULT Counted(HRESULT hr) { ++g_calls; return hr; }
HRESULT Propagate(HRESULT hr) { RETURN_IF_FAILED(Counted(hr)); return S_FALSE; }

HRESULT Boundary(int what) noexcept
try {
    switch (what) {
    case 0: throw zk::HrException(E_INVALIDARG);
    case 1: throw std::bad_alloc();
    case 2: throw std::runtime_error("x");
    }
    return S_OK;
} CATCH_RETURN()

TEST(HResult, ReturnIfFailedEvaluatesOnceAndPropagates)
{
    struct { HRESULT in, out; } cases[] = {{E_FAIL, E_FAIL}, {S_OK, S_FALSE}, {S_FALSE, S_FALSE}, {E_POINTER, E_POINTER}};
    for (const auto& c : cases) {
        g_calls = 0;
        EXPECT_EQ(Propagate(c.in), c.out) << std::hex << c.in;
        EXPECT_EQ(g_calls, 1);
    }
}

TEST(HResult, CatchReturnMapsExceptions)
{
    EXPECT_EQ(Boundary(0), E_INVALIDARG);
    EXPECT_EQ(Boundary(1), E_OUTOFMEMORY);
    EXPECT_EQ(Boundary(2), E_UNEXPECTED);
    EXPECT_EQ(Boundary(3), S_OK);
}

TEST(Resource, VariantOwnerClearsAndReleases)
{
    zk::UniqueVariant v;
    EXPECT_EQ(v.vt, VT_EMPTY);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(L"abc");
    VARIANT raw = v.release();
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(raw.vt, VT_BSTR);
    VariantClear(&raw);
}

} // namespace
} // namespace zk::test::base_hresult
