#include "io/reply_state.h"
#include "io/identity_line.h"
#include <algorithm>
#include <numeric>

namespace zk {

namespace {

using Asks = ProgramScan::Asks;

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Units of an identity line after the identity: ";" outside quoted text.
long UnitsAfterIdentity(std::string_view message) noexcept
{
    long units = 0;
    char quote = 0;
    for (char c : message) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            ++units;
        }
    }
    return units;
}

// A shape a sync query may take ([shape]).
bool IsSyncShape(long numbers) noexcept { return numbers >= kMinSyncNumbers && numbers <= kMaxSyncNumbers; }
bool JoinedTo(std::string_view line, std::string_view identity) noexcept { return line.size() > identity.size() && line.starts_with(identity) && NumbersJoinedToIdentity(line, identity) > 0; }  // [identity-alone] the identity, numbers joined

// Whether a set of shapes (bit n: n numbers; 0: "*IDN?" alone) holds `numbers`, of any count (a caller's line may bring it).
bool HasShape(unsigned shapes, long numbers) noexcept { return numbers >= 0 && numbers <= kMaxSyncNumbers && ((shapes >> numbers) & 1u) != 0; }

char Upper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// What ends a unit's header besides ";" and the line end: blanks, quoted text or a block (no header holds them).
bool EndsHeader(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '"' || c == '\'' || c == '#'; }

} // namespace

// ---- the caller's bytes -------------------------------------------------------------------------

void ProgramScan::EndHeader() noexcept
{
    if (head_ == Head::Header && headMatched_ == static_cast<int>(kIdentityQuery.size())) unitIsIdentity_ = true;
    head_ = Head::Past;
}

void ProgramScan::EndUnit() noexcept
{
    EndHeader();
    if (unitAsks_) {
        if (queries_ == 0) firstIsIdentity_ = unitIsIdentity_; else again_ = again_ || unitIsIdentity_;
        queries_ = std::min(queries_ + 1, kMaxCounted + 1);
    }
    head_ = Head::Leading;
    headMatched_ = 0;
    unitAsks_ = false;
    unitIsIdentity_ = false;
}

ProgramScan::Line ProgramScan::EndLine() noexcept
{
    EndUnit();
    Line line;
    if (queries_ > 0) {
        line.asks = !firstIsIdentity_ ? Asks::Reply : queries_ == 1 ? Asks::Identity : Asks::IdentityFirst;
        if (firstIsIdentity_) line.more = queries_ - 1, line.again = again_;
    }
    *this = ProgramScan();
    return line;
}

bool ProgramScan::Step(char c) noexcept
{
    switch (block_) {
    case Block::Data:
        if (--dataLeft_ == 0) block_ = Block::None;
        return false;
    case Block::Length:
        if (IsDigit(c)) {
            dataLeft_ = dataLeft_ * 10 + static_cast<unsigned>(c - '0');
            if (--lengthDigits_ == 0) block_ = dataLeft_ > 0 ? Block::Data : Block::None;
            return false;
        }
        block_ = Block::None;  // a broken header: the byte is read as text again
        break;
    case Block::Hash:
        // One digit names the length's digits (at most nine, so the length fits easily); "#0" is a block to the line end.
        if (c >= '1' && c <= '9') {
            lengthDigits_ = c - '0';
            dataLeft_ = 0;
            block_ = Block::Length;
            return false;
        }
        if (c == '0') {
            block_ = Block::ToLineEnd;
            return false;
        }
        block_ = Block::None;
        break;
    case Block::ToLineEnd:
    case Block::None:
        break;
    }
    if (c == '\n') return true;
    begun_ = true;
    if (block_ == Block::ToLineEnd) return false;
    if (quote_) {
        if (c == quote_) quote_ = 0;  // a doubled quote closes and opens again
        return false;
    }
    if (c == ';') {
        EndUnit();
        return false;
    }
    if (head_ == Head::Leading && !EndsHeader(c)) {
        head_ = Head::Header;
        if (c == ':') return false;  // a header may start with a colon: ":*IDN?" is the identity query too
    }
    if (head_ == Head::Header) {
        if (EndsHeader(c)) {
            EndHeader();
        } else if (headMatched_ >= 0) {
            const bool next = headMatched_ < static_cast<int>(kIdentityQuery.size())
                && Upper(c) == kIdentityQuery[static_cast<size_t>(headMatched_)];
            headMatched_ = next ? headMatched_ + 1 : -1;
        }
    }
    if (c == '"' || c == '\'') {
        quote_ = c;
    } else if (c == '#') {
        block_ = Block::Hash;
    } else if (c == '?') {
        unitAsks_ = true;
    }
    return false;
}

long ProgramScan::QueriesIn(std::string_view bytes) const noexcept
{
    ProgramScan copy = *this;
    long queries = 0;
    copy.Feed(bytes, [&](Line line) { queries += line.asks != Asks::Nothing ? 1 : 0; });
    return queries;
}

long long ProgramScan::BlockBytesLeft() const noexcept
{
    if (block_ == Block::Data) return static_cast<long long>(dataLeft_);
    return block_ == Block::Length ? kLengthUnread : 0;
}

// ---- answers in order ([order] [late]: each stays owed, in its place, until it comes or is passed) ----

void ReplyState::Answers::PushBack(AnswerKind kind, long more, long count, bool again)
{
    if (count <= 0) return;
    if (!runs_.empty() && runs_.back().kind == kind && runs_.back().more == more && runs_.back().again == again) runs_.back().count += count;
    else runs_.push_back({kind, more, count, 0, again});
    size_ += count;
    if (kind == AnswerKind::Ordinary) ordinary_ += count; else maybeTaken_ = maybeTaken_ && Identities() > count;  // [errs-high] the one maybe taken went before
}

void ReplyState::Answers::PushFront(AnswerKind kind)
{
    if (!runs_.empty() && runs_.front().kind == kind && runs_.front().more == 0) ++runs_.front().count;
    else runs_.push_front({kind, 0, 1});
    ++size_;
    if (kind == AnswerKind::Ordinary) ++ordinary_;
}

void ReplyState::Answers::PopLastSync(long numbers) noexcept
{
    const auto run = std::find_if(runs_.rbegin(), runs_.rend(), [&](const Run& r) { return r.kind == AnswerKind::Sync && r.more == numbers; });
    if (run == runs_.rend()) return;
    --size_;
    if (--run->count == 0) runs_.erase(std::next(run).base()); else run->cut = std::min(run->cut, run->count);
}

void ReplyState::Answers::PopFront(bool keepWaited) noexcept
{
    if (runs_.empty()) return;
    --size_;
    if (runs_.front().kind == AnswerKind::Ordinary) { --ordinary_; waitedOut_ = keepWaited ? std::min(waitedOut_, ordinary_) : std::max(waitedOut_ - 1, 0L); }
    if (--runs_.front().count == 0) runs_.pop_front(); else runs_.front().cut -= runs_.front().cut > 0 ? 1 : 0;
}

