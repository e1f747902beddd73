// The output interface's getters of the other output interfaces. Each hands out another interface of
// the same driver object, like QueryInterface does; they work before Initialize and send nothing.
#pragma once
#include "output/member_rows.h"

namespace zk::rows::output_root {

inline const MemberRow Current = ZK_ROW(IZelkorACPwrOutput, get_Current, .checkInitialized = false);
inline const MemberRow Frequency = ZK_ROW(IZelkorACPwrOutput, get_Frequency, .checkInitialized = false);
inline const MemberRow Phase = ZK_ROW(IZelkorACPwrOutput, get_Phase, .checkInitialized = false);
inline const MemberRow Pulse = ZK_ROW(IZelkorACPwrOutput, get_Pulse, .checkInitialized = false);
inline const MemberRow Voltage = ZK_ROW(IZelkorACPwrOutput, get_Voltage, .checkInitialized = false);
inline const MemberRow Impedance = ZK_ROW(IZelkorACPwrOutput, get_Impedance, .checkInitialized = false);
inline const MemberRow Interharmonics = ZK_ROW(IZelkorACPwrOutput, get_Interharmonics, .checkInitialized = false);

} // namespace zk::rows::output_root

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
