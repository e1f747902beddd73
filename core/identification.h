// Reading an instrument's "*IDN?" reply: the four fields, the clean-up of the model text and the
// family pattern that admits models the model table does not list yet. What a line must look like to
// be an identity answer at all is the I/O session's (io/identity_line.h).
#pragma once
#include "base/cstr.h"
#include <string_view>

namespace zk {

struct IdentificationFields {
    CStrA manufacturer;
    CStrA model;          // cleaned (CleanModel)
    CStrA serialNumber;
    CStrA firmwareRevision;
};

// Splits the reply at each comma; every field loses surrounding white space. An empty field keeps its
// place ("Zelkor,,SN1,1.0" has an empty model): moving later fields up would report the serial number
// as the model. Missing fields are empty; text after the fourth field is ignored.
IdentificationFields SplitIdentification(std::string_view reply);

// Removes a trailing " AC SOURCE" (some firmware appends the product class to the model), then
// surrounding white space. Only that whole suffix goes: a model whose own name ends in one of its
// letters ("4101eYC") is another model of the table and stays as it is.
CStrA CleanModel(std::string_view model);

// "ORV" (any case), four digits, "A", one of 1 to 3, an optional "B"; the whole text.
bool MatchesFamilyPattern(std::string_view model) noexcept;

} // namespace zk
