// Enum command tables and their converters. A CEnumCommand holds, for one model key, the word
// written for each value and the value of each accepted word; a CEnumCommandConverter holds all
// tables of one member and picks the one for the session's model. The first word of an entry is
// the one written; every word is accepted when a response is read, compared byte for byte after
// the response is trimmed of white space at both ends.
#pragma once
#include "models/model_based_map.h"
#include <algorithm>
#include <atomic>
#include <new>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace zk {

// White space trimmed from responses. A fixed set, not the C locale's: a host program's locale must
// not change what the driver reads.
constexpr bool IsResponseSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr std::string_view TrimResponse(std::string_view text) noexcept
{
    while (!text.empty() && IsResponseSpace(text.back())) text.remove_suffix(1);
    while (!text.empty() && IsResponseSpace(text.front())) text.remove_prefix(1);
    return text;
}

template <typename T>
struct EnumCommandEntry {
    EnumCommandEntry(T v, std::initializer_list<const char*> ws) : value(v)
    {
        words.reserve(ws.size());
        for (const char* w : ws)
            if (w) words.emplace_back(w);
    }
    // The word written for the value; empty for an entry without words.
    const CStrA& GetPrimaryCommand() const noexcept
    {
        static const CStrA empty;
        return words.empty() ? empty : words.front();
    }

    T value;
    std::vector<CStrA> words;
};

// The words a table writes, by value, worked out once when the table is built: an enumeration's
// values lie close together, so the word of a value is one index into an array; values too far
// apart for one are found by a scan of the pairs. A 16-bit table keys on the value's low 16 bits.
class EnumWordTable {
public:
    const CStrA* Find(long value) const noexcept
    {
        if (int16_) value = static_cast<short>(value);
        if (!dense_.empty()) {
            const unsigned long at = static_cast<unsigned long>(value) - static_cast<unsigned long>(base_);
            return at < dense_.size() ? dense_[at] : nullptr;
        }
        for (const auto& [known, word] : *pairs_)
            if (known == value) return &word;
        return nullptr;
    }

private:
    template <typename>
    friend class CEnumCommand;
    static constexpr long kMaxDenseSpan = 256;

    void Build(const std::vector<std::pair<long, CStrA>>& pairs, bool int16)
    {
        pairs_ = &pairs;
        int16_ = int16;
        if (pairs.empty()) return;
        long low = pairs.front().first, high = low;
        for (const auto& [value, word] : pairs) {
            low = std::min(low, value);
            high = std::max(high, value);
        }
        if (static_cast<long long>(high) - low >= kMaxDenseSpan) return;  // no overflow at the type's ends
        base_ = low;
        dense_.assign(static_cast<size_t>(high - low + 1), nullptr);
        for (const auto& [value, word] : pairs) dense_[static_cast<size_t>(value - low)] = &word;
    }

    const std::vector<std::pair<long, CStrA>>* pairs_ = nullptr;
    std::vector<const CStrA*> dense_;
    long base_ = 0;
    bool int16_ = false;
};

template <typename T>
class CEnumCommand : public CModelBasedType {
public:
    using ValueType = T;

    // Entries are applied in order: a value listed twice writes the later entry's first word, and
    // a word listed under two values reads back as the later one. The boolean tables rely on the
    // latter (1 before VARIANT_TRUE with the same words, so the words read back as -1).
    CEnumCommand(const CStrA& modelKey, std::initializer_list<EnumCommandEntry<T>> entries)
        : CEnumCommand(modelKey, std::span<const EnumCommandEntry<T>>(entries.begin(), entries.size())) {}
    CEnumCommand(const CStrA& modelKey, std::span<const EnumCommandEntry<T>> entries) : CModelBasedType(modelKey)
    {
        for (const EnumCommandEntry<T>& entry : entries) {
            const long value = static_cast<long>(entry.value);
            auto known = std::find_if(wordOf_.begin(), wordOf_.end(), [value](const auto& w) { return w.first == value; });
            if (known != wordOf_.end()) known->second = entry.GetPrimaryCommand();
            else wordOf_.emplace_back(value, entry.GetPrimaryCommand());
            for (const CStrA& word : entry.words) valueOf_.insert_or_assign(word, entry.value);
        }
        words_.Build(wordOf_, sizeof(T) == 2);
    }
    CEnumCommand(const CEnumCommand&) = delete;
    CEnumCommand& operator=(const CEnumCommand&) = delete;

    // Longest accepted word, alternates included; 0 for a table without words.
    long GetLongestCommandLength() const noexcept
    {
        size_t longest = 0;
        for (const auto& [word, value] : valueOf_) longest = std::max(longest, word.size());
        return static_cast<long>(longest);
    }
    // Keyed by the number, not by T: a caller's value outside the enumeration is no valid T.
    const CStrA* WordOf(long value) const noexcept { return words_.Find(value); }
    const EnumWordTable& Words() const noexcept { return words_; }
    const T* ValueOf(std::string_view word) const noexcept
    {
        auto it = valueOf_.find(word);
        return it == valueOf_.end() ? nullptr : &it->second;
    }

private:
    // A table has a handful of values, written on every command: a scan of them beats hashing.
    std::vector<std::pair<long, CStrA>> wordOf_;
    EnumWordTable words_;  // over wordOf_
    ExactMap<T> valueOf_;
};

