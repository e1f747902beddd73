// The IVI-C attribute map: for every attribute id the driver knows (ivic/attributes.table), its value
// type and the callbacks that read and write its COM property (ivic/attribute_callbacks.h). The ten
// attribute functions check an id against the map in one order (unknown id, wrong type, write-only,
// read-only) and hand the call to the callback.
//
// One map for the library, built on the first attribute call (also one that then fails its checks)
// and never changed after; concurrent first callers wait for the one build; a build that runs out of
// memory leaves the map unbuilt, so the next call builds it again in full. After the build it is only
// read, without a lock, and a look-up allocates nothing.
#pragma once
#include "ivicshared/vi_types.h"
#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace zk::ivic {

// The value type codes; the ViSession functions exist, but no attribute has that type.
enum class AttributeValueType : int32_t { Int32 = 1, Real64 = 3, Boolean = 4, Session = 5, String = 6 };

// The callbacks take the caller's Vi and ChannelName unchanged; a string getter takes the caller's
// buffer size and buffer.
using GetInt32Callback = ViStatus (*)(ViSession, ViConstString, ViInt32*);
using GetReal64Callback = ViStatus (*)(ViSession, ViConstString, ViReal64*);
using GetBooleanCallback = ViStatus (*)(ViSession, ViConstString, ViBoolean*);
using GetStringCallback = ViStatus (*)(ViSession, ViConstString, ViInt32, ViChar*);
using SetInt32Callback = ViStatus (*)(ViSession, ViConstString, ViInt32);
using SetReal64Callback = ViStatus (*)(ViSession, ViConstString, ViReal64);
using SetBooleanCallback = ViStatus (*)(ViSession, ViConstString, ViBoolean);
using SetStringCallback = ViStatus (*)(ViSession, ViConstString, ViConstString);

// One callback of the entry's type: the member named by the entry's type is the one in use.
union AttributeGetCallback {
    GetInt32Callback int32;
    GetReal64Callback real64;
    GetBooleanCallback boolean;
    GetStringCallback string;
};
union AttributeSetCallback {
    SetInt32Callback int32;
    SetReal64Callback real64;
    SetBooleanCallback boolean;
    SetStringCallback string;
};

struct AttributeMapEntry {
    AttributeValueType type;
    AttributeGetCallback get;  // its member of the type null: the attribute cannot be read
    AttributeSetCallback set;  // its member of the type null: the attribute cannot be written
    bool CanGet() const noexcept;
    bool CanSet() const noexcept;
};

// An entry from typed callbacks (nullptr for a missing one): the type follows from the signatures.
AttributeMapEntry MakeEntry(GetInt32Callback get, SetInt32Callback set);
AttributeMapEntry MakeEntry(GetReal64Callback get, SetReal64Callback set);
AttributeMapEntry MakeEntry(GetBooleanCallback get, SetBooleanCallback set);
AttributeMapEntry MakeEntry(GetStringCallback get, SetStringCallback set);

class CIviCAttributeManager {
public:
    virtual ~CIviCAttributeManager() = default;
    // Records the status with its text from the status table on Vi (unchecked) and returns it.
    virtual ViStatus ReportError(ViSession vi, ViStatus status);
};

class CIviCAttributeMap : public CIviCAttributeManager {
public:
    using Map = std::unordered_map<ViAttr, AttributeMapEntry>;
    using Builder = void (*)(Map& map);  // may throw std::bad_alloc

    explicit CIviCAttributeMap(Builder build) : build_(build) {}
    CIviCAttributeMap(const CIviCAttributeMap&) = delete;
    CIviCAttributeMap& operator=(const CIviCAttributeMap&) = delete;

    // The entry of id, or null; the map is built first when it is not. Throws std::bad_alloc when the
    // build runs out of memory (the map then stays unbuilt).
    const AttributeMapEntry* Find(ViAttr id);
    // The checks in their order for a call of type `type` that needs a get (or set) callback: the
    // entry, or null with the check's status reported on Vi in `status`.
    const AttributeMapEntry* Check(ViSession vi, ViAttr id, AttributeValueType type, bool set, ViStatus& status);

    bool Built() const noexcept { return built_.load(std::memory_order_acquire); }
    int Builds() const noexcept { return builds_.load(); }  // completed builds: one for the library's life
    size_t Size() const noexcept { return Built() ? map_.size() : 0; }

private:
    std::atomic<bool> built_{false};
    std::atomic<int> builds_{0};
    std::mutex buildLock_;
    Map map_;
    Builder build_;
};

// Enters the rows of ivic/attributes.table.
void BuildAttributeMap(CIviCAttributeMap::Map& map);
// The library's one map (BuildAttributeMap's rows).
CIviCAttributeMap& AttributeMap();

} // namespace zk::ivic
