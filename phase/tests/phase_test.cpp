// The IVI class's phases through COM: simulated values (each phase object's own cache beside the
// driver's shared one), the range choice, and the current protection's exchanges on a script.
#include "output/tests/output_rig.h"
#include "phase/tests/class_rig.h"
#include "phase/output_phase.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include "ZelkorACPwr/IZelkorACPwrOutputFrequency.h"
#include <cmath>
#include <functional>
#include <limits>

namespace zk::test::phase_phase {
namespace {

using P = IIviACPwrOutputPhase;
using C = IIviACPwrCurrentProtection;
using S = IIviACPwrOutputPhases;

// These pairs present a getter and a setter as calls on an IUnknown with a double, so one table
// can mix members of several interfaces. Boolean members travel as doubles too: VARIANT_TRUE is -1
// and VARIANT_FALSE is 0.
const Accessor CurrentLimit = Property<&P::get_CurrentLimit, &P::put_CurrentLimit>("CurrentLimit");
const Accessor Enabled = Property<&P::get_Enabled, &P::put_Enabled>("Enabled");
const Accessor VoltageLevel = Property<&P::get_VoltageLevel, &P::put_VoltageLevel>("VoltageLevel");
const Accessor PhaseAngle = Property<&P::get_PhaseAngle, &P::put_PhaseAngle>("PhaseAngle");
const Accessor Threshold = Property<&C::get_Threshold, &C::put_Threshold>("Threshold");
const Accessor Delay = Property<&C::get_Delay, &C::put_Delay>("Delay");
// Labelled with its interface because the phase has an Enabled of its own; the bare name would
// make the two look alike in a failure trace.
const Accessor ProtectionEnabled = Property<&C::get_Enabled, &C::put_Enabled>("CurrentProtection.Enabled");
const Accessor Frequency = Property<&S::get_Frequency, &S::put_Frequency>("Frequency");
// The driver's own member, reached on the same object as the collection's Frequency. Having both
// lets a test set one and read the other.
const Accessor DriverFrequency =
    Property<&IZelkorACPwrOutputFrequency::get_Value, &IZelkorACPwrOutputFrequency::put_Value>("IZelkorACPwrOutputFrequency.Value");

// These members are used for reading alone, so plain functions replace the get and put pairs. They
// have the same signature as an accessor's getter and fit into the same table.
HRESULT Tripped(IUnknown* phase, double* out) { return GetThrough<&C::get_Tripped>(phase, out); }
HRESULT NumVoltageRanges(IUnknown* phase, double* out) { return GetThrough<&P::get_NumVoltageRanges>(phase, out); }
HRESULT NumPhases(IUnknown* driver, double* out) { return GetThrough<&S::get_NumPhases>(driver, out); }
HRESULT Count(IUnknown* driver, double* out) { return GetThrough<&S::get_Count>(driver, out); }

// A phase object of the driver by its name, through the collection.
ComPtr<IUnknown> PhaseNamed(IUnknown* driver, const char* name)
{
    // The collection is an interface of the driver object itself, hence QueryInterface and no
    // separate lookup. The checks are EXPECT because gtest's ASSERT macros need a function
    // returning void; when the collection is absent the caller gets null and must test for it.
    ComPtr<S> phases;
    EXPECT_EQ(driver->QueryInterface(IID_IIviACPwrOutputPhases, phases.put_void()), S_OK);
    ComPtr<P> phase;
    if (!phases) return nullptr;
    UniqueBstr text(BstrFromA(name));
    EXPECT_EQ(phases->get_Item(text.get(), phase.put()), S_OK) << name << ": " << TakeErrorDescription();
    return ComPtr<IUnknown>(phase.get());
}

std::string WaveformOf(IUnknown* phase)
{
    // Failures come back as bracketed text, so a caller can compare the result with a shape name
    // directly and the mismatch shows which call failed. The phase passed in must not be null.
    ComPtr<P> p;
    if (FAILED(phase->QueryInterface(IID_IIviACPwrOutputPhase, p.put_void()))) return "<no interface>";
    UniqueBstr name;
    const HRESULT hr = p->get_Waveform(name.put());
    return FAILED(hr) ? "<failed>" : std::string(AFromBstr(name.get()).c_str());
}

// Shared by the tests of this namespace. Start takes the simulation switch and the model, and
// gives the driver a test works on. TakeSent hands over the commands recorded since it was last
// called, so a test that takes them after each call sees that call's traffic alone.
ScriptedInstrument instrument;

// Simulating: what a fresh session answers, per phase object, or for the collection ("" names the driver).
TEST(ClassPhases, SimulatedDefaults)
{
    using Getter = HRESULT (*)(IUnknown*, double*);
    // The getter is a plain function pointer so that the accessors' getters and the read-only
    // helpers above can share a column. NumPhases and Count differ on purpose: three real phases,
    // and four items because AllPhases is in the collection as well.
    const struct {
        const char* name;
        Getter get;
        const char* phase;
        double expected;
    } cases[] = {
        {"Enabled", Enabled.get, "OUTP1", VARIANT_TRUE},
        {"Enabled", Enabled.get, "AllPhases", VARIANT_TRUE},
        {"VoltageLevel", VoltageLevel.get, "OUTP2", 0.0},
        {"CurrentLimit", CurrentLimit.get, "OUTP3", 0.0},
        {"NumVoltageRanges", &NumVoltageRanges, "OUTP1", 2},
        {"PhaseAngle", PhaseAngle.get, "OUTP3", 0.0},
        {"Threshold", Threshold.get, "OUTP1", 2.77},
        {"Threshold", Threshold.get, "AllPhases", 2.77},
        {"Delay", Delay.get, "OUTP2", 0.1},
        {"CurrentProtection.Enabled", ProtectionEnabled.get, "OUTP2", VARIANT_FALSE},
        {"Tripped", &Tripped, "OUTP1", VARIANT_FALSE},
        {"Frequency", Frequency.get, "", 50.0},
        {"NumPhases", &NumPhases, "", 3},
        {"Count", &Count, "", 4},
    };
    // One driver serves the whole table because the rows only read; no row can change what a later
    // one sees.
    ComPtr<IUnknown> driver = instrument.Start(true, "3501eY");
    ASSERT_TRUE(driver);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " of " + (*c.phase ? c.phase : "the collection"));
        ComPtr<IUnknown> object = *c.phase ? PhaseNamed(driver.get(), c.phase) : driver;
        ASSERT_TRUE(object);
        double value = -1;
        EXPECT_EQ(c.get(object.get(), &value), S_OK) << TakeErrorDescription();
        EXPECT_EQ(value, c.expected);
    }
    EXPECT_EQ(WaveformOf(PhaseNamed(driver.get(), "OUTP1").get()), "Sine");
    // Taken once after the loop, so it covers every read above, the waveform included.
    EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{});
}

