// The RMS current limit of the phase the instrument addresses and its overcurrent protection
// ("CURR" commands).
// One row per member in type-library order; the bodies hand their row to the frame.
#pragma once
#include "output/member_rows.h"
#include "ZelkorACPwr/IZelkorACPwrOutputCurrent.h"

namespace zk::rows::output_current {

inline const MemberRow GetLevel = ZK_ROW(IZelkorACPwrOutputCurrent, get_Level, .sim = Sim::CachedRead, .command = "CURR?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(2.77));
inline const MemberRow PutLevel = ZK_ROW(IZelkorACPwrOutputCurrent, put_Level, .sim = Sim::CachedWrite, .command = "CURR %0.15lg",
    .hook = Hook::SendCommand);
inline const MemberRow GetProtectionDelay = ZK_ROW(IZelkorACPwrOutputCurrent, get_ProtectionDelay, .sim = Sim::CachedRead, .command = "CURR:PROT:DEL?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.1));
inline const MemberRow PutProtectionDelay = ZK_ROW(IZelkorACPwrOutputCurrent, put_ProtectionDelay, .sim = Sim::CachedWrite, .command = "CURR:PROT:DEL %0.15lg",
    .hook = Hook::SendCommand);
inline const MemberRow GetProtectionEnabled = ZK_ROW(IZelkorACPwrOutputCurrent, get_ProtectionEnabled, .sim = Sim::CachedRead, .command = "CURR:PROT:STAT?",
    .response = "%{VARIANT_BOOL}s", .hook = Hook::QueryCommand, .simDefault = Word(VARIANT_FALSE));
inline const MemberRow PutProtectionEnabled = ZK_ROW(IZelkorACPwrOutputCurrent, put_ProtectionEnabled, .sim = Sim::CachedWrite, .command = "CURR:PROT:STAT %{VARIANT_BOOL}s",
    .hook = Hook::SendCommand);

} // namespace zk::rows::output_current

namespace zk {

// The members of IZelkorACPwrOutputCurrent, run on the driver's node; their bodies, one line each, in
// current.cpp.
class OutputCurrentImpl : public IZelkorACPwrOutputCurrent {
public:
    STDMETHODIMP get_Level(double* val) override;
    STDMETHODIMP put_Level(double val) override;
    STDMETHODIMP get_ProtectionDelay(double* val) override;
    STDMETHODIMP put_ProtectionDelay(double val) override;
    STDMETHODIMP get_ProtectionEnabled(VARIANT_BOOL* val) override;
    STDMETHODIMP put_ProtectionEnabled(VARIANT_BOOL val) override;

protected:
    explicit OutputCurrentImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

} // namespace zk
