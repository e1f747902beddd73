// The COM base through its real seams: interface maps with shared tables, reference counting, the
// module lock, aggregation and the error-information mixin.
#include "base/hresult.h"
#include "combase/class_factory.h"
#include "combase/error_info.h"
#include "combase/object.h"
#include <gtest/gtest.h>
#include <ocidl.h>

namespace zk::test::combase_object {

using namespace zk::com;  // the layer under test

namespace {

int g_live = 0;

// IPersistStream derives from IPersist: the two IIDs share one table.
class Sample : public ObjectRoot, public IPersistStream, public SupportErrorInfoImpl<Sample> {
public:
    Sample() { ++g_live; }
    ~Sample() { --g_live; }
    static const InterfaceEntry* InterfaceMap()
    {
        static const InterfaceEntry map[] = {
            {&IID_IPersistStream, InterfaceEntry::Offset, InterfaceOffset<Sample, IPersistStream>()},
            {&IID_IPersist, InterfaceEntry::Offset, InterfaceOffset<Sample, IPersist, IPersistStream>()},
            {&IID_ISupportErrorInfo, InterfaceEntry::Offset, InterfaceOffset<Sample, ISupportErrorInfo>()},
            {&IID_IMarshal, InterfaceEntry::Delegate, MemberOffset<Sample>(&Sample::ftm_)},
            {},
        };
        return map;
    }
    HRESULT FinalConstruct()
    {
        IUnknown* controlling = OuterUnknown() ? OuterUnknown() : static_cast<IPersistStream*>(this);
        return CoCreateFreeThreadedMarshaler(controlling, ftm_.put());
    }
    void FinalRelease()
    {
        ftm_.reset();
    }
    STDMETHODIMP GetClassID(CLSID* id) override { *id = CLSID_NULL; return S_OK; }
    STDMETHODIMP IsDirty() override { return S_FALSE; }
    STDMETHODIMP Load(IStream*) override { return E_NOTIMPL; }
    STDMETHODIMP Save(IStream*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

    ComPtr<IUnknown> ftm_;
};

class ComTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)); }
    void TearDown() override
    {
        CoUninitialize();
        EXPECT_EQ(g_live, 0);
        EXPECT_EQ(ComModule::Get().LockCount(), 0);
    }
};

TEST_F(ComTest, SharedEntriesAnswerTheSamePointerAndIUnknownIsStable)
{
    IUnknown* unk = nullptr;
    ASSERT_HRESULT_SUCCEEDED(CreateAggregatable<Sample>(nullptr, IID_IUnknown, reinterpret_cast<void**>(&unk)));
    EXPECT_EQ(ComModule::Get().LockCount(), 1);
    struct Case { const IID* a; const IID* b; bool same; const char* what; } cases[] = {
        {&IID_IPersist, &IID_IPersistStream, true, "IPersist/IPersistStream"},
        {&IID_IUnknown, &IID_IUnknown, true, "IUnknown twice"},
        {&IID_IPersist, &IID_ISupportErrorInfo, false, "different tables"},
    };
    for (const Case& c : cases) {
        void* a = nullptr;
        void* b = nullptr;
        ASSERT_HRESULT_SUCCEEDED(unk->QueryInterface(*c.a, &a)) << c.what;
        ASSERT_HRESULT_SUCCEEDED(unk->QueryInterface(*c.b, &b)) << c.what;
        EXPECT_EQ(a == b, c.same) << c.what;
        static_cast<IUnknown*>(a)->Release();
        static_cast<IUnknown*>(b)->Release();
    }
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(unk->QueryInterface(IID_IDispatch, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(unk->QueryInterface(IID_IPersist, nullptr), E_POINTER);
    EXPECT_EQ(unk->Release(), 0u);
}

TEST_F(ComTest, ErrorInfoSupportFollowsTheMap)
{
    ISupportErrorInfo* sei = nullptr;
    ASSERT_HRESULT_SUCCEEDED(CreateAggregatable<Sample>(nullptr, IID_ISupportErrorInfo, reinterpret_cast<void**>(&sei)));
    struct Case { const IID* iid; HRESULT expected; const char* what; } cases[] = {
        {&IID_IPersist, S_OK, "IPersist"},
        {&IID_IPersistStream, S_OK, "IPersistStream"},
        {&IID_ISupportErrorInfo, S_FALSE, "ISupportErrorInfo"},
        {&IID_IUnknown, S_FALSE, "IUnknown"},
        {&IID_IMarshal, S_FALSE, "IMarshal (delegated)"},
    };
    for (const Case& c : cases) EXPECT_EQ(sei->InterfaceSupportsErrorInfo(*c.iid), c.expected) << c.what;
    sei->Release();
}

TEST_F(ComTest, FreeThreadedMarshalerIsReachable)
{
    IMarshal* marshal = nullptr;
    ASSERT_HRESULT_SUCCEEDED(CreateAggregatable<Sample>(nullptr, IID_IMarshal, reinterpret_cast<void**>(&marshal)));
    IPersist* persist = nullptr;
    ASSERT_HRESULT_SUCCEEDED(marshal->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)));
    persist->Release();
    marshal->Release();
}

