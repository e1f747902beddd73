#include "phase/output_phases.h"
#include "base/resource.h"
#include "phase/ramps.h"
#include "base/textconv.h"
#include "contracts/message_ids.h"
#include "ZelkorACPwr/IZelkorACPwrInstrument.h"
#include "ZelkorACPwr/IZelkorACPwrOutputFrequency.h"
#include "ZelkorACPwr/IZelkorACPwrTriggerAcquisition.h"
#include <algorithm>
#include <cwchar>
#include <string>

namespace zk {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// The name as far as its first null character, in the thread's code page: in the caller's buffer when
// it fits (a phase name always does, and the IVI-C layer resolves one on every phase call), else in
// spill.
std::string_view NarrowName(BSTR name, char (&buffer)[64], CStrA& spill)
{
    const size_t length = name ? std::wcslen(name) : 0;
    if (length == 0) return {};
    if (length < sizeof buffer) {
        const int n = WideCharToMultiByte(CP_THREAD_ACP, 0, name, static_cast<int>(length), buffer, sizeof buffer,
                                          nullptr, nullptr);
        if (n > 0) return {buffer, static_cast<size_t>(n)};
    }
    spill = AFromWide(name, length);
    return spill.view();
}

// A name as a refusal shows it: quoted, a runaway name cut so that the description stays readable.
CStrA Quoted(std::string_view name)
{
    constexpr size_t kShownChars = 64;
    CStrA q("'");
    q += name.substr(0, kShownChars);
    if (name.size() > kShownChars) q += "...";
    q += "'";
    return q;
}

// The levels of a selector: its parts between ':' that hold more than blanks, as the IVI-C selector
// counts them ("OUTP1:OUTP3", a range written with a colon, has two).
size_t LevelCount(std::string_view name)
{
    size_t levels = 0;
    for (size_t start = 0; start <= name.size();) {
        const size_t end = std::min(name.find(':', start), name.size());
        if (!Trimmed(name.substr(start, end - start)).empty()) ++levels;
        start = end + 1;
    }
    return levels;
}

// The detail of a name of more levels than the phases have: which name, and what the phases take.
CStrA LevelsDetail(std::string_view given, size_t levels)
{
    CStrA detail = Quoted(given);
    detail += " has ";
    detail += std::to_string(levels);
    detail += " levels; the output phases take 1, a phase's name alone.";
    return detail;
}

// The detail of a name that found no phase: what was asked for, and the names that would have found
// one (the objects' own names, and the session's virtual names for them), so that a caller who passed
// "PhaseA" or "OUTP4" learns what to pass. Built only on that failure: the hook's way to a phase
// allocates nothing.
CStrA UnknownPhaseDetail(const CDriver& driver, std::string_view given, std::string_view physical,
                         const std::vector<ChildRef>& phases)
{
    // The name as the resolution reads it without a virtual name: of a "!!" path the part after it.
    std::string_view plain = given;
    if (const size_t separator = plain.find("!!"); separator != std::string_view::npos) plain.remove_prefix(separator + 2);
    CStrA detail;
    if (given.empty()) {
        detail += "No phase name was given.";
    } else if (plain == physical) {
        detail += Quoted(given);
        detail += " names no output phase.";
    } else {
        detail += Quoted(given);
        detail += " is the session's virtual name for ";
        detail += Quoted(physical);
        detail += ", which names no output phase.";
    }
    detail += " The phases are ";
    CStrA virtualNames;
    size_t mapped = 0;
    for (size_t i = 0; i < phases.size(); ++i) {
        const CStrA& name = phases[i]->Name();
        if (i > 0) detail += i + 1 == phases.size() ? " and " : ", ";
        detail += name;
        const CStrA virtualName = driver.LookupMappedName(name.view());
        if (EqualsNoCase(virtualName.view(), name.view())) continue;
        if (mapped++ > 0) virtualNames += ", ";
        virtualNames += virtualName;
        virtualNames += " for ";
        virtualNames += name;
    }
    detail += ", in any letter case";
    if (mapped > 0) {
        detail += mapped == 1 ? "; the session's virtual name is " : "; the session's virtual names are ";
        detail += virtualNames;
    }
    detail += ".";
    return detail;
}

} // namespace

HRESULT IviOutputPhasesQueryFrequencyRangeCapabilitiesHook(const HookCall& call, long Range, double* MinFrequency, double* MaxFrequency)
{
    if (call.node.GetSimulateOption()) {
        *MinFrequency = 16.0;
        *MaxFrequency = 819.05;
        return S_OK;
    }
    CDriver& driver = call.driver;
    if (Range != 1)
        return driver.Reporter().ReportInvalidLong("QueryFrequencyRangeCapabilities", "Range", Range, CStrA("%d"),
                                                   CStrA("Only one frequency range is supported."));
    RETURN_IF_FAILED(driver.QueryCommand(CStrA("FREQ? min"), CStrA("%lg"), MinFrequency));
    return driver.QueryCommand(CStrA("FREQ? max"), CStrA("%lg"), MaxFrequency);
}

