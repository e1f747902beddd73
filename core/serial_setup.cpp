#include "core/serial_setup.h"
#include "base/hresult.h"
#include "base/resource.h"
#include "core/options.h"
#include "VisaComLite.h"
#include <climits>

namespace zk {

bool ParseBaudRate(std::string_view text, long* baudRate) noexcept
{
    const std::string_view t = TrimBlanks(text);
    if (t.empty()) {
        *baudRate = kDefaultBaudRate;
        return true;
    }
    long long value = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        if (value > LONG_MAX) return false;
    }
    if (value <= 0) return false;
    *baudRate = static_cast<long>(value);
    return true;
}

HRESULT SerialBaudRate(std::string_view setting, IErrorReporter& reporter, long* baudRate)
{
    if (ParseBaudRate(setting, baudRate)) return S_OK;
    return reporter.ReportBadOptionValue(CStrA(setting).c_str(), CStrA("BaudRate must be a positive whole number."));
}

HRESULT ConfigureSerialPort(IUnknown* visaSession, long baudRate)
{
    if (!visaSession) return E_POINTER;
    ComPtr<ISerial> serial;
    RETURN_IF_FAILED(visaSession->QueryInterface(IID_ISerial, serial.put_void()));
    RETURN_IF_FAILED(serial->put_EndIn(ASRL_END_TERMCHAR));
    RETURN_IF_FAILED(serial->put_EndOut(ASRL_END_NONE));
    RETURN_IF_FAILED(serial->put_BaudRate(baudRate));
    RETURN_IF_FAILED(serial->put_DataBits(8));
    RETURN_IF_FAILED(serial->put_Parity(ASRL_PAR_NONE));
    RETURN_IF_FAILED(serial->put_StopBits(ASRL_STOP_ONE));
    return serial->put_FlowControl(ASRL_FLOW_NONE);
}

} // namespace zk