// Simulating, a value set on one phase object and read on another: the phase members with a
// simulation step keep their own cache; the others go through the driver's members and share its.
TEST(ClassPhases, SimulatedValuesPerPhaseAndShared)
{
    // A row that reads where it wrote shows that the value is stored; a row that reads elsewhere
    // shows whose cache holds it. CurrentLimit 5.0 on OUTP1 reads 5.0 there, but OUTP2 still
    // answers its default 0.0. AllPhases is no broadcast while simulating: 115.0 set on it leaves
    // OUTP1 at 0.0.
    const struct {
        Accessor set;
        const char* setOn;
        double value;
        Accessor read;
        const char* readOn;
        double expected;
    } cases[] = {
        {CurrentLimit, "OUTP1", 5.0, CurrentLimit, "OUTP1", 5.0},
        {CurrentLimit, "OUTP1", 5.0, CurrentLimit, "OUTP2", 0.0},
        {VoltageLevel, "OUTP2", 230.0, VoltageLevel, "OUTP3", 0.0},
        {VoltageLevel, "AllPhases", 115.0, VoltageLevel, "OUTP1", 0.0},
        {Enabled, "OUTP3", VARIANT_FALSE, Enabled, "OUTP1", VARIANT_TRUE},
        {Enabled, "OUTP3", VARIANT_FALSE, Enabled, "OUTP3", VARIANT_FALSE},
        // The limit and the threshold are one instrument setting, but cached apart.
        {Threshold, "OUTP1", 3.5, CurrentLimit, "OUTP1", 0.0},
        {CurrentLimit, "OUTP1", 4.5, Threshold, "OUTP1", 2.77},
        {Threshold, "OUTP2", 3.5, Threshold, "OUTP3", 2.77},
        // No simulation step of their own: the driver's cache, shared by every phase.
        {PhaseAngle, "OUTP2", 120.0, PhaseAngle, "OUTP3", 120.0},
        {Delay, "OUTP2", 0.5, Delay, "AllPhases", 0.5},
        {ProtectionEnabled, "OUTP1", VARIANT_TRUE, ProtectionEnabled, "OUTP3", VARIANT_TRUE},
        // The collection's frequency is cached apart from the driver's frequency member.
        {Frequency, "", 60.0, Frequency, "", 60.0},
        {Frequency, "", 60.0, DriverFrequency, "", 50.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.set.name) + " set on " + c.setOn + ", " + c.read.name + " read on " + c.readOn);
        // Each row needs a fresh driver, or values would leak between rows. The first row leaves
        // CurrentLimit at 5.0 on OUTP1, and the later row that sets Threshold there expects
        // CurrentLimit to read 0.0.
        ComPtr<IUnknown> driver = instrument.Start(true, "3501eY");
        ASSERT_TRUE(driver);
        ComPtr<IUnknown> setter = *c.setOn ? PhaseNamed(driver.get(), c.setOn) : driver;
        // The reader is looked up by name again even when it is the setter's phase, so a stored
        // value must also survive a second trip through the collection.
        ComPtr<IUnknown> reader = *c.readOn ? PhaseNamed(driver.get(), c.readOn) : driver;
        ASSERT_TRUE(setter && reader);
        EXPECT_EQ(c.set.put(setter.get(), c.value), S_OK) << TakeErrorDescription();
        double value = -1;
        EXPECT_EQ(c.read.get(reader.get(), &value), S_OK) << TakeErrorDescription();
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{});
    }
}

