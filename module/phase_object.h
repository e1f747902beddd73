// The output-phase COM class: one object per output phase ("OUTP1" to "OUTP3") and one for all phases
// together ("AllPhases"), children of a driver object and reached only through it. Its members run the
// frame on the phase node (the phase's lock, then its driver's) and cache on the phase node.
#pragma once
#include "combase/error_info.h"
#include "combase/object.h"
#include "core/node.h"
#include "phase/class_interfaces.h"
#include "ZelkorACPwr.h"

namespace zk {

#define ZK_PHASE_INTERFACES(X)                                                                                     \
    X(IIviACPwrOutputPhase) X(IIviACPwrImpedance) X(IIviACPwrCurrentProtection) X(IIviACPwrVoltageProtection)      \
    X(IIviACPwrDCGeneration)

class ZelkorACPwrOutputPhase : public CRepCap,
                               public com::SupportErrorInfoImpl<ZelkorACPwrOutputPhase>,
                               public com::ProvideClassInfo2Impl<&CLSID_ZelkorACPwrOutputPhase>,
                               public IviACPwrOutputPhaseImpl<ZelkorACPwrOutputPhase>,
                               public IviACPwrImpedanceImpl<ZelkorACPwrOutputPhase>,
                               public IviACPwrCurrentProtectionImpl<ZelkorACPwrOutputPhase>,
                               public IviACPwrVoltageProtectionImpl<ZelkorACPwrOutputPhase>,
                               public IviACPwrDCGenerationImpl<ZelkorACPwrOutputPhase>,
                               public com::ObjectRoot {
public:
    static constexpr long kAllPhases = -1;

    static const com::InterfaceEntry* InterfaceMap();
    // The creator of the capability's nodes: a new object that nobody references yet, or null.
    static CRepCap* Create();

    HRESULT FinalConstruct();
    void FinalRelease();

    CriticalSection& NodeLock() noexcept override { return ObjectLock(); }
    const char* GetTypeName() const noexcept override { return "ZelkorACPwrOutputPhase"; }
    const RepCapDescriptor* const* GetChildRepCaps() const noexcept override;
    // Maps the physical name to its phase (0 to 2), or to all phases.
    HRESULT OnInitialize() override;
    // The phase selection of the phase rows, through the driver's instrument members: all phases
    // coupled, or the outputs uncoupled and this phase made active. One place for the order.
    HRESULT SelectOwnPhase(bool singleOnly) override;

    long Phase() const noexcept { return phase_; }

protected:
    ZelkorACPwrOutputPhase() = default;
    ~ZelkorACPwrOutputPhase() = default;

private:
    long phase_ = kAllPhases;
    IUnknown* marshaler_ = nullptr;
};

// The driver's one repeated capability.
extern const RepCapDescriptor kOutputPhaseRepCap;

} // namespace zk