HRESULT IviOutputPhasesInitiateMeasurementHook(const HookCall& call, IviACPwrMeasurementGroupEnum)
{
    // The instrument measures every group at once.
    return call.AskDriver(&IZelkorACPwrTriggerAcquisition::Initiate);
}

HRESULT IviOutputPhasesGetItemHook(const HookCall& call, BSTR Name, IIviACPwrOutputPhase** val)
{
    const std::vector<ChildRef>* phases = call.node.Children(kPhaseTypeName);
    if (!phases) return E_UNEXPECTED;
    // The name trimmed, then through the session's virtual names.
    char buffer[64];
    CStrA spill;
    const std::string_view trimmed = Trimmed(NarrowName(Name, buffer, spill));
    // A name of levels is refused for their count, not as a name that finds no phase: its first level
    // may well name one ("OUTP1:OUTP3"). A virtual name of the store is matched whole before they are
    // counted, as it may hold a ':' ("Colon:Name"); the C functions hand a selector's row here whole,
    // its levels joined by ':', so this one rule serves both roads. No physical name holds a ':'.
    if (const size_t levels = LevelCount(trimmed); levels > 1 && !call.driver.IsVirtualName(trimmed))
        return call.driver.Reporter().ReportInvalidNumberOfLevels(kRepCapName, LevelsDetail(trimmed, levels));
    if (phases->size() == 1 && trimmed.empty()) return phases->front()->QueryInterface(IID_IIviACPwrOutputPhase, reinterpret_cast<void**>(val));
    const CStrA physical = call.driver.ResolveVirtualName(trimmed);
    for (CRepCap* phase : *phases)
        if (EqualsNoCase(phase->Name().view(), physical.view()))
            return phase->QueryInterface(IID_IIviACPwrOutputPhase, reinterpret_cast<void**>(val));
    return call.node.ReportErrorWithDetail(MSG_UNKNOWN_PHYSICAL_NAME,
                                           UnknownPhaseDetail(call.driver, trimmed, physical.view(), *phases).c_str());
}

HRESULT IviOutputPhasesGetNameHook(const HookCall& call, long Index, BSTR* val)
{
    const std::vector<ChildRef>* phases = call.node.Children(kPhaseTypeName);
    if (!phases) return E_UNEXPECTED;
    if (Index < 1 || static_cast<size_t>(Index) > phases->size()) return call.node.ReportInvalidLongValue("get_Name", "Index", Index);
    const CStrA& physical = (*phases)[static_cast<size_t>(Index) - 1]->Name();
    return BstrFromA(call.driver.ResolveRepCapName(kRepCapName, physical.view(), physical).view(), val);
}

HRESULT IviOutputPhasesGetNumPhasesHook(const HookCall& call, long* val)
{
    ZelkorACPwrInstrumentModeEnum mode{};
    RETURN_IF_FAILED(call.AskDriver(&IZelkorACPwrInstrument::get_Mode, &mode));
    switch (mode) {
    case ZelkorACPwrInstrumentModeSinglePhase: *val = 1; return S_OK;
    case ZelkorACPwrInstrumentModeTwoPhase: *val = 2; return S_OK;
    case ZelkorACPwrInstrumentModeThreePhase: *val = 3; return S_OK;
    }
    return call.driver.Reporter().ReportUnexpectedResponse(CStrA("The number of phases could not be determined."));
}

HRESULT IviOutputPhasesGetNumFrequencyRangesHook(const HookCall&, long* val)
{
    *val = 1;
    return S_OK;
}

HRESULT IviOutputPhasesGetFrequencyRangeHook(const HookCall& call, double* val)
{
    // The whole capabilities member, with its own frame and trace record.
    double minimum = 0.0, maximum = 0.0;
    RETURN_IF_FAILED(call.AskDriver(&IIviACPwrOutputPhases::QueryFrequencyRangeCapabilities, 1, &minimum, &maximum));
    *val = maximum;
    return S_OK;
}

HRESULT IviOutputPhasesPutFrequencyRangeHook(const HookCall& call, double val)
{
    // The instrument has the one range: a value inside it is accepted and nothing is sent.
    if (call.node.GetSimulateOption()) return S_OK;
    double minimum = 0.0, maximum = 0.0;
    RETURN_IF_FAILED(call.AskDriver(&IIviACPwrOutputPhases::QueryFrequencyRangeCapabilities, 1, &minimum, &maximum));
    if (minimum > val || val > maximum) return call.node.ReportInvalidDoubleValue("put_FrequencyRange", "val", val);
    return S_OK;
}

