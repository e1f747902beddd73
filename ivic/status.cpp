#include "ivic/status.h"
#include "contracts/message_ids.h"
#include "ivicshared/IviCShared.h"
#include "base/resource.h"
#include "base/textconv.h"
#include <oleauto.h>
#include <unordered_map>

namespace zk::ivic {
namespace {

struct StatusText {
    ViStatus status;
    const char* text;
};

// Function-local statics: each map is filled by its first caller while concurrent first callers wait.
const std::unordered_map<HRESULT, ViStatus>& HResultStatusMap()
{
    // Failures move to the IVI-C error base 0xBFFA0000, the warnings (0x00047065 to 0x00047069) to
    // the warning base 0x3FFA0000. The IVI inherent codes (0x8004700k, 0x0004706k) keep k; the class
    // and driver codes (0x80042xxx, 0x80044xxx) keep their low word.
    static const std::unordered_map<HRESULT, ViStatus> map = [] {
        std::unordered_map<HRESULT, ViStatus> m;
        m.emplace(S_OK, VI_SUCCESS);
        for (DWORD id = 1; id <= MSG_LAST; ++id) {
            const HRESULT hr = MessageHResult(id);
            if (hr == S_OK) continue;
            ViUInt32 low = static_cast<ViUInt32>(hr) & 0xFFFFu;
            if ((low & 0xF000u) == 0x7000u) low -= 0x7000u;
            const ViUInt32 base = FAILED(hr) ? 0xBFFA0000u : 0x3FFA0000u;
            m.emplace(hr, static_cast<ViStatus>(base | low));
        }
        return m;
    }();
    return map;
}

const std::unordered_map<ViStatus, std::string_view>& StatusMessageMap()
{
    static constexpr StatusText kRows[] = {
#include "c_api/status_rows.inc"
    };
    static const std::unordered_map<ViStatus, std::string_view> map(
        [] {
            std::unordered_map<ViStatus, std::string_view> m;
            for (const StatusText& row : kRows) m.emplace(row.status, row.text);
            return m;
        }());
    return map;
}

} // namespace

ViStatus SetErrorWithDescription(ViSession vi, ViStatus status, std::string_view text)
{
    const std::string copy(text);
    IviSession_SetError(vi, status, copy.c_str());  // a record that cannot be kept does not change the status
    return status;
}

ViStatus NullParameter(ViSession vi, const char* name)
{
    return SetErrorWithDescription(vi, kStatusNullPointer, std::string("Parameter ") + name + " is VI_NULL.");
}

ViStatus SetErrorFromErrorInfo(ViSession vi, ViStatus status)
{
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return status;
    UniqueBstr description;
    std::string text;
    if (SUCCEEDED(info->GetDescription(description.put()))) {
        text = AFromBstr(description.get()).view();
    }
    return SetErrorWithDescription(vi, status, text);
}

ViStatus SetErrorForUnmappedHResult(ViSession vi, HRESULT)
{
    return SetErrorFromErrorInfo(vi, kStatusUnmapped);
}

ViStatus StatusFromHResult(ViSession vi, HRESULT hr)
{
    if (hr == S_OK) return VI_SUCCESS;
    const auto& map = HResultStatusMap();
    const auto it = map.find(hr);
    return it != map.end() ? SetErrorFromErrorInfo(vi, it->second) : SetErrorForUnmappedHResult(vi, hr);
}

std::string_view GetStatusMessage(ViStatus status) noexcept
{
    const auto& map = StatusMessageMap();
    const auto it = map.find(status);
    return it == map.end() ? std::string_view() : it->second;
}

} // namespace zk::ivic
