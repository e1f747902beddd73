// The server's objects as a client sees them: early-bound through the interfaces, late-bound through
// IDispatch by member name (the way the driver reads them), and their failures with error objects.
#include "configserver/com_object.h"
#include "configserver/server_errors.h"
#include "configserver/store_objects.h"
#include "store_files.h"
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace zk::test::configserver_store_objects {

using namespace zk::cfg;  // the layer under test

namespace {

// Each UTF-16 unit is cut down to one char, so the result is right for ASCII text only, which is
// what the fixtures hold. A null BSTR counts as an empty string.
std::string Narrow(BSTR text) { return text ? std::string(text, text + SysStringLen(text)) : std::string(); }

// The order of the four values matters: the tests ask for them by 1-based position, so Model is 1,
// Phases 2, Limit 3 and Fast 4. The structure around them is the module's first data component and
// is also fetched by index 1. An item added in the middle shifts the expected results.
constexpr const char* kModule =
    "<Name>ZelkorACPwr</Name><Prefix>ZelkorACPwr</Prefix>"
    "<PhysicalNames><IviPhysicalName><Name>OUTP1</Name><RCName>OutputPhase</RCName></IviPhysicalName></PhysicalNames>"
    "<DataComponents><IviStructure><Name>Configurable Initial Settings</Name><DataComponents>"
    "<IviString><Name>Model</Name><Value>1853eY</Value></IviString>"
    "<IviInteger><Name>Phases</Name><Value>3</Value></IviInteger>"
    "<IviReal><Name>Limit</Name><Value>12.5</Value></IviReal>"
    "<IviBoolean><Name>Fast</Name><Value>false</Value></IviBoolean>"
    "</DataComponents></IviStructure></DataComponents>";
// Bench names a module and an asset and carries one virtual name with one range; Loose has only
// its name, for the reads that must answer null objects. Bench leaves out the Cache element, so a
// test that reads it sees the server's value for an absent one.
constexpr const char* kSessions =
    "<IviDriverSession><Name>Bench</Name><SoftwareModule>ZelkorACPwr</SoftwareModule><HardwareAsset>AC1</HardwareAsset>"
    "<Simulate>true</Simulate><DriverSetup>Model:1853eY</DriverSetup>"
    "<VirtualNames><IviVirtualName><Name>Ph</Name><MapTo>OUTP</MapTo><VirtualRanges>"
    "<IviVirtualRange><Min>1</Min><Max>3</Max><StartingPhysicalIndex>1</StartingPhysicalIndex></IviVirtualRange>"
    "</VirtualRanges></IviVirtualName></VirtualNames></IviDriverSession>"
    "<IviDriverSession><Name>Loose</Name></IviDriverSession>";

// Each test gets its own COM apartment and a store object already loaded from objects.xml, in
// which the logical name ACSource leads to the session Bench.
class StoreObjects : public ::testing::Test {
protected:
    // COM must be up before the store is created. A fatal failure here makes the test framework
    // skip the test body, so the bodies can take a loaded store for granted.
    void SetUp() override
    {
        ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        ASSERT_HRESULT_SUCCEEDED(CreateConfigStore(__uuidof(IIviConfigStore), store.put_void()));
        path = WriteStoreFile(L"objects.xml", StoreXml(kModule, kSessions,
            "<LogicalNames><IviLogicalName><Name>ACSource</Name><Session>Bench</Session></IviLogicalName></LogicalNames>"));
        // The location goes in as a real BSTR, not a plain wide pointer, because a BSTR carries
        // its length in front of the text.
        UniqueBstr location(SysAllocString(path.c_str()));
        ASSERT_HRESULT_SUCCEEDED(store->Deserialize(location.get())) << ThreadErrorDescription();
    }
    void TearDown() override
    {
        // The member pointer outlives the test body, so it is released here by hand: the object
        // must be gone before the apartment is closed on the next line.
        store.reset();
        CoUninitialize();
    }

    // Takes a session name or a logical name. It uses EXPECT because the fatal ASSERT forms need a
    // function returning void; on failure the caller gets whatever the pointer holds, so a test
    // that depends on the session checks it first.
    ComPtr<IIviDriverSession> Session(const wchar_t* name)
    {
        ComPtr<IIviDriverSession> session;
        UniqueBstr text(SysAllocString(name));
        EXPECT_HRESULT_SUCCEEDED(store->GetDriverSession(text.get(), session.put())) << ThreadErrorDescription();
        return session;
    }

    ComPtr<IIviConfigStore> store;
    // Location of the loaded file. The failed-load test compares it with the store's actual
    // location, and the threads of the concurrency test load their own stores from it.
    std::wstring path;
};

TEST_F(StoreObjects, ServesTheSessionTheDriverReads)
{
    // Neither the kind of name nor the case matches the session directly: "acsource" has to find
    // the logical name ACSource and follow it to Bench, which the name check below confirms.
    ComPtr<IIviDriverSession> session = Session(L"acsource");
    ASSERT_TRUE(session);
    UniqueBstr text;
    ASSERT_HRESULT_SUCCEEDED(session->get_Name(text.put()));
    EXPECT_EQ(Narrow(text.get()), "Bench");
    ASSERT_HRESULT_SUCCEEDED(session->get_DriverSetup(text.put()));
    EXPECT_EQ(Narrow(text.get()), "Model:1853eY");
    VARIANT_BOOL flag = VARIANT_FALSE;
    ASSERT_HRESULT_SUCCEEDED(session->get_Simulate(&flag));
    EXPECT_EQ(flag, VARIANT_TRUE);
    ASSERT_HRESULT_SUCCEEDED(session->get_Cache(&flag));
    EXPECT_EQ(flag, VARIANT_TRUE);

    ComPtr<IIviHardwareAsset> asset;
    ASSERT_HRESULT_SUCCEEDED(session->get_HardwareAsset(asset.put()));
    ASSERT_TRUE(asset);
    ASSERT_HRESULT_SUCCEEDED(asset->get_IOResourceDescriptor(text.put()));
    EXPECT_EQ(Narrow(text.get()), "GPIB0::5::INSTR");

    ComPtr<IIviVirtualNameCollection> names;
    ASSERT_HRESULT_SUCCEEDED(session->get_VirtualNames(names.put()));
    LONG count = 0;
    ASSERT_HRESULT_SUCCEEDED(names->get_Count(&count));
    ASSERT_EQ(count, 1);
    ComPtr<IIviVirtualName> name;
    // One index serves both collections below, since the fixture has a single virtual name and a
    // single range in it; item 1 is the first in each.
    UniqueVariant index;
    V_VT(&index) = VT_I4;
    V_I4(&index) = 1;
    ASSERT_HRESULT_SUCCEEDED(names->get_Item(index, name.put()));
    ComPtr<IIviVirtualRangeCollection> ranges;
    ASSERT_HRESULT_SUCCEEDED(name->get_VirtualRanges(ranges.put()));
    ComPtr<IIviVirtualRange> range;
    ASSERT_HRESULT_SUCCEEDED(ranges->get_Item(index, range.put()));
    LONG max = 0;
    ASSERT_HRESULT_SUCCEEDED(range->get_Max(&max));
    EXPECT_EQ(max, 3);

    // A session that names no module or asset answers null objects.
    ComPtr<IIviDriverSession> loose = Session(L"Loose");
    ComPtr<IIviSoftwareModule> module;
    ASSERT_HRESULT_SUCCEEDED(loose->get_SoftwareModule(module.put()));
    EXPECT_FALSE(module);
}

// Item takes a 1-based index (any numeric type, also by reference) or a name in any case.
TEST_F(StoreObjects, CollectionItemsByIndexOrName)
{
    ComPtr<IIviSoftwareModuleCollection> modules;
    ASSERT_HRESULT_SUCCEEDED(store->get_SoftwareModules(modules.put()));
    ComPtr<IIviSoftwareModule> module;
    UniqueVariant key;
    V_VT(&key) = VT_BSTR;
    V_BSTR(&key) = SysAllocString(L"zelkoracpwr");
    ASSERT_HRESULT_SUCCEEDED(modules->get_Item(key, module.put()));
    ComPtr<IIviDataComponentCollection> data;
    ASSERT_HRESULT_SUCCEEDED(module->get_DataComponents(data.put()));
    ComPtr<IIviDataComponent> settings;
    // The variant owns its BSTR, and the macros below write straight into the union, so the first
    // string has to be released before the second replaces it.
    key.reset();
    V_VT(&key) = VT_BSTR;
    V_BSTR(&key) = SysAllocString(L"Configurable Initial Settings");
    ASSERT_HRESULT_SUCCEEDED(data->get_Item(key, settings.put()));
    ComPtr<IIviStructure> structure;
    // The generic component interface does not lead to the children; the nested list is reached
    // through the structure interface of the same object.
    ASSERT_HRESULT_SUCCEEDED(settings.query_to(structure.put()));
    ComPtr<IIviDataComponentCollection> list;
    ASSERT_HRESULT_SUCCEEDED(structure->get_DataComponents(list.put()));

    // Declared outside the loop because a by-reference variant holds only this variable's address,
    // which must stay valid during the call.
    short two = 2;
    // A null found marks a row that must fail. The number column feeds the VT_I4 and VT_R8 rows
    // only; the by-reference row takes its index from the variable two, and name rows use the name
    // column.
    const struct {
        const char* label;
        VARTYPE vt;
        LONG number;
        const wchar_t* name;
        HRESULT hr;
        const char* found;
    } cases[] = {
        {"first by VT_I4", VT_I4, 1, nullptr, S_OK, "Model"},
        {"second by VT_I2 reference", VT_I2 | VT_BYREF, 2, nullptr, S_OK, "Phases"},
        {"last by VT_R8", VT_R8, 4, nullptr, S_OK, "Fast"},
        {"by name in other case", VT_BSTR, 0, L"LIMIT", S_OK, "Limit"},
        {"index zero", VT_I4, 0, nullptr, kErrNotFound, nullptr},
        {"index past the end", VT_I4, 5, nullptr, kErrNotFound, nullptr},
        {"negative index", VT_I4, -1, nullptr, kErrNotFound, nullptr},
        {"unknown name", VT_BSTR, 0, L"Nope", kErrNotFound, nullptr},
        {"not an index", VT_DISPATCH, 0, nullptr, E_INVALIDARG, nullptr},
    };
    // The type picks which union member is filled. For example, the VT_R8 row stores 4.0 and must
    // yield the fourth value, Fast, while VT_I4 with 5 runs past the four items and must give
    // kErrNotFound.
    for (const auto& c : cases) {
        UniqueVariant index;
        V_VT(&index) = c.vt;
        if (c.vt == VT_I4) V_I4(&index) = c.number;
        if (c.vt == VT_R8) V_R8(&index) = c.number;
        if (c.vt == (VT_I2 | VT_BYREF)) V_I2REF(&index) = &two;
        // The string is allocated because the variant frees it at the end of the pass.
        if (c.vt == VT_BSTR) V_BSTR(&index) = SysAllocString(c.name);
        if (c.vt == VT_DISPATCH) V_DISPATCH(&index) = nullptr;
        ComPtr<IIviDataComponent> item;
        const HRESULT hr = list->get_Item(index, item.put());
        if (c.vt == (VT_I2 | VT_BYREF)) V_VT(&index) = VT_EMPTY;  // not ours to free
        EXPECT_EQ(hr, c.hr) << c.label;
        if (c.found) {
            ASSERT_TRUE(item) << c.label;
            UniqueBstr name;
            ASSERT_HRESULT_SUCCEEDED(item->get_Name(name.put()));
            EXPECT_EQ(Narrow(name.get()), c.found) << c.label;
        } else {
            EXPECT_FALSE(item) << c.label;
            // Holds for the E_INVALIDARG row as well as the not-found ones: a refused key also has
            // to leave a description on the thread.
            EXPECT_FALSE(ThreadErrorDescription().empty()) << c.label << ": no error object";
        }
    }
}

// The typed faces: each value type answers its own interface and no other value interface.
TEST_F(StoreObjects, DataComponentsAnswerTheirTypedFaceOnly)
{
    ComPtr<IIviDriverSession> session = Session(L"Bench");
    ComPtr<IIviSoftwareModule> module;
    ASSERT_HRESULT_SUCCEEDED(session->get_SoftwareModule(module.put()));
    ComPtr<IIviDataComponentCollection> data, list;
    ASSERT_HRESULT_SUCCEEDED(module->get_DataComponents(data.put()));
    ComPtr<IIviDataComponent> settings;
    UniqueVariant one;
    V_VT(&one) = VT_I4;
    V_I4(&one) = 1;
    ASSERT_HRESULT_SUCCEEDED(data->get_Item(one, settings.put()));
    ComPtr<IIviStructure> structure;
    ASSERT_HRESULT_SUCCEEDED(settings.query_to(structure.put()));
    ASSERT_HRESULT_SUCCEEDED(structure->get_DataComponents(list.put()));

    // The order is tied to the face column of the cases below, which indexes this array.
    const IID* faces[] = {&__uuidof(IIviString), &__uuidof(IIviInteger), &__uuidof(IIviReal), &__uuidof(IIviBoolean)};
    const struct { LONG index; const char* type; size_t face; } cases[] = {
        {1, "String", 0}, {2, "Integer", 1}, {3, "Real", 2}, {4, "Boolean", 3},
    };
    for (const auto& c : cases) {
        UniqueVariant index;
        V_VT(&index) = VT_I4;
        V_I4(&index) = c.index;
        ComPtr<IIviDataComponent> item;
        ASSERT_HRESULT_SUCCEEDED(list->get_Item(index, item.put()));
        UniqueBstr type;
        ASSERT_HRESULT_SUCCEEDED(item->get_Type(type.put()));
        EXPECT_EQ(Narrow(type.get()), c.type);
        // Asks each value for all four interfaces, so 16 queries of which 4 succeed. For Integer,
        // face is 1: the query at f = 1 must succeed and those at 0, 2 and 3 must fail.
        for (size_t f = 0; f < std::size(faces); ++f) {
            ComPtr<IUnknown> face;
            const HRESULT hr = item.query_to(*faces[f], face.put_void());
            EXPECT_EQ(SUCCEEDED(hr), f == c.face) << c.type << " asked for face " << f;
        }
    }
}

// What the driver does: find members by name through IDispatch and read them, including a method
// with an argument and a failure that must arrive with the server's code and description.
TEST_F(StoreObjects, LateBoundReadsByMemberName)
{
    ComPtr<IDispatch> dispatch;
    ASSERT_HRESULT_SUCCEEDED(store.query_to(dispatch.put()));
    // Looks the name up first and returns that failure as it is, so an unknown member is told
    // apart from a member that ran and failed. A null argument means a call with no arguments.
    auto call = [](IDispatch* object, const wchar_t* member, VARIANT* result, VARIANT* argument, EXCEPINFO* excep) {
        DISPID id = 0;
        LPOLESTR names[] = {const_cast<LPOLESTR>(member)};
        HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr)) return hr;
        DISPPARAMS params = {argument, nullptr, argument ? 1u : 0u, 0};
        UINT bad = 0;
        // Both flags are passed because the helper serves methods and property reads alike and
        // does not know which one the name stands for.
        return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params,
                              result, excep, &bad);
    };

    UniqueVariant name, session, setup;
    V_VT(&name) = VT_BSTR;
    V_BSTR(&name) = SysAllocString(L"ACSource");
    EXCEPINFO excep = {};
    ASSERT_HRESULT_SUCCEEDED(call(dispatch.get(), L"GetDriverSession", &session, &name, &excep));
    ASSERT_EQ(V_VT(&session), VT_DISPATCH);
    // The lower-case spelling checks that member names are matched without regard to case.
    ASSERT_HRESULT_SUCCEEDED(call(V_DISPATCH(&session), L"driversetup", &setup, nullptr, &excep));
    ASSERT_EQ(V_VT(&setup), VT_BSTR);
    EXPECT_EQ(Narrow(V_BSTR(&setup)), "Model:1853eY");

    UniqueVariant unknown, missing;
    EXPECT_EQ(call(V_DISPATCH(&session), L"Value", &unknown, nullptr, &excep), DISP_E_UNKNOWNNAME);

    // Overwrites one character in place, turning ACSource into XCSource. The length stays 8, so
    // the BSTR's stored length remains right and no new string is needed.
    V_BSTR(&name)[0] = L'X';
    const HRESULT hr = call(dispatch.get(), L"GetDriverSession", &missing, &name, &excep);
    // Invoke reports a member's failure with this general code; the server's own code and text
    // travel in the EXCEPINFO checked next.
    ASSERT_EQ(hr, DISP_E_EXCEPTION);
    EXPECT_EQ(excep.scode, kErrNotFound);
    EXPECT_EQ(Narrow(excep.bstrDescription),
              "'XCSource' is neither a driver session nor a logical name of the configuration store.");
    // The caller owns the strings Invoke puts into the EXCEPINFO. SysFreeString accepts null, so
    // fields left unset need no test.
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
}

