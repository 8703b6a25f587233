// The "User Preferences" window (frmPref) of the view control: the background and peak line
// colours of the program database's system options, and the hot-spot size, the rounding of the
// bottom-axis labels, the resampling of a secondary dataset and the end-point averaging of the
// instrument configuration key. The view opens it modeless (ShowUserPreferences); its load reads
// the stores and writes the defaults of empty values, "&Apply" writes them back.
#pragma once

#include "platform/chart/control/ChartControl.h"
#include "platform/com/ComPtr.h"
#include "platform/forms/Form.h"

#include <QDialog>
#include <cstdint>

class QCheckBox;
class QLineEdit;
class QTabWidget;
class TRegistry;

namespace viewerforms {

inline constexpr const char* ConfigurationKey = "\\SOFTWARE\\Norvane\\Veltro\\Configuration";

class frmPref : public forms::Form<QDialog> {
public:
    // The load: the controls show the stores (the references are not set yet).
    explicit frmPref(QWidget* parent = nullptr);

    // The view control (late-bound) and its chart.
    com::ComPtr<IDispatch> gsc;
    com::ComPtr<ITChart> GSControl;

    // The buttons.
    void Apply();
    void Exit();
    void AdvancedAxesSetup();
    // BGLineC and PeakLineCmd: the colour selector's choice goes to the matching box.
    void ChooseBackGroundColor();
    void ChoosePeakColor();

private:
    void buildLayout();
    QWidget* colorsTab();
    QWidget* gridTab();
    QWidget* averagingTab();
    QWidget* endPointsTab();

    void loadColors();
    void loadConfiguration();
    void storeColors();
    void storeConfiguration();
    void storeAveraging(TRegistry& reg);
    void chooseColor(QLineEdit& box);
    IDispatch& view() const;
    ITChart& chart() const;

    QTabWidget* m_tabs = nullptr; // the controls are owned by the window
    QLineEdit* m_bgLine = nullptr;
    QLineEdit* m_peakLine = nullptr;
    QCheckBox* m_round = nullptr;
    QCheckBox* m_resample = nullptr;
    QLineEdit* m_average = nullptr;
    QLineEdit* m_hotspot = nullptr;
};

// Opens the window as the view does: shown modeless for owner (the load), then its references
// set to the view control and the view's chart.
frmPref& ShowUserPreferences(QWidget* owner, com::ComPtr<IDispatch> viewControl,
                             com::ComPtr<ITChart> chart);

} // namespace viewerforms
