// The interharmonics generator (":IHAR" commands, written with the leading colon). Both switches
// default to on while simulating.
// One row per member in type-library order; the bodies hand their row to the frame.
#pragma once
#include "output/member_rows.h"
#include "ZelkorACPwr/IZelkorACPwrOutputInterharmonics.h"

namespace zk::rows::output_interharmonics {

// The get and put rows of one property share its cache entry while simulating, so a stored value
// replaces the default here: after put_CouplingEnabled(VARIANT_FALSE) the getter answers
// VARIANT_FALSE, not this VARIANT_TRUE.
inline const MemberRow GetCouplingEnabled = ZK_ROW(IZelkorACPwrOutputInterharmonics, get_CouplingEnabled, .sim = Sim::CachedRead, .command = ":IHAR:COUP?",
    .response = "%{VARIANT_BOOL}s", .hook = Hook::QueryCommand, .simDefault = Word(VARIANT_TRUE));
// A write row has no reply format and no default, since nothing is read back. The conversion must
// match the one in the read row, or the two would disagree on the switch's wire text.
inline const MemberRow PutCouplingEnabled = ZK_ROW(IZelkorACPwrOutputInterharmonics, put_CouplingEnabled, .sim = Sim::CachedWrite, .command = ":IHAR:COUP %{VARIANT_BOOL}s",
    .hook = Hook::SendCommand);
// The switch sits on the ":IHAR" node itself, so there is no sub-keyword before the "?".
inline const MemberRow GetEnabled = ZK_ROW(IZelkorACPwrOutputInterharmonics, get_Enabled, .sim = Sim::CachedRead, .command = ":IHAR?",
    .response = "%{VARIANT_BOOL}s", .hook = Hook::QueryCommand, .simDefault = Word(VARIANT_TRUE));
inline const MemberRow PutEnabled = ZK_ROW(IZelkorACPwrOutputInterharmonics, put_Enabled, .sim = Sim::CachedWrite, .command = ":IHAR %{VARIANT_BOOL}s",
    .hook = Hook::SendCommand);
// The default's wrapper follows the member's value type: Real for a double, Word for a
// VARIANT_BOOL.
inline const MemberRow GetFrequency = ZK_ROW(IZelkorACPwrOutputInterharmonics, get_Frequency, .sim = Sim::CachedRead, .command = ":IHAR:FREQ?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.0));
// Fifteen significant digits keep the caller's value: 1234.5678 goes out whole, where a plain
// "%lg" would cut it to 1234.57.
inline const MemberRow PutFrequency = ZK_ROW(IZelkorACPwrOutputInterharmonics, put_Frequency, .sim = Sim::CachedWrite, .command = ":IHAR:FREQ %0.15lg",
    .hook = Hook::SendCommand);
inline const MemberRow GetReference = ZK_ROW(IZelkorACPwrOutputInterharmonics, get_Reference, .sim = Sim::CachedRead, .command = ":IHAR:REF?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.0));
inline const MemberRow PutReference = ZK_ROW(IZelkorACPwrOutputInterharmonics, put_Reference, .sim = Sim::CachedWrite, .command = ":IHAR:REF %0.15lg",
    .hook = Hook::SendCommand);
inline const MemberRow GetVoltage = ZK_ROW(IZelkorACPwrOutputInterharmonics, get_Voltage, .sim = Sim::CachedRead, .command = ":IHAR:VOLT?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.0));
inline const MemberRow PutVoltage = ZK_ROW(IZelkorACPwrOutputInterharmonics, put_Voltage, .sim = Sim::CachedWrite, .command = ":IHAR:VOLT %0.15lg",
    .hook = Hook::SendCommand);

} // namespace zk::rows::output_interharmonics

namespace zk {

// The members of IZelkorACPwrOutputInterharmonics, run on the driver's node; their bodies, one line
// each, in interharmonics.cpp.
class OutputInterharmonicsImpl : public IZelkorACPwrOutputInterharmonics {
public:
    STDMETHODIMP get_CouplingEnabled(VARIANT_BOOL* val) override;
    STDMETHODIMP put_CouplingEnabled(VARIANT_BOOL val) override;
    STDMETHODIMP get_Enabled(VARIANT_BOOL* val) override;
    STDMETHODIMP put_Enabled(VARIANT_BOOL val) override;
    STDMETHODIMP get_Frequency(double* val) override;
    STDMETHODIMP put_Frequency(double val) override;
    STDMETHODIMP get_Reference(double* val) override;
    STDMETHODIMP put_Reference(double val) override;
    STDMETHODIMP get_Voltage(double* val) override;
    STDMETHODIMP put_Voltage(double val) override;

protected:
    // The pointer is dereferenced at once, so it must not be null. Being protected, the
    // constructor is reached only through a derived class.
    explicit OutputInterharmonicsImpl(CNode* node) noexcept : node_(*node) {}

private:
    // A reference, not owned here: the node must outlive this object.
    CNode& node_;
};

} // namespace zk
