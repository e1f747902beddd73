// The arbitrary-waveform hooks: the "TRAC" commands written and the catalog read through the I/O
// session (timeout -2: the session's own), each hook testing Simulate itself.
#include "output/waveform_arbitrary.h"
#include "io/iio_session.h"

namespace zk {

HRESULT OutputWaveformArbitraryCreateHook(const HookCall& call, BSTR Name, SAFEARRAY** Values)
{
    CDriver& driver = call.driver;
    // Simulate is tested ahead of the name, so this hook checks no name in a simulated call.
    // IviArbWaveformWriteHook makes its own name check before its Simulate test.
    if (driver.GetSimulateOption()) return S_OK;
    RETURN_IF_FAILED(CheckInstrumentName(driver, Name, "Name"));
    // The definition goes first because the data message refers to the waveform by this name. If
    // it fails, no data is sent.
    RETURN_IF_FAILED(driver.Io().Printf("TRAC:DEF %$Bs", Name));
    // Two decimals are kept for each point: 0.126 is sent as 0.13, and 0.004 as 0.00. Data that
    // needs finer steps has to be scaled by the caller.
    return driver.Io().Printf("TRAC:DATA %$Bs,%1.2,$Slf", Name, *Values);
}

HRESULT OutputWaveformArbitraryDeleteHook(const HookCall& call, BSTR Name)
{
    CDriver& driver = call.driver;
    if (driver.GetSimulateOption()) return S_OK;
    RETURN_IF_FAILED(CheckInstrumentName(driver, Name, "Name"));
    return driver.Io().Printf("TRAC:DEL %$Bs", Name);
}

HRESULT OutputWaveformArbitraryDeleteAllHook(const HookCall& call)
{
    CDriver& driver = call.driver;
    if (driver.GetSimulateOption()) return S_OK;
    return driver.Io().WriteString("TRAC:DEL:ALL", true, kKeepTimeout);
}

HRESULT OutputWaveformArbitraryGetCatalogHook(const HookCall& call, SAFEARRAY** catalog)
{
    CDriver& driver = call.driver;
    // This stands before the Simulate test because both paths below overwrite the caller's
    // pointer.
    RETURN_IF_FAILED(ReleaseCallerArray(catalog));
    // The split throws E_OUTOFMEMORY when it cannot allocate; the frame returns it.
    if (driver.GetSimulateOption()) {
        *catalog = SplitToSafeArray<BSTR>(CStrA("UNITTEST"), CStrA(", "));
        return S_OK;
    }
    CStrA reply;
    const HRESULT hr = driver.Io().QueryString(CStrA("TRAC:CAT?"), reply, kKeepTimeout);
    RETURN_IF_FAILED(hr);
    CStrA names;
    names.Reserve(reply.size());
    // Quotes are removed before the split, since they would otherwise become part of the names:
    // "A","B" turns into A,B and then into the two elements A and B.
    for (char c : reply.view())
        if (c != '"') names += c;
    UniqueSafeArray array(SplitToSafeArray<BSTR>(names, CStrA(", ")));
    // A null result of the split is replaced by a vector of zero elements. That allocation can
    // fail as well, so the pointer is tested once more before it is handed over.
    if (!array) array.reset(SafeArrayCreateVector(VT_BSTR, 0, 0));
    RETURN_IF_NULL_ALLOC(array.get());
    *catalog = array.release();
    // The query's own code is returned rather than S_OK, so a success code other than S_OK still
    // reaches the caller.
    return hr;
}

// ---- the members of IZelkorACPwrOutputWaveformArbitrary: one line each, their rows in waveform_arbitrary.h ----

STDMETHODIMP OutputWaveformArbitraryImpl::Create(BSTR Name, SAFEARRAY** Values) { return Frame::Member(node_, rows::output_waveform_arbitrary::Create, &OutputWaveformArbitraryCreateHook, Name, Values); }
STDMETHODIMP OutputWaveformArbitraryImpl::Delete(BSTR Name) { return Frame::Member(node_, rows::output_waveform_arbitrary::Delete, &OutputWaveformArbitraryDeleteHook, Name); }
STDMETHODIMP OutputWaveformArbitraryImpl::DeleteAll() { return Frame::Member(node_, rows::output_waveform_arbitrary::DeleteAll, &OutputWaveformArbitraryDeleteAllHook); }
STDMETHODIMP OutputWaveformArbitraryImpl::GetCatalog(SAFEARRAY** Val) { return Frame::Member(node_, rows::output_waveform_arbitrary::GetCatalog, &OutputWaveformArbitraryGetCatalogHook, Val); }

} // namespace zk
