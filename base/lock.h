// A recursive lock over a Win32 critical section and its scoped guard. Locks are taken only in
// public wrappers; helpers that run under a lock say "caller holds the lock".
#pragma once
#include <windows.h>

namespace zk {

class CriticalSection {
public:
    CriticalSection() noexcept { InitializeCriticalSection(&cs_); }
    ~CriticalSection() { DeleteCriticalSection(&cs_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Lock() noexcept { EnterCriticalSection(&cs_); }
    void Unlock() noexcept { LeaveCriticalSection(&cs_); }
    bool TryLock() noexcept { return TryEnterCriticalSection(&cs_) != FALSE; }

private:
    CRITICAL_SECTION cs_;
};

class [[nodiscard]] ScopedLock {
public:
    explicit ScopedLock(CriticalSection& cs) noexcept : cs_(cs) { cs_.Lock(); }
    ~ScopedLock() { cs_.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CriticalSection& cs_;
};

} // namespace zk
