// CStrA: the driver's reference-counted 8-bit string. Copies share one buffer; a change to a shared
// buffer copies it first, so the tables can hand out strings without copying the text. The text is
// always NUL-terminated and may hold embedded NULs (instrument data does). Allocation failure
// throws HrException(E_OUTOFMEMORY).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zk {

class CStrA {
public:
    CStrA() noexcept = default;
    CStrA(const char* text);  // null reads as empty
    CStrA(const char* text, size_t length);
    CStrA(std::string_view text) : CStrA(text.data(), text.size()) {}
    CStrA(const CStrA& other) noexcept;
    CStrA(CStrA&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }
    ~CStrA()
    {
        if (rep_) Release();
    }
    CStrA& operator=(const CStrA& other) noexcept;
    CStrA& operator=(CStrA&& other) noexcept;
    CStrA& operator=(std::string_view text) { return *this = CStrA(text); }
    CStrA& operator=(const char* text) { return *this = CStrA(text); }

    const char* c_str() const noexcept { return rep_ ? rep_->data : ""; }
    size_t size() const noexcept { return rep_ ? rep_->length : 0; }
    size_t length() const noexcept { return size(); }
    bool empty() const noexcept { return size() == 0; }
    std::string_view view() const noexcept { return {c_str(), size()}; }
    operator std::string_view() const noexcept { return view(); }
    char operator[](size_t i) const noexcept { return c_str()[i]; }

    // Text that fits a private buffer is copied in place (the command step appends a few pieces to
    // a kept string on every member call); anything else goes the long way.
    CStrA& Append(const char* text, size_t length)
    {
        if (rep_ && length <= rep_->capacity - rep_->length && rep_->refs.load(std::memory_order_acquire) == 1) {
            // The text may lie in this very buffer, but only before its end, where nothing is written.
            char* end = rep_->data + rep_->length;
            for (size_t i = 0; i < length; ++i) end[i] = text[i];
            rep_->length += length;
            end[length] = '\0';
            return *this;
        }
        return AppendGrowing(text, length);
    }
    CStrA& operator+=(std::string_view text) { return Append(text.data(), text.size()); }
    CStrA& operator+=(char c) { return Append(&c, 1); }
    void Clear() noexcept { Release(); }
    // Empty, keeping the buffer when it is private, so text written again reuses it; a buffer shared
    // with copies is let go instead and the copies keep their text.
    void ClearKeepingBuffer() noexcept
    {
        if (rep_ && rep_->refs.load(std::memory_order_acquire) == 1) {
            rep_->length = 0;
            rep_->data[0] = '\0';
            return;
        }
        Clear();
    }
    void Truncate(size_t length);    // keeps the first length bytes
    // Zeroes the text and empties the string, in this string and in every copy that shares its buffer,
    // which stays for reuse: for text that nothing may keep once it has been used (a secret).
    void Wipe() noexcept;
    // Makes the buffer private with room for capacity bytes.
    void Reserve(size_t capacity)
    {
        if (rep_ && rep_->capacity >= capacity && rep_->refs.load(std::memory_order_acquire) == 1) return;
        MakeUnique(capacity);
    }
    // A private, writable buffer of exactly length bytes (contents kept up to the old length).
    char* GetBufferSetLength(size_t length);

    bool SharesBufferWith(const CStrA& other) const noexcept { return rep_ && rep_ == other.rep_; }

    friend bool operator==(const CStrA& a, const CStrA& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const CStrA& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const CStrA& a, const char* b) noexcept { return a.view() == std::string_view(b ? b : ""); }
    friend CStrA operator+(const CStrA& a, std::string_view b) { CStrA r(a); r += b; return r; }

private:
    struct Rep {
        std::atomic<long> refs;
        size_t length;
        size_t capacity;
        char data[1];
    };
    static Rep* Allocate(size_t capacity);
    void Release() noexcept;
    CStrA& AppendGrowing(const char* text, size_t length);
    void MakeUnique(size_t capacity);

    Rep* rep_ = nullptr;
};

// The exact hash of the model and map keys: h = 33*h + c over the bytes as signed chars, in unsigned
// 32-bit arithmetic from 0.
inline uint32_t HashExact(std::string_view s) noexcept
{
    uint32_t h = 0;
    for (char c : s)
        h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return h;
}

// The same over ASCII-lower-cased bytes, for keys compared without case.
inline uint32_t HashNoCase(std::string_view s) noexcept
{
    uint32_t h = 0;
    for (char c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    }
    return h;
}

// Whether two texts of the same length hold the same bytes, eight at a time. The hot paths' caches
// confirm a kept name with it: the C runtime's memcmp under wine goes byte by byte.
inline bool SameBytes(const char* a, const char* b, size_t n) noexcept
{
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        uint64_t x, y;
        __builtin_memcpy(&x, a, 8);
        __builtin_memcpy(&y, b, 8);
        if (x != y) return false;
    }
    for (; n; ++a, ++b, --n)
        if (*a != *b) return false;
    return true;
}

// ASCII case-insensitive comparison; the locale plays no part.
bool EqualsNoCase(std::string_view a, std::string_view b) noexcept;

} // namespace zk
