// The attribute callbacks by family: each family is a class template over the row's interface whose
// static member templates, instantiated on the property's get_ or put_ member, are the callbacks the
// map stores (ivic/attribute_map.cpp makes them from the rows of ivic/attributes.table). A callback
// fetches its interface anew, calls the member, turns its HRESULT into a status right after the call
// and converts the value; it keeps nothing. Values pass unchanged: the COM members do every check.
//
// Value conversions: LONG and the enumerations travel as ViInt32, DOUBLE as ViReal64, VARIANT_BOOL as
// ViBoolean (not 0 gives 1, and VARIANT_TRUE going in), BSTR through the thread's ANSI code page and
// the IVI-C buffer rule.
//
// Where the families differ:
//   DriverProperty   the session's driver object; a numeric get tests AttributeValue first and stores
//                    the value when the status is not negative; a string get's status is the buffer
//                    rule's result (a member's warning is replaced by it).
//   PhaseProperty    the selected phases: a get reads the first, a set fans out in selector order and
//                    stops at the first non-zero status; a selector naming no phase is badly formed.
//   OptionFlag       DriverProperty, but the value is stored whenever the member's HRESULT succeeded.
//   StatusFlag       OptionFlag without the null test before the call: a null AttributeValue is seen
//                    after the member ran (its status, else 0x80000000 with no text).
//   OperationString  a string get that keeps the member's warning over the buffer rule's result.
//   IdentityValue    also with Vi 0: a driver object made for the call (not initialized) and released
//                    with it; strings as OperationString.
// The driver prefix is a constant with no session at all (GetDriverPrefix).
#pragma once
#include "ivic/conversions.h"
#include "ivic/road.h"
#include "ivic/selector.h"
#include "ivic/session.h"
#include "ivic/status.h"
#include <type_traits>

