// The status codes this VISA-COM layer returns, VISA's own values moved into the COM ranges the
// way VISA-COM does it (VISA's 0x3FFFxxxx successes become 0x0004xxxx, its 0xBFFFxxxx errors
// 0x8004xxxx), and the one place that turns outside errors into them.
#pragma once
#include <windows.h>

namespace zk::visa {

// The interface a transport or lock failure is described under: none in particular.
inline constexpr GUID kNoInterface{};

inline constexpr HRESULT kSuccessTermChar = 0x00040005;  // the read ended at the termination character
inline constexpr HRESULT kSuccessMaxCount = 0x00040006;  // the read filled the count before the end

inline constexpr HRESULT kErrorInvObject = static_cast<HRESULT>(0x8004000E);
inline constexpr HRESULT kErrorRsrcLocked = static_cast<HRESULT>(0x8004000F);
inline constexpr HRESULT kErrorInvExpr = static_cast<HRESULT>(0x80040010);
inline constexpr HRESULT kErrorRsrcNotFound = static_cast<HRESULT>(0x80040011);
inline constexpr HRESULT kErrorInvRsrcName = static_cast<HRESULT>(0x80040012);
inline constexpr HRESULT kErrorInvAccMode = static_cast<HRESULT>(0x80040013);
inline constexpr HRESULT kErrorTimeout = static_cast<HRESULT>(0x80040015);
inline constexpr HRESULT kErrorNsupAttr = static_cast<HRESULT>(0x8004001D);
inline constexpr HRESULT kErrorNsupAttrState = static_cast<HRESULT>(0x8004001E);
inline constexpr HRESULT kErrorAttrReadOnly = static_cast<HRESULT>(0x8004001F);
inline constexpr HRESULT kErrorInvLockType = static_cast<HRESULT>(0x80040020);
inline constexpr HRESULT kErrorInvAccessKey = static_cast<HRESULT>(0x80040021);
inline constexpr HRESULT kErrorInvEvent = static_cast<HRESULT>(0x80040026);
inline constexpr HRESULT kErrorInvMech = static_cast<HRESULT>(0x80040027);
inline constexpr HRESULT kErrorInvSetup = static_cast<HRESULT>(0x8004003A);
inline constexpr HRESULT kErrorIo = static_cast<HRESULT>(0x8004003E);
inline constexpr HRESULT kErrorNsupOper = static_cast<HRESULT>(0x80040067);
inline constexpr HRESULT kErrorInvProt = static_cast<HRESULT>(0x80040079);
inline constexpr HRESULT kErrorSessionNotLocked = static_cast<HRESULT>(0x8004009C);
inline constexpr HRESULT kErrorConnLost = static_cast<HRESULT>(0x800400A6);

// Leaves a COM error object on the thread with the description (UTF-8 free: the texts are ASCII
// plus the caller's resource name) and returns hr, so a caller can write `return Fail(hr, ...)`.
[[nodiscard]] HRESULT Fail(HRESULT hr, REFIID iid, const char* format, ...);

// Winsock and Win32 error codes of the transports become layer statuses here and nowhere else.
// A code it does not know becomes the generic I/O error with the number in the description.
[[nodiscard]] HRESULT FromSystemError(DWORD code, REFIID iid, const char* what);

} // namespace zk::visa
