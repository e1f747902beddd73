// Formats cut once per process. Members pass the same literal templates and reply formats on every
// call, so each distinct format is tokenized the first time it is seen and its specs are reused after
// that. Entries hold their own copy of the text (the specs' views point into it) and never change once
// published, so lookups take no lock; the key is the text's address and length, confirmed by the text
// itself, so a caller's buffer reused with other content is never mistaken for the earlier format.
#include "format/format_spec.h"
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
    if (e.dir != dir || e.text.size() != format.size()) return false;
    for (size_t i = 0; i < format.size(); ++i)
        if (e.text[i] != format[i]) return false;
    return true;
}

size_t SlotOf(Dir dir, const char* address, size_t size) noexcept
{
    uint64_t h = reinterpret_cast<uintptr_t>(address) ^ (static_cast<uint64_t>(size) << 40) ^ static_cast<uint64_t>(dir);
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
    SpecList specs;
    if (FAILED(SplitFormat(dir, entry->text, specs))) return nullptr;
    entry->specs.reserve(specs.size());
    for (size_t i = 0; i < specs.size(); ++i) entry->specs.push_back(specs[i]);
    return entry;
}

} // namespace

const std::vector<FormatSpec>* CachedSpecs(Dir dir, std::string_view format)
{
    static Table table;
    const size_t first = SlotOf(dir, format.data(), format.size());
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
