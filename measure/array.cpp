#include "measure/array.h"
#include "base/textconv.h"
#include "combase/module.h"
#include "core/hex.h"
#include "core/options.h"
#include "io/iio_session.h"
#include "measure/measurement_strings.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurementArray.h"
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace zk {

namespace {

// The measurement arrays, one row per value: its two queries and whether it is a sampled waveform
// (hexadecimal sample blocks) rather than a list of harmonic values (comma-separated numbers).
struct ArrayQuery {
    ZelkorACPwrArrayMeasurementEnum measurement;
    const char* measure;
    const char* fetch;
    bool sampled;
};

constexpr ArrayQuery kArrayQueries[] = {
    {ZelkorACPwrArrayMeasurementCurrent, "MEAS:ARR:CURR:DC?", "FETC:ARR:CURR:DC?", true},
    {ZelkorACPwrArrayMeasurementCurrentHarmonicAmplitude, "MEAS:ARR:CURR:HARM:AMPL?", "FETC:ARR:CURR:HARM:AMPL?", false},
    {ZelkorACPwrArrayMeasurementCurrentHarmonicPhaseAngle, "MEAS:ARR:CURR:HARM:PHAS?", "FETC:ARR:CURR:HARM:PHAS?", false},
    {ZelkorACPwrArrayMeasurementNeutralCurrent, "MEAS:ARR:CURR:NEUT:DC?", "FETC:ARR:CURR:NEUT:DC?", true},
    {ZelkorACPwrArrayMeasurementNeutralCurrentHarmonicAmplitude, "MEAS:ARR:CURR:NEUT:HARM:AMPL?", "FETC:ARR:CURR:NEUT:HARM:AMPL?", false},
    {ZelkorACPwrArrayMeasurementNeutralCurrentHarmonicPhaseAngle, "MEAS:ARR:CURR:NEUT:HARM:PHAS?", "FETC:ARR:CURR:NEUT:HARM:PHAS?", false},
    {ZelkorACPwrArrayMeasurementVoltage, "MEAS:ARR:VOLT:DC?", "FETC:ARR:VOLT:DC?", true},
    {ZelkorACPwrArrayMeasurementVoltageHarmonicAmplitude, "MEAS:ARR:VOLT:HARM:AMPL?", "FETC:ARR:VOLT:HARM:AMPL?", false},
    {ZelkorACPwrArrayMeasurementVoltageHarmonicPhaseAngle, "MEAS:ARR:VOLT:HARM:PHAS?", "FETC:ARR:VOLT:HARM:PHAS?", false},
};

const ArrayQuery* FindArrayQuery(ZelkorACPwrArrayMeasurementEnum measurement) noexcept
{
    for (const ArrayQuery& row : kArrayQueries)
        if (row.measurement == measurement) return &row;
    return nullptr;
}

constexpr size_t kHexDigitsPerSample = 8;

CStrA Decimal(long long value)
{
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return CStrA(std::string_view(text, static_cast<size_t>(end - text)));
}

// What may follow a sample block in its response: nothing, or with "*OPC?" appended to the query its
// answer, which must be 1 (the instrument finished the acquisition). Anything else means the block
// was not what the instrument meant to send.
HRESULT CheckBlockEnd(CDriver& driver, bool opcAppended, std::string_view rest)
{
    const std::string_view tail = TrimBlanks(rest);
    if (opcAppended) {
        const bool separated = !tail.empty() && tail.front() == ';';
        const std::string_view answer = separated ? TrimBlanks(tail.substr(1)) : std::string_view();
        if (answer == "1" || answer == "+1") return S_OK;
        return driver.Reporter().ReportUnexpectedResponse(
            CStrA("Expecting the answer 1 to \"*OPC?\" after the sample block, not '") + tail + "'.");
    }
    if (tail.empty()) return S_OK;
    return driver.Reporter().ReportUnexpectedResponse(CStrA("Unexpected text after the sample block: '") + tail + "'.");
}

// The data of the definite-length block that a sampled-waveform reply holds: "#", one digit n from 1
// to 9, n decimal digits giving the byte count L, L bytes, then what CheckBlockEnd accepts. Every
// other header, a count above what the driver accepts and a reply shorter than its count are
// unexpected responses, never an empty or shortened block.
HRESULT SampleBlockData(CDriver& driver, std::string_view reply, bool opcAppended, std::string_view* data)
{
    auto unexpected = [&](const char* detail) { return driver.Reporter().ReportUnexpectedResponse(detail); };
    if (reply.empty() || reply[0] != '#') return unexpected(" Expecting response header to begin with #.");
    if (reply.size() < 2 || reply[1] < '1' || reply[1] > '9') return unexpected("The sample block has no digit count from 1 to 9.");
    const size_t digits = static_cast<size_t>(reply[1] - '0');
    if (reply.size() < 2 + digits) return unexpected("The sample block's header ends before its byte count.");
    long long length = 0;
    for (char c : reply.substr(2, digits)) {
        if (c < '0' || c > '9') return unexpected("The sample block's byte count is not a decimal number.");
        length = length * 10 + (c - '0');
    }
    if (length > kMaxResponseBytes) return unexpected("The sample block is longer than the driver accepts.");
    const std::string_view rest = reply.substr(2 + digits);
    if (rest.size() < static_cast<size_t>(length)) return unexpected("The sample block ended before its announced length.");
    *data = rest.substr(0, static_cast<size_t>(length));
    return CheckBlockEnd(driver, opcAppended, rest.substr(static_cast<size_t>(length)));
}

// One sample block: the whole of its reply read before the status poll, so that neither the poll nor
// the next command starts inside it. The reply is read as text, up to its terminator: hexadecimal
// digits never hold the terminator, so a reply that pauses on the wire is still read whole, and a
// block that ends early shows as a reply shorter than its count.
HRESULT ReadASCIIBlock(CDriver& driver, bool opcAppended, CStrA& reply, std::string_view* data, long timeout)
{
    IIoSession& io = driver.Io();
    RETURN_IF_FAILED(io.ReadStringNoPoll(reply, timeout));
    RETURN_IF_FAILED(SampleBlockData(driver, reply.view(), opcAppended, data));
    return io.PollInstrumentStatus();
}

// The block's samples appended to `samples`: every whole group of eight hexadecimal digits is the bit
// pattern of one float, most significant byte first; a trailing part of a group is ignored. A group
// that is not eight hexadecimal digits is no sample: the unexpected-response message, never a zero.
HRESULT AppendSamples(CDriver& driver, std::string_view data, std::vector<float>& samples)
{
    const size_t count = data.size() / kHexDigitsPerSample;
    samples.reserve(samples.size() + count);
    for (size_t k = 0; k < count; ++k) {
        uint32_t bits = 0;
        if (!ParseHex32(data.substr(k * kHexDigitsPerSample, kHexDigitsPerSample), &bits))
            return driver.Reporter().ReportUnexpectedResponse(
                CStrA("Sample ") + Decimal(static_cast<long long>(k)).view() + " of the block is not eight hexadecimal digits.");
        samples.push_back(std::bit_cast<float>(bits));
    }
    return S_OK;
}

// The numbers of a harmonic list: every element between the commas one whole decimal number (blanks
// around it allowed), and one a float holds. A reply that stops being such a list partway is no
// shorter list but an unexpected response; a number out of a float's range is the I/O error that
// every single-precision read gives.
[[nodiscard]] HRESULT ParseList(CDriver& driver, std::string_view reply, std::vector<float>& values)
{
    values.reserve(64);
    for (size_t start = 0;;) {
        const size_t comma = reply.find(',', start);
        std::string_view item = TrimBlanks(reply.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (!item.empty() && item.front() == '+') item.remove_prefix(1);
        double v = 0;
        const auto r = std::from_chars(item.data(), item.data() + item.size(), v, std::chars_format::general);
        const bool number = !item.empty() && (item.front() == '-' || item.front() == '.' || (item.front() >= '0' && item.front() <= '9'));
        if (!number || r.ec != std::errc() || r.ptr != item.data() + item.size() || !std::isfinite(v))
            return driver.Reporter().ReportUnexpectedResponse(
                CStrA("Element ") + Decimal(static_cast<long long>(values.size())).view() + " of the list is not a number.");
        if (!FitsFloat(v))
            return driver.Reporter().ReportIoError(ReadRangeDetail(v, "a single-precision float"));
        values.push_back(static_cast<float>(v));
        if (comma == std::string_view::npos) return S_OK;
        start = comma + 1;
    }
}

HRESULT ToFloatArray(const std::vector<float>& samples, SAFEARRAY** out)
{
    UniqueSafeArray array(SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(samples.size())));
    RETURN_IF_NULL_ALLOC(array.get());
    if (!samples.empty()) {
        void* data = nullptr;
        RETURN_IF_FAILED(SafeArrayAccessData(array.get(), &data));
        std::memcpy(data, samples.data(), samples.size() * sizeof(float));
        RETURN_IF_FAILED(SafeArrayUnaccessData(array.get()));
    }
    *out = array.release();
    return S_OK;
}

// A sampled waveform in its two halves ("0,8" and "8,8"), each a query (with ";*OPC?" for a new
// acquisition) and one block; the settling pause comes before the first block only. The instrument
// sends the blocks as hexadecimal text only in the ASCII data format, so that is set first.
HRESULT QueryHexFloatArray(const HookCall& call, const char* query, bool appendOpcQuery, SAFEARRAY** out, long timeout)
{
    RETURN_IF_FAILED(call.AskDriver(&IZelkorACPwrMeasurementArray::put_DataFormat, ZelkorACPwrMeasurementDataFormatASCII));
    CDriver& driver = call.driver;
    IIoSession& io = driver.Io();
    std::vector<float> samples;
    bool first = true;
    for (const char* half : {"0,8", "8,8"}) {
        CStrA command(query);
        command += ' ';
        command += half;
        if (appendOpcQuery) command += ";*OPC?";
        RETURN_IF_FAILED(io.WriteQueryNoPoll(command, kKeepTimeout));
        if (first) driver.SettlingPause();
        first = false;
        CStrA reply;
        std::string_view data;
        RETURN_IF_FAILED(ReadASCIIBlock(driver, appendOpcQuery, reply, &data, timeout));
        RETURN_IF_FAILED(AppendSamples(driver, data, samples));
    }
    return ToFloatArray(samples, out);
}

// The five values of a string resource of the library, parsed without the process's locale.
HRESULT CreateSimulatedMeasurementArray(UINT id, SAFEARRAY** out)
{
    wchar_t text[64] = {};
    const int length = LoadStringW(com::ThisModule(), id, text, static_cast<int>(std::size(text)));
    // The resource is part of the library: without it the library is broken, not the measurement.
    if (length <= 0) return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
    *out = SplitToSafeArray<float>(AFromWide(text, static_cast<size_t>(length)), CStrA(", "));
    return S_OK;
}

HRESULT ReadArray(const HookCall& call, bool fetch, ZelkorACPwrArrayMeasurementEnum measurement, SAFEARRAY** val)
{
    CDriver& driver = call.driver;
    *val = nullptr;
    if (driver.GetSimulateOption())
        return CreateSimulatedMeasurementArray(fetch ? IDS_SIMULATED_FETCH_ARRAY : IDS_SIMULATED_MEASURE_ARRAY, val);
    const ArrayQuery* row = FindArrayQuery(measurement);
    if (!row) return driver.Reporter().ReportCurrentInvalidLong("Measurement", measurement, "%d", CStrA());
    if (row->sampled) return QueryHexFloatArray(call, fetch ? row->fetch : row->measure, !fetch, val, kKeepTimeout);
    // A harmonic list: the whole reply read, then taken apart. A fetch is polled like any query; a
    // new acquisition's read ends the call, with no status poll after it.
    IIoSession& io = driver.Io();
    CStrA reply;
    if (fetch) {
        RETURN_IF_FAILED(io.QueryString(CStrA(row->fetch), reply, kKeepTimeout));
    } else {
        RETURN_IF_FAILED(io.WriteQueryNoPoll(row->measure, kKeepTimeout));
        driver.SettlingPause();
        RETURN_IF_FAILED(io.ReadStringNoPoll(reply, kKeepTimeout));
    }
    std::vector<float> values;
    RETURN_IF_FAILED(ParseList(driver, reply.view(), values));
    return ToFloatArray(values, val);
}

} // namespace

HRESULT MeasurementArrayFetchHook(const HookCall& call, ZelkorACPwrArrayMeasurementEnum Measurement, SAFEARRAY** Val)
{
    return ReadArray(call, true, Measurement, Val);
}

HRESULT MeasurementArrayMeasureHook(const HookCall& call, ZelkorACPwrArrayMeasurementEnum Measurement, long Timeout, SAFEARRAY** Val)
{
    (void)Timeout;
    return ReadArray(call, false, Measurement, Val);
}

// ---- the members of IZelkorACPwrMeasurementArray: one line each, their rows in array.h ----

STDMETHODIMP MeasurementArrayImpl::Fetch(ZelkorACPwrArrayMeasurementEnum Measurement, SAFEARRAY** Val) { return Frame::Member(driver_, rows::measurement_array::Fetch, &MeasurementArrayFetchHook, Measurement, Val); }
STDMETHODIMP MeasurementArrayImpl::Measure(ZelkorACPwrArrayMeasurementEnum Measurement, long Timeout, SAFEARRAY** Val) { return Frame::Member(driver_, rows::measurement_array::Measure, &MeasurementArrayMeasureHook, Measurement, Timeout, Val); }
STDMETHODIMP MeasurementArrayImpl::get_DataFormat(ZelkorACPwrMeasurementDataFormatEnum* val) { return Frame::Member(driver_, rows::measurement_array::GetDataFormat, val); }
STDMETHODIMP MeasurementArrayImpl::put_DataFormat(ZelkorACPwrMeasurementDataFormatEnum val) { return Frame::Member(driver_, rows::measurement_array::PutDataFormat, val); }

} // namespace zk
