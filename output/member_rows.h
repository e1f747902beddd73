// What the output interfaces' rows share. Every property of these interfaces is a simulated query
// (the cache entry under its full name, else the row's default, while simulating; the query and the
// reply read with the row's format otherwise) and a simulated setter (stored while simulating; the
// template formatted with the value and sent otherwise), each with a shared default hook.
//
// Also shared here: the checks of caller names and numbers that go into commands as they are.
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr/types.h"

namespace zk::rows {

// A row's simulated default (defined with the frame): a double, a 32-bit word (enumerations,
// VARIANT_BOOL), or a text.
using zk::Real;
using zk::Text;
using zk::Word;

} // namespace zk::rows

namespace zk {

// Whether a caller's name may go into a command unquoted: S_OK, else the invalid-value message naming
// the running member and the parameter (the frame has refused a null name). Checked only on the way
// to the instrument: simulating, names are stored as given.
[[nodiscard]] HRESULT CheckInstrumentName(CDriver& driver, BSTR name, const char* parameter);

// The send hook of a setter whose value is such a name: the name checked, then the command
// formatted from the template with it and sent. The row of such a setter has no template of its
// own: the frame formats a row's template before any hook, and the write engine would refuse a
// control character in the name with a bare E_INVALIDARG instead of the invalid-value message.
[[nodiscard]] HRESULT SendNameCommand(CDriver& driver, const char* format, BSTR name);


} // namespace zk
