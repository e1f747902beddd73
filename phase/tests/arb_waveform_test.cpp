// The class's arbitrary waveforms on a script: Clear's rules, the catalog types, Write's checks in
// their order with nothing written after a refusal, the counts; and the counts while simulating.
#include "phase/arb_waveform.h"
#include "phase/tests/class_rig.h"
#include <limits>

namespace zk::test::phase_arb_waveform {
namespace {

using A = IIviACPwrArbWaveform;

// One script serves the whole group: a test starts its own driver on it, and TakeSent after a case
// empties the list of sent commands, so the next comparison holds only its own traffic.
ScriptedInstrument instrument;
// A catalog reply as TRAC:CAT? gives it: the three fixed names first, then two user waveforms.
const std::string kFiveNames = "\"SINUSOID\",\"CSINUSOID\",\"SQUARE\",\"WAVE1\",\"WAVE2\"";

// A one-dimensional array of doubles with the lower bound given.
UniqueSafeArray Doubles(std::vector<double> values, long lower = 0)
{
    // An empty vector gives a real array of no elements, which Write must tell from a null array;
    // a lower bound of 1 gives the indices 1 to 2 for two samples.
    SAFEARRAYBOUND bound{.cElements = static_cast<ULONG>(values.size()), .lLbound = lower};
    UniqueSafeArray array(SafeArrayCreate(VT_R8, 1, &bound));
    // pvData points at the first element whatever the lower bound, so i starts at 0 here even when
    // the array's own indices start at 1.
    for (size_t i = 0; i < values.size(); ++i) static_cast<double*>(array.get()->pvData)[i] = values[i];
    return array;
}

// A catalog of the three fixed names and n user waveforms.
std::string CatalogOf(int users)
{
    // The fixed names count towards the memory's 53 places, so CatalogOf(50) is a full memory and
    // CatalogOf(49) has one place left.
    std::string text = "\"SINUSOID\",\"CSINUSOID\",\"SQUARE\"";
    for (int i = 0; i < users; ++i) text += ",\"U" + std::to_string(i) + "\"";
    return text;
}

// The sum of the samples decides, not their mean: {1, -0.99999} sums to 0.00001 and passes, while
// the same pair twice sums to 0.00002 and counts as an offset, although its mean is unchanged. The
// sign of single samples does not matter: {-2, 1, 1} sums to zero.
TEST(ClassArbWaveform, DcOffset)
{
    const struct {
        std::vector<double> samples;
        bool offset;
    } cases[] = {
        {{1, -1}, false},        {{1, 1, 1}, true},        {{0, 0}, false},       {{1, -0.9999}, true},
        {{1, -0.99999}, false},  {{1, -0.99999, 1, -0.99999}, true},             {{5}, true},
        {{-2, 1, 1}, false},     {{0.5, -0.5, 0.5, -0.5}, false},
    };
    for (const auto& c : cases) {
        std::string text;
        // std::to_string prints six decimals, enough to tell -0.9999 from -0.99999 in the trace.
        for (double s : c.samples) text += std::to_string(s) + " ";
        SCOPED_TRACE(text);
        EXPECT_EQ(HasDcOffset(c.samples), c.offset);
    }
}

// Clear checks in the order fixed, in use, stored. A fixed name is refused in any case of its
// letters, and "sine" too, before any query; the active waveform is refused after FUNC? alone;
// only then is the catalog read.
TEST(ClassArbWaveform, ClearRules)
{
    const struct {
        const char* name;
        Lines replies;
        // The expected commands show where Clear stopped: a refusal that came one check later
        // would add a query here.
        Lines wire;
        HRESULT hr;
    } cases[] = {
        {"sine", {}, {}, MessageHResult(MSG_WAVEFORM_IS_FIXED)},
        {"square", {}, {}, MessageHResult(MSG_WAVEFORM_IS_FIXED)},
        {"CSinusoid", {}, {}, MessageHResult(MSG_WAVEFORM_IS_FIXED)},
        {"SINUSOID", {}, {}, MessageHResult(MSG_WAVEFORM_IS_FIXED)},
        {"wave1", {"WAVE1"}, {"FUNC?"}, MessageHResult(MSG_WAVEFORM_IN_USE)},
        {"WAVE3", {"SINUSOID", kFiveNames}, {"FUNC?", "TRAC:CAT?"}, MessageHResult(MSG_WAVEFORM_NOT_STORED)},
        {"", {"SINUSOID", kFiveNames}, {"FUNC?", "TRAC:CAT?"}, MessageHResult(MSG_WAVEFORM_NOT_STORED)},
        // A stored name in another case is deleted as the caller wrote it.
        {"Wave2", {"WAVE1", kFiveNames}, {"FUNC?", "TRAC:CAT?", "TRAC:DEL Wave2"}, S_OK},
    };
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ComPtr<A> arb = Face<A>(driver.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // As many replies as the case expects queries; one left over would answer the next case's
        // query instead.
        Replies(instrument, c.replies);
        UniqueBstr name(BstrFromA(c.name));
        EXPECT_EQ(arb->Clear(name.get()), c.hr) << TakeErrorDescription();
        EXPECT_EQ(instrument.TakeSent(), c.wire);
    }
    // Null and empty differ: the empty name above goes through both queries and ends as not
    // stored, while null is refused as a parameter with nothing sent.
    EXPECT_EQ(arb->Clear(nullptr), MessageHResult(MSG_NULL_POINTER)) << "a null name is no name";
    EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Null pointer passed for method 'Clear', parameter 'WaveformName'.");
    EXPECT_EQ(instrument.TakeSent(), Lines{});
}

// Type 0 selects the fixed names, 1 the user's and 2 both, in the catalog's order. A fixed name is
// recognised in lower case too, so "sinusoid" is left out of type 1, and a memory without user
// waveforms gives an empty text and success.
TEST(ClassArbWaveform, QueryCatalogTypes)
{
    const struct {
        // A long and not the enumeration, so that 5 and -1 can stand in the table; the cast is
        // made at the call.
        long type;
        std::string reply;
        HRESULT hr;
        const char* expected;
    } cases[] = {
        {0, kFiveNames, S_OK, "SINUSOID,CSINUSOID,SQUARE"},
        {1, kFiveNames, S_OK, "WAVE1,WAVE2"},
        {2, kFiveNames, S_OK, "SINUSOID,CSINUSOID,SQUARE,WAVE1,WAVE2"},
        {1, CatalogOf(0), S_OK, ""},
        {1, "\"sinusoid\",\"W\"", S_OK, "W"},
        {5, kFiveNames, kInvalidValue, ""},
        {-1, kFiveNames, kInvalidValue, ""},
    };
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ComPtr<A> arb = Face<A>(driver.get());
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " of " + c.reply);
        // Queued for the refused types as well, because the type is judged only after the catalog
        // has been read.
        Replies(instrument, {c.reply});
        UniqueBstr catalog;
        EXPECT_EQ(arb->QueryCatalog(static_cast<IviACPwrWaveformCatalogEnum>(c.type), catalog.put()), c.hr);
        if (FAILED(c.hr)) {
            EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Invalid value '" + std::to_string(c.type) +
                                                  "' for method 'QueryCatalog', parameter 'CatalogType'.");
        }
        EXPECT_EQ(std::string(AFromBstr(catalog.get()).c_str()), c.expected);
        EXPECT_EQ(instrument.TakeSent(), Lines{"TRAC:CAT?"}) << "the catalog is read first, whatever the type";
    }
}

