// The attribute map's life (one build on first use, also when first callers race, again after a build
// that ran out of memory, look-ups that allocate nothing) on maps of their own, and the phase family's
// fan-out and single-phase reads through the exported functions over the fake driver's phases.
#include "c_api/ZelkorACPwr.h"
#include "ivic/attribute_map.h"
#include "ivicshared/IviCShared.h"
#include "fake_driver.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

// Every allocation of the process is counted per thread, so a test can see that a call made none.
// Kept out of line: inlined into a caller, the pair reads to the compiler as new freed by free().
// The replacements are the program's, so they stand at global scope; the count is this file's.
namespace zk::test::ivic_attribute_map {
namespace {
thread_local long t_allocations = 0;
} // namespace
} // namespace zk::test::ivic_attribute_map
__attribute__((noinline)) void* operator new(std::size_t size)
{
    ++zk::test::ivic_attribute_map::t_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace zk::test::ivic_attribute_map {

using namespace zk::ivic;  // the layer under test

namespace {

ViStatus Dummy(ViSession, ViConstString, ViInt32*) { return VI_SUCCESS; }

// A builder that counts its runs, can be told to run out of memory once, and can be held inside the
// build until released, so that other callers arrive while it runs.
struct Builder {
    static inline std::atomic<int> runs{0};
    static inline std::atomic<bool> failNext{false};
    static inline std::atomic<bool> inside{false};
    static inline std::atomic<bool> release{true};
    static void Reset()
    {
        runs = 0;
        failNext = false;
        inside = false;
        release = true;
    }
    static void Build(CIviCAttributeMap::Map& map)
    {
        ++runs;
        inside = true;
        while (!release) std::this_thread::yield();
        map.emplace(1150001u, MakeEntry(&Dummy, nullptr));
        if (failNext.exchange(false)) throw std::bad_alloc();
        map.emplace(1150002u, MakeEntry(&Dummy, nullptr));
    }
};

TEST(AttributeMap, FirstCallersRacingWaitForTheOneBuild)
{
    Builder::Reset();
    Builder::release = false;
    CIviCAttributeMap map(&Builder::Build);
    const AttributeMapEntry* found[2] = {};
    std::thread first([&] { found[0] = map.Find(1150002u); });
    while (!Builder::inside) std::this_thread::yield();
    // The second caller arrives while the first is inside the build; it must wait, not build again or
    // look into a half map.
    std::thread second([&] { found[1] = map.Find(1150002u); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(map.Built());
    Builder::release = true;
    first.join();
    second.join();
    EXPECT_EQ(Builder::runs, 1);
    EXPECT_EQ(map.Builds(), 1);
    EXPECT_NE(found[0], nullptr);
    EXPECT_EQ(found[0], found[1]);
}

TEST(AttributeMap, ABuildThatRunsOutOfMemoryIsMadeAgainInFull)
{
    Builder::Reset();
    Builder::failNext = true;
    CIviCAttributeMap map(&Builder::Build);
    EXPECT_THROW(map.Find(1150001u), std::bad_alloc);
    EXPECT_FALSE(map.Built());
    EXPECT_EQ(map.Size(), 0u);
    EXPECT_NE(map.Find(1150002u), nullptr);
    EXPECT_NE(map.Find(1150001u), nullptr);
    EXPECT_EQ(Builder::runs, 2);
    EXPECT_EQ(map.Builds(), 1);
    EXPECT_EQ(map.Size(), 2u);
}

TEST(AttributeMap, TheFirstCallBuildsEvenWhenItFailsItsChecks)
{
    Builder::Reset();
    CIviCAttributeMap map(&Builder::Build);
    ViStatus status = 0;
    EXPECT_EQ(map.Check(0, 999u, AttributeValueType::Int32, false, status), nullptr);
    EXPECT_EQ(status, static_cast<ViStatus>(0xBFFA000C));
    EXPECT_TRUE(map.Built());
    EXPECT_EQ(map.Check(0, 1150001u, AttributeValueType::Real64, false, status), nullptr);
    EXPECT_EQ(status, static_cast<ViStatus>(0xBFFA0015));
    EXPECT_EQ(Builder::runs, 1) << "later calls do not build again";
    IviSession_ClearError(0);
}

TEST(AttributeMap, LookUpsAllocateNothing)
{
    CIviCAttributeMap& map = AttributeMap();
    map.Find(0);  // built here, if no call built it before
    ASSERT_EQ(map.Size(), 203u);
    const long before = t_allocations;
    ViStatus status = 0;
    for (ViAttr id : {1050002u, 1050302u, 1150035u, 1250016u, 1250041u}) EXPECT_NE(map.Find(id), nullptr) << id;
    for (ViAttr id : {0u, 1050000u, 1150004u, 1250034u, 0xFFFFFFFFu}) EXPECT_EQ(map.Find(id), nullptr) << id;
    EXPECT_NE(map.Check(0, 1250016u, AttributeValueType::Real64, true, status), nullptr);
    EXPECT_EQ(status, VI_SUCCESS);
    EXPECT_EQ(t_allocations, before);
}

// Phases whose threshold (1250025, a phase attribute of IIviACPwrCurrentProtection) is a value the
// test reads, and whose put answers what the test set; every put is logged with its phase's name.
class ThresholdPhase : public FakePhase {
public:
    ThresholdPhase(std::string name, std::string& log) : FakePhase(std::move(name)), log_(log) {}
    double threshold = 0;
    HRESULT getResult = S_OK, putResult = S_OK;
    int gets = 0;
    STDMETHODIMP get_Threshold(double* val) override
    {
        ++gets;
        *val = threshold;
        return getResult;
    }
    STDMETHODIMP put_Threshold(double val) override
    {
        log_ += Name() + "=" + std::to_string(static_cast<int>(val)) + " ";
        if (FAILED(putResult)) {
            SetThreadErrorInfo(L"refused by the phase");
            return putResult;
        }
        threshold = val;
        return putResult;
    }

private:
    std::string& log_;
};

class PhaseAttributes : public testing::Test {
protected:
    static constexpr ViAttr kThreshold = 1250025;
    void SetUp() override
    {
        driver.phases = {&p1, &p2, &p3};
        ASSERT_EQ(ZelkorACPwr_InitWithOptions("FAKE", VI_FALSE, VI_FALSE, "", &vi), VI_SUCCESS);
    }
    void TearDown() override
    {
        EXPECT_EQ(ZelkorACPwr_close(vi), VI_SUCCESS);
        for (FakePhase* p : driver.phases) EXPECT_EQ(p->Refs(), 1u) << "a reference to " << p->Name() << " kept";
    }
    std::string Values() const
    {
        return std::to_string(static_cast<int>(p1.threshold)) + " " + std::to_string(static_cast<int>(p2.threshold)) + " "
            + std::to_string(static_cast<int>(p3.threshold));
    }
    std::string SessionError()
    {
        char text[256] = "";
        ViStatus code = 0;
        ZelkorACPwr_GetError(vi, &code, sizeof text, text);
        return text;
    }

    std::string log;
    FakeDriver driver;
    FakeDriverClass driverClass{driver};
    ThresholdPhase p1{"OUTP1", log}, p2{"OUTP2", log}, p3{"OUTP3", log};
    ViSession vi = 0;
};

TEST_F(PhaseAttributes, ASetFansOutInSelectorOrderAndStopsAtTheFirstNonZeroStatus)
{
    struct Row {
        const char* selector;
        HRESULT first, second;  // the put results of OUTP3 and OUTP1
        ViStatus status;
        const char* log;
        const char* values;  // OUTP1 OUTP2 OUTP3 after the set of 7, from 0 0 0
    };
    const Row rows[] = {
        {"OUTP3,OUTP1", S_OK, S_OK, VI_SUCCESS, "OUTP3=7 OUTP1=7 ", "7 0 7"},
        {"[OUTP3,OUTP1]", S_OK, S_OK, VI_SUCCESS, "OUTP3=7 OUTP1=7 ", "7 0 7"},
        {"OUTP3,OUTP1", static_cast<HRESULT>(0x80044214), S_OK, static_cast<ViStatus>(0xBFFA4214), "OUTP3=7 ", "0 0 0"},
        {"OUTP3,OUTP1", S_OK, static_cast<HRESULT>(0x80044214), static_cast<ViStatus>(0xBFFA4214), "OUTP3=7 OUTP1=7 ", "0 0 7"},
        {"OUTP3,OUTP1", 0x00047066, S_OK, static_cast<ViStatus>(0x3FFA0066), "OUTP3=7 ", "0 0 7"},  // a warning stops it too
        {"OUTP1-OUTP3", S_OK, S_OK, VI_SUCCESS, "OUTP1=7 OUTP2=7 OUTP3=7 ", "7 7 7"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.selector << " results " << std::hex << row.first << ", " << row.second);
        p1.threshold = p2.threshold = p3.threshold = 0;
        p3.putResult = row.first;
        p1.putResult = row.second;
        log.clear();
        EXPECT_EQ(ZelkorACPwr_SetAttributeViReal64(vi, row.selector, kThreshold, 7.0), row.status);
        EXPECT_EQ(log, row.log);
        EXPECT_EQ(Values(), row.values);
        if (row.status < 0) {
            EXPECT_EQ(SessionError(), "refused by the phase");
        }
    }
}

TEST_F(PhaseAttributes, AGetReadsTheFirstSelectedPhaseOnly)
{
    p1.threshold = 1;
    p2.threshold = 2;
    p3.threshold = 3;
    ViReal64 value = 0;
    EXPECT_EQ(ZelkorACPwr_GetAttributeViReal64(vi, "OUTP2,OUTP1", kThreshold, &value), VI_SUCCESS);
    EXPECT_EQ(value, 2.0);
    EXPECT_EQ(p1.gets + p2.gets + p3.gets, 1);
    // A failing member leaves the value as it was.
    p3.getResult = static_cast<HRESULT>(0x80044214);
    value = 42;
    EXPECT_EQ(ZelkorACPwr_GetAttributeViReal64(vi, "OUTP3", kThreshold, &value), static_cast<ViStatus>(0xBFFA4214));
    EXPECT_EQ(value, 42.0);
    // A null value pointer is refused before any phase is asked.
    EXPECT_EQ(ZelkorACPwr_GetAttributeViReal64(vi, "OUTP1", kThreshold, nullptr), static_cast<ViStatus>(0xBFFA0058));
    EXPECT_EQ(SessionError(), "Parameter AttributeValue is VI_NULL.");
    EXPECT_EQ(p1.gets + p2.gets + p3.gets, 2);
}

TEST_F(PhaseAttributes, ASelectorNamingNoPhaseIsBadlyFormedForGetAndSet)
{
    for (const char* selector : {"[]", " ", ":", ","}) {
        SCOPED_TRACE(testing::Message() << "selector '" << selector << "'");
        ViReal64 value = 42;
        log.clear();
        EXPECT_EQ(ZelkorACPwr_GetAttributeViReal64(vi, selector, kThreshold, &value), static_cast<ViStatus>(0xBFFA0066));
        EXPECT_EQ(value, 42.0);
        EXPECT_EQ(SessionError(), "The repeated capability selector is badly-formed.");
        EXPECT_EQ(ZelkorACPwr_SetAttributeViReal64(vi, selector, kThreshold, 7.0), static_cast<ViStatus>(0xBFFA0066));
        EXPECT_EQ(log, "");
    }
    EXPECT_EQ(p1.gets + p2.gets + p3.gets, 0);
}

} // namespace
} // namespace zk::test::ivic_attribute_map
