#include "output/member_rows.h"
#include "base/textconv.h"
#include "format/engine_util.h"
#include "format/formatted_io.h"
#include <cmath>

namespace zk {

HRESULT CheckInstrumentName(CDriver& driver, BSTR name, const char* parameter)
{
    if (!name) return E_INVALIDARG;
    const CStrA text = AFromBstr(name);
    if (IsValidInstrumentName(text.view())) return S_OK;
    return driver.Reporter().ReportCurrentInvalidStringValue(parameter, text, CStrA());
}

HRESULT SendNameCommand(CDriver& driver, const char* format, BSTR name)
{
    RETURN_IF_FAILED(CheckInstrumentName(driver, name, "val"));
    CStrA command;
    RETURN_IF_FAILED(CFormattedIo::Sprintf(command, &driver, format, name));
    return driver.SendCommand(command);
}

HRESULT CheckRealArray(CDriver& driver, SAFEARRAY* values, const char* parameter)
{
    long count = 0;
    RETURN_IF_FAILED(fmt::CheckVector(values, VT_R8, count));
    fmt::SafeArrayData data;
    RETURN_IF_FAILED(data.Lock(values));
    const double* elements = data.As<const double>();
    for (long i = 0; i < count; ++i) {
        if (!std::isfinite(elements[i]))
            return driver.Reporter().ReportCurrentInvalidValue(parameter, std::isnan(elements[i]) ? "NaN" : "Infinity",
                                                               CStrA("Not a finite number."));
    }
    return data.Unlock();
}

} // namespace zk
