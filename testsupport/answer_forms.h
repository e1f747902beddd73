// The instruments the session's recovery meets, as the simulated source plays them, and the lines the
// recovery sends to each: the tests and the bench that try every form share them.
#pragma once
#include "simsource/sim_source.h"
#include <string>
#include <vector>

namespace zk::test {

// One that joins the answers of "*IDN?;*ESE?;*ESE?" by ";" as IEEE 488.2 has it, one that joins them by
// ",", one that knows no "*SRE?" (which the recovery does not ask), and two whose identity comes without
// the numbers (it knows neither "*ESE?" nor "*SRE?", or sends each answer on a line of its own).
struct InstrumentForm {
    const char* name;  // a test parameter's name
    const char* what;  // as a report says it
    sim::SimSource::AnswerForm form;
    bool joins;  // its identity and both numbers come in one line
};
inline constexpr InstrumentForm kInstrumentForms[] = {
    {"JoinedBySemicolon", "answers joined by \";\"", sim::SimSource::AnswerForm::Semicolon, true},
    {"JoinedByComma", "answers joined by \",\"", sim::SimSource::AnswerForm::Comma, true},
    {"NoSre", "no \"*SRE?\"", sim::SimSource::AnswerForm::NoServiceEnable, true},
    {"IdentityAlone", "neither \"*ESE?\" nor \"*SRE?\" (its identity alone)", sim::SimSource::AnswerForm::NoEnables, false},
    {"LinePerAnswer", "each answer on a line of its own", sim::SimSource::AnswerForm::LinePerAnswer, false},
};

// What a recovery sends: the sync query; where the identity came without the numbers the session's
// first time, "*IDN?" too in the same attempt, and from then on "*IDN?" alone.
inline std::vector<std::string> RecoveryLines(const InstrumentForm& form, bool first)
{
    constexpr const char* kSyncQuery = "*IDN?;*ESE?;*ESE?";
    if (form.joins) return {kSyncQuery};
    if (first) return {kSyncQuery, "*IDN?"};
    return {"*IDN?"};
}

} // namespace zk::test