namespace zk::ivic::attributes {

// The COM value type of a property member: get_X(Com*) or put_X(Com).
template <typename M> struct Member;
template <typename C, typename Com>
struct Member<HRESULT (STDMETHODCALLTYPE C::*)(Com*)> { using Type = Com; };
template <typename C, typename Com>
struct Member<HRESULT (STDMETHODCALLTYPE C::*)(Com)> { using Type = Com; };
template <auto M> using ComOf = typename Member<decltype(M)>::Type;

// A COM value and its IVI-C value.
template <typename Com, typename = void> struct Value;
template <> struct Value<VARIANT_BOOL> {
    using C = ViBoolean;
    static C ToC(VARIANT_BOOL v) { return FromVariantBool(v); }
    static VARIANT_BOOL ToCom(C v) { return ToVariantBool(v); }
};
template <> struct Value<double> {
    using C = ViReal64;
    static C ToC(double v) { return v; }
    static double ToCom(C v) { return v; }
};
template <> struct Value<LONG> {
    using C = ViInt32;
    static C ToC(LONG v) { return v; }
    static LONG ToCom(C v) { return v; }
};
// Enumerations go either way unchecked: the member refuses a value it does not know.
template <typename E> struct Value<E, std::enable_if_t<std::is_enum_v<E>>> {
    static_assert(sizeof(E) == sizeof(ViInt32), "an enumeration travels as ViInt32");
    using C = ViInt32;
    static C ToC(E v) { return static_cast<C>(v); }
    static E ToCom(C v) { return static_cast<E>(v); }
};
template <> struct Value<BSTR> {
    using C = ViChar;  // strings have callbacks of their own
};
template <auto M> using CValue = typename Value<ComOf<M>>::C;

template <typename I>
struct DriverProperty {
    template <auto Get>
    static ViStatus Read(ViSession vi, ViConstString, CValue<Get>* value)
    {
        if (!value) return NullParameter(vi, "AttributeValue");
        ComOf<Get> local{};
        return CallOnDriver<I>(vi, [&](I* target) { return (target->*Get)(&local); },
                               [&] { *value = Value<ComOf<Get>>::ToC(local); return VI_SUCCESS; });
    }
    template <auto Get>
    static ViStatus ReadString(ViSession vi, ViConstString, ViInt32 size, ViChar value[])
    {
        ComPtr<I> target;
        if (const ViStatus status = GetDriverInterface(vi, target)) return status;
        UniqueBstr local;
        const ViStatus status = StatusFromHResult(vi, (target.get()->*Get)(local.put()));
        return status < 0 ? status : CopyBstrToBuffer(local.get(), value, size);
    }
    template <auto Put>
    static ViStatus Write(ViSession vi, ViConstString, CValue<Put> value)
    {
        return CallOnDriver<I>(vi, [&](I* target) { return (target->*Put)(Value<ComOf<Put>>::ToCom(value)); });
    }
    template <auto Put>
    static ViStatus WriteString(ViSession vi, ViConstString, ViConstString value)
    {
        if (!value) return NullParameter(vi, "AttributeValue");
        // The text becomes a BSTR only once the interface is there.
        return CallOnDriver<I>(vi, [&](I* target) { return (target->*Put)(IviCStringToBstr(value).get()); });
    }
};

template <typename I>
struct PhaseProperty {
    template <auto Get>
    static ViStatus Read(ViSession vi, ViConstString channelName, CValue<Get>* value)
    {
        if (!value) return NullParameter(vi, "AttributeValue");
        ComOf<Get> local{};
        return CallOnFirstPhase<I>(vi, channelName, [&](I* phase) { return (phase->*Get)(&local); },
                                   [&] { *value = Value<ComOf<Get>>::ToC(local); return VI_SUCCESS; });
    }
    template <auto Get>
    static ViStatus ReadString(ViSession vi, ViConstString channelName, ViInt32 size, ViChar value[])
    {
        PhaseList<I> phases;
        if (const ViStatus status = GetPhaseInterfaces(vi, channelName, false, phases)) return status;
        UniqueBstr local;
        const ViStatus status = StatusFromHResult(vi, (phases.front().get()->*Get)(local.put()));
        return status < 0 ? status : CopyBstrToBuffer(local.get(), value, size);
    }
    template <auto Put>
    static ViStatus Write(ViSession vi, ViConstString channelName, CValue<Put> value)
    {
        return CallOnPhases<I>(vi, channelName, [&](I* phase) { return (phase->*Put)(Value<ComOf<Put>>::ToCom(value)); });
    }
    template <auto Put>
    static ViStatus WriteString(ViSession vi, ViConstString channelName, ViConstString value)
    {
        if (!value) return NullParameter(vi, "AttributeValue");
        // A BSTR of its own for each phase, freed after its call.
        return CallOnPhases<I>(vi, channelName, [&](I* phase) { return (phase->*Put)(IviCStringToBstr(value).get()); });
    }
};

template <typename I>
struct OptionFlag : DriverProperty<I> {
    template <auto Get>
    static ViStatus Read(ViSession vi, ViConstString, ViBoolean* value)
    {
        if (!value) return NullParameter(vi, "AttributeValue");
        ComPtr<I> target;
        if (const ViStatus status = GetDriverInterface(vi, target)) return status;
        VARIANT_BOOL local = VARIANT_FALSE;
        const HRESULT hr = (target.get()->*Get)(&local);
        const ViStatus status = StatusFromHResult(vi, hr);
        if (SUCCEEDED(hr)) *value = FromVariantBool(local);
        return status;
    }
};

template <typename I>
struct StatusFlag : DriverProperty<I> {
    template <auto Get>
    static ViStatus Read(ViSession vi, ViConstString, ViBoolean* value)
    {
        ComPtr<I> target;
        if (const ViStatus status = GetDriverInterface(vi, target)) return status;
        VARIANT_BOOL local = VARIANT_FALSE;
        const HRESULT hr = (target.get()->*Get)(&local);
        const ViStatus status = StatusFromHResult(vi, hr);
        if (SUCCEEDED(hr)) {
            if (!value) return status ? status : kStatusUnmapped;
            *value = FromVariantBool(local);
        }
        return status;
    }
};

// A string member's result by the inherent strings' rule: the member's status when it is not 0, else
// the buffer rule's result; nothing is copied when the member failed.
ViStatus InherentString(ViSession vi, HRESULT hr, const UniqueBstr& text, ViInt32 size, ViChar value[]);

template <typename I>
struct OperationString {
    template <auto Get>
    static ViStatus ReadString(ViSession vi, ViConstString, ViInt32 size, ViChar value[])
    {
        ComPtr<I> target;
        if (const ViStatus status = GetDriverInterface(vi, target)) return status;
        UniqueBstr local;
        const HRESULT hr = (target.get()->*Get)(local.put());
        return InherentString(vi, hr, local, size, value);
    }
};

// The identity interface of the session's driver object, or with Vi 0 of a new driver object that
// lives as long as the interface; a failure to make one is 0x80000000 with no text.
ViStatus IdentityOf(ViSession vi, ComPtr<IIviDriverIdentity>& identity);

// I is IIviDriverIdentity or IIviComponentIdentity: both are reached through IIviDriverIdentity,
// which carries the component identity's members.
template <typename I>
struct IdentityValue {
    template <auto Get>
    static ViStatus Read(ViSession vi, ViConstString, ViInt32* value)
    {
        if (!value) return NullParameter(vi, "AttributeValue");
        ComPtr<IIviDriverIdentity> identity;
        if (const ViStatus status = IdentityOf(vi, identity)) return status;
        LONG local = 0;
        const HRESULT hr = (identity.get()->*Get)(&local);
        const ViStatus status = StatusFromHResult(vi, hr);
        if (SUCCEEDED(hr)) *value = local;
        return status;
    }
    template <auto Get>
    static ViStatus ReadString(ViSession vi, ViConstString, ViInt32 size, ViChar value[])
    {
        ComPtr<IIviDriverIdentity> identity;
        if (const ViStatus status = IdentityOf(vi, identity)) return status;
        UniqueBstr local;
        const HRESULT hr = (identity.get()->*Get)(local.put());
        return InherentString(vi, hr, local, size, value);
    }
};

// 1050302: "ZelkorACPwr" by the buffer rule, for any handle.
ViStatus GetDriverPrefix(ViSession vi, ViConstString channelName, ViInt32 size, ViChar value[]);

} // namespace zk::ivic::attributes
