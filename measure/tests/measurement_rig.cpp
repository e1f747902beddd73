#include "measure/tests/measurement_rig.h"
#include "base/textconv.h"
#include "io/iio_session.h"
#include "module/driver_factory.h"
#include "module/tests/test_drivers.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include "testsupport/recovery_query.h"

// The file's own helpers, out of the way of the files compiled in one unit with it.
namespace zk::test::measure_measurement_rig {
namespace {

constexpr char kMarker[] = "*OPC?";

// The source's transcript once it stops growing: the first line within 2 s, then no new line for
// 20 ms. Only lines of commands already sent can still arrive, so this ends.
Lines SettledTranscript(sim::SimSource& source)
{
    Lines sent = source.Transcript();
    for (int waited = 0; sent.empty() && waited < 2000; waited += 5) {
        Sleep(5);
        sent = source.Transcript();
    }
    for (size_t before = 0; before != sent.size();) {
        before = sent.size();
        Sleep(20);
        sent = source.Transcript();
    }
    return sent;
}

} // namespace
} // namespace zk::test::measure_measurement_rig

namespace zk::test {

MeasurementRig::MeasurementRig()
{
    NewDriver();  // enters the thread's apartment
    EXPECT_TRUE(source.Start()) << "the simulated source does not start";
}

MeasurementRig::~MeasurementRig()
{
    unknown_.reset();
    source.Stop();
}

IUnknown* MeasurementRig::Start(bool simulate, const char* identity, const std::string& options)
{
    source.SetIdentity(identity);
    unknown_.reset();
    driver_ = nullptr;
    pauses_.clear();
    // Each pause keeps the lines the source had received when it began.
    const auto onPause = [this](DWORD milliseconds) {
        pauses_.push_back({milliseconds, measure_measurement_rig::SettledTranscript(source)});
    };
    if (FAILED(NewPausingDriver(onPause, unknown_.put()))) {
        ADD_FAILURE() << "creating the driver object";
        return nullptr;
    }
    driver_ = &DriverOf(unknown_.get());
    simulating_ = simulate;
    ComPtr<IZelkorACPwr> root = As<IZelkorACPwr>();
    std::string text = simulate ? "Simulate=true" : "Simulate=false";
    if (!options.empty()) text += ", " + options;
    UniqueBstr resource(BstrFromA(source.Resource()));
    UniqueBstr optionText(BstrFromA(text));
    EXPECT_EQ(root->Initialize(resource.get(), VARIANT_FALSE, VARIANT_FALSE, optionText.get()), S_OK)
        << text << ": " << TakeErrorDescription();
    source.ClearTranscript();
    return unknown_.get();
}

std::vector<Pause>& MeasurementRig::pauses() { return pauses_; }

IIoSession& MeasurementRig::Io() { return driver_->Io(); }

Lines MeasurementRig::Sent()
{
    // A query of the test's own through the driver's session: the source answers it after every line
    // the driver sent before, so once it is answered the transcript is complete.
    if (driver_ && driver_->IsIoOpen()) {
        IIoSession& io = driver_->Io();
        (void)io.FlushRead(kKeepTimeout);
        CStrA reply;
        EXPECT_EQ(io.QueryStringNoPoll(CStrA(measure_measurement_rig::kMarker), reply, kKeepTimeout), S_OK)
            << "the transcript's marker query";
    }
    Lines sent = source.Transcript();
    source.ClearTranscript();
    if (!sent.empty() && sent.back() == measure_measurement_rig::kMarker) sent.pop_back();
    // The marker's own exchange begins with the recovery's query when the call before it refused a
    // reply: the session gets back in step before its next query.
    if (!sent.empty() && IsRecoveryQuery(sent.back())) sent.pop_back();
    return sent;
}

ComPtr<IUnknown> SourceInstrument::Start(bool simulate, const char* model)
{
    rig_.Start(simulate, kPatternIdentity, model && *model ? std::string("DriverSetup=Model=") + model : "");
    return rig_.As<IUnknown>();
}

void SourceInstrument::QueueReply(std::string reply)
{
    // The source ends each reply with its terminator.
    if (!reply.empty() && reply.back() == '\n') reply.pop_back();
    rig_.source.SetGarbageReply(std::move(reply));
}

std::vector<float> Elements(SAFEARRAY* array)
{
    std::vector<float> values;
    if (!array) {
        ADD_FAILURE() << "no array";
        return values;
    }
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(array, &vt), S_OK);
    EXPECT_EQ(vt, VT_R4);
    EXPECT_EQ(SafeArrayGetDim(array), 1u);
    LONG lower = -1, upper = -2;
    EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
    EXPECT_EQ(lower, 0);
    if (vt != VT_R4 || lower != 0) return values;
    const float* data = static_cast<const float*>(array->pvData);
    values.assign(data, data + (upper + 1));
    return values;
}

std::string Show(const Lines& lines)
{
    std::string text = "{";
    for (const std::string& l : lines) text += " \"" + l + "\"";
    return text + " }";
}

} // namespace zk::test