// Write's checks in order: the name and the data (what the caller alone decides, before the catalog
// is read), stored already, a full memory, the DC offset; a refusal writes nothing.
TEST(ClassArbWaveform, WriteChecks)
{
    // A NaN compares false with everything, itself included, so a plain comparison against a limit
    // would not catch it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Some cases break two rules to fix the order: "wave1" is stored already and its data has an
    // offset, and the answer must be that it exists. With 53 names (3 + 50) the memory is full;
    // with 52 the write goes through, as TRAC:DEF and then TRAC:DATA with two decimals.
    const struct {
        const char* label;
        const char* name;
        std::string catalog;  // empty: no catalog read expected
        std::vector<double> data;
        long lower;
        HRESULT hr;
        Lines written;
    } cases[] = {
        {"written", "W3", kFiveNames, {1, -1}, 0, S_OK, {"TRAC:DEF W3", "TRAC:DATA W3,1.00,-1.00"}},
        {"a name with a blank", "MY WAVE", "", {1, -1}, 0, MessageHResult(MSG_INVALID_WAVEFORM_NAME), {}},
        {"a name that would end the command", "W;*RST", "", {1, -1}, 0, MessageHResult(MSG_INVALID_WAVEFORM_NAME), {}},
        {"an empty name", "", "", {1, -1}, 0, MessageHResult(MSG_INVALID_WAVEFORM_NAME), {}},
        {"stored in another case", "wave1", kFiveNames, {1, 1, 1}, 0, MessageHResult(MSG_WAVEFORM_EXISTS), {}},
        {"53 names: full", "W3", CatalogOf(50), {1, -1}, 0, MessageHResult(MSG_WAVEFORM_MEMORY_FULL), {}},
        {"52 names: one place left", "W3", CatalogOf(49), {1, -1}, 0, S_OK, {"TRAC:DEF W3", "TRAC:DATA W3,1.00,-1.00"}},
        {"no sample", "W3", "", {}, 0, MessageHResult(MSG_INVALID_VALUE), {}},
        {"lower bound 1", "W3", "", {1, -1}, 1, MessageHResult(MSG_INVALID_VALUE), {}},
        {"a sample that is not a number", "W3", "", {1, nan, -1}, 0, MessageHResult(MSG_INVALID_VALUE), {}},
        {"a DC offset", "W3", kFiveNames, {1, -0.9999}, 0, MessageHResult(MSG_WAVEFORM_HAS_DC_OFFSET), {}},
    };
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ComPtr<A> arb = Face<A>(driver.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (!c.catalog.empty()) Replies(instrument, {c.catalog});
        UniqueBstr name(BstrFromA(c.name));
        UniqueSafeArray data = Doubles(c.data, c.lower);
        // A second pointer to the array that `data` still owns; Write takes its address, so the
        // check below can show that the pointer was not replaced.
        SAFEARRAY* raw = data.get();
        EXPECT_EQ(arb->Write(name.get(), &raw), c.hr) << TakeErrorDescription();
        // The catalog query comes before whatever is written; a case refused on its name or data
        // alone expects neither.
        Lines wire = c.catalog.empty() ? Lines{} : Lines{"TRAC:CAT?"};
        wire.insert(wire.end(), c.written.begin(), c.written.end());
        EXPECT_EQ(instrument.TakeSent(), wire);
        EXPECT_EQ(raw, data.get()) << "the caller's array is left as it was";
    }
    // A valid pointer to a null array, which is why the message has a second line about the
    // SAFEARRAY.
    SAFEARRAY* none = nullptr;
    UniqueBstr name(BstrFromA("W3"));
    EXPECT_EQ(arb->Write(name.get(), &none), MessageHResult(MSG_NULL_POINTER)) << "a null array is no data";
    EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Null pointer passed for method 'Write', parameter 'WaveformData'.\r\nSAFEARRAY is NULL.");
    // Both arguments are null here and the error names WaveformName: the name is checked before
    // the data.
    EXPECT_EQ(arb->Write(nullptr, &none), MessageHResult(MSG_NULL_POINTER)) << "a null name is no name";
    EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Null pointer passed for method 'Write', parameter 'WaveformName'.");
    EXPECT_EQ(instrument.TakeSent(), Lines{});
}

