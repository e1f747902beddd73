// The configuration store as the server holds it after Deserialize: an immutable tree that the COM
// objects share through shared_ptr, so an object handed to a client stays valid after the store object
// loads another file or goes away.
//
// The store file is XML, read with MSXML's DOM (DTDs and external entities off: the file is input, not
// trusted). Every object is an element whose simple properties are child elements holding text:
//
//   <IviConfigStore>
//     <SoftwareModules>
//       <IviSoftwareModule>
//         <Name>ZelkorACPwr</Name> <Prefix>ZelkorACPwr</Prefix>
//         <PhysicalNames> <IviPhysicalName><Name>OUTP1</Name><RCName>OutputPhase</RCName></IviPhysicalName> </PhysicalNames>
//         <DataComponents> ...data components... </DataComponents>
//       </IviSoftwareModule>
//     </SoftwareModules>
//     <HardwareAssets>
//       <IviHardwareAsset><Name>AC1</Name><IOResourceDescriptor>GPIB0::5::INSTR</IOResourceDescriptor></IviHardwareAsset>
//     </HardwareAssets>
//     <DriverSessions>
//       <IviDriverSession>
//         <Name>Bench</Name> <SoftwareModule>ZelkorACPwr</SoftwareModule> <HardwareAsset>AC1</HardwareAsset>
//         <Cache>true</Cache> <InterchangeCheck>false</InterchangeCheck> <QueryInstrStatus>false</QueryInstrStatus>
//         <RangeCheck>true</RangeCheck> <RecordCoercions>false</RecordCoercions> <Simulate>false</Simulate>
//         <DriverSetup>Model:1853eY</DriverSetup>
//         <VirtualNames>
//           <IviVirtualName><Name>Ph</Name><MapTo>OUTP</MapTo>
//             <VirtualRanges><IviVirtualRange><Min>1</Min><Max>3</Max><StartingPhysicalIndex>1</StartingPhysicalIndex></IviVirtualRange></VirtualRanges>
//           </IviVirtualName>
//         </VirtualNames>
//         <DataComponents> ... </DataComponents>
//       </IviDriverSession>
//     </DriverSessions>
//     <LogicalNames> <IviLogicalName><Name>ACSource</Name><Session>Bench</Session></IviLogicalName> </LogicalNames>
//   </IviConfigStore>
//
// Data components are IviStructure (with its own DataComponents), IviString, IviInteger, IviReal,
// IviBoolean and IviAPIReference elements, each with Name, optional Description, ReadOnly, Units and,
// for the value types, Value. A session refers to its module, asset and a logical name to its session by
// name; a reference to nothing makes the file invalid. Names of modules, assets, sessions and logical
// names are unique within their collection, compared without case.
#pragma once
#include <windows.h>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zk::cfg {

enum class DataKind { Structure, Boolean, Integer, Real, String, ApiReference };

struct DataComponent;
using DataList = std::vector<std::shared_ptr<const DataComponent>>;

struct DataComponent {
    DataKind kind = DataKind::String;
    std::wstring name;
    std::wstring description;
    std::wstring usedInSession;
    bool readOnly = false;
    bool boolValue = false;
    int32_t intValue = 0;
    double realValue = 0.0;
    std::wstring stringValue;   // String and APIReference values
    std::wstring units;         // Integer and Real
    DataList children;          // Structure
};

struct PhysicalName {
    std::wstring name;
    std::wstring rcName;
};

struct VirtualRange {
    std::wstring name;
    int32_t min = 0;
    int32_t max = 0;
    int32_t startingPhysicalIndex = 0;
};

struct VirtualName {
    std::wstring name;
    std::wstring mapTo;
    std::vector<VirtualRange> ranges;
};

struct SoftwareModule {
    std::wstring name, description, prefix, progId;
    std::vector<PhysicalName> physicalNames;
    DataList data;
};

struct HardwareAsset {
    std::wstring name, description, ioResourceDescriptor;
    DataList data;
};

struct DriverSession {
    std::wstring name, description;
    std::shared_ptr<const SoftwareModule> softwareModule;   // null when the session names none
    std::shared_ptr<const HardwareAsset> hardwareAsset;     // null when the session names none
    bool cache = true, interchangeCheck = false, queryInstrStatus = false, rangeCheck = true,
         recordCoercions = false, simulate = false;
    std::wstring driverSetup;
    std::vector<VirtualName> virtualNames;
    DataList data;
};

struct LogicalName {
    std::wstring name;
    std::shared_ptr<const DriverSession> session;
};

struct Store {
    std::vector<std::shared_ptr<const SoftwareModule>> softwareModules;
    std::vector<std::shared_ptr<const HardwareAsset>> hardwareAssets;
    std::vector<std::shared_ptr<const DriverSession>> driverSessions;
    std::vector<LogicalName> logicalNames;

    // A logical name first, then a driver session of that name; null when neither exists.
    std::shared_ptr<const DriverSession> FindDriverSession(std::wstring_view name) const;
};

// Structures nest at most this deep; deeper files are refused rather than recursed into.
inline constexpr int kMaxDataDepth = 16;

bool NamesEqual(std::wstring_view a, std::wstring_view b) noexcept;  // ASCII case ignored

// Parses a store document. On failure returns an error HRESULT of the server and a description of
// what is wrong and where (element path).
[[nodiscard]] HRESULT ParseStoreText(std::wstring_view xml, std::shared_ptr<const Store>& out, std::wstring& error);
[[nodiscard]] HRESULT ParseStoreFile(const wchar_t* path, std::shared_ptr<const Store>& out, std::wstring& error);

} // namespace zk::cfg
