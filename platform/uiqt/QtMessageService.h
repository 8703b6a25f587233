// The message-box service of programs with windows: every question of ui::MessageService is shown
// as a modal Qt message box over the active window, every file question as a Qt file dialog, every
// input box as a Qt input dialog, and the screen's mouse pointer as the application's override
// cursor. A question asked from another thread is shown on the application's thread, and the
// asking thread waits for the answer (a pointer is shown without waiting). Without a QApplication
// the console service answers.
#pragma once

#include "platform/ui/MessageService.h"

#include <memory>

class QAbstractButton;
class QFileDialog;
class QInputDialog;
class QMessageBox;
class QString;
class QWidget;

namespace ui {

class QtMessageService : public MessageService {
public:
    Answer ask(const Question& question) override;
    std::optional<FileChoice> chooseFile(const FileQuestion& question) override;
    std::optional<std::string> inputBox(const InputQuestion& question) override;
    void showMousePointer(MousePointer pointer) override;
};

// The box that ask shows for a question, not yet shown: caption, text, icon, the buttons in the
// Win32 order and the default button (a default past the last button falls back to the first).
std::unique_ptr<QMessageBox> createMessageBox(const Question& question, QWidget* parent = nullptr);

// The answer of a button of a box made by createMessageBox; for a box closed without a button,
// Cancel when the box has one, else the box's default answer.
Answer answerOf(const Question& question, const QMessageBox& box, QAbstractButton* clicked);

// The dialog that chooseFile shows for a question, not yet shown: open or save, caption, the
// filter's entries with the question's entry selected, the folder, the proposed file name and the
// default extension; an open dialog takes only an existing file when the question says so, a save
// dialog asks before replacing a file only when the question says so.
std::unique_ptr<QFileDialog> createFileDialog(const FileQuestion& question,
                                              QWidget* parent = nullptr);
// The choice of an accepted dialog made by createFileDialog: the first file selected and the
// filter entry (from 1) selected last.
FileChoice choiceOf(const QFileDialog& dialog);

// The common dialog's filter "description|pattern|..." as Qt's name filters
// "description (pattern);;...", the patterns of an entry separated by blanks instead of ";".
QString nameFilters(const std::string& filter);

// The input dialog that inputBox shows, not yet shown: the title (the application's name when the
// question has none), the prompt and the proposed text.
std::unique_ptr<QInputDialog> createInputDialog(const InputQuestion& question,
                                                QWidget* parent = nullptr);

} // namespace ui
