// The transient lists of the phase the instrument addresses: eight lists of points ("SOUR:LIST:<keyword>")
// that a list transient steps through, their points counts, how often a list runs ("LIST:COUN") and
// how it advances ("LIST:STEP").
//
// The instrument holds the lists; the driver keeps no copy. So while simulating a list reads back
// empty, its points count is 0 and a list written is not kept. Count and StepMode are ordinary
// properties with the shared hooks. The list methods and the points counts have hooks of their own
// (list.cpp) that build their commands and talk to the I/O session themselves, not through the
// node's command stacks; each member's hook only names the list's keyword.
// One row per member in type-library order; the bodies hand their row to the frame.
#pragma once
#include "output/member_rows.h"
#include "ZelkorACPwr/IZelkorACPwrOutputList.h"

namespace zk::rows::output_list {

inline const MemberRow GetDwellTimes = ZK_ROW(IZelkorACPwrOutputList, GetDwellTimes, .params = {Out("val")});
inline const MemberRow SetDwellTimes = ZK_ROW(IZelkorACPwrOutputList, SetDwellTimes, .params = {InArray("*Values")});
inline const MemberRow SetFrequencyList = ZK_ROW(IZelkorACPwrOutputList, SetFrequencyList, .params = {InArray("*Values")});
inline const MemberRow GetFrequencyList = ZK_ROW(IZelkorACPwrOutputList, GetFrequencyList, .params = {Out("val")});
inline const MemberRow GetFrequencySlewList = ZK_ROW(IZelkorACPwrOutputList, GetFrequencySlewList, .params = {Out("val")});
inline const MemberRow GetPhaseList = ZK_ROW(IZelkorACPwrOutputList, GetPhaseList, .params = {Out("val")});
inline const MemberRow GetTriggerOutputList = ZK_ROW(IZelkorACPwrOutputList, GetTriggerOutputList, .params = {Out("val")});
inline const MemberRow GetVoltageList = ZK_ROW(IZelkorACPwrOutputList, GetVoltageList, .params = {Out("val")});
inline const MemberRow GetVoltageSlewList = ZK_ROW(IZelkorACPwrOutputList, GetVoltageSlewList, .params = {Out("val")});
inline const MemberRow SetFrequencySlewList = ZK_ROW(IZelkorACPwrOutputList, SetFrequencySlewList, .params = {InArray("*Values")});
inline const MemberRow SetPhaseList = ZK_ROW(IZelkorACPwrOutputList, SetPhaseList, .params = {InArray("*Values")});
inline const MemberRow SetTriggerOutputList = ZK_ROW(IZelkorACPwrOutputList, SetTriggerOutputList, .params = {InArray("*Values")});
inline const MemberRow SetVoltageList = ZK_ROW(IZelkorACPwrOutputList, SetVoltageList, .params = {InArray("*Values")});
inline const MemberRow SetVoltageSlewList = ZK_ROW(IZelkorACPwrOutputList, SetVoltageSlewList, .params = {InArray("*Values")});
inline const MemberRow GetShapeList = ZK_ROW(IZelkorACPwrOutputList, GetShapeList, .params = {Out("val")});
inline const MemberRow SetShapeList = ZK_ROW(IZelkorACPwrOutputList, SetShapeList, .params = {InArray("*Values")});
inline const MemberRow GetCount = ZK_ROW(IZelkorACPwrOutputList, get_Count, .sim = Sim::CachedRead, .command = "LIST:COUN?", .response = "%@3d",
    .hook = Hook::QueryCommand, .simDefault = Word(1));
inline const MemberRow PutCount = ZK_ROW(IZelkorACPwrOutputList, put_Count, .sim = Sim::CachedWrite, .command = "LIST:COUN %d",
    .hook = Hook::SendCommand);
inline const MemberRow GetDwellPointsCount = ZK_ROW(IZelkorACPwrOutputList, get_DwellPointsCount, .sim = Sim::BuiltinRead, .simDefault = Word(0));
inline const MemberRow GetFrequencyPointsCount = ZK_ROW(IZelkorACPwrOutputList, get_FrequencyPointsCount, .sim = Sim::BuiltinRead,
    .simDefault = Word(0));
inline const MemberRow GetFrequencySlewPointsCount = ZK_ROW(IZelkorACPwrOutputList, get_FrequencySlewPointsCount, .sim = Sim::BuiltinRead,
    .simDefault = Word(0));
inline const MemberRow GetPhasePointsCount = ZK_ROW(IZelkorACPwrOutputList, get_PhasePointsCount, .sim = Sim::BuiltinRead, .simDefault = Word(0));
inline const MemberRow GetShapePointsCount = ZK_ROW(IZelkorACPwrOutputList, get_ShapePointsCount, .sim = Sim::BuiltinRead, .simDefault = Word(0));
inline const MemberRow GetTriggerOutputListPointsCount = ZK_ROW(IZelkorACPwrOutputList, get_TriggerOutputListPointsCount, .sim = Sim::BuiltinRead,
    .simDefault = Word(0));
inline const MemberRow GetVoltageListPointsCount = ZK_ROW(IZelkorACPwrOutputList, get_VoltageListPointsCount, .sim = Sim::BuiltinRead,
    .simDefault = Word(0));
inline const MemberRow GetVoltageSlewListPointsCount = ZK_ROW(IZelkorACPwrOutputList, get_VoltageSlewListPointsCount, .sim = Sim::BuiltinRead,
    .simDefault = Word(0));
inline const MemberRow GetStepMode = ZK_ROW(IZelkorACPwrOutputList, get_StepMode, .sim = Sim::CachedRead, .command = "LIST:STEP?",
    .response = "%{ZelkorACPwrListStepModeEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrListStepModeAuto));
inline const MemberRow PutStepMode = ZK_ROW(IZelkorACPwrOutputList, put_StepMode, .sim = Sim::CachedWrite,
    .command = "LIST:STEP %{ZelkorACPwrListStepModeEnum}s", .hook = Hook::SendCommand);

} // namespace zk::rows::output_list

namespace zk {

// The list operations (list.cpp). Each tests Simulate itself and takes the list's keyword ("VOLT",
// "FREQ:SLEW", ...), a fixed text of the member, never caller text.
// The points count: "SOUR:LIST:<keyword>:POIN?", the number truncated toward zero; a reply outside
// the 32-bit range (SCPI's 9.91E37 "not a number" too) is the unexpected-response message.
[[nodiscard]] HRESULT QueryListPointCount(CDriver& driver, const char* keyword, long* count);
// A list as a new array (VT_R8, VT_BSTR): empty while simulating and when the points count is below
// 1 (no list query then); otherwise the elements of "SOUR:LIST:<keyword>?" as the reply holds them.
[[nodiscard]] HRESULT QueryRealList(CDriver& driver, const char* keyword, SAFEARRAY** list);
[[nodiscard]] HRESULT QueryStringList(CDriver& driver, const char* keyword, SAFEARRAY** list);
// "SOUR:LIST:<keyword> " and the elements joined by ","; numbers as "%0.15lg" writes them, names
// checked against the instrument's name syntax and sent unquoted. An empty numeric list still sends
// its command; an empty name list sends nothing.
[[nodiscard]] HRESULT WriteRealList(CDriver& driver, const char* keyword, SAFEARRAY** list);
[[nodiscard]] HRESULT WriteStringList(CDriver& driver, const char* keyword, SAFEARRAY** list);
// The trigger-output list: VT_BOOL at the interface, "1" and "0" on the wire; a reply element other
// than zero reads as VARIANT_TRUE.
[[nodiscard]] HRESULT QueryTriggerOutputList(CDriver& driver, SAFEARRAY** list);
[[nodiscard]] HRESULT WriteTriggerOutputList(CDriver& driver, SAFEARRAY** list);

// The own hooks (list.cpp), one per member: the list operation above on the member's keyword.
[[nodiscard]] HRESULT OutputListGetDwellTimesHook(const HookCall& call, SAFEARRAY** Val);
[[nodiscard]] HRESULT OutputListSetDwellTimesHook(const HookCall& call, SAFEARRAY** Values);
[[nodiscard]] HRESULT OutputListSetFrequencyListHook(const HookCall& call, SAFEARRAY** Values);
[[nodiscard]] HRESULT OutputListGetFrequencyListHook(const HookCall& call, SAFEARRAY** Val);
[[nodiscard]] HRESULT OutputListGetFrequencySlewListHook(const HookCall& call, SAFEARRAY** Val);
[[nodiscard]] HRESULT OutputListGetPhaseListHook(const HookCall& call, SAFEARRAY** Val);
[[nodiscard]] HRESULT OutputListGetTriggerOutputListHook(const HookCall& call, SAFEARRAY** Val);
[[nodiscard]] HRESULT OutputListGetVoltageListHook(const HookCall& call, SAFEARRAY** Val);
[[nodiscard]] HRESULT OutputListGetVoltageSlewListHook(const HookCall& call, SAFEARRAY** Val);
[[nodiscard]] HRESULT OutputListSetFrequencySlewListHook(const HookCall& call, SAFEARRAY** Values);
[[nodiscard]] HRESULT OutputListSetPhaseListHook(const HookCall& call, SAFEARRAY** Values);
[[nodiscard]] HRESULT OutputListSetTriggerOutputListHook(const HookCall& call, SAFEARRAY** Values);
[[nodiscard]] HRESULT OutputListSetVoltageListHook(const HookCall& call, SAFEARRAY** Values);
[[nodiscard]] HRESULT OutputListSetVoltageSlewListHook(const HookCall& call, SAFEARRAY** Values);
[[nodiscard]] HRESULT OutputListGetShapeListHook(const HookCall& call, SAFEARRAY** Val);
[[nodiscard]] HRESULT OutputListSetShapeListHook(const HookCall& call, SAFEARRAY** Values);
[[nodiscard]] HRESULT OutputListGetDwellPointsCountHook(const HookCall& call, long* val);
[[nodiscard]] HRESULT OutputListGetFrequencyPointsCountHook(const HookCall& call, long* val);
[[nodiscard]] HRESULT OutputListGetFrequencySlewPointsCountHook(const HookCall& call, long* val);
[[nodiscard]] HRESULT OutputListGetPhasePointsCountHook(const HookCall& call, long* val);
[[nodiscard]] HRESULT OutputListGetShapePointsCountHook(const HookCall& call, long* val);
[[nodiscard]] HRESULT OutputListGetTriggerOutputListPointsCountHook(const HookCall& call, long* val);
[[nodiscard]] HRESULT OutputListGetVoltageListPointsCountHook(const HookCall& call, long* val);
[[nodiscard]] HRESULT OutputListGetVoltageSlewListPointsCountHook(const HookCall& call, long* val);

// The members of IZelkorACPwrOutputList for the driver class D (a CDriver).
template <class D>
class OutputListImpl : public IZelkorACPwrOutputList {
public:
    STDMETHODIMP GetDwellTimes(SAFEARRAY** Val) override
    { return Frame::Member(Node(), rows::output_list::GetDwellTimes, &OutputListGetDwellTimesHook, Val); }
    STDMETHODIMP SetDwellTimes(SAFEARRAY** Values) override
    { return Frame::Member(Node(), rows::output_list::SetDwellTimes, &OutputListSetDwellTimesHook, Values); }
    STDMETHODIMP SetFrequencyList(SAFEARRAY** Values) override
    { return Frame::Member(Node(), rows::output_list::SetFrequencyList, &OutputListSetFrequencyListHook, Values); }
    STDMETHODIMP GetFrequencyList(SAFEARRAY** Val) override
    { return Frame::Member(Node(), rows::output_list::GetFrequencyList, &OutputListGetFrequencyListHook, Val); }
    STDMETHODIMP GetFrequencySlewList(SAFEARRAY** Val) override
    { return Frame::Member(Node(), rows::output_list::GetFrequencySlewList, &OutputListGetFrequencySlewListHook, Val); }
    STDMETHODIMP GetPhaseList(SAFEARRAY** Val) override
    { return Frame::Member(Node(), rows::output_list::GetPhaseList, &OutputListGetPhaseListHook, Val); }
    STDMETHODIMP GetTriggerOutputList(SAFEARRAY** Val) override
    { return Frame::Member(Node(), rows::output_list::GetTriggerOutputList, &OutputListGetTriggerOutputListHook, Val); }
    STDMETHODIMP GetVoltageList(SAFEARRAY** Val) override
    { return Frame::Member(Node(), rows::output_list::GetVoltageList, &OutputListGetVoltageListHook, Val); }
    STDMETHODIMP GetVoltageSlewList(SAFEARRAY** Val) override
    { return Frame::Member(Node(), rows::output_list::GetVoltageSlewList, &OutputListGetVoltageSlewListHook, Val); }
    STDMETHODIMP SetFrequencySlewList(SAFEARRAY** Values) override
    { return Frame::Member(Node(), rows::output_list::SetFrequencySlewList, &OutputListSetFrequencySlewListHook, Values); }
    STDMETHODIMP SetPhaseList(SAFEARRAY** Values) override
    { return Frame::Member(Node(), rows::output_list::SetPhaseList, &OutputListSetPhaseListHook, Values); }
    STDMETHODIMP SetTriggerOutputList(SAFEARRAY** Values) override
    { return Frame::Member(Node(), rows::output_list::SetTriggerOutputList, &OutputListSetTriggerOutputListHook, Values); }
    STDMETHODIMP SetVoltageList(SAFEARRAY** Values) override
    { return Frame::Member(Node(), rows::output_list::SetVoltageList, &OutputListSetVoltageListHook, Values); }
    STDMETHODIMP SetVoltageSlewList(SAFEARRAY** Values) override
    { return Frame::Member(Node(), rows::output_list::SetVoltageSlewList, &OutputListSetVoltageSlewListHook, Values); }
    STDMETHODIMP GetShapeList(SAFEARRAY** Val) override
    { return Frame::Member(Node(), rows::output_list::GetShapeList, &OutputListGetShapeListHook, Val); }
    STDMETHODIMP SetShapeList(SAFEARRAY** Values) override
    { return Frame::Member(Node(), rows::output_list::SetShapeList, &OutputListSetShapeListHook, Values); }
    STDMETHODIMP get_Count(long* val) override { return Frame::Member(Node(), rows::output_list::GetCount, val); }
    STDMETHODIMP put_Count(long val) override { return Frame::Member(Node(), rows::output_list::PutCount, val); }
    STDMETHODIMP get_DwellPointsCount(long* val) override
    { return Frame::Member(Node(), rows::output_list::GetDwellPointsCount, &OutputListGetDwellPointsCountHook, val); }
    STDMETHODIMP get_FrequencyPointsCount(long* val) override
    { return Frame::Member(Node(), rows::output_list::GetFrequencyPointsCount, &OutputListGetFrequencyPointsCountHook, val); }
    STDMETHODIMP get_FrequencySlewPointsCount(long* val) override
    { return Frame::Member(Node(), rows::output_list::GetFrequencySlewPointsCount, &OutputListGetFrequencySlewPointsCountHook, val); }
    STDMETHODIMP get_PhasePointsCount(long* val) override
    { return Frame::Member(Node(), rows::output_list::GetPhasePointsCount, &OutputListGetPhasePointsCountHook, val); }
    STDMETHODIMP get_ShapePointsCount(long* val) override
    { return Frame::Member(Node(), rows::output_list::GetShapePointsCount, &OutputListGetShapePointsCountHook, val); }
    STDMETHODIMP get_TriggerOutputListPointsCount(long* val) override
    { return Frame::Member(Node(), rows::output_list::GetTriggerOutputListPointsCount, &OutputListGetTriggerOutputListPointsCountHook, val); }
    STDMETHODIMP get_VoltageListPointsCount(long* val) override
    { return Frame::Member(Node(), rows::output_list::GetVoltageListPointsCount, &OutputListGetVoltageListPointsCountHook, val); }
    STDMETHODIMP get_VoltageSlewListPointsCount(long* val) override
    { return Frame::Member(Node(), rows::output_list::GetVoltageSlewListPointsCount, &OutputListGetVoltageSlewListPointsCountHook, val); }
    STDMETHODIMP get_StepMode(ZelkorACPwrListStepModeEnum* val) override { return Frame::Member(Node(), rows::output_list::GetStepMode, val); }
    STDMETHODIMP put_StepMode(ZelkorACPwrListStepModeEnum val) override { return Frame::Member(Node(), rows::output_list::PutStepMode, val); }

private:
    CNode& Node() noexcept { return static_cast<D&>(*this); }
};

} // namespace zk
