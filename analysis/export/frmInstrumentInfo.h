// frmInstrumentInfo ("Instrument Information "): asks once for the institution that owns the
// instrument and its make and model, the identifiers of the VAMAS header. Shown modally by the
// export command over its InstrumentInfoModel; Next closes it, Cancel (also Escape) cancels.
#pragma once

#include "analysis/export/ExportDialogs.h"
#include "platform/forms/Form.h"

#include <QDialog>

class QLineEdit;

class frmInstrumentInfo : public forms::Form<QDialog> {
public:
    explicit frmInstrumentInfo(exportcmd::InstrumentInfoModel& model, QWidget* parent = nullptr);

    QLineEdit& txtInstitution() { return *m_institution; }
    QLineEdit& txtModel() { return *m_model; }

    void cmdCancel_Click();
    void cmdNext_Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildLayout();

    exportcmd::InstrumentInfoModel& m_rules;
    QLineEdit* m_institution = nullptr; // owned by the window
    QLineEdit* m_model = nullptr;
};
