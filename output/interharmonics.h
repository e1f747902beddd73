// The interharmonics generator (":IHAR" commands, written with the leading colon). Both switches
// default to on while simulating.
// One row per member in type-library order; the bodies hand their row to the frame.
#pragma once
#include "output/member_rows.h"

#define ZK_INTERHARMONICS(member) ZK_CALL(IZelkorACPwrOutputInterharmonics, member)

namespace zk::rows::output_interharmonics {

inline const MemberRow GetCouplingEnabled = {.call = ZK_INTERHARMONICS(get_CouplingEnabled), .sim = Sim::CachedRead, .command = ":IHAR:COUP?",
                                             .response = "%{VARIANT_BOOL}s", .hook = Hook::QueryCommand, .simDefault = Word(VARIANT_TRUE)};
inline const MemberRow PutCouplingEnabled = {.call = ZK_INTERHARMONICS(put_CouplingEnabled), .sim = Sim::CachedWrite, .command = ":IHAR:COUP %{VARIANT_BOOL}s",
                                             .hook = Hook::SendCommand};
inline const MemberRow GetEnabled = {.call = ZK_INTERHARMONICS(get_Enabled), .sim = Sim::CachedRead, .command = ":IHAR?",
                                     .response = "%{VARIANT_BOOL}s", .hook = Hook::QueryCommand, .simDefault = Word(VARIANT_TRUE)};
inline const MemberRow PutEnabled = {.call = ZK_INTERHARMONICS(put_Enabled), .sim = Sim::CachedWrite, .command = ":IHAR %{VARIANT_BOOL}s",
                                     .hook = Hook::SendCommand};
inline const MemberRow GetFrequency = {.call = ZK_INTERHARMONICS(get_Frequency), .sim = Sim::CachedRead, .command = ":IHAR:FREQ?",
                                       .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.0)};
inline const MemberRow PutFrequency = {.call = ZK_INTERHARMONICS(put_Frequency), .sim = Sim::CachedWrite, .command = ":IHAR:FREQ %0.15lg",
                                       .hook = Hook::SendCommand};
inline const MemberRow GetReference = {.call = ZK_INTERHARMONICS(get_Reference), .sim = Sim::CachedRead, .command = ":IHAR:REF?",
                                       .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.0)};
inline const MemberRow PutReference = {.call = ZK_INTERHARMONICS(put_Reference), .sim = Sim::CachedWrite, .command = ":IHAR:REF %0.15lg",
                                       .hook = Hook::SendCommand};
inline const MemberRow GetVoltage = {.call = ZK_INTERHARMONICS(get_Voltage), .sim = Sim::CachedRead, .command = ":IHAR:VOLT?",
                                     .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.0)};
inline const MemberRow PutVoltage = {.call = ZK_INTERHARMONICS(put_Voltage), .sim = Sim::CachedWrite, .command = ":IHAR:VOLT %0.15lg",
                                     .hook = Hook::SendCommand};

} // namespace zk::rows::output_interharmonics

#undef ZK_INTERHARMONICS

namespace zk {

// The members of IZelkorACPwrOutputInterharmonics for the driver class D (a CNode).
template <class D>
class OutputInterharmonicsImpl : public IZelkorACPwrOutputInterharmonics {
public:
    STDMETHODIMP get_CouplingEnabled(VARIANT_BOOL* val) override { return Frame::Get(Node(), rows::output_interharmonics::GetCouplingEnabled, val); }
    STDMETHODIMP put_CouplingEnabled(VARIANT_BOOL val) override { return Frame::Put(Node(), rows::output_interharmonics::PutCouplingEnabled, val); }
    STDMETHODIMP get_Enabled(VARIANT_BOOL* val) override { return Frame::Get(Node(), rows::output_interharmonics::GetEnabled, val); }
    STDMETHODIMP put_Enabled(VARIANT_BOOL val) override { return Frame::Put(Node(), rows::output_interharmonics::PutEnabled, val); }
    STDMETHODIMP get_Frequency(double* val) override { return Frame::Get(Node(), rows::output_interharmonics::GetFrequency, val); }
    STDMETHODIMP put_Frequency(double val) override { return Frame::Put(Node(), rows::output_interharmonics::PutFrequency, val); }
    STDMETHODIMP get_Reference(double* val) override { return Frame::Get(Node(), rows::output_interharmonics::GetReference, val); }
    STDMETHODIMP put_Reference(double val) override { return Frame::Put(Node(), rows::output_interharmonics::PutReference, val); }
    STDMETHODIMP get_Voltage(double* val) override { return Frame::Get(Node(), rows::output_interharmonics::GetVoltage, val); }
    STDMETHODIMP put_Voltage(double val) override { return Frame::Put(Node(), rows::output_interharmonics::PutVoltage, val); }

private:
    CNode& Node() noexcept { return static_cast<D&>(*this); }
};

} // namespace zk
