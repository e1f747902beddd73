#include "module/phase_class.h"
#include "base/resource.h"
#include "contracts/message_ids.h"
#include "core/driver.h"
#include "phase/driver_face.h"
#include "ZelkorACPwr/IZelkorACPwrInstrument.h"
#include "ZelkorACPwr/IZelkorACPwrLimits.h"
#include "ZelkorACPwr/IZelkorACPwrOutputVoltage.h"
#include <algorithm>
#include <iterator>

namespace zk {

namespace {
const char* const kPhaseNames[] = {"OUTP1", "OUTP2", "OUTP3", "AllPhases", nullptr};
} // namespace

const RepCapDescriptor kOutputPhaseRepCap = {"ZelkorACPwrOutputPhase", &ZelkorACPwrOutputPhase::Create, kPhaseNames};

#define ZK_PHASE_ENTRY(I) {&IID_##I, com::InterfaceEntry::Offset, com::InterfaceOffset<ZelkorACPwrOutputPhase, I>()},

const com::InterfaceEntry* ZelkorACPwrOutputPhase::InterfaceMap()
{
    using E = com::InterfaceEntry;
    static const E map[] = {
        ZK_PHASE_INTERFACES(ZK_PHASE_ENTRY)
        {&IID_ISupportErrorInfo, E::Offset, com::InterfaceOffset<ZelkorACPwrOutputPhase, ISupportErrorInfo>()},
        {&IID_IProvideClassInfo, E::Offset, com::InterfaceOffset<ZelkorACPwrOutputPhase, IProvideClassInfo, IProvideClassInfo2>()},
        {&IID_IProvideClassInfo2, E::Offset, com::InterfaceOffset<ZelkorACPwrOutputPhase, IProvideClassInfo2>()},
        {&IID_IMarshal, E::Delegate, com::MemberOffset<ZelkorACPwrOutputPhase>(&ZelkorACPwrOutputPhase::marshaler_)},
        {},
    };
    return map;
}

#undef ZK_PHASE_ENTRY

#define ZK_PHASE_IID(I) &IID_##I,

const IID* const* ZelkorACPwrOutputPhase::ErrorInfoInterfaces()
{
    static const IID* const list[] = {ZK_PHASE_INTERFACES(ZK_PHASE_IID) nullptr};
    return list;
}

#undef ZK_PHASE_IID

CRepCap* ZelkorACPwrOutputPhase::Create()
{
    com::ComObject<ZelkorACPwrOutputPhase>* object = nullptr;
    if (FAILED(com::ComObject<ZelkorACPwrOutputPhase>::CreateInstance(&object))) return nullptr;
    return object;
}

ZelkorACPwrOutputPhase::ZelkorACPwrOutputPhase()
    : IviACPwrOutputPhaseImpl(this),
      IviACPwrImpedanceImpl(this),
      IviACPwrCurrentProtectionImpl(this),
      IviACPwrVoltageProtectionImpl(this),
      IviACPwrDCGenerationImpl(this)
{
}

HRESULT ZelkorACPwrOutputPhase::FinalConstruct()
{
    IUnknown* controlling = OuterUnknown() ? OuterUnknown() : static_cast<IIviACPwrOutputPhase*>(this);
    return CoCreateFreeThreadedMarshaler(controlling, marshaler_.put());
}

void ZelkorACPwrOutputPhase::FinalRelease()
{
    ReleaseChildren();
    marshaler_.reset();
}

const RepCapDescriptor* const* ZelkorACPwrOutputPhase::GetChildRepCaps() const noexcept
{
    static const RepCapDescriptor* const none[] = {nullptr};
    return none;
}

// Each step is the driver's own member, with its whole frame: while simulating it only stores its
// value in the driver's cache. A failure ends the selection with that member's error.
HRESULT ZelkorACPwrOutputPhase::SelectPhase(long phase)
{
    ComPtr<IZelkorACPwrInstrument> instrument;
    RETURN_IF_FAILED(DriverFace(*this, instrument));
    RETURN_IF_FAILED(instrument->put_OutputsCoupled(VARIANT_FALSE));
    return instrument->put_ActivePhase(static_cast<ZelkorACPwrOutputPhaseEnum>(phase));
}

HRESULT ZelkorACPwrOutputPhase::SelectPhaseOrAll(bool refuseAllPhases)
{
    if (!allPhases_) return SelectPhase(phaseIndex_);
    if (refuseAllPhases) return ReportError(MSG_ALL_PHASES_NOT_ALLOWED);
    ComPtr<IZelkorACPwrInstrument> instrument;
    RETURN_IF_FAILED(DriverFace(*this, instrument));
    return instrument->put_OutputsCoupled(VARIANT_TRUE);
}

HRESULT ZelkorACPwrOutputPhase::OnInitialize()
{
    // The objects' own names, and the phase letters a configured name may give them.
    static const struct {
        const char* name;
        long phase;
    } kPhaseNames[] = {{"OUTP1", 0}, {"PhaseA", 0}, {"OUTP2", 1}, {"PhaseB", 1}, {"OUTP3", 2}, {"PhaseC", 2}};
    allPhases_ = EqualsNoCase(Name().view(), "AllPhases");
    if (!allPhases_) {
        const auto* row = std::find_if(std::begin(kPhaseNames), std::end(kPhaseNames),
                                       [&](const auto& r) { return EqualsNoCase(Name().view(), r.name); });
        if (row == std::end(kPhaseNames)) {
            CStrA detail("Repeated capability phase name '");
            detail += Name();
            detail += "' not recognized.";
            return ReportErrorWithDetail(MSG_UNKNOWN_PHYSICAL_NAME, detail.c_str());
        }
        phaseIndex_ = row->phase;
    }
    ovp_.maxLevel = ovp_.limit = 600.0;
    if (GetSimulateOption()) return S_OK;
    RETURN_IF_FAILED(SelectPhaseOrAll(false));
    ComPtr<IZelkorACPwrLimits> limits;
    RETURN_IF_FAILED(DriverFace(*this, limits));
    RETURN_IF_FAILED(limits->get_MaxOVPLevel(&ovp_.maxLevel));
    ComPtr<IZelkorACPwrOutputVoltage> voltage;
    RETURN_IF_FAILED(DriverFace(*this, voltage));
    RETURN_IF_FAILED(voltage->get_OVPLevel(&ovp_.limit));
    ovp_.enabled = ovp_.maxLevel > ovp_.limit;  // false when either is not a number
    return S_OK;
}

} // namespace zk
