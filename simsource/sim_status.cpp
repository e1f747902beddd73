// The status register groups' commands: "STAT:OPER", "STAT:QUES" and the questionable instrument
// summary "STAT:QUES:INST:ISUM", each with its condition, event and enable registers, and
// "STAT:PRES". Reading an event register clears it.
#include "simsource/sim_source.h"
#include <charconv>

namespace zk::sim {

namespace {

// An enable value as SCPI takes it: a decimal integer from 0 to 65535; false, with the error queued,
// for anything else.
bool ParseEnable(SimSource& source, const std::string& text, int* value)
{
    long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec == std::errc::invalid_argument || end != text.data() + text.size()) {
        source.PushError(-104, "Data type error");
        return false;
    }
    if (ec == std::errc::result_out_of_range || v < 0 || v > 65535) {
        source.PushError(-222, "Data out of range");
        return false;
    }
    *value = static_cast<int>(v);
    return true;
}

// The outputs the questionable summary answers for: all of them while the outputs are coupled, else
// the selected one.
std::vector<int> AddressedOutputs(const SimSource& s)
{
    if (s.OutputsCoupled()) return {0, 1, 2};
    return {s.SelectedOutput() - 1};
}

} // namespace

// Each group's rows read and write its registers through `group`, which finds the group (or the
// addressed outputs' summaries) with the state lock held.
void SimSource::InstallStatusRows()
{
    using Groups = std::vector<RegisterGroup*> (*)(SimSource&);
    struct GroupCommands {
        const char* header;
        Groups groups;
    };
    const GroupCommands kGroups[] = {
        {"STATus:OPERation", [](SimSource& s) { return std::vector<RegisterGroup*>{&s.status_.operation}; }},
        {"STATus:QUEStionable", [](SimSource& s) { return std::vector<RegisterGroup*>{&s.status_.questionable}; }},
        {"STATus:QUEStionable:INSTrument:ISUMmary", [](SimSource& s) {
             std::vector<RegisterGroup*> groups;
             for (int output : AddressedOutputs(s)) groups.push_back(&s.status_.summary[output]);
             return groups;
         }},
    };
    for (const GroupCommands& g : kGroups) {
        const Groups groups = g.groups;
        const std::string header = g.header;
        AddCommand({.pattern = header + ":CONDition", .query = true,
                    .handler = [groups](SimSource& s, const Command&, std::string* r) {
                        s.AdvanceTrigger();
                        int value = 0;
                        for (RegisterGroup* group : groups(s)) value |= group->condition;
                        *r = std::to_string(value);
                    }});
        auto readEvent = [groups](SimSource& s, const Command&, std::string* r) {
            s.AdvanceTrigger();
            int value = 0;
            for (RegisterGroup* group : groups(s)) value |= group->TakeEvent();
            s.status_.Update();
            *r = std::to_string(value);
        };
        AddCommand({.pattern = header, .query = true, .handler = readEvent});
        AddCommand({.pattern = header + ":EVENt", .query = true, .handler = readEvent});
        AddCommand({.pattern = header + ":ENABle", .query = true,
                    .handler = [groups](SimSource& s, const Command&, std::string* r) {
                        // Coupled outputs answer with the first one's enable register.
                        *r = std::to_string(groups(s).front()->enable);
                    }});
        AddCommand({.pattern = header + ":ENABle", .query = false,
                    .handler = [groups](SimSource& s, const Command& c, std::string*) {
                        int value = 0;
                        if (!ParseEnable(s, c.args, &value)) return;
                        for (RegisterGroup* group : groups(s)) group->enable = value & 0x7FFF;
                        s.status_.Update();
                    }});
    }
    // SCPI's preset: the groups' enable registers back to 0.
    AddCommand({.pattern = "STATus:PRESet", .query = false, .handler = [](SimSource& s, const Command&, std::string*) {
                    s.status_.operation.enable = 0;
                    s.status_.questionable.enable = 0;
                    for (RegisterGroup& output : s.status_.summary) output.enable = 0;
                    s.status_.Update();
                }});
}

void SimSource::SetOperationCondition(int bits)
{
    std::lock_guard guard(mutex_);
    status_.operationBits = bits;
    status_.Update();
}

void SimSource::SetQuestionableCondition(int bits)
{
    std::lock_guard guard(mutex_);
    status_.questionableBits = bits;
    status_.Update();
}

void SimSource::SetQuestionableSummary(int output, int bits)
{
    std::lock_guard guard(mutex_);
    if (output < 1 || output > StatusModel::kOutputs) return;
    status_.summary[output - 1].SetCondition(bits);
    status_.Update();
}

} // namespace zk::sim
