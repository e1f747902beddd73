// How an instrument answers a line of several queries, as instruments in the field do: the simulated
// source (simsource/sim_source.h) and the reply simulation's model instrument (io/tests) play each.
// Every form answers a line of one query alike; they differ in how a line's answers go out, and in the
// optional IEEE 488.2 queries the instrument knows.
#pragma once

namespace zk::sim {

enum class AnswerForm {
    Semicolon,       // the answers joined by ";" in one message (IEEE 488.2; the family's)
    Comma,           // joined by "," in one message
    NoServiceEnable, // no "*SRE" (query or command): an instrument without a service request enable
    NoEnables,       // neither "*ESE" nor "*SRE": the recovery's "*IDN?;*ESE?;*ESE?" draws its identity alone
    LinePerAnswer,   // each answer a message of its own, in the order of the line's queries
};

} // namespace zk::sim
