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
inline const MemberRow SetDwellTimes = ZK_ROW(IZelkorACPwrOutputList, SetDwellTimes, .params = {InArray("*Values", VT_R8)});
inline const MemberRow SetFrequencyList = ZK_ROW(IZelkorACPwrOutputList, SetFrequencyList, .params = {InArray("*Values", VT_R8)});
inline const MemberRow GetFrequencyList = ZK_ROW(IZelkorACPwrOutputList, GetFrequencyList, .params = {Out("val")});
inline const MemberRow GetFrequencySlewList = ZK_ROW(IZelkorACPwrOutputList, GetFrequencySlewList, .params = {Out("val")});
inline const MemberRow GetPhaseList = ZK_ROW(IZelkorACPwrOutputList, GetPhaseList, .params = {Out("val")});
inline const MemberRow GetTriggerOutputList = ZK_ROW(IZelkorACPwrOutputList, GetTriggerOutputList, .params = {Out("val")});
inline const MemberRow GetVoltageList = ZK_ROW(IZelkorACPwrOutputList, GetVoltageList, .params = {Out("val")});
inline const MemberRow GetVoltageSlewList = ZK_ROW(IZelkorACPwrOutputList, GetVoltageSlewList, .params = {Out("val")});
inline const MemberRow SetFrequencySlewList = ZK_ROW(IZelkorACPwrOutputList, SetFrequencySlewList, .params = {InArray("*Values", VT_R8)});
inline const MemberRow SetPhaseList = ZK_ROW(IZelkorACPwrOutputList, SetPhaseList, .params = {InArray("*Values", VT_R8)});
inline const MemberRow SetTriggerOutputList = ZK_ROW(IZelkorACPwrOutputList, SetTriggerOutputList, .params = {InArray("*Values", VT_BOOL)});
inline const MemberRow SetVoltageList = ZK_ROW(IZelkorACPwrOutputList, SetVoltageList, .params = {InArray("*Values", VT_R8)});
inline const MemberRow SetVoltageSlewList = ZK_ROW(IZelkorACPwrOutputList, SetVoltageSlewList, .params = {InArray("*Values", VT_R8)});
inline const MemberRow GetShapeList = ZK_ROW(IZelkorACPwrOutputList, GetShapeList, .params = {Out("val")});
inline const MemberRow SetShapeList = ZK_ROW(IZelkorACPwrOutputList, SetShapeList, .params = {InArray("*Values", VT_BSTR)});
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

// The members of IZelkorACPwrOutputList, run on the driver's node; their bodies, one line each, in
// list.cpp.
class OutputListImpl : public IZelkorACPwrOutputList {
public:
    STDMETHODIMP GetDwellTimes(SAFEARRAY** Val) override;
    STDMETHODIMP SetDwellTimes(SAFEARRAY** Values) override;
    STDMETHODIMP SetFrequencyList(SAFEARRAY** Values) override;
    STDMETHODIMP GetFrequencyList(SAFEARRAY** Val) override;
    STDMETHODIMP GetFrequencySlewList(SAFEARRAY** Val) override;
    STDMETHODIMP GetPhaseList(SAFEARRAY** Val) override;
    STDMETHODIMP GetTriggerOutputList(SAFEARRAY** Val) override;
    STDMETHODIMP GetVoltageList(SAFEARRAY** Val) override;
    STDMETHODIMP GetVoltageSlewList(SAFEARRAY** Val) override;
    STDMETHODIMP SetFrequencySlewList(SAFEARRAY** Values) override;
    STDMETHODIMP SetPhaseList(SAFEARRAY** Values) override;
    STDMETHODIMP SetTriggerOutputList(SAFEARRAY** Values) override;
    STDMETHODIMP SetVoltageList(SAFEARRAY** Values) override;
    STDMETHODIMP SetVoltageSlewList(SAFEARRAY** Values) override;
    STDMETHODIMP GetShapeList(SAFEARRAY** Val) override;
    STDMETHODIMP SetShapeList(SAFEARRAY** Values) override;
    STDMETHODIMP get_Count(long* val) override;
    STDMETHODIMP put_Count(long val) override;
    STDMETHODIMP get_DwellPointsCount(long* val) override;
    STDMETHODIMP get_FrequencyPointsCount(long* val) override;
    STDMETHODIMP get_FrequencySlewPointsCount(long* val) override;
    STDMETHODIMP get_PhasePointsCount(long* val) override;
    STDMETHODIMP get_ShapePointsCount(long* val) override;
    STDMETHODIMP get_TriggerOutputListPointsCount(long* val) override;
    STDMETHODIMP get_VoltageListPointsCount(long* val) override;
    STDMETHODIMP get_VoltageSlewListPointsCount(long* val) override;
    STDMETHODIMP get_StepMode(ZelkorACPwrListStepModeEnum* val) override;
    STDMETHODIMP put_StepMode(ZelkorACPwrListStepModeEnum val) override;

protected:
    explicit OutputListImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

} // namespace zk
