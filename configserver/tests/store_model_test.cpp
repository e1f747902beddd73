// The store file reader: what a well-formed file turns into, and which malformed files are refused
// with which description.
#include "configserver/store_model.h"
#include "configserver/server_errors.h"
#include "store_files.h"
#include <gtest/gtest.h>
#include <objbase.h>

namespace zk::test::configserver_store_model {

using namespace zk::cfg;  // the layer under test

namespace {

class StoreModel : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }
    void TearDown() override { CoUninitialize(); }

    static std::wstring Wide(std::string_view text) { return std::wstring(text.begin(), text.end()); }
    static std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }
};

constexpr const char* kFullModule =
    "<Name>ZelkorACPwr</Name><Prefix>ZelkorACPwr</Prefix><ProgID>ZelkorACPwr.ZelkorACPwr</ProgID>"
    "<PhysicalNames><IviPhysicalName><Name>OUTP1</Name><RCName>OutputPhase</RCName></IviPhysicalName>"
    "<IviPhysicalName><Name>OUTP2</Name><RCName>OutputPhase</RCName></IviPhysicalName></PhysicalNames>"
    "<DataComponents><IviStructure><Name>Configurable Initial Settings</Name><DataComponents>"
    "<IviString><Name>Model</Name><Value>1853eY</Value></IviString>"
    "<IviInteger><Name>Phases</Name><Value>-3</Value><Units>n</Units></IviInteger>"
    "<IviReal><Name>Limit</Name><Value>2.5e1</Value></IviReal>"
    "<IviBoolean><Name>Fast</Name><Value>true</Value><ReadOnly>1</ReadOnly></IviBoolean>"
    "<IviAPIReference><Name>Api</Name><Value>IIviDriver</Value></IviAPIReference>"
    "<IviStructure><Name>Inner</Name><DataComponents><IviString><Name>Deep</Name><Value>x</Value></IviString>"
    "</DataComponents></IviStructure>"
    "</DataComponents></IviStructure></DataComponents>";

constexpr const char* kFullSessions =
    "<IviDriverSession><Name>Bench</Name><SoftwareModule>zelkoracpwr</SoftwareModule><HardwareAsset>AC1</HardwareAsset>"
    "<Cache>false</Cache><InterchangeCheck>true</InterchangeCheck><QueryInstrStatus>1</QueryInstrStatus>"
    "<RangeCheck>0</RangeCheck><RecordCoercions>TRUE</RecordCoercions><Simulate>true</Simulate>"
    "<DriverSetup>Model:1853eY</DriverSetup>"
    "<VirtualNames><IviVirtualName><Name>Ph</Name><MapTo>OUTP</MapTo><VirtualRanges>"
    "<IviVirtualRange><Min>1</Min><Max>3</Max><StartingPhysicalIndex>4</StartingPhysicalIndex></IviVirtualRange>"
    "</VirtualRanges></IviVirtualName><IviVirtualName><Name>Main</Name><MapTo>OUTP1</MapTo></IviVirtualName>"
    "</VirtualNames></IviDriverSession>"
    "<IviDriverSession><Name>Bare</Name></IviDriverSession>";

constexpr const char* kLogicalNames =
    "<LogicalNames><IviLogicalName><Name>ACSource</Name><Session>bench</Session></IviLogicalName></LogicalNames>";

