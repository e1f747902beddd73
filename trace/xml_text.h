// Text pieces of the XML trace: escaping of values and the number forms of the records. The trace
// file is UTF-8 whatever the thread's code page, so every value is taken to UTF-16 first and written
// back as escaped UTF-8; numbers are formatted without the C runtime, so a host program's locale
// never changes a record.
#pragma once
#include "base/cstr.h"
#include <windows.h>
#include <oleauto.h>
#include <cstdint>
#include <string_view>

namespace zk {

// Appends text to out, escaped for an XML attribute value or element text: the five special
// characters as entities, tab, LF and CR as character references (attribute normalisation would
// turn them into blanks), the other C0 controls, which XML 1.0 forbids even as references, as their
// Control Pictures sign (U+2401 for 0x01), and broken surrogates, U+FFFE and U+FFFF as U+FFFD.
void AppendXmlEscaped(CStrA& out, const wchar_t* text, size_t length);
// The same for 8-bit text in the thread's ANSI code page (ASCII is taken as it is).
void AppendXmlEscapedAnsi(CStrA& out, std::string_view text);

// UTF-8 text (the file's encoding) as a new BSTR; throws HrException on allocation failure.
BSTR BstrFromUtf8(std::string_view text);

// Number forms of the records: "%d", "%u", "%lld", "%llu", "%.15g", "%e" and "0x%08X".
CStrA FormatInt(int64_t value);
CStrA FormatUnsigned(uint64_t value);
CStrA FormatDouble15g(double value);
CStrA FormatExponent(double value);
CStrA FormatHResult(HRESULT hr);

} // namespace zk
