// The figures the README's "Replies" promises, which the tests compare times with: never the rules'
// own constants, so that a constant changed in io/reply_state.h fails a test rather than moving it. And
// the README's words the reply simulation rests on: the sentences that name the cases where a call may
// return another query's answer (each excuse of the simulation's oracle cites one), and its table of
// messages, which every failure a call returns is checked against. readme_figures_test.cpp finds each of
// them in README.md, so that the README and the oracle cannot drift apart.
#pragma once

namespace zk::test {

// The link quiet this long behind a line shows what the line was: the settle behind a recovery's
// answer, Initialize's answer, an identity line alone, another instrument's line in a recovery's place.
inline constexpr long kReadmeQuietMs = 50;
// One attempt to get back in step takes at most this many I/O timeouts.
inline constexpr long kReadmeAttemptTimeouts = 3;
// An instrument that never pauses is listened to this much longer before a call goes on.
inline constexpr long kReadmeKeepsTalkingMs = 10000;

// The sentences of the README that name a wrong value's case, as they stand there (markdown's "**"
// and line breaks aside).
inline constexpr const char* kReadmeOwnLines =
    "Lines the instrument sends on its own while a query or a recovery waits are taken for the reply (its identity line only by a "
    "direct read, nothing behind it for 50 ms; one of the recovery's shape, <identity>;0;0, ends the recovery, whose call takes a late "
    "reply), as is a reply's rest after its read timed out: each later call or read takes the answer the one before was owed, until "
    "one does not fit or came before the next began.";
inline constexpr const char* kReadmeTimedOutRead =
    "A direct read that timed out, or a driver call that failed, puts the next reads out of step with the caller's lines: a late "
    "answer that comes after the caller's next write goes, with success, to the next read, each read after taking the line before's "
    "answer; answers the timed-out read dropped or cut are lost.";
inline constexpr const char* kReadmeUnreadAnswers =
    "Direct answers left unread (never read, an erroneous query's): the driver's next call waits up to one I/O timeout for them, or "
    "gets back in step; another instrument's answer to a \"*IDN?\" can answer it.";
inline constexpr const char* kReadmeReopen =
    "Reopening a serial port while the instrument still answers the session before: Initialize can take a line that session left.";
inline constexpr const char* kReadmeInitialize =
    "Initialize takes a line shaped like one (two fields or more, the first not a number, no \";\"), on a socket the first, on a "
    "serial port the last before the link is quiet for 50 ms.";
inline constexpr const char* kReadmePrice =
    "The identity price: a recovery ended at its deadline takes what is owed ahead for lost, and its identity lines for its own: an "
    "answer later than its deadline, or an identity line sent on its own (two before the next recovery's answer), answers a later call.";
inline constexpr const char* kReadmeOtherKinds =
    "One that skips a query it does not know, or sends each answer on a line of its own, answers a direct line of several queries "
    "in more or fewer messages than one: later reads take wrong messages.";

// The README's table of messages: a failure's COM code and its text, "<...>" standing for any text and
// "[...]" for the parts the README gives in parentheses, there or not.
struct ReadmeMessage {
    unsigned long hr;
    const char* text;
};
inline constexpr ReadmeMessage kReadmeMessages[] = {
    {0x80047059, "The response does not match the read format."},
    {0x80047059, "The instrument sent '<line>', a line that names the instrument as its identity does, where the answer to the query was expected."},
    {0x80044215, "The instrument did not answer \"*IDN?\"."},
    {0x80044215, "The instrument has not answered an earlier query; this one was not sent."},
    {0x80047059, "The instrument sent 1 message, '<line>', but no answer to \"<query>\"[, nor to the \"*IDN?\" asked after it,] in <ms> ms[ (one was "
                 "still arriving when the time ran out)]; this query was not sent."},
    {0x80047059, "The instrument sent <n> messages, the last '<line>', but no answer to \"<query>\"[, nor to the \"*IDN?\" asked after it,] in <ms> "
                 "ms[ (one was still arriving when the time ran out)]; this query was not sent."},
    {0x80047059, "The instrument answers \"*IDN?\" with another identity, '<identity>', where it gave '<identity>'; this query was not sent."},
    {0x80044215, "The instrument was still sending when the time to get back in step ran out; this query was not sent."},
    {0x80044214, "The session cannot get back in step in the middle of a message; the query was not sent."},
    {0x80047059, "The instrument sent '<line>', the answer still owed to an earlier \"<query>\" of the driver's and shaped as this line's: it went to "
                 "that query, and this line's answer is given up."},
    {0x80047059, "The response is longer than the session accepts."},
    {0x80044214, "A direct write stopped inside a block: the instrument waits for <n> more data byte[s].< >Finish the block with WriteBytes "
                 "(ZelkorACPwr_viWrite in C) before the driver's next call."},
    {0x80044214, "A direct write stopped <>inside the length of a block: <what>Finish the block with WriteBytes (ZelkorACPwr_viWrite in C) "
                 "before the driver's next call."},
    {0x80047059, "The instrument answered '<line>' to *IDN?, which is not an identity."},
    {0x80047059, "The instrument went on sending after \"*IDN?\" (the last line '<line>'[; an identity among them, '<identity>']), the link never "
                 "quiet for 50 ms: which line answered cannot be told."},
};

} // namespace zk::test
