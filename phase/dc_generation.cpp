#include "phase/dc_generation.h"
#include "base/resource.h"
#include "format/formatted_io.h"
#include "phase/driver_face.h"
#include "ZelkorACPwr/IZelkorACPwrOutput.h"
#include "ZelkorACPwr/IZelkorACPwrOutputVoltage.h"

namespace zk::phase {

namespace {

constexpr DcRange k200And400[] = {{-200.0, 200.0}, {-400.0, 400.0}};
constexpr DcRange k150And300[] = {{-150.0, 150.0}, {-300.0, 300.0}};

// First family that the session's model belongs to wins; the Tn/Tk Series has no DC ranges, and the
// Orvalen and PLV Series no row at all.
const DcRangeRow kDcRangeTable[] = {
    {"Compact e/eY Series", k200And400}, {"e/eY Series", k200And400}, {"ZQ Series", k200And400},
    {"HV Series", k200And400},           {"Tn/Tk Series", {}},         {"KTR Series", k150And300},
};

CZelkorACPwrErrorReporter& Reporter(CNode& node) { return Frame::DriverOf(node).Reporter(); }

HRESULT ModelNotSupported(CNode& node) { return Reporter(node).ReportModelNotSupported(node.GetModel(), CStrA()); }

HRESULT OutputMode(CNode& node, ZelkorACPwrOutputModeEnum* mode)
{
    ComPtr<IZelkorACPwrOutput> output;
    RETURN_IF_FAILED(DriverFace(node, output));
    return output->get_Mode(mode);
}

// The minimum or the maximum of the range that holds the present level.
HRESULT RangeOfLevel(CNode& node, bool maximum, double* val)
{
    const DcRangeRow* row = FindDcRangeRow(node);
    if (!row) return ModelNotSupported(node);
    ComPtr<IIviACPwrDCGeneration> generation;
    RETURN_IF_FAILED(node.QueryInterface(IID_IIviACPwrDCGeneration, generation.put_void()));
    double level = 0.0;
    RETURN_IF_FAILED(generation->get_DCVoltageLevel(&level));
    const DcRange* range = RangeHolding(row->ranges, level);
    if (!range) {
        CStrA detail;
        RETURN_IF_FAILED(CFormattedIo::Sprintf(detail, nullptr,
            "Instrument returned a DC voltage level (%e) that did not lie within any known supported range.", level));
        return Reporter(node).ReportUnexpectedResponse(detail);
    }
    *val = maximum ? range->maximum : range->minimum;
    return S_OK;
}

} // namespace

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

bool RangeHoldsInterval(std::span<const DcRange> ranges, double minimum, double maximum)
{
    for (const DcRange& r : ranges)
        if (r.minimum <= minimum && minimum <= r.maximum && r.minimum <= maximum && maximum <= r.maximum) return true;
    return false;
}

HRESULT ConfigureDcGenerationHook(CNode& node, IviACPwrDCGenerationEnum Mode, double DCVoltageLevel)
{
    // The members below select the phase again; this first selection's result tells nothing more.
    (void)node.SelectOwnPhase(false);
    ComPtr<IIviACPwrDCGeneration> generation;
    RETURN_IF_FAILED(node.QueryInterface(IID_IIviACPwrDCGeneration, generation.put_void()));
    RETURN_IF_FAILED(generation->put_Mode(Mode));
    return generation->put_DCVoltageLevel(DCVoltageLevel);
}

HRESULT QueryDcCapabilitiesHook(CNode& node, long Range, double* Minimum, double* Maximum)
{
    if (node.GetSimulateOption()) {
        *Minimum = k200And400[0].minimum;
        *Maximum = k200And400[0].maximum;
        return S_OK;
    }
    const DcRangeRow* row = FindDcRangeRow(node);
    if (!row) return ModelNotSupported(node);
    if (Range < 1 || static_cast<size_t>(Range) > row->ranges.size())
        return node.ReportInvalidLongValue("QueryCapabilities", "Range", Range);
    *Minimum = row->ranges[static_cast<size_t>(Range) - 1].minimum;
    *Maximum = row->ranges[static_cast<size_t>(Range) - 1].maximum;
    return S_OK;
}

HRESULT ConfigureDcRangeHook(CNode& node, double Minimum, double Maximum)
{
    if (node.GetSimulateOption()) return S_OK;
    const DcRangeRow* row = FindDcRangeRow(node);
    if (!row) return ModelNotSupported(node);
    if (RangeHoldsInterval(row->ranges, Minimum, Maximum)) return S_OK;  // nothing to send: the range follows the level
    CStrA value;
    RETURN_IF_FAILED(CFormattedIo::Sprintf(value, nullptr,
        "The specified Minimum (%e) and Maximum (%e) values do not lie within any of this instrument's supported rnages.",
        Minimum, Maximum));
    return node.ReportInvalidStringValue("ConfigureRange", "Minimum|Maximum", value);
}

HRESULT PutDcModeHook(CNode& node, IviACPwrDCGenerationEnum val)
{
    const long mode = static_cast<long>(val);
    if (mode < IviACPwrDCGenerationModeACOnly || mode > IviACPwrDCGenerationModeACPlusDC)
        return node.ReportInvalidLongValue("put_Mode", "val", mode);
    RETURN_IF_FAILED(node.SelectOwnPhase(false));
    ComPtr<IZelkorACPwrOutput> output;
    RETURN_IF_FAILED(DriverFace(node, output));
    // The class's modes are the output's, value for value.
    return output->put_Mode(static_cast<ZelkorACPwrOutputModeEnum>(mode));
}

HRESULT GetDCVoltageLevelHook(CNode& node, double* val)
{
    ZelkorACPwrOutputModeEnum mode = ZelkorACPwrOutputModeAC;
    RETURN_IF_FAILED(OutputMode(node, &mode));
    ComPtr<IZelkorACPwrOutputVoltage> voltage;
    RETURN_IF_FAILED(DriverFace(node, voltage));
    if (mode == ZelkorACPwrOutputModeDC) return voltage->get_DCLevel(val);
    if (mode == ZelkorACPwrOutputModeACDC) return voltage->get_DCOffset(val);
    return Reporter(node).ReportError(E_UNEXPECTED, CStrA("DC Voltage Level cannot be determined while instrument is in AC only mode."));
}

HRESULT PutDCVoltageLevelHook(CNode& node, double val)
{
    ZelkorACPwrOutputModeEnum mode = ZelkorACPwrOutputModeAC;
    RETURN_IF_FAILED(OutputMode(node, &mode));
    ComPtr<IZelkorACPwrOutputVoltage> voltage;
    RETURN_IF_FAILED(DriverFace(node, voltage));
    if (mode == ZelkorACPwrOutputModeDC) return voltage->put_DCLevel(val);
    if (mode == ZelkorACPwrOutputModeACDC) return voltage->put_DCOffset(val);
    return Reporter(node).ReportError(E_UNEXPECTED, CStrA("DC Voltage Level cannot be set while instrument is in AC only mode."));
}

HRESULT GetDcRangeMinHook(CNode& node, double* val) { return RangeOfLevel(node, false, val); }

HRESULT GetDcNumRangesHook(CNode& node, long* val)
{
    const DcRangeRow* row = FindDcRangeRow(node);
    if (!row) return ModelNotSupported(node);
    *val = static_cast<long>(row->ranges.size());
    return S_OK;
}

HRESULT GetDcRangeMaxHook(CNode& node, double* val) { return RangeOfLevel(node, true, val); }

} // namespace zk::phase

