// The write engine against snprintf producing the same text in the same run: a real, an enum item
// and a list of 100 reals. The goal figures format as the member frame does, into the node's kept
// command string (emptied, its buffer reused), against snprintf into the caller's buffer; the lines
// marked "fresh string" give each side a new string per command, as the frame did before it kept one.
// The enum item is timed over a formatter that only indexes a word table, and over the driver's own
// formatter (type name, member and model lookups, as a member call makes them) for a member with one
// table for every model and for one whose table is chosen by the model's family.
#include "format/formatted_io.h"
#include "format_bench_util.h"
#include "models/enum_formatter.h"
#include "testsupport/recording_reporter.h"
#include <cstring>
#include <string>

namespace {

// A formatter with one small vocabulary, as cheap as the lookup snprintf gets below.
class TableFormatter final : public zk::IEnumFormatter {
public:
    HRESULT FormatEnum(const zk::CStrA&, long value, zk::CStrA& word) override
    {
        word = Words()[value & 3];  // table strings are shared, not copied
        return S_OK;
    }
    HRESULT FormatEnumWord(const zk::CStrA&, long value, zk::CStrA&, std::string_view& word) override
    {
        word = Words()[value & 3].view();  // viewed in place, as the driver's formatter does
        return S_OK;
    }
    HRESULT ParseEnum(const zk::CStrA&, const zk::CStrA&, long*) override { return E_NOTIMPL; }
    long GetMaxEnumLength(const zk::CStrA&) override { return 4; }
    static constexpr const char* kWords[] = {"NORM", "WAVE", "MEAS", "HARM"};
    static const zk::CStrA* Words()
    {
        static const zk::CStrA words[] = {kWords[0], kWords[1], kWords[2], kWords[3]};
        return words;
    }
};

// One enum member as the driver runs it: its template, the member on the call stack, the session's
// model, and the words the reference indexes by value.
struct EnumCase {
    const char* what;
    const char* format;      // the member's template
    const char* reference;   // the same with "%s" for the word
    const char* fullName;
    const char* model;
    const char* words[3];
    int valueCount;
};

constexpr EnumCase kRealFormatterCases[] = {
    {.what = "enum item, driver formatter",
     .format = "DISP:MODE %{ZelkorACPwrDisplayModeEnum}s",
     .reference = "DISP:MODE %s",
     .fullName = "IZelkorACPwrDisplay.Mode",
     .model = "951e",
     .words = {"NORM", "TEXT"},
     .valueCount = 2},
    // A member with a table of its own for one family, found through the model.
    {.what = "enum item, family table",
     .format = "INST:SEL %{ZelkorACPwrOutputPhaseEnum}s",
     .reference = "INST:SEL %s",
     .fullName = "IZelkorACPwrInstrument.ActivePhase",
     .model = "951e",
     .words = {"OUTP1", "OUTP2", "OUTP3"},
     .valueCount = 3},
};

volatile size_t g_sink;

} // namespace