// A minimal outer object that aggregates Sample.
class Outer final : public IUnknown {
public:
    virtual ~Outer() = default;
    HRESULT Init() { return CreateAggregatable<Sample>(this, IID_IUnknown, reinterpret_cast<void**>(&inner_)); }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        return inner_->QueryInterface(iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++ref_; }
    STDMETHODIMP_(ULONG) Release() override
    {
        ULONG n = --ref_;
        if (n == 0) {
            ref_ = 1;   // guard against re-entry while the inner object goes
            inner_->Release();
            delete this;
        }
        return n;
    }
    ULONG ref_ = 1;
    IUnknown* inner_ = nullptr;
};

TEST_F(ComTest, AggregatedObjectDelegatesIdentityAndCountsToTheOuter)
{
    auto* outer = new Outer();
    ASSERT_HRESULT_SUCCEEDED(outer->Init());
    IPersist* persist = nullptr;
    ASSERT_HRESULT_SUCCEEDED(outer->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)));
    EXPECT_EQ(outer->ref_, 2u) << "the inner interface counts on the outer object";
    IUnknown* identity = nullptr;
    ASSERT_HRESULT_SUCCEEDED(persist->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    EXPECT_EQ(identity, static_cast<IUnknown*>(outer));
    identity->Release();
    persist->Release();
    EXPECT_EQ(g_live, 1);
    outer->Release();
    EXPECT_EQ(g_live, 0);
}

TEST_F(ComTest, AggregationAsksForIUnknownOnly)
{
    Outer outer;
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateAggregatable<Sample>(&outer, IID_IPersist, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
}

// A class whose construction fails by throwing what the row says.
enum class Throw { Hr, BadAlloc, Other };
Throw g_throw = Throw::Hr;

class Throwing : public ObjectRoot, public IPersist {
public:
    Throwing() { ++g_live; }
    ~Throwing() { --g_live; }
    static const InterfaceEntry* InterfaceMap()
    {
        static const InterfaceEntry map[] = {
            {&IID_IPersist, InterfaceEntry::Offset, InterfaceOffset<Throwing, IPersist>()},
            {},
        };
        return map;
    }
    HRESULT FinalConstruct()
    {
        switch (g_throw) {
        case Throw::Hr: ThrowHr(E_ACCESSDENIED);
        case Throw::BadAlloc: throw std::bad_alloc();
        case Throw::Other: throw 42;
        }
        return S_OK;
    }
    STDMETHODIMP GetClassID(CLSID* id) override { *id = CLSID_NULL; return S_OK; }
};

TEST_F(ComTest, ConstructionThatThrowsReportsTheThrownFailure)
{
    struct Case { Throw thrown; HRESULT expected; const char* what; } cases[] = {
        {Throw::Hr, E_ACCESSDENIED, "HrException"},
        {Throw::BadAlloc, E_OUTOFMEMORY, "bad_alloc"},
        {Throw::Other, E_UNEXPECTED, "anything else"},
    };
    Outer outer;
    for (const Case& c : cases) {
        g_throw = c.thrown;
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateAggregatable<Throwing>(nullptr, IID_IPersist, &out), c.expected) << "plain, " << c.what;
        EXPECT_EQ(out, nullptr) << c.what;
        out = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateAggregatable<Throwing>(&outer, IID_IUnknown, &out), c.expected) << "aggregated, " << c.what;
        EXPECT_EQ(out, nullptr) << c.what;
        EXPECT_EQ(g_live, 0) << c.what;
    }
}

TEST_F(ComTest, ClassFactoryCreatesAndLockServerHoldsTheModule)
{
    ClassFactory factory(&CreateAggregatable<Sample>);
    IPersist* persist = nullptr;
    ASSERT_HRESULT_SUCCEEDED(factory.CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&persist)));
    persist->Release();
    EXPECT_HRESULT_SUCCEEDED(factory.LockServer(TRUE));
    EXPECT_EQ(ComModule::Get().LockCount(), 1);
    EXPECT_HRESULT_SUCCEEDED(factory.LockServer(FALSE));
    EXPECT_EQ(factory.CreateInstance(nullptr, IID_IPersist, nullptr), E_POINTER);
}

TEST_F(ComTest, GlobalInterfaceTableIsSharedAndNullOutIsRefused)
{
    EXPECT_EQ(ComModule::Get().GetGITPtr(nullptr), E_POINTER);
    IGlobalInterfaceTable* a = nullptr;
    IGlobalInterfaceTable* b = nullptr;
    ASSERT_HRESULT_SUCCEEDED(ComModule::Get().GetGITPtr(&a));
    ASSERT_HRESULT_SUCCEEDED(ComModule::Get().GetGITPtr(&b));
    EXPECT_EQ(a, b);
    a->Release();
    b->Release();
    ComModule::Get().Term();
}

} // namespace
} // namespace zk::test::combase_object
