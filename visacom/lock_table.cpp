#include "visacom/lock_table.h"
#include "visacom/visa_status.h"
#include <chrono>
#include <condition_variable>
#include <atomic>
#include <map>
#include <mutex>

namespace zk::visa {

namespace {

struct ResourceLocks {
    const void* exclusiveOwner = nullptr;
    int exclusiveDepth = 0;
    std::string sharedKey;
    std::map<const void*, int> sharedDepth;  // session -> nesting depth
};

std::mutex g_mutex;
std::condition_variable g_changed;
std::map<std::string, ResourceLocks> g_locks;  // keyed by the canonical resource name
unsigned g_keySerial = 0;
// Locks held over every resource, nested ones counted each. Changed under g_mutex; read without it by
// the check that every read and write makes, which then finds nothing to look up while no session
// holds a lock (the usual case): no mutex and no search of the table per message.
std::atomic<long> g_held{0};

} // namespace

LockTable& LockTable::Instance()
{
    static LockTable table;
    return table;
}

HRESULT LockTable::Lock(const std::string& resource, const void* session, int mode, DWORD timeout,
                        const std::string& requestedKey, std::string* accessKey)
{
    if (mode != 1 && mode != 2) return Fail(kErrorInvLockType, kNoInterface, "Lock type %d is neither exclusive (1) nor shared (2).", mode);
    std::unique_lock guard(g_mutex);
    ResourceLocks& r = g_locks[resource];
    const std::string& key = requestedKey;
    // Caller holds g_mutex. A shared lock joins the holders that present their key; a session that
    // already shares may leave the key out.
    auto free = [&] {
        if (r.exclusiveOwner && r.exclusiveOwner != session) return false;
        if (mode == 1) {
            for (const auto& [owner, depth] : r.sharedDepth)
                if (owner != session) return false;
            return true;
        }
        if (r.sharedDepth.empty()) return true;
        if (key.empty()) return r.sharedDepth.count(session) != 0;
        return key == r.sharedKey;
    };
    bool ok = timeout == 0xFFFFFFFF ? (g_changed.wait(guard, free), true)
                                    : g_changed.wait_for(guard, std::chrono::milliseconds(timeout), free);
    if (!ok) return Fail(kErrorRsrcLocked, kNoInterface, "%s is locked by another session.", resource.c_str());
    if (mode == 1) {
        r.exclusiveOwner = session;
        ++r.exclusiveDepth;
        ++g_held;
        accessKey->clear();
        return S_OK;
    }
    if (r.sharedDepth.empty()) r.sharedKey = key.empty() ? "ZkLock" + std::to_string(++g_keySerial) : key;
    ++r.sharedDepth[session];
    ++g_held;
    *accessKey = r.sharedKey;
    return S_OK;
}

HRESULT LockTable::Unlock(const std::string& resource, const void* session)
{
    std::lock_guard guard(g_mutex);
    ResourceLocks& r = g_locks[resource];
    if (r.exclusiveOwner == session) {
        if (--r.exclusiveDepth == 0) r.exclusiveOwner = nullptr;
    } else if (auto it = r.sharedDepth.find(session); it != r.sharedDepth.end()) {
        if (--it->second == 0) r.sharedDepth.erase(it);
        if (r.sharedDepth.empty()) r.sharedKey.clear();
    } else {
        return Fail(kErrorSessionNotLocked, kNoInterface, "The session holds no lock on %s.", resource.c_str());
    }
    --g_held;
    g_changed.notify_all();
    return S_OK;
}

void LockTable::ReleaseAll(const std::string& resource, const void* session)
{
    std::lock_guard guard(g_mutex);
    ResourceLocks& r = g_locks[resource];
    if (r.exclusiveOwner == session) {
        g_held -= r.exclusiveDepth;
        r.exclusiveOwner = nullptr;
        r.exclusiveDepth = 0;
    }
    if (auto it = r.sharedDepth.find(session); it != r.sharedDepth.end()) {
        g_held -= it->second;
        r.sharedDepth.erase(it);
    }
    if (r.sharedDepth.empty()) r.sharedKey.clear();
    g_changed.notify_all();
}

bool LockTable::IsLockedAgainst(const std::string& resource, const void* session)
{
    if (g_held.load(std::memory_order_acquire) == 0) return false;
    std::lock_guard guard(g_mutex);
    auto it = g_locks.find(resource);
    if (it == g_locks.end()) return false;
    const ResourceLocks& r = it->second;
    if (r.exclusiveOwner) return r.exclusiveOwner != session;
    return !r.sharedDepth.empty() && !r.sharedDepth.count(session);
}

int LockTable::State(const std::string& resource)
{
    std::lock_guard guard(g_mutex);
    auto it = g_locks.find(resource);
    if (it == g_locks.end()) return 0;
    return it->second.exclusiveOwner ? 1 : it->second.sharedDepth.empty() ? 0 : 2;
}

} // namespace zk::visa
