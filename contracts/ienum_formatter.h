// The driver's conversion of enum values to command words and back, which the formatted write and
// read engines call for every enum item ("%{ZelkorACPwrDisplayModeEnum}s"). The driver session
// implements it for the member being executed and the session's model.
#pragma once
#include "base/cstr.h"
#include <windows.h>
#include <string_view>

namespace zk {

class IEnumFormatter {
public:
    [[nodiscard]] virtual HRESULT FormatEnum(const CStrA& typeName, long value, CStrA& commandWord) = 0;
    // FormatEnum for a word that is used at once, as the write engine does: `word` may view the
    // formatter's own text, valid as long as the formatter; else it views `holder`. Formatters that
    // keep their words override it so that handing one out copies nothing.
    [[nodiscard]] virtual HRESULT FormatEnumWord(const CStrA& typeName, long value, CStrA& holder, std::string_view& word)
    {
        const HRESULT hr = FormatEnum(typeName, value, holder);
        word = holder.view();
        return hr;
    }
    [[nodiscard]] virtual HRESULT ParseEnum(const CStrA& typeName, const CStrA& response, long* value) = 0;
    // Length of the longest word accepted for the current member and type; 0 when there is none.
    virtual long GetMaxEnumLength(const CStrA& typeName) = 0;
protected:
    ~IEnumFormatter() = default;
};

} // namespace zk