// One interface for every element type: values cross it as 32-bit integers. Converters are
// process-wide statics and never destroyed through it.
class IEnumCommandConverter {
public:
    // The word of value for the model; false (command untouched) when the model has no table or
    // the value has no word.
    [[nodiscard]] virtual bool ToCommand(const CStrA& model, long value, CStrA& command) const = 0;
    // The stored word that ToCommand shares; null when it would return false. Valid as long as the
    // converter.
    virtual const CStrA* FindCommand(const CStrA& model, long value) const noexcept = 0;
    // The words of the model's table, as FindCommand finds them; null when the model has no table.
    // Valid as long as the converter.
    virtual const EnumWordTable* FindWords(const CStrA& model) const noexcept = 0;
    // The value of the trimmed response; false (value untouched) when it is no accepted word.
    [[nodiscard]] virtual bool FromCommand(const CStrA& model, const CStrA& response, long* value) const = 0;
    virtual long GetMaxCommandLength() const noexcept = 0;
    // Whether any table serves particular models or families; when none does, every model (the empty
    // one included) gets the same words and callers need not find out the model.
    virtual bool HasModelTables() const noexcept = 0;
protected:
    ~IEnumCommandConverter() = default;
};

template <typename T>
class CEnumCommandConverter final : public IEnumCommandConverter {
    static_assert(sizeof(T) == 2 || sizeof(T) == 4, "values are 16-bit booleans or 32-bit enumerations");
public:
    using Table = CEnumCommand<T>;

    explicit CEnumCommandConverter(std::vector<std::unique_ptr<Table>> tables)
    {
        // Over every table, whichever models they serve: the read engine sizes its token by it.
        for (const auto& table : tables)
            if (table) maxLength_ = std::max(maxLength_, table->GetLongestCommandLength());
        tables_.Add(std::move(tables));
    }
    CEnumCommandConverter(const CEnumCommandConverter&) = delete;
    CEnumCommandConverter& operator=(const CEnumCommandConverter&) = delete;
    ~CEnumCommandConverter()
    {
        for (auto& slot : modelMemo_) delete slot.load(std::memory_order_relaxed);
    }

    bool ToCommand(const CStrA& model, long value, CStrA& command) const override
    {
        const CStrA* word = FindCommand(model, value);
        if (!word) return false;
        command = *word;  // shares the stored buffer
        return true;
    }

    const CStrA* FindCommand(const CStrA& model, long value) const noexcept override
    {
        const Table* table = FindEnumCommand(model);
        // The 16-bit form keys on the low 16 bits, so 65535 and -1 both select VARIANT_TRUE.
        return table ? table->WordOf(value) : nullptr;
    }

    const EnumWordTable* FindWords(const CStrA& model) const noexcept override
    {
        const Table* table = FindEnumCommand(model);
        return table ? &table->Words() : nullptr;
    }

    bool FromCommand(const CStrA& model, const CStrA& response, long* value) const override
    {
        T parsed{};
        if (!value || !ParseCommand(model, response, &parsed)) return false;
        *value = static_cast<long>(parsed);  // sign-extends: VARIANT_TRUE arrives as -1
        return true;
    }

    long GetMaxCommandLength() const noexcept override { return maxLength_; }
    bool HasModelTables() const noexcept override { return tables_.HasModelKeys(); }

    // The typed worker of FromCommand; the boolean reader calls it with a VARIANT_BOOL.
    [[nodiscard]] bool ParseCommand(const CStrA& model, std::string_view response, T* value) const
    {
        if (!value) return false;
        const Table* table = FindEnumCommand(model);
        if (!table) return false;
        const T* found = table->ValueOf(TrimResponse(response));
        if (!found) return false;
        *value = *found;
        return true;
    }

    const Table* FindEnumCommand(const CStrA& model) const noexcept
    {
        if (!tables_.HasModelKeys()) return tables_.Find(model);  // the same table for every model
        for (const auto& slot : modelMemo_) {
            const ModelMemo* memo = slot.load(std::memory_order_acquire);
            if (!memo) break;
            if (memo->model.c_str() == model.c_str()) return memo->table;
        }
        const Table* table = tables_.Find(model);
        Remember(model, table);
        return table;
    }

private:
    // The tables found for the last few model strings, by the string's buffer: a session hands out
    // copies of one model string, so after the first command its table is found without hashing the
    // name. The memo shares the buffer, which therefore can neither be freed nor changed (a shared
    // CStrA buffer is copied before any change): the same buffer is the same name. Entries are
    // published once and never change, so lookups take no lock; when the slots are full, lookups
    // go by name as before.
    struct ModelMemo {
        CStrA model;
        const Table* table;
    };
    static constexpr size_t kModelMemoSlots = 4;

    void Remember(const CStrA& model, const Table* table) const noexcept
    {
        std::unique_ptr<ModelMemo> memo(new (std::nothrow) ModelMemo{model, table});
        if (!memo) return;
        for (auto& slot : modelMemo_) {
            const ModelMemo* expected = nullptr;
            if (slot.compare_exchange_strong(expected, memo.get(), std::memory_order_acq_rel)) {
                memo.release();  // the slot owns it now
                return;
            }
        }
    }

    long maxLength_ = 0;
    CModelBasedMap<Table> tables_;
    mutable std::atomic<const ModelMemo*> modelMemo_[kModelMemoSlots] = {};
};

} // namespace zk
