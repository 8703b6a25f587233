// "Joystick Map Setup": the maximum velocities of the three modes and the log curvature, for the
// translation axes and the rotation axis, and the acceleration of each motor. It works on copies;
// the running mappers, the motor driver and the registry change only when it closes with OK.
#pragma once

#include "joystick/VelModeMapper.h"

#include <QDialog>
#include <array>

class QLineEdit;
class QSlider;
class QTabWidget;

namespace joystick {

class TCurveBox;

class TSetupDlgForm : public QDialog {
public:
    explicit TSetupDlgForm(QWidget* parent = nullptr);

    void ShowValues(const TVelModeMapperBase& translation, const TVelModeMapperBase& rotation,
                    const std::array<double, 4>& accelerations);
    void TakeValues(TVelModeMapper& translation, TVelModeMapper& rotation,
                    std::array<double, 4>& accelerations);
    // Applies one velocity edit to its copy; false (with the message shown) when refused.
    bool ApplyEditBox(QLineEdit* edit);
    void barLamdaChange(QSlider* slider);

    // Slider positions and curvatures.
    static double CurvatureOf(int position, int minimum = 0, int maximum = 50);
    static int PositionOf(double lambda, int minimum = 0, int maximum = 50);

    const TVelModeMapperBase& TranslationCopy() const { return m_translation; }
    const TVelModeMapperBase& RotationCopy() const { return m_rotation; }
    QLineEdit* Edit(const char* name) const;
    QSlider* Slider(bool rotation) const { return rotation ? m_barRotation : m_bar; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* edit(const char* name, QWidget* parent);
    TVelModeMapperBase m_translation;
    TVelModeMapperBase m_rotation;
    QSlider* m_bar = nullptr;
    QSlider* m_barRotation = nullptr;
    TCurveBox* m_box = nullptr;
    TCurveBox* m_boxRotation = nullptr;
    std::array<QLineEdit*, 4> m_accelerations{};
};

} // namespace joystick
