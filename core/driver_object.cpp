#include "core/driver_object.h"
#include "core/phase_object.h"
#include <mmsystem.h>
#include <utility>

namespace zk {

namespace rows {
// The instrument mode, set by the DriverSetup key NumPhases while the tree starts.
inline const MemberRow InstrumentModePut = {
    .call = ZK_CALL(IZelkorACPwrInstrument, put_Mode),
    .sim = Sim::CachedWrite,
    .command = "SYST:CONF:NOUT %{ZelkorACPwrInstrumentModeEnum}s",
    .hook = Hook::SendCommand,
};
} // namespace rows

#define ZK_DRIVER_ENTRY(I) {&IID_##I, com::InterfaceEntry::Offset, com::InterfaceOffset<ZelkorACPwr, I>()},

const com::InterfaceEntry* ZelkorACPwr::InterfaceMap()
{
    using E = com::InterfaceEntry;
    using com::InterfaceOffset;
    static const E map[] = {
        {&IID_ISupportErrorInfo, E::Offset, InterfaceOffset<ZelkorACPwr, ISupportErrorInfo>()},
        {&IID_IProvideClassInfo, E::Offset, InterfaceOffset<ZelkorACPwr, IProvideClassInfo, IProvideClassInfo2>()},
        {&IID_IProvideClassInfo2, E::Offset, InterfaceOffset<ZelkorACPwr, IProvideClassInfo2>()},
        {&IID_IZelkorACPwr, E::Offset, InterfaceOffset<ZelkorACPwr, IZelkorACPwr>()},
        {&IID_IIviDriver, E::Offset, InterfaceOffset<ZelkorACPwr, IIviDriver, IZelkorACPwr>()},
        {&IID_IIviDriverOperation, E::Offset, InterfaceOffset<ZelkorACPwr, IIviDriverOperation>()},
        {&IID_IIviDriverIdentity, E::Offset, InterfaceOffset<ZelkorACPwr, IIviDriverIdentity>()},
        {&IID_IIviComponentIdentity, E::Offset, InterfaceOffset<ZelkorACPwr, IIviComponentIdentity, IIviDriverIdentity>()},
        {&IID_IIviDriverUtility, E::Offset, InterfaceOffset<ZelkorACPwr, IIviDriverUtility>()},
        {&IID_IIviACPwr, E::Offset, InterfaceOffset<ZelkorACPwr, IIviACPwr>()},
        {&IID_IIviACPwrOutputPhases, E::Offset, InterfaceOffset<ZelkorACPwr, IIviACPwrOutputPhases>()},
        {&IID_IIviACPwrArbWaveform, E::Offset, InterfaceOffset<ZelkorACPwr, IIviACPwrArbWaveform>()},
        {&IID_IIviACPwrExternalSync, E::Offset, InterfaceOffset<ZelkorACPwr, IIviACPwrExternalSync>()},
        ZK_INSTRUMENT_INTERFACES(ZK_DRIVER_ENTRY)
        {&IID_IMarshal, E::Delegate, com::MemberOffset<ZelkorACPwr>(&ZelkorACPwr::marshaler_)},
        {},
    };
    return map;
}

#undef ZK_DRIVER_ENTRY

HRESULT ZelkorACPwr::CreateInstance(IUnknown* outer, REFIID iid, void** out) noexcept
{
    return com::CreateAggregatable<ZelkorACPwr>(outer, iid, out);
}

ZelkorACPwr::~ZelkorACPwr() = default;

HRESULT ZelkorACPwr::FinalConstruct()
{
    identity_ = MakeZelkorIdentity();
    reporter_ = std::make_unique<CZelkorACPwrErrorReporter>(CLSID_ZelkorACPwr, this);
    // Instrument timing (settling waits) needs the finest timer period the system offers.
    TIMECAPS caps;
    if (timeGetDevCaps(&caps, sizeof caps) != MMSYSERR_NOERROR) return E_UNEXPECTED;
    UINT period = caps.wPeriodMin < 1 ? 1 : caps.wPeriodMin;
    if (period > caps.wPeriodMax) period = caps.wPeriodMax;
    if (timeBeginPeriod(period) != TIMERR_NOERROR) return E_UNEXPECTED;
    timerPeriod_ = period;
    IUnknown* controlling = OuterUnknown() ? OuterUnknown() : static_cast<IZelkorACPwr*>(this);
    return CoCreateFreeThreadedMarshaler(controlling, &marshaler_);
}

void ZelkorACPwr::FinalRelease()
{
    // A driver released without Close frees its phases and its session here.
    ShutDown();
    if (marshaler_) marshaler_->Release();
    marshaler_ = nullptr;
    // Each object's request for a finer timer ends with the object, so none outlives its driver.
    if (timerPeriod_) timeEndPeriod(timerPeriod_);
    timerPeriod_ = 0;
}

const RepCapDescriptor* const* ZelkorACPwr::GetChildRepCaps() const noexcept
{
    static const RepCapDescriptor* const caps[] = {&kOutputPhaseRepCap, nullptr};
    return caps;
}

HRESULT ZelkorACPwr::OnInitialize()
{
    const CStrA phases = GetDriverSetupOption("NumPhases");
    if (phases.empty()) return S_OK;
    const long n = LeadingInteger(phases.view());
    if (n != 1 && n != 3) return Reporter().ReportBadOptionValue("NumPhases", phases);
    const auto mode = n == 1 ? ZelkorACPwrInstrumentModeSinglePhase : ZelkorACPwrInstrumentModeThreePhase;
    return Frame::Put(*this, rows::InstrumentModePut, mode);
}

HRESULT ZelkorACPwr::PutCacheHook(VARIANT_BOOL val)
{
    MutableOptions().cache = val != VARIANT_FALSE;
    if (val == VARIANT_FALSE) InvalidateCacheTree();
    return S_OK;
}

HRESULT ZelkorACPwr::PutInterchangeCheckHook(VARIANT_BOOL val)
{
    if (val != VARIANT_FALSE && !identity_.interchangeCheckSupported)
        return Reporter().ReportValueNotSupported("VARIANT_TRUE", "val", "put_InterchangeCheck", CStrA());
    MutableOptions().interchangeCheck = val != VARIANT_FALSE;
    return S_OK;
}

HRESULT ZelkorACPwr::PutQueryInstrumentStatusHook(VARIANT_BOOL val)
{
    MutableOptions().queryInstrumentStatus = val != VARIANT_FALSE;
    if (val != VARIANT_FALSE && !Options().simulate) return SendCommand("*CLS");
    return S_OK;
}

HRESULT ZelkorACPwr::PutSimulateHook(VARIANT_BOOL val)
{
    if (InitialOptions().simulate && val == VARIANT_FALSE) return Reporter().ReportCannotChangeSimulationState(CStrA());
    MutableOptions().simulate = val != VARIANT_FALSE;
    return S_OK;
}

HRESULT ZelkorACPwr::InstrumentOnly()
{
    // The instrument sequences arrive with the I/O session; simulating there is nothing to do.
    return Options().simulate ? S_OK : SendCommand("*RST");
}

HRESULT ZelkorACPwr::ResetHook()
{
    const HRESULT hr = InstrumentOnly();
    InvalidateCacheTree();
    return hr;
}

HRESULT ZelkorACPwr::ResetWithDefaultsHook()
{
    RETURN_IF_FAILED(ResetHook());
    // Back to the options of the last Initialize, each through its own member.
    const OptionFlags initial = InitialOptions();
    auto b = [](bool v) { return v ? VARIANT_TRUE : VARIANT_FALSE; };
    RETURN_IF_FAILED(put_Cache(b(initial.cache)));
    RETURN_IF_FAILED(put_InterchangeCheck(b(initial.interchangeCheck)));
    RETURN_IF_FAILED(put_QueryInstrumentStatus(b(initial.queryInstrumentStatus)));
    RETURN_IF_FAILED(put_RangeCheck(b(initial.rangeCheck)));
    RETURN_IF_FAILED(put_RecordCoercions(b(initial.recordCoercions)));
    return put_Simulate(b(initial.simulate));
}

HRESULT ZelkorACPwr::SelfTestHook(long* result, BSTR* message)
{
    RETURN_IF_FAILED(Frame::CheckOut(*this, rows::SelfTest, "TestResult", result));
    RETURN_IF_FAILED(Frame::CheckOut(*this, rows::SelfTest, "TestMessage", message));
    if (!Options().simulate) return SendCommand("*TST?");
    UniqueBstr text(BstrFromA("Selftest passed"));
    *result = 0;
    UniqueBstr old(std::exchange(*message, text.release()));
    return S_OK;
}

HRESULT ZelkorACPwr::ErrorQueryHook(long* code, BSTR* message)
{
    RETURN_IF_FAILED(Frame::CheckOut(*this, rows::ErrorQuery, "ErrorCode", code));
    RETURN_IF_FAILED(Frame::CheckOut(*this, rows::ErrorQuery, "ErrorMessage", message));
    if (!Options().simulate) return SendCommand(":SYST:ERR?");
    UniqueBstr text(BstrFromA("No error."));
    *code = 0;
    UniqueBstr old(std::exchange(*message, text.release()));
    return S_OK;
}

} // namespace zk
