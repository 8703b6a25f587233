// The "Tool Parameters" window (frmToolParameters): the tool parameters model
// (Viewer/modes/ToolParameters.h) at the places of its design, one frame per tool above the
// "Result Location" frame and "&Do It" (Enter presses it). Its widgets call the model's control
// events; it shows the model again after each of them and whenever the model reports a change.
// Its close box is the model's closeBox; when the model unloads, the window goes with it.
// installToolParametersForm makes the model's window from then on.
#pragma once

#include "Viewer/forms/ModelWindow.h"

#include <QWidget>
#include <array>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace viewer {
class ToolParameters;
}

namespace viewerforms {

class frmToolParameters : public ModelForm<viewer::ToolParameters> {
public:
    explicit frmToolParameters(viewer::ToolParameters& model, QWidget* parent = nullptr);

    // Shows the model's state: place, frames, options, check boxes and boxes.
    void showModel() override;

    // The controls, for the tests.
    QGroupBox& fmAddMode() { return *m_frames[0]; }
    QGroupBox& fmSubMode() { return *m_frames[1]; }
    QGroupBox& fmInt() { return *m_frames[2]; }
    QGroupBox& fmDiff() { return *m_frames[3]; }
    QGroupBox& fmSmooth() { return *m_frames[4]; }
    QGroupBox& fmSatPrams() { return *m_frames[5]; }
    QGroupBox& StoreResults() { return *m_storeResults; }
    QPushButton& cmdExecute() { return *m_execute; }
    QPushButton& cmdShiftAdd() { return *m_shiftAdd; }
    QPushButton& cmdShift() { return *m_shift; }
    QPushButton& cmdScale() { return *m_scale; }
    QRadioButton& optCapValues() { return *m_capValues; }
    QRadioButton& optToolValues() { return *m_toolValues; }
    QRadioButton& OptLocation(int index) { return *m_location.at(std::size_t(index)); }
    QRadioButton& optSmooth(int index) { return *m_smooth.at(std::size_t(index)); }
    QCheckBox& chkFilterOn() { return *m_filterOn; }
    QCheckBox& chkRemSource() { return *m_remSource; }
    QCheckBox& chkRemSecondary() { return *m_remSecondary; }
    QLineEdit& txtNearPk() { return *m_nearPk; }
    QLineEdit& txtFarPk() { return *m_farPk; }
    QLineEdit& txtRegName() { return *m_regName; }
    QLineEdit& txtSmoothPts() { return *m_smoothPts; }

protected:
    // The frame's close box: the model's closeBox (which unloads it, and the window with it).
    bool Unload() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void buildToolFrames();
    void buildResultFrame();
    void showBox(QLineEdit& box, bool enabled, const std::string& text);

    int m_shownLeft = -1;
    int m_shownTop = -1;

    // The widgets, owned by the window.
    std::array<QGroupBox*, 6> m_frames{};
    QGroupBox* m_storeResults = nullptr;
    QPushButton* m_execute = nullptr;
    QPushButton* m_shiftAdd = nullptr;
    QPushButton* m_shift = nullptr;
    QPushButton* m_scale = nullptr;
    QRadioButton* m_capValues = nullptr;
    QRadioButton* m_toolValues = nullptr;
    std::array<QRadioButton*, 2> m_location{};
    std::array<QRadioButton*, 2> m_smooth{};
    QCheckBox* m_filterOn = nullptr;
    QCheckBox* m_remSource = nullptr;
    QCheckBox* m_remSecondary = nullptr;
    QLineEdit* m_nearPk = nullptr;
    QLineEdit* m_farPk = nullptr;
    QLineEdit* m_regName = nullptr;
    QLineEdit* m_smoothPts = nullptr;
};

// The window of the library's tool parameters form, from its next load on.
void installToolParametersForm();

} // namespace viewerforms
