#include "core/node.h"
#include "core/driver.h"
#include "contracts/message_ids.h"
#include "models/model_table.h"
#include <cstdio>

namespace zk {

// ---- CCacheEntry<BSTR> (kept here: the cache has no source file of its own) ----

void CCacheEntry<BSTR>::SetString(BSTR text)
{
    UniqueBstr copy;
    if (text) {
        copy.reset(SysAllocStringLen(text, SysStringLen(text)));
        if (!copy) ThrowHr(E_OUTOFMEMORY);
    }
    value_ = std::move(copy);
    SetValid();
}

HRESULT CCacheEntry<BSTR>::TryGet(BSTR* out) const noexcept
{
    if (!IsValid()) return S_FALSE;
    if (!value_) {
        *out = nullptr;
        return S_OK;
    }
    BSTR copy = SysAllocStringLen(value_.get(), SysStringLen(value_.get()));
    if (!copy) return E_OUTOFMEMORY;
    *out = copy;
    return S_OK;
}

// ---- CNode ----

CNode::~CNode()
{
    ReleaseChildren();
}

CStrA CNode::GetModel()
{
    CDriver* d = GetDriver();
    return d ? d->Model() : CStrA();
}

bool CNode::GetSimulateOption()
{
    CDriver* d = GetDriver();
    return d && d->Options().simulate;
}

CStrA CNode::GetDriverSetupOption(std::string_view name)
{
    CDriver* d = GetDriver();
    return d ? d->LookupDriverSetupOption(name) : CStrA();
}

CStrA CNode::GetInitOption(std::string_view name)
{
    CDriver* d = GetDriver();
    return d ? d->LookupInitOption(name) : CStrA();
}

IErrorReporter* CNode::GetErrorReporter()
{
    CDriver* d = GetDriver();
    return d ? &d->Reporter() : nullptr;
}

HRESULT CNode::ReportError(DWORD messageId, std::initializer_list<const char*> inserts)
{
    IErrorReporter* r = GetErrorReporter();
    return r ? r->Report(messageId, inserts) : MessageHResult(messageId);
}

HRESULT CNode::ReportErrorWithDetail(DWORD messageId, const char* detail, std::initializer_list<const char*> inserts)
{
    IErrorReporter* r = GetErrorReporter();
    return r ? r->ReportWithDetail(messageId, detail, inserts) : MessageHResult(messageId);
}

HRESULT CNode::ReportInvalidLongValue(const char* method, const char* parameter, long value)
{
    IErrorReporter* r = GetErrorReporter();
    return r ? r->ReportInvalidLong(method, parameter, value, CStrA("%d"), CStrA()) : MessageHResult(MSG_INVALID_VALUE);
}

HRESULT CNode::ReportInvalidDoubleValue(const char* method, const char* parameter, double value)
{
    IErrorReporter* r = GetErrorReporter();
    return r ? r->ReportInvalidDouble(method, parameter, value, CStrA("%.15g"), CStrA()) : MessageHResult(MSG_INVALID_VALUE);
}

HRESULT CNode::ReportInvalidStringValue(const char* method, const char* parameter, const CStrA& value)
{
    IErrorReporter* r = GetErrorReporter();
    return r ? r->ReportInvalidStringValue(method, parameter, value, CStrA()) : MessageHResult(MSG_INVALID_VALUE);
}

HRESULT CNode::ReportIoError()
{
    IErrorReporter* r = GetErrorReporter();
    return r ? r->ReportIoError(CStrA()) : MessageHResult(MSG_IO_ERROR);
}

HRESULT CNode::ReportIoTimeout()
{
    IErrorReporter* r = GetErrorReporter();
    return r ? r->ReportIoTimeout(CStrA()) : MessageHResult(MSG_IO_TIMEOUT);
}

bool CNode::IsCurrentModelSupported()
{
    if (!IsInitialized()) return false;
    return GetModelFamilyTable().IsSupportedModel(GetModel());
}

bool CNode::IsCurrentModelInFamily(std::string_view family)
{
    if (!IsInitialized()) return false;
    return ModelBelongsToFamily(GetModel(), family);
}

bool CNode::IsCurrentModel(std::string_view name)
{
    if (!IsInitialized()) return false;
    return GetModel() == name;
}

bool CNode::ModelBelongsToFamily(std::string_view model, std::string_view family)
{
    const ExactSet* models = GetModelFamilyTable().FindFamilyModels(family);
    return models && models->find(model) != models->end();
}

CStrA CNode::PopCommand()
{
    if (commands_.empty()) ThrowHr(E_FAIL);
    CStrA head = std::move(commands_.back());
    commands_.pop_back();
    return head;
}

CStrA CNode::TakeCommandBuffer() noexcept
{
    CStrA text = std::move(commandBuffer_);
    text.ClearKeepingBuffer();
    return text;
}

void CNode::KeepCommandBuffer(CStrA&& text) noexcept
{
    // Room for any ordinary command; a long list's buffer goes rather than staying with the node.
    constexpr size_t kKeptCommandBytes = 1024;
    if (text.size() <= kKeptCommandBytes) commandBuffer_ = std::move(text);
}

CStrA CNode::PopResponseFormat()
{
    if (responses_.empty()) ThrowHr(E_FAIL);
    CStrA head = std::move(responses_.back());
    responses_.pop_back();
    return head;
}

void CNode::InvalidateCacheTree()
{
    cache_.InvalidateAll();
    for (auto& [name, list] : children_)
        for (auto& child : list) child->InvalidateCacheTree();
}

void CNode::NotifyResetTree()
{
    OnReset();
    for (auto& [name, list] : children_)
        for (auto& child : list) child->NotifyResetTree();
}

HRESULT CNode::InitializeChildren(CDriver& driver, DriverLink& link)
{
    for (const RepCapDescriptor* const* d = GetChildRepCaps(); d && *d; ++d) {
        const RepCapDescriptor& desc = **d;
        // The children made before a failure go with this list.
        std::vector<ChildRef> list;
        long index = 0;
        for (const char* const* name = desc.physicalNames; *name; ++name, ++index) {
            CRepCap* child = desc.create();
            if (!child) return E_OUTOFMEMORY;
            list.emplace_back(child);
            child->Attach(link, *this, *name, index);
            RETURN_IF_FAILED(child->InitializeChildren(driver, link));
        }
        bool replaced = false;
        for (auto& [capName, old] : children_)
            if (capName == desc.name) {
                old = std::move(list);
                replaced = true;
            }
        if (!replaced) children_.emplace_back(CStrA(desc.name), std::move(list));
    }
    return S_OK;
}

HRESULT CNode::ForEachChildPreOrder()
{
    for (auto& [name, list] : children_)
        for (auto& child : list) {
            RETURN_IF_FAILED(child->OnInitialize());
            RETURN_IF_FAILED(child->ForEachChildPreOrder());
        }
    return S_OK;
}

HRESULT CNode::ForEachChildPostOrder()
{
    for (auto& [name, list] : children_)
        for (auto& child : list) {
            RETURN_IF_FAILED(child->ForEachChildPostOrder());
            RETURN_IF_FAILED(child->OnClose());
        }
    return S_OK;
}

void CNode::ReleaseChildren() noexcept
{
    // Moved out first: a child's release may reach back into this tree.
    auto children = std::move(children_);
    children_.clear();
}

const std::vector<ChildRef>* CNode::Children(std::string_view repCap) const
{
    for (auto& [name, list] : children_)
        if (name == repCap) return &list;
    return nullptr;
}

size_t CNode::ChildCount() const noexcept
{
    size_t n = 0;
    for (auto& [name, list] : children_) n += list.size();
    return n;
}

// ---- ChildRef ----

ChildRef::ChildRef(CRepCap* child) noexcept : child_(child) {}

ChildRef::~ChildRef()
{
    if (child_) child_->ReleaseChildren();  // then the reference goes with child_
}

// ---- CRepCap ----

void CRepCap::Attach(DriverLink& link, CNode& parent, const char* name, long index)
{
    if (link_.get() != &link) link_ = &link;
    generation_ = link.Generation();
    parent_ = &parent;
    name_ = name;
    index_ = index;
    qualified_.Clear();
}

CDriver* CRepCap::GetDriver() noexcept
{
    if (!link_) return nullptr;
    CDriver* d = link_->Driver();
    if (!d || link_->Generation() != generation_ || !d->IsInitialized()) return nullptr;
    return d;
}

bool CRepCap::IsInitialized()
{
    return GetDriver() != nullptr;
}

CDriver* CRepCap::LockDriver() noexcept
{
    if (!link_) return nullptr;
    CDriver* d;
    {
        // The driver cannot finish going while the link's lock is held (it detaches the link under
        // it first), and once this thread holds the driver's lock the driver waits for it.
        ScopedLock lock(link_->Lock());
        d = link_->Driver();
        if (!d) return nullptr;
        d->NodeLock().Lock();
    }
    // Close runs under the driver's lock, so the generation read here is stable.
    if (link_->Generation() != generation_ || !d->IsInitialized()) {
        d->NodeLock().Unlock();
        return nullptr;
    }
    return d;
}

const CallContextEntry& CRepCap::GetCurrentCallContext()
{
    CDriver* d = GetDriver();
    if (!d) ThrowHr(E_FAIL);
    return d->GetCurrentCallContext();
}

CStrA CRepCap::GetQualifiedName()
{
    if (qualified_.empty()) {
        CStrA parent = parent_ && GetDriver() ? parent_->GetQualifiedName() : CStrA();
        CStrA q = parent;
        if (!q.empty()) q += ".";
        q += GetTypeName();
        q += "[";
        q += name_;
        q += "]";
        qualified_ = q;
    }
    return qualified_;
}

} // namespace zk