TEST(ClassPhases, SimulatedWaveformNames)
{
    // Case does not matter on the way in, and both "sine" and "sinusoid" read back as "Sine".
    // Other names come back in upper case, as "Square" does. "csinusoid" guards the match on the
    // whole name: a search for "sinusoid" inside the text would wrongly turn it into "Sine".
    const struct {
        const char* set;
        const char* expected;
    } cases[] = {{"sine", "Sine"}, {"SINE", "Sine"}, {"Square", "SQUARE"}, {"sinusoid", "Sine"}, {"csinusoid", "CSINUSOID"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        ComPtr<IUnknown> driver = instrument.Start(true, "3501eY");
        ComPtr<P> first, second;
        ASSERT_EQ(PhaseNamed(driver.get(), "OUTP1")->QueryInterface(IID_IIviACPwrOutputPhase, first.put_void()), S_OK);
        UniqueBstr name(BstrFromA(c.set));
        EXPECT_EQ(first->put_Waveform(name.get()), S_OK) << TakeErrorDescription();
        // The shape is the driver's: every phase reads it.
        EXPECT_EQ(WaveformOf(PhaseNamed(driver.get(), "OUTP3").get()), c.expected);
    }
}

// The phase-angle members need one phase: the all-phases object refuses them before anything else.
TEST(ClassPhases, PhaseAngleOfAllPhasesIsRefused)
{
    // Both modes are needed. Simulating, the refusal must come before the driver's shared angle is
    // touched; on the script, it must come before any selection command is sent.
    for (bool simulate : {true, false}) {
        SCOPED_TRACE(simulate ? "simulating" : "on the script");
        ComPtr<IUnknown> driver = instrument.Start(simulate, "3501eY");
        ComPtr<IUnknown> all = PhaseNamed(driver.get(), "AllPhases");
        // Starts at a value the getter would not give, so that the 0.0 expected below proves the
        // refused call wrote to it.
        double angle = -1;
        EXPECT_EQ(PhaseAngle.get(all.get(), &angle), MessageHResult(MSG_ALL_PHASES_NOT_ALLOWED));
        EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Cannot apply to AllPhases. Use specific output phase.");
        EXPECT_EQ(angle, 0.0) << "the out value is cleared";
        EXPECT_EQ(PhaseAngle.put(all.get(), 30.0), MessageHResult(MSG_ALL_PHASES_NOT_ALLOWED));
        EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{});
    }
}

