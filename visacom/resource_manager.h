// The global resource manager and the formatted I/O object, created through the module's class
// factories.
#pragma once
#include <windows.h>

namespace zk::visa {

HRESULT CreateResourceManager(REFIID iid, void** out);
HRESULT CreateFormattedIo(REFIID iid, void** out);

} // namespace zk::visa
