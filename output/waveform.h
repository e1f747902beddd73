// The waveform shape of the phase the instrument addresses, for steady output and for a triggered
// transient, how the shape changes during a transient, the clipping level of the clipped sine
// ("FUNC" commands), and the getter of the arbitrary-waveform interface.
//
// Shapes are names the instrument stores ("SINUSOID", "CSINUSOID", user waveforms). A name goes into
// its command unquoted, so outside simulation a setter first checks it against the instrument's name
// syntax (SendNameCommand, which formats the setter's template, "FUNC %$Bs" or "FUNC:TRIG %$Bs", after
// the check); while simulating any name, a null one too, is stored as given. A shape is read back as
// the first word of the reply, as the instrument writes it.
// One row per member in type-library order; the bodies hand their row to the frame.
#pragma once
#include "output/member_rows.h"
#include "ZelkorACPwr/IZelkorACPwrOutputWaveform.h"
#include "ZelkorACPwr/IZelkorACPwrOutputWaveformArbitrary.h"

namespace zk::rows::output_waveform {

inline const MemberRow GetShape = ZK_ROW(IZelkorACPwrOutputWaveform, get_Shape, .sim = Sim::CachedRead, .command = "FUNC?", .response = "%$Bs",
    .hook = Hook::QueryCommand, .simDefault = Text("SINUSOID"));
inline const MemberRow PutShape = ZK_ROW(IZelkorACPwrOutputWaveform, put_Shape, .sim = Sim::CachedWrite, .hook = Hook::Own);
inline const MemberRow GetTriggeredShape = ZK_ROW(IZelkorACPwrOutputWaveform, get_TriggeredShape, .sim = Sim::CachedRead, .command = "FUNC:TRIG?",
    .response = "%$Bs", .hook = Hook::QueryCommand, .simDefault = Text("CSINUSOID"));
inline const MemberRow PutTriggeredShape = ZK_ROW(IZelkorACPwrOutputWaveform, put_TriggeredShape, .sim = Sim::CachedWrite, .hook = Hook::Own);
inline const MemberRow GetMode = ZK_ROW(IZelkorACPwrOutputWaveform, get_Mode, .sim = Sim::CachedRead, .command = "FUNC:MODE?",
    .response = "%{ZelkorACPwrWaveformModeEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrWaveformModeFixed));
inline const MemberRow PutMode = ZK_ROW(IZelkorACPwrOutputWaveform, put_Mode, .sim = Sim::CachedWrite,
    .command = "FUNC:MODE %{ZelkorACPwrWaveformModeEnum}s", .hook = Hook::SendCommand);
inline const MemberRow GetClippingLevel = ZK_ROW(IZelkorACPwrOutputWaveform, get_ClippingLevel, .sim = Sim::CachedRead, .command = "FUNC:CSIN?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(100.0));
inline const MemberRow PutClippingLevel = ZK_ROW(IZelkorACPwrOutputWaveform, put_ClippingLevel, .sim = Sim::CachedWrite,
    .command = "FUNC:CSIN %0.15lg", .hook = Hook::SendCommand);
inline const MemberRow Arbitrary = ZK_ROW(IZelkorACPwrOutputWaveform, get_Arbitrary, .checkInitialized = false);

} // namespace zk::rows::output_waveform

namespace zk {

// The shape setters' own hooks (waveform.cpp): SendNameCommand with "FUNC %$Bs" and "FUNC:TRIG %$Bs".
[[nodiscard]] HRESULT OutputWaveformPutShapeHook(const HookCall& call, BSTR val);
[[nodiscard]] HRESULT OutputWaveformPutTriggeredShapeHook(const HookCall& call, BSTR val);

// The members of IZelkorACPwrOutputWaveform, run on the driver's node; their bodies, one line each, in
// waveform.cpp.
class OutputWaveformImpl : public IZelkorACPwrOutputWaveform {
public:
    STDMETHODIMP get_Shape(BSTR* val) override;
    STDMETHODIMP put_Shape(BSTR val) override;
    STDMETHODIMP get_TriggeredShape(BSTR* val) override;
    STDMETHODIMP put_TriggeredShape(BSTR val) override;
    STDMETHODIMP get_Mode(ZelkorACPwrWaveformModeEnum* val) override;
    STDMETHODIMP put_Mode(ZelkorACPwrWaveformModeEnum val) override;
    STDMETHODIMP get_ClippingLevel(double* val) override;
    STDMETHODIMP put_ClippingLevel(double val) override;
    STDMETHODIMP get_Arbitrary(IZelkorACPwrOutputWaveformArbitrary** val) override;

protected:
    explicit OutputWaveformImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

} // namespace zk