// Drivers on several threads each read their own store by member name at once: every name is found and
// read each time (the type information the lookups share must stay whole while other threads come and go).
TEST_F(StoreObjects, LateBoundReadsFromManyThreadsAtOnce)
{
    // Atomic because eight threads add to it; the workers count failures and the main thread makes
    // the one check after they end.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The captures by reference are valid because the threads are joined before the test body
        // returns. The shared path is only read.
        threads.emplace_back([&] {
            if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return void(++failures);
            // The store is created and released on each pass, not once per thread, so that objects
            // keep coming and going while other threads look names up. Eight threads with 50
            // passes make 400 rounds.
            for (int i = 0; i < 50; ++i) {
                ComPtr<IDispatch> own;
                UniqueBstr location(SysAllocString(path.c_str()));
                ComPtr<IIviConfigStore> mine;
                if (FAILED(CreateConfigStore(__uuidof(IIviConfigStore), mine.put_void())) || FAILED(mine->Deserialize(location.get())) ||
                    FAILED(mine.query_to(own.put()))) {
                    ++failures;
                    continue;
                }
                DISPID id = 0;
                LPOLESTR names[] = {const_cast<LPOLESTR>(L"GetDriverSession")};
                UniqueVariant name, session;
                V_VT(&name) = VT_BSTR;
                V_BSTR(&name) = SysAllocString(L"ACSource");
                DISPPARAMS params = {&name, nullptr, 1, 0};
                if (FAILED(own->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id)) ||
                    FAILED(own->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &session, nullptr, nullptr)) ||
                    V_VT(&session) != VT_DISPATCH)
                    ++failures;
            }
            // Comes after the loop, whose pointers and variants are by then destroyed, so no COM
            // object of this thread is released after COM is closed.
            CoUninitialize();
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

// Objects handed out keep the file they came from: loading another file or releasing the store does
// not pull the data from under them.
TEST_F(StoreObjects, ObjectsOutliveReloadAndRelease)
{
    // Taken before the reload; the rest of the test relies on this object alone.
    ComPtr<IIviDriverSession> session = Session(L"Bench");
    const std::wstring other = WriteStoreFile(L"other.xml", StoreXml("<Name>Other</Name>", ""));
    UniqueBstr location(SysAllocString(other.c_str()));
    ASSERT_HRESULT_SUCCEEDED(store->Deserialize(location.get()));
    // Drops the test's own reference too, so the session must keep its data alive without the
    // store pointer.
    store.reset();
    UniqueBstr setup;
    ASSERT_HRESULT_SUCCEEDED(session->get_DriverSetup(setup.put()));
    EXPECT_EQ(Narrow(setup.get()), "Model:1853eY");
}

// The cases run one after another on the same store object, so each failure must leave it fit for
// the next. Whether the old content survived is checked twice, by the actual location and by
// finding Bench again.
TEST_F(StoreObjects, FailedLoadKeepsThePreviousStoreAndSaysWhy)
{
    const struct { const char* label; std::wstring location; HRESULT hr; const char* text; } cases[] = {
        {"empty location", L"", kErrCannotOpen, "No configuration store location was given."},
        {"missing file", path + L".missing", kErrCannotOpen, "cannot open the store file"},
        {"malformed file", WriteStoreFile(L"bad.xml", "<IviConfigStore><Oops>"), kErrInvalidStore,
         "not well-formed XML"},
    };
    for (const auto& c : cases) {
        UniqueBstr location(SysAllocString(c.location.c_str()));
        EXPECT_EQ(store->Deserialize(location.get()), c.hr) << c.label;
        // Read straight after the failed load, before the calls below can touch the thread's error
        // object. Only a part of the message is searched for, so the server may add details such
        // as the file name.
        EXPECT_NE(ThreadErrorDescription().find(c.text), std::string::npos) << c.label;
        UniqueBstr actual;
        ASSERT_HRESULT_SUCCEEDED(store->get_ActualLocation(actual.put()));
        EXPECT_EQ(std::wstring(actual.get()), path) << c.label;
        EXPECT_TRUE(Session(L"Bench")) << c.label;
    }
}

// The process-default location is one per process, shared by every store object; the master location
// follows the environment override.
TEST_F(StoreObjects, LocationsAreProcessWideAndOverridable)
{
    // This store never loads a file; it only shows that a value set through one object is seen
    // through another.
    ComPtr<IIviConfigStore> second;
    ASSERT_HRESULT_SUCCEEDED(CreateConfigStore(__uuidof(IIviConfigStore), second.put_void()));
    UniqueBstr value(SysAllocString(L"C:\\stores\\a.xml"));
    ASSERT_HRESULT_SUCCEEDED(store->put_ProcessDefaultLocation(value.get()));
    UniqueBstr seen;
    ASSERT_HRESULT_SUCCEEDED(second->get_ProcessDefaultLocation(seen.put()));
    EXPECT_EQ(Narrow(seen.get()), "C:\\stores\\a.xml");
    // Null clears the location. It also keeps the value from reaching later tests, since it
    // belongs to the process and outlives the fixture's store.
    ASSERT_HRESULT_SUCCEEDED(store->put_ProcessDefaultLocation(nullptr));
    ASSERT_HRESULT_SUCCEEDED(second->get_ProcessDefaultLocation(seen.put()));
    // SysStringLen gives 0 for a null BSTR as well as an empty one, so either answer passes.
    EXPECT_EQ(SysStringLen(seen.get()), 0u);

    ASSERT_TRUE(SetEnvironmentVariableW(L"ZK_IVI_MASTER_STORE", L"C:\\stores\\master.xml"));
    ASSERT_HRESULT_SUCCEEDED(second->get_MasterLocation(seen.put()));
    EXPECT_EQ(Narrow(seen.get()), "C:\\stores\\master.xml");
    // A null value deletes the variable, so the override does not last into later tests of this
    // process.
    ASSERT_TRUE(SetEnvironmentVariableW(L"ZK_IVI_MASTER_STORE", nullptr));
}

// The objects and the name are valid here, which leaves the null out pointer as the sole reason to
// refuse. The calls cover store and session members that return objects, a string and a flag.
TEST_F(StoreObjects, NullOutPointersAreRefused)
{
    ComPtr<IIviDriverSession> session = Session(L"Bench");
    UniqueBstr name(SysAllocString(L"Bench"));
    EXPECT_EQ(store->GetDriverSession(name.get(), nullptr), E_POINTER);
    EXPECT_EQ(store->get_SoftwareModules(nullptr), E_POINTER);
    EXPECT_EQ(session->get_Name(nullptr), E_POINTER);
    EXPECT_EQ(session->get_Simulate(nullptr), E_POINTER);
    EXPECT_EQ(session->get_HardwareAsset(nullptr), E_POINTER);
    EXPECT_EQ(session->get_VirtualNames(nullptr), E_POINTER);
}

} // namespace
} // namespace zk::test::configserver_store_objects
