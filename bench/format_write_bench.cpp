// The write engine against snprintf producing the same text in the same run: a real, an enum item
// and a list of 100 reals, each built into a command string as the members do.
#include "format/formatted_io.h"
#include "format_bench_util.h"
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
    HRESULT ParseEnum(const zk::CStrA&, const zk::CStrA&, long*) override { return E_NOTIMPL; }
    long GetMaxEnumLength(const zk::CStrA&) override { return 4; }
    static constexpr const char* kWords[] = {"NORM", "WAVE", "MEAS", "HARM"};
    static const zk::CStrA* Words()
    {
        static const zk::CStrA words[] = {kWords[0], kWords[1], kWords[2], kWords[3]};
        return words;
    }
};

volatile size_t g_sink;

} // namespace

int main()
{
    using namespace zk;
    TableFormatter enums;
    double values[100];
    for (int i = 0; i < 100; ++i) values[i] = 100.0 + i * 1.25 + 1.0 / (i + 3);

    std::printf("formatted write engine vs snprintf (the same text, the same run)\n");
    {
        const double ours = bench::NanosPerCall([&](int i) {
            CStrA out;
            (void)CFormattedIo::Sprintf(out, &enums, "VOLT %0.15lg", values[i % 100]);
            g_sink = out.size();
        });
        const double ref = bench::NanosPerCall([&](int i) {
            char buf[64];
            const int n = std::snprintf(buf, sizeof buf, "VOLT %.15g", values[i % 100]);
            CStrA out(buf, static_cast<size_t>(n));
            g_sink = out.size();
        });
        bench::Report("real \"VOLT %0.15lg\"", ours, ref, "snprintf + string", 1.0);
    }
    {
        const double ours = bench::NanosPerCall([&](int i) {
            CStrA out;
            (void)CFormattedIo::Sprintf(out, &enums, "DISP:MODE %{ZelkorACPwrDisplayModeEnum}s", i & 3);
            g_sink = out.size();
        });
        const double ref = bench::NanosPerCall([&](int i) {
            char buf[64];
            const int n = std::snprintf(buf, sizeof buf, "DISP:MODE %s", TableFormatter::kWords[i & 3]);
            CStrA out(buf, static_cast<size_t>(n));
            g_sink = out.size();
        });
        bench::Report("enum item", ours, ref, "snprintf + string", 1.0);
    }
    {
        const double ours = bench::NanosPerCall([&](int) {
            CStrA out;
            (void)CFormattedIo::Sprintf(out, &enums, "LIST:VOLT %0.15,100lg", values);
            g_sink = out.size();
        }, 2000);
        const double ref = bench::NanosPerCall([&](int) {
            char buf[4096];
            int n = std::snprintf(buf, sizeof buf, "LIST:VOLT ");
            for (int k = 0; k < 100; ++k)
                n += std::snprintf(buf + n, sizeof buf - n, k ? ",%.15g" : "%.15g", values[k]);
            CStrA out(buf, static_cast<size_t>(n));
            g_sink = out.size();
        }, 2000);
        bench::Report("list of 100 reals", ours, ref, "snprintf + string", 2.0);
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
    return 0;
}