TEST(ClassPhases, RangeChoice)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        // The bound is inclusive: 150.0 fits the 150 range, 150.5 needs 300, and 300.1 fits none.
        // With 600, 150, 300 and the value 151, both 600 and 300 are large enough and the smaller
        // wins, so taking the first fit in list order would give 600 and fail. A NaN value and an
        // empty list choose nothing.
        std::vector<double> ranges;
        double value;
        double expected;  // NaN: none
    } cases[] = {
        {{150.0, 300.0}, 150.0, 150.0},  {{150.0, 300.0}, 150.5, 300.0}, {{150.0, 300.0}, 100.0, 150.0},
        {{150.0, 300.0}, 300.0, 300.0},  {{150.0, 300.0}, 300.1, nan},   {{150.0, 300.0}, 0.0, 150.0},
        // The smallest at or above, whatever the instrument's order.
        {{300.0, 150.0}, 100.0, 150.0},  {{300.0, 150.0}, 200.0, 300.0}, {{300.0, 150.0}, 150.0, 150.0},
        {{600.0, 150.0, 300.0}, 151.0, 300.0},
        {{150.0, 300.0}, nan, nan},      {{}, 1.0, nan},
    };
    for (const auto& c : cases) {
        std::string list;
        for (double r : c.ranges) list += std::to_string(r) + " ";
        SCOPED_TRACE("ranges " + list + "value " + std::to_string(c.value));
        const std::optional<double> chosen = ChooseRange(c.ranges, c.value);
        // NaN is unequal to itself, so the marker for "none" has to be tested with isnan and not
        // with a comparison.
        if (std::isnan(c.expected)) {
            EXPECT_FALSE(chosen.has_value());
        } else {
            // An empty result turns into -1, which no row expects, so it fails as an ordinary
            // mismatch instead of reading an empty optional.
            EXPECT_EQ(chosen.value_or(-1), c.expected);
        }
    }
}

// Simulating, the ranges are the simulated instrument's two, and the range set is the driver's.
TEST(ClassPhases, SimulatedVoltageRanges)
{
    ComPtr<IUnknown> driver = instrument.Start(true, "3501eY");
    // Two phase objects, so that a range put on one can be read on the other.
    ComPtr<P> first, second;
    ASSERT_EQ(PhaseNamed(driver.get(), "OUTP1")->QueryInterface(IID_IIviACPwrOutputPhase, first.put_void()), S_OK);
    ASSERT_EQ(PhaseNamed(driver.get(), "OUTP2")->QueryInterface(IID_IIviACPwrOutputPhase, second.put_void()), S_OK);
    double range = -1;
    EXPECT_EQ(first->get_VoltageRange(&range), S_OK) << TakeErrorDescription();
    EXPECT_EQ(range, 150.0) << "the driver's simulated range";
    // What is kept is the range that was picked, not the argument: 150.5 is above 150, so 300 is
    // stored.
    EXPECT_EQ(first->put_VoltageRange(150.5), S_OK) << TakeErrorDescription();
    EXPECT_EQ(second->get_VoltageRange(&range), S_OK);
    EXPECT_EQ(range, 300.0) << "the range chosen, kept by the driver";
    // Above the largest range there is nothing to pick, so the value is refused and named in the
    // error text.
    EXPECT_EQ(first->put_VoltageRange(300.1), kInvalidValue);
    EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Invalid value '300.1' for method 'put_VoltageRange', parameter 'val'.");
    // Ranges are numbered from 1; 0 and 3 probe just outside both ends. The null second argument
    // is accepted, as the two valid numbers succeed with it.
    for (long n : {0L, 1L, 2L, 3L}) {
        SCOPED_TRACE("range " + std::to_string(n));
        // Set anew for each number, so a refused one must itself clear both results to 0.0 and
        // cannot pass on values left by the number before.
        double minimum = -1, maximum = -1;
        EXPECT_EQ(first->QueryVoltageRangeCapabilities(n, nullptr, &minimum, &maximum), n == 1 || n == 2 ? S_OK : kInvalidValue);
        EXPECT_EQ(minimum, 0.0);
        EXPECT_EQ(maximum, n == 1 ? 150.0 : n == 2 ? 300.0 : 0.0);
    }
    // The loop leaves the error text alone, so this is the text of its last call, the one refused
    // for 3.
    EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Invalid value '3' for method 'QueryVoltageRangeCapabilities', parameter 'Range'.");
    EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{});
}

