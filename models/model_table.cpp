#include "models/model_table.h"

namespace zk {

namespace {

constexpr const char kCompact[] = "Compact e/eY Series";
constexpr const char kE[] = "e/eY Series";
constexpr const char kZQ[] = "ZQ Series";
constexpr const char kHV[] = "HV Series";
constexpr const char kTnTk[] = "Tn/Tk Series";
constexpr const char kPLV[] = "PLV Series";
constexpr const char kKTR[] = "KTR Series";
constexpr const char kOrvalen[] = "Orvalen";

// The order is published (identity's supported-models list); append only.
constexpr ModelFamilyPair kModelRows[] = {
    {.model = "1853eY", .family = kCompact},      {.model = "951e", .family = kCompact},
    {.model = "951eY", .family = kCompact},       {.model = "1201e", .family = kCompact},
    {.model = "1201eY", .family = kCompact},      {.model = "1853e", .family = kCompact},
    {.model = "4101eYC", .family = kCompact},     {.model = "1851e", .family = kCompact},
    {.model = "1851eY", .family = kCompact},

    {.model = "3501eY", .family = kE},   {.model = "4101eY", .family = kE},   {.model = "8202eY", .family = kE},
    {.model = "6401eY", .family = kE},   {.model = "6403eY", .family = kE},   {.model = "13001eY", .family = kE},
    {.model = "13002eY", .family = kE},  {.model = "11501eY", .family = kE},  {.model = "11503eY", .family = kE},
    {.model = "24502eY", .family = kE},  {.model = "17503eY", .family = kE},  {.model = "4101e", .family = kE},
    {.model = "3501e", .family = kE},    {.model = "8202e", .family = kE},    {.model = "6401e", .family = kE},
    {.model = "6403e", .family = kE},    {.model = "13001e", .family = kE},   {.model = "13002e", .family = kE},
    {.model = "11501e", .family = kE},   {.model = "11503e", .family = kE},   {.model = "24502e", .family = kE},
    {.model = "17503e", .family = kE},   {.model = "8201e", .family = kE},    {.model = "8201eY", .family = kE},

    {.model = "ZQ42-1", .family = kZQ},     {.model = "ZQ42-1Qm", .family = kZQ},   {.model = "ZQ105-1", .family = kZQ},
    {.model = "ZQ24-1", .family = kZQ},     {.model = "ZQ105-3", .family = kZQ},    {.model = "ZQ24-3", .family = kZQ},
    {.model = "ZQ68-3", .family = kZQ},     {.model = "ZQ195-3", .family = kZQ},    {.model = "ZQ36-3", .family = kZQ},
    {.model = "ZQ105-3Qm", .family = kZQ},  {.model = "ZQ24-3Qm", .family = kZQ},   {.model = "ZQ195-3Qm", .family = kZQ},
    {.model = "ZQ68-3Qm", .family = kZQ},   {.model = "ZQ36-3Qm", .family = kZQ},   {.model = "ZQ85-3Qm", .family = kZQ},
    {.model = "ZQ160-3Qm", .family = kZQ},  {.model = "ZQ54-3Qm", .family = kZQ},   {.model = "ZQ68-2Qm", .family = kZQ},
    {.model = "ZQ24-1Qm", .family = kZQ},   {.model = "ZQ250-2Qm", .family = kZQ},  {.model = "ZQ105-2Qm", .family = kZQ},
    {.model = "ZQ310-2Qm", .family = kZQ},  {.model = "ZQ105-1Qm", .family = kZQ},  {.model = "ZQ195-2Qm", .family = kZQ},
    {.model = "ZQ85-2Qm", .family = kZQ},

    {.model = "HV1250-3Qm", .family = kHV}, {.model = "HV960-3Qm", .family = kHV},  {.model = "HV1530-3Qm", .family = kHV},
    {.model = "HV680-3Qm", .family = kHV},  {.model = "HV215-3Qm", .family = kHV},  {.model = "HV1170-3Qm", .family = kHV},
    {.model = "HV330-2Qm", .family = kHV},  {.model = "HV140-2Qm", .family = kHV},  {.model = "HV75-2Qm", .family = kHV},
    {.model = "HV680-2Qm", .family = kHV},  {.model = "HV290-3Qm", .family = kHV},  {.model = "HV960-2Qm", .family = kHV},
    {.model = "HV865-3Qm", .family = kHV},  {.model = "HV410-2Qm", .family = kHV},  {.model = "HV1390-3Qm", .family = kHV},
    {.model = "HV505-3Qm", .family = kHV},

    {.model = "7200Tk", .family = kTnTk},   {.model = "2600Tk", .family = kTnTk},   {.model = "11400Tk", .family = kTnTk},
    {.model = "5300Tk", .family = kTnTk},   {.model = "16800Tk", .family = kTnTk},  {.model = "3900Tk", .family = kTnTk},
    {.model = "8700Tk", .family = kTnTk},   {.model = "7200Tn", .family = kTnTk},   {.model = "2600Tn", .family = kTnTk},
    {.model = "11400Tn", .family = kTnTk},  {.model = "5300Tn", .family = kTnTk},   {.model = "16800Tn", .family = kTnTk},
    {.model = "3900Tn", .family = kTnTk},   {.model = "8700Tn", .family = kTnTk},

    {.model = "PLV27", .family = kPLV},     {.model = "PLV12", .family = kPLV},     {.model = "PLV41", .family = kPLV},

    {.model = "KTR4630", .family = kKTR},   {.model = "KTR12870", .family = kKTR},  {.model = "KTR6940", .family = kKTR},
    {.model = "KTR15310", .family = kKTR},  {.model = "KTR10450", .family = kKTR},  {.model = "KTR8120", .family = kKTR},
    {.model = "KTR3280", .family = kKTR},   {.model = "KTR9770", .family = kKTR},

    {.model = "ORV-A641", .family = kOrvalen},    {.model = "ORV-A1101", .family = kOrvalen},
    {.model = "ORV-A851", .family = kOrvalen},    {.model = "ORV-A4301", .family = kOrvalen},
    {.model = "ORV-A3901", .family = kOrvalen},   {.model = "ORV-A1103", .family = kOrvalen},
    {.model = "ORV-A853", .family = kOrvalen},    {.model = "ORV-A4303", .family = kOrvalen},
    {.model = "ORV-A1703", .family = kOrvalen},   {.model = "ORV-A3903", .family = kOrvalen},
    {.model = "ORV-A21503", .family = kOrvalen},  {.model = "ORV-A34603", .family = kOrvalen},
    {.model = "ORV-A641L", .family = kOrvalen},   {.model = "ORV-A1101L", .family = kOrvalen},
    {.model = "ORV-A851L", .family = kOrvalen},   {.model = "ORV-A4301L", .family = kOrvalen},
    {.model = "ORV-A3901L", .family = kOrvalen},  {.model = "ORV-A1103L", .family = kOrvalen},
    {.model = "ORV-A853L", .family = kOrvalen},   {.model = "ORV-A4303L", .family = kOrvalen},
    {.model = "ORV-A1703L", .family = kOrvalen},  {.model = "ORV-A3903L", .family = kOrvalen},
    {.model = "ORV-A21503L", .family = kOrvalen}, {.model = "ORV-A34603L", .family = kOrvalen},
};

} // namespace

CModelFamilyTable::CModelFamilyTable(std::span<const ModelFamilyPair> rows)
{
    for (const ModelFamilyPair& row : rows) {
        const CStrA model(row.model);
        const CStrA family(row.family);
        // A family's set comes into being with its first model; a model without a family is
        // supported but belongs to no set.
        if (!family.empty())
            families_[family].insert(model);
        models_.insert_or_assign(model, family);
    }
}

const CStrA* CModelFamilyTable::FindFamily(std::string_view model) const noexcept
{
    auto it = models_.find(model);
    return it == models_.end() ? nullptr : &it->second;
}

const ExactSet* CModelFamilyTable::FindFamilyModels(std::string_view family) const noexcept
{
    auto it = families_.find(family);
    return it == families_.end() ? nullptr : &it->second;
}

bool CModelFamilyTable::IsModelInFamily(std::string_view model, std::string_view family) const noexcept
{
    const ExactSet* set = FindFamilyModels(family);
    return set && set->find(model) != set->end();
}

const CModelFamilyTable& GetModelFamilyTable()
{
    static const CModelFamilyTable table(kModelRows);
    return table;
}

std::span<const ModelFamilyPair> GetSupportedModelRows() noexcept { return kModelRows; }

} // namespace zk
