// A model IEEE 488.2 instrument behind a message link, in virtual time, for the simulation of the
// session's way back in step (reply_sim_test.cpp). It reads lines (program units split by ";", quoted
// text, definite and indefinite blocks) and answers the queries of a line in one message, the units'
// answers joined by ";", its lines in the order it read them; each answer says whose it is. Real
// instruments answer a line of several queries in other forms too (AnswerForm): the answers joined by
// ",", a query it does not know left unanswered, each answer a message of its own. A fault
// per line makes its answer late, lost, cut in two or garbled, or sends a line of its own right behind
// it (in the same send, or a moment later) when it is the last answer owed; the instrument also sends lines on its own when told, whole or cut in two,
// its identity line and lines of a recovery's answer's shape among them. Some instruments answer no line
// of several queries, or fewer of a line's queries than it asks. It may stall: everything it owes then
// comes at once, a burst whose messages the link paces a few ms apart. The link carries one message at
// a time, each piece arriving at a known time; the session takes the bytes that have arrived by its
// clock, and nothing else moves time. Every byte says which message it belongs to, and whether
// it is a message's first piece or the rest of a cut one: the simulation's oracle names the message a
// read returned by that, never by its text.
#pragma once
#include "io/clock.h"
#include "simsource/answer_form.h"
#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <deque>
#include <string>
#include <vector>

namespace zk::test::sim {

inline constexpr Millis kNever = ~Millis{0};

// Who wrote a line's first byte.
enum class Writer { Driver, Caller };

// How the instrument answers a line of several queries: a query it does not know draws no answer.
using AnswerForm = zk::sim::AnswerForm;
inline const char* FormName(AnswerForm form)
{
    switch (form) {
    case AnswerForm::Semicolon: return "answers joined by \";\"";
    case AnswerForm::Comma: return "answers joined by \",\"";
    case AnswerForm::NoServiceEnable: return "no *SRE?";
    case AnswerForm::NoEnables: return "neither *ESE? nor *SRE?";
    case AnswerForm::LinePerAnswer: return "each answer a line of its own";
    }
    return "";
}

// A line the instrument read, and what it sent for it.
struct Line {
    Writer writer = Writer::Driver;
    std::string text;         // as read, without its end
    Millis begunAt = 0;       // when its first byte came
    Millis readAt = 0;
    bool asks = false;        // it holds a query
    bool identityOnly = false;  // its one query is the identity query
    bool identityFirst = false;  // its first query is: its answer begins with the identity
    long queries = 0;         // its query units
    long answered = 0;        // of those, the ones it knows: each has an answer
    std::string answer;       // its answer's text, without the line end (the first message's, when several)
    std::vector<std::string> answers;  // the messages of its answer (none: it knows none of its queries)
    bool lost = false;        // its answer is never sent
    long message = -1;        // the (first) message that carried its answer, once sent
    std::vector<long> parts;  // every message of its answer, once sent
};

// A message the instrument put on the link.
struct Message {
    long line = -1;           // the line it answers; -1: a line sent on its own
    long part = 0;            // which message of that line's answer
    std::string text;         // without the line end
    bool identity = false;    // an identity line of its own, or the answer of a line that asked the identity first
    // What it carries, as the instrument made it: the identity it answered with (an identity line's), and
    // how many number answers it joins after the identity in one message.
    std::string named;
    long numbers = 0;
    Millis at = kNever;       // when its first byte arrived
    Millis restAt = kNever;   // when the rest of a cut message arrived
    long behind = -1;         // a line of its own sent right behind this message
    long ahead = -1;          // for such a line, the message it came right behind
    long linesRead = 0;       // the lines the instrument had read when it went on the link
    size_t lastPiece = 0;     // where in the link's pieces its last piece (the one with its line end) is
    size_t cutAt = 0;         // the bytes of its first piece, when cut
    Millis takenAt = kNever;      // when a read took its first byte
    Millis restTakenAt = kNever;  // when a read took the first byte of its rest
    // When the whole message has arrived.
    Millis End() const { return restAt != kNever ? restAt : at; }
};

// Which part of which message a byte belongs to.
struct Piece {
    long message = -1;  // -1: none
    bool rest = false;  // the rest of a cut message, which comes as a message of its own
    bool operator==(const Piece&) const = default;
};

// A piece as it went on the link, in the link's order.
struct SentPiece {
    Millis at;
    Piece piece;
    bool ends;  // it ends its message (holds the line end)
};

class ModelInstrument {
public:
    // What happens to one line's answer.
    struct Fault {
        long lateMs = 0;
        bool lost = false;
        size_t cutAt = 0;  // 0: one piece; else its first cutAt bytes, then the rest gapMs later
        long gapMs = 0;
        bool garbage = false;
        // A line of its own sent right behind the answer ("" : none), an identity line when
        // `behindIsIdentity`: in the same send, or `behindMs` after its last byte (the link held for it).
        std::string behind;
        bool behindIsIdentity = false;
        long behindMs = 0;
    };

