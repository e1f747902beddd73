/*
 * Carries a phase's DC mode and level to the driver's output members, and answers questions about
 * DC ranges from a fixed table keyed by model family. The COM members at the end pass the node, a
 * row and, except for get_Mode, a hook to Frame::Member; the hooks reach the driver through
 * AskDriver. The level hooks read the output mode first to choose their target, so a mode has to
 * be in place before a level is written. Configure and the range limit getters go back through the
 * node's own interface, so the members they use run again as full calls.
 */
#include "phase/dc_generation.h"
#include "base/resource.h"
#include "format/formatted_io.h"
#include "ZelkorACPwr/IZelkorACPwrOutput.h"
#include "ZelkorACPwr/IZelkorACPwrOutputVoltage.h"

namespace zk {

namespace {

// Narrow range first: RangeHolding returns the first match, so 150 V gives the 200 V range and 250
// V the 400 V one. The order also fixes the numbers callers pass to QueryCapabilities, 1 for the
// narrow range and 2 for the wide.
constexpr DcRange k200And400[] = {{-200.0, 200.0}, {-400.0, 400.0}};
constexpr DcRange k150And300[] = {{-150.0, 150.0}, {-300.0, 300.0}};

// First family that the session's model belongs to wins; the Tn/Tk Series has no DC ranges, and the
// Orvalen and PLV Series no row at all.
const DcRangeRow kDcRangeTable[] = {
    {"Compact e/eY Series", k200And400}, {"e/eY Series", k200And400}, {"ZQ Series", k200And400},
    {"HV Series", k200And400},           {"Tn/Tk Series", {}},         {"KTR Series", k150And300},
};

CZelkorACPwrErrorReporter& Reporter(const HookCall& call) { return call.driver.Reporter(); }

HRESULT ModelNotSupported(const HookCall& call) { return Reporter(call).ReportModelNotSupported(call.node.GetModel(), CStrA()); }

HRESULT OutputMode(const HookCall& call, ZelkorACPwrOutputModeEnum* mode)
{
    return call.AskDriver(&IZelkorACPwrOutput::get_Mode, mode);
}

// The minimum or the maximum of the range that holds the present level.
HRESULT RangeOfLevel(const HookCall& call, bool maximum, double* val)
{
    // The family is looked up before the level is read, so a model without a row is refused
    // without asking the instrument.
    const DcRangeRow* row = FindDcRangeRow(call.node);
    if (!row) return ModelNotSupported(call);
    ComPtr<IIviACPwrDCGeneration> generation;
    // The range rows select no phase; reading the level through the node's own member brings that
    // member's selection and its choice between level and offset. Its failure, as in AC only mode,
    // ends this call too.
    RETURN_IF_FAILED(call.node.QueryInterface(IID_IIviACPwrDCGeneration, generation.put_void()));
    double level = 0.0;
    RETURN_IF_FAILED(generation->get_DCVoltageLevel(&level));
    const DcRange* range = RangeHolding(row->ranges, level);
    if (!range) {
        CStrA detail;
        RETURN_IF_FAILED(CFormattedIo::Sprintf(detail, nullptr,
            "Instrument returned a DC voltage level (%e) that did not lie within any known supported range.", level));
        return Reporter(call).ReportUnexpectedResponse(detail);
    }
    *val = maximum ? range->maximum : range->minimum;
    return S_OK;
}

} // namespace

// A family listed with an empty span still gives a row, so callers get null only when no family
// matches. The pointer is into the static table and needs no release.
const DcRangeRow* FindDcRangeRow(CNode& node)
{
    for (const DcRangeRow& row : kDcRangeTable)
        if (node.IsFamily(row.family)) return &row;
    return nullptr;
}

const DcRange* RangeHolding(std::span<const DcRange> ranges, double level)
{
    for (const DcRange& r : ranges)
        if (r.minimum <= level && level <= r.maximum) return &r;
    return nullptr;
}

// Both ends must fit the same range. With the 200 V and 400 V ranges, -100 to 250 fails the first
// and fits the second, while 0 to 500 fits neither. A NaN end fits none.
bool RangeHoldsInterval(std::span<const DcRange> ranges, double minimum, double maximum)
{
    for (const DcRange& r : ranges)
        if (r.minimum <= minimum && minimum <= r.maximum && r.minimum <= maximum && maximum <= r.maximum) return true;
    return false;
}

HRESULT IviDCGenerationConfigureHook(const HookCall& call, IviACPwrDCGenerationEnum Mode, double DCVoltageLevel)
{
    // The members below select the phase again; this first selection's result tells nothing more.
    (void)call.node.SelectOwnPhase(false);
    ComPtr<IIviACPwrDCGeneration> generation;
    RETURN_IF_FAILED(call.node.QueryInterface(IID_IIviACPwrDCGeneration, generation.put_void()));
    // The mode goes first because the level setter reads it back to pick its target. Nothing is
    // rolled back: if the level is then refused, the new mode stays.
    RETURN_IF_FAILED(generation->put_Mode(Mode));
    return generation->put_DCVoltageLevel(DCVoltageLevel);
}

HRESULT IviDCGenerationQueryCapabilitiesHook(const HookCall& call, long Range, double* Minimum, double* Maximum)
{
    // Answered before the family lookup, so neither the model nor Range is checked while
    // simulating.
    if (call.node.GetSimulateOption()) {
        *Minimum = k200And400[0].minimum;
        *Maximum = k200And400[0].maximum;
        return S_OK;
    }
    const DcRangeRow* row = FindDcRangeRow(call.node);
    if (!row) return ModelNotSupported(call);
    // Range counts from 1. The test below 1 is needed for 0, which would pass the size comparison
    // and then index one before the first element. With an empty span every Range is refused.
    if (Range < 1 || static_cast<size_t>(Range) > row->ranges.size())
        return call.node.ReportInvalidLongValue("QueryCapabilities", "Range", Range);
    *Minimum = row->ranges[static_cast<size_t>(Range) - 1].minimum;
    *Maximum = row->ranges[static_cast<size_t>(Range) - 1].maximum;
    return S_OK;
}

HRESULT IviDCGenerationConfigureRangeHook(const HookCall& call, double Minimum, double Maximum)
{
    // Simulating accepts any pair, without a look at the table.
    if (call.node.GetSimulateOption()) return S_OK;
    const DcRangeRow* row = FindDcRangeRow(call.node);
    if (!row) return ModelNotSupported(call);
    if (RangeHoldsInterval(row->ranges, Minimum, Maximum)) return S_OK;  // nothing to send: the range follows the level
    CStrA value;
    RETURN_IF_FAILED(CFormattedIo::Sprintf(value, nullptr,
        "The specified Minimum (%e) and Maximum (%e) values do not lie within any of this instrument's supported rnages.",
        Minimum, Maximum));
    // The two ends are judged as a pair, so the error names both parameters and carries the
    // formatted text as the refused value.
    return call.node.ReportInvalidStringValue("ConfigureRange", "Minimum|Maximum", value);
}

HRESULT IviDCGenerationPutModeHook(const HookCall& call, IviACPwrDCGenerationEnum val)
{
    const long mode = static_cast<long>(val);
    // The bounds test relies on the three modes being consecutive values with AC only lowest and
    // AC plus DC highest.
    if (mode < IviACPwrDCGenerationModeACOnly || mode > IviACPwrDCGenerationModeACPlusDC)
        return call.node.ReportInvalidLongValue("put_Mode", "val", mode);
    // Selected here by hand, since the PutMode row asks for no phase selection; a refused mode
    // thus leaves the selection as it was.
    RETURN_IF_FAILED(call.node.SelectOwnPhase(false));
    // The class's modes are the output's, value for value.
    return call.AskDriver(&IZelkorACPwrOutput::put_Mode, static_cast<ZelkorACPwrOutputModeEnum>(mode));
}

HRESULT IviDCGenerationGetDCVoltageLevelHook(const HookCall& call, double* val)
{
    ZelkorACPwrOutputModeEnum mode = ZelkorACPwrOutputModeAC;
    RETURN_IF_FAILED(OutputMode(call, &mode));
    if (mode == ZelkorACPwrOutputModeDC) return call.AskDriver(&IZelkorACPwrOutputVoltage::get_DCLevel, val);
    if (mode == ZelkorACPwrOutputModeACDC) return call.AskDriver(&IZelkorACPwrOutputVoltage::get_DCOffset, val);
    // In AC only mode val is left unwritten.
    return Reporter(call).ReportError(E_UNEXPECTED, CStrA("DC Voltage Level cannot be determined while instrument is in AC only mode."));
}

// The level is passed on as given, without a check against the range table here.
HRESULT IviDCGenerationPutDCVoltageLevelHook(const HookCall& call, double val)
{
    ZelkorACPwrOutputModeEnum mode = ZelkorACPwrOutputModeAC;
    RETURN_IF_FAILED(OutputMode(call, &mode));
    if (mode == ZelkorACPwrOutputModeDC) return call.AskDriver(&IZelkorACPwrOutputVoltage::put_DCLevel, val);
    if (mode == ZelkorACPwrOutputModeACDC) return call.AskDriver(&IZelkorACPwrOutputVoltage::put_DCOffset, val);
    return Reporter(call).ReportError(E_UNEXPECTED, CStrA("DC Voltage Level cannot be set while instrument is in AC only mode."));
}

HRESULT IviDCGenerationGetRangeMinHook(const HookCall& call, double* val) { return RangeOfLevel(call, false, val); }

// Gives the highest Range that QueryCapabilities accepts: 2 for the families with ranges, 0 for
// the one listed with none. A model matching no family gets an error instead of 0.
HRESULT IviDCGenerationGetNumRangesHook(const HookCall& call, long* val)
{
    const DcRangeRow* row = FindDcRangeRow(call.node);
    if (!row) return ModelNotSupported(call);
    *val = static_cast<long>(row->ranges.size());
    return S_OK;
}

HRESULT IviDCGenerationGetRangeMaxHook(const HookCall& call, double* val) { return RangeOfLevel(call, true, val); }

} // namespace zk

