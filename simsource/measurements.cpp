/*
 * Answers measurement queries by calculation: nothing is acquired, each reading is worked out from
 * the output's settings at the moment of the query. InstallMeasurementRows turns the tables of
 * node names and functions into commands, whose handlers take a snapshot through ReadOutput, pass
 * it to a function of the model and write the result as text or as a sample block. The settings,
 * the meter's clock and an injected fault are kept as text in the source's settings, so the
 * handlers hold no state of their own. InjectBlockFault and SetMeterElapsed write those same keys
 * for tests.
 */
#include "simsource/measurements.h"
#include "simsource/sim_levels.h"
#include <bit>
#include <cctype>
#include <chrono>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace zk::sim {

namespace {

// Test-side state kept with the settings (no SCPI header begins with "_"); "*RST" clears it too.
constexpr char kFaultKey[] = "_BLOCKFAULT";
// The meter's total is this value plus, while the start key holds a text, the time since that
// start. An empty start key means the meter is stopped.
constexpr char kElapsedKey[] = "_WHM:ELAPSED";  // milliseconds the meter ran before its last start
constexpr char kStartKey[] = "_WHM:START";      // steady-clock milliseconds of its start while it runs

constexpr int kHighestHarmonic = 50;
// With 2048 samples in the record, one segment is 128 samples.
constexpr int kSegments = 16;  // a sampled-waveform query counts in sixteenths of the record

// Gives the fallback unless the whole text is a number: "12.5" reads as 12.5, while "12V" and an
// empty text give the fallback. Callers can therefore pass an unset setting straight in.
double Number(const std::string& text, double fallback)
{
    double value = fallback;
    const char* begin = text.data();
    // std::from_chars takes a minus sign but no plus sign, so a leading plus is stepped over
    // first.
    if (!text.empty() && text[0] == '+') ++begin;
    const auto r = std::from_chars(begin, text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() ? value : fallback;
}

// Shortest text that reads back as the same double, whatever the process's locale.
std::string Text(double value)
{
    char text[32];
    // std::to_chars writes no terminating zero, so the string is built from the end it returns.
    // The shortest form of a double fits well within 32 characters.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// A decimal integer of the whole text; false for anything else.
bool Integer(const std::string& text, long long* value)
{
    // On a text such as "12x" the value is already written when the function answers false, so
    // callers must go by the result. A plus sign or a space also makes it false.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), *value);
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// ---- the model --------------------------------------------------------------------------------

struct Output {
    double ac;      // RMS of the fundamental, volts
    double dc;      // volts
    double frequency;
    double samplePeriod;
};

Output ReadOutput(const SimSource& s)
{
    return {Number(s.SettingOr("VOLT", ""), kStartVoltage), Number(s.SettingOr("VOLT:DC", ""), 0.0),
            Number(s.SettingOr("FREQ", ""), 60.0), Number(s.SettingOr("SENS:SWE:TINT", ""), 1.04167e-05)};
}

// The load is purely resistive, so each current is the matching voltage divided by kLoadOhms: 120
// V gives 12 A.
double CurrentAC(const Output& o) { return o.ac / kLoadOhms; }
double CurrentDC(const Output& o) { return o.dc / kLoadOhms; }
double CurrentACDC(const Output& o) { return std::hypot(o.ac, o.dc) / kLoadOhms; }
// The third harmonic in antiphase adds to the fundamental's peak.
double CurrentPeak(const Output& o) { return (std::numbers::sqrt2 * o.ac * (1 + kThirdHarmonic) + std::fabs(o.dc)) / kLoadOhms; }
// With both levels at zero the quotient would be 0/0, which is not a number, so that case answers
// 0. At 120 V AC without DC it is about 17.06 A / 12 A = 1.42.
double CrestFactor(const Output& o) { return o.ac == 0 && o.dc == 0 ? 0.0 : CurrentPeak(o) / CurrentACDC(o); }
// The ratio does not depend on the level: 0.5 percent whenever there is a fundamental, and 0
// without one. The stored "THD:MODE" has no influence on it.
double THDPercent(const Output& o) { return o.ac == 0 ? 0.0 : 100 * kThirdHarmonic; }
double VoltageAC(const Output& o) { return o.ac; }
double VoltageDC(const Output& o) { return o.dc; }
double VoltageACDC(const Output& o) { return std::hypot(o.ac, o.dc); }
double Frequency(const Output& o) { return o.frequency; }
double PowerDC(const Output& o) { return o.dc * o.dc / kLoadOhms; }
double PowerAC(const Output& o) { return o.ac * o.ac / kLoadOhms; }
double Zero(const Output&) { return 0.0; }
// A resistive load draws its current in phase with the voltage, hence 1; without AC there is no AC
// power to relate, and the answer is 0.
double PowerFactor(const Output& o) { return o.ac == 0 ? 0.0 : 1.0; }

using Reading = double (*)(const Output&);
// One reading that takes no argument. A row added to the table below is enough to get both its
// "MEASure:" and its "FETCh:" query.
struct ScalarRow {
    const char* node;  // after "MEASure:" or "FETCh:"
    Reading reading;
};
const ScalarRow kScalars[] = {
    {"SCALar:CURRent:AC", CurrentAC},
    {"SCALar:CURRent:DC", CurrentDC},
    {"SCALar:CURRent:ACDC", CurrentACDC},
    {"SCALar:CURRent:AMPLitude:MAXimum", CurrentPeak},
    {"SCALar:CURRent:CRESt", CrestFactor},
    {"SCALar:CURRent:HARMonic:THD", THDPercent},
    {"SCALar:CURRent:NEUTral:AC", CurrentAC},
    {"SCALar:CURRent:NEUTral:DC", CurrentDC},
    {"SCALar:CURRent:NEUTral:ACDC", CurrentACDC},
    {"SCALar:VOLTage:AC", VoltageAC},
    {"SCALar:VOLTage:DC", VoltageDC},
    {"SCALar:VOLTage:ACDC", VoltageACDC},
    {"SCALar:VOLTage:HARMonic:THD", THDPercent},
    {"SCALar:FREQuency", Frequency},
    {"SCALar:POWer:DC", PowerDC},
    {"SCALar:POWer:AC", PowerAC},
    {"SCALar:POWer:AC:APParent", PowerAC},
    {"SCALar:POWer:AC:REACtive", Zero},
    {"SCALar:POWer:AC:PFACtor", PowerFactor},
    {"SCALar:POWer:AC:TOTal", PowerAC},
    {"VOLTage:EXTernal", Zero},
};

// Harmonic n of the voltage: the DC part as harmonic 0, the fundamental, the third harmonic.
double VoltageHarmonic(const Output& o, int n)
{
    // Amplitudes are magnitudes, so a negative DC level shows as positive in harmonic 0. At 120 V
    // AC, harmonic 1 is 120, harmonic 3 is 0.6, and the remaining ones up to 50 are 0.
    return n == 0 ? std::fabs(o.dc) : n == 1 ? o.ac : n == 3 ? kThirdHarmonic * o.ac : 0.0;
}
double CurrentHarmonic(const Output& o, int n) { return VoltageHarmonic(o, n) / kLoadOhms; }
// The 180 degrees of the third harmonic belong to the minus sign in VoltageSample; change one and
// the other must follow.
double HarmonicPhase(const Output&, int n) { return n == 3 ? 180.0 : 0.0; }

using HarmonicReading = double (*)(const Output&, int);
// One row makes two queries from the same function, so a single harmonic and the same place in the
// list cannot disagree.
struct HarmonicRow {
    const char* scalarNode;  // one harmonic, "<query> <n>"
    const char* listNode;    // harmonics 0 to 50 as a comma list
    HarmonicReading reading;
};
const HarmonicRow kHarmonics[] = {
    {"SCALar:CURRent:HARMonic:AMPLitude", "ARRay:CURRent:HARMonic:AMPLitude", CurrentHarmonic},
    {"SCALar:CURRent:NEUTral:HARMonic:AMPLitude", "ARRay:CURRent:NEUTral:HARMonic:AMPLitude", CurrentHarmonic},
    {"SCALar:CURRent:HARMonic:PHASe", "ARRay:CURRent:HARMonic:PHASe", HarmonicPhase},
    {"SCALar:CURRent:NEUTral:HARMonic:PHASe", "ARRay:CURRent:NEUTral:HARMonic:PHASe", HarmonicPhase},
    {"SCALar:VOLTage:HARMonic:AMPLitude", "ARRay:VOLTage:HARMonic:AMPLitude", VoltageHarmonic},
    {"SCALar:VOLTage:HARMonic:PHASe", "ARRay:VOLTage:HARMonic:PHASe", HarmonicPhase},
};

// Sample k of the voltage record.
double VoltageSample(const Output& o, int k)
{
    // The phase starts at zero with sample 0 for each query, so separate queries for neighbouring
    // segments join up without a step, as long as the settings stay the same.
    const double theta = 2 * std::numbers::pi * o.frequency * o.samplePeriod * k;
    // The level is an RMS value, so the square root of 2 turns it into a peak. At a quarter cycle
    // sin(3 * theta) is -1, and subtracting it raises the peak by kThirdHarmonic, as CurrentPeak
    // assumes.
    return o.dc + std::numbers::sqrt2 * o.ac * (std::sin(theta) - kThirdHarmonic * std::sin(3 * theta));
}
double CurrentSample(const Output& o, int k) { return VoltageSample(o, k) / kLoadOhms; }

using Sample = double (*)(const Output&, int);
struct WaveformRow {
    const char* node;
    Sample sample;
};
const WaveformRow kWaveforms[] = {
    {"ARRay:CURRent:DC", CurrentSample},
    {"ARRay:CURRent:NEUTral:DC", CurrentSample},
    {"ARRay:VOLTage:DC", VoltageSample},
};

// ---- replies ----------------------------------------------------------------------------------

void OutOfRange(SimSource& s) { s.PushError(-222, "Data out of range"); }

// The sample block of the record's sixteenths [start, start + count), with an injected fault.
std::string SampleBlock(SimSource& s, Sample sample, long long start, long long count)
{
    // One snapshot serves the whole block, so all its samples come from the same settings.
    const Output o = ReadOutput(s);
    const bool ascii = s.SettingOr("MEAS:ARR:MODE", "BIN") == "ASC";
    static const char kHex[] = "0123456789ABCDEF";
    std::string data;
    const int perSegment = kRecordSamples / kSegments;
    // Start 2 and count 3 cover samples 256 to 639. The caller has checked the range with
    // Segments, so k stays below kRecordSamples.
    for (long long k = start * perSegment; k < (start + count) * perSegment; ++k) {
        const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(sample(o, static_cast<int>(k))));
        // Shifting from the top byte down gives big-endian order whatever the host's own order:
        // 1.0 has the bits 3F800000 and goes out as the text "3F800000" or as the bytes 3F, 80,
        // 00, 00.
        for (int shift = 24; shift >= 0; shift -= 8) {
            const unsigned byte = (bits >> shift) & 0xFF;
            if (ascii) {
                data += kHex[byte >> 4];
                data += kHex[byte & 15];
            } else {
                data += static_cast<char>(byte);
            }
        }
    }
    // The fault is taken and cleared in one go, so it spoils a single reply. A query refused for
    // its arguments never gets here and leaves the fault waiting for the next good one.
    std::string fault = s.SettingOr(kFaultKey, "");
    s.SettingRef(kFaultKey).clear();
    // The count is taken before a fault touches the data, which is what makes the "SHORT" block
    // disagree with its header. One ASCII segment is 128 * 8 = 1024 characters, so its header is
    // "#41024": four digits, then the count.
    std::string length = std::to_string(data.size());
    std::string header(1, '#');
    header.append(std::to_string(length.size())).append(length);
    if (fault == "NOHASH") header.erase(0, 1);
    // Characters 8 to 15 are the second sample's group in ASCII, so index 11 is a digit in its
    // middle.
    if (fault == "BADHEX" && data.size() >= 16) data[11] = 'G';
    // The first 9 is the number of digits, the nine that follow are the announced length.
    if (fault == "HUGE") header = "#9999999999";
    if (fault == "SHORT" && data.size() >= 8) data.resize(data.size() - 8);
    return header + data;
}

// "start,count" in sixteenths of the record.
bool Segments(const std::string& args, long long* start, long long* count)
{
    // Both parts must be bare integers and the range must lie within the record: "0,16" is the
    // whole of it, "15,1" its last segment, and "15,2" is refused.
    const size_t comma = args.find(',');
    if (comma == std::string::npos) return false;
    if (!Integer(args.substr(0, comma), start) || !Integer(args.substr(comma + 1), count)) return false;
    return *start >= 0 && *count >= 1 && *start + *count <= kSegments;
}

// A stored setting with its value after "*RST", and the words it takes (empty: any number).
void AddSetting(SimSource& source, const char* pattern, std::string key, std::string fallback, std::vector<std::string> words)
{
    // The handlers run long after this function has returned, so they capture key, words and
    // fallback by value.
    source.AddCommand({.pattern = pattern, .query = false,
                       .handler = [key, words](SimSource& s, const Command& c, std::string*) {
                           std::string value = c.args;
                           if (!words.empty()) {
                               // Words are matched and kept in upper case, so "asc" is stored as
                               // "ASC", the spelling SampleBlock compares with. The listed words
                               // must therefore be upper case.
                               for (char& ch : value) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                               bool known = false;
                               for (const std::string& w : words) known = known || w == value;
                               if (!known) {
                                   s.PushError(-224, "Illegal parameter value");
                                   return;
                               }
                           } else if (std::isnan(Number(value, std::nan("")))) {
                               // Not-a-number serves as the fallback that marks unreadable text,
                               // since no accepted value can be mistaken for it.
                               s.PushError(-104, "Data type error");
                               return;
                           }
                           // A number is kept as the text that was sent, and the query gives back
                           // that text, not a reformatted value.
                           s.SettingRef(key) = value;
                       }});
    source.AddCommand({.pattern = pattern, .query = true,
                       .handler = [key, fallback](SimSource& s, const Command&, std::string* r) { *r = s.SettingOr(key, fallback); }});
}

// ---- the watt-hour meter ----------------------------------------------------------------------

long long NowMs()
{
    // The steady clock never jumps when the system time is set, so the meter cannot run backwards.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool MeterRunning(const SimSource& s) { return !s.SettingOr(kStartKey, "").empty(); }

long long MeterElapsed(const SimSource& s)
{
    // Both start at 0, so a key that does not hold an integer adds nothing.
    long long elapsed = 0, start = 0;
    (void)Integer(s.SettingOr(kElapsedKey, "0"), &elapsed);
    // With 5000 ms stored, a start at 100000 and the clock now at 103000, the answer is 5000 +
    // 3000 = 8000.
    if (MeterRunning(s) && Integer(s.SettingOr(kStartKey, ""), &start)) elapsed += NowMs() - start;
    return elapsed;
}

void AddMeterRows(SimSource& source)
{
    source.AddCommand({.pattern = "WHM", .query = false, .handler = [](SimSource& s, const Command& c, std::string*) {
        const bool on = c.args == "1" || c.args == "ON";
        if (!on && c.args != "0" && c.args != "OFF") {
            s.PushError(-224, "Illegal parameter value");
            return;
        }
        // Switching on a meter that already runs keeps its first start; a new one would lose the
        // time run since then.
        if (on && !MeterRunning(s)) s.SettingRef(kStartKey) = std::to_string(NowMs());
        if (!on && MeterRunning(s)) {
            // The total is stored before the start is cleared, because MeterElapsed counts the
            // current run only while the start is there. Switching on again continues from this
            // total.
            s.SettingRef(kElapsedKey) = std::to_string(MeterElapsed(s));
            s.SettingRef(kStartKey).clear();
        }
    }});
    source.AddCommand({.pattern = "WHM", .query = true,
                       .handler = [](SimSource& s, const Command&, std::string* r) { r->assign(1, MeterRunning(s) ? '1' : '0'); }});
    source.AddCommand({.pattern = "WHM:WHOurs", .query = true, .handler = [](SimSource& s, const Command&, std::string* r) {
        const Output o = ReadOutput(s);
        // The energy is the power at the present settings times the whole elapsed time, not a sum
        // over past settings: at 120 V the 1440 W give 1.44 after one hour, and a new voltage
        // changes the answer for all the time already run.
        const double hours = static_cast<double>(MeterElapsed(s)) / 3600000.0;
        *r = Text((PowerAC(o) + PowerDC(o)) * hours / 1000.0);
    }});
    source.AddCommand({.pattern = "WHM:ETIMe", .query = true, .handler = [](SimSource& s, const Command&, std::string* r) {
        const long long ms = MeterElapsed(s);
        // Hours, minutes, seconds and milliseconds, each the remainder of the larger unit: 3723004
        // ms answers "1,2,3,4". The hours are not wrapped into days.
        r->append(std::to_string(ms / 3600000)).append(1, ',').append(std::to_string(ms / 60000 % 60)).append(1, ',');
        r->append(std::to_string(ms / 1000 % 60)).append(1, ',').append(std::to_string(ms % 1000));
    }});
}

} // namespace

void InstallMeasurementRows(SimSource& source)
{
    // Each table row is registered under both prefixes with the same handler, since there is no
    // stored acquisition for "FETCh:" to differ by.
    for (const char* prefix : {"MEASure:", "FETCh:"}) {
        for (const ScalarRow& row : kScalars) {
            source.AddCommand({.pattern = std::string(prefix) + row.node, .query = true,
                               .handler = [reading = row.reading](SimSource& s, const Command&, std::string* r) {
                                   *r = Text(reading(ReadOutput(s)));
                               }});
        }
        for (const HarmonicRow& row : kHarmonics) {
            source.AddCommand({.pattern = std::string(prefix) + row.scalarNode, .query = true,
                               .handler = [reading = row.reading](SimSource& s, const Command& c, std::string* r) {
                                   long long n = 0;
                                   // The range is checked before the conversion to int, so a huge
                                   // number is refused and not cut down to a valid harmonic.
                                   if (!Integer(c.args, &n) || n < 0 || n > kHighestHarmonic) return OutOfRange(s);
                                   *r = Text(reading(ReadOutput(s), static_cast<int>(n)));
                               }});
            source.AddCommand({.pattern = std::string(prefix) + row.listNode, .query = true,
                               .handler = [reading = row.reading](SimSource& s, const Command&, std::string* r) {
                                   const Output o = ReadOutput(s);
                                   for (int n = 0; n <= kHighestHarmonic; ++n) {
                                       // The comma goes before each element but the first, giving
                                       // 51 values and 50 commas.
                                       if (n) *r += ',';
                                       *r += Text(reading(o, n));
                                   }
                               }});
        }
        for (const WaveformRow& row : kWaveforms) {
            source.AddCommand({.pattern = std::string(prefix) + row.node, .query = true,
                               .handler = [sample = row.sample](SimSource& s, const Command& c, std::string* r) {
                                   long long start = 0, count = 0;
                                   if (!Segments(c.args, &start, &count)) return OutOfRange(s);
                                   *r = SampleBlock(s, sample, start, count);
                               }});
        }
    }
    // Accepted without effect: the peak is calculated afresh from the settings, so there is no
    // held maximum to reset.
    source.AddCommand({.pattern = "MEASure:SCALar:CURRent:AMPLitude:RESet", .query = false,
                       .handler = [](SimSource&, const Command&, std::string*) {}});
    AddSetting(source, "MEASure:SCALar:THD:MODE", "MEAS:SCAL:THD:MODE", "RMSQ", {"FUND", "RMSQ"});
    AddSetting(source, "MEASure:ARRay:MODE", "MEAS:ARR:MODE", "BIN", {"ASC", "BIN"});
    AddSetting(source, "SENSe", "SENS", "AC", {"AC", "DC"});
    AddSetting(source, "SENSe:SWEep:OFFSet", "SENS:SWE:OFFS", "0", {});
    AddSetting(source, "SENSe:SWEep:OFFSet:POINts", "SENS:SWE:OFFS:POIN", "0", {});
    AddSetting(source, "SENSe:SWEep:TINTerval", "SENS:SWE:TINT", "1.04167e-05", {});
    AddMeterRows(source);
}

void InjectBlockFault(SimSource& source, BlockFault fault)
{
    // The names are indexed by the enumerator's value, so they must stay in the order of
    // BlockFault and match the words SampleBlock compares with.
    static const char* const kNames[] = {"NOHASH", "BADHEX", "HUGE", "SHORT"};
    source.SetSetting(kFaultKey, kNames[static_cast<int>(fault)]);
}

void SetMeterElapsed(SimSource& source, long long milliseconds)
{
    // An empty start stops the meter; otherwise a run in progress would go on adding to the time
    // set here.
    source.SetSetting(kStartKey, "");
    source.SetSetting(kElapsedKey, std::to_string(milliseconds));
}

} // namespace zk::sim