HRESULT IviOutputPhasesGetFrequencyHook(const HookCall& call, double* val)
{
    return call.AskDriver(&IZelkorACPwrOutputFrequency::get_Value, val);
}

HRESULT IviOutputPhasesPutFrequencyHook(const HookCall& call, double val)
{
    return call.AskDriver(&IZelkorACPwrOutputFrequency::put_Value, val);
}

HRESULT IviOutputPhasesGetCountHook(const HookCall& call, long* val)
{
    const std::vector<ChildRef>* phases = call.node.Children(kPhaseTypeName);
    if (!phases) return E_UNEXPECTED;
    *val = static_cast<long>(phases->size());
    return S_OK;
}

} // namespace zk

namespace zk {

// ---- the members of IIviACPwrOutputPhases: one line each, their rows in output_phases.h ----

STDMETHODIMP IviACPwrOutputPhasesImpl::QueryFrequencyRangeCapabilities(LONG Range, double* MinFrequency, double* MaxFrequency) { return Frame::Member(node_, rows::ivi_phases::QueryFrequencyRangeCapabilities, &IviOutputPhasesQueryFrequencyRangeCapabilitiesHook, Range, MinFrequency, MaxFrequency); }
STDMETHODIMP IviACPwrOutputPhasesImpl::InitiateMeasurement(IviACPwrMeasurementGroupEnum Group) { return Frame::Member(node_, rows::ivi_phases::InitiateMeasurement, &IviOutputPhasesInitiateMeasurementHook, Group); }
STDMETHODIMP IviACPwrOutputPhasesImpl::RampFrequency(double StartFrequency, double EndFrequency, double Duration) { return Frame::Member(node_, rows::ivi_phases::RampFrequency, &IviOutputPhasesRampFrequencyHook, StartFrequency, EndFrequency, Duration); }
STDMETHODIMP IviACPwrOutputPhasesImpl::AbortFrequencyRamp() { return Frame::Member(node_, rows::ivi_phases::AbortFrequencyRamp, &IviAbortRampHook); }
STDMETHODIMP IviACPwrOutputPhasesImpl::get_Item(BSTR Name, IIviACPwrOutputPhase** val) { return Frame::Member(node_, rows::ivi_phases::GetItem, &IviOutputPhasesGetItemHook, Name, val); }
STDMETHODIMP IviACPwrOutputPhasesImpl::get_Name(LONG Index, BSTR* val) { return Frame::Member(node_, rows::ivi_phases::GetName, &IviOutputPhasesGetNameHook, Index, val); }
STDMETHODIMP IviACPwrOutputPhasesImpl::get_NumPhases(LONG* val) { return Frame::Member(node_, rows::ivi_phases::GetNumPhases, &IviOutputPhasesGetNumPhasesHook, val); }
STDMETHODIMP IviACPwrOutputPhasesImpl::get_NumFrequencyRanges(LONG* val) { return Frame::Member(node_, rows::ivi_phases::GetNumFrequencyRanges, &IviOutputPhasesGetNumFrequencyRangesHook, val); }
STDMETHODIMP IviACPwrOutputPhasesImpl::get_FrequencyRange(double* val) { return Frame::Member(node_, rows::ivi_phases::GetFrequencyRange, &IviOutputPhasesGetFrequencyRangeHook, val); }
STDMETHODIMP IviACPwrOutputPhasesImpl::put_FrequencyRange(double val) { return Frame::Member(node_, rows::ivi_phases::PutFrequencyRange, &IviOutputPhasesPutFrequencyRangeHook, val); }
STDMETHODIMP IviACPwrOutputPhasesImpl::get_ExternalSync(IIviACPwrExternalSync** val) { return Frame::Child(node_, rows::ivi_phases::GetExternalSync, IID_IIviACPwrExternalSync, val); }
STDMETHODIMP IviACPwrOutputPhasesImpl::get_Frequency(double* val) { return Frame::Member(node_, rows::ivi_phases::GetFrequency, &IviOutputPhasesGetFrequencyHook, val); }
STDMETHODIMP IviACPwrOutputPhasesImpl::put_Frequency(double val) { return Frame::Member(node_, rows::ivi_phases::PutFrequency, &IviOutputPhasesPutFrequencyHook, val); }
STDMETHODIMP IviACPwrOutputPhasesImpl::get_Count(LONG* val) { return Frame::Member(node_, rows::ivi_phases::GetCount, &IviOutputPhasesGetCountHook, val); }
STDMETHODIMP IviACPwrOutputPhasesImpl::get_FrequencyRampBusy(VARIANT_BOOL* val) { return Frame::Member(node_, rows::ivi_phases::GetFrequencyRampBusy, &IviRampBusyHook, val); }

} // namespace zk
