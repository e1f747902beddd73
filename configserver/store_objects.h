// The COM objects of the configuration server: the store (the one creatable class) and the read-only
// views it hands out over the loaded model.
#pragma once
#include <windows.h>
#include <string>

namespace zk::cfg {

// Creates a store object with nothing loaded and answers the requested interface.
[[nodiscard]] HRESULT CreateConfigStore(REFIID riid, void** out) noexcept;

// The store file locations: the process default (shared by every store object of the process, empty
// until a client sets it) and the master location. The master file is
// <IviStandardRootDir>\Data\IviConfigurationStore.xml, where IviStandardRootDir is the value of that
// name under HKLM\SOFTWARE\IVI; the environment variable ZK_IVI_MASTER_STORE, when set, names the
// master file instead (tests point it at a file of their own without touching the registry).
std::wstring MasterStoreLocation();

} // namespace zk::cfg
