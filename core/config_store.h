// Reading the configuration store at Initialize: what a resource name means (a driver session or
// logical name of the store, or a VISA resource descriptor) and what the store says about it. The
// driver applies the result in its own order (session flags, session DriverSetup, initial settings,
// then the option string); this file only reads.
//
// The store is the configuration server's COM component, activated by its class and store interface
// identifiers and read late-bound through IDispatch by member name, so any server that publishes the
// store's members by those names serves, whatever the layout of its interfaces.
#pragma once
#include "base/cstr.h"
#include "base/hashmap.h"
#include "base/resource.h"
#include "contracts/services.h"
#include <string_view>

namespace zk {

inline constexpr CLSID kConfigStoreClsid = {0xEBC90D48, 0x10D2, 0x4E40, {0xAE, 0x35, 0xC9, 0x93, 0xE1, 0x27, 0xB8, 0x15}};
inline constexpr IID kConfigStoreIid = {0xCB1A5E7B, 0xAEE1, 0x4967, {0xB8, 0xB8, 0xF4, 0x90, 0xCA, 0xCA, 0xC9, 0x1E}};

// A store file is input the driver does not control: the virtual names of one session may expand
// (ranges included) to at most this many names, and no collection is walked past this many items.
inline constexpr size_t kMaxVirtualNames = 10000;
inline constexpr long kMaxStoreItems = 100000;

enum class StoreSource {
    None,            // no store could be created or loaded: the resource name is a VISA descriptor
    DriverSession,   // the resource name named a driver session (directly or as a logical name)
    SoftwareModule,  // no such session; the driver's software module gave the initial settings
};

// The six IVI options of a driver session, in the store's order; the defaults are the driver's.
struct StoreOptionFlags {
    bool cache = true;
    bool interchangeCheck = false;
    bool queryInstrStatus = false;
    bool rangeCheck = true;
    bool recordCoercions = false;
    bool simulate = false;
};

struct StoreConfiguration {
    StoreSource source = StoreSource::None;
    CStrA logicalName;                        // the resource name when it named a session, else empty
    CStrA resourceDescriptor;                 // the session's asset descriptor, or the resource name
    StoreOptionFlags flags;                   // read only from a session
    CStrA driverSetup;                        // the session's DriverSetup text, as written
    NoCaseMap<UniqueVariant> initialSettings; // trimmed lower-case name -> VT_BSTR, VT_I4, VT_R8 or VT_BOOL
    NoCaseMap<CStrA> virtualNames;            // lower-case virtual name -> physical name as written
    NoCaseMap<CStrA> reverseNames;            // lower-case physical name -> virtual name as written
    ExactMap<CStrA> physicalNames;            // physical name -> its repeated capability's name
};

// Fills out (emptied first) for resourceName. No store is not a failure (source None). A store without
// a session of that name and without the software module moduleName fails with message 2; a failing
// store call returns the server's HRESULT with the server's error object; a virtual-name range that
// is malformed or expands past kMaxVirtualNames fails with message 2. storeClass exists for tests.
[[nodiscard]] HRESULT LoadStoreConfiguration(BSTR resourceName, std::string_view moduleName, IErrorReporter& reporter,
                                             StoreConfiguration& out, const CLSID& storeClass = kConfigStoreClsid);

// Virtual to physical name (any case); the name itself when unknown; of a "!!" path only the part
// after the first "!!".
CStrA ResolveVirtualName(const StoreConfiguration& config, std::string_view name);
// Whether name (any case) is one of the session's virtual names.
bool IsVirtualName(const StoreConfiguration& config, std::string_view name);
// Physical to virtual name (any case); the name itself when unknown.
CStrA LookupMappedName(const StoreConfiguration& config, std::string_view name);
// The physical-name map at "<repCap>!!<name>" (exact case), or defaultValue.
CStrA ResolveRepCapName(const StoreConfiguration& config, std::string_view repCap, std::string_view name,
                        const CStrA& defaultValue);

} // namespace zk
