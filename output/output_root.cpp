// The members of IZelkorACPwrOutput, one line each: each hands its row (output_root.h) to the frame.
#include "output/output_root.h"
#include "ZelkorACPwr/IZelkorACPwrOutputCurrent.h"
#include "ZelkorACPwr/IZelkorACPwrOutputFrequency.h"
#include "ZelkorACPwr/IZelkorACPwrOutputImpedance.h"
#include "ZelkorACPwr/IZelkorACPwrOutputInterharmonics.h"
#include "ZelkorACPwr/IZelkorACPwrOutputList.h"
#include "ZelkorACPwr/IZelkorACPwrOutputPhase.h"
#include "ZelkorACPwr/IZelkorACPwrOutputPulse.h"
#include "ZelkorACPwr/IZelkorACPwrOutputVoltage.h"
#include "ZelkorACPwr/IZelkorACPwrOutputWaveform.h"

namespace zk {

// Implements the output interface as a thin forwarding layer: each method passes the node it was
// built with, the table row that describes the member and its own argument to the frame, and
// returns the frame's HRESULT unchanged. Property and action members go through Frame::Member,
// which runs the command, reply format, simulation default and hook found in the row. Getters that
// hand out another interface go through Frame::Child, which also takes the IID wanted. The methods
// keep no state of their own beyond the node reference, so a change in what a member sends belongs
// in its row, not here.
STDMETHODIMP OutputImpl::ClearProtection() { return Frame::Member(node_, rows::output_root::ClearProtection); }
STDMETHODIMP OutputImpl::get_Enabled(VARIANT_BOOL* val) { return Frame::Member(node_, rows::output_root::GetEnabled, val); }
// A getter passes its caller's pointer and a setter passes the value itself, through the same
// Frame::Member. What tells the two apart is the row, so a getter must name a Get row and a setter
// a Put row: only the Get rows carry a reply format to fill val from.
STDMETHODIMP OutputImpl::put_Enabled(VARIANT_BOOL val) { return Frame::Member(node_, rows::output_root::PutEnabled, val); }
STDMETHODIMP OutputImpl::get_DFIEnabled(VARIANT_BOOL* val) { return Frame::Member(node_, rows::output_root::GetDFIEnabled, val); }
STDMETHODIMP OutputImpl::put_DFIEnabled(VARIANT_BOOL val) { return Frame::Member(node_, rows::output_root::PutDFIEnabled, val); }
STDMETHODIMP OutputImpl::get_DFISource(ZelkorACPwrDFISourceEnum* val) { return Frame::Member(node_, rows::output_root::GetDFISource, val); }
// The enum goes to the frame as a typed value, not as text. The row's format names the same enum
// type, so the parameter type here and the type name inside the row's command string have to be
// changed together.
STDMETHODIMP OutputImpl::put_DFISource(ZelkorACPwrDFISourceEnum val) { return Frame::Member(node_, rows::output_root::PutDFISource, val); }
STDMETHODIMP OutputImpl::get_PowerOnState(ZelkorACPwrPowerOnStateEnum* val) { return Frame::Member(node_, rows::output_root::GetPowerOnState, val); }
STDMETHODIMP OutputImpl::put_PowerOnState(ZelkorACPwrPowerOnStateEnum val) { return Frame::Member(node_, rows::output_root::PutPowerOnState, val); }
STDMETHODIMP OutputImpl::get_ProtectionDelay(double* val) { return Frame::Member(node_, rows::output_root::GetProtectionDelay, val); }
// No range check is made here on the delay: the double goes to the frame as the caller gave it,
// and the row alone decides how it is printed.
STDMETHODIMP OutputImpl::put_ProtectionDelay(double val) { return Frame::Member(node_, rows::output_root::PutProtectionDelay, val); }
STDMETHODIMP OutputImpl::get_RemoteInhibitMode(ZelkorACPwrRemoteInhibitModeEnum* val) { return Frame::Member(node_, rows::output_root::GetRemoteInhibitMode, val); }
STDMETHODIMP OutputImpl::put_RemoteInhibitMode(ZelkorACPwrRemoteInhibitModeEnum val) { return Frame::Member(node_, rows::output_root::PutRemoteInhibitMode, val); }
STDMETHODIMP OutputImpl::get_TTLTriggerEnabled(VARIANT_BOOL* val) { return Frame::Member(node_, rows::output_root::GetTTLTriggerEnabled, val); }
STDMETHODIMP OutputImpl::put_TTLTriggerEnabled(VARIANT_BOOL val) { return Frame::Member(node_, rows::output_root::PutTTLTriggerEnabled, val); }
STDMETHODIMP OutputImpl::get_TTLTriggerMode(ZelkorACPwrTTLTriggerModeEnum* val) { return Frame::Member(node_, rows::output_root::GetTTLTriggerMode, val); }
STDMETHODIMP OutputImpl::put_TTLTriggerMode(ZelkorACPwrTTLTriggerModeEnum val) { return Frame::Member(node_, rows::output_root::PutTTLTriggerMode, val); }
STDMETHODIMP OutputImpl::get_TTLTriggerSource(ZelkorACPwrTTLTriggerSourceEnum* val) { return Frame::Member(node_, rows::output_root::GetTTLTriggerSource, val); }
STDMETHODIMP OutputImpl::put_TTLTriggerSource(ZelkorACPwrTTLTriggerSourceEnum val) { return Frame::Member(node_, rows::output_root::PutTTLTriggerSource, val); }
STDMETHODIMP OutputImpl::get_Mode(ZelkorACPwrOutputModeEnum* val) { return Frame::Member(node_, rows::output_root::GetMode, val); }
// This sets the mode of the output as a whole. The phase interface has a put_Mode too, but with
// another enum and another row, so the two must not be merged.
STDMETHODIMP OutputImpl::put_Mode(ZelkorACPwrOutputModeEnum val) { return Frame::Member(node_, rows::output_root::PutMode, val); }
// The IID, the row and the type of val have to name the same interface. COM callers use the
// returned pointer through the vtable of its static type, so a current IID paired with, say, a
// frequency pointer would make them call the wrong functions. Under the COM convention the caller
// releases the pointer it receives.
STDMETHODIMP OutputImpl::get_Current(IZelkorACPwrOutputCurrent** val) { return Frame::Child(node_, rows::output_root::Current, IID_IZelkorACPwrOutputCurrent, val); }
STDMETHODIMP OutputImpl::get_Frequency(IZelkorACPwrOutputFrequency** val) { return Frame::Child(node_, rows::output_root::Frequency, IID_IZelkorACPwrOutputFrequency, val); }
STDMETHODIMP OutputImpl::get_Waveform(IZelkorACPwrOutputWaveform** val) { return Frame::Child(node_, rows::output_root::Waveform, IID_IZelkorACPwrOutputWaveform, val); }
STDMETHODIMP OutputImpl::get_Phase(IZelkorACPwrOutputPhase** val) { return Frame::Child(node_, rows::output_root::Phase, IID_IZelkorACPwrOutputPhase, val); }
STDMETHODIMP OutputImpl::get_Pulse(IZelkorACPwrOutputPulse** val) { return Frame::Child(node_, rows::output_root::Pulse, IID_IZelkorACPwrOutputPulse, val); }
STDMETHODIMP OutputImpl::get_Voltage(IZelkorACPwrOutputVoltage** val) { return Frame::Child(node_, rows::output_root::Voltage, IID_IZelkorACPwrOutputVoltage, val); }
STDMETHODIMP OutputImpl::get_List(IZelkorACPwrOutputList** val) { return Frame::Child(node_, rows::output_root::List, IID_IZelkorACPwrOutputList, val); }
STDMETHODIMP OutputImpl::get_Impedance(IZelkorACPwrOutputImpedance** val) { return Frame::Child(node_, rows::output_root::Impedance, IID_IZelkorACPwrOutputImpedance, val); }
STDMETHODIMP OutputImpl::get_Interharmonics(IZelkorACPwrOutputInterharmonics** val) { return Frame::Child(node_, rows::output_root::Interharmonics, IID_IZelkorACPwrOutputInterharmonics, val); }

} // namespace zk
