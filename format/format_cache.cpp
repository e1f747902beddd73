// Formats cut once per process. Members pass the same literal templates and reply formats on every
// call, so each distinct format is tokenized the first time it is seen and its specs are reused after
// that. Entries hold their own copy of the text (the specs' views point into it) and never change once
// published, so lookups take no lock; the key is the text's address, confirmed by the text itself, so
// a caller's buffer reused with other content is never mistaken for the earlier format. Keying by the
// address alone lets a NUL-terminated format be found without measuring it first: the confirmation
// then reads it no further than the kept text's length plus its terminator.
// An enum item's spec also carries the type name string the formatter takes, kept once per process.
#include "format/format_token.h"
#include "format/engine_util.h"
#include "format/read_only_text.h"
#include <atomic>
#include <cstring>
#include <memory>
#include <string>

namespace zk::fmt {
namespace {

constexpr size_t kSlots = 2048;   // well above the driver's few hundred distinct formats
constexpr size_t kProbes = 32;

struct Entry {
    Dir dir;
    bool terminable;  // no NUL inside the text, so a NUL-terminated format can match it
    // The caller's text, with a NUL after it, was read-only text of this image: at that address it
    // is the kept text, terminated, for as long as the image is loaded, so the address alone finds
    // it for a NUL-terminated format.
    bool readOnlyTerminated;
    const char* address;
    std::string text;
    std::vector<FormatSpec> specs;
};

struct Table {
    std::atomic<const Entry*> slots[kSlots] = {};
    ~Table()
    {
        for (auto& slot : slots) delete slot.load(std::memory_order_relaxed);
    }
};

bool Same(const Entry& e, Dir dir, std::string_view format) noexcept
{
    return e.dir == dir && e.text.size() == format.size() &&
           (IsReadOnlyImageText(format.data(), format.size()) || SameBytes(e.text.data(), format.data(), format.size()));
}

// The caller's text has unknown length: it is read byte by byte and no further than the first
// difference, which is at its terminator at the latest (the kept text has no NUL before its end).
// Read-only text of this image at the kept address is the kept text; only its end is checked.
bool SameTerminated(const Entry& e, Dir dir, const char* format) noexcept
{
    if (e.dir != dir || !e.terminable) return false;
    const size_t n = e.text.size();
    if (!IsReadOnlyImageText(format, n)) {
        const char* kept = e.text.data();
        for (size_t i = 0; i < n; ++i)
            if (kept[i] != format[i]) return false;
    }
    return format[n] == '\0';
}

size_t SlotOf(Dir dir, const char* address) noexcept
{
    uint64_t h = reinterpret_cast<uintptr_t>(address) ^ static_cast<uint64_t>(dir);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return static_cast<size_t>(h % kSlots);
}

// Cuts the format into an entry whose specs point into the entry's own copy of the text.
std::unique_ptr<Entry> Compile(Dir dir, std::string_view format)
{
    auto entry = std::make_unique<Entry>();
    entry->dir = dir;
    entry->address = format.data();
    entry->text.assign(format.data(), format.size());
    entry->terminable = format.find('\0') == std::string_view::npos;
    entry->readOnlyTerminated = entry->terminable && IsReadOnlyImageText(format.data(), format.size() + 1) &&
                                format.data()[format.size()] == '\0';
    SpecList specs;
    if (FAILED(SplitFormat(dir, entry->text, specs))) return nullptr;
    entry->specs.reserve(specs.size());
    for (size_t i = 0; i < specs.size(); ++i) {
        FormatSpec spec = specs[i];
        if (!spec.typeName.empty()) {
            CStrA fallback;
            const CStrA& kept = CachedTypeName(spec.typeName, fallback);
            if (&kept != &fallback) spec.typeNameString = &kept;  // a full table leaves the engine to look it up
        }
        entry->specs.push_back(spec);
    }
    return entry;
}

Table& TheTable()
{
    static Table table;
    return table;
}

} // namespace

const std::vector<FormatSpec>* CachedSpecs(Dir dir, const char* format, size_t* length) noexcept
{
    if (!format) return nullptr;
    Table& table = TheTable();
    const size_t first = SlotOf(dir, format);
    for (size_t probe = 0; probe < kProbes; ++probe) {
        const Entry* entry = table.slots[(first + probe) % kSlots].load(std::memory_order_acquire);
        if (!entry) return nullptr;  // not seen yet: the caller measures it and cuts it through the other form
        if (entry->address == format &&
            (entry->readOnlyTerminated ? entry->dir == dir : SameTerminated(*entry, dir, format))) {
            *length = entry->text.size();
            return &entry->specs;
        }
    }
    return nullptr;
}

const std::vector<FormatSpec>* CachedSpecs(Dir dir, std::string_view format)
{
    Table& table = TheTable();
    const size_t first = SlotOf(dir, format.data());
    for (size_t probe = 0; probe < kProbes; ++probe) {
        std::atomic<const Entry*>& slot = table.slots[(first + probe) % kSlots];
        const Entry* entry = slot.load(std::memory_order_acquire);
        if (!entry) {
            std::unique_ptr<Entry> fresh = Compile(dir, format);
            if (!fresh) return nullptr;  // refused text: the caller reports it
            const Entry* expected = nullptr;
            if (slot.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel))
                return &fresh.release()->specs;
            entry = expected;  // another thread filled the slot first
        }
        if (entry->address == format.data() && Same(*entry, dir, format)) return &entry->specs;
    }
    return nullptr;  // the neighbourhood is full: the caller cuts the format itself
}

} // namespace zk::fmt
