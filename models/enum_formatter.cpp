#include "models/enum_formatter.h"
#include "models/enum_vocabulary.h"
#include "base/hresult.h"
#include "format/read_only_text.h"
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

namespace zk {

namespace {

// "%s" semantics for the detail texts: a string stops at its first NUL, which also keeps stray NULs
// of an instrument reply out of the error description.
std::string_view AsCString(const CStrA& s) noexcept { return std::string_view(s.c_str()); }

CStrA UnrecognizedEnumDetail(const CStrA& typeName)
{
    CStrA detail("Unrecognized enum name '");
    detail += AsCString(typeName);
    detail += "'.";
    return detail;
}

// Converters found before, by the type name's buffer and where the member's full name lies. The
// engine passes type names it keeps for the process and members pass the names of their static call
// descriptors, so from a member's second call on its converter is found without hashing a name or
// comparing one without case. An entry shares the type name's buffer, which therefore can neither be
// freed nor changed (a shared CStrA buffer is copied before any change): the same buffer is the same
// text. It keeps its own copy of the member's name and is confirmed by it (exactly: equal text gives
// the same converter), so an address reused for other text is never taken for the earlier member.
// Entries are published once and never change, so lookups take no lock; only found converters are
// kept, so names without one cannot fill the table.
constexpr size_t kMemoSlots = 1024;  // well above the driver's member and type pairs
constexpr size_t kMemoProbes = 16;

struct MemoEntry {
    CStrA type;
    const char* memberAddress;
    std::string member;
    IEnumCommandConverter* converter;
};

struct MemoTable {
    std::atomic<const MemoEntry*> slots[kMemoSlots] = {};
    ~MemoTable()
    {
        for (auto& slot : slots) delete slot.load(std::memory_order_relaxed);
    }
};

// The member name is NUL-terminated: it is read no further than its own end. A name in this image's
// read-only data (the call descriptors' literals) at the kept address is the kept name.
bool SameNames(const MemoEntry& e, const CStrA& type, const char* member) noexcept
{
    // Two empty names share no buffer but the same static text.
    if (e.type.c_str() != type.c_str() || e.memberAddress != member) return false;
    if (IsReadOnlyImageText(member, e.member.size() + 1)) return true;
    for (size_t i = 0; i < e.member.size(); ++i)
        if (e.member[i] != member[i]) return false;
    return member[e.member.size()] == '\0';
}

size_t MemoSlotOf(const char* type, const char* member) noexcept
{
    uint64_t h = reinterpret_cast<uintptr_t>(type) * 0x9E3779B97F4A7C15ull ^ reinterpret_cast<uintptr_t>(member);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return static_cast<size_t>(h % kMemoSlots);
}

IEnumCommandConverter* FindConverter(const CStrA& typeName, const char* member)
{
    static MemoTable memo;
    const size_t first = MemoSlotOf(typeName.c_str(), member);
    for (size_t probe = 0; probe < kMemoProbes; ++probe) {
        std::atomic<const MemoEntry*>& slot = memo.slots[(first + probe) % kMemoSlots];
        const MemoEntry* entry = slot.load(std::memory_order_acquire);
        if (!entry) {
            IEnumCommandConverter* converter = FindEnumCommandConverter(typeName, member);
            if (!converter) return nullptr;
            std::unique_ptr<MemoEntry> fresh;
            try {
                fresh.reset(new MemoEntry{typeName, member, std::string(member), converter});
            } catch (const std::bad_alloc&) {
                return converter;  // found all the same; only not kept
            }
            const MemoEntry* expected = nullptr;
            if (slot.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel)) {
                fresh.release();
                return converter;
            }
            entry = expected;  // another thread filled the slot first
        }
        if (SameNames(*entry, typeName, member)) return entry->converter;
    }
    return FindEnumCommandConverter(typeName, member);  // the neighbourhood is full
}

IEnumCommandConverter* CurrentConverter(ISessionContext& session, const CStrA& typeName)
{
    const char* member = session.GetCurrentCallContext().fullName;
    return FindConverter(typeName, member ? member : "");
}

} // namespace

