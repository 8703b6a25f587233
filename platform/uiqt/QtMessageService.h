// The message-box service of programs with windows: every question of ui::MessageService is shown
// as a modal Qt message box over the active window. A question asked from another thread is shown
// on the application's thread, and the asking thread waits for the answer. Without a
// QApplication the console service answers.
#pragma once

#include "platform/ui/MessageService.h"

#include <memory>

class QAbstractButton;
class QMessageBox;
class QWidget;

namespace ui {

class QtMessageService : public MessageService {
public:
    Answer ask(const Question& question) override;
};

// The box that ask shows for a question, not yet shown: caption, text, icon, the buttons in the
// Win32 order and the default button (a default past the last button falls back to the first).
std::unique_ptr<QMessageBox> createMessageBox(const Question& question, QWidget* parent = nullptr);

// The answer of a button of a box made by createMessageBox; for a box closed without a button,
// Cancel when the box has one, else the box's default answer.
Answer answerOf(const Question& question, const QMessageBox& box, QAbstractButton* clicked);

} // namespace ui
