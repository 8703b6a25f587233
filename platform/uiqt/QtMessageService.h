// The message-box service of programs with windows: every question of ui::MessageService is shown
// as a modal Qt message box over the active window, every open-file question as a Qt file dialog.
// A question asked from another thread is shown on the application's thread, and the asking
// thread waits for the answer. Without a QApplication the console service answers.
#pragma once

#include "platform/ui/MessageService.h"

#include <memory>

class QAbstractButton;
class QFileDialog;
class QMessageBox;
class QString;
class QWidget;

namespace ui {

class QtMessageService : public MessageService {
public:
    Answer ask(const Question& question) override;
    std::optional<std::string> chooseOpenFile(const OpenFileQuestion& question) override;
};

// The box that ask shows for a question, not yet shown: caption, text, icon, the buttons in the
// Win32 order and the default button (a default past the last button falls back to the first).
std::unique_ptr<QMessageBox> createMessageBox(const Question& question, QWidget* parent = nullptr);

// The answer of a button of a box made by createMessageBox; for a box closed without a button,
// Cancel when the box has one, else the box's default answer.
Answer answerOf(const Question& question, const QMessageBox& box, QAbstractButton* clicked);

// The dialog that chooseOpenFile shows for a question, not yet shown: caption, the filter's
// entries, the folder and the proposed file name; only an existing file when the question says so.
std::unique_ptr<QFileDialog> createOpenFileDialog(const OpenFileQuestion& question,
                                                  QWidget* parent = nullptr);

// The common dialog's filter "description|pattern|..." as Qt's name filters
// "description (pattern);;...", the patterns of an entry separated by blanks instead of ";".
QString nameFilters(const std::string& filter);

} // namespace ui