// A run passed by a later answer: its answers came or were lost, as far as the count can tell; noted, one that begins
// with an identity may still come, whatever passed it (a wrong line may have: [own-answer]).
void ReplyState::Answers::PopRun(bool notePassed) noexcept
{
    const Run& run = runs_.front();
    if (notePassed && run.kind != AnswerKind::Ordinary) passedIdentity_[std::min(run.more, kMaxSyncNumbers + 1)] += run.count, passedShapes_ |= run.more > 0 && run.more <= kMaxSyncNumbers ? 1u << run.more : 0u, joinable_ |= run.kind == AnswerKind::Identity && !run.again && run.more <= kMaxSyncNumbers ? 1u << run.more : 0u;
    size_ -= run.count;
    if (run.kind == AnswerKind::Ordinary) { ordinary_ -= run.count; waitedOut_ = std::max(waitedOut_ - run.count, 0L); }
    runs_.pop_front();
}

bool ReplyState::Answers::OrdinaryCame() noexcept
{
    if (ordinary_ == 0) return false;  // nobody's: it says nothing of the answers owed
    PassIdentities();
    PopFront(true);
    return true;
}

void ReplyState::Answers::PassIdentities() noexcept
{
    // An ordinary message may be a line the instrument sent on its own, counted in an answer's place: what it passes may still come.
    while (!runs_.empty() && runs_.front().kind != AnswerKind::Ordinary) PopRun(true);
}

// A sync line of `numbers` answers a recovery's query of as many, or a caller's line of the identity and as many more.
bool ReplyState::Answers::TakesSync(const Run& run, long numbers) noexcept { return run.kind != AnswerKind::Ordinary && run.more == numbers; }

bool ReplyState::Answers::RecoveryExpects(long numbers) const noexcept
{
    const auto run = std::find_if(runs_.begin(), runs_.end(), [&](const Run& r) { return TakesSync(r, numbers); });
    return run != runs_.end() && run->kind == AnswerKind::Sync;
}

bool ReplyState::Answers::OrdinaryBeforeSync(long numbers) const noexcept
{
    for (const Run& run : runs_) {
        if (TakesSync(run, numbers)) return false;
        if (run.kind == AnswerKind::Ordinary) return true;
    }
    return false;
}

template <typename Takes>
bool ReplyState::Answers::PassTo(Takes takes, bool notePassed, long units, bool numbers, long most) noexcept
{
    const auto first = std::find_if(runs_.begin(), runs_.end(), takes);
    if (first == runs_.end()) return false;
    // [sync-pass] A caller's line's shape proves nothing: it may be an answer passed (still to come: the ordinary answers
    // owed are not lost) or one owed ahead of more units not come cut (fewer may come, but none once a line of as many came; a
    // recovery's only if all numbers; nothing behind).
    for (auto run = runs_.begin(); units > 0 && first->kind == AnswerKind::Identity && run != first; ++run)
        if ((run->more > std::max(units, most) && run->cut < run->count && (numbers || run->kind == AnswerKind::Identity)) || (PassedShape(units) && run->kind == AnswerKind::Ordinary)) return false;
    while (!takes(runs_.front())) PopRun(notePassed);
    PopFront();
    return true;
}

long ReplyState::Answers::CutCame(long numbers, long own) noexcept
{
    const auto larger = [&](const Run& r) { return r.kind == AnswerKind::Sync && r.more > numbers && r.cut < r.count; };
    const auto first = std::find_if(runs_.begin(), runs_.end(), larger);
    if (first != runs_.end() && first->more == own && std::none_of(std::next(first), runs_.end(), [&](const Run& r) { return r.kind == AnswerKind::Sync && r.more == own; })) return ++first->cut, -own;
    const long more = first != runs_.end() ? first->more : 0;
    return more > 0 && PassTo(larger, true) ? more : 0;
}

bool ReplyState::Answers::MoreNumbersCame(long seen) noexcept
{
    const auto more = [&](const Run& run) { return run.kind == AnswerKind::Ordinary || (run.kind == AnswerKind::Sync && run.more > seen); };
    const auto run = std::find_if(runs_.begin(), runs_.end(), more);
    long most = kMaxSyncNumbers;  // the most numbers of a passed answer whose identity may still come: this line may be its
    while (most > 0 && !PassedMayCome(most)) --most;
    return (run != runs_.end() && run->kind == AnswerKind::Sync && (run->more > seen + 1 || most > seen + 1 || PassTo(more, true))) || most > seen;
}

bool ReplyState::Answers::SyncCame(long numbers, bool notePassed, long most) noexcept
{
    const unsigned before = passedShapes_;
    const bool cutShort = numbers > 0 && numbers < kMinSyncNumbers && !PassedShape(numbers);  // no recovery's whole answer: one cut short, first (one passed: maybe it, late)
    const auto takes = [&](const Run& run) { return TakesSync(run, numbers) || (cutShort && run.kind == AnswerKind::Sync && run.more > 0); };
    const auto first = std::find_if(runs_.begin(), runs_.end(), takes);
    const bool larger = notePassed && numbers >= kMinSyncNumbers && std::any_of(runs_.begin(), first, [&](const Run& r) { return r.kind == AnswerKind::Sync && r.more > numbers; });
    const long whole = notePassed && first != runs_.end() && first->more > numbers && IsSyncShape(first->more) ? first->more : 0;  // one cut short took it
    const bool came = ExpectsSync(numbers) && PassTo(takes, notePassed, numbers, true, most);
    passedShapes_ |= came ? (larger ? 1u << numbers : 0u) | (whole > 0 ? 1u << whole : 0u) : 0u;  // [shape] past a larger answer it may be that one cut: its own may come; a line cut short may be another's: the whole may
    doubtShapes_ |= came && HasShape(before, numbers) ? passedShapes_ & ~before : 0u;  // [shape] it may be that passed answer, late ([order]): what it passed may come
    return came;
}

// An identity line without ";", `fields` past the identity's own, answers a "*IDN?" (the driver's, a caller's, a recovery's),
// a caller's line that asked it first among no more queries than those fields (answers joined by ","), and the sync query
// of a recovery that asked "*IDN?" right behind it (shapes `asked`), from an instrument that does not join the numbers.
bool ReplyState::Answers::AnswersIdentity(const Run& run, long fields, unsigned asked) noexcept
{
    return run.kind != AnswerKind::Ordinary && (run.more == 0 || (run.kind == AnswerKind::Identity ? run.more <= fields : HasShape(asked, run.more)));
}

long ReplyState::Answers::IdentityQueryAnswered(long fields, unsigned asked, bool notePassed) noexcept
{
    const auto takes = [&](const Run& run) { return AnswersIdentity(run, fields, asked); };
    // [shape] A sync answer taken by an identity line alone (maybe sent on its own): its numbers may still come; it and those passed, doubted.
    // So is a caller's of a sync shape, taken by a line of fields that a passed answer fits (maybe that one, late).
    const auto run = std::find_if(runs_.begin(), runs_.end(), takes);
    const long numbers = run != runs_.end() && run->kind == AnswerKind::Sync ? run->more : 0, late = run != runs_.end() && std::any_of(passedIdentity_.begin() + 1, passedIdentity_.begin() + std::min(fields, kMaxSyncNumbers + 1) + 1, [](long c) { return c > 0; }) ? run->more : numbers;
    unsigned passed = notePassed && IsSyncShape(late) ? 1u << late : 0u;
    for (auto r = runs_.begin(); notePassed && r != run; ++r) passed |= r->kind != AnswerKind::Ordinary && IsSyncShape(r->more) ? 1u << r->more : 0u;
    passedShapes_ |= passed, doubtShapes_ |= passed;
    return PassTo(takes, notePassed) ? numbers : -1;
}

