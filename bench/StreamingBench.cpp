// UpData of the view control on a dataset of 2,000 channels that is not scanned, as the capture
// program calls it five times a second: the recovery file rewritten (one write, flushed and
// renamed over), the whole dataset replaced and its series redrawn.
// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "Viewer/ViewerState.h"
#include "Viewer/store/AdministrativeWorkspace.h"
#include "Viewer/view/ViewCtl.h"
#include "bench/ViewerBenchCounts.h"
#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"
#include "platform/forms/ControlHost.h"
#include "platform/forms/Geometry.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"

#include <QApplication>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using viewerbench::channelCount;
using viewerbench::counts;

bool registered(const char* library) {
    const auto bin = testsupport::binDir();
    const std::string command = (bin / "regsvr").string() + " -s " + (bin / library).string();
    return std::system(command.c_str()) == 0;
}

void UpDataOfWholeDataset(benchmark::State& state) {
    const testsupport::ScopedRegistry registry;
    if (!registered("libMirlReduce.so")) {
        state.SkipWithError("cannot register libMirlReduce.so");
        return;
    }
    const ui::ScopedService boxes{std::make_shared<ui::ScriptedMessageService>()};
    const testsupport::TempDir folder;
    viewer::viewerState().libraryFolder = testsupport::binDir().string();
    QWidget window;
    forms::ControlHost host(window);
    auto control = ViewCtl::create();
    forms::ControlSite& site =
        host.add(com::ComPtr<IUnknown>(static_cast<forms::IControl*>(control.get())), "ViewCtl1");
    site.setBounds(forms::twipsFromPixels(QRect(0, 0, 900, 600), forms::screenDpi(&window)));
    IDispatch* view = site.dispatch();
    viewer::SetAppDir(folder.path().string());

    const std::vector<com::Variant> document{com::Variant((folder / "p.mdb").string()),
                                             com::Variant("Demo"), com::Variant("Run"),
                                             com::Variant("")};
    com::callMethod(view, "NewDocObj", document);
    com::callMethod(view, "NewSpectrum");
    const com::Variant dataset = com::getProperty(view, "CSpectrum");
    com::putProperty(dataset.pdispVal, "Data", counts(0));
    com::putProperty(dataset.pdispVal, "IsScanned", com::Variant(false));

    LONG round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<com::Variant> args{counts(++round), com::Variant(LONG(0)),
                                             com::Variant(channelCount - 1)};
        state.ResumeTiming();
        benchmark::DoNotOptimize(com::callMethod(view, "UpData", args).toDouble());
    }
    state.SetItemsProcessed(state.iterations() * channelCount);
    viewer::ResetViewerState();
}

} // namespace

BENCHMARK(UpDataOfWholeDataset)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