    std::string identity;
    AnswerForm form = AnswerForm::Semicolon;
    long processMs = 1;
    // Quirks of some instruments, beside the form: a line of several queries draws no answer at all; it
    // answers at most this many of a line's queries (0: all), so that an identity comes with fewer
    // numbers than asked.
    bool severalUnanswered = false;
    long answersAtMost = 0;
    // The link's time between one answer's message and the next (a burst of them spans a few ms).
    long paceMs = 0;
    // The fault for the answer of a line (none when unset).
    std::function<Fault(const Line&)> faultFor;
    // Each event of the instrument and the link, for the schedule's script.
    std::function<void(Millis, const std::string&)> trace;

    std::vector<Line> lines;
    std::vector<Message> messages;
    // Every piece in the order it went on the link.
    std::vector<SentPiece> pieces;

    // Bytes the session wrote at `now`.
    void Receive(const std::string& bytes, Millis now, Writer writer)
    {
        for (char c : bytes) Step(c, now, writer);
    }

    // A line sent on its own, starting at `at` (the link may hold it until the message before it is
    // through), whole or cut after `cutAt` bytes with the rest `gapMs` later.
    void SendOnItsOwn(const std::string& text, Millis at, const std::string& what, size_t cutAt = 0, long gapMs = 0)
    {
        Queue({at, text + "\n", cutAt, gapMs, -1, what, false, "", false, 0, 0});
    }
    // Its identity line on its own, as its identity reads when the line goes; with `numbers` ("0") joined
    // after it by `join`, a line of a recovery's answer's shape.
    void SendIdentityOnItsOwn(Millis at, size_t cutAt = 0, long gapMs = 0, long numbers = 0, char join = ';')
    {
        Outgoing out{at, "", cutAt, gapMs, -1, numbers > 0 ? "its identity and numbers on its own" : "its identity on its own", true, "", false, 0, 0};
        out.ownNumbers = numbers;
        out.join = join;
        Queue(std::move(out));
    }

