// The generic road of the instrument functions: each exported function of the table is one call
//   Export<&Interface::member>(Vi, mode, argument objects...)
// with one argument object per parameter of the member, made from the C parameters (the generator
// picks each object's kind from the C types). Export runs the road of ivic/road.h: the VI_NULL tests
// of the pointers in parameter order (inputs and results alike; a string result's buffer may be null,
// to ask its size), the count checks, the interface or the selected phases
// (the mode), the member called with each object's COM value, the status, and the results copied
// back when it is not negative. An argument object that does not fit the member's parameter type
// does not compile, so a row naming the wrong member or the wrong C types shows in the build.
#pragma once
#include "ivic/conversions.h"
#include "ivic/road.h"
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zk::ivic {

// Modes: the session's driver object; every phase the selector names, in order; the first one.
struct OnDriver {};
struct OnEachPhase { const char* channelName; };
struct OnFirstPhase { const char* channelName; };

// The COM type a C scalar travels as.
template <typename C> struct ComOf;
template <> struct ComOf<ViInt16> { using type = SHORT; };
template <> struct ComOf<ViInt32> { using type = LONG; };
template <> struct ComOf<ViInt64> { using type = LONGLONG; };
template <> struct ComOf<ViReal32> { using type = FLOAT; };
template <> struct ComOf<ViReal64> { using type = DOUBLE; };
template <> struct ComOf<ViBoolean> { using type = VARIANT_BOOL; };

template <typename C> auto ToCom(C value) { return static_cast<typename ComOf<C>::type>(value); }
inline VARIANT_BOOL ToCom(ViBoolean value) { return ToVariantBool(value); }
template <typename C, typename Com> C FromCom(Com value) { return static_cast<C>(value); }
template <> inline ViBoolean FromCom<ViBoolean, VARIANT_BOOL>(VARIANT_BOOL value) { return FromVariantBool(value); }

// An argument object has Get<COM type>() and, when it has them, Null(vi) (its pointers' VI_NULL
// tests), Count(vi) (its count's check) and Copy(vi) (its result copied back).

// A scalar passed in; an enumeration travels as ViInt32, unchanged and unchecked.
template <typename C>
struct In {
    C value;
    template <typename Com>
    Com Get()
    {
        static_assert(std::is_same_v<Com, typename ComOf<C>::type> || (std::is_enum_v<Com> && std::is_same_v<C, ViInt32>),
                      "the C parameter's type does not fit the member's");
        return static_cast<Com>(ToCom(value));
    }
};

// Text passed in as a BSTR, made anew at each call of the member (once per phase when fanning out)
// and freed at the next or at the end. Without a name a null text goes in as a null BSTR.
struct StringIn {
    const char* text;
    const char* name;
    UniqueBstr bstr{};
    ViStatus Null(ViSession vi) const { return text || !name ? VI_SUCCESS : NullParameter(vi, name); }
    template <typename Com>
    Com Get()
    {
        static_assert(std::is_same_v<Com, BSTR>, "the member does not take text here");
        bstr = IviCStringToBstr(text);
        return bstr.get();
    }
};

// A scalar result: the member writes the adapter's own variable (an in/out argument starts at 0,
// whatever the caller's variable held), copied to the caller when the status is not negative.
template <typename C>
struct Out {
    C* pointer;
    const char* name;
    typename ComOf<C>::type value{};
    ViStatus Null(ViSession vi) const { return pointer ? VI_SUCCESS : NullParameter(vi, name); }
    template <typename Com>
    Com Get()
    {
        static_assert(std::is_same_v<Com, decltype(&value)>, "the C result's type does not fit the member's");
        return &value;
    }
    ViStatus Copy(ViSession)
    {
        *pointer = FromCom<C>(value);
        return VI_SUCCESS;
    }
};

// A string result under the IVI-C buffer rule.
struct StringResult {
    ViInt32 size;
    ViChar* buffer;
    UniqueBstr value{};
    template <typename Com>
    Com Get()
    {
        static_assert(std::is_same_v<Com, BSTR*>, "the member returns no text here");
        return value.put();
    }
    ViStatus Copy(ViSession) { return CopyBstrToBuffer(value.get(), buffer, size); }
};

// An array result (size, elements, actual size); the member's in/out array starts null.
template <typename C>
struct ArrayResult {
    ViInt32 size;
    C* array;
    ViInt32* actualSize;
    const char* sizeName;
    const char* arrayName;
    const char* actualName;
    UniqueSafeArray value{};
    ViStatus Null(ViSession vi) const
    {
        if (!array) return NullParameter(vi, arrayName);
        return actualSize ? VI_SUCCESS : NullParameter(vi, actualName);
    }
    ViStatus Count(ViSession vi) const { return CheckCount(vi, size, sizeName); }
    template <typename Com>
    Com Get()
    {
        static_assert(std::is_same_v<Com, SAFEARRAY**>, "the member returns no array here");
        return value.put();
    }
    ViStatus Copy(ViSession vi)
    {
        if constexpr (std::is_same_v<C, ViReal64>) return SafeArrayToReal64Array(vi, value.get(), size, array, actualSize, sizeName);
        else if constexpr (std::is_same_v<C, ViReal32>) return SafeArrayToReal32Array(vi, value.get(), size, array, actualSize, sizeName);
        else if constexpr (std::is_same_v<C, ViInt16>) return SafeArrayToInt16Array(vi, value.get(), size, array, actualSize, sizeName);
        else return SafeArrayToBooleanArray(vi, value.get(), size, array, actualSize, sizeName);
    }
};

// An input array (count, elements): one SAFEARRAY of count elements, made before the first call.
template <typename C>
struct ArrayInput {
    ViInt32 count;
    const C* array;
    const char* countName;
    const char* arrayName;
    UniqueSafeArray value{};
    SAFEARRAY* passed = nullptr;  // what the member's in pointer points at
    bool made = false;
    ViStatus Null(ViSession vi) const { return array ? VI_SUCCESS : NullParameter(vi, arrayName); }
    ViStatus Count(ViSession vi) const { return CheckCount(vi, count, countName); }
    template <typename Com>
    Com Get()
    {
        static_assert(std::is_same_v<Com, SAFEARRAY**>, "the member takes no array here");
        if (!made) {
            if constexpr (std::is_same_v<C, ViBoolean>) value = BooleanArrayToSafeArray(array, count);
            else value = Real64ArrayToSafeArray(array, count);
            made = true;
        }
        passed = value.get();
        return &passed;
    }
};

// viWrite's bytes (buffer, count).
struct ByteInput {
    const ViByte* buffer;
    ViInt32 count;
    const char* countName;
    const char* bufferName;
    UniqueSafeArray value{};
    SAFEARRAY* passed = nullptr;
    ViStatus Null(ViSession vi) const { return buffer ? VI_SUCCESS : NullParameter(vi, bufferName); }
    ViStatus Count(ViSession vi) const { return CheckCount(vi, count, countName); }
    template <typename Com>
    Com Get()
    {
        static_assert(std::is_same_v<Com, SAFEARRAY**>, "the member takes no bytes here");
        if (!value) value = ByteArrayToSafeArray(buffer, count);
        passed = value.get();
        return &passed;
    }
};

// viRead's bytes (count, buffer, received count): at most count bytes copied and their number
// stored; a reply longer than count returns its full length, as a cut array does.
struct ByteResult {
    ViInt32 count;
    ViByte* buffer;
    ViInt64* returnCount;
    const char* countName;
    const char* bufferName;
    const char* returnName;
    UniqueSafeArray value{};
    ViStatus Null(ViSession vi) const
    {
        if (!buffer) return NullParameter(vi, bufferName);
        return returnCount ? VI_SUCCESS : NullParameter(vi, returnName);
    }
    ViStatus Count(ViSession vi) const { return CheckCount(vi, count, countName); }
    template <typename Com>
    Com Get()
    {
        static_assert(std::is_same_v<Com, SAFEARRAY**>, "the member returns no bytes here");
        return value.put();
    }
    ViStatus Copy(ViSession) { return SafeArrayToByteBuffer(value.get(), count, buffer, returnCount); }
};

namespace detail {

template <typename M> struct MemberOf;
template <typename I, typename... A>
struct MemberOf<HRESULT (STDMETHODCALLTYPE I::*)(A...)> {
    using Interface = I;
    using Parameters = std::tuple<A...>;
};

template <auto Member, typename I, typename... Args, size_t... K>
[[nodiscard]] HRESULT Invoke(I* target, std::index_sequence<K...>, Args&... args)
{
    using Parameters = typename MemberOf<decltype(Member)>::Parameters;
    return (target->*Member)(args.template Get<std::tuple_element_t<K, Parameters>>()...);
}

template <typename A> ViStatus NullOf(const A& a, ViSession vi)
{
    if constexpr (requires { a.Null(vi); }) return a.Null(vi);
    else return VI_SUCCESS;
}
template <typename A> ViStatus CountOf(const A& a, ViSession vi)
{
    if constexpr (requires { a.Count(vi); }) return a.Count(vi);
    else return VI_SUCCESS;
}
template <typename A> constexpr bool kHasResult = requires(A& a, ViSession vi) { a.Copy(vi); };
template <typename A> ViStatus CopyOf(A& a, ViSession vi)
{
    if constexpr (requires { a.Copy(vi); }) return a.Copy(vi);
    else return VI_SUCCESS;
}

// The first non-zero of the statuses, each computed in order until one is.
template <typename... F>
ViStatus FirstNonZero(F... steps)
{
    ViStatus status = VI_SUCCESS;
    ((status = status ? status : steps()), ...);
    return status;
}

} // namespace detail

template <auto Member, typename Mode, typename... Args>
ViStatus Export(ViSession vi, Mode mode, Args... args) noexcept
{
    using I = typename detail::MemberOf<decltype(Member)>::Interface;
    static_assert(sizeof...(Args) == std::tuple_size_v<typename detail::MemberOf<decltype(Member)>::Parameters>,
                  "the C parameters do not make one argument per parameter of the member");
    return CallGuarded(vi, [&]() -> ViStatus {
        if (const ViStatus status = detail::FirstNonZero([&] { return detail::NullOf(args, vi); }...)) return status;
        if (const ViStatus status = detail::FirstNonZero([&] { return detail::CountOf(args, vi); }...)) return status;
        const auto call = [&](I* target) { return detail::Invoke<Member>(target, std::index_sequence_for<Args...>{}, args...); };
        // Every result is copied; the first non-zero copy status is the function's.
        const auto copy = [&] {
            ViStatus first = VI_SUCCESS;
            ((first = CombineStatus(first, detail::CopyOf(args, vi))), ...);
            return first;
        };
        if constexpr (std::is_same_v<Mode, OnDriver>) {
            return CallOnDriver<I>(vi, call, copy);
        } else if constexpr (std::is_same_v<Mode, OnEachPhase>) {
            static_assert((!detail::kHasResult<Args> && ...),
                          "a fan-out function returns no results");
            return CallOnPhases<I>(vi, mode.channelName, call);
        } else {
            return CallOnFirstPhase<I>(vi, mode.channelName, call, copy);
        }
    });
}

} // namespace zk::ivic
