// The driver's conversion of enum values to command words and back, which the formatted write and
// read engines call for every enum item ("%{ZelkorACPwrDisplayModeEnum}s"). The driver session
// implements it for the member being executed and the session's model.
#pragma once
#include "base/cstr.h"
#include <windows.h>

namespace zk {

class IEnumFormatter {
public:
    virtual HRESULT FormatEnum(const CStrA& typeName, long value, CStrA& commandWord) = 0;
    virtual HRESULT ParseEnum(const CStrA& typeName, const CStrA& response, long* value) = 0;
    // Length of the longest word accepted for the current member and type; 0 when there is none.
    virtual long GetMaxEnumLength(const CStrA& typeName) = 0;
protected:
    ~IEnumFormatter() = default;
};

} // namespace zk
