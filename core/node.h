// The driver's object tree. The driver session node (CDriver) is the root; its children are
// repeated-capability nodes (CRepCap), one per physical name of each capability the driver declares.
//
// Ownership and links: the driver holds one reference to each child. A child does not hold its
// driver: it reaches it through the driver's DriverLink, which the driver clears (under the link's
// lock) before it goes, and whose generation Close advances. So a client that keeps a phase after
// Close, or after releasing the driver, keeps a phase whose calls fail with the not-initialized
// message, and a driver released without Close is not kept alive by its phases.
#pragma once
#include "base/cstr.h"
#include "base/hashmap.h"
#include "base/lock.h"
#include "base/resource.h"
#include "core/cache.h"
#include "contracts/services.h"
#include <atomic>
#include <initializer_list>
#include <vector>

namespace zk {

class CDriver;
class CRepCap;
class PhaseObject;  // a phase node's own face, defined with the phase hooks (phase/phase_face.h)

// One repeated capability a node class declares: its name, the creator of its nodes (a new COM
// object nobody references yet, or null) and its physical names.
struct RepCapDescriptor {
    const char* name;
    CRepCap* (*create)();
    const char* const* physicalNames;  // ended by a null
};

// Shared by a driver and every child it ever made; see the comment at the top.
class DriverLink {
public:
    explicit DriverLink(CDriver* driver) noexcept : driver_(driver) {}
    void AddRef() noexcept { ++refs_; }
    void Release() noexcept { if (--refs_ == 0) delete this; }

    CriticalSection& Lock() noexcept { return cs_; }
    // Safe to use only while holding Lock() or the driver's own lock: either keeps the driver alive.
    CDriver* Driver() const noexcept { return driver_.load(); }
    // The driver going: no thread may hold the driver's lock here (lock order: link, then driver).
    void Detach() noexcept
    {
        ScopedLock lock(cs_);
        driver_ = nullptr;
    }
    long Generation() const noexcept { return generation_.load(); }
    void NextGeneration() noexcept { ++generation_; }

private:
    ~DriverLink() = default;
    std::atomic<long> refs_{1};
    CriticalSection cs_;
    std::atomic<CDriver*> driver_;
    std::atomic<long> generation_{0};
};

class CRepCap;

// The tree's reference to a child node. Dropping it drops the child's own children first, then the
// reference: a client may still hold the child itself, which then no longer reaches a tree.
class ChildRef {
public:
    explicit ChildRef(CRepCap* child) noexcept;  // takes a new reference
    ChildRef(ChildRef&& o) noexcept = default;
    // The child held before goes with o, whose end drops its children too.
    ChildRef& operator=(ChildRef&& o) noexcept { child_.swap(o.child_); return *this; }
    ChildRef(const ChildRef&) = delete;
    ChildRef& operator=(const ChildRef&) = delete;
    ~ChildRef();

    CRepCap* get() const noexcept { return child_.get(); }
    CRepCap* operator->() const noexcept { return child_.get(); }
    CRepCap& operator*() const noexcept { return *child_.get(); }
    operator CRepCap*() const noexcept { return child_.get(); }

private:
    ComPtr<CRepCap> child_;
};

class CNode : public IUnknown, public IInstrErrorPoller, public ICallContextProvider {
public:
    CNode() = default;
    CNode(const CNode&) = delete;
    CNode& operator=(const CNode&) = delete;

    // The COM object's lock that every member of this node holds for its whole call.
    virtual CriticalSection& NodeLock() noexcept = 0;
    // The driver while this node belongs to an initialized tree (a driver node answers itself once
    // initialized); null otherwise. Caller holds the node's lock.
    virtual CDriver* GetDriver() noexcept = 0;
    virtual bool IsInitialized() = 0;
    virtual const char* GetTypeName() const noexcept = 0;
    virtual const RepCapDescriptor* const* GetChildRepCaps() const noexcept = 0;  // null-ended
    [[nodiscard]] virtual HRESULT OnInitialize() = 0;
    [[nodiscard]] virtual HRESULT OnClose() { return S_OK; }
    virtual void OnReset() {}
    virtual CStrA GetQualifiedName() { return {}; }
    // The driver node itself; null for every other node.
    virtual CDriver* AsDriverNode() noexcept { return nullptr; }
    // Selects this node's phase on the instrument before a phase member's work (the frame calls it
    // for rows with a phase selection): the node's own phase, or all phases together unless
    // `singleOnly` asks for one phase. Nodes that stand for no phase have nothing to select.
    [[nodiscard]] virtual HRESULT SelectOwnPhase(bool singleOnly) { (void)singleOnly; return E_UNEXPECTED; }
    virtual CRepCap* AsRepCap() noexcept { return nullptr; }
    // The output phase's face that its hooks are given (its phase, its selection, its emulated
    // over-voltage state); null for every other node.
    virtual PhaseObject* AsPhaseObject() noexcept { return nullptr; }