// Configure sets enable, threshold and delay through the phase's own members, each with its own
// selection, and stops at the first failure.
TEST(ClassPhases, CurrentProtectionConfigureOrderAndFirstFailure)
{
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ComPtr<C> protection;
    ASSERT_EQ(PhaseNamed(driver.get(), "OUTP2")->QueryInterface(IID_IIviACPwrCurrentProtection, protection.put_void()), S_OK);
    EXPECT_EQ(protection->Configure(VARIANT_TRUE, 5.0, 0.25), S_OK) << TakeErrorDescription();
    // Nine lines, three per setting: uncouple, select phase 2, then the command. The threshold
    // goes out as plain CURR, the same command as the current limit, which is why the two are one
    // setting on the instrument.
    EXPECT_EQ(instrument.TakeSent(), (std::vector<std::string>{"INST:COUP NONE", "INST:NSEL 2", "CURR:PROT:STAT 1",
                                                                "INST:COUP NONE", "INST:NSEL 2", "CURR 5",
                                                                "INST:COUP NONE", "INST:NSEL 2", "CURR:PROT:DEL 0.25"}));
    // The enable's command fails: neither threshold nor delay follow.
    instrument.Device().writeResults = {{-1, S_OK}, {-1, S_OK}, {0, E_FAIL}};
    // The scripted results are used up one per write: two for the selection, then the failure on
    // the enable's own command. The failed write is not recorded, so two lines remain.
    EXPECT_TRUE(FAILED(protection->Configure(VARIANT_FALSE, 6.0, 0.5)));
    EXPECT_EQ(instrument.TakeSent(), (std::vector<std::string>{"INST:COUP NONE", "INST:NSEL 2"}));
    // A refused threshold stops before the delay.
    EXPECT_EQ(protection->Configure(VARIANT_FALSE, std::numeric_limits<double>::infinity(), 0.5), kInvalidValue);
    // Not even the enable's selection goes out, although the enable comes first. The number is
    // checked ahead of the first member, so a bad threshold cannot leave the protection switched
    // but still at its old limit.
    EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{}) << "Configure refuses the infinity itself";
}

// The phase's members run on a phase kept after Close: its own interfaces still, everything else
// fails with message 12.
TEST(ClassPhases, PhaseKeptAfterClose)
{
    // Simulating, so the failures after Close come from the closed session and not from an
    // instrument that does not answer.
    ComPtr<IUnknown> driver = instrument.Start(true, "3501eY");
    ComPtr<P> phase;
    ASSERT_EQ(PhaseNamed(driver.get(), "OUTP1")->QueryInterface(IID_IIviACPwrOutputPhase, phase.put_void()), S_OK);
    ComPtr<IZelkorACPwr> root;
    ASSERT_EQ(driver->QueryInterface(IID_IZelkorACPwr, root.put_void()), S_OK);
    ASSERT_EQ(root->Close(), S_OK);
    ComPtr<C> protection;
    EXPECT_EQ(phase->get_CurrentProtection(protection.put()), S_OK);
    ASSERT_TRUE(protection);
    ComPtr<P> same;
    EXPECT_EQ(protection->QueryInterface(IID_IIviACPwrOutputPhase, same.put_void()), S_OK);
    // Going from the protection back to the phase interface gives the pointer we started with:
    // both are faces of one object, and that object outlives the session.
    EXPECT_EQ(same.get(), phase.get()) << "the same object's interface";
    ComPtr<IIviACPwrImpedance> impedance;
    EXPECT_EQ(phase->get_Impedance(impedance.put()), S_OK);
    // The null check needs no session either: the answer is the null pointer error, not the one
    // for a closed driver.
    EXPECT_EQ(phase->get_Impedance(nullptr), kNullPointer);
    EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Null pointer passed for method 'get_Impedance', parameter 'val'.");
    double level = -1;
    // The closed state wins over the simulation's cache, which would otherwise have a level to
    // answer.
    EXPECT_EQ(phase->get_VoltageLevel(&level), kNotInitialized);
    EXPECT_EQ(protection->put_Threshold(1.0), kNotInitialized);
}

