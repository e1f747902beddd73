// The members of the interfaces whose rows do160.h holds, one line each: each hands its row and its
// arguments to the frame.
#include "avionics/do160.h"
#include "ZelkorACPwr/IZelkorACPwrDO160Abnormal.h"
#include "ZelkorACPwr/IZelkorACPwrDO160Emergency.h"
#include "ZelkorACPwr/IZelkorACPwrDO160Normal.h"

namespace zk {

// ---- the members of IZelkorACPwrDO160: one line each, their rows in do160.h ----

STDMETHODIMP DO160Impl::get_Standard(ZelkorACPwrDO160TestStandardEnum* val) { return Frame::Member(node_, rows::do160::GetStandard, val); }
// The row's command names the enum type in its format, so the frame writes val as a word after
// "DO160:STAN " and not as a number.
STDMETHODIMP DO160Impl::put_Standard(ZelkorACPwrDO160TestStandardEnum val) { return Frame::Member(node_, rows::do160::PutStandard, val); }
// The reply to "DO160:GRO?" is read back through the same enum format that put_Group writes with,
// so the two rows must keep naming the same enum.
STDMETHODIMP DO160Impl::get_Group(ZelkorACPwrDO160EquipmentGroupEnum* val) { return Frame::Member(node_, rows::do160::GetGroup, val); }
STDMETHODIMP DO160Impl::put_Group(ZelkorACPwrDO160EquipmentGroupEnum val) { return Frame::Member(node_, rows::do160::PutGroup, val); }
// The IID and the type of val must name the same interface; with a mismatched pair the caller
// would call through the wrong vtable.
STDMETHODIMP DO160Impl::get_Normal(IZelkorACPwrDO160Normal** val) { return Frame::Child(node_, rows::do160::Normal, IID_IZelkorACPwrDO160Normal, val); }
STDMETHODIMP DO160Impl::get_Emergency(IZelkorACPwrDO160Emergency** val) { return Frame::Child(node_, rows::do160::Emergency, IID_IZelkorACPwrDO160Emergency, val); }
STDMETHODIMP DO160Impl::get_Abnormal(IZelkorACPwrDO160Abnormal** val) { return Frame::Child(node_, rows::do160::Abnormal, IID_IZelkorACPwrDO160Abnormal, val); }

// ---- the members of IZelkorACPwrDO160Normal: one line each, their rows in do160.h ----

STDMETHODIMP DO160NormalImpl::SetVoltageAndFrequencyMax() { return Frame::Member(node_, rows::do160_normal::SetVoltageAndFrequencyMax); }
// Takes no argument: the row's fixed command is the whole message, and the HRESULT is all the
// caller gets back.
STDMETHODIMP DO160NormalImpl::SetVoltageAndFrequencyMin() { return Frame::Member(node_, rows::do160_normal::SetVoltageAndFrequencyMin); }
STDMETHODIMP DO160NormalImpl::UnbalanceVoltage() { return Frame::Member(node_, rows::do160_normal::UnbalanceVoltage); }
// Distortion sits under the WAV node ("DO160:NORM:WAV:DIST"), unlike the unbalance and surge
// steps, which sit under VOLT.
STDMETHODIMP DO160NormalImpl::SetVoltageDistortion() { return Frame::Member(node_, rows::do160_normal::SetVoltageDistortion); }
STDMETHODIMP DO160NormalImpl::GenerateVoltageSurge() { return Frame::Member(node_, rows::do160_normal::GenerateVoltageSurge); }
STDMETHODIMP DO160NormalImpl::FrequencyTransient() { return Frame::Member(node_, rows::do160_normal::FrequencyTransient); }
STDMETHODIMP DO160NormalImpl::FrequencyVariation() { return Frame::Member(node_, rows::do160_normal::FrequencyVariation); }
// While simulating, the row makes this a cached read with 1.0 as its default; otherwise the reply
// is parsed as a double.
STDMETHODIMP DO160NormalImpl::get_VoltageModulation(double* val) { return Frame::Member(node_, rows::do160_normal::GetVoltageModulation, val); }
// Written with up to 15 significant digits, so 2.5 goes out as "DO160:NORM:VOLT:MOD 2.5". While
// simulating, the row is a cached write, the counterpart of the getter's cached read.
STDMETHODIMP DO160NormalImpl::put_VoltageModulation(double val) { return Frame::Member(node_, rows::do160_normal::PutVoltageModulation, val); }
STDMETHODIMP DO160NormalImpl::get_VoltageInterruption(long* val) { return Frame::Member(node_, rows::do160_normal::GetVoltageInterruption, val); }
// An integer setting, unlike the two modulations: 5 goes out as "DO160:NORM:VOLT:INT 5".
STDMETHODIMP DO160NormalImpl::put_VoltageInterruption(long val) { return Frame::Member(node_, rows::do160_normal::PutVoltageInterruption, val); }
STDMETHODIMP DO160NormalImpl::get_FrequencyModulation(double* val) { return Frame::Member(node_, rows::do160_normal::GetFrequencyModulation, val); }
// The same number format as the voltage modulation: 0.01, which is also the getter's simulated
// default, goes out as "DO160:NORM:FREQ:MOD 0.01".
STDMETHODIMP DO160NormalImpl::put_FrequencyModulation(double val) { return Frame::Member(node_, rows::do160_normal::PutFrequencyModulation, val); }

// ---- the members of IZelkorACPwrDO160Emergency: one line each, their rows in do160.h ----

STDMETHODIMP DO160EmergencyImpl::SetVoltageAndFrequencyMin() { return Frame::Member(node_, rows::do160_emergency::SetVoltageAndFrequencyMin); }
// A row is tied to one interface and member, so this step has its own although its command text
// equals the normal one's; a change to that text has to be made in both rows.
STDMETHODIMP DO160EmergencyImpl::SetVoltageAndFrequencyMax() { return Frame::Member(node_, rows::do160_emergency::SetVoltageAndFrequencyMax); }
STDMETHODIMP DO160EmergencyImpl::UnbalanceVoltage() { return Frame::Member(node_, rows::do160_emergency::UnbalanceVoltage); }

// ---- the members of IZelkorACPwrDO160Abnormal: one line each, their rows in do160.h ----

STDMETHODIMP DO160AbnormalImpl::SetVoltageMin() { return Frame::Member(node_, rows::do160_abnormal::SetVoltageMin); }
// The abnormal steps have commands of their own under "DO160:ABN", so changing them leaves the
// normal and emergency steps as they are.
STDMETHODIMP DO160AbnormalImpl::SetVoltageMax() { return Frame::Member(node_, rows::do160_abnormal::SetVoltageMax); }
STDMETHODIMP DO160AbnormalImpl::SetVoltageOver() { return Frame::Member(node_, rows::do160_abnormal::SetVoltageOver); }
STDMETHODIMP DO160AbnormalImpl::SetVoltageUnder() { return Frame::Member(node_, rows::do160_abnormal::SetVoltageUnder); }
STDMETHODIMP DO160AbnormalImpl::SetVoltageUnbalance() { return Frame::Member(node_, rows::do160_abnormal::SetVoltageUnbalance); }
// DO160NormalImpl has a member of the same name; the row's namespace is what selects
// "DO160:ABN:FREQ:TRAN" here and not "DO160:NORM:FREQ:TRAN".
STDMETHODIMP DO160AbnormalImpl::FrequencyTransient() { return Frame::Member(node_, rows::do160_abnormal::FrequencyTransient); }

} // namespace zk
