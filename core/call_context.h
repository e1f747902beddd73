// Member descriptors and the driver's call-context stack.
//
// A descriptor is data: ZK_CALL(IZelkorACPwrOutputVoltage, get_ACLevel) builds, at compile time, the
// interface id, the interface name, the member name as declared and the full name
// "IZelkorACPwrOutputVoltage.ACLevel" (a leading "get_" or "put_", exactly so written, is dropped),
// so a getter and its setter share the cache key and the enum converters.
#pragma once
#include "base/hresult.h"
#include "base/lock.h"
#include "contracts/services.h"
#include <atomic>
#include <cstddef>
#include <string_view>
#include <vector>

namespace zk {

template <size_t N>
struct Literal {
    char text[N];
    constexpr Literal(const char (&s)[N]) noexcept
    {
        for (size_t i = 0; i < N; ++i) text[i] = s[i];
    }
};

constexpr bool HasPropertyPrefix(std::string_view member) noexcept
{
    return member.size() >= 4 && (member.substr(0, 4) == "get_" || member.substr(0, 4) == "put_");
}

template <Literal Interface, Literal Member>
struct FullNameStorage {
    static constexpr size_t kSkip = HasPropertyPrefix(Member.text) ? 4 : 0;
    static constexpr size_t kLength = sizeof(Interface.text) - 1 + 1 + sizeof(Member.text) - 1 - kSkip;
    struct Text {
        char chars[kLength + 1];
    };
    static constexpr Text Build() noexcept
    {
        Text t{};
        size_t n = 0;
        for (size_t i = 0; i + 1 < sizeof(Interface.text); ++i) t.chars[n++] = Interface.text[i];
        t.chars[n++] = '.';
        for (size_t i = kSkip; i + 1 < sizeof(Member.text); ++i) t.chars[n++] = Member.text[i];
        t.chars[n] = '\0';
        return t;
    }
    static constexpr Text value = Build();
};

// The full name of a member as the cache and the converters key it, built at run time (for tests and
// for names that do not come from a descriptor).
inline CStrA MakeFullName(std::string_view interfaceName, std::string_view memberName)
{
    CStrA full(interfaceName);
    full += '.';
    full += HasPropertyPrefix(memberName) ? memberName.substr(4) : memberName;
    return full;
}

} // namespace zk

#define ZK_CALL(iface, member)                                                                     \
    ::zk::CallContextEntry{&IID_##iface, #iface, #member, ::zk::FullNameStorage<#iface, #member>::value.chars}

namespace zk {

// The driver's stack of running members, innermost last. Only one thread changes it at a time (every
// call on a driver's tree holds the driver's lock), and a reader on another thread (none today) must
// never see it half changed. The first kInline levels take no lock for that: a level's entry is
// stored before the depth that shows it is published, and each entry is one pointer read whole.
// Deeper levels, which no member nests to, wait in a list under the list's own lock.
class CallContextList {
public:
    void Push(const CallContextEntry* entry)
    {
        const size_t depth = depth_.load(std::memory_order_relaxed);
        if (depth < kInline) {
            inline_[depth].store(entry, std::memory_order_relaxed);
        } else {
            ScopedLock lock(cs_);
            deeper_.push_back(entry);
        }
        depth_.store(depth + 1, std::memory_order_release);
    }
    void Pop()
    {
        const size_t depth = depth_.load(std::memory_order_relaxed);
        if (depth == 0) ThrowHr(E_FAIL);
        if (depth > kInline) {
            ScopedLock lock(cs_);
            deeper_.pop_back();
        }
        depth_.store(depth - 1, std::memory_order_release);
    }
    const CallContextEntry& Head()
    {
        const size_t depth = depth_.load(std::memory_order_acquire);
        if (depth == 0) ThrowHr(E_FAIL);
        if (depth <= kInline) return *inline_[depth - 1].load(std::memory_order_relaxed);
        ScopedLock lock(cs_);
        const size_t now = depth_.load(std::memory_order_acquire);
        if (now == 0) ThrowHr(E_FAIL);
        return now <= kInline ? *inline_[now - 1].load(std::memory_order_relaxed) : *deeper_[now - 1 - kInline];
    }
    size_t Depth() { return depth_.load(std::memory_order_acquire); }

private:
    static constexpr size_t kInline = 16;
    std::atomic<const CallContextEntry*> inline_[kInline] = {};
    std::atomic<size_t> depth_{0};
    CriticalSection cs_;
    std::vector<const CallContextEntry*> deeper_;
};

// Pops the call context on every way out of a member body.
class [[nodiscard]] CallContextGuard {
public:
    CallContextGuard(CallContextList& list, const CallContextEntry& entry) : list_(list)
    {
        list_.Push(&entry);
    }
    ~CallContextGuard()
    {
        try {
            list_.Pop();
        } catch (...) {
            // Every push is paired with this pop; an empty list cannot happen here.
        }
    }
    CallContextGuard(const CallContextGuard&) = delete;
    CallContextGuard& operator=(const CallContextGuard&) = delete;

private:
    CallContextList& list_;
};

} // namespace zk
