// The selector: the item matcher and the parser as pure functions, then the phase getters and the
// fan-out and single-phase roads over a fake phase collection, reached through a session opened by
// the exported init on the fake driver class.
#include "c_api/ZelkorACPwr.h"
#include "ivic/road.h"
#include "ivic/selector.h"
#include "ivicshared/IviCShared.h"
#include "fake_driver.h"
#include <gtest/gtest.h>
#include <string>

namespace zk::test::ivic_selector {

using namespace zk::ivic;  // the layer under test

namespace {

// Rows are parted by a space and the levels of one row by ':', so a whole result compares as one
// string: {{"A","C"},{"A","D"}} gives "A:C A:D". A lone row with an empty name gives "", just as
// no rows do, so a test that must tell these two apart has to look at the row count.
std::string Joined(const std::vector<CIviCSelector::Row>& rows)
{
    std::string out;
    for (const auto& row : rows) {
        if (!out.empty()) out += ' ';
        for (size_t i = 0; i < row.size(); ++i) out += (i ? ":" : "") + row[i];
    }
    return out;
}

// Reads the record of handle 0, where Parse leaves its text when a test passes 0 for the session.
// The buffer starts empty, so a call that writes nothing gives "".
std::string ThreadErrorText()
{
    char text[256] = "";
    ViStatus code = 0;
    IviSession_GetError(0, sizeof text, &code, text);
    return text;
}

TEST(SelectorItem, MatchesRangesAndNamesWhole)
{
    // For a range, parts holds prefix, number, prefix, number with spaces between: " A01 -\tb2 "
    // gives "A 01 b 2". Blanks around the ends and the hyphen go, while leading zeros and letter
    // case stay as written, for the parser to judge.
    struct Row { const char* item; ItemMatch::Kind kind; const char* parts; };
    const Row rows[] = {
        {"OUTP1", ItemMatch::Name, "OUTP1"},
        {" \tOUTP1 ", ItemMatch::Name, "OUTP1"},
        {"a!_1", ItemMatch::Name, "a!_1"},
        {"42", ItemMatch::Name, "42"},
        {"OUTP1-OUTP3", ItemMatch::Range, "OUTP 1 OUTP 3"},
        {" A01 -\tb2 ", ItemMatch::Range, "A 01 b 2"},
        {"_1-_3", ItemMatch::Range, "_ 1 _ 3"},
        {"OUTP-1", ItemMatch::None, ""},
        {"1-2", ItemMatch::None, ""},
        {"A1-B", ItemMatch::None, ""},
        {"A1-", ItemMatch::None, ""},
        {"A1-B2-C3", ItemMatch::None, ""},
        {"OUTP 1", ItemMatch::None, ""},
        {"a.b", ItemMatch::None, ""},
        {"", ItemMatch::None, ""},
        {"  ", ItemMatch::None, ""},
        {"A1\n", ItemMatch::None, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "item '" << row.item << "'");
        const ItemMatch m = MatchItem(row.item);
        EXPECT_EQ(m.kind, row.kind);
        // The kinds other than Range are compared by name, so a refused item must also leave its
        // name empty: the None rows expect "".
        std::string parts = m.kind == ItemMatch::Range
            ? std::string(m.prefix1) + ' ' + std::string(m.number1) + ' ' + std::string(m.prefix2) + ' ' + std::string(m.number2)
            : std::string(m.name);
        EXPECT_EQ(parts, row.parts);
    }
}

TEST(SelectorParse, RowsAndRefusals)
{
    // A null rows field means that the list is too long to write out. Such a row checks the status
    // and that both ways of reading the names agree; the sizes are checked after the loop.
    struct Row { const char* text; bool allowMany; ViStatus status; const char* rows; };
    // Names in a range are rebuilt from the first end's prefix and the plain number, so "OUTP1-O3"
    // and "OUTP01-OUTP03" both give OUTP1 OUTP2 OUTP3. Duplicates are compared with their case:
    // "OUTP1,OUTP1" is refused, "OUTP1,outp1" gives two rows. Bracketed lists multiply with the
    // left level changing slowest, while an unbracketed list whose entries differ in depth, such
    // as "A,B:C", is refused for its levels.
    const Row rows[] = {
        {"OUTP1", false, 0, "OUTP1"},
        {"OUTP1,OUTP2", true, 0, "OUTP1 OUTP2"},
        {"[OUTP1,OUTP2]", true, 0, "OUTP1 OUTP2"},
        {" OUTP2 ", false, 0, "OUTP2"},
        {"\tOUTP2\r\n", false, 0, "OUTP2"},
        {"Ph_2!", false, 0, "Ph_2!"},
        {"OUTP1-OUTP3", true, 0, "OUTP1 OUTP2 OUTP3"},
        {"OUTP1-OUTP3", false, kStatusBadlyFormedSelector, ""},
        {"OUTP3-OUTP1", true, kStatusInvalidRange, ""},
        {"OUTP1-PHASE3", true, kStatusInvalidRange, ""},
        {"OUTP1-outp3", true, 0, "OUTP1 OUTP2 OUTP3"},
        {"OUTP1-O3", true, 0, "OUTP1 OUTP2 OUTP3"},
        {"OUTP01-OUTP03", true, 0, "OUTP1 OUTP2 OUTP3"},
        {"OUTP1,OUTP1", true, kStatusBadlyFormedSelector, ""},
        {"OUTP1,outp1", true, 0, "OUTP1 outp1"},
        {"[OUTP1", true, kStatusBadlyFormedSelector, ""},
        {"[", true, kStatusBadlyFormedSelector, ""},
        {"OUTP 1", true, kStatusBadlyFormedSelector, ""},
        {"OUTP-1", true, kStatusBadlyFormedSelector, ""},
        {"A,B:C", true, kStatusInvalidLevels, ""},
        {"A:B,C", true, kStatusInvalidLevels, ""},
        {"A:B", true, 0, "A:B"},
        {"[A,B]:[C,D]", true, 0, "A:C A:D B:C B:D"},
        {"OUTP1,,OUTP2", true, 0, "OUTP1 OUTP2"},
        {"OUTP1:", true, 0, "OUTP1"},
        {"::OUTP1", true, 0, "OUTP1"},
        {"", false, 0, ""},
        // No name at all: nothing to act on, for every caller.
        {" ", true, kStatusBadlyFormedSelector, ""},
        {"[]", true, kStatusBadlyFormedSelector, ""},
        {":", true, kStatusBadlyFormedSelector, ""},
        {":::", false, kStatusBadlyFormedSelector, ""},
        {",", true, kStatusBadlyFormedSelector, ""},
        // The limits: 64 names a range, 9 digits a number, 4096 rows a selector.
        {"P1-P64", true, 0, nullptr},
        {"P1-P65", true, kStatusInvalidRange, ""},
        {"P0-P999999999", true, kStatusInvalidRange, ""},
        {"P1-P1000000000", true, kStatusInvalidRange, ""},
        {"P0000000001-P2", true, kStatusInvalidRange, ""},
        {"P000000001-P2", true, 0, "P1 P2"},
        {"[a1-a64]:[b1-b64]", true, 0, nullptr},
        {"[a1-a64]:[b1-b64]:[c1-c2]", true, kStatusBadlyFormedSelector, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "selector '" << row.text << "'" << (row.allowMany ? " many" : " single"));
        CIviCSelector selector(row.text);
        EXPECT_EQ(selector.Parse(0, row.allowMany), row.status);
        // The names resolved, read before the rows are asked for (a plain name's are built then).
        std::vector<CIviCSelector::Row> names(selector.RowCount());
        // Collects the names through RowCount, LevelCount and Name alone. Calling Rows() any
        // earlier would build the rows first and hide a fault in this road.
        for (size_t i = 0; i < names.size(); ++i)
            for (size_t level = 0; level < selector.LevelCount(); ++level) names[i].emplace_back(selector.Name(i, level));
        EXPECT_EQ(Joined(names), Joined(selector.Rows())) << "each row's names";
        if (row.rows) {
            EXPECT_EQ(Joined(selector.Rows()), row.rows);
        }
        // The second call answers VI_SUCCESS even for a selector that the first one refused. A
        // caller must therefore keep the status of the first Parse and can't ask for it again.
        EXPECT_EQ(selector.Parse(0, row.allowMany), VI_SUCCESS) << "a second parse";
    }
    // Makes up for the null rows fields above: the size and the last name show that a range
    // includes its upper end, 1 to 64 being 64 names.
    CIviCSelector sixtyFour("P1-P64");
    ASSERT_EQ(sixtyFour.Parse(0, true), VI_SUCCESS);
    EXPECT_EQ(sixtyFour.Rows().size(), 64u);
    EXPECT_EQ(sixtyFour.Rows().back().front(), "P64");
    CIviCSelector product("[a1-a64]:[b1-b64]");
    ASSERT_EQ(product.Parse(0, true), VI_SUCCESS);
    // 64 names times 64 names is exactly the limit of 4096. The table's
    // "[a1-a64]:[b1-b64]:[c1-c2]" would make 8192 and is refused.
    EXPECT_EQ(product.Rows().size(), 4096u);
}

TEST(SelectorParse, NullIsTheEmptyNameAndErrorsCarryTheirTexts)
{
    CIviCSelector none(nullptr);
    ASSERT_EQ(none.Parse(0, false), VI_SUCCESS);
    // A null selector parses to one row holding the empty name, not to no rows. It thus differs
    // from " " or "[]", which are refused, and it is left to the phase collection to accept or
    // refuse the empty name.
    ASSERT_EQ(none.Rows().size(), 1u);
    EXPECT_EQ(none.Rows()[0], CIviCSelector::Row{""});
    struct Row { const char* text; const char* message; };
    const Row rows[] = {
        {"A,B:C", "Invalid or inconsistent number of levels specified in repeated capability selector."},
        {"OUTP3-OUTP1", "Invalid range specified in repeated capability selector."},
        {"[]", "The repeated capability selector is badly-formed."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        CIviCSelector selector(row.text);
        // Any failure will do here, since the exact statuses are pinned in the table test; this
        // loop is about the text that goes with them.
        EXPECT_NE(selector.Parse(0, true), VI_SUCCESS);
        EXPECT_EQ(ThreadErrorText(), row.message);
    }
    // The last refusal's record would otherwise stay on handle 0, where a later test on this
    // thread could read it as its own.
    IviSession_ClearError(0);
}

// A session on the fake driver with three fake phases.
class PhaseSelection : public testing::Test {
protected:
    // The phases are in place before the session is opened. A failed ASSERT here keeps the test
    // body from running, but TearDown still runs.
    void SetUp() override
    {
        driver.phases = {&p1, &p2, &p3};
        ASSERT_EQ(ZelkorACPwr_InitWithOptions("FAKE", VI_FALSE, VI_FALSE, "", &vi), VI_SUCCESS);
        ASSERT_NE(vi, 0u);
    }
    void TearDown() override
    {
        // The session has to be closed before the counts are read, as it holds the driver while
        // open. Phase lists local to a test body are gone by now, so a count above 1 means a
        // reference that was not given back.
        EXPECT_EQ(ZelkorACPwr_close(vi), VI_SUCCESS);
        EXPECT_EQ(driver.Refs(), 1u) << "the layer kept a reference to the driver";
        for (FakePhase* p : driver.phases) EXPECT_EQ(p->Refs(), 1u) << "the layer kept a reference to " << p->Name();
    }
    // Reads the session's own record, not that of handle 0. ZelkorACPwr_GetError takes the code
    // before the size, the reverse of IviSession_GetError's order.
    std::string SessionError(ViStatus* code = nullptr)
    {
        char text[256] = "";
        ViStatus c = 0;
        ZelkorACPwr_GetError(vi, &c, sizeof text, text);
        if (code) *code = c;
        return text;
    }
    // One digit for each phase, OUTP1 first: "010" means that only OUTP2 was reset, once. The
    // digits keep their places only while each count stays below 10.
    std::string Resets() const
    {
        return std::to_string(p1.resets) + std::to_string(p2.resets) + std::to_string(p3.resets);
    }

    FakeDriver driver;
    // Declared after driver because it is bound to it by reference; members are built in order of
    // declaration and destroyed in reverse.
    FakeDriverClass driverClass{driver};
    FakePhase p1{"OUTP1"}, p2{"OUTP2"}, p3{"OUTP3"};
    ViSession vi = 0;
};

TEST_F(PhaseSelection, GettersGiveEachSelectedPhaseInRowOrder)
{
    PhaseList<IIviACPwrCurrentProtection> protections;
    // The result follows the order of the selector, not that of the collection, so p3 comes before
    // p1. "outp1" reaches OUTP1: the parser hands the name on as written and the fake collection
    // finds it whatever its case.
    ASSERT_EQ(GetPhaseInterfaces(vi, "OUTP3,outp1", true, protections), VI_SUCCESS);
    ASSERT_EQ(protections.size(), 2u);
    // The cast picks the address of this one interface within the phase object. An object with
    // several interface bases has a different address for each, so comparing with plain &p3 would
    // not test the same thing.
    EXPECT_EQ(protections[0].get(), static_cast<IIviACPwrCurrentProtection*>(&p3));
    EXPECT_EQ(protections[1].get(), static_cast<IIviACPwrCurrentProtection*>(&p1));
    PhaseList<IIviACPwrOutputPhase> phases;
    ASSERT_EQ(GetPhaseInterfaces(vi, " OUTP2 ", false, phases), VI_SUCCESS);
    ASSERT_EQ(phases.size(), 1u);
    EXPECT_EQ(phases[0].get(), p2.AsOutputPhase()) << "get_Item's own answer";
    // An interface the phase does not have: no text, nothing handed out.
    PhaseList<IIviACPwrDCGeneration> dc;
    EXPECT_EQ(GetPhaseInterfaces(vi, "OUTP1", true, dc), kStatusUnmapped);
    EXPECT_TRUE(dc.empty());
}

TEST_F(PhaseSelection, FanOutStopsAtTheFirstFailingPhase)
{
    // A code whose low half does not start with 7 keeps that half whole in the status: 0x80044214
    // becomes 0xBFFA4214.
    p2.resetResult = static_cast<HRESULT>(0x80044214);
    p2.resetError = L"I/O error on the second phase";
    const auto reset = [](IIviACPwrCurrentProtection* p) { return p->Reset(); };
    EXPECT_EQ(CallOnPhases<IIviACPwrCurrentProtection>(vi, "OUTP1-OUTP3", reset), static_cast<ViStatus>(0xBFFA4214));
    // The counter includes the call that failed, hence the 1 for OUTP2. The reset already made on
    // OUTP1 is not undone, so a fan-out that fails can leave the phases in different states.
    EXPECT_EQ(Resets(), "110") << "first changed, second failed, third untouched";
    ViStatus code = 0;
    EXPECT_EQ(SessionError(&code), "I/O error on the second phase");
    EXPECT_EQ(code, static_cast<ViStatus>(0xBFFA4214));
    // A warning ends the loop too.
    p2.resetResult = 0x00047066;
    p2.resetError = nullptr;
    EXPECT_EQ(CallOnPhases<IIviACPwrCurrentProtection>(vi, "[OUTP1,OUTP2,OUTP3]", reset), static_cast<ViStatus>(0x3FFA0066));
    // The counters run on from the first fan-out: "110" and another "110" make "220". OUTP3 is
    // still at 0, so the warning ended the loop just as the error did.
    EXPECT_EQ(Resets(), "220");
}

TEST_F(PhaseSelection, ResolutionAndParseFailuresCallNoPhase)
{
    const auto reset = [](IIviACPwrCurrentProtection* p) { return p->Reset(); };
    // The step that copies results out, which the single-phase road needs as an argument. It
    // succeeds, so a failing status in this table can't come from it.
    const auto none = [] { return VI_SUCCESS; };
    struct Row { const char* selector; bool fanOut; ViStatus status; const char* text; };
    // "OUTP1,Bogus" fails on the single road too, although OUTP1 comes first: all names are
    // resolved before a phase is called. That road takes a list but refuses a range, so
    // "OUTP1-OUTP2" is badly formed there. A null or empty selector parses, and it is the
    // collection that refuses the empty name. "OUTP1-OUTP99" asks for 99 names, over the limit of
    // 64.
    const Row rows[] = {
        {"OUTP1,Bogus", true, static_cast<ViStatus>(0xBFFA0067), "Unknown physical repeated capability selector."},
        {"OUTP1,Bogus", false, static_cast<ViStatus>(0xBFFA0067), "Unknown physical repeated capability selector."},
        {"PhaseA", true, static_cast<ViStatus>(0xBFFA0067), "Unknown physical repeated capability selector."},
        {"", true, static_cast<ViStatus>(0xBFFA0067), "Unknown physical repeated capability selector."},
        {nullptr, false, static_cast<ViStatus>(0xBFFA0067), "Unknown physical repeated capability selector."},
        {"OUTP1-OUTP2", false, kStatusBadlyFormedSelector, "The repeated capability selector is badly-formed."},
        {"[]", true, kStatusBadlyFormedSelector, "The repeated capability selector is badly-formed."},
        {" ", false, kStatusBadlyFormedSelector, "The repeated capability selector is badly-formed."},
        {":", true, kStatusBadlyFormedSelector, "The repeated capability selector is badly-formed."},
        {"OUTP1-OUTP99", true, kStatusInvalidRange, "Invalid range specified in repeated capability selector."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "selector '" << (row.selector ? row.selector : "(null)") << "'"
                                        << (row.fanOut ? " fan-out" : " single"));
        const ViStatus status = row.fanOut
            ? CallOnPhases<IIviACPwrCurrentProtection>(vi, row.selector, reset)
            : CallOnFirstPhase<IIviACPwrCurrentProtection>(vi, row.selector, reset, none);
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(SessionError(), row.text);
        // The counters are not cleared between rows, so a single stray call would fail this row
        // and those after it.
        EXPECT_EQ(Resets(), "000");
    }
}

// Each row goes to the collection whole, a row of several levels with ':' between its names: the
// driver knows how many levels its phases take, and refuses the others for their count. Empty levels
// name nothing; the first refused row ends the resolution.
TEST_F(PhaseSelection, EachRowGoesToTheCollectionWhole)
{
    const auto reset = [](IIviACPwrCurrentProtection* p) { return p->Reset(); };
    const auto none = [] { return VI_SUCCESS; };
    const ViStatus kUnknown = static_cast<ViStatus>(0xBFFA0067);
    // asked lists the names put to the collection, in order. "[OUTP1,OUTP2]:OUTP3" makes two rows,
    // yet only "OUTP1:OUTP3" is expected, since the first refusal ends the work. "OUTP3,OUTP1:"
    // asks for both names even on the single road, which then calls only the first.
    struct Row { const char* selector; bool fanOut; ViStatus status; std::vector<std::wstring> asked; };
    const Row rows[] = {
        {"OUTP2", false, 0, {L"OUTP2"}},
        {"OUTP1:OUTP3", false, kUnknown, {L"OUTP1:OUTP3"}},
        {" OUTP1 : OUTP3 ", true, kUnknown, {L"OUTP1:OUTP3"}},
        {"OUTP1::OUTP3", true, kUnknown, {L"OUTP1:OUTP3"}},
        {"[OUTP1,OUTP2]:OUTP3", true, kUnknown, {L"OUTP1:OUTP3"}},
        {"OUTP3,OUTP1:", false, 0, {L"OUTP3", L"OUTP1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "selector '" << row.selector << "'" << (row.fanOut ? " fan-out" : " single"));
        // The fake driver adds to this list on each lookup; without clearing, a row would also see
        // the names of the rows before it.
        driver.asked.clear();
        const ViStatus status = row.fanOut ? CallOnPhases<IIviACPwrCurrentProtection>(vi, row.selector, reset)
                                           : CallOnFirstPhase<IIviACPwrCurrentProtection>(vi, row.selector, reset, none);
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(driver.asked, row.asked);
    }
}

TEST_F(PhaseSelection, SinglePhaseUsesTheFirstOfItsNames)
{
    const auto reset = [](IIviACPwrCurrentProtection* p) { return p->Reset(); };
    int copies = 0;
    EXPECT_EQ(CallOnFirstPhase<IIviACPwrCurrentProtection>(vi, "OUTP2,OUTP3", reset, [&] { ++copies; return VI_SUCCESS; }),
              VI_SUCCESS);
    // OUTP3 was resolved along with OUTP2 but not called, as its 0 shows.
    EXPECT_EQ(Resets(), "010");
    EXPECT_EQ(copies, 1);
    // E_FAIL is outside the driver's message set, so it comes back as kStatusUnmapped. The copy
    // step must be skipped then, because a failed call has no results to hand out.
    p2.resetResult = E_FAIL;
    EXPECT_EQ(CallOnFirstPhase<IIviACPwrCurrentProtection>(vi, "OUTP2", reset, [&] { ++copies; return VI_SUCCESS; }),
              kStatusUnmapped);
    EXPECT_EQ(copies, 1) << "no results copied after a failure";
}

} // namespace
} // namespace zk::test::ivic_selector
