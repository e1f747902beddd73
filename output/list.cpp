// The list operations behind the list interface's methods and points counts. They build their
// commands from the list's keyword and talk to the I/O session directly (timeout -2: the session's
// own), testing Simulate themselves.
#include "output/list.h"
#include "base/textconv.h"
#include "format/engine_util.h"
#include "io/iio_session.h"
#include <cmath>

namespace zk {
namespace {

// The tail brings its own separator, because none is added here: "VOLT" with ":POIN?" gives
// "SOUR:LIST:VOLT:POIN?", and a write passes a tail that starts with a space.
CStrA ListCommand(const char* keyword, std::string_view tail)
{
    CStrA command("SOUR:LIST:");
    command += keyword;
    command += tail;
    return command;
}

// The steps every list read shares: while simulating, or when the instrument holds no point, the
// empty array of the element type; otherwise `read`, which stores its array only on success.
template <typename Read>
HRESULT ReadList(CDriver& driver, const char* keyword, VARTYPE vt, SAFEARRAY** list, Read&& read)
{
    // This must come before the assignments to *list below, which overwrite the pointer without
    // freeing what it held.
    RETURN_IF_FAILED(ReleaseCallerArray(list));
    // Made before any query, so running out of memory is reported without touching the instrument.
    // The caller gets a real array of zero elements, not a null pointer.
    UniqueSafeArray empty(SafeArrayCreateVector(vt, 0, 0));
    RETURN_IF_NULL_ALLOC(empty.get());
    if (driver.GetSimulateOption()) {
        *list = empty.release();
        return S_OK;
    }
    long count = 0;
    // The code is kept because the empty path returns it: a success code other than S_OK from the
    // count query still reaches the caller.
    const HRESULT hr = QueryListPointCount(driver, keyword, &count);
    RETURN_IF_FAILED(hr);
    // Negative counts end here too, since QueryListPointCount lets them through.
    if (count < 1) {
        *list = empty.release();
        return hr;
    }
    // The count only decides whether to ask; it is not compared with the number of elements the
    // reply brings. The unused empty array is freed on return.
    return read();
}

// The elements of a caller's list joined by "," after the command, each written by `element`
// (which may refuse it); nothing is sent for an empty list or a refused element.
template <typename T, typename Element>
HRESULT WriteJoined(CDriver& driver, const CStrA& command, SAFEARRAY* values, VARTYPE vt, Element&& element)
{
    long count = 0;
    RETURN_IF_FAILED(fmt::CheckVector(values, vt, count));
    // Returning here means that an empty array does not clear the list the instrument holds.
    if (count == 0) return S_OK;
    CStrA text(command);
    {
        // The block keeps the lock to the time the elements are read, so the array is unlocked
        // again before the I/O starts.
        fmt::SafeArrayData data;
        RETURN_IF_FAILED(data.Lock(values));
        const T* elements = data.As<const T>();
        for (long i = 0; i < count; ++i) {
            // The separator goes before each element but the first, so three elements give "a,b,c"
            // with no comma at the end.
            if (i) text += ',';
            // A refusal at any position leaves with the text half built and unsent, so the
            // instrument never gets part of a list.
            RETURN_IF_FAILED(element(elements[i], text));
        }
        // Unlocked explicitly so that a failure to unlock is returned instead of being lost.
        RETURN_IF_FAILED(data.Unlock());
    }
    return driver.Io().WriteString(text, true, kKeepTimeout);
}

} // namespace

// The count is set to 0 before anything else, so simulation and every failure leave 0 behind. The
// pointer must be valid, as it is written without a test.
HRESULT QueryListPointCount(CDriver& driver, const char* keyword, long* count)
{
    *count = 0;
    if (driver.GetSimulateOption()) return S_OK;
    // Read as a double, so that a reply too large for a long arrives intact and can be refused by
    // the range test below.
    double points = 0;
    const HRESULT hr = driver.Io().QueryNumber(ListCommand(keyword, ":POIN?"), &points, true, kKeepTimeout);
    RETURN_IF_FAILED(hr);
    // Truncated toward zero as a count; a number no long holds is no count (SCPI writes "not a
    // number" as 9.91E37), never a wrapped or saturated one.
    const double whole = std::trunc(points);
    // The test is written as "not inside the range" because every comparison with NaN is false,
    // which sends NaN to the refusal as well. Truncation comes first: 2147483647.9 becomes
    // 2147483647 and passes, while 2147483648 is refused.
    if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) {
        CStrA detail("Points count '");
        // Fifteen digits show the number that was refused: 2147483648 appears in full, where six
        // digits would give 2.14748e+09.
        detail += FormatReportValue(CStrA("%.15g"), points).view();
        detail += "' is not a 32-bit integer.";
        return driver.Reporter().ReportUnexpectedResponse(detail);
    }
    *count = static_cast<long>(whole);
    return hr;
}