// A caller's NaN or infinity where the member gives such a number a meaning of its own and no command
// carries it: ignored, outside no range, not supported. A number that would go into a command, or
// into the simulation's cache, is still refused before anything is sent.
TEST(ClassPhases, NumbersThatAreNotFiniteWhereTheMemberGivesThemAMeaning)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    using X = IIviACPwrExternalSync;
    using V = IIviACPwrVoltageProtection;
    using Z = IIviACPwrImpedance;
    // Each row names its own model and mode because the order of the checks depends on both. The
    // calls are std::function since the lambdas capture nan and inf by reference; those locals
    // outlive the table.
    const struct {
        const char* label;
        const char* model;
        bool simulate;
        const char* object;  // a phase, or "" for the driver
        std::function<HRESULT(IUnknown*)> call;
        // Queued before the call. For the frequency range they are the bounds 16 and 819.05: NaN
        // is neither below the first nor above the second and passes, while infinity is above
        // 819.05 and is refused, but only after both queries.
        Lines replies;
        // The code shows which check came first. On ORV-A641 a NaN resistance is "model not
        // supported" on the script, yet an invalid value while simulating, where the model does
        // not decide and the cache has to be protected.
        HRESULT hr;
        // The milliohm row has a finite argument: 1e306 times 1000 is 1e309, beyond the largest
        // double of about 1.8e308, so the converted value is infinite and must be refused.
        const char* error;   // the error text; null: none checked
        // The exact commands expected. An empty list means the call was decided before the phase
        // selection, not merely before the setting itself.
        Lines wire;
    } cases[] = {
        {"frequency range: NaN lies outside no range", "3501eY", false, "", [&](IUnknown* o) { return Face<S>(o)->put_FrequencyRange(nan); },
         {"16", "819.05"}, S_OK, nullptr, {"FREQ? min", "FREQ? max"}},
        {"frequency range: infinity lies outside it", "3501eY", false, "", [&](IUnknown* o) { return Face<S>(o)->put_FrequencyRange(inf); },
         {"16", "819.05"}, kInvalidValue, "ZelkorACPwr: Invalid value 'inf' for method 'put_FrequencyRange', parameter 'val'.",
         {"FREQ? min", "FREQ? max"}},
        {"frequency range simulated: nothing at all", "3501eY", true, "", [&](IUnknown* o) { return Face<S>(o)->put_FrequencyRange(nan); },
         {}, S_OK, nullptr, {}},
        {"external sync: NaN is an offset, not supported", "3501eY", false, "",
         [&](IUnknown* o) { return Face<X>(o)->Configure(VARIANT_TRUE, nan); }, {}, MessageHResult(MSG_PROPERTY_NOT_SUPPORTED),
         "ZelkorACPwr: Does not support this class-compliant feature: property 'Configure'.\r\n"
         "Phase offset should be controlled via the appropriate repeated capability instance.", {}},
        {"external sync: an offset is not supported", "3501eY", false, "", [&](IUnknown* o) { return Face<X>(o)->put_PhaseOffset(-inf); },
         {}, MessageHResult(MSG_PROPERTY_NOT_SUPPORTED),
         "ZelkorACPwr: Does not support this class-compliant feature: property 'put_PhaseOffset'.\r\n"
         "Phase offset should be controlled via the appropriate repeated capability instance.", {}},
        {"voltage protection: UnderLimit is not used", "3501eY", true, "OUTP2",
         [&](IUnknown* o) { return Face<V>(o)->Configure(VARIANT_FALSE, VARIANT_TRUE, nan, 200.0); }, {}, S_OK, nullptr, {}},
        {"voltage protection: an under limit is not supported", "3501eY", false, "OUTP2",
         [&](IUnknown* o) { return Face<V>(o)->put_UnderLimit(nan); }, {}, MessageHResult(MSG_PROPERTY_NOT_SUPPORTED),
         "ZelkorACPwr: Does not support this class-compliant feature: property 'put_UnderLimit'.", {}},
        {"voltage protection: OverLimit goes to the instrument", "3501eY", false, "OUTP2",
         [&](IUnknown* o) { return Face<V>(o)->Configure(VARIANT_FALSE, VARIANT_TRUE, 10.0, nan); }, {}, kInvalidValue,
         "ZelkorACPwr: Invalid value 'nan' for method 'Configure', parameter 'OverLimit'.", {}},
        {"impedance, model without one: not supported", "ORV-A641", false, "OUTP2",
         [&](IUnknown* o) { return Face<Z>(o)->put_Resistive(nan); }, {}, MessageHResult(MSG_MODEL_NOT_SUPPORTED),
         "ZelkorACPwr: Instrument model does not support this feature: ORV-A641.", {}},
        {"impedance, model without one: through Configure", "ORV-A641", false, "OUTP2",
         [&](IUnknown* o) { return Face<Z>(o)->Configure(VARIANT_FALSE, 0.0, inf); }, {}, MessageHResult(MSG_MODEL_NOT_SUPPORTED),
         "ZelkorACPwr: Instrument model does not support this feature: ORV-A641.", {}},
        {"impedance, model with one: refused before the selection", "3501eY", false, "OUTP2",
         [&](IUnknown* o) { return Face<Z>(o)->put_Inductive(-inf); }, {}, kInvalidValue,
         "ZelkorACPwr: Invalid value '-inf' for method 'put_Inductive', parameter 'val'.", {}},
        {"impedance, model with one: Configure refuses before anything is sent", "3501eY", false, "OUTP2",
         [&](IUnknown* o) { return Face<Z>(o)->Configure(VARIANT_FALSE, nan, 0.0); }, {}, kInvalidValue,
         "ZelkorACPwr: Invalid value 'nan' for method 'Configure', parameter 'ResistiveValue'.", {}},
        {"impedance, model with one: a value no number in the instrument's unit", "3501eY", false, "OUTP2",
         [&](IUnknown* o) { return Face<Z>(o)->put_Resistive(1e306); }, {}, kInvalidValue,
         "ZelkorACPwr: Invalid value '1e+306' for method 'put_Resistive', parameter 'val'.\r\nIn milliohms it is not a finite number.", {}},
        {"impedance simulated: the cache keeps no NaN", "ORV-A641", true, "OUTP2",
         [&](IUnknown* o) { return Face<Z>(o)->put_Resistive(nan); }, {}, kInvalidValue,
         "ZelkorACPwr: Invalid value 'nan' for method 'put_Resistive', parameter 'val'.", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " (" + c.model + (c.simulate ? ", simulating)" : ")"));
        ComPtr<IUnknown> driver = instrument.Start(c.simulate, c.model);
        ASSERT_TRUE(driver);
        Replies(instrument, c.replies);
        EXPECT_EQ(c.call(ObjectNamed(driver.get(), c.object).get()), c.hr);
        // Taken even when the row checks no text, so that nothing is left over for the next row to
        // find.
        const std::string error = TakeErrorDescription();
        if (c.error) {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(instrument.TakeSent(), c.wire);
    }
    // The limit Configure stored while simulating.
    ComPtr<IUnknown> driver = instrument.Start(true, "3501eY");
    // The table checks that this call succeeds; here its effect is read back. The phase is looked
    // up again for the read, and 200.0 shows that the NaN beside it did not disturb the limit.
    ASSERT_EQ(Face<V>(PhaseNamed(driver.get(), "OUTP2").get())->Configure(VARIANT_FALSE, VARIANT_TRUE, nan, 200.0), S_OK);
    double limit = -1;
    EXPECT_EQ(Face<V>(PhaseNamed(driver.get(), "OUTP2").get())->get_OverLimit(&limit), S_OK);
    EXPECT_EQ(limit, 200.0);
}

} // namespace
} // namespace zk::test::phase_phase