TEST_F(StoreModel, ReadsEveryPartOfAWellFormedFile)
{
    std::shared_ptr<const Store> store;
    std::wstring error;
    ASSERT_HRESULT_SUCCEEDED(ParseStoreText(Wide(StoreXml(kFullModule, kFullSessions, kLogicalNames)), store, error))
        << Narrow(error);

    ASSERT_EQ(store->softwareModules.size(), 1u);
    const SoftwareModule& module = *store->softwareModules[0];
    EXPECT_EQ(module.prefix, L"ZelkorACPwr");
    EXPECT_EQ(module.progId, L"ZelkorACPwr.ZelkorACPwr");
    ASSERT_EQ(module.physicalNames.size(), 2u);
    EXPECT_EQ(module.physicalNames[1].name, L"OUTP2");
    EXPECT_EQ(module.physicalNames[1].rcName, L"OutputPhase");

    ASSERT_EQ(module.data.size(), 1u);
    const DataComponent& settings = *module.data[0];
    EXPECT_EQ(settings.kind, DataKind::Structure);
    ASSERT_EQ(settings.children.size(), 6u);
    EXPECT_EQ(settings.children[0]->stringValue, L"1853eY");
    EXPECT_EQ(settings.children[1]->intValue, -3);
    EXPECT_EQ(settings.children[1]->units, L"n");
    EXPECT_EQ(settings.children[2]->realValue, 25.0);
    EXPECT_TRUE(settings.children[3]->boolValue);
    EXPECT_TRUE(settings.children[3]->readOnly);
    EXPECT_EQ(settings.children[4]->kind, DataKind::ApiReference);
    EXPECT_EQ(settings.children[5]->children.at(0)->name, L"Deep");

    ASSERT_EQ(store->driverSessions.size(), 2u);
    const DriverSession& bench = *store->driverSessions[0];
    EXPECT_EQ(bench.softwareModule, store->softwareModules[0]) << "references ignore case";
    EXPECT_EQ(bench.hardwareAsset->ioResourceDescriptor, L"GPIB0::5::INSTR");
    EXPECT_FALSE(bench.cache);
    EXPECT_TRUE(bench.interchangeCheck);
    EXPECT_TRUE(bench.queryInstrStatus);
    EXPECT_FALSE(bench.rangeCheck);
    EXPECT_TRUE(bench.recordCoercions);
    EXPECT_TRUE(bench.simulate);
    EXPECT_EQ(bench.driverSetup, L"Model:1853eY");
    ASSERT_EQ(bench.virtualNames.size(), 2u);
    ASSERT_EQ(bench.virtualNames[0].ranges.size(), 1u);
    EXPECT_EQ(bench.virtualNames[0].ranges[0].min, 1);
    EXPECT_EQ(bench.virtualNames[0].ranges[0].max, 3);
    EXPECT_EQ(bench.virtualNames[0].ranges[0].startingPhysicalIndex, 4);
    EXPECT_TRUE(bench.virtualNames[1].ranges.empty());

    // A session that says nothing keeps the driver's option defaults and names no module or asset.
    const DriverSession& bare = *store->driverSessions[1];
    EXPECT_FALSE(bare.softwareModule);
    EXPECT_FALSE(bare.hardwareAsset);
    EXPECT_TRUE(bare.cache);
    EXPECT_TRUE(bare.rangeCheck);
    EXPECT_FALSE(bare.simulate);
}

TEST_F(StoreModel, FindsSessionsByLogicalNameFirstThenBySessionNameIgnoringCase)
{
    std::shared_ptr<const Store> store;
    std::wstring error;
    ASSERT_HRESULT_SUCCEEDED(ParseStoreText(Wide(StoreXml(kFullModule, kFullSessions, kLogicalNames)), store, error));
    const struct { const wchar_t* name; const wchar_t* session; } cases[] = {
        {L"ACSource", L"Bench"}, {L"acsource", L"Bench"}, {L"BENCH", L"Bench"}, {L"bare", L"Bare"},
        {L"Nothing", nullptr}, {L"", nullptr},
    };
    for (const auto& c : cases) {
        auto session = store->FindDriverSession(c.name);
        if (!c.session) {
            EXPECT_FALSE(session) << Narrow(c.name);
        } else {
            ASSERT_TRUE(session) << Narrow(c.name);
            EXPECT_EQ(session->name, c.session) << Narrow(c.name);
        }
    }
}

