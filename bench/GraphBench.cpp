// DataUpdate of a dataset's graph object (Spectrum) whose series is already on the chart: the
// redraw the capture program makes on every data batch, over a dataset of 2,000 channels whose
// counts change between rounds. The series is overwritten in place.
// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/ViewerState.h"
#include "bench/ViewerBenchCounts.h"
#include "platform/chart/Chart.h"
#include "platform/chart/control/ChartControl.h"
#include "platform/com/Activation.h"
#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"
#include "platform/testsupport/TestSupport.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using viewerbench::channelCount;
using viewerbench::counts;

void SpectrumDataUpdateInPlace(benchmark::State& state) {
    const testsupport::ScopedRegistry registry;
    const auto bin = testsupport::binDir();
    const std::string command =
        (bin / "regsvr").string() + " -s " + (bin / "libMirlReduce.so").string();
    if (std::system(command.c_str()) != 0) {
        state.SkipWithError("cannot register libMirlReduce.so");
        return;
    }
    auto model = std::make_shared<chart::Chart>();
    const auto control = chart::createChartControl(model);
    for (int i = 0; i < 2; ++i)
        model->AddSeries(chart::scFastLine).Active = false;
    model->AddSeries(chart::scFastLine).Name = "0"; // the series drawn before

    auto dataset = com::createInstance<ISpectrumDataset>("MirlReduce.SpectrumDataset");
    com::check(dataset->put_Data(counts(0)));
    com::check(dataset->put_LowBe(280.0));
    com::check(dataset->put_DBe(0.1));
    com::check(dataset->put_IsScanned(VARIANT_FALSE));
    com::check(dataset->put_Visible(VARIANT_TRUE));
    auto graph = viewer::NewGraphObject("Spectrum");
    com::putProperty(graph.get(), "GSControl",
                     com::Variant(static_cast<IDispatch*>(control.get())));
    com::putProperty(graph.get(), "spec", com::Variant(static_cast<IDispatch*>(dataset.get())));
    com::ComPtr<ISeries> drawn;
    com::check(control->get_Series(2, drawn.put()));
    com::putProperty(graph.get(), "lseries", com::Variant(static_cast<IDispatch*>(drawn.get())));
    com::check(dataset->put_ObjectRef(graph.get()));

    LONG round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        com::check(dataset->put_Data(counts(++round)));
        state.ResumeTiming();
        benchmark::DoNotOptimize(com::callMethod(graph.get(), "DataUpdate").toDouble());
    }
    if (model->SeriesList[2].Count() != channelCount + 1)
        state.SkipWithError("the series was not updated in place");
    state.SetItemsProcessed(state.iterations() * channelCount);
}

} // namespace

BENCHMARK(SpectrumDataUpdateInPlace)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
