/*
 * Keeps names that break the instrument's name syntax out of commands, and sends the commands that
 * carry a single name.
 */
#include "output/member_rows.h"
#include "base/textconv.h"
#include "format/formatted_io.h"

namespace zk {

HRESULT CheckInstrumentName(CDriver& driver, BSTR name, const char* parameter)
{
    const CStrA text = AFromBstr(name);
    if (IsValidInstrumentName(text.view())) return S_OK;
    return driver.Reporter().ReportCurrentInvalidStringValue(parameter, text, CStrA());
}

HRESULT SendNameCommand(CDriver& driver, const char* format, BSTR name)
{
    // Checked first, so a refused name is neither formatted nor sent.
    RETURN_IF_FAILED(CheckInstrumentName(driver, name, "val"));
    CStrA command;
    RETURN_IF_FAILED(CFormattedIo::Sprintf(command, &driver, format, name));
    return driver.SendCommand(command);
}

} // namespace zk
