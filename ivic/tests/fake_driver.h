// A fake driver class for the C layer's own tests: registered in the test process under the driver's
// class id (CoRegisterClassObject), so the layer's CoCreateInstance reaches it as it reaches the real
// driver. Its Initialize answers what the test set; its phase collection knows "OUTP1" to "OUTP3",
// each a fake phase whose current protection Reset records the call and answers what the test set.
// Every member the layer is not expected to call fails the test.
#pragma once
#include "base/resource.h"
#include "ZelkorACPwr/classes.h"
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <vector>

namespace zk::test {

inline void SetThreadErrorInfo(const wchar_t* text)
{
    ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.put()), S_OK);
    create->SetDescription(const_cast<wchar_t*>(text));
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(create.query_to(info.put()), S_OK);
    SetErrorInfo(0, info.get());
}

// Reference counting and the free-threaded marshaler, as both real classes have: the GIT then hands
// every apartment the object itself.
class FakeObject {
protected:
    [[nodiscard]] HRESULT QueryFtm(REFIID iid, void** out)
    {
        if (!ftm_ && FAILED(CoCreateFreeThreadedMarshaler(outer_, ftm_.put()))) return E_NOINTERFACE;
        return ftm_->QueryInterface(iid, out);
    }
    IUnknown* outer_ = nullptr;
    ComPtr<IUnknown> ftm_;
    std::atomic<ULONG> refs_{1};
};

#define ZK_FAKE_UNEXPECTED { ADD_FAILURE() << "unexpected call of " << __func__; return E_NOTIMPL; }

class FakePhase : public IIviACPwrCurrentProtection, public FakeObject {
public:
    explicit FakePhase(std::string name) : name_(std::move(name)) { outer_ = static_cast<IIviACPwrCurrentProtection*>(this); }
    HRESULT resetResult = S_OK;
    const wchar_t* resetError = nullptr;
    int resets = 0;
    const std::string& Name() const { return name_; }
    ULONG Refs() const { return refs_; }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IIviACPwrCurrentProtection) {
            *out = static_cast<IIviACPwrCurrentProtection*>(this);
            AddRef();
            return S_OK;
        }
        if (iid == IID_IMarshal) return QueryFtm(iid, out);
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override { return --refs_; }  // owned by the test
    STDMETHODIMP Configure(VARIANT_BOOL, double, double) override ZK_FAKE_UNEXPECTED
    STDMETHODIMP Reset() override
    {
        ++resets;
        if (resetError) SetThreadErrorInfo(resetError);
        return resetResult;
    }
    STDMETHODIMP get_Delay(double*) override ZK_FAKE_UNEXPECTED
    STDMETHODIMP put_Delay(double) override ZK_FAKE_UNEXPECTED
    STDMETHODIMP get_Enabled(VARIANT_BOOL*) override ZK_FAKE_UNEXPECTED
    STDMETHODIMP put_Enabled(VARIANT_BOOL) override ZK_FAKE_UNEXPECTED
    STDMETHODIMP get_Threshold(double*) override ZK_FAKE_UNEXPECTED
    STDMETHODIMP put_Threshold(double) override ZK_FAKE_UNEXPECTED
    STDMETHODIMP get_Tripped(VARIANT_BOOL*) override ZK_FAKE_UNEXPECTED

    // get_Item's answer. The layer calls only IUnknown's members on it, except when the caller asked
    // for IIviACPwrOutputPhase itself, whose pointer it hands on untouched (the tests compare it).
    IIviACPwrOutputPhase* AsOutputPhase() { return reinterpret_cast<IIviACPwrOutputPhase*>(static_cast<IUnknown*>(outer_)); }

private:
    std::string name_;
};

