// IVI-C statuses: the translation of the driver's HRESULTs, the error records on the session, the
// texts of the statuses. Every error that reaches a C caller passes through here.
#pragma once
#include "ivicshared/vi_types.h"
#include <windows.h>
#include <string>
#include <string_view>

namespace zk::ivic {

inline constexpr ViStatus kStatusCannotRecover = static_cast<ViStatus>(0xBFFA0000);
inline constexpr ViStatus kStatusInvalidValue = static_cast<ViStatus>(0xBFFA0010);
inline constexpr ViStatus kStatusOutOfMemory = static_cast<ViStatus>(0xBFFA0056);
inline constexpr ViStatus kStatusNullPointer = static_cast<ViStatus>(0xBFFA0058);
inline constexpr ViStatus kStatusInvalidLevels = static_cast<ViStatus>(0xBFFA0063);
inline constexpr ViStatus kStatusInvalidRange = static_cast<ViStatus>(0xBFFA0064);
inline constexpr ViStatus kStatusBadlyFormedSelector = static_cast<ViStatus>(0xBFFA0066);
// Every HRESULT outside the driver's message set, success codes such as S_FALSE included.
inline constexpr ViStatus kStatusUnmapped = static_cast<ViStatus>(0x80000000);

// 0 for S_OK (the session's record untouched); a status of the driver's message set with the
// thread's COM error description recorded on Vi; else kStatusUnmapped, the description recorded too.
[[nodiscard]] ViStatus StatusFromHResult(ViSession vi, HRESULT hr);
// Records the calling thread's COM error description (taking it off the thread) with status on Vi;
// without an error object the record stays as it was. Returns status.
ViStatus SetErrorFromErrorInfo(ViSession vi, ViStatus status);
ViStatus SetErrorForUnmappedHResult(ViSession vi, HRESULT hr);
// Records status and text on Vi (the calling thread's record for handle 0); returns status.
ViStatus SetErrorWithDescription(ViSession vi, ViStatus status, std::string_view text);
// 0xBFFA0058 with "Parameter <name> is VI_NULL." recorded on Vi.
ViStatus NullParameter(ViSession vi, const char* name);
// The status's text, empty for a status that has none.
std::string_view GetStatusMessage(ViStatus status) noexcept;

} // namespace zk::ivic
