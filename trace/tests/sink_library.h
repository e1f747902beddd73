// The test sink library's own exports (zk_trace_sink.dll, beside the test program): the same module
// instance that the driver's CoCreateInstance loads, so a test reads what the sinks received.
#pragma once
#include "base/resource.h"
#include <windows.h>
#include <oleauto.h>
#include <string>

namespace zk::test {

template <typename F>
F SinkExport(HMODULE module, const char* name)
{
    // Through a plain function pointer type: FARPROC's own signature says nothing of the export's.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

struct SinkEvent {
    DWORD processId = 0;
    std::wstring identifier;
    LONG flag = 0;
    std::wstring text;
};

struct SinkLibrary {
    HMODULE module = LoadLibraryA("zk_trace_sink.dll");
    void(WINAPI* Reset)() = SinkExport<decltype(Reset)>(module, "SinkTest_Reset");
    LONG(WINAPI* Instances)() = SinkExport<decltype(Instances)>(module, "SinkTest_Instances");
    LONG(WINAPI* Count)(const wchar_t*) = SinkExport<decltype(Count)>(module, "SinkTest_Count");
    HRESULT(WINAPI* Get)(const wchar_t*, LONG, DWORD*, BSTR*, LONG*, BSTR*) = SinkExport<decltype(Get)>(module, "SinkTest_Get");

    bool Loaded() const { return module && Reset && Instances && Count && Get; }

    // The index-th event that the sink class received; empty when there is none.
    SinkEvent Received(const wchar_t* cls, LONG index) const
    {
        SinkEvent e;
        UniqueBstr identifier, text;
        if (Get(cls, index, &e.processId, identifier.put(), &e.flag, text.put()) != S_OK) return e;
        e.identifier.assign(identifier.get(), SysStringLen(identifier.get()));
        e.text.assign(text.get(), SysStringLen(text.get()));
        return e;
    }
};

} // namespace zk::test
