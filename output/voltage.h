// The output voltage of the phase the instrument addresses: levels, protection, range, slew, ALC and
// the voltage reference ("VOLT" commands).
// One row per member in type-library order; the bodies hand their row to the frame.
#pragma once
#include "output/member_rows.h"
#include "ZelkorACPwr/IZelkorACPwrOutputVoltage.h"

namespace zk::rows::output_voltage {

// Describes each voltage property as a pair of constant rows and declares the class whose methods
// run them against the driver's node. A getter's row holds a query ending in "?", the format that
// reads the reply, and the value a simulated session starts from. A setter's row holds a command
// with one placeholder for the argument, and has neither reply format nor default. The two rows of
// a pair share a command header, so changing one usually means changing the other. The rows are
// constants; what the class itself holds is only a reference to the node.
inline const MemberRow GetALCMode = ZK_ROW(IZelkorACPwrOutputVoltage, get_ALCMode, .sim = Sim::CachedRead, .command = "VOLT:ALC?",
    .response = "%{ZelkorACPwrALCModeEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrALCModeOff));
// The braces name the enum whose words stand for the values on the wire. That name sits inside a
// string, so the compiler cannot check it against the method's parameter type; the two have to be
// kept the same by hand, here and in the getter's response.
inline const MemberRow PutALCMode = ZK_ROW(IZelkorACPwrOutputVoltage, put_ALCMode, .sim = Sim::CachedWrite, .command = "VOLT:ALC %{ZelkorACPwrALCModeEnum}s",
    .hook = Hook::SendCommand);
// "%lg" reads plain and exponent notation alike: replies of "120", "120.0" and "1.2E+02" all give
// 120.0.
inline const MemberRow GetACLevel = ZK_ROW(IZelkorACPwrOutputVoltage, get_ACLevel, .sim = Sim::CachedRead, .command = "VOLT?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.0));
// Fifteen significant digits keep decimal input as it was typed: 0.1 goes out as "0.1", where
// seventeen would give "0.10000000000000001". Trailing zeros are dropped, and an exponent appears
// once the number needs more than fifteen digits before the point, so 1e15 is sent as "1e+15".
inline const MemberRow PutACLevel = ZK_ROW(IZelkorACPwrOutputVoltage, put_ACLevel, .sim = Sim::CachedWrite, .command = "VOLT %0.15lg",
    .hook = Hook::SendCommand);
// The triggered level has its own header and its own default, apart from the steady level under
// "VOLT".
inline const MemberRow GetTriggeredLevel = ZK_ROW(IZelkorACPwrOutputVoltage, get_TriggeredLevel, .sim = Sim::CachedRead, .command = "VOLT:TRIG?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.0));
inline const MemberRow PutTriggeredLevel = ZK_ROW(IZelkorACPwrOutputVoltage, put_TriggeredLevel, .sim = Sim::CachedWrite, .command = "VOLT:TRIG %0.15lg",
    .hook = Hook::SendCommand);
// This default is far above the simulated AC level of 0 and range of 150; each row states its
// start value alone, and none is computed from another.
inline const MemberRow GetOVPLevel = ZK_ROW(IZelkorACPwrOutputVoltage, get_OVPLevel, .sim = Sim::CachedRead, .command = "VOLT:PROT?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(600.0));
inline const MemberRow PutOVPLevel = ZK_ROW(IZelkorACPwrOutputVoltage, put_OVPLevel, .sim = Sim::CachedWrite, .command = "VOLT:PROT %0.15lg",
    .hook = Hook::SendCommand);
inline const MemberRow GetSlewRate = ZK_ROW(IZelkorACPwrOutputVoltage, get_SlewRate, .sim = Sim::CachedRead, .command = "VOLT:SLEW?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(9.9e+37));
inline const MemberRow PutSlewRate = ZK_ROW(IZelkorACPwrOutputVoltage, put_SlewRate, .sim = Sim::CachedWrite, .command = "VOLT:SLEW %0.15lg",
    .hook = Hook::SendCommand);
// The simulated start value is 0 here but 9.9e+37 for the steady slew rate, so the two do not
// begin equal.
inline const MemberRow GetTriggeredSlewRate = ZK_ROW(IZelkorACPwrOutputVoltage, get_TriggeredSlewRate, .sim = Sim::CachedRead, .command = "VOLT:SLEW:TRIG?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.0));
inline const MemberRow PutTriggeredSlewRate = ZK_ROW(IZelkorACPwrOutputVoltage, put_TriggeredSlewRate, .sim = Sim::CachedWrite, .command = "VOLT:SLEW:TRIG %0.15lg",
    .hook = Hook::SendCommand);
inline const MemberRow GetMode = ZK_ROW(IZelkorACPwrOutputVoltage, get_Mode, .sim = Sim::CachedRead, .command = "VOLT:MODE?",
    .response = "%{ZelkorACPwrOutputVoltageModeEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrOutputVoltageModeFixed));
inline const MemberRow PutMode = ZK_ROW(IZelkorACPwrOutputVoltage, put_Mode, .sim = Sim::CachedWrite, .command = "VOLT:MODE %{ZelkorACPwrOutputVoltageModeEnum}s",
    .hook = Hook::SendCommand);
inline const MemberRow GetRange = ZK_ROW(IZelkorACPwrOutputVoltage, get_Range, .sim = Sim::CachedRead, .command = "VOLT:RANG?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(150.0));
inline const MemberRow PutRange = ZK_ROW(IZelkorACPwrOutputVoltage, put_Range, .sim = Sim::CachedWrite, .command = "VOLT:RANG %0.15lg",
    .hook = Hook::SendCommand);
// Reuses the enum of the voltage mode, so a change to that enum's words or values reaches both
// "VOLT:MODE" and "VOLT:SLEW:MODE".
inline const MemberRow GetSlewMode = ZK_ROW(IZelkorACPwrOutputVoltage, get_SlewMode, .sim = Sim::CachedRead, .command = "VOLT:SLEW:MODE?",
    .response = "%{ZelkorACPwrOutputVoltageModeEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrOutputVoltageModeFixed));
inline const MemberRow PutSlewMode = ZK_ROW(IZelkorACPwrOutputVoltage, put_SlewMode, .sim = Sim::CachedWrite, .command = "VOLT:SLEW:MODE %{ZelkorACPwrOutputVoltageModeEnum}s",
    .hook = Hook::SendCommand);
inline const MemberRow GetDCLevel = ZK_ROW(IZelkorACPwrOutputVoltage, get_DCLevel, .sim = Sim::CachedRead, .command = "VOLT:DC?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.0));
inline const MemberRow PutDCLevel = ZK_ROW(IZelkorACPwrOutputVoltage, put_DCLevel, .sim = Sim::CachedWrite, .command = "VOLT:DC %0.15lg",
    .hook = Hook::SendCommand);
// The offset and the DC level are separate entries with separate headers, "VOLT:OFFS" and
// "VOLT:DC"; setting one sends nothing for the other.
inline const MemberRow GetDCOffset = ZK_ROW(IZelkorACPwrOutputVoltage, get_DCOffset, .sim = Sim::CachedRead, .command = "VOLT:OFFS?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.0));
inline const MemberRow PutDCOffset = ZK_ROW(IZelkorACPwrOutputVoltage, put_DCOffset, .sim = Sim::CachedWrite, .command = "VOLT:OFFS %0.15lg",
    .hook = Hook::SendCommand);
inline const MemberRow GetReferenceLevel = ZK_ROW(IZelkorACPwrOutputVoltage, get_ReferenceLevel, .sim = Sim::CachedRead, .command = "VOLT:REF:FSC?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.0));
inline const MemberRow PutReferenceLevel = ZK_ROW(IZelkorACPwrOutputVoltage, put_ReferenceLevel, .sim = Sim::CachedWrite, .command = "VOLT:REF:FSC %0.15lg",
    .hook = Hook::SendCommand);
// The source is queried at "VOLT:REF?" itself, while the level sits one step below at
// "VOLT:REF:FSC?". Mixing up the headers would pair a word format with a number, or the reverse.
inline const MemberRow GetReferenceMode = ZK_ROW(IZelkorACPwrOutputVoltage, get_ReferenceMode, .sim = Sim::CachedRead, .command = "VOLT:REF?",
    .response = "%{ZelkorACPwrReferenceSourceEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrReferenceSourceInternal));
inline const MemberRow PutReferenceMode = ZK_ROW(IZelkorACPwrOutputVoltage, put_ReferenceMode, .sim = Sim::CachedWrite, .command = "VOLT:REF %{ZelkorACPwrReferenceSourceEnum}s",
    .hook = Hook::SendCommand);

} // namespace zk::rows::output_voltage

namespace zk {

// The members of IZelkorACPwrOutputVoltage, run on the driver's node; their bodies, one line each, in
// voltage.cpp.
class OutputVoltageImpl : public IZelkorACPwrOutputVoltage {
public:
    // These override slots laid out by the interface, so their order here does not affect COM
    // callers. The class declares no QueryInterface, AddRef or Release; the class deriving from it
    // has to supply them.
    STDMETHODIMP get_ALCMode(ZelkorACPwrALCModeEnum* val) override;
    STDMETHODIMP put_ALCMode(ZelkorACPwrALCModeEnum val) override;
    STDMETHODIMP get_ACLevel(double* val) override;
    STDMETHODIMP put_ACLevel(double val) override;
    STDMETHODIMP get_TriggeredLevel(double* val) override;
    STDMETHODIMP put_TriggeredLevel(double val) override;
    STDMETHODIMP get_OVPLevel(double* val) override;
    STDMETHODIMP put_OVPLevel(double val) override;
    STDMETHODIMP get_SlewRate(double* val) override;
    STDMETHODIMP put_SlewRate(double val) override;
    STDMETHODIMP get_TriggeredSlewRate(double* val) override;
    STDMETHODIMP put_TriggeredSlewRate(double val) override;
    STDMETHODIMP get_Mode(ZelkorACPwrOutputVoltageModeEnum* val) override;
    STDMETHODIMP put_Mode(ZelkorACPwrOutputVoltageModeEnum val) override;
    STDMETHODIMP get_Range(double* val) override;
    STDMETHODIMP put_Range(double val) override;
    STDMETHODIMP get_SlewMode(ZelkorACPwrOutputVoltageModeEnum* val) override;
    STDMETHODIMP put_SlewMode(ZelkorACPwrOutputVoltageModeEnum val) override;
    STDMETHODIMP get_DCLevel(double* val) override;
    STDMETHODIMP put_DCLevel(double val) override;
    STDMETHODIMP get_DCOffset(double* val) override;
    STDMETHODIMP put_DCOffset(double val) override;
    STDMETHODIMP get_ReferenceLevel(double* val) override;
    STDMETHODIMP put_ReferenceLevel(double val) override;
    STDMETHODIMP get_ReferenceMode(ZelkorACPwrReferenceSourceEnum* val) override;
    STDMETHODIMP put_ReferenceMode(ZelkorACPwrReferenceSourceEnum val) override;

protected:
    // Protected, so the object exists only as a base of another class. The pointer is dereferenced
    // at once and must not be null; the constructor only binds the reference and calls nothing on
    // the node.
    explicit OutputVoltageImpl(CNode* node) noexcept : node_(*node) {}

private:
    // Not owned: the node has to outlive this object. Being a reference, it cannot be pointed at
    // another node later, and it rules out default assignment of the class.
    CNode& node_;
};

} // namespace zk
