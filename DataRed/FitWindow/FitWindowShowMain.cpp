// fitwindow_show: opens the interactive fitting window on a synthetic spectrum of two peaks, for
// a look at it on a real display. With --screenshot <folder> it places two peaks, saves them as a
// group, opens EditPeakFit on that group and writes two pictures into the folder: the window
// editing peaks (counts, background, peak boxes) and after "Begin Fit" (counts, background, peak
// sum and peak curves); then it saves the fit and ends.
#include "DataRed/FitWindow/FormSpectrumChild.h"
#include "DataRed/FitWindow/QtFitWindowHost.h"
#include "DataRed/FitWindow/SpecWndX.h"
#include "DataRed/SpectrumDatasetImpl.h"
#include "DataRed/numeric/EnergyScale.h"
#include "common/PrivateTempFolder.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/com/SafeArray.h"
#include "platform/forms/Application.h"
#include "platform/registry/Registry.h"
#include "platform/uiqt/QtMessageService.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

namespace {

constexpr LONG Npts = 201;
constexpr double LowBe = 278.0;
constexpr double DBe = 0.1;
constexpr LONG LowBEIndex = 170; // 281 eV
constexpr LONG MidBEIndex = 100; // 288 eV
constexpr LONG HighBEIndex = 30; // 295 eV

std::vector<LONG> twoPeakSpectrum() {
    const mirl::EnergyScale scale{LowBe, DBe, Npts};
    std::vector<LONG> counts(Npts);
    for (LONG c = 0; c < Npts; ++c) {
        const double e = mirl::BeOfIndex(scale, c);
        auto peak = [e](double centre, double height, double fwhm) {
            const double d = (e - centre) / (fwhm / 2);
            return height * (0.8 * std::exp(-std::log(2.0) * d * d) + 0.2 / (1 + d * d));
        };
        const double step = 400.0 + 500.0 / (1.0 + std::exp(-(e - 287.0) * 1.2));
        const double noise = 12.0 * std::sin(c * 12.9898) * std::cos(c * 4.1414);
        counts[static_cast<std::size_t>(c)] =
            static_cast<LONG>(step + peak(284.8, 2600.0, 1.3) + peak(286.4, 900.0, 1.4) +
                              peak(288.9, 500.0, 1.5) + noise);
    }
    return counts;
}

com::ComPtr<ISpectrumDataset> makeSpectrum() {
    com::ComPtr<ISpectrumDataset> dataset;
    com::check(mirl::createOwned<mirl::TSpectrumDatasetImpl>(nullptr, ISpectrumDataset::uuid,
                                                             dataset.putVoid()));
    const auto counts = twoPeakSpectrum();
    com::SafeArray array(VT_I4, 0, ULONG(counts.size()));
    {
        com::SafeArrayData<LONG> data(array.get());
        for (std::size_t i = 0; i < counts.size(); ++i)
            data[i] = counts[i];
    }
    auto* impl = static_cast<mirl::TSpectrumDatasetImpl*>(dataset.get());
    com::check(
        impl->BindToData(LowBe, DBe, Npts, 1, 100, 1, array.get(), com::Bstr("synthetic").get()));
    com::check(dataset->put_Name(com::Bstr("C 1s (synthetic)").get()));
    return dataset;
}

void clickAt(QWidget* widget, QPoint at) {
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton, held,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

void clickAtEnergy(TFormSpectrumChild& window, double energy) {
    TSpecWndX* chart = window.Chart();
    clickAt(chart->PlotPanel(), QPoint(chart->Model().PixelOfEnergy(energy), 40));
}

// Runs action on the fitting window once it is shown and laid out.
void whenWindowShows(std::function<void(TFormSpectrumChild&)> action) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        auto* window = qobject_cast<TFormSpectrumChild*>(QApplication::activeModalWidget());
        if (!window || !window->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        action(*window);
    });
    timer->start(200);
}

// The window as the display shows it; the widget's own rendering when the screen cannot be read.
bool savePicture(TFormSpectrumChild& window, const std::filesystem::path& file) {
    QApplication::processEvents();
    window.repaint();
    QApplication::processEvents();
    QPixmap picture;
    if (QScreen* screen = window.screen())
        picture = screen->grabWindow(window.winId());
    if (picture.isNull() || picture.width() < 10)
        picture = window.grab();
    const bool saved = picture.save(QString::fromStdString(file.string()));
    std::cout << (saved ? "wrote " : "could not write ") << file.string() << std::endl;
    return saved;
}

HRESULT newFit(ISpectrumDataset* spectrum, ICompositionGroup** group) {
    return spectrum->PerformPeakFit(LowBEIndex, MidBEIndex, HighBEIndex, 3, BckShirley,
                                    VARIANT_FALSE, Npts - 1, 0, 300, 3800, group);
}

HRESULT editFit(ISpectrumDataset* spectrum, ICompositionGroup** group) {
    return spectrum->EditPeakFit(LowBEIndex, MidBEIndex, HighBEIndex, 3, BckShirley, VARIANT_FALSE,
                                 Npts - 1, 0, 300, 3800, group);
}

int screenshots(ISpectrumDataset* spectrum, const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    whenWindowShows([](TFormSpectrumChild& window) {
        clickAtEnergy(window, 284.7);
        clickAtEnergy(window, 286.5);
        clickAtEnergy(window, 289.0);
        window.BtnSaveFit->click();
    });
    com::ComPtr<ICompositionGroup> group;
    if (FAILED(newFit(spectrum, group.put())) || !group) {
        std::cerr << "PerformPeakFit failed: " << com::takeErrorInfo().description << std::endl;
        return 1;
    }
    bool ok = true;
    whenWindowShows([&](TFormSpectrumChild& window) {
        window.resize(900, 680);
        QApplication::processEvents();
        ok = savePicture(window, folder / "fitwindow-editing.png") && ok;
        window.ButtonFit->click();
        ok = savePicture(window, folder / "fitwindow-fitted.png") && ok;
        window.BtnSaveFit->click();
    });
    ICompositionGroup* value = group.get();
    const HRESULT hr = editFit(spectrum, &value);
    if (FAILED(hr)) {
        std::cerr << "EditPeakFit failed: " << com::takeErrorInfo().description << std::endl;
        return 1;
    }
    double chi = 0;
    com::check(group->get_Chisquare(&chi));
    std::cout << "fitted, chi square " << chi << std::endl;
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // A registry of its own in a private folder, so the user's settings are never touched.
    const common::TPrivateTempFolder folder("fitwindow_show-");
    const auto store = folder.path() / "registry.db";
    reg::setStorePath(store.string());
    forms::Application app(argc, argv);
    ui::ScopedService boxes(std::make_shared<ui::QtMessageService>());
    mirl::installQtFitWindow();
    int result = 0;
    {
        const com::ComPtr<ISpectrumDataset> spectrum = makeSpectrum();
        if (argc == 3 && std::string(argv[1]) == "--screenshot") {
            result = screenshots(spectrum.get(), argv[2]);
        } else {
            com::ComPtr<ICompositionGroup> group;
            const HRESULT hr = newFit(spectrum.get(), group.put());
            std::cout << (hr == S_OK && group ? "saved a group" : "nothing saved") << std::endl;
        }
    }
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(store.string() + suffix, ignored);
    return result;
}

// Libraries of the window system keep caches for the life of the process; the leak checker of
// sanitized builds is told to ignore them.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libdbus-1\n";
}
