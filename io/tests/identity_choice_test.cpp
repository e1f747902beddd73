#include "io/reply_state.h"
#include "io/tests/readme_figures.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zk::test::io_identity_choice {
namespace {

using Outcome = IdentityChoice::Outcome;
constexpr long T = 1000;  // the I/O timeout

// What the link brought, at a time after "*IDN?" went out. Behind: a line that began as the last one
// ended (so that it began within any wait), ending then.
struct Event {
    enum What { Line, Behind, Cut, Quiet } what;
    long at;
    const char* text = "";
};

// [initialize] Each row: what came when, on a new connection or on a link that may carry an earlier
// session's lines, and what Initialize takes. A quiet ends the wait the choice asked for: its time is
// checked against the wait, so that the quiet behind a candidate is kReadmeQuietMs and no more.
TEST(IdentityChoice, WhichLineAnswersTheIdentityQuery)
{
    const struct Row {
        const char* name;
        bool fresh;
        std::vector<Event> events;
        Outcome outcome;
        const char* answer;
        const char* other;
        const char* refuted;
    } rows[] = {
        {"a new connection: the first identity line, at once", true, {{Event::Line, 5, "ZK,1,SN7\n"}}, Outcome::Taken, "ZK,1,SN7", "", ""},
        {"a new connection: a line before it is no identity", true, {{Event::Line, 5, "17\n"}, {Event::Line, 6, "ZK,1,SN7\n"}}, Outcome::Taken,
         "ZK,1,SN7", "17", ""},
        {"a serial port: the identity once the link is quiet behind it", false,
         {{Event::Line, 5, "ZK,1,SN7\n"}, {Event::Quiet, 5 + kReadmeQuietMs}}, Outcome::Taken, "ZK,1,SN7", "", ""},
        {"a serial port: an earlier session's identity, then its late answer, then the answer", false,
         {{Event::Line, 5, "ZK,1,SN6\n"}, {Event::Line, 20, "c4\n"}, {Event::Line, 30, "ZK,1,SN7\n"}, {Event::Quiet, 30 + kReadmeQuietMs}},
         Outcome::Taken, "ZK,1,SN7", "c4", "ZK,1,SN6"},
        {"a serial port: the last of two identity lines", false,
         {{Event::Line, 5, "ZK,1,SN6\n"}, {Event::Line, 40, "ZK,1,SN7\n"}, {Event::Quiet, 40 + kReadmeQuietMs}}, Outcome::Taken, "ZK,1,SN7",
         "", ""},
        // An earlier session's recovery answered late: one unit more than "*IDN?" asks.
        {"a line with answers after the identity is no answer", false,
         {{Event::Line, 5, "ZK,1,SN7;0;0\n"}, {Event::Line, 8, "ZK,1,SN7\n"}, {Event::Quiet, 8 + kReadmeQuietMs}}, Outcome::Taken, "ZK,1,SN7",
         "ZK,1,SN7;0;0", ""},
        {"nothing", false, {{Event::Quiet, T}}, Outcome::NoAnswer, "", "", ""},
        {"only a line that is no identity", false, {{Event::Line, 5, "-113,\"Undefined header\"\n"}, {Event::Quiet, T}}, Outcome::NoAnswer, "",
         "-113,\"Undefined header\"", ""},
        // Past the deadline one look behind the last line: one right behind it shows an instrument that
        // keeps talking.
        {"lines that go on past the deadline", false,
         {{Event::Line, 5, "ZK,1,SN7\n"}, {Event::Line, 30, "@@ 1\n"}, {Event::Line, T - 10, "@@ 2\n"}, {Event::Quiet, T},
          {Event::Line, T + 20, "@@ 3\n"}},
         Outcome::KeptTalking, "", "@@ 3", "ZK,1,SN7"},
        {"a last line past the deadline, then quiet", false,
         {{Event::Line, T - 10, "@@ 2\n"}, {Event::Quiet, T}, {Event::Quiet, T - 10 + kReadmeQuietMs}}, Outcome::NoAnswer, "", "@@ 2", ""},
        {"a message cut", false, {{Event::Line, 5, "ZK,1,SN7\n"}, {Event::Cut, T}}, Outcome::KeptTalking, "", "", "ZK,1,SN7"},
        // Found by the reply simulation: lines back to back, each beginning as the last ends, so that no
        // wait ever ran out. Past the quiet after the deadline the choice no longer reads on.
        {"lines back to back past the deadline and the quiet after it", false,
         {{Event::Line, T - 20, "@@ 1\n"}, {Event::Behind, T, "ZK,1,SN7\n"}, {Event::Behind, T + 20, "@@ 2\n"}, {Event::Behind, T + 40, "ZK,1,SN7\n"},
          {Event::Behind, T + kReadmeQuietMs + 10, "@@ 3\n"}},
         Outcome::KeptTalking, "", "@@ 3", "ZK,1,SN7"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Millis start = 7000;
        IdentityChoice choice(row.fresh, T, start);
        Millis now = start;
        for (const Event& e : row.events) {
            ASSERT_EQ(choice.State(), Outcome::Reading) << "still choosing before " << e.at;
            const Millis at = start + static_cast<Millis>(e.at);
            if (e.what == Event::Quiet) {
                // The wait the choice asked for ran out exactly then.
                EXPECT_EQ(static_cast<long>(at - now), choice.WaitMs(now)) << "a quiet at " << e.at;
                choice.Quiet(at);
            } else if (e.what != Event::Cut) {
                if (e.what == Event::Line) {
                    EXPECT_LE(static_cast<long>(at - now), choice.WaitMs(now)) << "a line at " << e.at << " came within the wait";
                }
                choice.Saw(e.text, at);
            } else {
                choice.Cut(e.text);
            }
            now = at;
        }
        EXPECT_EQ(int(choice.State()), int(row.outcome));
        EXPECT_EQ(std::string(choice.Answer().view()), row.answer);
        EXPECT_EQ(std::string(choice.Other().view()), row.other);
        EXPECT_EQ(std::string(choice.Refuted().view()), row.refuted);
    }
}

} // namespace
} // namespace zk::test::io_identity_choice
