// The output interface's getters of the other output interfaces. Each hands out another interface of
// the same driver object, like QueryInterface does; they work before Initialize and send nothing.
#pragma once
#include "output/member_rows.h"

#define ZK_CHILD(member) MemberRow{.call = ZK_CALL(IZelkorACPwrOutput, member), .checkInitialized = false}

namespace zk::rows::output_root {

inline const MemberRow Current = ZK_CHILD(get_Current);
inline const MemberRow Frequency = ZK_CHILD(get_Frequency);
inline const MemberRow Phase = ZK_CHILD(get_Phase);
inline const MemberRow Pulse = ZK_CHILD(get_Pulse);
inline const MemberRow Voltage = ZK_CHILD(get_Voltage);
inline const MemberRow Impedance = ZK_CHILD(get_Impedance);
inline const MemberRow Interharmonics = ZK_CHILD(get_Interharmonics);

} // namespace zk::rows::output_root

#undef ZK_CHILD

namespace zk {

// The members of IZelkorACPwrOutput for the driver class D (a CNode).
template <class D>
class OutputImpl : public IZelkorACPwrOutput {
public:
    STDMETHODIMP get_Current(IZelkorACPwrOutputCurrent** val) override { return Frame::Child(Node(), rows::output_root::Current, IID_IZelkorACPwrOutputCurrent, val); }
    STDMETHODIMP get_Frequency(IZelkorACPwrOutputFrequency** val) override { return Frame::Child(Node(), rows::output_root::Frequency, IID_IZelkorACPwrOutputFrequency, val); }
    STDMETHODIMP get_Phase(IZelkorACPwrOutputPhase** val) override { return Frame::Child(Node(), rows::output_root::Phase, IID_IZelkorACPwrOutputPhase, val); }
    STDMETHODIMP get_Pulse(IZelkorACPwrOutputPulse** val) override { return Frame::Child(Node(), rows::output_root::Pulse, IID_IZelkorACPwrOutputPulse, val); }
    STDMETHODIMP get_Voltage(IZelkorACPwrOutputVoltage** val) override { return Frame::Child(Node(), rows::output_root::Voltage, IID_IZelkorACPwrOutputVoltage, val); }
    STDMETHODIMP get_Impedance(IZelkorACPwrOutputImpedance** val) override { return Frame::Child(Node(), rows::output_root::Impedance, IID_IZelkorACPwrOutputImpedance, val); }
    STDMETHODIMP get_Interharmonics(IZelkorACPwrOutputInterharmonics** val) override { return Frame::Child(Node(), rows::output_root::Interharmonics, IID_IZelkorACPwrOutputInterharmonics, val); }

private:
    CNode& Node() noexcept { return static_cast<D&>(*this); }
};

} // namespace zk
