// The "Adjust Axes Scales" window (frmAdjAxis) of the view control: the scale mode of the bottom
// and left axes and their increments, opened by the view through showViewChartDialog. Choosing a
// mode changes mDynaPref at once; "Apply" sets the chart's axis increments, "Cancel" restores the
// modes found at setup and applies them.
#pragma once

#include "Viewer/forms/ViewChartDialog.h"

#include <array>
#include <cstdint>

class QComboBox;
class QGridLayout;
class QLineEdit;

namespace viewerforms {

class frmAdjAxis : public ViewChartDialog {
public:
    explicit frmAdjAxis(QWidget* parent = nullptr);

    // Keeps the ranges and modes of mDynaPref and shows its increments and modes.
    void AfterLoadSetup() override;

    // The buttons.
    void Apply();
    void OK();
    void Cancel();

private:
    enum Axis { XAxis, YAxis };
    struct AxisRow {
        QComboBox* mode = nullptr; // owned by the window
        QLineEdit* increment = nullptr;
        double keptMin = 0;
        double keptMax = 0;
        int16_t keptMode = 0;
    };

    void buildLayout();
    void addAxisRow(Axis axis, QGridLayout& grid, int row);
    // The selection handler of a list: the increment box follows the mode, which mDynaPref takes.
    void modeChanged(Axis axis);
    void selectMode(Axis axis, int16_t mode);
    void setAxisIncrement(Axis axis, double value) const;

    std::array<AxisRow, 2> m_axes;
};

} // namespace viewerforms
