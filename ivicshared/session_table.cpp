// IviCShared.dll: the session functions of the IVI C Shared Components, our own stand-in.
//
// Implementation details: one table maps handles to sessions under one mutex, held only for a look-up
// or a change of the table. A session is shared (shared_ptr), so a thread that found it keeps it alive
// while it waits for its lock or reads its record, even when another thread disposes of it then. Each
// session has a recursive lock of its own (owner thread and depth, under the session's mutex, with a
// condition for waiters): IviSession_Dispose waits until no other thread holds it, marks the session
// disposed and wakes every waiter, which then fails with the invalid-handle status instead of taking
// a lock that nobody would release. Handle 0 is never a session; its error record is the calling
// thread's own.
#include "ivicshared/IviCShared.h"
#include "ivicshared/buffer_rule.h"
#include <windows.h>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

namespace {

constexpr ViStatus kInvalidHandle = IVICSHARED_ERROR_INVALID_SESSION_HANDLE;
constexpr ViStatus kNullPointer = static_cast<ViStatus>(0xBFFA0058);
constexpr ViStatus kOutOfMemory = static_cast<ViStatus>(0xBFFA0056);
// Unlock by a thread that does not hold the lock.
constexpr ViStatus kLockNotHeld = static_cast<ViStatus>(0xBFFA0000);

struct ErrorRecord {
    ViStatus code = 0;
    std::string text;
};

struct Session {
    std::mutex mutex;
    std::condition_variable released;
    DWORD owner = 0;       // thread id of the lock's holder while depth > 0
    unsigned depth = 0;
    bool disposed = false;
    ViAddr data = nullptr;
    ErrorRecord error;
};

std::mutex g_tableMutex;
std::unordered_map<ViSession, std::shared_ptr<Session>>& Table()
{
    static std::unordered_map<ViSession, std::shared_ptr<Session>> table;
    return table;
}
ViSession g_nextHandle = 1;

thread_local ErrorRecord t_threadRecord;

std::shared_ptr<Session> Find(ViSession vi)
{
    if (vi == 0) return nullptr;
    std::lock_guard guard(g_tableMutex);
    const auto it = Table().find(vi);
    return it == Table().end() ? nullptr : it->second;
}

// Runs fn(record) on Vi's error record (the thread's for handle 0) under the session's mutex.
template <typename Fn>
ViStatus WithRecord(ViSession vi, Fn fn)
{
    if (vi == 0) return fn(t_threadRecord);
    const auto session = Find(vi);
    if (!session) return kInvalidHandle;
    std::lock_guard guard(session->mutex);
    if (session->disposed) return kInvalidHandle;
    return fn(session->error);
}

} // namespace

extern "C" {

ViStatus _VI_FUNC IviSession_New(ViSession* Vi)
{
    if (!Vi) return kNullPointer;
    *Vi = 0;
    try {
        auto session = std::make_shared<Session>();
        std::lock_guard guard(g_tableMutex);
        auto& table = Table();
        // Handles are not reused while in use; 0 is skipped when the counter wraps.
        while (g_nextHandle == 0 || table.count(g_nextHandle)) ++g_nextHandle;
        const ViSession handle = g_nextHandle++;
        table.emplace(handle, std::move(session));
        *Vi = handle;
        return VI_SUCCESS;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

ViStatus _VI_FUNC IviSession_Dispose(ViSession Vi)
{
    const auto session = Find(Vi);
    if (!session) return kInvalidHandle;
    const DWORD me = GetCurrentThreadId();
    {
        std::unique_lock lock(session->mutex);
        session->released.wait(lock, [&] { return session->disposed || session->depth == 0 || session->owner == me; });
        if (session->disposed) return kInvalidHandle;
        session->disposed = true;
        session->depth = 0;
        session->owner = 0;
    }
    session->released.notify_all();
    std::lock_guard guard(g_tableMutex);
    Table().erase(Vi);
    return VI_SUCCESS;
}

ViStatus _VI_FUNC IviSession_SetDataPtr(ViSession Vi, ViAddr DataPtr)
{
    const auto session = Find(Vi);
    if (!session) return kInvalidHandle;
    std::lock_guard guard(session->mutex);
    if (session->disposed) return kInvalidHandle;
    session->data = DataPtr;
    return VI_SUCCESS;
}

ViStatus _VI_FUNC IviSession_GetDataPtr(ViSession Vi, ViAddr* DataPtr)
{
    if (!DataPtr) return kNullPointer;
    *DataPtr = nullptr;
    const auto session = Find(Vi);
    if (!session) return kInvalidHandle;
    std::lock_guard guard(session->mutex);
    if (session->disposed) return kInvalidHandle;
    *DataPtr = session->data;
    return VI_SUCCESS;
}

// CallerHasLock, when given, says whether the caller holds the lock already: a Lock with it true and
// an Unlock with it false change nothing, so a caller can pair them freely.
ViStatus _VI_FUNC IviSession_Lock(ViSession Vi, ViBoolean* CallerHasLock)
{
    if (CallerHasLock && *CallerHasLock) return VI_SUCCESS;
    const auto session = Find(Vi);
    if (!session) return kInvalidHandle;
    const DWORD me = GetCurrentThreadId();
    std::unique_lock lock(session->mutex);
    session->released.wait(lock, [&] { return session->disposed || session->depth == 0 || session->owner == me; });
    if (session->disposed) return kInvalidHandle;
    session->owner = me;
    ++session->depth;
    if (CallerHasLock) *CallerHasLock = VI_TRUE;
    return VI_SUCCESS;
}

ViStatus _VI_FUNC IviSession_Unlock(ViSession Vi, ViBoolean* CallerHasLock)
{
    if (CallerHasLock && !*CallerHasLock) return VI_SUCCESS;
    const auto session = Find(Vi);
    if (!session) return kInvalidHandle;
    {
        std::lock_guard guard(session->mutex);
        if (session->disposed) return kInvalidHandle;
        if (session->depth == 0 || session->owner != GetCurrentThreadId()) return kLockNotHeld;
        if (--session->depth == 0) session->owner = 0;
    }
    session->released.notify_all();
    if (CallerHasLock) *CallerHasLock = VI_FALSE;
    return VI_SUCCESS;
}

ViStatus _VI_FUNC IviSession_SetError(ViSession Vi, ViStatus ErrorCode, ViConstString ErrorDescription)
{
    try {
        std::string text = ErrorDescription ? ErrorDescription : "";
        return WithRecord(Vi, [&](ErrorRecord& record) {
            record.code = ErrorCode;
            record.text.swap(text);
            return VI_SUCCESS;
        });
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

// Reads the record without clearing it; the description follows the IVI-C buffer rule.
ViStatus _VI_FUNC IviSession_GetError(ViSession Vi, ViInt32 BufferSize, ViStatus* ErrorCode, ViChar ErrorDescription[])
{
    return WithRecord(Vi, [&](ErrorRecord& record) {
        if (ErrorCode) *ErrorCode = record.code;
        return zk::ivic::CopyTextToBuffer(record.text, ErrorDescription, BufferSize);
    });
}

ViStatus _VI_FUNC IviSession_ClearError(ViSession Vi)
{
    return WithRecord(Vi, [](ErrorRecord& record) {
        record.code = 0;
        record.text.clear();
        return VI_SUCCESS;
    });
}

} // extern "C"
