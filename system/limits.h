// The limits interface: the maximum voltage of each voltage range, the current limit, the frequency
// range, the phase configuration and the maximum overvoltage protection level ("LIM" commands and
// "VOLT:PROT? MAX"). All are read-only and none is cached: simulating, each answers a constant.
// GetVoltageRanges has its own hook (limits.cpp): the output in AC mode for the limit queries, the
// one or two list queries of the model's family, the merged array.
// One row per member in type-library order; the bodies hand their row to the frame.
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr/IZelkorACPwrLimits.h"

namespace zk::rows::limits {

inline const MemberRow GetVoltageRanges = ZK_ROW(IZelkorACPwrLimits, GetVoltageRanges, .params = {InOut("Ranges")});
inline const MemberRow GetMaxCurrent = ZK_ROW(IZelkorACPwrLimits, get_MaxCurrent, .sim = Sim::BuiltinRead,
    .command = "LIM:CURR?", .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(5.0));
inline const MemberRow GetMaxFrequency = ZK_ROW(IZelkorACPwrLimits, get_MaxFrequency, .sim = Sim::BuiltinRead,
    .command = "LIM:FREQ:HIGH?", .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(1000.0));
inline const MemberRow GetMinFrequency = ZK_ROW(IZelkorACPwrLimits, get_MinFrequency, .sim = Sim::BuiltinRead,
    .command = "LIM:FREQ:LOW?", .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(16.0));
inline const MemberRow GetPhaseMode = ZK_ROW(IZelkorACPwrLimits, get_PhaseMode, .sim = Sim::BuiltinRead,
    .command = "LIM:PHAS?", .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(120.0));
inline const MemberRow GetMaxOVPLevel = ZK_ROW(IZelkorACPwrLimits, get_MaxOVPLevel, .sim = Sim::BuiltinRead,
    .command = "VOLT:PROT? MAX", .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(600.0));

} // namespace zk::rows::limits

namespace zk {

// The families whose instruments list their ranges in one reply ("LIM:VOLT:HIGH?" only).
inline constexpr const char* kSingleRangeListFamilies[] = {"Tn/Tk Series", "PLV Series"};

// Simulating: a new {150, 300}. Otherwise the output mode is read and set to AC, the ranges' limits
// are queried ("LIM:VOLT:LOW?" then "LIM:VOLT:HIGH?", or only the latter), the mode is set back when
// it was not AC (also after a failed query), and the values are merged in reply order, LOW first,
// zeros and repeats dropped. The first failure is returned, the caller's array then null.
[[nodiscard]] HRESULT LimitsGetVoltageRangesHook(const HookCall& call, SAFEARRAY** Ranges);

// The members of IZelkorACPwrLimits, run on the driver's node; their bodies, one line each, in
// limits.cpp.
class LimitsImpl : public IZelkorACPwrLimits {
public:
    STDMETHODIMP GetVoltageRanges(SAFEARRAY** Ranges) override;
    STDMETHODIMP get_MaxCurrent(double* val) override;
    STDMETHODIMP get_MaxFrequency(double* val) override;
    STDMETHODIMP get_MinFrequency(double* val) override;
    STDMETHODIMP get_PhaseMode(double* val) override;
    STDMETHODIMP get_MaxOVPLevel(double* val) override;

protected:
    explicit LimitsImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

} // namespace zk