    // It stalls: every answer it has not sent goes at `until`, one behind the other as the link paces them,
    // and the lines it reads before then are answered then (a late one later). A stall already under way
    // ends at `until` instead.
    void Stall(Millis now, Millis until)
    {
        std::vector<Outgoing> held;
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->second.line < 0) {
                ++it;
                continue;
            }
            held.push_back(std::move(it->second));
            it = pending_.erase(it);
        }
        for (Outgoing& out : held) {
            out.desired = until;
            pending_.emplace(until, std::move(out));
        }
        lastAnswer_ = until;
        Trace(now, "stalls: everything it owes goes at " + std::to_string(until - now) + " ms from now");
    }

    // The earliest time a byte not taken yet arrives; kNever when none will.
    Millis NextArrival(Millis now)
    {
        Pump(now);
        if (!segments_.empty()) return segments_.front().at;
        for (const auto& [desired, out] : pending_)
            if (!Silenced(out)) return std::max(desired, linkFree_);
        return kNever;
    }

    // Takes one byte that has arrived by `now`, and says whose it is.
    bool Take(Millis now, char* c, Piece* piece = nullptr)
    {
        Pump(now);
        if (segments_.empty() || segments_.front().at > now) return false;
        Segment& s = segments_.front();
        if (piece) *piece = s.piece;
        if (pos_ == 0) {
            Message& m = messages[static_cast<size_t>(s.piece.message)];
            (s.piece.rest ? m.restTakenAt : m.takenAt) = now;
        }
        *c = s.bytes[pos_++];
        if (pos_ == s.bytes.size()) {
            segments_.pop_front();
            pos_ = 0;
        }
        return true;
    }

    // Whether it answers this line, read on its own, in one message that holds an answer for each of its
    // queries (or asks nothing).
    bool AnswersInOneMessage(const std::string& text) const
    {
        ModelInstrument probe;
        probe.identity = identity;
        probe.form = form;
        probe.severalUnanswered = severalUnanswered;
        probe.answersAtMost = answersAtMost;
        probe.Receive(text + "\n", 0, Writer::Caller);
        const Line& line = probe.lines.back();
        return !line.asks || (line.answers.size() == 1 && line.answered == line.queries);
    }

    // Until when the instrument is busy with the lines it read (an answer it lost took its time too).
    Millis BusyUntil() const { return lastAnswer_; }

    // Every answer it decided to send has arrived by `now` (lines of its own may still come).
    bool AnswersArrived(Millis now)
    {
        Pump(now);
        for (const auto& [desired, out] : pending_)
            if (out.line >= 0) return false;
        for (const Segment& s : segments_)
            if (s.at > now) return false;
        return true;
    }

    // Whether its identity lines of its own go out from `now`: another instrument standing in for it
    // sends none (a line of its own from another instrument is a line like any, the caller's case).
    // Those whose turn came while it kept them back are gone.
    void Announce(bool on, Millis now)
    {
        Pump(now);
        announces_ = on;
    }
    // Its identity from `now` (what went before went with the identity it had), announced or not.
    void ChangeIdentity(const std::string& text, bool announce, Millis now)
    {
        Pump(now);
        identity = text;
        announces_ = announce;
    }

    // The identity lines of its own it keeps back while another instrument stands in for it are gone.
    void ForgetSilenced()
    {
        for (auto it = pending_.begin(); it != pending_.end();) it = Silenced(it->second) ? pending_.erase(it) : std::next(it);
    }

    // Nothing more will come: every answer and every line of its own has arrived by `now`.
    bool Quiet(Millis now)
    {
        Pump(now);
        return pending_.empty() && (segments_.empty() || segments_.back().at <= now);
    }

    // Whether a message was cut, its rest still to come, at some time from `from` to `to`.
    bool CutBetween(Millis from, Millis to) const
    {
        for (const Message& m : messages)
            if (m.restAt != kNever && m.restAt > from && m.at < to) return true;
        return false;
    }

