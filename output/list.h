// The transient lists of the phase the instrument addresses: eight lists of points ("SOUR:LIST:<keyword>")
// that a list transient steps through, their points counts, how often a list runs ("LIST:COUN") and
// how it advances ("LIST:STEP").
//
// The instrument holds the lists; the driver keeps no copy. So while simulating a list reads back
// empty, its points count is 0 and a list written is not kept. Count and StepMode are ordinary
// properties with the shared hooks. The list methods and the points counts have hooks of their own
// (list.cpp) that build their commands and talk to the I/O session themselves, not through the
// node's command stacks; the body only names the list's keyword.
// One row per member in type-library order; the bodies hand their row to the frame.
#pragma once
#include "output/member_rows.h"

#define ZK_LIST(member) ZK_CALL(IZelkorACPwrOutputList, member)
// A list method: the hook does everything, simulation included.
#define ZK_LIST_METHOD(member) MemberRow{.call = ZK_LIST(member)}
// A points count: 0 while simulating, with no exchange; otherwise the hook's query.
#define ZK_POINTS_COUNT(member) MemberRow{.call = ZK_LIST(member), .sim = Sim::BuiltinRead, .simDefault = Word(0)}

namespace zk::rows::output_list {

inline const MemberRow GetDwellTimes = ZK_LIST_METHOD(GetDwellTimes);
inline const MemberRow SetDwellTimes = ZK_LIST_METHOD(SetDwellTimes);
inline const MemberRow SetFrequencyList = ZK_LIST_METHOD(SetFrequencyList);
inline const MemberRow GetFrequencyList = ZK_LIST_METHOD(GetFrequencyList);
inline const MemberRow GetFrequencySlewList = ZK_LIST_METHOD(GetFrequencySlewList);
inline const MemberRow GetPhaseList = ZK_LIST_METHOD(GetPhaseList);
inline const MemberRow GetTriggerOutputList = ZK_LIST_METHOD(GetTriggerOutputList);
inline const MemberRow GetVoltageList = ZK_LIST_METHOD(GetVoltageList);
inline const MemberRow GetVoltageSlewList = ZK_LIST_METHOD(GetVoltageSlewList);
inline const MemberRow SetFrequencySlewList = ZK_LIST_METHOD(SetFrequencySlewList);
inline const MemberRow SetPhaseList = ZK_LIST_METHOD(SetPhaseList);
inline const MemberRow SetTriggerOutputList = ZK_LIST_METHOD(SetTriggerOutputList);
inline const MemberRow SetVoltageList = ZK_LIST_METHOD(SetVoltageList);
inline const MemberRow SetVoltageSlewList = ZK_LIST_METHOD(SetVoltageSlewList);
inline const MemberRow GetShapeList = ZK_LIST_METHOD(GetShapeList);
inline const MemberRow SetShapeList = ZK_LIST_METHOD(SetShapeList);
inline const MemberRow GetCount = {.call = ZK_LIST(get_Count), .sim = Sim::CachedRead, .command = "LIST:COUN?",
                                   .response = "%@3d", .hook = Hook::QueryCommand, .simDefault = Word(1)};
inline const MemberRow PutCount = {.call = ZK_LIST(put_Count), .sim = Sim::CachedWrite, .command = "LIST:COUN %d",
                                   .hook = Hook::SendCommand};
inline const MemberRow GetDwellPointsCount = ZK_POINTS_COUNT(get_DwellPointsCount);
inline const MemberRow GetFrequencyPointsCount = ZK_POINTS_COUNT(get_FrequencyPointsCount);
inline const MemberRow GetFrequencySlewPointsCount = ZK_POINTS_COUNT(get_FrequencySlewPointsCount);
inline const MemberRow GetPhasePointsCount = ZK_POINTS_COUNT(get_PhasePointsCount);
inline const MemberRow GetShapePointsCount = ZK_POINTS_COUNT(get_ShapePointsCount);
inline const MemberRow GetTriggerOutputListPointsCount = ZK_POINTS_COUNT(get_TriggerOutputListPointsCount);
inline const MemberRow GetVoltageListPointsCount = ZK_POINTS_COUNT(get_VoltageListPointsCount);
inline const MemberRow GetVoltageSlewListPointsCount = ZK_POINTS_COUNT(get_VoltageSlewListPointsCount);
inline const MemberRow GetStepMode = {.call = ZK_LIST(get_StepMode), .sim = Sim::CachedRead, .command = "LIST:STEP?",
                                      .response = "%{ZelkorACPwrListStepModeEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrListStepModeAuto)};
inline const MemberRow PutStepMode = {.call = ZK_LIST(put_StepMode), .sim = Sim::CachedWrite, .command = "LIST:STEP %{ZelkorACPwrListStepModeEnum}s",
                                      .hook = Hook::SendCommand};

} // namespace zk::rows::output_list

#undef ZK_POINTS_COUNT
#undef ZK_LIST_METHOD
#undef ZK_LIST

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
[[nodiscard]] HRESULT OutputListGetTriggerOutputListHook(CDriver& driver, SAFEARRAY** list);
[[nodiscard]] HRESULT OutputListSetTriggerOutputListHook(CDriver& driver, SAFEARRAY** list);

// The members of IZelkorACPwrOutputList for the driver class D (a CDriver).
template <class D>
class OutputListImpl : public IZelkorACPwrOutputList {
public:
    STDMETHODIMP GetDwellTimes(SAFEARRAY** Val) override { return ArrayFrame::Get(Node(), rows::output_list::GetDwellTimes, Val, [&] { return QueryRealList(Driver(), "DWEL", Val); }); }
    STDMETHODIMP SetDwellTimes(SAFEARRAY** Values) override { return ArrayFrame::Put(Node(), rows::output_list::SetDwellTimes, Values, [&] { return WriteRealList(Driver(), "DWEL", Values); }); }
    STDMETHODIMP SetFrequencyList(SAFEARRAY** Values) override { return ArrayFrame::Put(Node(), rows::output_list::SetFrequencyList, Values, [&] { return WriteRealList(Driver(), "FREQ", Values); }); }
    STDMETHODIMP GetFrequencyList(SAFEARRAY** Val) override { return ArrayFrame::Get(Node(), rows::output_list::GetFrequencyList, Val, [&] { return QueryRealList(Driver(), "FREQ", Val); }); }
    STDMETHODIMP GetFrequencySlewList(SAFEARRAY** Val) override { return ArrayFrame::Get(Node(), rows::output_list::GetFrequencySlewList, Val, [&] { return QueryRealList(Driver(), "FREQ:SLEW", Val); }); }
    STDMETHODIMP GetPhaseList(SAFEARRAY** Val) override { return ArrayFrame::Get(Node(), rows::output_list::GetPhaseList, Val, [&] { return QueryRealList(Driver(), "PHAS", Val); }); }
    STDMETHODIMP GetTriggerOutputList(SAFEARRAY** Val) override { return ArrayFrame::Get(Node(), rows::output_list::GetTriggerOutputList, Val, [&] { return OutputListGetTriggerOutputListHook(Driver(), Val); }); }
    STDMETHODIMP GetVoltageList(SAFEARRAY** Val) override { return ArrayFrame::Get(Node(), rows::output_list::GetVoltageList, Val, [&] { return QueryRealList(Driver(), "VOLT", Val); }); }
    STDMETHODIMP GetVoltageSlewList(SAFEARRAY** Val) override { return ArrayFrame::Get(Node(), rows::output_list::GetVoltageSlewList, Val, [&] { return QueryRealList(Driver(), "VOLT:SLEW", Val); }); }
    STDMETHODIMP SetFrequencySlewList(SAFEARRAY** Values) override { return ArrayFrame::Put(Node(), rows::output_list::SetFrequencySlewList, Values, [&] { return WriteRealList(Driver(), "FREQ:SLEW", Values); }); }
    STDMETHODIMP SetPhaseList(SAFEARRAY** Values) override { return ArrayFrame::Put(Node(), rows::output_list::SetPhaseList, Values, [&] { return WriteRealList(Driver(), "PHAS", Values); }); }
    STDMETHODIMP SetTriggerOutputList(SAFEARRAY** Values) override { return ArrayFrame::Put(Node(), rows::output_list::SetTriggerOutputList, Values, [&] { return OutputListSetTriggerOutputListHook(Driver(), Values); }); }
    STDMETHODIMP SetVoltageList(SAFEARRAY** Values) override { return ArrayFrame::Put(Node(), rows::output_list::SetVoltageList, Values, [&] { return WriteRealList(Driver(), "VOLT", Values); }); }
    STDMETHODIMP SetVoltageSlewList(SAFEARRAY** Values) override { return ArrayFrame::Put(Node(), rows::output_list::SetVoltageSlewList, Values, [&] { return WriteRealList(Driver(), "VOLT:SLEW", Values); }); }
    STDMETHODIMP GetShapeList(SAFEARRAY** Val) override { return ArrayFrame::Get(Node(), rows::output_list::GetShapeList, Val, [&] { return QueryStringList(Driver(), "SHAP", Val); }); }
    STDMETHODIMP SetShapeList(SAFEARRAY** Values) override { return ArrayFrame::Put(Node(), rows::output_list::SetShapeList, Values, [&] { return WriteStringList(Driver(), "SHAP", Values); }); }
    STDMETHODIMP get_Count(long* val) override { return Frame::Get(Node(), rows::output_list::GetCount, val); }
    STDMETHODIMP put_Count(long val) override { return Frame::Put(Node(), rows::output_list::PutCount, val); }
    STDMETHODIMP get_DwellPointsCount(long* val) override { return Frame::Get(Node(), rows::output_list::GetDwellPointsCount, val, [&] { return QueryListPointCount(Driver(), "DWEL", val); }); }
    STDMETHODIMP get_FrequencyPointsCount(long* val) override { return Frame::Get(Node(), rows::output_list::GetFrequencyPointsCount, val, [&] { return QueryListPointCount(Driver(), "FREQ", val); }); }
    STDMETHODIMP get_FrequencySlewPointsCount(long* val) override { return Frame::Get(Node(), rows::output_list::GetFrequencySlewPointsCount, val, [&] { return QueryListPointCount(Driver(), "FREQ:SLEW", val); }); }
    STDMETHODIMP get_PhasePointsCount(long* val) override { return Frame::Get(Node(), rows::output_list::GetPhasePointsCount, val, [&] { return QueryListPointCount(Driver(), "PHAS", val); }); }
    STDMETHODIMP get_ShapePointsCount(long* val) override { return Frame::Get(Node(), rows::output_list::GetShapePointsCount, val, [&] { return QueryListPointCount(Driver(), "SHAP", val); }); }
    STDMETHODIMP get_TriggerOutputListPointsCount(long* val) override { return Frame::Get(Node(), rows::output_list::GetTriggerOutputListPointsCount, val, [&] { return QueryListPointCount(Driver(), "TTLT", val); }); }
    STDMETHODIMP get_VoltageListPointsCount(long* val) override { return Frame::Get(Node(), rows::output_list::GetVoltageListPointsCount, val, [&] { return QueryListPointCount(Driver(), "VOLT", val); }); }
    STDMETHODIMP get_VoltageSlewListPointsCount(long* val) override { return Frame::Get(Node(), rows::output_list::GetVoltageSlewListPointsCount, val, [&] { return QueryListPointCount(Driver(), "VOLT:SLEW", val); }); }
    STDMETHODIMP get_StepMode(ZelkorACPwrListStepModeEnum* val) override { return Frame::Get(Node(), rows::output_list::GetStepMode, val); }
    STDMETHODIMP put_StepMode(ZelkorACPwrListStepModeEnum val) override { return Frame::Put(Node(), rows::output_list::PutStepMode, val); }

private:
    CNode& Node() noexcept { return static_cast<D&>(*this); }
    CDriver& Driver() noexcept { return static_cast<D&>(*this); }
};

} // namespace zk
