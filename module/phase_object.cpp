#include "module/phase_object.h"
#include "base/resource.h"
#include "contracts/message_ids.h"
#include "core/driver.h"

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

CRepCap* ZelkorACPwrOutputPhase::Create()
{
    com::ComObject<ZelkorACPwrOutputPhase>* object = nullptr;
    if (FAILED(com::ComObject<ZelkorACPwrOutputPhase>::CreateInstance(&object))) return nullptr;
    return object;
}

HRESULT ZelkorACPwrOutputPhase::FinalConstruct()
{
    IUnknown* controlling = OuterUnknown() ? OuterUnknown() : static_cast<IIviACPwrOutputPhase*>(this);
    return CoCreateFreeThreadedMarshaler(controlling, &marshaler_);
}

void ZelkorACPwrOutputPhase::FinalRelease()
{
    ReleaseChildren();
    if (marshaler_) marshaler_->Release();
    marshaler_ = nullptr;
}

const RepCapDescriptor* const* ZelkorACPwrOutputPhase::GetChildRepCaps() const noexcept
{
    static const RepCapDescriptor* const none[] = {nullptr};
    return none;
}

// Each step is the driver's own member, with its whole frame: while simulating it only stores its
// value in the driver's cache. A failure ends the selection with that member's error.
HRESULT ZelkorACPwrOutputPhase::SelectOwnPhase(bool singleOnly)
{
    if (phase_ == kAllPhases && singleOnly) return ReportError(MSG_ALL_PHASES_NOT_ALLOWED);
    CDriver* driver = GetDriver();
    if (!driver) return ReportError(MSG_NOT_INITIALIZED);
    ComPtr<IZelkorACPwrInstrument> instrument;
    RETURN_IF_FAILED(driver->QueryInterface(IID_IZelkorACPwrInstrument, instrument.put_void()));
    if (phase_ == kAllPhases) return instrument->put_OutputsCoupled(VARIANT_TRUE);
    RETURN_IF_FAILED(instrument->put_OutputsCoupled(VARIANT_FALSE));
    return instrument->put_ActivePhase(static_cast<ZelkorACPwrOutputPhaseEnum>(phase_));
}

HRESULT ZelkorACPwrOutputPhase::OnInitialize()
{
    phase_ = Name() == "AllPhases" ? kAllPhases : Index();
    return S_OK;
}

} // namespace zk
