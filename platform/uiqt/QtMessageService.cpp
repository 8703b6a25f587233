/*
 * Asks the user questions through Qt dialogs and sets the mouse pointer, whichever thread the
 * request comes from. Each request first looks for a QApplication; without one, questions go to
 * the console service and pointer changes are dropped. With one, the work runs on the
 * application's thread, where a dialog is created from the question, executed modally and read
 * back into an answer. The create and read functions are separate from the execution, so a dialog
 * can be built and inspected without being shown. The button that stands for an answer carries it
 * as a property, which links createMessageBox to answerOf.
 */
#include "platform/uiqt/QtMessageService.h"

#include "platform/ui/ConsoleMessageService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QWidget>
#include <vector>

namespace ui {

namespace {

// The order here is the order of the buttons in the box. answerOf also searches this list to learn
// whether a question can be cancelled. The return after the switch covers a value outside the
// enumeration.
std::vector<Answer> answersOf(Buttons buttons) {
    switch (buttons) {
    case Buttons::Ok:
        return {Answer::Ok};
    case Buttons::OkCancel:
        return {Answer::Ok, Answer::Cancel};
    case Buttons::AbortRetryIgnore:
        return {Answer::Abort, Answer::Retry, Answer::Ignore};
    case Buttons::YesNoCancel:
        return {Answer::Yes, Answer::No, Answer::Cancel};
    case Buttons::YesNo:
        return {Answer::Yes, Answer::No};
    case Buttons::RetryCancel:
        return {Answer::Retry, Answer::Cancel};
    }
    return {Answer::Ok};
}

QMessageBox::Icon iconOf(Icon icon) {
    switch (icon) {
    case Icon::Stop:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Exclamation:
        return QMessageBox::Warning;
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// The box must live until answerOf has run, because the clicked button belongs to it.
Answer showOnThisThread(const Question& question) {
    auto box = createMessageBox(question, QApplication::activeWindow());
    box->exec();
    return answerOf(question, *box, box->clickedButton());
}

// A cancelled dialog and an accepted one without a file both count as no choice, so choiceOf is
// reached only with a file selected.
std::optional<FileChoice> chooseOnThisThread(const FileQuestion& question) {
    auto dialog = createFileDialog(question, QApplication::activeWindow());
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return choiceOf(*dialog);
}

std::optional<std::string> inputOnThisThread(const InputQuestion& question) {
    auto dialog = createInputDialog(question, QApplication::activeWindow());
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog->textValue().toStdString();
}

// Takes the parts in pairs of description and patterns: "Text|*.txt;*.log|All|*.*" gives "Text
// (*.txt *.log)" and "All (*.*)". A last description without patterns is dropped, and an empty
// filter gives an empty list because it splits into a single part.
QStringList nameFilterList(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(' ');
        entries << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return entries;
}

// The two diagonals are named differently: NESW rises to the right, which Qt calls the B diagonal,
// and NWSE falls to the right, the F diagonal. Pointers without a case of their own become the
// plain arrow.
Qt::CursorShape shapeOf(MousePointer pointer) {
    switch (pointer) {
    case MousePointer::Cross:
        return Qt::CrossCursor;
    case MousePointer::IBeam:
        return Qt::IBeamCursor;
    case MousePointer::Size:
    case MousePointer::SizeAll:
        return Qt::SizeAllCursor;
    case MousePointer::SizeNESW:
        return Qt::SizeBDiagCursor;
    case MousePointer::SizeNS:
        return Qt::SizeVerCursor;
    case MousePointer::SizeNWSE:
        return Qt::SizeFDiagCursor;
    case MousePointer::SizeWE:
        return Qt::SizeHorCursor;
    case MousePointer::UpArrow:
        return Qt::UpArrowCursor;
    case MousePointer::Hourglass:
        return Qt::WaitCursor;
    case MousePointer::NoDrop:
        return Qt::ForbiddenCursor;
    case MousePointer::ArrowHourglass:
        return Qt::BusyCursor;
    case MousePointer::ArrowQuestion:
        return Qt::WhatsThisCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// The pointer as the application's one override cursor: none for the default pointer.
void showPointerOnThisThread(MousePointer pointer) {
    // Tells whether this function has an override cursor on Qt's stack. It needs no lock, since
    // showMousePointer brings every call to the application's thread.
    static bool overriding = false;
    if (pointer == MousePointer::Default) {
        // The flag is tested and cleared in one step, so a second request for the default pointer
        // does not pop a cursor that someone else has set.
        if (std::exchange(overriding, false))
            QApplication::restoreOverrideCursor();
        return;
    }
    const QCursor cursor(shapeOf(pointer));
    // Qt keeps override cursors on a stack. Changing the top one instead of pushing another keeps
    // this function's share at one, so that a single restore undoes any number of pointer changes.
    if (overriding)
        QApplication::changeOverrideCursor(cursor);
    else
        QApplication::setOverrideCursor(cursor);
    overriding = true;
}

QApplication* application() {
    // The cast gives null both when there is no application object and when it is a
    // QCoreApplication, which cannot show widgets.
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

// Runs a question on the application's thread and waits for its answer.
template <typename R, typename F> R onApplicationThread(QApplication& app, F&& show) {
    // A blocking queued call to the current thread would wait for itself for ever, so the question
    // is shown directly.
    if (QThread::currentThread() == app.thread())
        return show();
    // The lambda may capture by reference because this frame stays blocked until it has run. The
    // wait ends only if the application's thread processes its events. R needs a default
    // constructor for the value that is then overwritten.
    R answer{};
    QMetaObject::invokeMethod(
        &app, [&] { answer = show(); }, Qt::BlockingQueuedConnection);
    return answer;
}

} // namespace

QString nameFilters(const std::string& filter) {
    return nameFilterList(filter).join(QStringLiteral(";;"));
}

std::unique_ptr<QFileDialog> createFileDialog(const FileQuestion& question, QWidget* parent) {
    auto dialog = std::make_unique<QFileDialog>(parent, QString::fromStdString(question.caption),
                                                QString::fromStdString(question.initialFolder));
    // The platform's own dialog cannot be driven by the program's tests.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    const bool save = question.kind == FileDialogKind::Save;
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // The flag counts only for opening; a save dialog has to accept names that do not exist yet.
    dialog->setFileMode(!save && (question.flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                                      : QFileDialog::AnyFile);
    // Qt's option turns the question off while the flag turns it on, hence the negation.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !(question.flags & OFN_OVERWRITEPROMPT));
    const QStringList filters = nameFilterList(question.filter);
    if (!filters.isEmpty()) {
        dialog->setNameFilters(filters);
        // The question counts its filters from 1: with three entries, 2 selects filters[1], while
        // 0 or 5 falls back to the first entry.
        const qsizetype index = question.filterIndex - 1;
        dialog->selectNameFilter(filters[index >= 0 && index < filters.size() ? index : 0]);
    }
    QString suffix = QString::fromStdString(question.defaultExt);
    // The extension is accepted with or without its dot: ".txt" and "txt" both give the suffix
    // "txt".
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    dialog->setDefaultSuffix(suffix);
    const QString name = QString::fromStdString(question.fileName);
    // This has to follow the filter setup above, because setNameFilter replaces the whole list.
    if (name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'))) {
        // A file name with wildcards lists the files it matches, as the common dialog has it.
        dialog->setNameFilter(name);
    } else if (!name.isEmpty()) {
        dialog->selectFile(name);
    }
    return dialog;
}

// Qt reports the chosen filter as text, so its position is looked up in the dialog's list and
// counted from 1, as in the question: the third entry gives 3. A text that is not in the list
// gives 1.
FileChoice choiceOf(const QFileDialog& dialog) {
    const QStringList files = dialog.selectedFiles();
    const qsizetype filter = dialog.nameFilters().indexOf(dialog.selectedNameFilter());
    return {files.isEmpty() ? std::string() : files.front().toStdString(),
            filter < 0 ? 1 : int(filter) + 1};
}

std::unique_ptr<QInputDialog> createInputDialog(const InputQuestion& question, QWidget* parent) {
    auto dialog = std::make_unique<QInputDialog>(parent);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setWindowTitle(question.title.empty() ? QCoreApplication::applicationName()
                                                  : QString::fromStdString(question.title));
    dialog->setLabelText(QString::fromStdString(question.prompt));
    dialog->setTextValue(QString::fromStdString(question.defaultText));
    return dialog;
}

// Each button stores its Answer in the "answer" property. answerOf and the search for the default
// button below rely on that property and not on the button's text or position.
std::unique_ptr<QMessageBox> createMessageBox(const Question& question, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(QString::fromStdString(question.caption));
    box->setText(QString::fromStdString(question.text));
    box->setIcon(iconOf(question.icon));
    // With a parent the box blocks just that window and its ancestors; without one there is no
    // window to attach to, so it blocks the whole application. A modality other than Application
    // widens the block to all windows in either case.
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (question.modality != Modality::Application)
        box->setWindowModality(Qt::ApplicationModal);
    box->setWindowFlag(Qt::WindowStaysOnTopHint, question.modality == Modality::System);
    // The buttons keep the Win32 order whatever the platform's button-box layout prefers.
    for (const Answer answer : answersOf(question.buttons)) {
        // All buttons get the same role, which leaves the layout no role to sort them by. It also
        // leaves Qt no role from which to find the button for Escape, so Cancel is named
        // explicitly below.
        auto* button = box->addButton(QString::fromUtf8(answerText(answer)),
                                      QMessageBox::ButtonRole::ActionRole);
        button->setProperty("answer", static_cast<int>(answer));
        button->setObjectName(QString::fromUtf8(answerText(answer)));
        if (answer == Answer::Cancel)
            box->setEscapeButton(button);
    }
    // A lone Ok button also answers Escape and the closing of the box. A box such as Yes/No gets
    // no escape button here.
    if (question.buttons == Buttons::Ok)
        box->setEscapeButton(box->buttons().front());
    const Answer byDefault = defaultAnswer(question);
    for (auto* button : box->buttons()) {
        if (button->property("answer").toInt() == static_cast<int>(byDefault))
            box->setDefaultButton(qobject_cast<QPushButton*>(button));
    }
    return box;
}

Answer answerOf(const Question& question, const QMessageBox& box, QAbstractButton* clicked) {
    // A null pointer or a button of another box is not trusted to carry an answer and falls
    // through to the answers for a closed box.
    if (clicked && box.buttons().contains(clicked))
        return static_cast<Answer>(clicked->property("answer").toInt());
    // A closed Retry/Cancel box gives Cancel; a Yes/No box has no such answer and gives its
    // default.
    for (const Answer answer : answersOf(question.buttons)) {
        if (answer == Answer::Cancel)
            return Answer::Cancel;
    }
    return defaultAnswer(question);
}

Answer QtMessageService::ask(const Question& question) {
    QApplication* app = application();
    if (!app)
        return ConsoleMessageService().ask(question);
    // The lambda also looks up the active window, so that widget access happens on the
    // application's thread too.
    return onApplicationThread<Answer>(*app, [&] { return showOnThisThread(question); });
}

std::optional<FileChoice> QtMessageService::chooseFile(const FileQuestion& question) {
    QApplication* app = application();
    if (!app)
        return ConsoleMessageService().chooseFile(question);
    return onApplicationThread<std::optional<FileChoice>>(
        *app, [&] { return chooseOnThisThread(question); });
}

std::optional<std::string> QtMessageService::inputBox(const InputQuestion& question) {
    QApplication* app = application();
    if (!app)
        return ConsoleMessageService().inputBox(question);
    return onApplicationThread<std::optional<std::string>>(
        *app, [&] { return inputOnThisThread(question); });
}

void QtMessageService::showMousePointer(MousePointer pointer) {
    QApplication* app = application();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread())
        showPointerOnThisThread(pointer);
    else
        QMetaObject::invokeMethod(
            app, [pointer] { showPointerOnThisThread(pointer); }, Qt::QueuedConnection);
}

} // namespace ui
