// DC generation and output impedance per model family, simulating and on a script: the range tables,
// the models without a row, the level routed by the output mode, the unit scaling, Configure's order.
#include "phase/dc_generation.h"
#include "phase/impedance.h"
#include "phase/tests/class_rig.h"
#include <limits>

namespace zk::test::phase_dc_impedance {
namespace {

using D = IIviACPwrDCGeneration;
using Z = IIviACPwrImpedance;

// Shared by the tests below, which start a driver for the model they need; the model is fixed at
// Start, so a table over models starts one for each row.
ScriptedInstrument instrument;
// What selecting OUTP2 sends, in this order: the outputs uncoupled, then phase 2 made active. It
// precedes the exchange of every member that talks to the instrument in these tests.
const Lines kSelect = {"INST:COUP NONE", "INST:NSEL 2"};
const HRESULT kModelNotSupported = MessageHResult(MSG_MODEL_NOT_SUPPORTED);

// Appends to a copy, since `first` is taken by value, so kSelect stays as it is; nested calls
// build the longer sequences.
Lines Then(Lines first, std::initializer_list<const char*> more)
{
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// The ranges each family answers on the instrument, and what a model without a row does.
TEST(ClassDcGeneration, RangesPerFamily)
{
    // Three kinds of model: a row with two ranges, a row with none (7200Tn answers 0 and
    // succeeds), and no row at all, where the member fails. The last two must not be merged, as
    // the errors for a range differ too.
    const struct {
        const char* model;
        HRESULT hr;        // of get_NumRanges
        // Also the value expected after a failure: the count starts at -1 and must come back as 0.
        long ranges;
        double first[2];
        double second[2];
    } cases[] = {
        {"1853eY", S_OK, 2, {-200, 200}, {-400, 400}},   {"3501eY", S_OK, 2, {-200, 200}, {-400, 400}},
        {"ZQ68-3", S_OK, 2, {-200, 200}, {-400, 400}},   {"HV75-2Qm", S_OK, 2, {-200, 200}, {-400, 400}},
        {"KTR4630", S_OK, 2, {-150, 150}, {-300, 300}},  {"7200Tn", S_OK, 0, {}, {}},
        {"ORV-A641", kModelNotSupported, 0, {}, {}},     {"PLV27", kModelNotSupported, 0, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        ComPtr<IUnknown> driver = instrument.Start(false, c.model);
        ComPtr<D> dc = Face<D>(ObjectNamed(driver.get(), "OUTP2").get());
        long count = -1;
        EXPECT_EQ(dc->get_NumRanges(&count), c.hr);
        EXPECT_EQ(count, c.ranges);
        if (FAILED(c.hr)) {
            EXPECT_EQ(TakeErrorDescription(), std::string("ZelkorACPwr: Instrument model does not support this feature: ") + c.model + ".");
        }
        // Ranges count from 1, so 0 and 3 lie just outside a table of two.
        for (long range : {0L, 1L, 2L, 3L}) {
            double minimum = -1, maximum = -1;
            const bool valid = range >= 1 && range <= c.ranges;
            // A number outside the table is an invalid value where the model has a row, so 7200Tn
            // refuses even range 1 that way; without a row the model is the error, whatever the
            // number.
            EXPECT_EQ(dc->QueryCapabilities(range, &minimum, &maximum), valid ? S_OK : FAILED(c.hr) ? kModelNotSupported : kInvalidValue)
                << "range " << range;
            // A refused query sets both outputs to zero and does not leave the caller's -1.
            EXPECT_EQ(minimum, valid ? (range == 1 ? c.first : c.second)[0] : 0.0);
            EXPECT_EQ(maximum, valid ? (range == 1 ? c.first : c.second)[1] : 0.0);
            if (!valid && SUCCEEDED(c.hr)) {
                EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Invalid value '" + std::to_string(range) +
                                                      "' for method 'QueryCapabilities', parameter 'Range'.");
            }
        }
        EXPECT_EQ(instrument.TakeSent(), Lines{}) << "the table, not the instrument";
    }
}

// An interval is accepted when one supported range holds both of its ends, in either order: -100
// to 300 does not fit in ±200 but fits in ±400, and 10 to -10 passes. -250 to 450 fails on its
// upper end alone. 7200Tk has no range, so even 0 to 0 is refused as a value, while ORV-A641 fails
// as a model.
TEST(ClassDcGeneration, ConfigureRangeIntervals)
{
    const struct {
        const char* model;
        double minimum, maximum;
        HRESULT hr;
    } cases[] = {
        {"3501eY", -100.0, 300.0, S_OK},   {"3501eY", -400.0, 400.0, S_OK},        {"3501eY", 10.0, -10.0, S_OK},
        {"3501eY", -200.0, 200.0, S_OK},   {"3501eY", -250.0, 450.0, kInvalidValue}, {"KTR4630", -200.0, 200.0, S_OK},
        {"KTR4630", -301.0, 0.0, kInvalidValue}, {"7200Tk", 0.0, 0.0, kInvalidValue}, {"ORV-A641", 0.0, 1.0, kModelNotSupported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.minimum) + " to " + std::to_string(c.maximum));
        ComPtr<IUnknown> driver = instrument.Start(false, c.model);
        ComPtr<D> dc = Face<D>(ObjectNamed(driver.get(), "AllPhases").get());
        EXPECT_EQ(dc->ConfigureRange(c.minimum, c.maximum), c.hr);
        // Taken once and kept, because two checks look into the same text.
        const std::string description = TakeErrorDescription();
        if (c.hr == kInvalidValue) {
            // One error for the pair: the parameter is given as both names, since the interval is
            // refused and not one end of it.
            EXPECT_NE(description.find("for method 'ConfigureRange', parameter 'Minimum|Maximum'"), std::string::npos) << description;
            EXPECT_NE(description.find("do not lie within any of this instrument's supported rnages."), std::string::npos) << description;
        }
        // An accepted interval sends nothing either; ConfigureRange only checks it.
        EXPECT_EQ(instrument.TakeSent(), Lines{});
    }
}

// The level follows the output mode read at every call: the DC level, the DC offset, or none.
TEST(ClassDcGeneration, LevelRoutedByTheMode)
{
    // The range getters fail with the reading text as well, because they read the level to find
    // its range.
    const char* const kNoRead = "DC Voltage Level cannot be determined while instrument is in AC only mode.";
    const char* const kNoSet = "DC Voltage Level cannot be set while instrument is in AC only mode.";
    const struct {
        const char* label;
        // Captureless lambdas, so one table can hold calls of different members. The setters leave
        // `got` alone, which is why they expect -1; a failed getter expects 0.
        HRESULT (*call)(D* dc, double* got);
        Lines replies;
        Lines wire;
        // For the range getters the first range that holds the level counts, its bounds included:
        // 250 is beyond ±200 and gives a maximum of 400, while 200 still belongs to the first and
        // gives a minimum of -200. 450 lies in neither and is reported as an unexpected response.
        // Configure selects the phase itself, and the mode and level steps select it again; for AC
        // only, MODE AC has already gone out when the level step fails.
        HRESULT hr;
        double expected;
        const char* description;
    } cases[] = {
        {"read in DC", [](D* d, double* v) { return d->get_DCVoltageLevel(v); }, {"DC", "12.5"},
         Then(kSelect, {"MODE?", "VOLT:DC?"}), S_OK, 12.5, ""},
        {"read in AC+DC", [](D* d, double* v) { return d->get_DCVoltageLevel(v); }, {"ACDC", "-3"},
         Then(kSelect, {"MODE?", "VOLT:OFFS?"}), S_OK, -3.0, ""},
        {"read in AC", [](D* d, double* v) { return d->get_DCVoltageLevel(v); }, {"AC"}, Then(kSelect, {"MODE?"}), E_UNEXPECTED, 0.0,
         kNoRead},
        {"set in DC", [](D* d, double*) { return d->put_DCVoltageLevel(5.0); }, {"DC"}, Then(kSelect, {"MODE?", "VOLT:DC 5"}), S_OK,
         -1, ""},
        {"set in AC+DC", [](D* d, double*) { return d->put_DCVoltageLevel(5.0); }, {"ACDC"},
         Then(kSelect, {"MODE?", "VOLT:OFFS 5"}), S_OK, -1, ""},
        {"set in AC", [](D* d, double*) { return d->put_DCVoltageLevel(5.0); }, {"AC"}, Then(kSelect, {"MODE?"}), E_UNEXPECTED, -1,
         kNoSet},
        {"the range of the level", [](D* d, double* v) { return d->get_RangeMax(v); }, {"DC", "250"},
         Then(Then(kSelect, {"MODE?", "VOLT:DC?"}), {}), S_OK, 400.0, ""},
        {"a level at the first range's bound", [](D* d, double* v) { return d->get_RangeMin(v); }, {"ACDC", "200"},
         Then(kSelect, {"MODE?", "VOLT:OFFS?"}), S_OK, -200.0, ""},
        {"no range in AC", [](D* d, double* v) { return d->get_RangeMax(v); }, {"AC"}, Then(kSelect, {"MODE?"}), E_UNEXPECTED, 0.0,
         kNoRead},
        {"a level beyond every range", [](D* d, double* v) { return d->get_RangeMax(v); }, {"DC", "450"},
         Then(kSelect, {"MODE?", "VOLT:DC?"}), kUnexpectedResponse, 0.0,
         "ZelkorACPwr: Unexpected response from the instrument.\r\nInstrument returned a DC voltage level (4.500000e+02) that did not "
         "lie within any known supported range."},
        {"the mode", [](D* d, double* v) {
             // Starts at 0, so the expected 2 for ACDC can only come from the call.
             IviACPwrDCGenerationEnum mode{};
             const HRESULT hr = d->get_Mode(&mode);
             *v = mode;
             // The result is kept in hr because the mode has to be copied to the table's double
             // before returning.
             return hr;
         }, {"ACDC"}, Then(kSelect, {"MODE?"}), S_OK, 2.0, ""},
        {"DC only", [](D* d, double*) { return d->put_Mode(IviACPwrDCGenerationModeDCOnly); }, {}, Then(kSelect, {"MODE DC"}), S_OK,
         -1, ""},
        // Neither the selection nor anything else for a mode outside the three.
        {"no such mode", [](D* d, double*) { return d->put_Mode(static_cast<IviACPwrDCGenerationEnum>(3)); }, {}, {}, kInvalidValue, -1,
         "ZelkorACPwr: Invalid value '3' for method 'put_Mode', parameter 'val'."},
        {"Configure: the selection, the mode's, the level's",
         [](D* d, double*) { return d->Configure(IviACPwrDCGenerationModeDCOnly, 5.0); }, {"DC"},
         Then(Then(Then(kSelect, {}), {"INST:COUP NONE", "INST:NSEL 2", "MODE DC"}), {"INST:COUP NONE", "INST:NSEL 2", "MODE?", "VOLT:DC 5"}),
         S_OK, -1, ""},
        {"Configure for AC+DC sets the offset",
         [](D* d, double*) { return d->Configure(IviACPwrDCGenerationModeACPlusDC, 5.0); }, {"ACDC"},
         Then(Then(Then(kSelect, {}), {"INST:COUP NONE", "INST:NSEL 2", "MODE ACDC"}), {"INST:COUP NONE", "INST:NSEL 2", "MODE?", "VOLT:OFFS 5"}),
         S_OK, -1, ""},
        {"Configure for AC only has no level to set",
         [](D* d, double*) { return d->Configure(IviACPwrDCGenerationModeACOnly, 5.0); }, {"AC"},
         Then(Then(Then(kSelect, {}), {"INST:COUP NONE", "INST:NSEL 2", "MODE AC"}), {"INST:COUP NONE", "INST:NSEL 2", "MODE?"}),
         E_UNEXPECTED, -1, kNoSet},
    };
    // One driver for the whole table is enough: the mode is asked for at every level access, so no
    // case depends on the mode an earlier one set.
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ComPtr<D> dc = Face<D>(ObjectNamed(driver.get(), "OUTP2").get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Replies(instrument, c.replies);
        double got = -1;
        EXPECT_EQ(c.call(dc.get(), &got), c.hr);
        // Compared on success too, where it must be empty.
        EXPECT_EQ(TakeErrorDescription(), c.description);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(instrument.TakeSent(), c.wire);
        // No reply may be left: a query the member skipped would otherwise show up only as a wrong
        // answer in the next case.
        EXPECT_TRUE(instrument.Device().Drained());
    }
}

// A Tn/Tk model has no DC range to hold any level; a model without a row fails before reading one.
TEST(ClassDcGeneration, RangeOfLevelWithoutRanges)
{
    ComPtr<IUnknown> driver = instrument.Start(false, "7200Tn");
    double got = -1;
    // The level 0 is a proper answer, yet no range holds it, so the failure comes after both
    // queries.
    Replies(instrument, {"DC", "0"});
    EXPECT_EQ(Face<D>(ObjectNamed(driver.get(), "OUTP2").get())->get_RangeMin(&got), kUnexpectedResponse);
    EXPECT_EQ(instrument.TakeSent(), Then(kSelect, {"MODE?", "VOLT:DC?"}));
    driver = instrument.Start(false, "ORV-A641");
    // No replies are queued: the missing row is found before the phase is selected.
    EXPECT_EQ(Face<D>(ObjectNamed(driver.get(), "OUTP2").get())->get_RangeMax(&got), kModelNotSupported);
    EXPECT_EQ(instrument.TakeSent(), Lines{});
}

// Simulating: the built-in ranges for any model that has a row and any Range; a model without a row
// still answers them, except for the number of ranges, which comes from the table. Mode and level
// are each phase's own.
TEST(ClassDcGeneration, Simulated)
{
    // One model with a row and one without; only the number of ranges tells them apart while
    // simulating.
    for (const char* model : {"1853eY", "ORV-A641"}) {
        SCOPED_TRACE(model);
        ComPtr<IUnknown> driver = instrument.Start(true, model);
        ComPtr<D> first = Face<D>(ObjectNamed(driver.get(), "OUTP1").get()), third = Face<D>(ObjectNamed(driver.get(), "OUTP3").get());
        long count = -1;
        EXPECT_EQ(first->get_NumRanges(&count), std::string(model) == "1853eY" ? S_OK : kModelNotSupported);
        // On an instrument both numbers are refused; simulating, they answer the built-in -200 to
        // 200.
        for (long range : {0L, 7L}) {
            double minimum = -1, maximum = -1;
            EXPECT_EQ(first->QueryCapabilities(range, &minimum, &maximum), S_OK);
            EXPECT_EQ(minimum, -200.0);
            EXPECT_EQ(maximum, 200.0);
        }
        double low = -1, high = -1;
        EXPECT_EQ(first->get_RangeMin(&low), S_OK);
        EXPECT_EQ(first->get_RangeMax(&high), S_OK);
        EXPECT_EQ(low, -200.0);
        EXPECT_EQ(high, 200.0);
        // Wider than any range in the tables above, and accepted: the interval is not checked
        // while simulating.
        EXPECT_EQ(first->ConfigureRange(-1000.0, 1000.0), S_OK);
        EXPECT_EQ(first->Configure(IviACPwrDCGenerationModeACPlusDC, 12.0), S_OK) << TakeErrorDescription();
        IviACPwrDCGenerationEnum mode{};
        double level = -1;
        EXPECT_EQ(first->get_Mode(&mode), S_OK);
        EXPECT_EQ(first->get_DCVoltageLevel(&level), S_OK);
        EXPECT_EQ(mode, IviACPwrDCGenerationModeACPlusDC);
        EXPECT_EQ(level, 12.0);
        // `mode` and `level` still hold the first phase's values, AC+DC and 12, so a getter that
        // wrote nothing would fail the checks below.
        EXPECT_EQ(third->get_Mode(&mode), S_OK);
        // The level can be read in AC only mode here; on an instrument the same read fails, as the
        // routing test shows.
        EXPECT_EQ(third->get_DCVoltageLevel(&level), S_OK);
        EXPECT_EQ(mode, IviACPwrDCGenerationModeACOnly) << "another phase's own";
        EXPECT_EQ(level, 0.0);
        EXPECT_EQ(instrument.TakeSent(), Lines{});
    }
}

// The limits come from the model's row, simulating or not, unlike the DC ranges, which are built
// in while simulating. A model without a row succeeds with four zeros and is not an error. The
// letters in front do not settle it: ZQ42-1 has a row and ZQ68-3 has none.
TEST(ClassImpedance, CapabilitiesPerModel)
{
    const struct {
        const char* model;
        // In the order of the call's outputs: the lowest and highest resistance in ohms, then the
        // lowest and highest inductance in henries.
        double limits[4];
    } cases[] = {
        {"3501eY", {0.0, 1.0, 0.0, 0.001}},     {"8201e", {0.0, 1.0, 0.0, 0.001}},     {"ZQ42-1", {0.0, 0.2, 0.0, 0.0002}},
        {"ZQ24-3Qm", {0.0, 0.2, 0.0, 0.0002}},  {"ZQ68-3", {0.0, 0.0, 0.0, 0.0}},       {"1853eY", {0.0, 0.0, 0.0, 0.0}},
        {"ORV-A641", {0.0, 0.0, 0.0, 0.0}},
    };
    for (bool simulate : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.model) + (simulate ? ", simulating" : ""));
            ComPtr<IUnknown> driver = instrument.Start(simulate, c.model);
            double limits[4] = {-1, -1, -1, -1};
            EXPECT_EQ(Face<Z>(ObjectNamed(driver.get(), "OUTP1").get())->QueryCapabilities(&limits[0], &limits[1], &limits[2], &limits[3]),
                      S_OK);
            // Copied into vectors because comparing the arrays themselves would compare their
            // addresses.
            EXPECT_EQ((std::vector<double>(limits, limits + 4)), (std::vector<double>(c.limits, c.limits + 4)));
            EXPECT_EQ(instrument.TakeSent(), Lines{});
        }
    }
}

