// The output-phase COM class: one object per output phase ("OUTP1" to "OUTP3") and one for all phases
// together ("AllPhases"), children of a driver object and reached only through it. Its members run the
// frame on the phase node (the phase's lock, then its driver's) and cache on the phase node.
//
// Each interface's members are those of the layer class the base list names for it (phase/), compiled
// once in the interface's source file and run on the phase node that the constructor hands it.
// ZK_PHASE_INTERFACES is the one source of the interface map and of the interfaces that report errors.
#pragma once
#include "combase/error_info.h"
#include "combase/object.h"
#include "core/node.h"
#include "phase/dc_generation.h"
#include "phase/impedance.h"
#include "phase/output_phase.h"
#include "phase/phase_face.h"
#include "phase/voltage_protection.h"
#include "ZelkorACPwr/classes.h"

namespace zk {

#define ZK_PHASE_INTERFACES(X)                                                                                     \
    X(IIviACPwrOutputPhase) X(IIviACPwrImpedance) X(IIviACPwrCurrentProtection) X(IIviACPwrVoltageProtection)      \
    X(IIviACPwrDCGeneration)

class ZelkorACPwrOutputPhase : public CRepCap,
                               public com::SupportErrorInfoListImpl<ZelkorACPwrOutputPhase>,
                               public com::ProvideClassInfo2Impl<&CLSID_ZelkorACPwrOutputPhase>,
                               public IviACPwrOutputPhaseImpl,        // IIviACPwrOutputPhase (phase/output_phase.h)
                               public IviACPwrImpedanceImpl,          // IIviACPwrImpedance (phase/impedance.h)
                               public IviACPwrCurrentProtectionImpl,  // IIviACPwrCurrentProtection (phase/output_phase.h)
                               public IviACPwrVoltageProtectionImpl,  // IIviACPwrVoltageProtection (phase/voltage_protection.h)
                               public IviACPwrDCGenerationImpl,       // IIviACPwrDCGeneration (phase/dc_generation.h)
                               public PhaseObject,
                               public com::ObjectRoot {
public:
    static const com::InterfaceEntry* InterfaceMap();
    // The five class interfaces, the only ones whose members report errors.
    static const IID* const* ErrorInfoInterfaces();
    // The creator of the capability's nodes: a new object that nobody references yet, or null.
    static CRepCap* Create();

    [[nodiscard]] HRESULT FinalConstruct();
    void FinalRelease();

    CriticalSection& NodeLock() noexcept override { return ObjectLock(); }
    const char* GetTypeName() const noexcept override { return "ZelkorACPwrOutputPhase"; }
    const RepCapDescriptor* const* GetChildRepCaps() const noexcept override;
    // Maps the physical name to its phase (0 to 2), or to all phases; outside simulation selects it
    // and reads the instrument's over-voltage levels (the driver's Initialize fails with a failure).
    [[nodiscard]] HRESULT OnInitialize() override;
    // The phase selection of the phase rows (SelectPhaseOrAll).
    [[nodiscard]] HRESULT SelectOwnPhase(bool singleOnly) override { return SelectPhaseOrAll(singleOnly); }
    // The outputs uncoupled and the phase made active, through the driver's instrument members; the
    // first failure ends it.
    [[nodiscard]] HRESULT SelectPhase(long phase) override;
    // This object's selection: its phase, or all outputs coupled for the all-phases object, which
    // `refuseAllPhases` refuses (message 63) before anything is sent.
    [[nodiscard]] HRESULT SelectPhaseOrAll(bool refuseAllPhases);

    PhaseObject* AsPhaseObject() noexcept override { return this; }
    long Phase() const noexcept override { return allPhases_ ? kAllPhases : phaseIndex_; }
    // The over-voltage emulation's state: Initialize gives it its first values.
    OvpState& Ovp() noexcept override { return ovp_; }

protected:
    // Hands every layer the phase node (by pointer: a reference to this object would fit each layer's
    // copy constructor as well).
    ZelkorACPwrOutputPhase();
    ~ZelkorACPwrOutputPhase() = default;

private:
    // Defined from construction on; Initialize gives them their values.
    bool allPhases_ = false;
    long phaseIndex_ = 0;           // the all-phases object keeps the first phase
    OvpState ovp_;
    ComPtr<IUnknown> marshaler_;
};

// The driver's one repeated capability.
extern const RepCapDescriptor kOutputPhaseRepCap;

} // namespace zk
