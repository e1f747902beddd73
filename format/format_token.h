// The format language: one tokenizer for both directions, one spec type that describes a token, and
// a parser that walks a format and hands literal text and specs to a handler (the write engine, the
// read engine, or the checker).
//
// The token language is the driver's VISA-style printf/scanf dialect. Write tokens (kinds 0-12):
// literal, integer, integer list, real, real list, definite block, indefinite block, raw binary,
// character, string, string list, enum item, enum list. Read tokens (kinds 0-15): literal, integer,
// integer list, real, real list, block, raw binary, character, "%T", "%t", "%s", character set,
// string list, enum item, enum character set, enum list. Alternatives are tried in kind order and
// the first that fits wins; text that no kind accepts makes the whole format invalid.
#pragma once
#include <windows.h>
#include <cstdint>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zk {
class CStrA;
}

namespace zk::fmt {

enum class Dir : uint8_t { Write, Read };

enum WriteKind : uint8_t {
    kWLiteral, kWInteger, kWIntegerList, kWReal, kWRealList, kWDefiniteBlock, kWIndefiniteBlock, kWRaw,
    kWCharacter, kWString, kWStringList, kWEnum, kWEnumList,
};

enum ReadKind : uint8_t {
    kRLiteral, kRInteger, kRIntegerList, kRReal, kRRealList, kRBlock, kRRaw, kRCharacter, kRLine, kRRest,
    kRString, kRCharSet, kRStringList, kREnum, kREnumCharSet, kREnumList,
};

// Width, precision and count are -1 when absent. A "*" (write) or "#" (read) in their place is
// flagged instead; the engine supplies the value from the argument list. Views point into the
// caller's format text, which outlives the token.
struct FormatSpec {
    uint8_t kind = 0;
    bool minus = false, plus = false, zero = false, space = false;  // printf flags
    bool suppress = false;        // read "*": consume the field, store nothing
    bool safeArray = false;       // "$S"
    bool littleEndian = false;    // raw binary "!ol"
    bool widthArg = false, precisionArg = false, countArg = false;  // "*" / "#" in that place
    char modifier = 0;            // "@1" "@2" "@3" "@H" "@Q" "@B": the letter
    char source = 0;              // "$B" or "$C": the letter
    char quote = 0;               // 'q' or 'Q'
    char size = 0;                // size letter before the conversion, or 0
    char conv = 0;                // conversion letter; '[' for character sets
    int32_t width = -1, precision = -1, count = -1;
    std::string_view separators;  // list separator codes as written: "," or the text inside "( )"
    std::string_view typeName;    // enum type inside "{ }", trimmed
    std::string_view charSet;     // read character set: the text between "[" and "]"
    std::string_view text;        // the whole token
    // For an enum item of a format cut by the cache: the type name as the formatter takes it, kept
    // for the process; null otherwise, and the engine looks it up itself.
    const CStrA* typeNameString = nullptr;
};

// Matches one token at the start of `text`; returns its length, or 0 when no kind accepts it.
size_t MatchToken(Dir dir, std::string_view text, FormatSpec& spec) noexcept;

// One token of a format: its kind and where it lies in the format text.
struct FormatToken {
    uint32_t kind;
    size_t start;
    int64_t length;
};

// Appends the tokens of the whole format. E_UNEXPECTED at the first text no kind accepts, with the
// tokens before it left in the array.
[[nodiscard]] HRESULT ParsePrintfFormat(std::string_view format, std::vector<FormatToken>& tokens);
[[nodiscard]] HRESULT ParseScanfFormat(std::string_view format, std::vector<FormatToken>& tokens);

// The decoded separator characters of a list ("(s)" is a blank, "(n)" a line feed ...); up to
// kMaxSeparators characters, which is more than any format needs.
inline constexpr size_t kMaxSeparators = 16;
struct SeparatorSet {
    char chars[kMaxSeparators] = {};
    size_t size = 0;
    bool Contains(char c) const noexcept
    {
        for (size_t i = 0; i < size; ++i)
            if (chars[i] == c) return true;
        return false;
    }
};
SeparatorSet DecodeSeparators(std::string_view codes) noexcept;

// The specs of one format, held on the stack for the usual few tokens. The inline slots are raw
// storage: a spec is trivially copyable, and constructing eight of them per call is measurable.
class SpecList {
public:
    SpecList() noexcept {}
    SpecList(const SpecList&) = delete;
    SpecList& operator=(const SpecList&) = delete;

