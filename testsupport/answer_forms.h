// The instruments the session's recovery meets, as the simulated source plays them, the changes between
// them an instrument may make mid-session, and the lines the recovery sends to each: the tests and the
// bench that try every form share them.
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

// The instrument of a form.
inline const InstrumentForm& FormOf(sim::AnswerForm form)
{
    for (const InstrumentForm& f : kInstrumentForms)
        if (f.form == form) return f;
    return kInstrumentForms[0];
}

// An instrument that changes how it answers mid-session (new firmware, a setting changed at its panel),
// each way between joining the numbers to its identity and not.
struct FormChange {
    const char* name;  // a test parameter's name
    sim::AnswerForm from, to;
};
inline constexpr FormChange kFormChanges[] = {
    {"SemicolonToIdentityAlone", sim::AnswerForm::Semicolon, sim::AnswerForm::NoEnables},
    {"SemicolonToLinePerAnswer", sim::AnswerForm::Semicolon, sim::AnswerForm::LinePerAnswer},
    {"CommaToIdentityAlone", sim::AnswerForm::Comma, sim::AnswerForm::NoEnables},
    {"IdentityAloneToSemicolon", sim::AnswerForm::NoEnables, sim::AnswerForm::Semicolon},
    {"LinePerAnswerToComma", sim::AnswerForm::LinePerAnswer, sim::AnswerForm::Comma},
    {"IdentityAloneToLinePerAnswer", sim::AnswerForm::NoEnables, sim::AnswerForm::LinePerAnswer},
};

// When an instrument that answers the recovery with its identity alone sends a line shaped like a
// recovery's answer ("<identity>;0;0") on its own, once the session has learned it: in step before a
// lost reply, after the lost reply's call failed (the next recovery reads it once its sync query went
// out, in the place of its answer), or during a recovery, right behind the identity that answers its
// sync query.
enum class SyncShapedLine { InStep, OutOfStep, DuringARecovery };
struct SyncShapedCase {
    const char* name;  // a test parameter's name
    const char* what;  // as a report says it
    SyncShapedLine when;
};
inline constexpr SyncShapedCase kSyncShapedCases[] = {
    {"InStepBeforeTheLostReply", "in step, before the lost reply", SyncShapedLine::InStep},
    {"AfterTheLostReplysCallFailed", "after the lost reply's call failed, before the next call", SyncShapedLine::OutOfStep},
    {"DuringTheRecovery", "during the recovery, behind its sync query's answer", SyncShapedLine::DuringARecovery},
};

// An instrument that joins the numbers, taken for one that answers with its identity alone (a lost
// reply, then the answers to the next two recoveries' sync queries lost), and what comes next: a lost
// reply, or its identity line sent on its own (as at a power cycle) while a reply is late.
enum class AfterTakenAlone { ALostReply, AnIdentityLineWhileAReplyIsLate };
struct TakenAloneCase {
    const char* name;  // a test parameter's name
    sim::AnswerForm form;
    AfterTakenAlone then;
};
inline constexpr TakenAloneCase kTakenAloneCases[] = {
    {"JoinedBySemicolon_ALostReply", sim::AnswerForm::Semicolon, AfterTakenAlone::ALostReply},
    {"JoinedByComma_ALostReply", sim::AnswerForm::Comma, AfterTakenAlone::ALostReply},
    {"JoinedBySemicolon_AnIdentityLineWhileAReplyIsLate", sim::AnswerForm::Semicolon, AfterTakenAlone::AnIdentityLineWhileAReplyIsLate},
    {"JoinedByComma_AnIdentityLineWhileAReplyIsLate", sim::AnswerForm::Comma, AfterTakenAlone::AnIdentityLineWhileAReplyIsLate},
};

// What a recovery sends: the sync query, and "*IDN?" too where the instrument's identity comes without
// the numbers (asked once that identity has come) or where the recovery before ended at the identity
// alone (afterIdentityAlone: asked right behind the sync query, whatever the instrument answers now). A
// recovery ends at the identity alone where the instrument does not join the numbers; where it does, at
// its sync line, and the next recovery sends the sync query alone.
inline std::vector<std::string> RecoveryLines(const InstrumentForm& form, bool afterIdentityAlone = false)
{
    constexpr const char* kSyncQuery = "*IDN?;*ESE?;*ESE?";
    if (form.joins && !afterIdentityAlone) return {kSyncQuery};
    return {kSyncQuery, "*IDN?"};
}

} // namespace zk::test