    // Session questions, answered through the driver; empty without one.
    CStrA GetModel();
    bool GetSimulateOption();
    CStrA GetDriverSetupOption(std::string_view name);
    CStrA GetInitOption(std::string_view name);
    IErrorReporter* GetErrorReporter();

    // Reports through the driver's reporter, for hooks. Without a driver (a phase left out of its
    // tree) the message's HRESULT comes back without an error object.
    [[nodiscard]] HRESULT ReportError(DWORD messageId, std::initializer_list<const char*> inserts = {});
    [[nodiscard]] HRESULT ReportErrorWithDetail(DWORD messageId, const char* detail, std::initializer_list<const char*> inserts = {});
    [[nodiscard]] HRESULT ReportInvalidLongValue(const char* method, const char* parameter, long value);      // "%d"
    [[nodiscard]] HRESULT ReportInvalidDoubleValue(const char* method, const char* parameter, double value);  // "%.15g"
    [[nodiscard]] HRESULT ReportInvalidStringValue(const char* method, const char* parameter, const CStrA& value);
    // Messages 42 and 43; the reporter takes the description of the failure underneath from the
    // thread's error object.
    [[nodiscard]] HRESULT ReportIoError();
    [[nodiscard]] HRESULT ReportIoTimeout();

    // Model tests (exact, case-sensitive; the model table decides families).
    bool IsModelSupported() { return IsCurrentModelSupported(); }
    virtual bool IsCurrentModelSupported();
    bool IsFamily(std::string_view family) { return IsCurrentModelInFamily(family); }
    bool IsCurrentModelInFamily(std::string_view family);
    bool IsModel(std::string_view name) { return IsCurrentModel(name); }
    bool IsCurrentModel(std::string_view name);
    static bool ModelBelongsToFamily(std::string_view model, std::string_view family);

    // The two stacks of the member frame; caller holds the node's lock.
    void PushCommand(const CStrA& text) { commands_.push_back(text); }
    void PushResponseFormat(const CStrA& text) { responses_.push_back(text); }
    CStrA PopCommand();
    CStrA PopResponseFormat();
    CStrA CommandHead() const { return commands_.empty() ? CStrA() : commands_.back(); }
    CStrA ResponseFormatHead() const { return responses_.empty() ? CStrA() : responses_.back(); }
    size_t CommandDepth() const noexcept { return commands_.size(); }
    // The string the command step formats into, emptied, and its return once the step is over: one
    // buffer serves the node's commands one after another instead of an allocation per command. A
    // step nested in another on the same node finds it taken and starts a string of its own; a long
    // command's buffer is not kept. Caller holds the node's lock.
    CStrA TakeCommandBuffer() noexcept;
    void KeepCommandBuffer(CStrA&& text) noexcept;

    CAttributeCache& Cache() noexcept { return cache_; }
    // Invalidates this node's entries and those of every child, recursively.
    void InvalidateCacheTree();
    // OnReset of this node, then of every child, recursively.
    void NotifyResetTree();

    // The tree.
    [[nodiscard]] HRESULT InitializeChildren(CDriver& driver, DriverLink& link);
    [[nodiscard]] HRESULT ForEachChildPreOrder();
    [[nodiscard]] HRESULT ForEachChildPostOrder();
    void ReleaseChildren() noexcept;
    const std::vector<ChildRef>* Children(std::string_view repCap) const;
    size_t ChildCount() const noexcept;

    [[nodiscard]] HRESULT PollInstrumentStatus() override { return S_OK; }

protected:
    ~CNode();

private:
    std::vector<CStrA> commands_;
    std::vector<CStrA> responses_;
    CStrA commandBuffer_;
    CAttributeCache cache_;
    // Capability name -> its nodes in physical-name order.
    std::vector<std::pair<CStrA, std::vector<ChildRef>>> children_;
};

// A repeated-capability instance: a name, its index and the link to its driver.
class CRepCap : public CNode {
public:
    void Attach(DriverLink& link, CNode& parent, const char* name, long index);
    const CStrA& Name() const noexcept { return name_; }
    long Index() const noexcept { return index_; }

    CDriver* GetDriver() noexcept override;
    bool IsInitialized() override;
    CStrA GetQualifiedName() override;
    CRepCap* AsRepCap() noexcept override { return this; }

    // The driver's call-context stack; used by the frame only while it holds the driver's lock.
    const CallContextEntry& GetCurrentCallContext() override;

    // Locks the driver for a phase member (phase lock first, then the driver's): the driver when this
    // node is still part of its initialized tree, else null and nothing locked.
    CDriver* LockDriver() noexcept;

protected:
    ~CRepCap() = default;

private:
    ComPtr<DriverLink> link_;
    long generation_ = -1;
    CNode* parent_ = nullptr;   // the driver node; valid while the link names a driver
    CStrA name_;
    long index_ = -1;
    CStrA qualified_;
};

} // namespace zk
