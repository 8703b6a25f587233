// The "Depth Profile Viewer" window (frmDepthView): the spectra of one element line, one per etch
// cycle, in its own chart DepthView, with a tool bar of views and offsets and a status bar of
// three panels. The view control shows it, sets GHost and GScofield and calls ShowDepth; the
// area-measurement mode sets LauchObj, GSControl and ViewerCtl so that its markers show here. The
// rules are viewer::DepthProfile's; the window shows and forwards.
#pragma once

#include "Viewer/prefs/DepthProfile.h"
#include "platform/chart/control/ChartControl.h"
#include "platform/forms/Form.h"

#include <QWidget>
#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QLabel;
class QLineEdit;
class QPrinter;
class QStatusBar;
class QToolBar;

namespace chart {
class Chart;
class ChartWidget;
} // namespace chart

namespace viewerforms {

class frmDepthView : public forms::Form<QWidget> {
public:
    explicit frmDepthView(QWidget* parent = nullptr);
    ~frmDepthView() override;

    // --- the public references
    com::ComPtr<IDispatch> GHost() const { return m_depth.GHost; }
    void GHost(com::ComPtr<IDispatch> viewControl) { m_depth.GHost = std::move(viewControl); }
    void GScofield(const VARIANT& rows) { m_depth.GScofield = rows; }
    void LauchObj(const com::ComPtr<IDispatch>& mode) { m_depth.LauchObj = mode.get(); }
    // The view's chart: the markers follow its drawings.
    void GSControl(com::ComPtr<ITChart> chart);
    void ViewerCtl(const com::ComPtr<IDispatch>& viewControl) {
        m_depth.ViewerCtl = viewControl.get();
    }

    void ShowDepth(const com::ComPtr<IDispatch>& spectrumList, const std::string& element,
                   int32_t groupId, int16_t cycle);
    void Repaint();
    // The view control's DPTrack event.
    void DPTrack(int16_t cycle, const std::string& element);

    // A tool of the tool bar by its name (without regard to case), as its click runs it.
    void ToolClick(const std::string& toolName);
    // The separation entry committed.
    void SeparationCommitted();

    // The print dialog: false cancels the print. Tests replace it.
    std::function<bool(QPrinter&)> PrintDialog;

    chart::ChartWidget& DepthView() const { return *m_chartWidget; }
    const viewer::DepthProfile& depth() const { return m_depth; }
    QString panelText(std::size_t panel) const; // panels 1 to 3
    QAction* tool(const std::string& toolName) const;
    QLineEdit& separationEntry() const { return *m_separation; }
    // Where the view settings are written: the user's "Omnira.ini" in the user's configuration
    // folder. They are read from there once it exists, else from the program folder's file (the
    // installed default, never written).
    static std::filesystem::path settingsFile();

protected:
    bool Unload() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildLayout();
    QAction* addTool(QToolBar& bar, const char* name, const char* caption, const char* tip = "");
    void hookChart();
    void ShowViewSettings();
    void SaveViewSettings() const;
    void selectView(int32_t view);
    void copyChart();
    void printChart();
    void mouseMoved(int32_t x);
    double viewLeftMaximum() const;
    void unhookViewChart();
    // Runs a drawing change on the chart and shows the result.
    template <typename F> void draw(F&& change);

    viewer::DepthProfile m_depth;
    chart::ChartWidget* m_chartWidget = nullptr; // owned by the window
    QToolBar* m_tools = nullptr;
    QStatusBar* m_status = nullptr;
    std::array<QLabel*, 3> m_panels{};
    QLineEdit* m_separation = nullptr;
    bool m_inSeparation = false;
    com::ComPtr<ITChart> m_viewChart;
    std::weak_ptr<chart::Chart> m_viewModel;
    std::size_t m_viewCookie = 0;
};

// Lets the area mode bind the window (viewerState().bindDepthView): loaded hidden when it is not
// loaded, then LauchObj, GSControl (the view's chart) and ViewerCtl set. Without a user interface
// (no application, or another thread) the binding does nothing.
void installDepthView();

} // namespace viewerforms