int main()
{
    using namespace zk;
    TableFormatter enums;
    double values[100];
    for (int i = 0; i < 100; ++i) values[i] = 100.0 + i * 1.25 + 1.0 / (i + 3);

    std::printf("formatted write engine vs snprintf (the same text, the same run; the two take turns in each of\n"
                "25 rounds of 20000 calls; minimum and median of the rounds)\n");
    CStrA kept;  // the member frame's kept command string
    {
        const bench::Rounds rounds = bench::TakingTurnsRounds(
            [&](int i) {
                kept.ClearKeepingBuffer();
                (void)CFormattedIo::Sprintf(kept, &enums, "VOLT %0.15lg", values[i % 100]);
                g_sink = kept.size();
            },
            [&](int i) {
                char buf[64];
                g_sink = static_cast<size_t>(std::snprintf(buf, sizeof buf, "VOLT %.15g", values[i % 100]));
            },
            20000, 25);
        bench::ReportRounds("real \"VOLT %0.15lg\", kept string", rounds, "snprintf into a buffer", 1.0);
    }
    {
        const bench::Rounds rounds = bench::TakingTurnsRounds(
            [&](int i) {
                kept.ClearKeepingBuffer();
                (void)CFormattedIo::Sprintf(kept, &enums, "DISP:MODE %{ZelkorACPwrDisplayModeEnum}s", i & 3);
                g_sink = kept.size();
            },
            [&](int i) {
                char buf[64];
                g_sink = static_cast<size_t>(std::snprintf(buf, sizeof buf, "DISP:MODE %s", TableFormatter::kWords[i & 3]));
            },
            20000, 25);
        bench::ReportRounds("enum item, word table, kept string", rounds, "snprintf into a buffer", 1.0);
    }
    {
        const auto [ours, ref] = bench::NanosPerCallTaking(
            [&](int i) {
                CStrA out;
                (void)CFormattedIo::Sprintf(out, &enums, "VOLT %0.15lg", values[i % 100]);
                g_sink = out.size();
            },
            [&](int i) {
                char buf[64];
                const int n = std::snprintf(buf, sizeof buf, "VOLT %.15g", values[i % 100]);
                CStrA out(buf, static_cast<size_t>(n));
                g_sink = out.size();
            });
        bench::Report("real, fresh string", ours, ref, "snprintf + string", 1.0);
    }
    {
        const bench::Rounds rounds = bench::TakingTurnsRounds(
            [&](int i) {
                CStrA out;
                (void)CFormattedIo::Sprintf(out, &enums, "DISP:MODE %{ZelkorACPwrDisplayModeEnum}s", i & 3);
                g_sink = out.size();
            },
            [&](int i) {
                char buf[64];
                const int n = std::snprintf(buf, sizeof buf, "DISP:MODE %s", TableFormatter::kWords[i & 3]);
                CStrA out(buf, static_cast<size_t>(n));
                g_sink = out.size();
            },
            20000, 25);
        bench::ReportRounds("enum item, word table, fresh string", rounds, "snprintf + string", 1.0);
    }
    bool wrong = false;
    for (const EnumCase& c : kRealFormatterCases) {
        test::FakeSession session;
        session.model = c.model;
        test::ScopedCall call(session, "put_Bench", c.fullName);
        CEnumFormatter formatter(session);
        for (int v = 0; v < c.valueCount; ++v) {
            // Proof that both sides make the same text before either is timed.
            CStrA ours;
            const HRESULT hr = CFormattedIo::Sprintf(ours, &formatter, c.format, v);
            char buf[64];
            const int n = std::snprintf(buf, sizeof buf, c.reference, c.words[v]);
            if (FAILED(hr) || ours.view() != std::string_view(buf, static_cast<size_t>(n))) {
                std::printf("%s: value %d gave \"%s\" (0x%08lx), expected \"%s\"\n", c.what, v, ours.c_str(),
                            static_cast<unsigned long>(hr), buf);
                wrong = true;
            }
        }
        auto oursKept = [&](int i) {
            kept.ClearKeepingBuffer();
            (void)CFormattedIo::Sprintf(kept, &formatter, c.format, i % c.valueCount);
            g_sink = kept.size();
        };
        auto referenceIntoBuffer = [&](int i) {
            char buf[64];
            g_sink = static_cast<size_t>(std::snprintf(buf, sizeof buf, c.reference, c.words[i % c.valueCount]));
        };
        auto oursCall = [&](int i) {
            CStrA out;
            (void)CFormattedIo::Sprintf(out, &formatter, c.format, i % c.valueCount);
            g_sink = out.size();
        };
        auto referenceCall = [&](int i) {
            char buf[64];
            const int n = std::snprintf(buf, sizeof buf, c.reference, c.words[i % c.valueCount]);
            CStrA out(buf, static_cast<size_t>(n));
            g_sink = out.size();
        };
        const bench::Rounds goal = bench::TakingTurnsRounds(oursKept, referenceIntoBuffer, 20000, 25);
        const bench::Rounds rounds = bench::TakingTurnsRounds(oursCall, referenceCall, 20000, 25);
        // The pieces: the formatter's word lookup alone, the string the command goes into, the
        // engine over a formatter that only indexes a table.
        const CStrA typeName(std::string_view(c.format).substr(std::string_view(c.format).find('{') + 1,
                                                                 std::string_view(c.format).find('}') -
                                                                     std::string_view(c.format).find('{') - 1));
        auto wordOnly = [&](int i) {
            CStrA holder;
            std::string_view word;
            (void)formatter.FormatEnumWord(typeName, i % c.valueCount, holder, word);
            g_sink = word.size();
        };
        auto nothing = [&](int i) { g_sink = static_cast<size_t>(i); };
        auto stringOnly = [&](int) {
            CStrA out;
            out.Reserve(64);
            g_sink = out.size();
        };
        const bench::Rounds word = bench::TakingTurnsRounds(wordOnly, nothing, 20000, 25);
        const bench::Rounds string = bench::TakingTurnsRounds(stringOnly, nothing, 20000, 25);
        const bench::Rounds engine = bench::TakingTurnsRounds(oursKept, nothing, 20000, 25);
        const bench::Rounds printfOnly = bench::TakingTurnsRounds(referenceIntoBuffer, nothing, 20000, 25);
        std::string what = c.what;
        bench::ReportRounds((what + ", kept string").c_str(), goal, "snprintf into a buffer", 1.0);
        bench::ReportRounds((what + ", fresh string").c_str(), rounds, "snprintf + string", 1.0);
        bench::ReportPiece("the driver's formatting into the kept string", engine, "nothing");
        bench::ReportPiece("of it the formatter's word lookup", word, "nothing");
        bench::ReportPiece("a fresh command string (allocation)", string, "nothing");
        bench::ReportPiece("the reference's snprintf alone", printfOnly, "nothing");
    }
    {
        const auto [ours, ref] = bench::NanosPerCallTaking(
            [&](int) {
                CStrA out;
                (void)CFormattedIo::Sprintf(out, &enums, "LIST:VOLT %0.15,100lg", values);
                g_sink = out.size();
            },
            [&](int) {
                char buf[4096];
                int n = std::snprintf(buf, sizeof buf, "LIST:VOLT ");
                for (int k = 0; k < 100; ++k)
                    n += std::snprintf(buf + n, sizeof buf - n, k ? ",%.15g" : "%.15g", values[k]);
                CStrA out(buf, static_cast<size_t>(n));
                g_sink = out.size();
            },
            2000);
        bench::Report("list of 100 reals, fresh string", ours, ref, "snprintf + string", 2.0);
    }
    {
        // Proof that both sides made the same text.
        CStrA ours;
        (void)CFormattedIo::Sprintf(ours, &enums, "LIST:VOLT %0.15,100lg", values);
        char buf[4096];
        int n = std::snprintf(buf, sizeof buf, "LIST:VOLT ");
        for (int k = 0; k < 100; ++k) n += std::snprintf(buf + n, sizeof buf - n, k ? ",%.15g" : "%.15g", values[k]);
        std::printf("same list text: %s\n", ours.view() == std::string_view(buf, n) ? "yes" : "NO");
    }
    return wrong ? 1 : 0;
}
