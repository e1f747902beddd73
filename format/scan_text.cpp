#include "format/scan_text.h"

namespace zk::fmt {
namespace {

bool IsSpace(int c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Text grown from an instrument reply stays below this; a reply that goes on past it is refused
// rather than allowed to size an allocation.
constexpr size_t kMaxTokenText = 64u << 20;

} // namespace

Delimiters Delimiters::Text(std::string_view chars) noexcept
{
    Delimiters d;
    d.any_ = true;
    d.ends_[0] = true;
    for (unsigned char c : chars) d.ends_[c] = true;
    d.singleBlank_ = chars == " ";
    return d;
}

Delimiters Delimiters::OutsideSet(std::string_view set) noexcept
{
    bool in[256] = {};
    bool complement = false;
    if (!set.empty() && set[0] == '^') {
        complement = true;
        set.remove_prefix(1);
    }
    for (size_t i = 0; i < set.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(set[i]);
        if (i + 2 < set.size() && set[i + 1] == '-') {
            const unsigned char hi = static_cast<unsigned char>(set[i + 2]);
            for (unsigned k = c; k <= hi; ++k) in[k] = true;
            i += 2;
        } else {
            in[c] = true;
        }
    }
    Delimiters d;
    d.any_ = true;
    for (unsigned k = 1; k < 256; ++k) d.ends_[k] = complement ? in[k] : !in[k];
    d.ends_[0] = false;
    return d;
}

HRESULT ReadToken(ScanSource& src, uint32_t limit, const Delimiters& delims, unsigned flags, TokenOutput out,
                  TokenResult& result)
{
    result = {};
    HRESULT status = src.Status();
    uint32_t consumed = 0;
    bool started = false, endedOnDelimiter = false, inDouble = false, inSingle = false;
    int delimiter = -1;
    int closedBy = -1;  // the quote that closed a quoted stretch on the character before
    const bool quoteMode = flags & kQuoteMode;
    const auto store = [&](char c) -> HRESULT {
        if (out.chars) out.chars[result.stored] = c;
        if (out.text) {
            if (out.text->size() >= kMaxTokenText) return E_UNEXPECTED;
            out.text->push_back(c);
        }
        ++result.stored;
        return S_OK;
    };

    while (limit != 0 && status == kMoreData) {
        int c;
        status = src.Get(c);
        if (FAILED(status)) return status;
        if (c < 0) break;
        result.last = c;
        if (!started) {
            if ((flags & kSkipLeadingSpace) && IsSpace(c)) continue;
            started = true;
        }
        const bool quoted = inDouble || inSingle;
        if (!quoted && delims.Ends(c)) {
            endedOnDelimiter = true;
            delimiter = c;
            break;
        }
        const bool isQuote = quoteMode && ((c == '"' && !inSingle) || (c == '\'' && !inDouble));
        // Dropping quotes, a quote that reopens the stretch it just closed is one embedded quote.
        const bool doubled = isQuote && (flags & kDropQuotes) && c == closedBy;
        if (out.Has() && result.stored < limit) {
            bool keep = true;
            if (quoteMode) keep = isQuote ? !(flags & kDropQuotes) || doubled : quoted || (flags & kKeepUnquoted);
            if (keep) RETURN_IF_FAILED(store(static_cast<char>(c)));
        }
        closedBy = -1;
        if (isQuote) {
            bool& inside = c == '"' ? inDouble : inSingle;
            inside = !inside;
            if (!inside) closedBy = c;
        }
        if (++consumed == limit) {
            result.atLimit = true;
            break;
        }
    }

    if (out.Has()) {
        // The kept delimiter fits: the loop ended on it before the limit was reached.
        if (endedOnDelimiter && status == kMoreData && (flags & kKeepDelimiter) && result.stored < limit)
            RETURN_IF_FAILED(store(static_cast<char>(delimiter)));
        if ((flags & kNulTerminate) && out.chars) out.chars[result.stored] = '\0';
    }
    // A delimiter goes back even when it was the message's last character: it belongs to what follows.
    if (endedOnDelimiter) {
        if (!(flags & (kConsumeDelimiter | kKeepDelimiter))) RETURN_IF_FAILED(src.Unget());
        return src.Status();
    }
    if (status != kMoreData) return status;
    if (result.atLimit && (flags & kSkipRest)) {
        // Drop the rest of the token up to its delimiter (or of the message, without delimiters).
        int c = -1;
        do {
            status = src.Get(c);
            if (FAILED(status)) return status;
            if (c < 0) return status;
            result.last = c;
        } while (status == kMoreData && !delims.Ends(c));
        if (status != kMoreData) return status;
        if (delims.IsSingleBlank()) {
            // A word: the blanks after it go too, up to the next word, which stays.
            do {
                status = src.Get(c);
                if (FAILED(status)) return status;
                if (c < 0) return status;
                result.last = c;
            } while (status == kMoreData && IsSpace(c));
            if (IsSpace(c)) return status;
            if (!(flags & kConsumeDelimiter)) RETURN_IF_FAILED(src.Unget());
        }
    }
    return src.Status();
}

} // namespace zk::fmt
