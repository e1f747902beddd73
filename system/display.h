// The front-panel display: on or off, the normal instrument functions or a text of the user's, and
// that text ("DISP" commands). The display's switch has words of its own: "1" and "0" only, no "ON"
// or "OFF" in replies. The text goes out as one quoted string (embedded quotes doubled, line breaks
// refused), so a caller's text never adds a command; it comes back whole, its quotes undone.
// One row per member in type-library order; the bodies hand their row to the frame.
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr/IZelkorACPwrDisplay.h"

namespace zk::rows::display {

inline const MemberRow GetEnabled = ZK_ROW(IZelkorACPwrDisplay, get_Enabled, .sim = Sim::CachedRead, .command = "DISP?",
    .response = "%{VARIANT_BOOL}s", .hook = Hook::QueryCommand, .simDefault = Word(VARIANT_TRUE));
inline const MemberRow PutEnabled = ZK_ROW(IZelkorACPwrDisplay, put_Enabled, .sim = Sim::CachedWrite,
    .command = "DISP %{VARIANT_BOOL}s", .hook = Hook::SendCommand);
inline const MemberRow GetText = ZK_ROW(IZelkorACPwrDisplay, get_Text, .sim = Sim::CachedRead, .command = "DISP:TEXT?",
    .response = "%$BQs", .hook = Hook::QueryCommand, .simDefault = Text("Front Panel"));
inline const MemberRow PutText = ZK_ROW(IZelkorACPwrDisplay, put_Text, .sim = Sim::CachedWrite,
    .command = "DISP:TEXT %$BQs", .hook = Hook::SendCommand);
inline const MemberRow GetMode = ZK_ROW(IZelkorACPwrDisplay, get_Mode, .sim = Sim::CachedRead, .command = "DISP:MODE?",
    .response = "%{ZelkorACPwrDisplayModeEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrDisplayModeNormal));
inline const MemberRow PutMode = ZK_ROW(IZelkorACPwrDisplay, put_Mode, .sim = Sim::CachedWrite,
    .command = "DISP:MODE %{ZelkorACPwrDisplayModeEnum}s", .hook = Hook::SendCommand);

} // namespace zk::rows::display

namespace zk {

// The members of IZelkorACPwrDisplay, run on the driver's node; their bodies, one line each, in
// display.cpp.
class DisplayImpl : public IZelkorACPwrDisplay {
public:
    STDMETHODIMP get_Enabled(VARIANT_BOOL* val) override;
    STDMETHODIMP put_Enabled(VARIANT_BOOL val) override;
    STDMETHODIMP get_Text(BSTR* val) override;
    STDMETHODIMP put_Text(BSTR val) override;
    STDMETHODIMP get_Mode(ZelkorACPwrDisplayModeEnum* val) override;
    STDMETHODIMP put_Mode(ZelkorACPwrDisplayModeEnum val) override;

protected:
    explicit DisplayImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

} // namespace zk
