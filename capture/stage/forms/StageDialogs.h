// The stage's small windows: the limit notice frmMotorLimit and the dialogs frmSetUpMotors,
// frmTiltSetup, frmTableName and frmAvoidTruble1 over their rules (StageWindows.h,
// TiltSetupForm.h). Each shows its form's state and forwards its buttons; a dialog hides itself
// when its form has answered.
#pragma once

#include "capture/stage/StageWindows.h"
#include "capture/stage/TiltSetupForm.h"
#include "platform/forms/Form.h"

#include <QDialog>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace capture::stageforms {

class frmMotorLimit : public forms::Form<QDialog> {
public:
    explicit frmMotorLimit(QWidget* owner = nullptr);
    void show(const std::string& text, bool removeButton);
    QString text() const;
    bool removeButtonShown() const;

private:
    QLabel* m_label;
    QPushButton* m_remove;
};

class frmSetUpMotors : public forms::Form<QDialog> {
public:
    frmSetUpMotors(capture::stage::SetUpMotorsForm& form, QWidget* owner = nullptr);

protected:
    bool QueryUnload(forms::UnloadMode mode) override;

private:
    capture::stage::SetUpMotorsForm& m_form;
};

class frmTiltSetup : public forms::Form<QDialog> {
public:
    explicit frmTiltSetup(QWidget* owner = nullptr);
    ~frmTiltSetup() override;

protected:
    bool QueryUnload(forms::UnloadMode mode) override;

private:
    void refresh();
    capture::stage::TiltSetupForm* form() const { return capture::stage::TiltSetupForm::loaded(); }

    QRadioButton *m_left, *m_right, *m_normal, *m_surface;
    ui::Subscription m_changed, m_unloaded;
};

class frmTableName : public forms::Form<QDialog> {
public:
    frmTableName(capture::stage::TableNameForm& form, QWidget* owner = nullptr);

protected:
    bool QueryUnload(forms::UnloadMode mode) override;

private:
    capture::stage::TableNameForm& m_form;
    QLineEdit* m_box;
};

class frmAvoidTruble1 : public forms::Form<QDialog> {
public:
    frmAvoidTruble1(capture::stage::MoveWarningForm& form, QWidget* owner = nullptr);

protected:
    bool QueryUnload(forms::UnloadMode mode) override;

private:
    capture::stage::MoveWarningForm& m_form;
    QCheckBox* m_dontShow;
};

} // namespace capture::stageforms
