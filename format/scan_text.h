// The text token reader of the read engine: words, lines, the rest of a message, character sets,
// enum words and list elements all go through ReadToken, shaped by flags, a delimiter set and a limit.
#pragma once
#include "format/scan_source.h"
#include <cstdint>
#include <string>
#include <string_view>

namespace zk::fmt {

enum TokenFlags : unsigned {
    kSkipLeadingSpace = 1,   // white space before the token is dropped and not counted
    kSkipRest = 2,           // at the limit, the rest of the token is read and dropped
    kNulTerminate = 4,       // a NUL follows the stored text (character buffers)
    kQuoteMode = 8,          // quoted stretches hide delimiters; only quoted text is stored
    kDropQuotes = 16,        // with quote mode the quote characters are not stored, and a quote
                             // doubled inside a quoted stretch is stored once (SCPI strings)
    kKeepUnquoted = 32,      // with quote mode the text outside quotes is stored too
    kConsumeDelimiter = 64,  // the delimiter that ends the token is not pushed back
    kKeepDelimiter = 128,    // the delimiter is stored after the text and not pushed back
};

// What ends a token: the characters of a delimiter text (a NUL always does), the characters outside
// a scanf-style set ("^" complements, "a-z" ranges; a NUL never does), or nothing.
class Delimiters {
public:
    static Delimiters None() noexcept { return {}; }
    static Delimiters Text(std::string_view chars) noexcept;
    static Delimiters OutsideSet(std::string_view set) noexcept;
    bool Ends(int c) const noexcept { return c >= 0 && c < 256 && ends_[c]; }
    bool Any() const noexcept { return any_; }
    bool IsSingleBlank() const noexcept { return singleBlank_; }

private:
    bool ends_[256] = {};
    bool any_ = false;
    bool singleBlank_ = false;
};

inline constexpr uint32_t kUnlimited = 0xFFFFFFFF;

// Where a token's text goes: a caller's character buffer (limit + 1 bytes with the NUL), a string,
// or nowhere (a suppressed token).
struct TokenOutput {
    char* chars = nullptr;
    std::string* text = nullptr;
    bool Has() const noexcept { return chars || text; }
};

struct TokenResult {
    uint32_t stored = 0;     // characters stored (a kept delimiter included, the NUL not)
    int last = -1;           // the last character read, -1 when none
    bool atLimit = false;    // the token ended because the limit was reached
};

// Reads one token. Returns kMoreData or S_OK (the message ended), or a failure, in which case
// nothing more is written to the output.
[[nodiscard]] HRESULT ReadToken(ScanSource& src, uint32_t limit, const Delimiters& delims, unsigned flags,
                                TokenOutput out, TokenResult& result);

} // namespace zk::fmt
