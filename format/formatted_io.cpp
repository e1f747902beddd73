#include "format/formatted_io.h"
#include "format/format_token.h"
#include "format/engine_util.h"
#include "base/hresult.h"

namespace zk {

// The NUL-terminated forms look the format up in the cache before measuring it: members pass the
// same templates on every call, and then the text is read only once, to confirm it.
HRESULT CFormattedIo::Printf(IIoBuffer* buffer, IEnumFormatter* formatter, const char* format, ...)
{
    RETURN_HR_IF_NULL(E_INVALIDARG, format);
    va_list args;
    va_start(args, format);
    size_t length = 0;
    const std::vector<fmt::FormatSpec>* specs = fmt::CachedSpecs(fmt::Dir::Write, format, &length);
    const HRESULT hr = specs ? fmt::PrintfSpecs(buffer, formatter, *specs, args, nullptr)
                             : VPrintf(buffer, formatter, format, args);
    va_end(args);
    return hr;
}

HRESULT CFormattedIo::Scanf(IIoBuffer* buffer, IEnumFormatter* formatter, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const HRESULT hr = VScanf(buffer, formatter, format, &args);
    va_end(args);
    return hr;
}

bool IsValidInstrumentName(std::string_view name) noexcept
{
    if (name.empty() || name.size() > kMaxInstrumentNameLength) return false;
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!letter(name[0])) return false;
    for (char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
    return true;
}

namespace {

// Accepts every token: a format passes when the parser's whole-text check does.
struct CheckingHandler {
    HRESULT on_text(std::string_view) const noexcept { return S_OK; }
    HRESULT on_spec(const fmt::FormatSpec&) const noexcept { return S_OK; }
    bool done(HRESULT) const noexcept { return false; }
    HRESULT finish() const noexcept { return S_OK; }
};

HRESULT Check(fmt::Dir dir, std::string_view format) noexcept
{
    try {
        CheckingHandler handler;
        return fmt::ParseFormat(dir, format, handler);
    } CATCH_RETURN()
}

} // namespace

HRESULT CheckPrintfFormat(std::string_view format) noexcept { return Check(fmt::Dir::Write, format); }
HRESULT CheckScanfFormat(std::string_view format) noexcept { return Check(fmt::Dir::Read, format); }

} // namespace zk
