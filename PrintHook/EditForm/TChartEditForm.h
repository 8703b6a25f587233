// The chart preferences editor form "Chart Preferences Editor": a modal dialog on which the user
// changes a chart look on an example chart. Every control writes straight into that chart, and
// nothing here touches a setting, an ini file or the registry. UserChartSetting::Edit builds the
// form on a chart file, runs it and, after "Done", takes its chart back with GetChart.
#pragma once

#include "platform/chart/control/ChartControl.h"

#include <QColor>
#include <QDialog>
#include <QGroupBox>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QRadioButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QSpinBox;
class QTabWidget;

namespace chart {
class ChartWidget;
}

namespace PH_PropSettings {

// The "Line Style" item of a grid pen style (EChartPenStyle) and back: items 0 to 4 are styles 0
// to 4, item 5 ("Small Dots") is style 7; anything else falls back to "Dot".
int32_t PenStyleOfItem(int item);
int ItemOfPenStyle(int32_t style);

// Runs the colour dialog: it opens on a colour and answers the chosen one, or nothing on cancel.
using ColorChooser = std::function<std::optional<QColor>(QWidget* parent, const QColor& initial)>;
// The Qt colour dialog.
std::optional<QColor> chooseColorWithDialog(QWidget* parent, const QColor& initial);

// A rectangle filled with a brush colour and outlined in black (the panel colour's sample).
class TShape : public QWidget {
public:
    explicit TShape(QWidget* parent = nullptr);
    QColor brushColor() const { return m_brushColor; }
    void setBrushColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_brushColor = Qt::white;
};

// A group box of radio items, one of them selected (or none: item -1).
class TRadioGroup : public QGroupBox {
public:
    TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);
    int itemIndex() const;
    void setItemIndex(int item);
    QRadioButton* item(int index) const;
    int count() const;
    // Raised when an item becomes selected, by the user or by setItemIndex.
    void onClick(std::function<void()> handler);

private:
    QButtonGroup* m_items;
};

class TChartEditForm : public QDialog {
public:
    // Builds the form and loads the chart file into its chart; a file that does not exist gives
    // the sample chart (one series of 220 points of a sine wave). A failed chart read raises
    // com::Error out of the constructor.
    TChartEditForm(QWidget* owner, const std::string& fileName);
    ~TChartEditForm() override;

    // The example chart, as a new reference.
    com::ComPtr<ITChart> GetChart() const;

    // The modal run: Accepted from "Done" (and Enter), Rejected from "Cancel" and from closing.
    // A chart call that failed inside a handler closes the form and is raised again here.
    int exec() override;

    // Replaces what runs the colour dialog (tests answer it in code).
    void setColorChooser(ColorChooser chooser) { m_colorChooser = std::move(chooser); }

private:
    void buildForm();
    QWidget* buildChartPage();
    QWidget* buildPerspectivePage();
    QWidget* buildButtonPanel();
    void setTabOrder();
    void connectHandlers();
    void loadChart(const std::string& fileName);
    void buildSampleChart();

    void UpdateControlsFromChart();
    void Set3D(bool on);
    void SetOrthogonal(bool on);
    void Set3DPercent(int v);
    void SetZoom(int v);
    void SetRotation(int v);
    void SetPerspective(int v);
    void RestoreDefaults();

    void cbGridVisibleClick();
    void rgLineStyleClick();
    void cmdPanelColorClick();
    void cmdChartEditClick();
    void edtAxisTitleChange(const QLineEdit* sender);
    void cb3DClick();
    void cbOrthClick();
    void cmd3DDefaultsClick();
    void sp3DPctChange();
    void sbZoomChange();
    void sbRotChange();
    void sbPerspChange();

    // Handler boundaries: a guarded handler does nothing while m_updating is set; a wrapped one
    // also sets it while it runs. A failure ends the handler and closes the form.
    template <typename Body> void runHandler(Body&& body) noexcept;
    template <typename Body> void guarded(Body&& body) noexcept;
    template <typename Body> void wrapped(Body&& body) noexcept;

    chart::ChartWidget* m_chartControl = nullptr; // owned by the form as its child
    com::ComPtr<ITChart> m_chart;
    bool m_updating = false;
    ColorChooser m_colorChooser = chooseColorWithDialog;
    QColor m_dlgColor = Qt::black; // the colour last chosen in the colour dialog
    std::exception_ptr m_failure;  // the first handler failure, raised again by exec

    QTabWidget* PageControl1 = nullptr;
    QCheckBox* cbGridVisible = nullptr;
    TRadioGroup* rgLineStyle = nullptr;
    QPushButton* cmdChartEdit = nullptr;
    QPushButton* cmdPanelColor = nullptr;
    TShape* shColor = nullptr;
    QLineEdit* edtHTitle = nullptr;
    QLineEdit* edtVTitle = nullptr;
    QPushButton* cmd3DDefaults = nullptr;
    QCheckBox* cb3D = nullptr;
    QCheckBox* cbOrth = nullptr;
    QSpinBox* sp3DPct = nullptr;
    QScrollBar* sbZoom = nullptr;
    QLabel* lblZoomValue = nullptr;
    QScrollBar* sbRot = nullptr;
    QLabel* lblRotValue = nullptr;
    QScrollBar* sbPersp = nullptr;
    QLabel* lblPerspValue = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdDone = nullptr;
};

} // namespace PH_PropSettings
