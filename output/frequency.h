// The output frequency, its transient value and mode, and its slew ("FREQ" commands). The mode
// enumeration is spelled "Ouput" as the type library spells it.
// One row per member in type-library order; the bodies hand their row to the frame.
#pragma once
#include "output/member_rows.h"
#include "ZelkorACPwr/IZelkorACPwrOutputFrequency.h"

namespace zk::rows::output_frequency {

// Describes each frequency member as data and declares the class that runs them. A getter's row
// pairs a query with the format that parses its reply and a default for simulation; a setter's row
// has only a command with the value's format in it. The class holds a reference to the driver's
// node, which its members pass to the frame together with their row.
inline const MemberRow GetValue = ZK_ROW(IZelkorACPwrOutputFrequency, get_Value, .sim = Sim::CachedRead, .command = "FREQ?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(50.0));
// Up to 15 significant digits are written and trailing zeros dropped, so 59.95 is sent as "FREQ
// 59.95".
inline const MemberRow PutValue = ZK_ROW(IZelkorACPwrOutputFrequency, put_Value, .sim = Sim::CachedWrite, .command = "FREQ %0.15lg",
    .hook = Hook::SendCommand);
// The enumeration's name inside the format is plain text that the compiler does not check, so it
// has to keep the type library's spelling.
inline const MemberRow GetMode = ZK_ROW(IZelkorACPwrOutputFrequency, get_Mode, .sim = Sim::CachedRead, .command = "FREQ:MODE?",
    .response = "%{ZelkorACPwrOuputFrequencyModeEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrOuputFrequencyModeFixed));
inline const MemberRow PutMode = ZK_ROW(IZelkorACPwrOutputFrequency, put_Mode, .sim = Sim::CachedWrite, .command = "FREQ:MODE %{ZelkorACPwrOuputFrequencyModeEnum}s",
    .hook = Hook::SendCommand);
inline const MemberRow GetSlewRate = ZK_ROW(IZelkorACPwrOutputFrequency, get_SlewRate, .sim = Sim::CachedRead, .command = "FREQ:SLEW?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(9.9e+37));
inline const MemberRow PutSlewRate = ZK_ROW(IZelkorACPwrOutputFrequency, put_SlewRate, .sim = Sim::CachedWrite, .command = "FREQ:SLEW %0.15lg",
    .hook = Hook::SendCommand);
// This enumeration is spelled "Output", unlike the one for FREQ:MODE; the two names must not be
// made alike.
inline const MemberRow GetSlewMode = ZK_ROW(IZelkorACPwrOutputFrequency, get_SlewMode, .sim = Sim::CachedRead, .command = "FREQ:SLEW:MODE?",
    .response = "%{ZelkorACPwrOutputFrequencySlewModeEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrOutputFrequencySlewModeFixed));
inline const MemberRow PutSlewMode = ZK_ROW(IZelkorACPwrOutputFrequency, put_SlewMode, .sim = Sim::CachedWrite, .command = "FREQ:SLEW:MODE %{ZelkorACPwrOutputFrequencySlewModeEnum}s",
    .hook = Hook::SendCommand);
inline const MemberRow GetTriggeredSlewRate = ZK_ROW(IZelkorACPwrOutputFrequency, get_TriggeredSlewRate, .sim = Sim::CachedRead, .command = "FREQ:SLEW:TRIG?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(9.9e+37));
inline const MemberRow PutTriggeredSlewRate = ZK_ROW(IZelkorACPwrOutputFrequency, put_TriggeredSlewRate, .sim = Sim::CachedWrite, .command = "FREQ:SLEW:TRIG %0.15lg",
    .hook = Hook::SendCommand);
// The simulated default is 60, while that of FREQ? is 50, so the two values can be told apart in
// simulation.
inline const MemberRow GetTriggeredValue = ZK_ROW(IZelkorACPwrOutputFrequency, get_TriggeredValue, .sim = Sim::CachedRead, .command = "FREQ:TRIG?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(60.0));
inline const MemberRow PutTriggeredValue = ZK_ROW(IZelkorACPwrOutputFrequency, put_TriggeredValue, .sim = Sim::CachedWrite, .command = "FREQ:TRIG %0.15lg",
    .hook = Hook::SendCommand);

} // namespace zk::rows::output_frequency

namespace zk {

// The members of IZelkorACPwrOutputFrequency, run on the driver's node; their bodies, one line each, in
// frequency.cpp.
class OutputFrequencyImpl : public IZelkorACPwrOutputFrequency {
public:
    STDMETHODIMP get_Value(double* val) override;
    STDMETHODIMP put_Value(double val) override;
    STDMETHODIMP get_Mode(ZelkorACPwrOuputFrequencyModeEnum* val) override;
    STDMETHODIMP put_Mode(ZelkorACPwrOuputFrequencyModeEnum val) override;
    STDMETHODIMP get_SlewRate(double* val) override;
    STDMETHODIMP put_SlewRate(double val) override;
    STDMETHODIMP get_SlewMode(ZelkorACPwrOutputFrequencySlewModeEnum* val) override;
    STDMETHODIMP put_SlewMode(ZelkorACPwrOutputFrequencySlewModeEnum val) override;
    STDMETHODIMP get_TriggeredSlewRate(double* val) override;
    STDMETHODIMP put_TriggeredSlewRate(double val) override;
    STDMETHODIMP get_TriggeredValue(double* val) override;
    STDMETHODIMP put_TriggeredValue(double val) override;

protected:
    // Dereferences the pointer at once, so node must not be null. Being protected, it can be
    // called only by a derived class.
    explicit OutputFrequencyImpl(CNode* node) noexcept : node_(*node) {}

private:
    // Not owned; the node must outlive this object.
    CNode& node_;
};

} // namespace zk
