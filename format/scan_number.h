// Number readers of the read engine: decimal text (integers and reals alike), "x" and "o" integers,
// and the IEEE 488.2 "#H" "#Q" "#B" forms, each into a typed value with a range check.
#pragma once
#include "format/format_token.h"
#include "format/scan_source.h"
#include <windows.h>
#include <cstdint>

namespace zk::fmt {

// Reads one number for the element format `spec` (its conversion, "@" modifier and size) with at most
// `width` characters of number text (0 = unlimited). The value is stored only on success.
template <typename T>
[[nodiscard]] HRESULT ReadNumber(ScanSource& src, const FormatSpec& spec, uint32_t width, T& value);

extern template HRESULT ReadNumber<BYTE>(ScanSource&, const FormatSpec&, uint32_t, BYTE&);
extern template HRESULT ReadNumber<short>(ScanSource&, const FormatSpec&, uint32_t, short&);
extern template HRESULT ReadNumber<long>(ScanSource&, const FormatSpec&, uint32_t, long&);
extern template HRESULT ReadNumber<LONGLONG>(ScanSource&, const FormatSpec&, uint32_t, LONGLONG&);
extern template HRESULT ReadNumber<float>(ScanSource&, const FormatSpec&, uint32_t, float&);
extern template HRESULT ReadNumber<double>(ScanSource&, const FormatSpec&, uint32_t, double&);

} // namespace zk::fmt