namespace zk {

// ---- the members of IIviACPwrDCGeneration: one line each, their rows in dc_generation.h ----

STDMETHODIMP IviACPwrDCGenerationImpl::Configure(IviACPwrDCGenerationEnum Mode, double DCVoltageLevel) { return Frame::Member(node_, rows::ivi_dc_generation::Configure, &IviDCGenerationConfigureHook, Mode, DCVoltageLevel); }
STDMETHODIMP IviACPwrDCGenerationImpl::QueryCapabilities(LONG Range, double* Minimum, double* Maximum) { return Frame::Member(node_, rows::ivi_dc_generation::QueryCapabilities, &IviDCGenerationQueryCapabilitiesHook, Range, Minimum, Maximum); }
STDMETHODIMP IviACPwrDCGenerationImpl::ConfigureRange(double Minimum, double Maximum) { return Frame::Member(node_, rows::ivi_dc_generation::ConfigureRange, &IviDCGenerationConfigureRangeHook, Minimum, Maximum); }
// No hook: the row's forward entry sends the read to the output's get_Mode.
STDMETHODIMP IviACPwrDCGenerationImpl::get_Mode(IviACPwrDCGenerationEnum* val) { return Frame::Member(node_, rows::ivi_dc_generation::GetMode, val); }
STDMETHODIMP IviACPwrDCGenerationImpl::put_Mode(IviACPwrDCGenerationEnum val) { return Frame::Member(node_, rows::ivi_dc_generation::PutMode, &IviDCGenerationPutModeHook, val); }
STDMETHODIMP IviACPwrDCGenerationImpl::get_DCVoltageLevel(double* val) { return Frame::Member(node_, rows::ivi_dc_generation::GetDCVoltageLevel, &IviDCGenerationGetDCVoltageLevelHook, val); }
STDMETHODIMP IviACPwrDCGenerationImpl::put_DCVoltageLevel(double val) { return Frame::Member(node_, rows::ivi_dc_generation::PutDCVoltageLevel, &IviDCGenerationPutDCVoltageLevelHook, val); }
STDMETHODIMP IviACPwrDCGenerationImpl::get_RangeMin(double* val) { return Frame::Member(node_, rows::ivi_dc_generation::GetRangeMin, &IviDCGenerationGetRangeMinHook, val); }
STDMETHODIMP IviACPwrDCGenerationImpl::get_NumRanges(LONG* val) { return Frame::Member(node_, rows::ivi_dc_generation::GetNumRanges, &IviDCGenerationGetNumRangesHook, val); }
STDMETHODIMP IviACPwrDCGenerationImpl::get_RangeMax(double* val) { return Frame::Member(node_, rows::ivi_dc_generation::GetRangeMax, &IviDCGenerationGetRangeMaxHook, val); }

} // namespace zk
