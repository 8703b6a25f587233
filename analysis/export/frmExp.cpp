/*
 * Runs the export command behind a window that shows one status line. Parameters gives the command
 * an adapter, FormWindows, through which it opens the two dialogs as modal children of the window
 * and puts its status text into the label. The adapter holds just a reference to the window, so it
 * can live on the stack of that one call.
 */
#include "analysis/export/frmExp.h"

#include "analysis/export/ExportCommand.h"
#include "analysis/export/frmInstrumentInfo.h"
#include "analysis/export/frmSourceInfo.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// The command's dialogs as modal forms over frmExp.
class FormWindows : public exportcmd::ExportWindows {
public:
    explicit FormWindows(frmExp& owner) : m_owner(owner) {}

    void showInstrumentInfo(exportcmd::InstrumentInfoModel& model) override {
        frmInstrumentInfo form(model, &m_owner);
        forms::showModal(form, &m_owner);
    }
    void showSourceInfo(exportcmd::SourceInfoModel& model) override {
        frmSourceInfo form(model, &m_owner);
        forms::showModal(form, &m_owner);
    }
    void showStatus(const std::string& text) override {
        m_owner.lblMessage().setText(QString::fromStdString(text));
        // Painted at once, because Parameters is still running and the event loop, which would
        // otherwise repaint the label, gets no turn.
        m_owner.lblMessage().repaint();
    }

private:
    frmExp& m_owner;
};

} // namespace

frmExp::frmExp(QWidget* parent) : Form("frmExp", parent) {
    setWindowTitle(QStringLiteral("Export"));
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("lblMessage"));
    m_message->setMinimumWidth(m_message->fontMetrics().averageCharWidth() * 40);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_message);
}

void frmExp::Parameters(IEDoc* doc, const std::string& project, const std::string& experiment,
                        const std::string& description) {
    FormWindows windows(*this);
    exportcmd::ExportCommand command(windows);
    command.Parameters(doc, project, experiment, description);
    unload();
}