namespace zk {

// ---- the members of IIviACPwrDCGeneration: one line each, their rows in dc_generation.h ----

STDMETHODIMP IviACPwrDCGenerationImpl::Configure(IviACPwrDCGenerationEnum Mode, double DCVoltageLevel) { return Frame::Member(node_, rows::ivi_dc_generation::Configure, &phase::ConfigureDcGenerationHook, Mode, DCVoltageLevel); }
STDMETHODIMP IviACPwrDCGenerationImpl::QueryCapabilities(LONG Range, double* Minimum, double* Maximum) { return Frame::Member(node_, rows::ivi_dc_generation::QueryCapabilities, &phase::QueryDcCapabilitiesHook, Range, Minimum, Maximum); }
STDMETHODIMP IviACPwrDCGenerationImpl::ConfigureRange(double Minimum, double Maximum) { return Frame::Member(node_, rows::ivi_dc_generation::ConfigureRange, &phase::ConfigureDcRangeHook, Minimum, Maximum); }
STDMETHODIMP IviACPwrDCGenerationImpl::get_Mode(IviACPwrDCGenerationEnum* val) { return Frame::Member(node_, rows::ivi_dc_generation::GetMode, val); }
STDMETHODIMP IviACPwrDCGenerationImpl::put_Mode(IviACPwrDCGenerationEnum val) { return Frame::Member(node_, rows::ivi_dc_generation::PutMode, &phase::PutDcModeHook, val); }
STDMETHODIMP IviACPwrDCGenerationImpl::get_DCVoltageLevel(double* val) { return Frame::Member(node_, rows::ivi_dc_generation::GetDCVoltageLevel, &phase::GetDCVoltageLevelHook, val); }
STDMETHODIMP IviACPwrDCGenerationImpl::put_DCVoltageLevel(double val) { return Frame::Member(node_, rows::ivi_dc_generation::PutDCVoltageLevel, &phase::PutDCVoltageLevelHook, val); }
STDMETHODIMP IviACPwrDCGenerationImpl::get_RangeMin(double* val) { return Frame::Member(node_, rows::ivi_dc_generation::GetRangeMin, &phase::GetDcRangeMinHook, val); }
STDMETHODIMP IviACPwrDCGenerationImpl::get_NumRanges(LONG* val) { return Frame::Member(node_, rows::ivi_dc_generation::GetNumRanges, &phase::GetDcNumRangesHook, val); }
STDMETHODIMP IviACPwrDCGenerationImpl::get_RangeMax(double* val) { return Frame::Member(node_, rows::ivi_dc_generation::GetRangeMax, &phase::GetDcRangeMaxHook, val); }

} // namespace zk
