// The driver's enum formatter: turns an enum item's value into the command word of the member being
// executed for the session's model, and a response word back into the value. The driver session owns
// one over its ISessionContext and forwards its IEnumFormatter to it. Its one state is the last word
// table it found, used, like the session, only under the session's lock.
#pragma once
#include "contracts/services.h"
#include "contracts/ienum_formatter.h"
#include <oleauto.h>


namespace zk {

class IEnumCommandConverter;
class EnumWordTable;

// Failures are reported through the session's error reporter and its HRESULT returned:
//   no converter for the type and member -> message 2, detail "Unrecognized enum name '<type>'."
//   FormatEnum, value without a word     -> message 8, inserts value ("%d"), member as called, "nVal"
//   ParseEnum, response without a value  -> message 23, detail "Unexpected value '<response>' for enum '<type>'."
// Reading the current member throws HrException(E_FAIL) when no member call is in progress; the
// member frame's boundary turns it into the call's HRESULT.
class CEnumFormatter final : public IEnumFormatter {
public:
    explicit CEnumFormatter(ISessionContext& session) noexcept : session_(session) {}

    [[nodiscard]] HRESULT FormatEnum(const CStrA& typeName, long value, CStrA& commandWord) override;
    // The word views the vocabulary's own text, which lives as long as the library.
    [[nodiscard]] HRESULT FormatEnumWord(const CStrA& typeName, long value, CStrA& holder,
                                         std::string_view& word) override;
    [[nodiscard]] HRESULT ParseEnum(const CStrA& typeName, const CStrA& response, long* value) override;
    long GetMaxEnumLength(const CStrA& typeName) override;

private:
    const CStrA& ModelFor(const IEnumCommandConverter& converter);
    // The stored word for FormatEnum and FormatEnumWord; a failure is reported and returned.
    [[nodiscard]] HRESULT FindWord(const CStrA& typeName, long value, const CStrA*& word);
    [[nodiscard]] const EnumWordTable* LastWords(const CStrA& typeName, const char* member);

    // The word table of the last item formatted: a member's commands in a row find it with three
    // comparisons. The type name and the model are held, so their buffers cannot be freed and reused
    // for other text: the same buffer is the same name. Only member names that are read-only text of
    // the image (the call descriptors') are kept, so the same address is the same member.
    struct LastLookup {
        CStrA type;
        const char* member = nullptr;
        bool byModel = false;  // the converter has tables for particular models
        CStrA model;
        const EnumWordTable* words = nullptr;
    };

    ISessionContext& session_;
    LastLookup last_;
};

// The boolean reply reader behind CNode::ParseVariantBool: the current member's boolean words (the
// default ones for a member without its own), the session's model, the reply trimmed and matched
// exactly. Writes *value only when it returns true; reports nothing.
[[nodiscard]] bool ParseVariantBool(ISessionContext& session, const CStrA& text, VARIANT_BOOL* value);

} // namespace zk