    void push_back(const FormatSpec& spec)
    {
        if (size_ < kInline) new (&slots_[size_ * sizeof(FormatSpec)]) FormatSpec(spec);
        else heap_.push_back(spec);
        ++size_;
    }
    size_t size() const noexcept { return size_; }
    const FormatSpec& operator[](size_t i) const noexcept
    {
        return i < kInline ? *std::launder(reinterpret_cast<const FormatSpec*>(&slots_[i * sizeof(FormatSpec)]))
                           : heap_[i - kInline];
    }

private:
    static constexpr size_t kInline = 8;
    static_assert(std::is_trivially_copyable_v<FormatSpec> && std::is_trivially_destructible_v<FormatSpec>);
    alignas(FormatSpec) unsigned char slots_[kInline * sizeof(FormatSpec)];
    std::vector<FormatSpec> heap_;
    size_t size_ = 0;
};

// Cuts the whole format into specs; E_UNEXPECTED at the first text no kind accepts.
[[nodiscard]] inline HRESULT SplitFormat(Dir dir, std::string_view format, SpecList& specs)
{
    for (size_t pos = 0; pos < format.size();) {
        FormatSpec spec;
        const size_t n = MatchToken(dir, format.substr(pos), spec);
        if (n == 0) return E_UNEXPECTED;
        specs.push_back(spec);
        pos += n;
    }
    return S_OK;
}

// The specs of a format that has been seen before in this process (its text confirmed), cut and
// kept on first use; null when the format is refused or cannot be kept, and the caller cuts it itself.
const std::vector<FormatSpec>* CachedSpecs(Dir dir, std::string_view format);
// The same for a NUL-terminated format, found without measuring it; null also when it has not been
// cut yet (the caller then measures it and uses the form above). Sets *length when found.
const std::vector<FormatSpec>* CachedSpecs(Dir dir, const char* format, size_t* length) noexcept;

template <typename Specs, typename Handler>
[[nodiscard]] HRESULT WalkSpecs(const Specs& specs, Handler& handler)
{
    for (size_t i = 0; i < specs.size(); ++i) {
        const FormatSpec& spec = specs[i];
        // A handler that must know what follows a token (the read side, to tell where a word may end).
        if constexpr (requires { handler.next_is(&spec); }) handler.next_is(i + 1 < specs.size() ? &specs[i + 1] : nullptr);
        const HRESULT hr = spec.kind == 0 ? handler.on_text(spec.text == "%%" ? spec.text.substr(1) : spec.text)
                                          : handler.on_spec(spec);
        if (FAILED(hr) || handler.done(hr)) return hr;
    }
    return handler.finish();
}

// Walks a format: on_text(view) for each literal run ("%%" arrives as "%"), on_spec(spec) for each
// conversion (after next_is(the conversion's spec that follows, or null), for a handler that has it), until a callback fails or handler.done(status) says the walk is over; then
// handler.finish(). The format is cut whole first, so a handler never sees part of a format that is
// then refused.
template <typename Handler>
[[nodiscard]] HRESULT ParseFormat(Dir dir, std::string_view format, Handler& handler)
{
    if (const std::vector<FormatSpec>* cached = CachedSpecs(dir, format)) return WalkSpecs(*cached, handler);
    SpecList specs;
    const HRESULT split = SplitFormat(dir, format, specs);
    if (FAILED(split)) return split;
    return WalkSpecs(specs, handler);
}

} // namespace zk::fmt