// The user count is the catalog's names less the three fixed ones, and the available count is 50
// less that: five names give 2 and 48.
TEST(ClassArbWaveform, Counts)
{
    const struct {
        int users;
        long user;
        long available;
    } cases[] = {{0, 0, 50}, {2, 2, 48}, {50, 50, 0}};
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ComPtr<A> arb = Face<A>(driver.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.users) + " user waveforms");
        // Starting at -1, which no count can be, an output left unwritten shows up in the
        // comparison.
        long user = -1, available = -1, maximum = -1, fixed = -1, optimal = -1;
        // Two replies for five getters: only the user and available counts read the catalog, the
        // other three are constants.
        Replies(instrument, {CatalogOf(c.users), CatalogOf(c.users)});
        EXPECT_EQ(arb->get_UserWaveformCount(&user), S_OK);
        EXPECT_EQ(arb->get_AvailableWaveformCount(&available), S_OK);
        EXPECT_EQ(arb->get_NumWaveformsMax(&maximum), S_OK);
        EXPECT_EQ(arb->get_FixedWaveformCount(&fixed), S_OK);
        EXPECT_EQ(arb->get_NumOptimalDataPoints(&optimal), S_OK);
        EXPECT_EQ((std::vector<long>{user, available, maximum, fixed, optimal}), (std::vector<long>{c.user, c.available, 53, 3, 1024}));
        EXPECT_EQ(instrument.TakeSent(), (Lines{"TRAC:CAT?", "TRAC:CAT?"}));
    }
}

