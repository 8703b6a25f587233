#include "capture/panel/Signature.h"

#include "DataRed/interfaces/MirlReduce.h"
#include "capture/globals/MainWindowHost.h"
#include "capture/globals/basDeclares.h"
#include "capture/panel/PanelWindows.h"
#include "capture/panel/SignatureFile.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/com/OleDate.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"

#include <chrono>
#include <optional>

namespace capture::panel {

namespace fs = std::filesystem;

namespace {

// A line series of the factors of a file, x the line number from 1.
void addSignatureSeries(chart::Chart& chart, const fs::path& path, chart::Color color) {
    chart::Series& series = chart.AddSeries(chart::scLine);
    series.Color = color;
    int32_t line = 0;
    for (const double factor : SignatureFile::Read(path))
        series.AddXY(++line, factor);
}

// The file's last change as the run time writes a date and time.
std::string modifiedText(const fs::path& path) {
    std::error_code error;
    const auto written = fs::last_write_time(path, error);
    if (error)
        return {};
    const auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        written - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
    const std::optional<DATE> date = com::localDate(std::chrono::system_clock::to_time_t(system));
    if (!date)
        return {};
    return vb::CStr(com::Variant(*date));
}

// The current signature's path; a missing one becomes the default, made flat.
fs::path pathMadeIfMissing() {
    bool stored = false;
    const fs::path path = SignatureFile::CurrentPath(&stored);
    if (!stored) {
        try {
            SignatureFile::CreateDefault(path);
        } catch (const std::exception& e) {
            MsgBox(e.what());
        }
    }
    return path;
}

// The first spectrum of a document; none when it has no spectrum.
com::ComPtr<ISpectrumDataset> firstSpectrum(const com::ComPtr<IDispatch>& cdoc) {
    if (!cdoc)
        return nullptr;
    const auto doc = cdoc.query<IEDoc>();
    if (!doc)
        return nullptr;
    com::ComPtr<IDatasetCollection> spectra;
    com::check(doc->get_Datasets(spectra.put()));
    LONG count = 0;
    com::check(spectra->get_Count(&count));
    if (count == 0)
        return nullptr;
    com::ComPtr<ISpectrumDataset> first;
    com::check(spectra->get_Item(com::Variant(LONG(1)), first.put()));
    return first;
}

} // namespace

void loadsig(chart::Chart& chart, const fs::path& path) {
    chart.RemoveAllSeries();
    addSignatureSeries(chart, path, SignatureBlue);
    chart.changed();
}

// --- frmSignature ---------------------------------------------------------------------------

frmSignature::frmSignature() {
    m_chart->Legend.Visible = false;
}

frmSignature::~frmSignature() = default;

void frmSignature::Form_Load() {
    m_mark.loaded();
    const fs::path path = pathMadeIfMissing();
    m_sigPath = path.string();
    loadsig(*m_chart, path);
    Changed.fire();
}

void frmSignature::Unload() {
    m_mark.unloaded();
    m_document = nullptr;
    Changed.fire();
}

void frmSignature::SetViewer(com::ComPtr<IDispatch> viewer) {
    if (!viewer) {
        m_document = nullptr;
        return;
    }
    m_document = [viewer]() -> com::ComPtr<IDispatch> {
        const com::Variant cdoc = com::getProperty(viewer.get(), "cdoc");
        if (cdoc.vt != VT_DISPATCH || !cdoc.pdispVal)
            return nullptr;
        return com::ComPtr<IDispatch>(cdoc.pdispVal);
    };
}

void frmSignature::Capturebtn_Click() {
    if (!m_document)
        return;
    const com::ComPtr<ISpectrumDataset> spectrum = firstSpectrum(m_document());
    if (!spectrum) {
        MsgBox(NoSpectrum);
        return;
    }
    LONG points = 0;
    com::check(spectrum->get_Npts(&points));
    if (points > SignatureFile::Channels &&
        MessageBox(LongSpectrum, "", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    const auto n = LONG(vb::CLng(
        GGlobals::MinOf(com::Variant(points), com::Variant(LONG(SignatureFile::Channels)))));
    if (n <= 0) {
        MsgBox("The spectrum has no points to calculate from.  Action aborted.");
        return;
    }
    std::vector<int32_t> counts(static_cast<std::size_t>(n));
    int64_t sum = 0; // wide enough for 128 channels of any count
    for (LONG i = 0; i < n; ++i) {
        com::check(spectrum->get_DPoint(i, &counts[std::size_t(i)]));
        sum += counts[std::size_t(i)];
    }
    chart::Series& series = m_chart->AddSeries(chart::scLine);
    series.Color = SignatureRed;
    double value = 0;
    for (int32_t k = 1; k <= SignatureFile::Channels; ++k) {
        if (k <= n) {
            const double d = double(n) * counts[std::size_t(k - 1)];
            value = d != 0 ? double(sum) / d : double(sum) / 999999999.0;
        }
        series.AddXY(k, value);
    }
    m_chart->changed();
    Changed.fire();
}

void frmSignature::SaveBtn_Click() {
    const fs::path path = SignatureFile::CurrentPath();
    std::vector<double> factors;
    if (!m_chart->SeriesList.empty()) {
        const chart::Series& last = m_chart->SeriesList.back();
        for (int32_t i = 0; i < last.Count() && i < SignatureFile::Channels; ++i)
            factors.push_back(last.YValues[std::size_t(i)]);
    }
    try {
        SignatureFile::Save(path, factors);
    } catch (const std::exception& e) {
        MsgBox(std::string(e.what()) + ".  The current signature is kept.");
        return;
    }
    if (const com::ComPtr<IDispatch> controller = mainWindow().Spectrometer()) {
        try {
            const com::Variant silent(true);
            com::callMethod(controller.get(), "InitializeSpectrometer", {&silent, 1});
        } catch (const std::exception& e) {
            MsgBox(std::string("The new signature was saved, but the spectrometer could not "
                               "reload its configuration: ") +
                   e.what());
            return;
        }
    }
    MsgBox(Saved);
}

void frmSignature::ShowBtn_Click() {
    static frmShowAllSig* history = nullptr;
    if (!history)
        history = new frmShowAllSig; // one history window for the program's run
    history->Form_Load();
    panelWindows().ShowModeless(*history);
}

// --- frmShowAllSig -------------------------------------------------------------------------

frmShowAllSig::frmShowAllSig() = default;

void frmShowAllSig::Form_Load() {
    m_mark.loaded();
    m_legend.clear();
    const fs::path path = pathMadeIfMissing();
    loadsig(*m_chart, path);
    m_legend.push_back("Current");
    const int count = SignatureFile::HistoryCount(path);
    for (int k = 1; k <= count; ++k)
        loadsigR(SignatureFile::HistoryPath(path, k));
    // The legend's texts, one a series.
    for (std::size_t i = 0; i < m_chart->SeriesList.size() && i < m_legend.size(); ++i)
        m_chart->SeriesList[i].Title = m_legend[i];
    m_chart->changed();
    Changed.fire();
}

void frmShowAllSig::loadsigR(const fs::path& path) {
    const chart::Color color = m_chart->FreeSeriesColor(false);
    m_legend.push_back(modifiedText(path));
    addSignatureSeries(*m_chart, path, color);
}

void frmShowAllSig::Close_Click() {
    m_mark.unloaded();
    Changed.fire();
}

} // namespace capture::panel
