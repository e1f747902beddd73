#include "store_files.h"
#include "testsupport/com_error_text.h"
#include <windows.h>
#include <oleauto.h>
#include <stdexcept>

namespace zk::test {

std::wstring WriteStoreFile(std::wstring_view name, std::string_view text)
{
    wchar_t temp[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    if (length == 0 || length >= MAX_PATH) throw std::runtime_error("no temporary directory");
    std::wstring folder = std::wstring(temp) + L"zk-store-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring path = folder + L"\\" + std::wstring(name);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create a store file");
    DWORD written = 0;
    const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    if (!ok || written != text.size()) throw std::runtime_error("cannot write a store file");
    return path;
}

std::string StoreXml(std::string_view modulePart, std::string_view sessionsPart, std::string_view extra)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<IviConfigStore>\n<SoftwareModules>\n<IviSoftwareModule>\n";
    xml += modulePart;
    xml += "\n</IviSoftwareModule>\n</SoftwareModules>\n"
           "<HardwareAssets><IviHardwareAsset><Name>AC1</Name>"
           "<IOResourceDescriptor>GPIB0::5::INSTR</IOResourceDescriptor></IviHardwareAsset></HardwareAssets>\n"
           "<DriverSessions>\n";
    xml += sessionsPart;
    xml += "\n</DriverSessions>\n";
    xml += extra;
    xml += "</IviConfigStore>\n";
    return xml;
}

std::string ThreadErrorDescription() { return LastErrorText(); }

} // namespace zk::test
