// The driver's one error idiom. Internal functions return HRESULT and propagate it with the
// RETURN_IF_FAILED family; helpers that cannot return a status (allocation, misuse) throw
// HrException, and every COM method or C export ends in CATCH_RETURN so no exception escapes.
#pragma once
#include <windows.h>
#include <new>
#include <type_traits>

namespace zk {

// An exception that carries the HRESULT its thrower wants the caller to see.
class HrException {
public:
    explicit HrException(HRESULT hr) noexcept : hr_(hr) {}
    [[nodiscard]] HRESULT hr() const noexcept { return hr_; }
private:
    HRESULT hr_;
};

[[noreturn]] inline void ThrowHr(HRESULT hr) { throw HrException(hr); }

inline void ThrowIfFailed(HRESULT hr) { if (FAILED(hr)) ThrowHr(hr); }

// Compile-time guard so the macros accept an HRESULT and nothing that merely converts to one.
template <typename T>
[[nodiscard]] constexpr HRESULT VerifyHr(T hr) noexcept
{
    static_assert(std::is_same_v<T, HRESULT>, "expected an HRESULT");
    return hr;
}

// Turns the exception in flight into an HRESULT; for use inside a catch(...) block only.
[[nodiscard]] inline HRESULT HrFromCaughtException() noexcept
{
    try {
        throw;
    } catch (const HrException& e) {
        return e.hr();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

} // namespace zk

// Each evaluates its argument once.
#define RETURN_IF_FAILED(expr)                                         \
    do {                                                               \
        const HRESULT zk_hr_ = ::zk::VerifyHr(expr);                   \
        if (FAILED(zk_hr_)) return zk_hr_;                             \
    } while (0)

// The same for failures that are part of normal operation (nothing to note about them).
#define RETURN_IF_FAILED_EXPECTED(expr) RETURN_IF_FAILED(expr)

#define RETURN_HR_IF(hr, cond)                                         \
    do {                                                               \
        if (cond) return ::zk::VerifyHr(hr);                           \
    } while (0)

#define RETURN_HR_IF_NULL(hr, ptr) RETURN_HR_IF(hr, (ptr) == nullptr)

#define RETURN_IF_NULL_ALLOC(ptr) RETURN_HR_IF(E_OUTOFMEMORY, (ptr) == nullptr)

#define THROW_IF_FAILED(expr) ::zk::ThrowIfFailed(::zk::VerifyHr(expr))

// Ends a function body at a COM or C boundary: try { ... } CATCH_RETURN()
#define CATCH_RETURN()                                                 \
    catch (...) { return ::zk::HrFromCaughtException(); }
