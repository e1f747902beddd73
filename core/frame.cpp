#include "core/frame.h"
#include "ZelkorACPwr.h"

namespace zk::frame_detail {

OwnerScope::OwnerScope(CNode& node) noexcept
{
    if (CDriver* driver = node.AsDriverNode()) {
        driver_ = driver;   // its lock is the node lock the frame holds already
        return;
    }
    if (CRepCap* repCap = node.AsRepCap()) {
        driver_ = repCap->LockDriver();
        unlock_ = driver_ != nullptr;
    }
}

OwnerScope::~OwnerScope()
{
    if (unlock_) driver_->NodeLock().Unlock();
}

namespace {
class FixedCallContext final : public ICallContextProvider {
public:
    explicit FixedCallContext(const CallContextEntry& entry) noexcept : entry_(entry) {}
    const CallContextEntry& GetCurrentCallContext() override { return entry_; }
private:
    const CallContextEntry& entry_;
};
} // namespace

HRESULT ReportDetached(const MemberRow& row)
{
    FixedCallContext context(row.call);
    CZelkorACPwrErrorReporter reporter(CLSID_ZelkorACPwr, &context);
    return reporter.ReportNotInitialized(CStrA());
}

HRESULT DefaultSend(CNode& node, CDriver& driver, bool unlessSimulating)
{
    if (unlessSimulating && node.GetSimulateOption()) return S_OK;
    return driver.SendCommand(node.CommandHead());
}

HRESULT DefaultQuery(CNode& node, CDriver& driver, void* out)
{
    return driver.QueryCommand(node.CommandHead(), node.ResponseFormatHead(), out);
}

} // namespace zk::frame_detail