long ReplyState::Answers::IdentityQueriesOwed(long fields, unsigned asked) const noexcept
{
    long owed = 0;
    for (const Run& run : runs_) owed += AnswersIdentity(run, fields, asked) ? run.count : 0;
    return owed;
}

bool ReplyState::Answers::IdentityCame(long units, bool ours, long fields, long numbers) noexcept
{
    // A recovery's "*IDN?" is answered by this instrument's identity line alone too; another's in the
    // attempt, which names it ([foreign-sync]), or at a caller's read ([foreign]). The answers joined by ","
    // to the identity of a line that asked it first: at least one field each (an answer may hold "," itself).
    const auto answers = [&](const Run& run) {
        if (run.kind == AnswerKind::Identity && units == 0 && run.more > 0 && fields >= run.more) return true;
        return run.more == units && (units > 0 || numbers == 0) && (run.kind == AnswerKind::Identity || (run.kind == AnswerKind::Sync && units == 0 && ours));
    };
    if (runs_.empty() || !answers(runs_.front()) || (maybeTaken_ && !ours)) return false;  // [foreign] never one that may be gone
    PopFront();
    return true;
}

bool ReplyState::Answers::IdentityWithUnitsCame(long units, bool notePassed, long most) noexcept { return units > 0 && PassTo([&](const Run& run) { return run.kind == AnswerKind::Identity && run.more == units; }, notePassed, units, false, most); }

void ReplyState::Answers::Drop(bool ordinary) noexcept
{
    std::deque<Run> kept;
    for (const Run& run : runs_) {
        if ((run.kind == AnswerKind::Ordinary) == ordinary) continue;
        if (!kept.empty() && kept.back().kind == run.kind && kept.back().more == run.more && kept.back().again == run.again) {
            kept.back().cut += kept.back().cut == kept.back().count ? run.cut : 0, kept.back().count += run.count;
        } else {
            kept.push_back(run);
        }
    }
    runs_.swap(kept);
    size_ = ordinary ? size_ - ordinary_ : ordinary_;
    if (ordinary) ordinary_ = waitedOut_ = 0;
}

long ReplyState::Answers::FreeSyncShape() const noexcept
{
    // Every shape an answer owed may still come in is taken, so that the recovery's own answer is never
    // another's; so is one passed since the session was last in step (a line nobody could count may have
    // passed it while still to come). The shape goes past every one owed while one is free there: an
    // instrument that answers fewer queries than a line asks sends an earlier one in a smaller shape.
    bool taken[kMaxSyncNumbers + 1] = {};
    for (long numbers = kMinSyncNumbers; numbers <= kMaxSyncNumbers; ++numbers) taken[numbers] = HasShape(passedShapes_, numbers);
    bool owed[kMaxSyncNumbers + 1] = {}, aheadOfOrdinary[kMaxSyncNumbers + 1] = {};  // the second: a shape owed with an ordinary answer after it
    const auto behind = static_cast<size_t>(runs_.rend() - std::find_if(runs_.rbegin(), runs_.rend(), [](const Run& r) { return r.kind == AnswerKind::Ordinary; }));  // the runs after the last ordinary answer owed
    long latestFirst = 0;  // the shape whose first answer owed comes latest
    long past = kMinSyncNumbers;  // more numbers than any answer owed
    for (size_t i = 0; i < runs_.size(); ++i) {
        const Run& run = runs_[i];
        if (run.kind == AnswerKind::Ordinary || !IsSyncShape(run.more)) continue;
        taken[run.more] = true;
        past = std::max(past, run.more + 1);
        if (!owed[run.more]) latestFirst = run.more;
        owed[run.more] = true;
        if (i < behind) aheadOfOrdinary[run.more] = true;
    }
    for (const long from : {past, kMinSyncNumbers})
        for (long numbers = from; numbers <= kMaxSyncNumbers; ++numbers)
            if (!taken[numbers]) return numbers;
    // Every shape taken: one owed only behind every ordinary answer owed, whose lines pass them all (its
    // own then ends it: [own-answer]). Never a shape passed: its answer may come ahead of them.
    for (size_t i = behind; i < runs_.size(); ++i) {
        const long more = runs_[i].more;
        if (IsSyncShape(more) && !aheadOfOrdinary[more] && !HasShape(passedShapes_, more)) return more;
    }
    // Else the one whose first answer owed comes latest: its line, whoever's it is, passes the most answers owed (lost
    // ones among them), so that the attempts after it find a shape free. The oldest would pass one answer each time the
    // instrument answers, and fail call after call. None owed: the fewest not doubted (no passed answer may end it).
    for (long numbers = kMinSyncNumbers; latestFirst == 0 && numbers <= kMaxSyncNumbers; ++numbers) if (!HasShape(doubtShapes_, numbers)) return numbers;
    return latestFirst > 0 ? latestFirst : kMinSyncNumbers;
}

// ---- judging a message ---------------------------------------------------------------------------

ReplyState::Judged ReplyState::Judge(std::string_view message)
{
    Judged j;
    if (!IdentityKnown() || message.size() > JudgedBytes() || !IsIdentityShaped(message)) return j;
    const std::string_view text = WithoutLineEnds(message);
    // Counted as a caller's line counts its queries: up to ProgramScan::kMaxCounted.
    j.units = std::min(UnitsAfterIdentity(text), ProgramScan::kMaxCounted);
    j.numbers = std::min(NumbersJoinedToIdentity(text, identity_.view()), ProgramScan::kMaxCounted);  // [sync]
    // Answers joined by "," after the identity, this instrument's or another's: the fields past its own.
    const auto fields = [](std::string_view t) { return static_cast<long>(std::count(t.begin(), t.end(), ',')); };
    if (j.units == 0) j.fields = std::max(fields(text) - fields(identity_.view()), 0L);
    if (!SameInstrument(identity_.view(), text)) {  // [identity] [foreign]
        const std::string_view own = identity_.view();  // [foreign] else the rest of its own identity or sync line, cut, or answers its identity ends ("C1?;*IDN?", "," joins)
        std::string_view head = FirstUnit(text);  // a sync line's rest without its numbers (joined by ",": the fields past its identity's)
        for (long n = HasUnitSeparator(text) ? 0 : j.numbers; n > 0; --n) head = head.substr(0, head.rfind(','));
        bool rest = own.ends_with(head);  // cut in the maker or model: the serial and firmware after may since have changed
        for (size_t k = 1, model = own.find(',', own.find(',') + 1); !rest && model != own.npos && k <= model; ++k)
            rest = head.starts_with(own.substr(k, model + 1 - k)) && fields(head) == fields(own.substr(k));
        if (!rest && !(text.size() > own.size() && text.ends_with(own) && text[text.size() - own.size() - 1] == ',')) j.kind = Judged::Kind::Foreign;
        return j;
    }
    // [identity] The instrument's new text, unless the answer holds more than the identity: a line of more fields ("<identity>,c1", a caller's "*IDN?;C1?" joined by ",").
    if (j.units == 0 && j.numbers == 0 && text != identity_.view() && fields(text) <= fields(identity_.view())) identity_ = CStrA(text);
    j.kind = j.numbers > 0 ? Judged::Kind::Sync : Judged::Kind::Identity;
    return j;
}

