/*
 * Keeps one named chart look in a settings tree, and loads, edits, applies and saves it. Loading
 * from an ini file or reading from a chart fills the tree and sets m_initialized, which Apply and
 * Save require. Edit passes the look to an installed editor form by way of a temporary chart file,
 * then reads the chart that comes back. get_ChartSettingInterface hands out a TeeChartSetting on
 * the same tree, so property changes made through it are seen here too.
 */
#include "PrintHook/PropSettingTest/UserChartSettingImpl.h"

#include "PrintHook/PropSettingTest/EditFormHook.h"
#include "PrintHook/PropSettingTest/TeeChartSettingImpl.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace PH_PropSettings {

namespace {

constexpr const char* NoExampleChartMessage =
    "UserChartSetting Edit function failed to create example TChart";
constexpr const char* NoEditorMessage =
    "UserChartSetting Edit: no chart preferences editor form is installed";

// The example chart's one series: a little more than one period of a sine wave between 0 and 76.
constexpr LONG FastLineSeries = 6; // the control's series kind of a fast line
constexpr int ExamplePoints = 220;
// The last point lies at 219 / 34 = 6.44 radians, just past the full period of 6.28. The peak near
// i = 53 gives 38 * 1 + 38 = 76, the trough near i = 160 gives about 0.
constexpr double PointsPerRadian = 34;
constexpr double Amplitude = 38;
constexpr OLE_COLOR SeriesColour = 0x20000000; // the point takes its series' colour

// The chart file handed to the editor form: a new, empty, uniquely named file with the prefix
// "TCh" in the temporary folder, deleted when the edit ends (also when it fails).
class TemporaryChartFile {
public:
    TemporaryChartFile() {
        std::error_code ec;
        const auto folder = std::filesystem::temp_directory_path(ec);
        if (ec)
            throw Exception("UserChartSetting edit function failed in GetTempPath api call");
        std::string pattern = (folder / "TChXXXXXX").string();
        // mkstemp replaces the X characters in the buffer with the chosen name and creates the
        // file, which reserves the name. Only the name is needed, so the descriptor is closed at
        // once.
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            throw Exception(fillIn("UserChartSetting edit function failed in GetTempFileName: %s",
                                   {std::strerror(errno)}));
        ::close(fd);
        m_path = std::move(pattern);
    }
    TemporaryChartFile(const TemporaryChartFile&) = delete;
    TemporaryChartFile& operator=(const TemporaryChartFile&) = delete;
    ~TemporaryChartFile() {
        std::error_code ignored; // a file already gone is no failure
        std::filesystem::remove(m_path, ignored);
    }

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// The chart Edit shows when the caller gives none: flat, no legend, one series of the sine wave.
com::ComPtr<ITChart> exampleChart() {
    com::ComPtr<ITChart> chart = createFlatChart(NoExampleChartMessage);
    LONG count = 0;
    com::check(chart->get_SeriesCount(&count));
    LONG index = 0;
    // A series is added only when the new chart has none. Series 0 is then cleared, so points it
    // may have come with do not mix with the sine wave.
    if (count == 0)
        com::check(chart->AddSeries(FastLineSeries, &index));
    com::ComPtr<ISeries> series;
    com::check(chart->get_Series(0, series.put()));
    com::check(series->Clear());
    const com::Bstr noLabel("");
    for (int i = 0; i < ExamplePoints; ++i) {
        const double x = i / PointsPerRadian;
        com::check(series->AddXY(x, Amplitude * std::sin(x) + Amplitude, noLabel.get(),
                                 SeriesColour, &index));
    }
    return chart;
}

} // namespace

com::ComPtr<ITChart> createFlatChart(const std::string& failure) {
    // Served from here rather than from the library's load: a class registered while the
    // library is being loaded would wait on the activation that loads it.
    chart::registerChartClass();
    com::ComPtr<ITChart> chart;
    const HRESULT hr = CoCreateInstance(CLSID_TChart, nullptr, CLSCTX_INPROC_SERVER, ITChart::uuid,
                                        chart.putVoid());
    // Only a failed creation carries the caller's text; a failure in the calls below surfaces
    // through com::check with its own report.
    if (FAILED(hr) || !chart)
        throw Exception(failure);
    com::ComPtr<IAspect> aspect;
    com::check(chart->get_Aspect(aspect.put()));
    com::check(aspect->put_View3D(VARIANT_FALSE));
    com::ComPtr<ILegend> legend;
    com::check(chart->get_Legend(legend.put()));
    com::check(legend->put_Visible(VARIANT_FALSE));
    return chart;
}

HRESULT TUserChartSettingImpl::FinalConstruct() {
    return newChartSettings(m_chartSettings);
}

HRESULT TUserChartSettingImpl::get_Name(BSTR* value) {
    return textOut(m_name, value);
}

HRESULT TUserChartSettingImpl::get_filename(BSTR* value) {
    return textOut(m_filename, value);
}

HRESULT TUserChartSettingImpl::Edit(ITChart* ExampleChart) {
    const com::ComPtr<ITChart> given(ExampleChart);
    return guarded([&] {
        // Checked before anything else, so without an editor no example chart is created and a
        // given chart is not changed.
        if (!chartEditFormRunner())
            throw Exception(NoEditorMessage);
        editOn(given ? given : exampleChart());
        return S_OK;
    });
}

// Applies the look to the example, saves that chart to the temporary file and lets the editor work
// on the file. The example itself is modified, also when it is the caller's chart, and keeps the
// applied look even if the edit is not accepted.
void TUserChartSettingImpl::editOn(const com::ComPtr<ITChart>& example) {
    const TemporaryChartFile file;
    m_chartSettings->WriteToChart(example);
    com::ComPtr<IExport> exporter;
    com::check(example->get_Export(exporter.put()));
    com::check(exporter->SaveToFile(com::Bstr(file.path()).get()));

    const ChartEditFormResult result = chartEditFormRunner()(file.path());
    // Leaving here keeps the tree, its flags and m_initialized as they were before the edit.
    if (!result.ok)
        return;
    readFromChart(result.chart);
    // readFromChart has just set every doModify flag. For the axis scales it is cleared again, so
    // applying the look does not force the edited chart's scales onto another chart. Each value is
    // fetched first because SetProperty takes value and flag together.
    for (const char* path : AxisScaleProperties) {
        TPropSpecifier specifier;
        m_chartSettings->GetProperty(path, specifier);
        specifier.doModify = false;
        m_chartSettings->SetProperty(path, specifier);
    }
}

HRESULT TUserChartSettingImpl::Save() {
    return guarded([&] {
        save();
        return S_OK;
    });
}

HRESULT TUserChartSettingImpl::Apply(ITChart* chart) {
    if (!chart)
        return E_POINTER;
    if (!m_initialized)
        return error("Attempt to apply uninitialized chart settings to chart");
    const com::ComPtr<ITChart> held(chart);
    return guarded([&] {
        m_chartSettings->WriteToChart(held);
        return S_OK;
    });
}

HRESULT TUserChartSettingImpl::CopyFromChart(ITChart* chart) {
    if (!chart)
        return E_POINTER;
    const com::ComPtr<ITChart> held(chart);
    return guarded([&] {
        // Every doModify flag ends up set, so a following Apply writes all properties, axis scales
        // included, unlike after Edit.
        readFromChart(held);
        return S_OK;
    });
}

HRESULT TUserChartSettingImpl::get_ChartSettingInterface(ITeeChartSetting** value) {
    if (!value)
        return E_POINTER;
    *value = nullptr;
    com::ComObject<TTeeChartSettingImpl>* alias = nullptr;
    if (const HRESULT hr = com::ComObject<TTeeChartSettingImpl>::CreateInstance(&alias); FAILED(hr))
        return hr;
    // Replaces the tree the new object built for itself. Shared ownership keeps this tree alive
    // for the client even after this object is gone. The flag is passed as it stands now; a later
    // load here does not raise it in objects already handed out.
    alias->AttachSettings(m_chartSettings, m_initialized);
    return com::queryNew(alias, ITeeChartSetting::uuid, reinterpret_cast<void**>(value));
}

// The file name is remembered only after a successful read, as the target for save(). On failure
// the tree may be partly overwritten, so flag and name are both reset before the exception goes on
// to the caller.
void TUserChartSettingImpl::LoadFromIniFile(const std::string& path) {
    try {
        m_chartSettings->ReadFromIniFile(path);
        m_initialized = true;
        m_filename = path;
    } catch (...) {
        m_initialized = false;
        m_filename.clear();
        throw;
    }
}

// Shared by Edit and CopyFromChart. A failed read, or a null chart, clears the flag even if the
// look was usable before, because the tree may now mix old and new values. m_filename is left
// alone, so Save after an edit writes back to the file that was loaded.
void TUserChartSettingImpl::readFromChart(const com::ComPtr<ITChart>& chart) {
    try {
        requireChart(chart.get());
        m_chartSettings->ReadFromChart(chart, true);
        m_initialized = true;
    } catch (...) {
        m_initialized = false;
        throw;
    }
}

// The gate throws instead of returning an HRESULT, so the caller must handle it; Save does so
// through guarded.
void TUserChartSettingImpl::save() {
    if (!m_initialized)
        throw Exception("Attempt to write uninitialized chart settings to file");
    m_chartSettings->WriteToIniFile(m_filename);
}

} // namespace PH_PropSettings
