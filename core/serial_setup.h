// The line settings a serial resource gets when Initialize opens it: 8 data bits, no parity, one
// stop bit, no flow control, reads end on the termination character, and the baud rate of the
// DriverSetup key "BaudRate".
#pragma once
#include "base/cstr.h"
#include "contracts/services.h"
#include <objbase.h>
#include <string_view>

namespace zk {

inline constexpr long kDefaultBaudRate = 9600;

// The DriverSetup value of "BaudRate": absent or blank gives 9600; otherwise, surrounding white space
// removed, it must be a positive decimal number that fits a long. False for anything else: a port
// opened at 0 baud, or at the digits that happen to lead a typing error, cannot talk to the source.
[[nodiscard]] bool ParseBaudRate(std::string_view text, long* baudRate) noexcept;

// ParseBaudRate with the refusal reported: message 19 naming the value.
[[nodiscard]] HRESULT SerialBaudRate(std::string_view setting, IErrorReporter& reporter, long* baudRate);

// Puts the line settings on the resource's VISA-COM session through its serial interface, in a fixed
// order (end of read, end of write, baud rate, data bits, parity, stop bits, flow control), stopping
// at the first failure, whose HRESULT is returned (E_NOINTERFACE when the session is not serial).
[[nodiscard]] HRESULT ConfigureSerialPort(IUnknown* visaSession, long baudRate);

} // namespace zk