ReplyState::Sight ReplyState::See(std::string_view message)
{
    if (RestCame(message)) return Sight::Ordinary;  // [rest-first]
    const Judged j = Judge(message);
    shapeLast_ = (recovering_ && j.kind == Judged::Kind::Sync && j.numbers == syncShape_) || (shapeLast_ && !(j.kind == Judged::Kind::Identity && j.units == 0));  // [shape]
    if (j.kind == Judged::Kind::Identity && HasShape(settlePassed_, j.units)) outOfStep_ = true;  // [settle] behind the line that ended it: that was an earlier one's ([order])
    long numbers = std::exchange(numbersBehind_, -1), seen = std::exchange(numbersSeen_, 0);  // [pass]
    const unsigned syncNext = std::exchange(afterOrdinary_, false) ? queue_.FirstSync() : 0u;
    const bool ownPassed = queue_.PassedShape(syncShape_) || queue_.PassedShape(j.numbers), wholeOfCut = j.kind == Judged::Kind::Sync && HasShape(cutTook_, j.numbers) && !queue_.ExpectsSync(j.numbers, true);  // [own-answer] a sync line of another shape passing it shows it lost, but one of a passed shape may be that answer, late
    switch (j.kind) {
    case Judged::Kind::Sync:
        // [own-answer] Unless it ends the recovery or has fewer numbers than asked, a sync line shows earlier answers late.
        if (--linesAsked_[static_cast<size_t>(std::min(j.numbers, kMaxSyncNumbers + 1))], mostNumbers_ = std::max(mostNumbers_, j.numbers), recovering_ && j.numbers >= kMinSyncNumbers) ordinaryHeard_ += j.numbers < syncShape_ ? syncShape_ : kMaxSyncNumbers + 1;  // [shape] each sync line counts against its shape's queries
        cutTook_ &= ~(wholeOfCut ? 1u << j.numbers : 0u);  // [sync-pass] the whole of one a line took as cut: that line was none, this takes none
        if (recovering_ && j.numbers == syncShape_ && j.numbers >= mostNumbers_ && ((cutSeen_ && cutTook_ != 0) || queue_.OrdinaryPastLarger(j.numbers)) && CutLine(j.numbers)) return Sight::Passed;  // [shape] a larger one, cut (none if a line of more came: [sync-pass])
        if (queue_.SyncCame(j.numbers, recovering_, mostNumbers_) || (ownWhole_ && j.numbers == syncShape_)) { sharedShape_ = sharedShape_ && (ownPassed || j.numbers == syncShape_ || !queue_.PassedShape(syncShape_)); return RecoveryAnswered(j.numbers); }
        if (recovering_ && j.numbers < syncShape_ && !queue_.PassedShape(j.numbers)) (void)(!wholeOfCut && j.numbers >= mostNumbers_ && CutLine(j.numbers)), cutSeen_ = cutSeen_ || linesAsked_[static_cast<size_t>(j.numbers)] < 0;  // [sync-pass] a larger answer, cut (none if a line of more came: it cuts none so) ([shape] surely, past its shape's queries)
        if (j.numbers < syncShape_ && !queue_.PassedShape(j.numbers) && IdentityQueryOwed() && queue_.IdentityQueriesOwed(0, askedAtOnce_) == OwnIdentityAnswers()) ++identityLines_; else outOfStep_ = queue_.PassedCame(j.numbers) ? (lateBehind_ = lateBehind_ || inStepBy_ > 0, true) : outOfStep_, (recovering_ && inStepBy_ == j.numbers && std::accumulate(linesAsked_.begin() + j.numbers, linesAsked_.end(), 0L) > 0 ? queue_.OwnMayCome(j.numbers) : void()), lookTook_ &= ~(HasShape(lookTook_, j.numbers) ? 1u << j.numbers : 0u);  // [identity-alone] [own-answer] [out-of-step] (behind a line of its shape taken for an earlier one's: [at-deadline]; [shape] after a take, its own may come only while a query as large lacks its line; a look's take: its numbers came)
        return Unplaced(j);
    case Judged::Kind::Identity:
        // [identity-first] [own-answer] Out of step, an earlier "*IDN?"'s answer (a caller's too, a sync answer next) ahead
        // of the recovery's own; taken for it, it may still be the recovery's answer without the numbers ([ask-identity]).
        if (j.units == 0 && (recovering_ || outOfStep_) && queue_.IdentityQueriesOwed(j.fields, askedAtOnce_) > OwnIdentityAnswers()) {
            numbersBehind_ = queue_.IdentityQueryAnswered(j.fields, askedAtOnce_ | syncNext, true);
            takenAhead_ += numbersBehind_ >= 0 ? 1 : 0, lookTook_ |= looking_ && numbersBehind_ > 0 ? 1u << numbersBehind_ : 0u;
        } else if (j.units == 0 && IdentityQueryOwed() && (queue_.ExpectsSync(syncShape_) || ownWhole_)) {
            return IdentityAfterQuery(message);  // behind its sync line it answers that "*IDN?" at once
        } else if (!queue_.IdentityCame(j.units, true, j.fields)) {
            if (!queue_.IdentityWithUnitsCame(j.units, recovering_, mostNumbers_)) outOfStep_ = queue_.PassedCame(j.units + j.fields, false, j.fields > 0) || outOfStep_;
        }
        return Unplaced(j);
    case Judged::Kind::Foreign:
        return SeeForeign(j, syncNext, message);
    case Judged::Kind::Ordinary:
        break;
    }
    if (recovering_) ++ordinaryHeard_;
    const bool ownOwed = recovering_ && queue_.ExpectsSync(syncShape_);
    if (IsNumberLine(message) && (numbers > 0 || (numbers == 0 && queue_.MoreNumbersCame(seen))))
        numbersBehind_ = std::max(numbers - 1, 0L), numbersSeen_ = seen + 1, numbersApart_ = numbersApart_ || seen > 0, ownWhole_ = ownWhole_ || (ownOwed && !queue_.ExpectsSync(syncShape_));
    else afterOrdinary_ = queue_.OrdinaryCame(), outOfStep_ = outOfStep_ || (!afterOrdinary_ && queue_.PassedIdentity()), numbersApart_ = numbersApart_ && (identityLines_ == 0 || !IsNumberLine(message)), numbersBetween_ = identityLines_ == 0 ? numbersBetween_ : identityLines_ == 1 && IsNumberLine(message) && !afterOrdinary_ && numbersBetween_ >= 0 ? numbersBetween_ + 1 : -1;  // [pass] [identity-alone] (between its two: none before counts) [out-of-step] nobody's
    return Sight::Ordinary;
}

