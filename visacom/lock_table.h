// Resource locks between the sessions of this process. VISA's rules: an exclusive lock belongs to
// one session and nests; a shared lock belongs to every session that presents the same access key;
// a session may hold both. Another session's I/O on a locked resource is refused.
#pragma once
#include <windows.h>
#include <string>

namespace zk::visa {

class LockTable {
public:
    static LockTable& Instance();

    // mode 1 exclusive, 2 shared. requestedKey applies to shared locks (empty: a new key is made).
    // Waits up to timeout ms for a conflicting lock to go; kErrorRsrcLocked when it stays.
    [[nodiscard]] HRESULT Lock(const std::string& resource, const void* session, int mode, DWORD timeout,
                               const std::string& requestedKey, std::string* accessKey);
    // Drops one level of the session's exclusive lock, else of its shared lock.
    [[nodiscard]] HRESULT Unlock(const std::string& resource, const void* session);
    // Drops every lock the session holds (on Close).
    void ReleaseAll(const std::string& resource, const void* session);
    // Whether another session's lock keeps this one from I/O right now.
    bool IsLockedAgainst(const std::string& resource, const void* session);
    // 0 unlocked, 1 exclusive, 2 shared: the strongest lock on the resource.
    int State(const std::string& resource);
};

} // namespace zk::visa