private:
    struct Outgoing {
        Millis desired;
        std::string bytes;  // with the line end
        size_t cutAt;
        long gapMs;
        long line;  // the line it answers; -1: sent on its own
        std::string what;
        bool identityLine;
        std::string behind;  // a line of its own right behind it
        bool behindIsIdentity;
        long behindMs;
        long part;  // which message of the line's answer
        std::string named = {};    // the identity it answers with
        long numbers = 0;
        long ownNumbers = 0;  // an identity line of its own: the numbers joined after it
        char join = ';';
    };
    struct Segment {
        Millis at;
        std::string bytes;
        Piece piece;
    };
    enum class Block { None, Hash, Length, Data, ToLineEnd };
    struct Unit {
        std::string text;
        bool asks = false;
    };

    void Trace(Millis at, const std::string& text)
    {
        if (trace) trace(at, text);
    }

    void Queue(Outgoing out) { pending_.emplace(out.desired, std::move(out)); }

    // An identity line of its own that does not go out when its turn comes.
    bool Silenced(const Outgoing& out) const { return out.line < 0 && out.identityLine && !announces_; }

    void Put(Millis at, std::string bytes, Piece piece, bool ends)
    {
        pieces.push_back({at, piece, ends});
        segments_.push_back({at, std::move(bytes), piece});
    }

    // Puts one message on the link from `start`; returns its id.
    long Send(const Outgoing& out, Millis start)
    {
        const long id = static_cast<long>(messages.size());
        Message m;
        m.line = out.line;
        m.part = out.part;
        m.text = out.bytes.substr(0, out.bytes.size() - 1);
        m.identity = out.identityLine;
        m.named = out.identityLine ? out.named : "";
        m.numbers = out.numbers;
        m.at = start;
        m.linesRead = static_cast<long>(lines.size());
        if (out.line >= 0) {
            Line& line = lines[static_cast<size_t>(out.line)];
            if (line.message < 0) line.message = id;
            line.parts.push_back(id);
        }
        std::string what = out.what + " [message " + std::to_string(id) + "]";
        if (out.cutAt > 0 && out.cutAt < out.bytes.size()) {
            Put(start, out.bytes.substr(0, out.cutAt), {id, false}, false);
            linkFree_ = start + static_cast<Millis>(out.gapMs);
            m.restAt = linkFree_;
            m.cutAt = out.cutAt;
            Put(linkFree_, out.bytes.substr(out.cutAt), {id, true}, true);
            m.lastPiece = pieces.size() - 1;
            Trace(start, "sends " + what + " cut after " + std::to_string(out.cutAt) + " bytes, the rest " + std::to_string(out.gapMs) + " ms later");
        } else {
            Put(start, out.bytes, {id, false}, true);
            m.lastPiece = pieces.size() - 1;
            linkFree_ = start;
            Trace(start, "sends " + what);
        }
        messages.push_back(m);
        return id;
    }

    // Puts on the link every message whose turn has come by `now`.
    void Pump(Millis now)
    {
        while (!pending_.empty()) {
            const auto it = pending_.begin();
            const Millis start = std::max(it->first, linkFree_);
            if (start > now) break;
            Outgoing out = it->second;
            pending_.erase(it);
            if (Silenced(out)) continue;
            if (out.line < 0 && out.identityLine) {
                out.bytes = identity;
                for (long i = 0; i < out.ownNumbers; ++i) out.bytes += std::string(1, out.join) + "0";
                out.bytes += "\n";
                out.named = identity;
                out.numbers = out.ownNumbers;
            }
            const long id = Send(out, start);
            SendBehind(out, id);
            // The link paces the messages of answers (a burst of them spans a few ms); lines of its own go
            // back to back (one that never pauses).
            if (out.line >= 0) linkFree_ += static_cast<Millis>(paceMs);
        }
    }

    // A line of its own right behind the answer message `id` just sent, when its fault asks for one.
    void SendBehind(const Outgoing& out, long id)
    {
        // A line of its own goes behind the last answer owed only: one that would come while a later
        // query waits could not be told from that query's answer (the README's case, not this fault).
        if ((out.behind.empty() && !out.behindIsIdentity) || out.line != lastAsking_) return;
        // The line of its own follows the answer's last byte at once, or a moment later.
        Outgoing ownLine{linkFree_, out.behindIsIdentity ? identity + "\n" : out.behind + "\n", 0, 0, -1,
                         out.behindIsIdentity ? "its identity on its own right behind it" : "a line of its own right behind it",
                         out.behindIsIdentity, "", false, 0, 0, out.behindIsIdentity ? identity : "", 0};
        if (Silenced(ownLine)) return;
        const long own = Send(ownLine, linkFree_ + static_cast<Millis>(out.behindMs));
        messages[static_cast<size_t>(id)].behind = own;
        messages[static_cast<size_t>(own)].ahead = id;
    }

    static std::string Upper(std::string s)
    {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }

    // A number answer, as this instrument gives them ("0", "+0").
    static bool IsNumber(const std::string& text)
    {
        const size_t digits = text.find_first_of("0123456789");
        return digits <= 1 && text.find_first_not_of("+-0123456789") == std::string::npos && (digits == 0 || text[0] == '+' || text[0] == '-');
    }

    static bool IsIdentityQuery(std::string header)
    {
        header = Upper(header);
        if (!header.empty() && header[0] == ':') header.erase(0, 1);
        return header == "*IDN?";
    }

    // Whether its form leaves a query unanswered: a common query it does not know.
    bool Unknown(const std::string& header) const
    {
        const std::string h = Upper(header);
        if (h == "*SRE?") return form == AnswerForm::NoServiceEnable || form == AnswerForm::NoEnables;
        return h == "*ESE?" && form == AnswerForm::NoEnables;
    }

    // The answer to one query unit's header (any other header it knows: "0").
    std::string AnswerOf(std::string header, bool garbage) const
    {
        if (IsIdentityQuery(header)) return identity;
        header = Upper(header);
        if (header == "*ESR?") return "+0";
        auto number = [&](size_t prefix) { return header.substr(prefix, header.size() - prefix - 1); };
        if (header.rfind("QN", 0) == 0) return garbage ? "G" + number(2) + "x" : number(2);
        if (header.rfind("QS", 0) == 0) return "SINE,SQUARE,W" + number(2);
        if (header.rfind("QE", 0) == 0) return "-113,Undefined header " + number(2);
        if (header.rfind("Q", 0) == 0) return "r" + number(1);
        if (header.rfind("C", 0) == 0) return "c" + number(1);
        return "0";
    }

    void EndUnit()
    {
        size_t b = unit_.text.find_first_not_of(" \t");
        std::string header = b == std::string::npos ? "" : unit_.text.substr(b);
        header = header.substr(0, header.find_first_of(" \t\r"));
        if (unit_.asks || !header.empty()) units_.push_back({header, unit_.asks});
        unit_ = Unit();
    }

    void EndLine(Millis now)
    {
        EndUnit();
        Line line;
        line.writer = lineWriter_;
        line.begunAt = lineBegunAt_;
        line.text = text_;
        line.readAt = now;
        std::vector<std::string> queries;
        for (const Unit& u : units_)
            if (u.asks) queries.push_back(u.text);
        line.asks = !queries.empty();
        line.queries = static_cast<long>(queries.size());
        line.identityOnly = queries.size() == 1 && IsIdentityQuery(queries[0]);
        line.identityFirst = !queries.empty() && IsIdentityQuery(queries[0]);
        const long id = static_cast<long>(lines.size());
        Fault fault;
        if (line.asks && faultFor) fault = faultFor(line);
        std::vector<std::string> units;
        long numbers = 0;  // the number answers after the identity, while every one after it is a number
        bool allNumbers = true;
        for (const std::string& q : queries)
            if (!Unknown(q) && !(severalUnanswered && queries.size() > 1) && (answersAtMost == 0 || static_cast<long>(units.size()) < answersAtMost)) {
                units.push_back(AnswerOf(q, fault.garbage));
                if (units.size() > 1) {
                    allNumbers = allNumbers && IsNumber(units.back());
                    numbers = allNumbers ? numbers + 1 : 0;
                }
            }
        line.answered = static_cast<long>(units.size());
        if (form == AnswerForm::LinePerAnswer) {
            line.answers = units;
        } else if (!units.empty()) {
            const char* join = form == AnswerForm::Comma ? "," : ";";
            line.answers.push_back(units[0]);
            for (size_t i = 1; i < units.size(); ++i) line.answers[0] += join + units[i];
        }
        if (!line.answers.empty()) line.answer = line.answers[0];
        line.lost = line.asks && (fault.lost || line.answers.empty());
        lines.push_back(line);
        Trace(now, std::string("reads ") + (line.writer == Writer::Caller ? "the caller's" : "the driver's") + " line " + std::to_string(id)
                       + " \"" + text_ + "\"");
        if (line.asks) {
            lastAsking_ = id;
            const Millis desired = std::max(now + static_cast<Millis>(processMs), lastAnswer_) + static_cast<Millis>(std::max(fault.lateMs, 0L));
            lastAnswer_ = desired;
            std::string late;
            if (fault.lateMs > 0) late = " (" + std::to_string(fault.lateMs) + " ms late)";
            if (line.answers.empty()) {
                Trace(now, "answers nothing for line " + std::to_string(id) + (severalUnanswered && queries.size() > 1 ? ": it answers no line of several queries" : ": it knows none of its queries"));
            } else if (line.lost) {
                Trace(now, "loses its answer \"" + line.answer + "\" for line " + std::to_string(id) + late);
            } else {
                // The messages of one answer go back to back; a cut or a line right behind it goes with its
                // first and its last message.
                for (size_t i = 0; i < line.answers.size(); ++i) {
                    const bool first = i == 0;
                    const bool last = i + 1 == line.answers.size();
                    std::string what = "\"" + line.answers[i] + "\" for line " + std::to_string(id);
                    if (line.answers.size() > 1) what += " (message " + std::to_string(i + 1) + " of " + std::to_string(line.answers.size()) + ")";
                    const bool identityLine = first && line.identityFirst;
                    Queue({desired, line.answers[i] + "\n", first ? fault.cutAt : 0, fault.gapMs, id, what + late, identityLine,
                           last ? fault.behind : "", last && fault.behindIsIdentity, fault.behindMs, static_cast<long>(i),
                           identityLine ? identity : "", identityLine && line.answers.size() == 1 ? numbers : 0});
                }
            }
        }
        text_.clear();
        units_.clear();
        inLine_ = false;
        quote_ = 0;
        block_ = Block::None;
    }

    void Step(char c, Millis now, Writer writer)
    {
        if (!inLine_) {
            inLine_ = true;
            lineWriter_ = writer;
            lineBegunAt_ = now;
        }
        switch (block_) {
        case Block::Data:
            text_ += c;
            if (--dataLeft_ == 0) block_ = Block::None;
            return;
        case Block::Length:
            if (c >= '0' && c <= '9') {
                text_ += c;
                dataLeft_ = dataLeft_ * 10 + (c - '0');
                if (--lengthDigits_ == 0) block_ = dataLeft_ > 0 ? Block::Data : Block::None;
                return;
            }
            block_ = Block::None;
            break;
        case Block::Hash:
            if (c >= '1' && c <= '9') {
                text_ += c;
                lengthDigits_ = c - '0';
                dataLeft_ = 0;
                block_ = Block::Length;
                return;
            }
            if (c == '0') {
                text_ += c;
                block_ = Block::ToLineEnd;
                return;
            }
            block_ = Block::None;
            break;
        case Block::ToLineEnd:
            if (c != '\n') {
                text_ += c;
                return;
            }
            break;
        case Block::None:
            break;
        }
        if (c == '\n') {
            EndLine(now);
            return;
        }
        text_ += c;
        if (quote_) {
            if (c == quote_) quote_ = 0;
            unit_.text += c;
            return;
        }
        if (c == '"' || c == '\'') quote_ = c;
        else if (c == '#') block_ = Block::Hash;
        else if (c == '?') unit_.asks = true;
        if (c == ';') {
            EndUnit();
            return;
        }
        unit_.text += c;
    }

    // Input.
    bool inLine_ = false;
    Writer lineWriter_ = Writer::Driver;
    Millis lineBegunAt_ = 0;
    std::string text_;
    std::vector<Unit> units_;
    Unit unit_;
    char quote_ = 0;
    Block block_ = Block::None;
    int lengthDigits_ = 0;
    long long dataLeft_ = 0;
    Millis lastAnswer_ = 0;
    long lastAsking_ = -1;  // the last line read that asks

    bool announces_ = true;

    // Output: messages waiting for their turn (by the time they want to start, then in order), and the
    // pieces on the link.
    std::multimap<Millis, Outgoing> pending_;
    Millis linkFree_ = 0;
    std::deque<Segment> segments_;
    size_t pos_ = 0;
};

} // namespace zk::test::sim
