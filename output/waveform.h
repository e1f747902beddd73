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

#define ZK_WAVEFORM(member) ZK_CALL(IZelkorACPwrOutputWaveform, member)

namespace zk::rows::output_waveform {

inline const MemberRow GetShape = {.call = ZK_WAVEFORM(get_Shape), .sim = Sim::CachedRead, .command = "FUNC?",
                                   .response = "%$Bs", .hook = Hook::QueryCommand, .simDefault = Text("SINUSOID")};
inline const MemberRow PutShape = {.call = ZK_WAVEFORM(put_Shape), .sim = Sim::CachedWrite, .hook = Hook::Own};
inline const MemberRow GetTriggeredShape = {.call = ZK_WAVEFORM(get_TriggeredShape), .sim = Sim::CachedRead, .command = "FUNC:TRIG?",
                                            .response = "%$Bs", .hook = Hook::QueryCommand, .simDefault = Text("CSINUSOID")};
inline const MemberRow PutTriggeredShape = {.call = ZK_WAVEFORM(put_TriggeredShape), .sim = Sim::CachedWrite, .hook = Hook::Own};
inline const MemberRow GetMode = {.call = ZK_WAVEFORM(get_Mode), .sim = Sim::CachedRead, .command = "FUNC:MODE?",
                                  .response = "%{ZelkorACPwrWaveformModeEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrWaveformModeFixed)};
inline const MemberRow PutMode = {.call = ZK_WAVEFORM(put_Mode), .sim = Sim::CachedWrite, .command = "FUNC:MODE %{ZelkorACPwrWaveformModeEnum}s",
                                  .hook = Hook::SendCommand};
inline const MemberRow GetClippingLevel = {.call = ZK_WAVEFORM(get_ClippingLevel), .sim = Sim::CachedRead, .command = "FUNC:CSIN?",
                                           .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(100.0)};
inline const MemberRow PutClippingLevel = {.call = ZK_WAVEFORM(put_ClippingLevel), .sim = Sim::CachedWrite, .command = "FUNC:CSIN %0.15lg",
                                           .hook = Hook::SendCommand};
inline const MemberRow Arbitrary = {.call = ZK_WAVEFORM(get_Arbitrary), .checkInitialized = false};

} // namespace zk::rows::output_waveform

#undef ZK_WAVEFORM

namespace zk {

// The members of IZelkorACPwrOutputWaveform for the driver class D (a CDriver).
template <class D>
class OutputWaveformImpl : public IZelkorACPwrOutputWaveform {
public:
    STDMETHODIMP get_Shape(BSTR* val) override { return Frame::Get(Node(), rows::output_waveform::GetShape, val); }
    STDMETHODIMP put_Shape(BSTR val) override { return Frame::Put(Node(), rows::output_waveform::PutShape, val, [&] { return SendNameCommand(Driver(), "FUNC %$Bs", val); }); }
    STDMETHODIMP get_TriggeredShape(BSTR* val) override { return Frame::Get(Node(), rows::output_waveform::GetTriggeredShape, val); }
    STDMETHODIMP put_TriggeredShape(BSTR val) override { return Frame::Put(Node(), rows::output_waveform::PutTriggeredShape, val, [&] { return SendNameCommand(Driver(), "FUNC:TRIG %$Bs", val); }); }
    STDMETHODIMP get_Mode(ZelkorACPwrWaveformModeEnum* val) override { return Frame::Get(Node(), rows::output_waveform::GetMode, val); }
    STDMETHODIMP put_Mode(ZelkorACPwrWaveformModeEnum val) override { return Frame::Put(Node(), rows::output_waveform::PutMode, val); }
    STDMETHODIMP get_ClippingLevel(double* val) override { return Frame::Get(Node(), rows::output_waveform::GetClippingLevel, val); }
    STDMETHODIMP put_ClippingLevel(double val) override { return Frame::Put(Node(), rows::output_waveform::PutClippingLevel, val); }
    STDMETHODIMP get_Arbitrary(IZelkorACPwrOutputWaveformArbitrary** val) override { return Frame::Child(Node(), rows::output_waveform::Arbitrary, IID_IZelkorACPwrOutputWaveformArbitrary, val); }

private:
    CNode& Node() noexcept { return static_cast<D&>(*this); }
    CDriver& Driver() noexcept { return static_cast<D&>(*this); }
};

} // namespace zk
