// The driver session's option handling seen from C++: the maps the option string fills.
#include "core/driver.h"
#include "module/driver_factory.h"
#include "base/resource.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include <gtest/gtest.h>

namespace zk::test::core_driver {
namespace {

// Runs one option string through Initialize and then reads both maps back through the session
// object. Lookups ignore the case of the key, and a key that was not given yields an empty string,
// not an error.
TEST(DriverSession, OptionStringFillsTheOptionAndDriverSetupMaps)
{
    ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    {
        // The inner block ends before CoUninitialize, so the driver's interface pointer is
        // released while COM is still up on this thread.
        ComPtr<IZelkorACPwr> iface;
        ASSERT_HRESULT_SUCCEEDED(CreateDriverObject(nullptr, IID_IZelkorACPwr, iface.put_void()));
        CDriver* driver = &DriverOf(iface.get());
        UniqueBstr resource(SysAllocString(L""));
        // DriverSetup splits the string: pairs before it land in the init options, pairs after it
        // in the driver setup. Blanks around names and values go, and a colon separates like an
        // equals sign, so NumPhases:3 reads back as "3".
        UniqueBstr options(SysAllocString(L"Simulate=true, Vendor Option = x y, DriverSetup= BaudRate = 19200 , TraceName=a.xml, NumPhases:3"));
        ASSERT_HRESULT_SUCCEEDED(iface->Initialize(resource.get(), VARIANT_FALSE, VARIANT_FALSE, options.get()));
        struct Case { const char* key; bool driverSetup; const char* expected; } cases[] = {
            {"vendor option", false, "x y"},
            {"VENDOR OPTION", false, "x y"},
            {"simulate", false, "true"},
            {"baudrate", true, "19200"},
            {"TraceName", true, "a.xml"},
            {"numphases", true, "3"},
            {"model", true, ""},
            {"missing", false, ""},
        };
        for (const Case& c : cases) {
            CStrA v = c.driverSetup ? driver->GetDriverSetupOption(c.key) : driver->GetInitOption(c.key);
            EXPECT_EQ(v, c.expected) << c.key;
        }
        EXPECT_EQ(driver->ResourceDescriptor(), "");
        EXPECT_EQ(driver->Identity().selfTestTimeout, 15000);
        EXPECT_EQ(driver->Identity().disableTimeout, 5000);
        EXPECT_EQ(driver->Identity().resetTimeout, 5000);
    }
    CoUninitialize();
}

} // namespace
} // namespace zk::test::core_driver