// Every row is one malformed file: it must be refused with kErrInvalidStore and a description that
// contains the expected text, when given (which says what and, for nested parts, where).
TEST_F(StoreModel, RefusesMalformedFilesSayingWhatAndWhere)
{
    const std::string goodModule = "<Name>ZelkorACPwr</Name>";
    const struct {
        const char* label;
        std::string xml;
        const wchar_t* expected;
    } cases[] = {
        {"not XML", "this is not xml", L"not well-formed XML"},
        {"truncated", StoreXml(goodModule, "").substr(0, 80), L"not well-formed XML"},
        {"wrong root", "<Store/>", L"the root element is not IviConfigStore"},
        {"module without name", StoreXml("<Description>x</Description>", ""), L"IviSoftwareModule[1]: missing Name"},
        {"module with empty name", StoreXml("<Name></Name>", ""), L"empty Name"},
        {"duplicate session",
         StoreXml(goodModule, "<IviDriverSession><Name>A</Name></IviDriverSession><IviDriverSession><Name>a</Name></IviDriverSession>"),
         L"IviDriverSession[2]: duplicate name 'a'"},
        {"dangling module reference",
         StoreXml(goodModule, "<IviDriverSession><Name>A</Name><SoftwareModule>Other</SoftwareModule></IviDriverSession>"),
         L"SoftwareModule 'Other' does not exist"},
        {"dangling asset reference",
         StoreXml(goodModule, "<IviDriverSession><Name>A</Name><HardwareAsset>AC9</HardwareAsset></IviDriverSession>"),
         L"HardwareAsset 'AC9' does not exist"},
        {"bad flag",
         StoreXml(goodModule, "<IviDriverSession><Name>A</Name><Simulate>yes</Simulate></IviDriverSession>"),
         L"Simulate is not a boolean: 'yes'"},
        {"range min not a number",
         StoreXml(goodModule, "<IviDriverSession><Name>A</Name><VirtualNames><IviVirtualName><Name>P</Name>"
                                    "<VirtualRanges><IviVirtualRange><Min>one</Min><Max>3</Max></IviVirtualRange>"
                                    "</VirtualRanges></IviVirtualName></VirtualNames></IviDriverSession>"),
         L"IviVirtualName[1]/IviVirtualRange[1]: Min is not a 32-bit integer: 'one'"},
        {"range max beyond 32 bits",
         StoreXml(goodModule, "<IviDriverSession><Name>A</Name><VirtualNames><IviVirtualName><Name>P</Name>"
                                    "<VirtualRanges><IviVirtualRange><Min>1</Min><Max>4294967296</Max></IviVirtualRange>"
                                    "</VirtualRanges></IviVirtualName></VirtualNames></IviDriverSession>"),
         L"Max is not a 32-bit integer: '4294967296'"},
        {"range without max",
         StoreXml(goodModule, "<IviDriverSession><Name>A</Name><VirtualNames><IviVirtualName><Name>P</Name>"
                                    "<VirtualRanges><IviVirtualRange><Min>1</Min></IviVirtualRange>"
                                    "</VirtualRanges></IviVirtualName></VirtualNames></IviDriverSession>"),
         L"missing Max"},
        {"integer with trailing text",
         StoreXml(goodModule + "<DataComponents><IviInteger><Name>N</Name><Value>12abc</Value></IviInteger></DataComponents>", ""),
         L"IviInteger[1]: Value is not a 32-bit integer: '12abc'"},
        {"integer with two signs",
         StoreXml(goodModule + "<DataComponents><IviInteger><Name>N</Name><Value>+-5</Value></IviInteger></DataComponents>", ""),
         L"IviInteger[1]: Value is not a 32-bit integer: '+-5'"},
        {"real with two signs",
         StoreXml(goodModule + "<DataComponents><IviReal><Name>R</Name><Value>+-2.5</Value></IviReal></DataComponents>", ""),
         L"IviReal[1]: Value is not a finite real number: '+-2.5'"},
        {"real that is not finite",
         StoreXml(goodModule + "<DataComponents><IviReal><Name>R</Name><Value>inf</Value></IviReal></DataComponents>", ""),
         L"Value is not a finite real number: 'inf'"},
        {"real with a decimal comma",
         StoreXml(goodModule + "<DataComponents><IviReal><Name>R</Name><Value>2,5</Value></IviReal></DataComponents>", ""),
         L"Value is not a finite real number: '2,5'"},
        {"boolean without value",
         StoreXml(goodModule + "<DataComponents><IviBoolean><Name>B</Name></IviBoolean></DataComponents>", ""),
         L"IviBoolean[1]: missing Value"},
        {"unknown data component",
         StoreXml(goodModule + "<DataComponents><IviDate><Name>D</Name></IviDate></DataComponents>", ""),
         L"IviDate[1]: unknown data component type"},
        {"logical name to nothing",
         StoreXml(goodModule, "", "<LogicalNames><IviLogicalName><Name>L</Name><Session>S</Session></IviLogicalName></LogicalNames>"),
         L"Session 'S' does not exist"},
        // Refused for its DTD or by the parser's own limit on entity expansion, not expanded to gigabytes.
        {"entity expansion bomb",
         "<?xml version=\"1.0\"?><!DOCTYPE IviConfigStore [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
         "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
         "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
         "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]>"
         "<IviConfigStore><SoftwareModules><IviSoftwareModule><Name>&g;</Name></IviSoftwareModule></SoftwareModules>"
         "</IviConfigStore>",
         nullptr},
        // Refused either for its DTD (parsers that prohibit DTDs) or because the entity is never
        // resolved and the name stays empty: the file's content must not come in.
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE IviConfigStore [<!ENTITY x SYSTEM \"file:///c:/windows/win.ini\">]>"
         "<IviConfigStore><SoftwareModules><IviSoftwareModule><Name>&x;</Name></IviSoftwareModule></SoftwareModules>"
         "</IviConfigStore>",
         nullptr},
    };
    for (const auto& c : cases) {
        std::shared_ptr<const Store> store;
        std::wstring error;
        const HRESULT hr = ParseStoreText(Wide(c.xml), store, error);
        EXPECT_EQ(hr, kErrInvalidStore) << c.label;
        if (c.expected) {
            EXPECT_NE(error.find(c.expected), std::wstring::npos)
                << c.label << ": expected '" << Narrow(c.expected) << "' in '" << Narrow(error) << "'";
        }
        EXPECT_FALSE(store) << c.label;
    }
}