// With a row: the phase selected and the value scaled on the way to the instrument and back. Without
// one: disabled and zero, no I/O, and nothing else accepted.
TEST(ClassImpedance, ExchangesAndModelsWithoutRow)
{
    // The instrument's resistance is a thousandth of an ohm and its inductance a millionth of a
    // henry: 0.25 is sent as 250 and 0.0002 as 200, and a reply of 500 reads back as 0.0005. The
    // limits are not enforced on the way out, so 5 ohms goes as 5000 to a model whose maximum is
    // 1. Configure sends the switch, the resistance and the inductance, with the phase selected
    // before each; without a row it stops at the switch.
    const struct {
        const char* model;
        const char* label;
        HRESULT (*call)(Z* z, double* got);
        Lines replies;
        Lines wire;
        HRESULT hr;
        // -1 for the setters, which do not touch the output. The reply "none" is no number, so
        // that read fails and gives 0.
        double expected;
    } cases[] = {
        {"3501eY", "resistance in ohms", [](Z* z, double*) { return z->put_Resistive(0.25); }, {}, Then(kSelect, {"OUTP:IMP:REAL 250"}),
         S_OK, -1},
        {"3501eY", "beyond the limit, the instrument judges", [](Z* z, double*) { return z->put_Resistive(5.0); }, {},
         Then(kSelect, {"OUTP:IMP:REAL 5000"}), S_OK, -1},
        {"3501eY", "inductance in henries", [](Z* z, double*) { return z->put_Inductive(0.0002); }, {},
         Then(kSelect, {"OUTP:IMP:REAC 200"}), S_OK, -1},
        {"3501eY", "inductance read", [](Z* z, double* v) { return z->get_Inductive(v); }, {"500"}, Then(kSelect, {"OUTP:IMP:REAC?"}),
         S_OK, 0.0005},
        {"ZQ42-1", "resistance read", [](Z* z, double* v) { return z->get_Resistive(v); }, {"150"}, Then(kSelect, {"OUTP:IMP:REAL?"}),
         S_OK, 0.15},
        {"ZQ42-1", "switched on", [](Z* z, double*) { return z->put_Enabled(VARIANT_TRUE); }, {}, Then(kSelect, {"OUTP:IMP 1"}), S_OK, -1},
        {"ZQ42-1", "read failed: no division", [](Z* z, double* v) { return z->get_Resistive(v); }, {"none"},
         Then(kSelect, {"OUTP:IMP:REAL?"}), kUnexpectedResponse, 0.0},
        {"ZQ42-1", "Configure in order", [](Z* z, double*) { return z->Configure(VARIANT_TRUE, 0.1, 0.0001); }, {},
         Then(Then(Then(kSelect, {"OUTP:IMP 1"}), {"INST:COUP NONE", "INST:NSEL 2", "OUTP:IMP:REAL 100"}),
              {"INST:COUP NONE", "INST:NSEL 2", "OUTP:IMP:REAC 100"}), S_OK, -1},
        {"ZQ68-3", "no row: disabled", [](Z* z, double* v) {
             // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that wrote
             // nothing cannot pass for disabled.
             VARIANT_BOOL on = 7;
             const HRESULT hr = z->get_Enabled(&on);
             *v = on;
             return hr;
         }, {}, {}, S_OK, VARIANT_FALSE},
        {"ZQ68-3", "no row: zero", [](Z* z, double* v) { return z->get_Inductive(v); }, {}, {}, S_OK, 0.0},
        {"ORV-A641", "no row: off accepted", [](Z* z, double*) { return z->put_Enabled(VARIANT_FALSE); }, {}, {}, S_OK, -1},
        {"ORV-A641", "no row: negative zero accepted", [](Z* z, double*) { return z->put_Resistive(-0.0); }, {}, {}, S_OK, -1},
        {"ORV-A641", "no row: Configure with nothing", [](Z* z, double*) { return z->Configure(VARIANT_FALSE, 0.0, 0.0); }, {}, {}, S_OK,
         -1},
        {"ORV-A641", "no row: on refused", [](Z* z, double*) { return z->put_Enabled(VARIANT_TRUE); }, {}, {}, kModelNotSupported, -1},
        {"ORV-A641", "no row: an inductance refused", [](Z* z, double*) { return z->put_Inductive(0.001); }, {}, {}, kModelNotSupported,
         -1},
        {"1853eY", "no row: Configure stops at once", [](Z* z, double*) { return z->Configure(VARIANT_TRUE, 0.0, 0.0); }, {}, {},
         kModelNotSupported, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + ": " + c.label);
        ComPtr<IUnknown> driver = instrument.Start(false, c.model);
        Replies(instrument, c.replies);
        double got = -1;
        // The temporary pointers to the phase and its interface live until the end of this
        // statement, so the object stays valid during the call.
        EXPECT_EQ(c.call(Face<Z>(ObjectNamed(driver.get(), "OUTP2").get()).get(), &got), c.hr) << TakeErrorDescription();
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(instrument.TakeSent(), c.wire);
    }
}

