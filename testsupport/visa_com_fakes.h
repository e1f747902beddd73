// Base classes for fakes of VISA-COM interfaces: a static IUnknown with a record of the calls a fake
// expects (as text), and the IVisaSession members, each of which fails the test when called. A fake
// derives from the one that fits and overrides what it expects.
#pragma once
#include "VisaComLite.h"
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

// The body of a member a fake does not expect. The header's own, for the fakes derived from these
// bases in the files that include it: it stays defined to the end of their unit (the header is read
// once there), so no file undefines it.
#define ZK_FAKE_UNEXPECTED(name) { ADD_FAILURE() << "unexpected call " #name; return E_NOTIMPL; }

namespace zk::test {

template <typename I>
class FakeBase : public I {
public:
    std::vector<std::string> calls;
    STDMETHODIMP QueryInterface(REFIID, void** out) override { *out = nullptr; return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
protected:
    void Record(const char* format, ...)
    {
        char text[160];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        calls.emplace_back(text);
    }
};

template <typename I>
class FakeVisaSessionBase : public FakeBase<I> {
public:
    STDMETHODIMP get_ComponentVersion(BSTR*) override ZK_FAKE_UNEXPECTED(ComponentVersion)
    STDMETHODIMP get_HardwareInterfaceName(BSTR*) override ZK_FAKE_UNEXPECTED(HardwareInterfaceName)
    STDMETHODIMP get_HardwareInterfaceNumber(short*) override ZK_FAKE_UNEXPECTED(HardwareInterfaceNumber)
    STDMETHODIMP get_HardwareInterfaceType(short*) override ZK_FAKE_UNEXPECTED(HardwareInterfaceType)
    STDMETHODIMP get_LockState(AccessMode*) override ZK_FAKE_UNEXPECTED(LockState)
    STDMETHODIMP get_ResourceClass(BSTR*) override ZK_FAKE_UNEXPECTED(ResourceClass)
    STDMETHODIMP get_ResourceImplementationVersion(LONG*) override ZK_FAKE_UNEXPECTED(ResourceImplementationVersion)
    STDMETHODIMP get_ResourceManufacturerID(short*) override ZK_FAKE_UNEXPECTED(ResourceManufacturerID)
    STDMETHODIMP get_ResourceManufacturerName(BSTR*) override ZK_FAKE_UNEXPECTED(ResourceManufacturerName)
    STDMETHODIMP get_ResourceName(BSTR*) override ZK_FAKE_UNEXPECTED(ResourceName)
    STDMETHODIMP get_ResourceSpecVersion(LONG*) override ZK_FAKE_UNEXPECTED(ResourceSpecVersion)
    STDMETHODIMP get_SessionType(BSTR*) override ZK_FAKE_UNEXPECTED(SessionType)
    STDMETHODIMP get_Timeout(LONG*) override ZK_FAKE_UNEXPECTED(get_Timeout)
    STDMETHODIMP put_Timeout(LONG) override ZK_FAKE_UNEXPECTED(put_Timeout)
    STDMETHODIMP get_LastStatus(HRESULT*) override ZK_FAKE_UNEXPECTED(LastStatus)
    STDMETHODIMP GetAttribute(LONG, VARIANT*) override ZK_FAKE_UNEXPECTED(GetAttribute)
    STDMETHODIMP SetAttribute(LONG, VARIANT) override ZK_FAKE_UNEXPECTED(SetAttribute)
    STDMETHODIMP LockRsrc(AccessMode, LONG, BSTR, BSTR*) override ZK_FAKE_UNEXPECTED(LockRsrc)
    STDMETHODIMP UnlockRsrc() override ZK_FAKE_UNEXPECTED(UnlockRsrc)
    STDMETHODIMP Init(BSTR, AccessMode, LONG, BSTR) override ZK_FAKE_UNEXPECTED(Init)
    STDMETHODIMP Close() override ZK_FAKE_UNEXPECTED(Close)
};

} // namespace zk::test
