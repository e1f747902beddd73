// The global resource manager and the formatted I/O object, created through the module's class
// factories.
#pragma once
#include <windows.h>
#include <unknwn.h>

namespace zk::visa {

// Creation functions of the class factories' shape; neither class can be aggregated.
[[nodiscard]] HRESULT CreateResourceManager(IUnknown* outer, REFIID iid, void** out);
[[nodiscard]] HRESULT CreateFormattedIo(IUnknown* outer, REFIID iid, void** out);

} // namespace zk::visa