bool ReplyState::RestCame(std::string_view rest)
{
    if (restsOwed_ == 0) return false;
    if (numbersBehind_ = -1, numbersSeen_ = 0, --restsOwed_ > 0 || cutHead_.empty()) return true;  // [pass] a message: numbers behind it are no identity line's
    ReplyState whole = *this;
    const CStrA text = std::exchange(cutHead_, CStrA()) + rest;
    const Judged j = whole.Judge(text.view());
    (void)whole.See(text.view());  // begun beside the buffers, at any reader
    const long gone = queue_.Identities() + queue_.Ordinary() - whole.queue_.Identities() - whole.queue_.Ordinary();  // from the front
    if (gone == 0) queue_.KeepCuts(whole.queue_), cutTook_ |= whole.cutTook_;  // [sync-pass] taking none, it may still note the recovery's own come cut
    if (gone <= 0 || gone > headOwed_) return true;  // none owed as it began: numbers behind are no identity line's ([pass])
    if (whole.numbersBehind_ != 0 || whole.queue_.LargerSyncAt(whole.numbersSeen_) < headOwed_ - gone) numbersBehind_ = whole.numbersBehind_, numbersSeen_ = whole.numbersSeen_;  // [pass] its whole's, taking only answers owed as it began
    if (j.units == 0 && j.numbers == 0 && j.kind != Judged::Kind::Ordinary) queue_.MaybeTaken();  // [own-line] maybe on its own: [errs-high]
    else queue_ = whole.queue_, ordinaryHeard_ = whole.ordinaryHeard_, lookTook_ = whole.lookTook_, outOfStep_ = whole.outOfStep_;
    return true;
}

ReplyState::Sight ReplyState::IdentityAfterQuery(std::string_view message)
{
    // [identity-alone] After a recovery that ended so, the second such line of the first one's text (its sync query's
    // answer, then its "*IDN?"'s: one the other followed by numbers the session may not count) ends this one, taking both.
    const std::string_view text = WithoutLineEnds(message), first = firstIdentity_.view();
    const bool oneText = first.empty() ? (firstIdentity_ = CStrA(text), true) : text == first || JoinedTo(text, first) || JoinedTo(first, text);
    if (++identityLines_ >= 2 && oneText && identityEnds_ && !numbersApart_ && (!queue_.PassedIdentity() || (numbersBetween_ == syncShape_ && !queue_.PassedMayCome(syncShape_))) && (!queue_.ExpectsSync(syncShape_) || queue_.IdentityQueryAnswered(0, 1u << syncShape_, recovering_) >= 0) && queue_.IdentityQueryAnswered(0, 0, recovering_) >= 0) return RecoveryAnswered(0);  // [own-answer] its sync line come apart: no passed one of its shape
    // [at-deadline] Else it may have come on its own, the sync line still to come: only the deadline makes it the answer.
    return lateBehind_ ? Sight::Passed : Sight::IdentityAnswer;
}

ReplyState::Sight ReplyState::SeeForeign(const Judged& j, unsigned syncNext, std::string_view text)
{
    // [foreign-sync] In the place of a recovery's answer, with no answer of its shape owed after it (an earlier
    // recovery's answer says nothing of the instrument that answers now). Its identity alone only in the place of the
    // recovery's "*IDN?", with nothing ordinary owed (a catalog, an error text are shaped like one) unless the one last named's.
    const long shape = j.numbers > 0 ? (ForeignFitsSync(j) ? j.numbers : -1) : j.units == 0 && IdentityQueryOwed() && (queue_.Ordinary() == 0 || (!queue_.OrdinaryBeforeSync(0) && SameInstrument(text, named_.view()))) ? 0 : -1;
    // In the place of the recovery's "*IDN?", the line passes that recovery's sync answer.
    const bool ownSyncOwed = shape == 0 && queue_.ExpectsSync(syncShape_);
    // [own-answer] Ahead of the recovery's own, it answers an earlier "*IDN?" as this instrument's line does.
    const bool earlier = shape == 0 && queue_.IdentityQueriesOwed(j.fields, askedAtOnce_) > OwnIdentityAnswers();
    if (earlier && queue_.IdentityQueryAnswered(j.fields, askedAtOnce_ | syncNext, true) >= 0) return Sight::ForeignReply;
    if (j.numbers == 0 && queue_.IdentityCame(j.units, false, j.units > 0 ? j.fields : std::max(j.fields, static_cast<long>(std::count(text.begin(), text.end(), ',')) - 3))) return Sight::ForeignReply;  // [foreign] fits first (its identity maybe of only four fields)
    if (shape >= 0 && queue_.SyncCame(shape, recovering_)) {
        if (!HasShape(recoveryShapes_, shape) || looking_ || queue_.Ordinary() != 0 || queue_.ExpectsSync(shape)) return Sight::ForeignReply;
        // Until ForeignNamed the recovery's answers stay owed: a line right behind may be its own. The first in its sync
        // query's place, before any of its own, leaves the "*IDN?" asked right behind it owed; a second is that one's answer.
        const bool syncKept = ownSyncOwed && !queue_.ExpectsSync(syncShape_);
        if (syncKept) queue_.PushBack(AnswerKind::Sync, syncShape_), queue_.Unpass(syncShape_);  // kept owed, so not passed
        queue_.PushBack(AnswerKind::Sync, shape);
        foreignKept_ |= (syncKept && HasShape(askedAtOnce_, syncShape_) && identityLines_ == 0 && !HasShape(foreignKept_, syncShape_) ? 0u : 1u << shape) | (syncKept ? 1u << syncShape_ : 0u);
        return Sight::ForeignSync;
    }
    if (queue_.IdentityCame(j.units, false, j.fields)) return Sight::ForeignReply;  // [foreign]
    afterOrdinary_ = queue_.OrdinaryCame(), (void)queue_.PassedCame(j.numbers, !afterOrdinary_ && j.units + j.numbers == 0);  // a reply shaped like an identity (a list of names, an error text): [pass]; maybe a passed answer (its doubt goes; alone, answering nothing: a plain "*IDN?"'s)
    if (recovering_ && j.numbers >= kMinSyncNumbers && j.numbers < syncShape_ && !queue_.PassedShape(j.numbers) && j.numbers >= mostNumbers_) (void)CutLine(j.numbers);  // [sync-pass] cut as its own lines are (not a line of one field)
    return Sight::Ordinary;
}

ReplyState::Sight ReplyState::RecoveryAnswered(long numbers) noexcept
{
    // Only a line of the recovery's own shape: no answer owed of that shape has an ordinary answer after it, which holds
    // where the count errs low ([errs-high]). A line of another shape, a caller's, may then match a later line of it.
    if (!recovering_ || !HasShape(recoveryShapes_, numbers) || queue_.Ordinary() != 0) return Sight::Passed;
    inStepBy_ = numbers;
    // [own-answer] An earlier answer of its shape left owed, or passed since it went out, it was that one's unless lost: HeardOnlyItsOwn.
    return numbers > 0 && (queue_.ExpectsSync(numbers) || (sharedShape_ && queue_.PassedShape(numbers))) ? Sight::EarlierShape : Sight::InStep;
}

ReplyState::Sight ReplyState::Unplaced(const Judged& j) const noexcept
{
    const bool withoutNumbers = j.kind == Judged::Kind::Identity ? j.units == 0 : j.numbers < syncShape_;
    return recovering_ && !HasShape(recoveryShapes_, 0) && withoutNumbers ? Sight::WithoutNumbers : Sight::Passed;  // [ask-identity]
}

