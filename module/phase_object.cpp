#include "module/phase_object.h"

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

HRESULT ZelkorACPwrOutputPhase::OnInitialize()
{
    phase_ = Name() == "AllPhases" ? kAllPhases : Index();
    return S_OK;
}

} // namespace zk