const CStrA& CEnumFormatter::ModelFor(const IEnumCommandConverter& converter)
{
    // Tables for every model give every model the same words, so only converters with tables for
    // particular models ask the session.
    static const CStrA none;
    return converter.HasModelTables() ? session_.GetModel() : none;
}

const EnumWordTable* CEnumFormatter::LastWords(const CStrA& typeName, const char* member)
{
    if (!last_.words || last_.type.c_str() != typeName.c_str() || last_.member != member) return nullptr;
    if (last_.byModel && last_.model.c_str() != session_.GetModel().c_str()) return nullptr;
    return last_.words;
}

HRESULT CEnumFormatter::FindWord(const CStrA& typeName, long value, const CStrA*& word)
{
    const char* called = session_.GetCurrentCallContext().fullName;
    const char* member = called ? called : "";
    const EnumWordTable* words = LastWords(typeName, member);
    if (!words) {
        const IEnumCommandConverter* converter = FindConverter(typeName, member);
        if (!converter) return session_.GetErrorReporter().ReportCannotRecover(UnrecognizedEnumDetail(typeName));
        const CStrA& model = ModelFor(*converter);
        words = converter->FindWords(model);
        if (words && IsReadOnlyImageText(member, std::char_traits<char>::length(member) + 1)) {
            last_.type = typeName;
            last_.member = member;
            last_.byModel = converter->HasModelTables();
            last_.model = model;
            last_.words = words;
        }
    }
    word = words ? words->Find(value) : nullptr;
    if (word) return S_OK;
    return session_.GetErrorReporter().ReportCurrentInvalidLong("nVal", value, "%d", CStrA());
}

HRESULT CEnumFormatter::FormatEnum(const CStrA& typeName, long value, CStrA& commandWord)
{
    const CStrA* word = nullptr;
    RETURN_IF_FAILED(FindWord(typeName, value, word));
    commandWord = *word;  // shares the stored buffer
    return S_OK;
}

HRESULT CEnumFormatter::FormatEnumWord(const CStrA& typeName, long value, CStrA&, std::string_view& word)
{
    // The word of the last table found, in line; anything else (another table, a value without a
    // word, which is reported) goes through the whole lookup.
    const char* called = session_.GetCurrentCallContext().fullName;
    if (const EnumWordTable* words = LastWords(typeName, called ? called : "")) {
        if (const CStrA* stored = words->Find(value)) {
            word = stored->view();
            return S_OK;
        }
    }
    const CStrA* stored = nullptr;
    RETURN_IF_FAILED(FindWord(typeName, value, stored));
    word = stored->view();
    return S_OK;
}

HRESULT CEnumFormatter::ParseEnum(const CStrA& typeName, const CStrA& response, long* value)
{
    const IEnumCommandConverter* converter = CurrentConverter(session_, typeName);
    if (!converter) return session_.GetErrorReporter().ReportCannotRecover(UnrecognizedEnumDetail(typeName));
    // A null out pointer is the engine's misuse, not the instrument's fault.
    if (!value) return E_POINTER;
    if (converter->FromCommand(ModelFor(*converter), response, value)) return S_OK;
    CStrA detail("Unexpected value '");
    detail += AsCString(response);
    detail += "' for enum '";
    detail += AsCString(typeName);
    detail += "'.";
    return session_.GetErrorReporter().ReportUnexpectedResponse(detail);
}

long CEnumFormatter::GetMaxEnumLength(const CStrA& typeName)
{
    const IEnumCommandConverter* converter = CurrentConverter(session_, typeName);
    if (!converter) return 0;
    const long length = converter->GetMaxCommandLength();
    return length < 0 ? 0 : length;
}

bool ParseVariantBool(ISessionContext& session, const CStrA& text, VARIANT_BOOL* value)
{
    if (!value) return false;
    const char* member = session.GetCurrentCallContext().fullName;
    const CEnumCommandConverter<VARIANT_BOOL>* converter = GetBoolCommandConverter(member ? member : "");
    return converter && converter->ParseCommand(session.GetModel(), text, value);
}

} // namespace zk
