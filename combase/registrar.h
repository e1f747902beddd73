// The registrar: applies registry scripts (REGISTRY resources in the registrar's script language) and
// registers the module's type library.
//
// Script language, as the driver's scripts use it:
//   HKCR { [NoRemove|ForceRemove] name [= s 'value'] [{ ... }] ... }
//   inside a key's braces also: val name = s 'value'
// Names are bare words or 'quoted' (a quote inside doubled). %NAME% is replaced before parsing, %% is
// a percent sign. On unregistration a plain key is deleted when nothing is left under it, a NoRemove
// key is kept (only its contents are visited) and a ForceRemove key goes with its whole tree; a
// ForceRemove key is also cleared before it is written again.
#pragma once
#include <windows.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zk::com {

using Replacements = std::vector<std::pair<std::wstring, std::wstring>>;

class Registrar {
public:
    // perUser: write HKCR keys under HKEY_CURRENT_USER\Software\Classes instead.
    explicit Registrar(bool perUser = false) noexcept : perUser_(perUser) {}

    void AddReplacement(std::wstring name, std::wstring value) { replacements_.emplace_back(std::move(name), std::move(value)); }

    [[nodiscard]] HRESULT RegisterScript(std::string_view script) { return Run(script, true); }
    [[nodiscard]] HRESULT UnregisterScript(std::string_view script) { return Run(script, false); }
    // The same with the script stored as a REGISTRY resource of the module.
    [[nodiscard]] HRESULT ResourceRegister(HMODULE module, UINT id, bool doRegister);

    // The text a script becomes after the replacements (for tests and diagnostics).
    [[nodiscard]] HRESULT Expand(std::string_view script, std::wstring& out) const;

private:
    [[nodiscard]] HRESULT Run(std::string_view script, bool doRegister);
    bool perUser_;
    Replacements replacements_;
};

// Registers or unregisters the type library embedded as resource 1 of the module (per user when asked).
[[nodiscard]] HRESULT RegisterModuleTypeLib(HMODULE module, bool perUser);
[[nodiscard]] HRESULT UnregisterModuleTypeLib(HMODULE module, bool perUser);

} // namespace zk::com