// The list pointer goes two ways: ReadList stores the empty array through it, and the lambda has
// the session store the full one. For "FREQ:SLEW" the instrument sees "SOUR:LIST:FREQ:SLEW:POIN?"
// and then, if there are points, "SOUR:LIST:FREQ:SLEW?".
HRESULT QueryRealList(CDriver& driver, const char* keyword, SAFEARRAY** list)
{
    // VT_R8 types the empty array and kIoElementDouble the full one. They must agree, or the
    // caller's element type would depend on the number of points. Capturing by reference is sound
    // because ReadList runs the lambda before it returns.
    return ReadList(driver, keyword, VT_R8, list, [&] {
        return driver.Io().QueryList(ListCommand(keyword, "?"), list, kIoElementDouble, CStrA(","), kKeepTimeout);
    });
}

// Works as QueryRealList does, with text elements: VT_BSTR and kIoElementBstr form the pair that
// must agree here.
HRESULT QueryStringList(CDriver& driver, const char* keyword, SAFEARRAY** list)
{
    return ReadList(driver, keyword, VT_BSTR, list, [&] {
        return driver.Io().QueryList(ListCommand(keyword, "?"), list, kIoElementBstr, CStrA(","), kKeepTimeout);
    });
}

// Unlike the other two list writers, this one does not go through WriteJoined: the session's
// formatter walks the array.
HRESULT WriteRealList(CDriver& driver, const char* keyword, SAFEARRAY** list)
{
    if (driver.GetSimulateOption()) return S_OK;
    // Points keep every digit a level command keeps ("%0.15lg"); six significant digits would move
    // a list point away from the value the caller set.
    const CStrA format = ListCommand(keyword, " %0.15,$Slg");
    // The keyword is part of the format string here, so it must hold no "%". One conversion covers
    // the whole array, which makes it a single command however many points there are.
    return driver.Io().Printf(format.c_str(), *list);
}

// Accepted names are joined after the command: SINE and SQUARE, if both pass the check, give
// "SOUR:LIST:SHAP SINE,SQUARE".
HRESULT WriteStringList(CDriver& driver, const char* keyword, SAFEARRAY** list)
{
    // Tested before the names are looked at, so while simulating a name the instrument's syntax
    // forbids still returns S_OK.
    if (driver.GetSimulateOption()) return S_OK;
    return WriteJoined<BSTR>(driver, ListCommand(keyword, " "), *list, VT_BSTR, [&](BSTR name, CStrA& text) {
        // One refused name refuses the whole list. "Values" is the parameter the error message
        // names.
        RETURN_IF_FAILED(CheckInstrumentName(driver, name, "Values"));
        text += AFromBstr(name).view();
        return S_OK;
    });
}