// Simulating: nothing is checked beyond the name and nothing sent; the counts are an empty memory's.
TEST(ClassArbWaveform, Simulated)
{
    ComPtr<IUnknown> driver = instrument.Start(true, "3501eY");
    ComPtr<A> arb = Face<A>(driver.get());
    UniqueBstr sine(BstrFromA("Sine")), name(BstrFromA("W1"));
    EXPECT_EQ(arb->Clear(sine.get()), S_OK);
    // These samples sum to 3, an offset that Write refuses on an instrument; simulating, it
    // succeeds.
    UniqueSafeArray data = Doubles({1, 1, 1});
    SAFEARRAY* raw = data.get();
    EXPECT_EQ(arb->Write(name.get(), &raw), S_OK);
    // Type 1 would list user waveforms only and type 5 would be refused on an instrument;
    // simulating, the type is not looked at.
    for (long type : {0L, 1L, 2L, 5L}) {
        UniqueBstr catalog;
        EXPECT_EQ(arb->QueryCatalog(static_cast<IviACPwrWaveformCatalogEnum>(type), catalog.put()), S_OK);
        EXPECT_EQ(std::string(AFromBstr(catalog.get()).c_str()), "SINUSOID,CSINUSOID,SQUARE");
    }
    // The Write of W1 above succeeded but stored nothing, so the user count is still 0 and 50
    // places are free.
    long user = -1, available = -1, maximum = -1, fixed = -1, optimal = -1;
    EXPECT_EQ(arb->get_UserWaveformCount(&user), S_OK);
    EXPECT_EQ(arb->get_AvailableWaveformCount(&available), S_OK);
    EXPECT_EQ(arb->get_NumWaveformsMax(&maximum), S_OK);
    EXPECT_EQ(arb->get_FixedWaveformCount(&fixed), S_OK);
    EXPECT_EQ(arb->get_NumOptimalDataPoints(&optimal), S_OK);
    EXPECT_EQ((std::vector<long>{user, available, maximum, fixed, optimal}), (std::vector<long>{0, 50, 53, 3, 1024}));
    // Null outputs are still refused while simulating.
    EXPECT_EQ(arb->get_UserWaveformCount(nullptr), kNullPointer);
    EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Null pointer passed for method 'get_UserWaveformCount', parameter 'val'.");
    EXPECT_EQ(arb->QueryCatalog(IviACPwrWaveformCatalogAll, nullptr), kNullPointer);
    EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Null pointer passed for method 'QueryCatalog', parameter 'Catalog'.");
    EXPECT_EQ(instrument.TakeSent(), Lines{});
}

} // namespace
} // namespace zk::test::phase_arb_waveform
