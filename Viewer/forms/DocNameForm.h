// The "Enter Document Name" window (frmDocName): the name and the description of a new document.
// GetDocName shows it modeless and waits, the host's other windows working meanwhile, until OK
// or Cancel is pressed; every other way of closing it is refused while it waits. The view's
// NewDoc reaches it through the document name dialog (Viewer/store/DocumentNameDialog.h) that
// installDocumentNameDialog sets: one window of the process, unloaded after each call.
#pragma once

#include "platform/forms/Form.h"

#include <QDialog>
#include <string>

class QEventLoop;
class QLineEdit;
class QPlainTextEdit;

namespace viewerforms {

class frmDocName : public forms::Form<QDialog> {
public:
    explicit frmDocName(QWidget* parent = nullptr);

    // Puts the proposals that are not empty into the boxes, shows the window owned by ownr and
    // waits for OK or Cancel; Dname and DDesc then receive the boxes' texts. True unless Cancel.
    // The window is unloaded before the call returns.
    bool GetDocName(std::string& Dname, std::string& DDesc, QWidget* ownr);

    // The buttons.
    void OK();
    void Cancel();

protected:
    // Refused, with its message, until OK or Cancel was pressed.
    bool QueryUnload(forms::UnloadMode mode) override;
    // Neither Enter nor Escape is bound to a button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildLayout();
    void finish(bool cancelled);
    void centreOn(const QWidget* ownr);

    bool m_finished = false;
    bool m_cancelled = false;
    QEventLoop* m_wait = nullptr; // while GetDocName waits
    QLineEdit* m_name = nullptr;  // owned by the window
    QPlainTextEdit* m_description = nullptr;
};

// Installs the window behind the document name dialog of the view. The dialog runs on the
// application's user-interface thread only.
void installDocumentNameDialog();

} // namespace viewerforms