// Reads into a local array of doubles and converts it to a new VT_BOOL array, so the caller never
// receives the numbers themselves. ReadList stores to the caller's pointer only when the list is
// empty.
HRESULT QueryTriggerOutputList(CDriver& driver, SAFEARRAY** list)
{
    // The instrument answers numbers; they become switches once the whole reply has been read.
    UniqueSafeArray numbers;
    // VT_BOOL describes only the empty array that ReadList may hand out; the lambda reads doubles.
    // The "TTLT" given here builds the count query and must name the same list as the command
    // spelled out below.
    const HRESULT hr = ReadList(driver, "TTLT", VT_BOOL, list, [&] {
        return driver.Io().QueryList(CStrA("SOUR:LIST:TTLT?"), numbers.put(), kIoElementDouble, CStrA(","), kKeepTimeout);
    });
    RETURN_IF_FAILED(hr);
    // A null array after success means that the lambda never ran. Going on would replace the empty
    // array already stored in *list without freeing it.
    if (!numbers) return hr;  // the empty list, already handed out
    long count = 0;
    // The size is taken from the array that was read, not from the points count, so the switches
    // match the reply element for element.
    RETURN_IF_FAILED(fmt::CheckVector(numbers.get(), VT_R8, count));
    UniqueSafeArray flags(SafeArrayCreateVector(VT_BOOL, 0, static_cast<ULONG>(count)));
    RETURN_IF_NULL_ALLOC(flags.get());
    {
        fmt::SafeArrayData from, to;
        RETURN_IF_FAILED(from.Lock(numbers.get()));
        RETURN_IF_FAILED(to.Lock(flags.get()));
        // Any number but zero switches the output, NaN included.
        for (long i = 0; i < count; ++i)
            to.As<VARIANT_BOOL>()[i] = from.As<const double>()[i] != 0.0 ? VARIANT_TRUE : VARIANT_FALSE;
        // Both arrays are unlocked before the result is handed over, because SafeArrayDestroy
        // refuses a locked array and the caller has to free this one.
        RETURN_IF_FAILED(to.Unlock());
        RETURN_IF_FAILED(from.Unlock());
    }
    *list = flags.release();
    return hr;
}

// TRUE, FALSE, TRUE goes out as "SOUR:LIST:TTLT 1,0,1". As with the other writers, a list set
// while simulating is accepted and dropped.
HRESULT WriteTriggerOutputList(CDriver& driver, SAFEARRAY** list)
{
    if (driver.GetSimulateOption()) return S_OK;
    // The space at the end of the command is needed, since WriteJoined appends the first element
    // directly to it.
    return WriteJoined<VARIANT_BOOL>(driver, CStrA("SOUR:LIST:TTLT "), *list, VT_BOOL, [](VARIANT_BOOL on, CStrA& text) {
        // Any value but zero counts as on, so a caller's 1 works as well as VARIANT_TRUE, which is
        // -1.
        text += on ? '1' : '0';
        return S_OK;
    });
}


// ---- the members' hooks ----

HRESULT OutputListGetDwellTimesHook(const HookCall& call, SAFEARRAY** Val) { return QueryRealList(call.driver, "DWEL", Val); }
HRESULT OutputListSetDwellTimesHook(const HookCall& call, SAFEARRAY** Values) { return WriteRealList(call.driver, "DWEL", Values); }
HRESULT OutputListSetFrequencyListHook(const HookCall& call, SAFEARRAY** Values) { return WriteRealList(call.driver, "FREQ", Values); }
HRESULT OutputListGetFrequencyListHook(const HookCall& call, SAFEARRAY** Val) { return QueryRealList(call.driver, "FREQ", Val); }
// A keyword may hold a colon of its own: this one reaches the slew list beneath "FREQ", which is
// separate from the frequency list itself.
HRESULT OutputListGetFrequencySlewListHook(const HookCall& call, SAFEARRAY** Val) { return QueryRealList(call.driver, "FREQ:SLEW", Val); }
HRESULT OutputListGetPhaseListHook(const HookCall& call, SAFEARRAY** Val) { return QueryRealList(call.driver, "PHAS", Val); }
// No keyword is passed, because the trigger-output operations have "TTLT" built in.
HRESULT OutputListGetTriggerOutputListHook(const HookCall& call, SAFEARRAY** Val) { return QueryTriggerOutputList(call.driver, Val); }
HRESULT OutputListGetVoltageListHook(const HookCall& call, SAFEARRAY** Val) { return QueryRealList(call.driver, "VOLT", Val); }
HRESULT OutputListGetVoltageSlewListHook(const HookCall& call, SAFEARRAY** Val) { return QueryRealList(call.driver, "VOLT:SLEW", Val); }
HRESULT OutputListSetFrequencySlewListHook(const HookCall& call, SAFEARRAY** Values) { return WriteRealList(call.driver, "FREQ:SLEW", Values); }
HRESULT OutputListSetPhaseListHook(const HookCall& call, SAFEARRAY** Values) { return WriteRealList(call.driver, "PHAS", Values); }
HRESULT OutputListSetTriggerOutputListHook(const HookCall& call, SAFEARRAY** Values) { return WriteTriggerOutputList(call.driver, Values); }
HRESULT OutputListSetVoltageListHook(const HookCall& call, SAFEARRAY** Values) { return WriteRealList(call.driver, "VOLT", Values); }
HRESULT OutputListSetVoltageSlewListHook(const HookCall& call, SAFEARRAY** Values) { return WriteRealList(call.driver, "VOLT:SLEW", Values); }
// Shapes are names, so this pair uses the string operations where the other keyword lists use the
// real ones.
HRESULT OutputListGetShapeListHook(const HookCall& call, SAFEARRAY** Val) { return QueryStringList(call.driver, "SHAP", Val); }
HRESULT OutputListSetShapeListHook(const HookCall& call, SAFEARRAY** Values) { return WriteStringList(call.driver, "SHAP", Values); }
// The keyword must be the one the matching list hooks use, or the count would describe another
// list than the one read.
HRESULT OutputListGetDwellPointsCountHook(const HookCall& call, long* val) { return QueryListPointCount(call.driver, "DWEL", val); }
HRESULT OutputListGetFrequencyPointsCountHook(const HookCall& call, long* val) { return QueryListPointCount(call.driver, "FREQ", val); }
HRESULT OutputListGetFrequencySlewPointsCountHook(const HookCall& call, long* val) { return QueryListPointCount(call.driver, "FREQ:SLEW", val); }
HRESULT OutputListGetPhasePointsCountHook(const HookCall& call, long* val) { return QueryListPointCount(call.driver, "PHAS", val); }
HRESULT OutputListGetShapePointsCountHook(const HookCall& call, long* val) { return QueryListPointCount(call.driver, "SHAP", val); }
HRESULT OutputListGetTriggerOutputListPointsCountHook(const HookCall& call, long* val) { return QueryListPointCount(call.driver, "TTLT", val); }
HRESULT OutputListGetVoltageListPointsCountHook(const HookCall& call, long* val) { return QueryListPointCount(call.driver, "VOLT", val); }
HRESULT OutputListGetVoltageSlewListPointsCountHook(const HookCall& call, long* val) { return QueryListPointCount(call.driver, "VOLT:SLEW", val); }

