// The stand-in for the IVI C Shared Components, through its import library as the driver uses it.
#include "ivicshared/IviCShared.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>

namespace zk::test::ivicshared_session_table {
namespace {

// Tests the session functions through their exported C interface: handles, the data pointer, error
// records and the recursive lock. Most tests own their sessions through a guard object that
// disposes of them at scope end; the two tests of disposal under a lock make and dispose of theirs
// by hand. Error records are mostly read back through one helper. The lock tests use a second
// thread, because the lock never blocks its own holder, and they order the threads by short sleeps
// or atomic flags.
constexpr ViStatus kInvalid = IVICSHARED_ERROR_INVALID_SESSION_HANDLE;

// Disposing in the destructor covers a test that an ASSERT ends early. If New fails, vi stays 0
// and there is nothing to dispose of.
struct SessionHandle {
    ViSession vi = 0;
    SessionHandle() { EXPECT_EQ(IviSession_New(&vi), VI_SUCCESS); }
    ~SessionHandle() { if (vi) IviSession_Dispose(vi); }
};

// Success is expected, so the text and its terminator must fit in 256 bytes. The buffer's initial
// word would show up in the result if the call wrote nothing.
std::string ErrorText(ViSession vi, ViStatus* code)
{
    char text[256] = "unchanged";
    EXPECT_EQ(IviSession_GetError(vi, sizeof text, code, text), VI_SUCCESS);
    return text;
}

TEST(IviCSharedHandles, ZeroStaleAndNeverMadeHandlesAreNoSession)
{
    SessionHandle a, b;
    ASSERT_NE(a.vi, 0u);
    ASSERT_NE(a.vi, b.vi);
    ViSession stale = 0;
    ASSERT_EQ(IviSession_New(&stale), VI_SUCCESS);
    ASSERT_EQ(IviSession_Dispose(stale), VI_SUCCESS);
    // The counter behind the handles starts at 1 and goes up by one, so the last value is far
    // beyond what a test run reaches.
    for (const ViSession vi : {ViSession{0}, stale, ViSession{0x7FFFFFF0}}) {
        SCOPED_TRACE(vi);
        // Starts non-null, so the null check below proves that GetDataPtr clears the output even
        // when it fails.
        ViAddr data = &data;
        EXPECT_EQ(IviSession_GetDataPtr(vi, &data), kInvalid);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(IviSession_SetDataPtr(vi, &data), kInvalid);
        EXPECT_EQ(IviSession_Lock(vi, nullptr), kInvalid);
        EXPECT_EQ(IviSession_Unlock(vi, nullptr), kInvalid);
        EXPECT_EQ(IviSession_Dispose(vi), kInvalid);
    }
    EXPECT_EQ(IviSession_New(nullptr), static_cast<ViStatus>(0xBFFA0058));
}

TEST(IviCSharedHandles, DataPointerIsKeptPerSession)
{
    SessionHandle a, b;
    int x = 0, y = 0;
    ASSERT_EQ(IviSession_SetDataPtr(a.vi, &x), VI_SUCCESS);
    ASSERT_EQ(IviSession_SetDataPtr(b.vi, &y), VI_SUCCESS);
    ViAddr got = nullptr;
    ASSERT_EQ(IviSession_GetDataPtr(a.vi, &got), VI_SUCCESS);
    EXPECT_EQ(got, &x);
    ASSERT_EQ(IviSession_GetDataPtr(b.vi, &got), VI_SUCCESS);
    EXPECT_EQ(got, &y);
}

TEST(IviCSharedErrors, RecordIsReadByTheBufferRuleAndClearedOnlyByClearError)
{
    SessionHandle s;
    ASSERT_EQ(IviSession_SetError(s.vi, static_cast<ViStatus>(0xBFFA0010), "abcdef"), VI_SUCCESS);
    struct Row { ViInt32 size; bool nullBuffer; ViStatus result; const char* text; };
    // "abcdef" needs 7 bytes with its terminator. Size 6 therefore returns 7 and leaves five
    // characters plus the terminator, while size 7 returns 0 with the whole text. Size 0 leaves
    // the buffer alone, a negative size copies without a limit, and a null buffer only asks for
    // the size, so its text column is not compared.
    const Row rows[] = {
        {0, false, 7, "unchanged"}, {10, true, 7, ""}, {6, false, 7, "abcde"}, {7, false, 0, "abcdef"},
        {8, false, 0, "abcdef"}, {-1, false, 0, "abcdef"}, {1, false, 7, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "size " << row.size << (row.nullBuffer ? " null buffer" : ""));
        char text[16] = "unchanged";
        ViStatus code = 0;
        EXPECT_EQ(IviSession_GetError(s.vi, row.size, &code, row.nullBuffer ? nullptr : text), row.result);
        // The code arrives even when the text is cut, and stays the same from row to row because
        // reading does not clear the record.
        EXPECT_EQ(code, static_cast<ViStatus>(0xBFFA0010));
        if (!row.nullBuffer) {
            EXPECT_STREQ(text, row.text);
        }
    }
    ASSERT_EQ(IviSession_ClearError(s.vi), VI_SUCCESS);
    ViStatus code = 1;
    EXPECT_EQ(ErrorText(s.vi, &code), "");
    EXPECT_EQ(code, 0);
}

TEST(IviCSharedErrors, HandleZeroRecordBelongsToTheCallingThread)
{
    ASSERT_EQ(IviSession_SetError(0, static_cast<ViStatus>(0xBFFA005E), "main thread"), VI_SUCCESS);
    ViStatus otherCode = 1;
    std::string otherText = "not run";
    std::thread([&] {
        // Read before this thread sets anything, so an empty record here shows that the main
        // thread's error did not leak in.
        otherText = ErrorText(0, &otherCode);
        IviSession_SetError(0, static_cast<ViStatus>(0xBFFA0001), "other thread");
    }).join();
    EXPECT_EQ(otherCode, 0);
    EXPECT_EQ(otherText, "");
    ViStatus code = 0;
    EXPECT_EQ(ErrorText(0, &code), "main thread");
    EXPECT_EQ(code, static_cast<ViStatus>(0xBFFA005E));
    // This record lives as long as the thread, not the test, so it is cleared for whatever runs
    // here next.
    EXPECT_EQ(IviSession_ClearError(0), VI_SUCCESS);
}

TEST(IviCSharedLock, IsRecursiveForItsHolderAndHoldsOthersUntilFullyReleased)
{
    SessionHandle s;
    ASSERT_EQ(IviSession_Lock(s.vi, nullptr), VI_SUCCESS);
    ASSERT_EQ(IviSession_Lock(s.vi, nullptr), VI_SUCCESS);
    std::atomic<bool> otherHasIt{false};
    std::thread other([&] {
        // Holds whatever the timing: another owner and a depth of 0 give the same status.
        EXPECT_EQ(IviSession_Unlock(s.vi, nullptr), static_cast<ViStatus>(0xBFFA0000)) << "not its lock";
        EXPECT_EQ(IviSession_Lock(s.vi, nullptr), VI_SUCCESS);
        otherHasIt = true;
        EXPECT_EQ(IviSession_Unlock(s.vi, nullptr), VI_SUCCESS);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Depth goes from 2 to 1. The waiter is woken but finds the lock still owned and waits again.
    ASSERT_EQ(IviSession_Unlock(s.vi, nullptr), VI_SUCCESS);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(otherHasIt) << "one of two nested locks is still held";
    ASSERT_EQ(IviSession_Unlock(s.vi, nullptr), VI_SUCCESS);
    other.join();
    EXPECT_TRUE(otherHasIt);
}

TEST(IviCSharedLock, CallerHasLockMakesLockAndUnlockIdempotent)
{
    SessionHandle s;
    ViBoolean has = VI_FALSE;
    ASSERT_EQ(IviSession_Lock(s.vi, &has), VI_SUCCESS);
    EXPECT_EQ(has, VI_TRUE);
    ASSERT_EQ(IviSession_Lock(s.vi, &has), VI_SUCCESS);  // already held: no second level
    ASSERT_EQ(IviSession_Unlock(s.vi, &has), VI_SUCCESS);
    EXPECT_EQ(has, VI_FALSE);
    ASSERT_EQ(IviSession_Unlock(s.vi, &has), VI_SUCCESS);  // not held: nothing to do
    bool took = false;
    // Needs another thread: this one could take the recursive lock again at any depth.
    std::thread([&] {
        took = IviSession_Lock(s.vi, nullptr) == VI_SUCCESS;
        IviSession_Unlock(s.vi, nullptr);
    }).join();
    EXPECT_TRUE(took) << "a Lock with CallerHasLock true added a level";
}

TEST(IviCSharedLock, DisposeWakesAThreadWaitingInLock)
{
    ViSession vi = 0;
    ASSERT_EQ(IviSession_New(&vi), VI_SUCCESS);
    ASSERT_EQ(IviSession_Lock(vi, nullptr), VI_SUCCESS);
    // 1 is a status Lock does not return here, so it marks a call that has not come back.
    std::atomic<ViStatus> waiterStatus{1};
    std::thread waiter([&] { waiterStatus = IviSession_Lock(vi, nullptr); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(waiterStatus.load(), 1) << "the waiter should be waiting";
    ASSERT_EQ(IviSession_Dispose(vi), VI_SUCCESS);  // its holder disposes of it
    waiter.join();
    EXPECT_EQ(waiterStatus.load(), kInvalid);
    // Disposal already ended the holder's lock and removed the handle, so no Unlock is owed.
    EXPECT_EQ(IviSession_Unlock(vi, nullptr), kInvalid);
}

TEST(IviCSharedLock, DisposeWaitsForAnotherThreadsLock)
{
    ViSession vi = 0;
    ASSERT_EQ(IviSession_New(&vi), VI_SUCCESS);
    std::atomic<bool> holding{false}, released{false};
    std::thread holder([&] {
        IviSession_Lock(vi, nullptr);
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Set before Unlock, so a Dispose that really waited must find it true.
        released = true;
        IviSession_Unlock(vi, nullptr);
    });
    while (!holding) std::this_thread::yield();
    EXPECT_EQ(IviSession_Dispose(vi), VI_SUCCESS);
    EXPECT_TRUE(released) << "disposed while another thread held the lock";
    holder.join();
}

TEST(IviCSharedHandles, ManyThreadsMakeDistinctHandles)
{
    constexpr int kThreads = 8, kEach = 50;
    // Each thread writes only its own row, and the rows are read after the joins, so no lock is
    // needed.
    ViSession made[kThreads][kEach] = {};
    std::thread threads[kThreads];
    for (int t = 0; t < kThreads; ++t)
        threads[t] = std::thread([&, t] { for (auto& vi : made[t]) IviSession_New(&vi); });
    for (auto& t : threads) t.join();
    std::set<ViSession> seen;
    for (auto& row : made) for (ViSession vi : row) { EXPECT_NE(vi, 0u); seen.insert(vi); IviSession_Dispose(vi); }
    // The set drops duplicates, so 8 * 50 = 400 entries mean that no handle was given out twice.
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kEach));
}

} // namespace
} // namespace zk::test::ivicshared_session_table
