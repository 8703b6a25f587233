// frmSourceInfo ("Review Source Information - EXPORTER"): shows the project, experiment and
// description of the export, lets the user edit the latter two and choose all regions or only
// the visible ones, and takes the format from its buttons. Shown modally by the export command
// over its SourceInfoModel; every button hides it, its close button counts as Cancel.
#pragma once

#include "analysis/export/ExportDialogs.h"
#include "platform/forms/Form.h"

#include <QDialog>

class QLineEdit;
class QRadioButton;

class frmSourceInfo : public forms::Form<QDialog> {
public:
    explicit frmSourceInfo(exportcmd::SourceInfoModel& model, QWidget* parent = nullptr);

    QLineEdit& txtSourcePrj() { return *m_project; }
    QLineEdit& txtSourceExp() { return *m_experiment; }
    QLineEdit& txtSourceDesc() { return *m_description; }
    // optRegAll(0) "All regions" and optRegAll(1) "Only visible regions".
    QRadioButton& optRegAll(int index) { return index == 0 ? *m_all : *m_visibleOnly; }

private:
    void buildLayout();
    QWidget* sourceFrame();
    QWidget* regionFrame();
    QWidget* formatFrame();
    // A format button: sets the result and hides the form.
    void choose(void (exportcmd::SourceInfoModel::*button)());

    exportcmd::SourceInfoModel& m_rules;
    QLineEdit* m_project = nullptr; // owned by the window
    QLineEdit* m_experiment = nullptr;
    QLineEdit* m_description = nullptr;
    QRadioButton* m_all = nullptr;
    QRadioButton* m_visibleOnly = nullptr;
};