// Simulating: each phase's own cached ohms, henries and switch, whatever the model.
TEST(ClassImpedance, SimulatedPerPhase)
{
    // This model has no row and would refuse these values on an instrument; simulating, they are
    // accepted and kept.
    ComPtr<IUnknown> driver = instrument.Start(true, "ORV-A641");
    // AllPhases counts as a phase object of its own, with its own cached values.
    ComPtr<Z> first = Face<Z>(ObjectNamed(driver.get(), "OUTP1").get()), all = Face<Z>(ObjectNamed(driver.get(), "AllPhases").get());
    EXPECT_EQ(first->Configure(VARIANT_TRUE, 0.5, 0.002), S_OK);
    VARIANT_BOOL on = 7;
    double resistive = -1, inductive = -1;
    EXPECT_EQ(first->get_Enabled(&on), S_OK);
    EXPECT_EQ(first->get_Resistive(&resistive), S_OK);
    EXPECT_EQ(first->get_Inductive(&inductive), S_OK);
    EXPECT_EQ(on, VARIANT_TRUE);
    // The cache holds the caller's units, so the value comes back exactly, without the scaling an
    // instrument needs.
    EXPECT_EQ(resistive, 0.5);
    EXPECT_EQ(inductive, 0.002);
    // `on` and `resistive` still hold the first phase's TRUE and 0.5, so the checks below also
    // show that AllPhases wrote its own values.
    EXPECT_EQ(all->get_Enabled(&on), S_OK);
    EXPECT_EQ(all->get_Resistive(&resistive), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE);
    EXPECT_EQ(resistive, 0.0);
    EXPECT_EQ(instrument.TakeSent(), Lines{});
}

} // namespace
} // namespace zk::test::phase_dc_impedance
