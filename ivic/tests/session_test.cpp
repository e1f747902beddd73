// The session's road to its driver object, on the fake driver: which pointer each apartment gets (the
// object itself when it aggregates the free-threaded marshaler, else the GIT's proxy), and how a
// thread joins COM for the layer.
#include "ivic/session.h"
#include "ivicshared/IviCShared.h"
#include "fake_driver.h"
#include <gtest/gtest.h>
#include <thread>

namespace zk::test::ivic_session {

using namespace zk::ivic;  // the layer under test

namespace {

// Runs fn on a new thread, in the apartment given (or none), and waits for it.
template <typename Fn>
void OnThread(DWORD apartment, bool initialize, Fn fn)
{
    std::thread([&] {
        if (initialize) {
            ASSERT_EQ(CoInitializeEx(nullptr, apartment), S_OK);
        }
        fn();
        if (initialize) CoUninitialize();
    }).join();
}

TEST(IviCSession, EachApartmentGetsAPointerValidThere)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    struct Row { bool freeThreaded; bool sameInSta; } rows[] = {
        {true, true},    // the object itself, in every apartment
        {false, false},  // the GIT's proxy in another apartment
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.freeThreaded ? "with the free-threaded marshaler" : "without it");
        FakeDriver driver;
        driver.freeThreaded = row.freeThreaded;
        IUnknown* const object = static_cast<IIviDriver*>(&driver);
        ViSession vi = 0;
        ASSERT_EQ(RegisterDriverSession(object, &vi), VI_SUCCESS);

        ComPtr<IUnknown> here;
        EXPECT_EQ(GetDriverUnknown(vi, here), VI_SUCCESS);
        EXPECT_EQ(here.get(), object) << "the apartment that registered it";
        here = nullptr;
        const auto fromAnother = [&](DWORD apartment, bool initialize) {
            bool same = false;
            ViStatus status = -1;
            OnThread(apartment, initialize, [&] {
                ComPtr<IUnknown> there;
                status = GetDriverUnknown(vi, there);
                same = there.get() == object;
            });
            EXPECT_EQ(status, VI_SUCCESS);
            return same;
        };
        EXPECT_EQ(fromAnother(COINIT_APARTMENTTHREADED, true), row.sameInSta) << "a single-threaded apartment";
        EXPECT_TRUE(fromAnother(COINIT_MULTITHREADED, true)) << "another thread of the multithreaded apartment";
        EXPECT_TRUE(fromAnother(COINIT_MULTITHREADED, false)) << "a thread that never initialized COM";

        EXPECT_EQ(DisposeSession(vi), VI_SUCCESS);
        EXPECT_EQ(GetDriverUnknown(vi, here), IVICSHARED_ERROR_INVALID_SESSION_HANDLE);
        EXPECT_FALSE(here);
        EXPECT_EQ(driver.Refs(), 1u) << "the session kept a reference";
    }
}

// What EnsureComInitialized leaves on a thread, told by the thread's next CoInitializeEx: S_FALSE
// when the thread is in that apartment with a count of its own, S_OK when it was in none, and
// RPC_E_CHANGED_MODE in the other kind.
TEST(EnsureComInitialized, JoinsOnlyAThreadWithoutAnApartmentOfItsOwn)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);  // this thread keeps the multithreaded apartment alive
    struct Row { const char* thread; bool initialize; DWORD apartment; HRESULT afterOwnUninitialize; } rows[] = {
        // Only in the implicit multithreaded apartment (another thread keeps it): joined, a count of its own.
        {"without COM", false, COINIT_MULTITHREADED, S_FALSE},
        // In an apartment of its own: its one count, which its own CoUninitialize ends.
        {"in a single-threaded apartment", true, COINIT_APARTMENTTHREADED, S_OK},
        {"in the multithreaded apartment", true, COINIT_MULTITHREADED, S_OK},
    };
    for (const Row& row : rows) {
        std::thread([&] {
            if (row.initialize) {
                ASSERT_EQ(CoInitializeEx(nullptr, row.apartment), S_OK) << row.thread;
            }
            for (int call = 0; call < 3; ++call) EXPECT_EQ(EnsureComInitialized(), S_OK) << row.thread;
            if (row.initialize) CoUninitialize();
            const HRESULT again = CoInitializeEx(nullptr, row.apartment);
            EXPECT_EQ(again, row.afterOwnUninitialize) << row.thread;
            if (SUCCEEDED(again)) CoUninitialize();
        }).join();
    }
}

} // namespace
} // namespace zk::test::ivic_session