// ---- the members of IZelkorACPwrOutputList: one line each, their rows in list.h ----

STDMETHODIMP OutputListImpl::GetDwellTimes(SAFEARRAY** Val) { return Frame::Member(node_, rows::output_list::GetDwellTimes, &OutputListGetDwellTimesHook, Val); }
// The hook takes the same arguments as the member, after its HookCall. A new list method needs its
// row, its hook and this line to name the same member, as a mix-up between members of equal
// signature would still compile.
STDMETHODIMP OutputListImpl::SetDwellTimes(SAFEARRAY** Values) { return Frame::Member(node_, rows::output_list::SetDwellTimes, &OutputListSetDwellTimesHook, Values); }
STDMETHODIMP OutputListImpl::SetFrequencyList(SAFEARRAY** Values) { return Frame::Member(node_, rows::output_list::SetFrequencyList, &OutputListSetFrequencyListHook, Values); }
STDMETHODIMP OutputListImpl::GetFrequencyList(SAFEARRAY** Val) { return Frame::Member(node_, rows::output_list::GetFrequencyList, &OutputListGetFrequencyListHook, Val); }
STDMETHODIMP OutputListImpl::GetFrequencySlewList(SAFEARRAY** Val) { return Frame::Member(node_, rows::output_list::GetFrequencySlewList, &OutputListGetFrequencySlewListHook, Val); }
STDMETHODIMP OutputListImpl::GetPhaseList(SAFEARRAY** Val) { return Frame::Member(node_, rows::output_list::GetPhaseList, &OutputListGetPhaseListHook, Val); }
STDMETHODIMP OutputListImpl::GetTriggerOutputList(SAFEARRAY** Val) { return Frame::Member(node_, rows::output_list::GetTriggerOutputList, &OutputListGetTriggerOutputListHook, Val); }
STDMETHODIMP OutputListImpl::GetVoltageList(SAFEARRAY** Val) { return Frame::Member(node_, rows::output_list::GetVoltageList, &OutputListGetVoltageListHook, Val); }
STDMETHODIMP OutputListImpl::GetVoltageSlewList(SAFEARRAY** Val) { return Frame::Member(node_, rows::output_list::GetVoltageSlewList, &OutputListGetVoltageSlewListHook, Val); }
STDMETHODIMP OutputListImpl::SetFrequencySlewList(SAFEARRAY** Values) { return Frame::Member(node_, rows::output_list::SetFrequencySlewList, &OutputListSetFrequencySlewListHook, Values); }
STDMETHODIMP OutputListImpl::SetPhaseList(SAFEARRAY** Values) { return Frame::Member(node_, rows::output_list::SetPhaseList, &OutputListSetPhaseListHook, Values); }
STDMETHODIMP OutputListImpl::SetTriggerOutputList(SAFEARRAY** Values) { return Frame::Member(node_, rows::output_list::SetTriggerOutputList, &OutputListSetTriggerOutputListHook, Values); }
STDMETHODIMP OutputListImpl::SetVoltageList(SAFEARRAY** Values) { return Frame::Member(node_, rows::output_list::SetVoltageList, &OutputListSetVoltageListHook, Values); }
STDMETHODIMP OutputListImpl::SetVoltageSlewList(SAFEARRAY** Values) { return Frame::Member(node_, rows::output_list::SetVoltageSlewList, &OutputListSetVoltageSlewListHook, Values); }
STDMETHODIMP OutputListImpl::GetShapeList(SAFEARRAY** Val) { return Frame::Member(node_, rows::output_list::GetShapeList, &OutputListGetShapeListHook, Val); }
STDMETHODIMP OutputListImpl::SetShapeList(SAFEARRAY** Values) { return Frame::Member(node_, rows::output_list::SetShapeList, &OutputListSetShapeListHook, Values); }
// No hook is passed here: the row itself names the shared query hook, its command and its reply
// format. The same holds for put_Count and the two StepMode members.
STDMETHODIMP OutputListImpl::get_Count(long* val) { return Frame::Member(node_, rows::output_list::GetCount, val); }
STDMETHODIMP OutputListImpl::put_Count(long val) { return Frame::Member(node_, rows::output_list::PutCount, val); }
// The points counts pass their own hooks again, since their rows carry no command for a shared
// hook to send.
STDMETHODIMP OutputListImpl::get_DwellPointsCount(long* val) { return Frame::Member(node_, rows::output_list::GetDwellPointsCount, &OutputListGetDwellPointsCountHook, val); }
STDMETHODIMP OutputListImpl::get_FrequencyPointsCount(long* val) { return Frame::Member(node_, rows::output_list::GetFrequencyPointsCount, &OutputListGetFrequencyPointsCountHook, val); }
STDMETHODIMP OutputListImpl::get_FrequencySlewPointsCount(long* val) { return Frame::Member(node_, rows::output_list::GetFrequencySlewPointsCount, &OutputListGetFrequencySlewPointsCountHook, val); }
STDMETHODIMP OutputListImpl::get_PhasePointsCount(long* val) { return Frame::Member(node_, rows::output_list::GetPhasePointsCount, &OutputListGetPhasePointsCountHook, val); }
STDMETHODIMP OutputListImpl::get_ShapePointsCount(long* val) { return Frame::Member(node_, rows::output_list::GetShapePointsCount, &OutputListGetShapePointsCountHook, val); }
STDMETHODIMP OutputListImpl::get_TriggerOutputListPointsCount(long* val) { return Frame::Member(node_, rows::output_list::GetTriggerOutputListPointsCount, &OutputListGetTriggerOutputListPointsCountHook, val); }
STDMETHODIMP OutputListImpl::get_VoltageListPointsCount(long* val) { return Frame::Member(node_, rows::output_list::GetVoltageListPointsCount, &OutputListGetVoltageListPointsCountHook, val); }
STDMETHODIMP OutputListImpl::get_VoltageSlewListPointsCount(long* val) { return Frame::Member(node_, rows::output_list::GetVoltageSlewListPointsCount, &OutputListGetVoltageSlewListPointsCountHook, val); }
STDMETHODIMP OutputListImpl::get_StepMode(ZelkorACPwrListStepModeEnum* val) { return Frame::Member(node_, rows::output_list::GetStepMode, val); }
STDMETHODIMP OutputListImpl::put_StepMode(ZelkorACPwrListStepModeEnum val) { return Frame::Member(node_, rows::output_list::PutStepMode, val); }

} // namespace zk