// ---- the driver's exchanges ---------------------------------------------------------------------

void ReplyState::QuerySent(bool asksIdentity)
{
    queue_.PushBack(asksIdentity ? AnswerKind::Identity : AnswerKind::Ordinary);  // [owed]
    awaitingIdentity_ = asksIdentity, driverReplyOwed_ = true;
}

void ReplyState::MessageEnded() noexcept
{
    // The identity query's read took the first identity answer owed, whichever: they are one text.
    afterOrdinary_ = !(awaitingIdentity_ && queue_.IdentityCame(0)) && queue_.OrdinaryCame();
    driverReplyOwed_ = false;
}

// The message being read was owed until a read ended it: its rest is that answer. One nobody counted
// (a block's data read on past a terminator byte) is owed first; the read that goes on ends it.
void ReplyState::MessageCut() { if (queue_.Ordinary() == 0) queue_.PushFront(AnswerKind::Ordinary); }

void ReplyState::ReplyDidNotFit() noexcept { outOfStep_ = true; }  // [out-of-step]

void ReplyState::QueryWriteFailed()
{
    queue_.PushBack(AnswerKind::Ordinary);  // [owed] whatever went
    awaitingIdentity_ = false, outOfStep_ = true;
}

ReplyState::Verdict ReplyState::DriverMessage(std::string_view message)
{
    if (awaitingIdentity_) {
        // The identity query's own read takes any line; one naming this instrument keeps its new text.
        (void)Judge(message);
        return Verdict::Take;
    }
    if (RestCame(message)) return Verdict::Skip;
    // [driver-read] The first ordinary message is the answer (its read tells MessageEnded); what answers an identity query, or nothing, is dropped.
    const Judged j = Judge(message);
    switch (j.kind) {
    case Judged::Kind::Sync:
        if (!queue_.SyncCame(j.numbers, recovering_)) outOfStep_ = queue_.PassedCame(j.numbers) || outOfStep_;  // [out-of-step] one of a passed shape came
        return Verdict::Skip;
    case Judged::Kind::Identity:
        return queue_.IdentityCame(j.units, true, j.fields) ? Verdict::Skip : (outOfStep_ = queue_.PassedCame(j.units + j.fields, false, j.fields > 0) || outOfStep_, Verdict::Alone);
    case Judged::Kind::Foreign:
        if ((ForeignFitsSync(j) && queue_.SyncCame(j.numbers, recovering_)) || queue_.IdentityCame(j.units, false, j.fields)) return Verdict::Skip;
        break;
    case Judged::Kind::Ordinary:
        break;
    }
    return Verdict::Take;
}

// ---- the drop, recoveries -----------------------------------------------------------------------

void ReplyState::QueryComing()
{
    // A reply of the driver's that no read took may still come, whole or its rest.
    if (driverReplyOwed_) outOfStep_ = true;
    driverReplyOwed_ = false, settlePassed_ = 0;
    // The caller's lines were written after every answer owed, so their answers come after them.
    for (const CallerLine& line : callerLines_)
        queue_.PushBack(line.asks == Asks::Reply ? AnswerKind::Ordinary : AnswerKind::Identity, line.more, 1, line.again);
    ClearCallerLines();
}

// ---- the caller's direct I/O --------------------------------------------------------------------

// [order] One answer message a line that asks.
void ReplyState::PushCallerLine(ProgramScan::Line line)
{
    if (line.asks == Asks::Nothing) return;
    callerLines_.push_back({line.asks, line.more, line.again});
    if (line.asks == Asks::Reply) ++callerOrdinary_;
}

void ReplyState::PopCallerLine() noexcept
{
    if (callerLines_.empty()) return;
    if (callerLines_.front().asks == Asks::Reply) --callerOrdinary_;
    callerLines_.pop_front();
}

void ReplyState::ClearCallerLines() noexcept
{
    callerLines_.clear();
    callerOrdinary_ = 0;
}

void ReplyState::GiveUpOldestCallerLine()
{
    if (callerLines_.empty()) return;
    const CallerLine line = callerLines_.front();
    queue_.PushBack(line.asks == Asks::Reply ? AnswerKind::Ordinary : AnswerKind::Identity, line.more, 1, line.again);
    PopCallerLine();
    // Whether its answer comes is unknown: the driver's next query gets back in step rather than wait.
    outOfStep_ = true;
}

void ReplyState::DirectWrite(std::string_view bytes) { scan_.Feed(bytes, [this](ProgramScan::Line line) { PushCallerLine(line); }); }

void ReplyState::DirectWriteFailed(std::string_view bytes)
{
    // Counted as though every byte went (an answer counted that never comes costs a wait, one not counted
    // could answer a later query), the line they leave unfinished too, whoever ends it; the message counts as
    // begun, so that the driver's next message ends it first (an empty line, if nothing went, is harmless).
    ProgramScan copy = scan_;
    copy.Feed(bytes, [this](ProgramScan::Line line) { PushCallerLine(line); });
    scan_ = copy;
    scan_.MarkBegun();
    outOfStep_ = true;
}

ReplyState::Verdict ReplyState::DirectMessage(std::string_view message)
{
    if (RestCame(message)) return Verdict::Skip;
    const Judged j = Judge(message);
    // [caller-ordinary] Another instrument's line goes by [foreign] where a recovery's sync answer is owed.
    const bool foreignFits = callerLines_.empty() || callerLines_.front().asks != Asks::Reply || queue_.RecoveryOwed();
    const bool foreignSync = j.kind == Judged::Kind::Foreign && ForeignFitsSync(j) && foreignFits;
    if (j.kind != Judged::Kind::Ordinary && j.numbers > 0 && queue_.ExpectsSync(j.numbers) && (j.kind != Judged::Kind::Foreign || foreignSync))
        return DirectSyncLine(j, message);
    if (callerLines_.empty()) {
        // The caller asked nothing: it reads what the driver left, never an identity answer.
        const Sight sight = See(message);
        if (sight == Sight::ForeignSync) ForeignNamed(message);
        return sight == Sight::Ordinary || sight == Sight::ForeignReply || sight == Sight::ForeignSync ? Verdict::Take : Verdict::Skip;
    }
    if (j.kind == Judged::Kind::Foreign && foreignFits && queue_.IdentityCame(j.units, true, j.fields)) return Verdict::Skip;  // [foreign]
    if (callerLines_.front().asks == Asks::Reply && (j.kind == Judged::Kind::Identity || j.kind == Judged::Kind::Sync))
        return DirectIdentityForALaterLine(j);
    if (!AnswersOldestLine(j, message)) {
        // [caller-read] Someone else's: an identity answer owed ahead, a line sent on its own, the driver's.
        (void)See(message);
        return Verdict::Skip;
    }
    OldestLineAnswered(), numbersBehind_ = -1, numbersSeen_ = 0;  // [pass] a message came between: numbers after it are no identity line's
    return Verdict::Take;
}

