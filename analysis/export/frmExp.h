// The export window frmExp, the driver of the export command (mnuExport): the caller loads it,
// shows it without waiting and calls Parameters, which runs the whole command (the instrument
// and source dialogs, the save dialog and the chosen export) and closes the form at its end.
//
//   frmExp& form = forms::load<frmExp>();
//   forms::showModeless(form);
//   form.Parameters(view.cdoc, panel.ProjectName, panel.Expname, panel.ExpDesc);
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "platform/forms/Form.h"

#include <QDialog>
#include <string>

class QLabel;

class frmExp : public forms::Form<QDialog> {
public:
    explicit frmExp(QWidget* parent = nullptr);

    // Runs the export of the document (null: the viewer holds none) with the project name,
    // experiment name and description of the document panel; returns when the command is over,
    // the form closed.
    void Parameters(IEDoc* doc, const std::string& project, const std::string& experiment,
                    const std::string& description);

    // The one-line message label (lblMessage).
    QLabel& lblMessage() { return *m_message; }

private:
    QLabel* m_message;
};
