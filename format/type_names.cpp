// Enum type names as the formatter takes them (string objects), kept once per process: members format
// the same few dozen types over and over, and building the string for every item would cost an
// allocation each time. Entries are published once and never change, so readers take no lock.
#include "format/engine_util.h"
#include <atomic>

namespace zk::fmt {
namespace {

constexpr unsigned kSlots = 128;  // well above the driver's enumeration types

struct TypeNameTable {
    std::atomic<const CStrA*> slots[kSlots] = {};
    std::atomic<unsigned> used{0};
    ~TypeNameTable()
    {
        for (auto& slot : slots) delete slot.load(std::memory_order_relaxed);
    }
};

} // namespace

const CStrA& CachedTypeName(std::string_view name, CStrA& fallback)
{
    static TypeNameTable table;
    const unsigned published = table.used.load(std::memory_order_acquire);
    for (unsigned i = 0; i < published && i < kSlots; ++i) {
        const CStrA* entry = table.slots[i].load(std::memory_order_acquire);
        if (entry && entry->view() == name) return *entry;
    }
    const unsigned slot = table.used.fetch_add(1, std::memory_order_acq_rel);
    if (slot >= kSlots) {
        table.used.store(kSlots, std::memory_order_release);
        fallback = CStrA(name);
        return fallback;
    }
    const CStrA* entry = new CStrA(name);  // bad_alloc leaves the slot empty; lookups skip it
    table.slots[slot].store(entry, std::memory_order_release);
    return *entry;
}

} // namespace zk::fmt