ReplyState::Verdict ReplyState::DirectSyncLine(const Judged& j, std::string_view message)
{
    // [caller-read] A sync line an answer owed expects is that answer. [recovery-shape] Where the caller's oldest line has a
    // recovery's shape, it may have been this line's own answer: the line is given up (its answer, should it come, is dropped as counted).
    const bool mayBeTheLines = !callerLines_.empty() && callerLines_.front().asks == Asks::IdentityFirst
        && callerLines_.front().more == j.numbers && queue_.RecoveryExpects(j.numbers);
    (void)See(message);
    if (!mayBeTheLines) return Verdict::Skip;
    GiveUpOldestCallerLine();
    return Verdict::GivenUp;
}

ReplyState::Verdict ReplyState::DirectIdentityForALaterLine(const Judged& j)
{
    if (queue_.IdentityCame(j.units, true, j.fields, j.numbers)) return Verdict::Skip;  // [identity-first]
    if (j.kind == Judged::Kind::Sync) return outOfStep_ = queue_.PassedCame(j.numbers) || outOfStep_, Verdict::Skip;   // a sync line no answer owed expects ([out-of-step] one of a passed shape came)
    // [later-identity] The caller's first later line whose answer it is, the lines before it given up.
    const auto asked = std::find_if(callerLines_.begin(), callerLines_.end(), [&](const CallerLine& line) {
        return j.units == 0 ? line.asks == Asks::Identity : line.asks == Asks::IdentityFirst && line.more <= j.units;
    });
    if (asked == callerLines_.end()) return j.units == 0 && queue_.IdentityQueriesOwed(j.fields, 0) > 0 ? Verdict::Skip : Verdict::Alone;  // [alone]
    for (auto before = asked - callerLines_.begin(); before > 0; --before) GiveUpOldestCallerLine();
    PopCallerLine();
    return Verdict::Take;
}

bool ReplyState::AnswersOldestLine(const Judged& j, std::string_view message) const noexcept
{
    const CallerLine& oldest = callerLines_.front();
    switch (oldest.asks) {
    case Asks::Reply:
        return true;  // [caller-ordinary]
    case Asks::Identity:
        // An identity line alone; another instrument's answers the caller's query too: the caller asked who is there.
        return IsIdentityShaped(message) && !HasUnitSeparator(message) && j.numbers == 0;
    case Asks::IdentityFirst:
        // Its answers after the identity joined by ";", or by ",": at least as many fields past the identity's own as it
        // asked queries after it (an answer may hold "," itself). A line of a recovery's shape with another count of
        // numbers is a recovery's the queue no longer counts (its place taken by a late answer of that shape), not this line's.
        return IsIdentityShaped(message) && (HasUnitSeparator(message) || j.numbers > 0 || j.fields >= oldest.more)
            && (j.numbers < kMinSyncNumbers || j.numbers == oldest.more);
    case Asks::Nothing:
        break;
    }
    return false;
}

void ReplyState::OldestLineAnswered()
{
    const Asks asks = callerLines_.front().asks;
    PopCallerLine();
    if (asks != Asks::Reply) { (void)queue_.IdentityCame(0); return; }  // [caller-read] [order] the "*IDN?" answer owed first, asked before it, came or was lost
    // [caller-ordinary] No identity answer owed can come after the caller's ordinary one. One owed ahead may have been
    // lost, or this message was it: both stay counted, the caller's behind, and the driver's next query gets back in step.
    queue_.PassIdentities();
    if (queue_.Ordinary() > 0) {
        queue_.PushBack(AnswerKind::Ordinary);
        if (queue_.WaitedOut() + 1 >= queue_.Ordinary()) queue_.OrdinaryWaitedOut();  // [own-answer] in lost ones' place
        outOfStep_ = true;
    }
}

// [own-line] The line may have come on its own, the answer still to come: counted, as for a line given up.
void ReplyState::DirectAloneTaken() { GiveUpOldestCallerLine(); }

void ReplyState::DirectMessageCut() { PopCallerLine(); RestOwed(); }  // its head answered the line: its rest is only dropped

void ReplyState::DirectReadTimedOut() { GiveUpOldestCallerLine(); queue_.OrdinaryWaitedOut(); }  // [give-up] [own-answer] none came in its time

// The buffer ends the caller's message only outside a block's data ([caller-write]).
void ReplyState::CallerMessageEnded() { PushCallerLine(scan_.EndLine()); }

// ---- getting back in step -----------------------------------------------------------------------

CStrA SyncQuery(long numbers)
{
    CStrA query(kIdentityQuery);
    for (long i = 0; i < numbers; ++i) query += ";*ESE?";
    return query;
}

void ReplyState::SetIdentity(std::string_view answer) { identity_ = CStrA(WithoutLineEnds(answer)); }

long ReplyState::SyncNumbers() const noexcept { return queue_.FreeSyncShape(); }

// The query before which the recovery goes has made the caller's lines nobody's ([nobody's]).
void ReplyState::SyncSent(long numbers)
{
    syncShape_ = numbers, ++linesAsked_[static_cast<size_t>(numbers)];
    recoveryShapes_ = 1u << numbers;
    askedAtOnce_ = AsksIdentityAtOnce() ? askedAtOnce_ | 1u << numbers : askedAtOnce_ & ~(1u << numbers);  // [own-answer] "*IDN?" due right behind (a failed write stops that too): its identity may come alone
    identityLines_ = takenAhead_ = ordinaryHeard_ = ownWhole_ = numbersApart_ = numbersBetween_ = 0, inStepBy_ = -1, lateBehind_ = false, shapeLast_ = false, firstIdentity_.Clear();
    sharedShape_ = HasShape(std::exchange(lookTook_, 0u), numbers) || (queue_.ExpectsSync(numbers) ? !queue_.PassedShape(numbers) || queue_.RecoveryExpects(numbers) : queue_.PassedShape(numbers, true) && queue_.PassedIdentity());
    queue_.PushBack(AnswerKind::Sync, numbers);
    awaitingIdentity_ = false;
    foreignKept_ = 0;
    recovering_ = true, looking_ = false;
}

void ReplyState::IdentityQuerySent()
{
    recoveryShapes_ |= 1u;
    queue_.PushBack(AnswerKind::Sync, 0);
}

bool ReplyState::HeardOnlyItsOwn(bool heardAtOnce) const noexcept
{
    const long sync = inStepBy_ > 0 ? kMaxSyncNumbers + 1 : 0;  // its sync line, taken for an earlier one's
    return heardAtOnce && (takenAhead_ > 0 || sync > 0) && identityLines_ == 0 && queue_.Ordinary() <= queue_.WaitedOut() && ordinaryHeard_ <= (sync ? sync : syncShape_);
}

void ReplyState::ForeignNamed(std::string_view line)
{
    if (foreignKept_ == 0 && Judge(line).numbers != syncShape_) AttemptFailed();  // [ask-identity] no sync line of another's of its shape: no form shown
    for (long numbers = 0; numbers <= kMaxSyncNumbers; ++numbers)
        if (HasShape(foreignKept_, numbers)) queue_.PopLastSync(numbers);
    foreignKept_ = 0, looking_ = true, named_ = CStrA(FirstUnit(line));  // [own-answer] no attempt reads now: another's line answers what it fits
}