class FakeDriver : public IIviDriver, public IIviACPwrOutputPhases, public FakeObject {
public:
    FakeDriver() { outer_ = static_cast<IIviDriver*>(this); }
    // Off: the object has no marshaler of its own, so COM marshals it between apartments (proxies).
    bool freeThreaded = true;
    HRESULT initializeResult = S_OK;
    const wchar_t* initializeError = nullptr;
    std::wstring resource, options;
    int closes = 0;
    std::vector<FakePhase*> phases;
    std::vector<std::wstring> asked;  // the names get_Item was given, in order
    ULONG Refs() const { return refs_; }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IIviDriver) *out = static_cast<IIviDriver*>(this);
        else if (iid == IID_IIviACPwrOutputPhases) *out = static_cast<IIviACPwrOutputPhases*>(this);
        else if (iid == IID_IMarshal && freeThreaded) return QueryFtm(iid, out);
        else return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override { return --refs_; }  // owned by the test

    // IIviDriver
    STDMETHODIMP get_DriverOperation(IIviDriverOperation**) override ZK_FAKE_UNEXPECTED
    STDMETHODIMP get_Identity(IIviDriverIdentity**) override ZK_FAKE_UNEXPECTED
    STDMETHODIMP get_Utility(IIviDriverUtility**) override ZK_FAKE_UNEXPECTED
    STDMETHODIMP Initialize(BSTR res, VARIANT_BOOL, VARIANT_BOOL, BSTR opts) override
    {
        resource = res ? res : L"(null)";
        options = opts ? opts : L"(null)";
        if (initializeError) SetThreadErrorInfo(initializeError);
        return initializeResult;
    }
    STDMETHODIMP get_Initialized(VARIANT_BOOL*) override ZK_FAKE_UNEXPECTED
    STDMETHODIMP Close() override { ++closes; return S_OK; }

    // IIviACPwrOutputPhases: names match without regard to case, as the driver's do.
    STDMETHODIMP get_Item(BSTR name, IIviACPwrOutputPhase** val) override
    {
        *val = nullptr;
        asked.emplace_back(name ? name : L"(null)", name ? SysStringLen(name) : 6);
        for (FakePhase* phase : phases) {
            const std::string& n = phase->Name();
            if (name && n.size() == SysStringLen(name)
                && std::equal(n.begin(), n.end(), name, [](char a, wchar_t b) { return towupper(a) == towupper(b); })) {
                phase->AddRef();
                *val = phase->AsOutputPhase();
                return S_OK;
            }
        }
        SetThreadErrorInfo(L"Unknown physical repeated capability selector.");
        return static_cast<HRESULT>(0x80047067);
    }
    STDMETHODIMP QueryFrequencyRangeCapabilities(LONG, double*, double*) override ZK_FAKE_UNEXPECTED
    STDMETHODIMP InitiateMeasurement(IviACPwrMeasurementGroupEnum) override ZK_FAKE_UNEXPECTED
    STDMETHODIMP RampFrequency(double, double, double) override ZK_FAKE_UNEXPECTED
    STDMETHODIMP AbortFrequencyRamp() override ZK_FAKE_UNEXPECTED
    STDMETHODIMP get_Name(LONG, BSTR*) override ZK_FAKE_UNEXPECTED
    STDMETHODIMP get_NumPhases(LONG*) override ZK_FAKE_UNEXPECTED
    STDMETHODIMP get_NumFrequencyRanges(LONG*) override ZK_FAKE_UNEXPECTED
    STDMETHODIMP get_FrequencyRange(double*) override ZK_FAKE_UNEXPECTED
    STDMETHODIMP put_FrequencyRange(double) override ZK_FAKE_UNEXPECTED
    STDMETHODIMP get_ExternalSync(IIviACPwrExternalSync**) override ZK_FAKE_UNEXPECTED
    STDMETHODIMP get_Frequency(double*) override ZK_FAKE_UNEXPECTED
    STDMETHODIMP put_Frequency(double) override ZK_FAKE_UNEXPECTED
    STDMETHODIMP get_Count(LONG*) override ZK_FAKE_UNEXPECTED
    STDMETHODIMP get_FrequencyRampBusy(VARIANT_BOOL*) override ZK_FAKE_UNEXPECTED
};
#undef ZK_FAKE_UNEXPECTED

// Serves one FakeDriver to every creation of the driver class while it lives.
class FakeDriverClass : public IClassFactory {
public:
    explicit FakeDriverClass(FakeDriver& driver) : driver_(driver)
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        EXPECT_EQ(CoRegisterClassObject(CLSID_ZelkorACPwr, this, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_), S_OK);
    }
    ~FakeDriverClass() { CoRevokeClassObject(cookie_); }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
        *out = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (outer) return CLASS_E_NOAGGREGATION;
        return driver_.QueryInterface(iid, out);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    FakeDriver& driver_;
    DWORD cookie_ = 0;
};

} // namespace zk::test
