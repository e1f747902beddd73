// The members of IZelkorACPwrOutputImpedance, one line each: each hands its row (impedance.h) to the frame.
#include "output/impedance.h"

namespace zk {

// Reads and sets the impedance switch and its resistive and inductive parts through one shared
// node, keeping no copy here.
STDMETHODIMP OutputImpedanceImpl::get_Enabled(VARIANT_BOOL* val) { return Frame::Member(node_, rows::output_impedance::GetEnabled, val); }
STDMETHODIMP OutputImpedanceImpl::put_Enabled(VARIANT_BOOL val) { return Frame::Member(node_, rows::output_impedance::PutEnabled, val); }
STDMETHODIMP OutputImpedanceImpl::get_Resistive(double* val) { return Frame::Member(node_, rows::output_impedance::GetResistive, val); }
STDMETHODIMP OutputImpedanceImpl::put_Resistive(double val) { return Frame::Member(node_, rows::output_impedance::PutResistive, val); }
STDMETHODIMP OutputImpedanceImpl::get_Inductive(double* val) { return Frame::Member(node_, rows::output_impedance::GetInductive, val); }
// The row's format applies no scaling, so the caller passes microhenries: 250 is sent as
// "OUTP:IMP:REAC 250".
STDMETHODIMP OutputImpedanceImpl::put_Inductive(double val) { return Frame::Member(node_, rows::output_impedance::PutInductive, val); }

} // namespace zk
