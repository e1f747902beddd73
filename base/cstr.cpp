#include "base/cstr.h"
#include "base/hresult.h"
#include <cstdlib>
#include <cstring>
#include <limits>

namespace zk {

CStrA::Rep* CStrA::Allocate(size_t capacity)
{
    if (capacity > std::numeric_limits<size_t>::max() / 2) ThrowHr(E_OUTOFMEMORY);
    auto* rep = static_cast<Rep*>(std::malloc(offsetof(Rep, data) + capacity + 1));
    if (!rep) ThrowHr(E_OUTOFMEMORY);
    new (&rep->refs) std::atomic<long>(1);
    rep->length = 0;
    rep->capacity = capacity;
    rep->data[0] = '\0';
    return rep;
}

CStrA::CStrA(const char* text) : CStrA(text, text ? std::strlen(text) : 0) {}

CStrA::CStrA(const char* text, size_t length)
{
    if (length == 0) return;
    rep_ = Allocate(length);
    std::memcpy(rep_->data, text, length);
    rep_->data[length] = '\0';
    rep_->length = length;
}

CStrA::CStrA(const CStrA& other) noexcept : rep_(other.rep_)
{
    if (rep_) rep_->refs.fetch_add(1, std::memory_order_relaxed);
}

CStrA& CStrA::operator=(const CStrA& other) noexcept
{
    if (other.rep_) other.rep_->refs.fetch_add(1, std::memory_order_relaxed);
    Release();
    rep_ = other.rep_;
    return *this;
}

CStrA& CStrA::operator=(CStrA&& other) noexcept
{
    if (this != &other) {
        Release();
        rep_ = other.rep_;
        other.rep_ = nullptr;
    }
    return *this;
}

void CStrA::Release() noexcept
{
    if (rep_ && rep_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        rep_->refs.~atomic();
        std::free(rep_);
    }
    rep_ = nullptr;
}

void CStrA::Wipe() noexcept
{
    if (!rep_) return;
    // Stores through a volatile pointer: the compiler may not drop them, whatever becomes of the buffer.
    volatile char* text = rep_->data;
    for (size_t i = 0; i < rep_->length; ++i) text[i] = '\0';
    rep_->length = 0;
}

void CStrA::MakeUnique(size_t capacity)
{
    const size_t length = size();
    if (capacity < length) capacity = length;
    if (rep_ && rep_->refs.load(std::memory_order_acquire) == 1 && rep_->capacity >= capacity) return;
    // Grow geometrically so repeated appends stay linear.
    if (rep_ && capacity > rep_->capacity && capacity < rep_->capacity * 2) capacity = rep_->capacity * 2;
    Rep* fresh = Allocate(capacity);
    if (length) std::memcpy(fresh->data, rep_->data, length);
    fresh->data[length] = '\0';
    fresh->length = length;
    Release();
    rep_ = fresh;
}

CStrA& CStrA::AppendGrowing(const char* text, size_t length)
{
    if (length == 0) return *this;
    const size_t old = size();
    if (length > std::numeric_limits<size_t>::max() / 2 - old) ThrowHr(E_OUTOFMEMORY);
    // text may point into our own buffer: keep that buffer alive across a reallocation.
    CStrA keep;
    if (rep_ && text >= rep_->data && text < rep_->data + rep_->length) keep = *this;
    MakeUnique(old + length);
    std::memmove(rep_->data + old, text, length);
    rep_->length = old + length;
    rep_->data[rep_->length] = '\0';
    return *this;
}

void CStrA::Truncate(size_t length)
{
    if (length >= size()) return;
    if (length == 0) { Release(); return; }
    MakeUnique(size());
    rep_->length = length;
    rep_->data[length] = '\0';
}


char* CStrA::GetBufferSetLength(size_t length)
{
    const size_t keep = size() < length ? size() : length;
    MakeUnique(length);
    if (length > keep) std::memset(rep_->data + keep, 0, length - keep);
    rep_->length = length;
    rep_->data[length] = '\0';
    return rep_->data;
}

bool EqualsNoCase(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

} // namespace zk