void ReplyState::BackInStep() noexcept
{
    // [identity-alone] How the recovery ended is the guess for the next one, never more.
    if (inStepBy_ >= 0) identityEnds_ = inStepBy_ == 0;
    restsOwed_ = numbersSeen_ = 0, numbersBehind_ = -1, cutSeen_ = false;
    queue_.Drop(true);
    settlePassed_ = queue_.ForgetPassed(inStepBy_);  // its own answer came after every earlier one, but one cut to its shape
    ClearCallerLines();
    outOfStep_ = driverReplyOwed_ = recovering_ = askIdentityNext_ = false;
}

// [new-link]
void ReplyState::Forget() noexcept
{
    restsOwed_ = numbersSeen_ = 0, numbersBehind_ = -1, linesAsked_.fill(0), cutSeen_ = false, cutTook_ = 0, mostNumbers_ = 0, named_.Clear();
    queue_.Clear();
    ClearCallerLines();
    awaitingIdentity_ = driverReplyOwed_ = outOfStep_ = recovering_ = askIdentityNext_ = identityEnds_ = afterOrdinary_ = false;
    syncShape_ = 0, inStepBy_ = -1;
    recoveryShapes_ = askedAtOnce_ = foreignKept_ = settlePassed_ = lookTook_ = 0;
    scan_ = ProgramScan();
    identity_.Clear();
}

size_t ReplyState::JudgedBytes() const noexcept { return std::max(kMaxIdentityBytes, identity_.size() + kMaxIdentityBytes); }

// ---- one attempt to get back in step ------------------------------------------------------------

ResyncAttempt::ResyncAttempt(long timeoutMs, Millis now) noexcept
    : start_(now), deadline_(now + static_cast<Millis>(kResyncTimeouts) * static_cast<Millis>(std::max(timeoutMs, 0L))) {}

long ResyncAttempt::WaitMs(Millis now) const noexcept
{
    if (outcome_ != Outcome::Reading) return 0;
    const long left = MsUntil(now, deadline_);
    return lookingBehind_ ? LookBehindMs(kForeignQuietMs, left) : left;
}

void ResyncAttempt::Saw(ReplyState::Sight sight, std::string_view message) noexcept
{
    if (outcome_ != Outcome::Reading) return;
    ++messages_;
    last_ = CStrA(message);
    using Sight = ReplyState::Sight;
    if (sight == Sight::InStep) outcome_ = Outcome::InStep;
    if (sight == Sight::ForeignSync || sight == Sight::ForeignReply) foreign_ = CStrA(message);
    // Another instrument answers now, unless a message follows its sync line right behind (its late answer to an earlier
    // line of this shape: the instrument's own may follow) or its identity alone comes after its "*IDN?" ([at-deadline]).
    if (sight == Sight::IdentityAnswer) foreign_.Clear();
    lookingBehind_ = sight == Sight::ForeignSync || (lookingBehind_ && sight != Sight::IdentityAnswer);
    if (sight == Sight::WithoutNumbers) AskIdentity();  // [ask-identity] the instrument may not answer the numbers at all
    identityAnswered_ = sight == Sight::IdentityAnswer || (identityAnswered_ && sight != Sight::EarlierShape);  // [order] that was earlier too
}

void ResyncAttempt::AskIdentity() noexcept { if (!identityAsked_) identityAsked_ = identityDue_ = true; }

bool ResyncAttempt::IdentityQueryDue() noexcept { return std::exchange(identityDue_, false) && outcome_ == Outcome::Reading; }

void ResyncAttempt::Cut(std::string_view part) noexcept
{
    if (outcome_ != Outcome::Reading) return;
    ++messages_;
    if (last_.empty()) last_ = CStrA(part);  // nothing whole came: what came of it
    cut_ = true;
    Finish();
}

void ResyncAttempt::Quiet(Millis now) noexcept { if (outcome_ == Outcome::Reading && (lookingBehind_ || now >= deadline_)) Finish(); }

void ResyncAttempt::Finish() noexcept
{
    if (!foreign_.empty()) outcome_ = Outcome::Foreign;
    else if (identityAnswered_ && !cut_) outcome_ = Outcome::InStepAtIdentity;  // [at-deadline]
    else if (messages_ > 0) outcome_ = Outcome::NoIdentity;
    else outcome_ = Outcome::NoAnswer;
}

// ---- Initialize's identity ([initialize]) -------------------------------------------------------

IdentityChoice::IdentityChoice(bool freshLink, long timeoutMs, Millis now) noexcept
    : fresh_(freshLink), deadline_(now + static_cast<Millis>(std::max(timeoutMs, 0L)))
{
}

long IdentityChoice::WaitMs(Millis now) const noexcept
{
    if (outcome_ != Outcome::Reading) return 0;
    // Past the deadline, one look behind the last line for what follows it.
    if (lookedPast_) return MsUntil(now, lastAt_ + static_cast<Millis>(kInitializeQuietMs));
    if (answer_.empty()) return MsUntil(now, deadline_);
    // A candidate is the answer once the link is quiet behind it; lines that keep coming: to the deadline and the quiet after.
    return LookBehindMs(kInitializeQuietMs, MsUntil(now, std::max(deadline_, candidateAt_) + static_cast<Millis>(kInitializeQuietMs)));
}

void IdentityChoice::Saw(std::string_view message, Millis now)
{
    if (outcome_ != Outcome::Reading) return;
    lastAt_ = now;
    const std::string_view text = WithoutLineEnds(message);
    // The instrument went on sending behind its last line past the deadline, or past the quiet after
    // it: which line answered cannot be told, however long it talks.
    if (lookedPast_ || now > deadline_ + static_cast<Millis>(kInitializeQuietMs)) {
        if (!answer_.empty()) refuted_ = answer_;
        answer_.Clear();
        other_ = CStrA(text);
        outcome_ = Outcome::KeptTalking;
        return;
    }
    // An answer to "*IDN?" alone has one unit: "<identity>;0;0" answered an earlier session's recovery.
    if (IsIdentityShaped(message) && !HasUnitSeparator(message)) {
        answer_ = CStrA(text);
        candidateAt_ = now;
        if (fresh_) outcome_ = Outcome::Taken;  // a new connection carries nothing earlier
        return;
    }
    other_ = CStrA(text);
    // A line after the candidate shows it was not the answer, which comes last.
    if (!answer_.empty()) refuted_ = answer_;
    answer_.Clear();
}

void IdentityChoice::Cut(std::string_view part)
{
    if (outcome_ != Outcome::Reading) return;
    if (!answer_.empty()) refuted_ = answer_;
    answer_.Clear();
    other_ = CStrA(part);
    outcome_ = Outcome::KeptTalking;
}

void IdentityChoice::Quiet(Millis now) noexcept
{
    if (outcome_ != Outcome::Reading) return;
    if (!answer_.empty()) {
        outcome_ = Outcome::Taken;
        return;
    }
    if (now < deadline_) return;
    // The last line is no identity; still, one that more lines follow at once shows an instrument that
    // keeps talking, whose answer cannot be told, rather than one that answered something else.
    const long sinceLast = lastAt_ == 0 ? kInitializeQuietMs : static_cast<long>(now - lastAt_);
    if (!lookedPast_ && !other_.empty() && sinceLast < kInitializeQuietMs) {
        lookedPast_ = true;
        return;
    }
    outcome_ = Outcome::NoAnswer;
}

} // namespace zk
