// Text in a read-only section of the image this code is linked into (string literals, constant
// tables) cannot change while the image is loaded, so such text is known by its address alone. The
// caches keyed by a text's address (kept formats, enum converters found by member name) use this to
// skip comparing the text itself; for any other text they compare it.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>

extern "C" IMAGE_DOS_HEADER __ImageBase;  // the linker's symbol for this image's load address

namespace zk {

// Whether the `size` bytes at `p` lie inside one section of this image that is neither writable nor
// discarded.
inline bool IsReadOnlyImageText(const void* p, size_t size) noexcept
{
    struct Ranges {
        uintptr_t begin[8] = {};
        uintptr_t end[8] = {};
        int count = 0;
    };
    // The section table is read once; the image does not change its sections while it is loaded.
    static const Ranges ranges = [] {
        Ranges r;
        const auto* base = reinterpret_cast<const BYTE*>(&__ImageBase);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + __ImageBase.e_lfanew);
        const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections && r.count < 8; ++i, ++section) {
            const DWORD flags = section->Characteristics;
            if (!(flags & IMAGE_SCN_MEM_READ) || (flags & (IMAGE_SCN_MEM_WRITE | IMAGE_SCN_MEM_DISCARDABLE))) continue;
            r.begin[r.count] = reinterpret_cast<uintptr_t>(base) + section->VirtualAddress;
            r.end[r.count] = r.begin[r.count] + section->Misc.VirtualSize;
            ++r.count;
        }
        return r;
    }();
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    for (int i = 0; i < ranges.count; ++i)
        if (a >= ranges.begin[i] && a < ranges.end[i] && size <= ranges.end[i] - a) return true;
    return false;
}

} // namespace zk