TEST_F(StoreModel, RefusesStructuresNestedPastTheLimit)
{
    const struct { int depth; bool accepted; } cases[] = {{kMaxDataDepth, true}, {kMaxDataDepth + 1, false}, {5000, false}};
    for (const auto& c : cases) {
        std::string data;
        for (int i = 0; i < c.depth; ++i) data += "<DataComponents><IviStructure><Name>S</Name>";
        for (int i = 0; i < c.depth; ++i) data += "</IviStructure></DataComponents>";
        std::shared_ptr<const Store> store;
        std::wstring error;
        const HRESULT hr = ParseStoreText(Wide(StoreXml("<Name>M</Name>" + data, "")), store, error);
        if (c.accepted) {
            EXPECT_HRESULT_SUCCEEDED(hr) << "depth " << c.depth << ": " << Narrow(error);
        } else {
            EXPECT_EQ(hr, kErrInvalidStore) << "depth " << c.depth;
        }
    }
}

TEST_F(StoreModel, IgnoresElementsItDoesNotModel)
{
    std::shared_ptr<const Store> store;
    std::wstring error;
    const std::string xml = StoreXml("<Name>M</Name><ModulePath>m.dll</ModulePath><Extra><Deep/></Extra>",
                                           "<IviDriverSession><Name>S</Name><Unknown>1</Unknown></IviDriverSession>",
                                           "<PublishedAPIs><IviPublishedAPI/></PublishedAPIs>");
    ASSERT_HRESULT_SUCCEEDED(ParseStoreText(Wide(xml), store, error)) << Narrow(error);
    EXPECT_EQ(store->driverSessions.size(), 1u);
}

TEST_F(StoreModel, ReadsFilesAndReportsAMissingOne)
{
    const std::wstring path = WriteStoreFile(L"model.xml", StoreXml("<Name>M</Name>", ""));
    std::shared_ptr<const Store> store;
    std::wstring error;
    ASSERT_HRESULT_SUCCEEDED(ParseStoreFile(path.c_str(), store, error)) << Narrow(error);
    EXPECT_EQ(store->softwareModules.at(0)->name, L"M");

    std::shared_ptr<const Store> missing;
    EXPECT_EQ(ParseStoreFile((path + L".none").c_str(), missing, error), kErrCannotOpen);
    EXPECT_FALSE(missing);
}

} // namespace
} // namespace zk::test::configserver_store_model
