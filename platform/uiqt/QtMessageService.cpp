#include "platform/uiqt/QtMessageService.h"

#include "platform/ui/ConsoleMessageService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QWidget>
#include <vector>

namespace ui {

namespace {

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

Answer showOnThisThread(const Question& question) {
    auto box = createMessageBox(question, QApplication::activeWindow());
    box->exec();
    return answerOf(question, *box, box->clickedButton());
}

std::optional<std::string> chooseOnThisThread(const OpenFileQuestion& question) {
    auto dialog = createOpenFileDialog(question, QApplication::activeWindow());
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return dialog->selectedFiles().front().toStdString();
}

} // namespace

QString nameFilters(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(' ');
        entries << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

std::unique_ptr<QFileDialog> createOpenFileDialog(const OpenFileQuestion& question,
                                                  QWidget* parent) {
    auto dialog = std::make_unique<QFileDialog>(parent, QString::fromStdString(question.caption),
                                                QString::fromStdString(question.initialFolder));
    // The platform's own dialog cannot be driven by the program's tests.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode((question.flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                             : QFileDialog::AnyFile);
    if (!question.filter.empty())
        dialog->setNameFilter(nameFilters(question.filter));
    if (!question.fileName.empty())
        dialog->selectFile(QString::fromStdString(question.fileName));
    return dialog;
}

std::unique_ptr<QMessageBox> createMessageBox(const Question& question, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(QString::fromStdString(question.caption));
    box->setText(QString::fromStdString(question.text));
    box->setIcon(iconOf(question.icon));
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (question.modality != Modality::Application)
        box->setWindowModality(Qt::ApplicationModal);
    box->setWindowFlag(Qt::WindowStaysOnTopHint, question.modality == Modality::System);
    // The buttons keep the Win32 order whatever the platform's button-box layout prefers.
    for (const Answer answer : answersOf(question.buttons)) {
        auto* button = box->addButton(QString::fromUtf8(answerText(answer)),
                                      QMessageBox::ButtonRole::ActionRole);
        button->setProperty("answer", static_cast<int>(answer));
        button->setObjectName(QString::fromUtf8(answerText(answer)));
        if (answer == Answer::Cancel)
            box->setEscapeButton(button);
    }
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
    if (clicked && box.buttons().contains(clicked))
        return static_cast<Answer>(clicked->property("answer").toInt());
    for (const Answer answer : answersOf(question.buttons)) {
        if (answer == Answer::Cancel)
            return Answer::Cancel;
    }
    return defaultAnswer(question);
}

Answer QtMessageService::ask(const Question& question) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        ConsoleMessageService console;
        return console.ask(question);
    }
    if (QThread::currentThread() == app->thread())
        return showOnThisThread(question);
    Answer answer = defaultAnswer(question);
    QMetaObject::invokeMethod(
        app, [&] { answer = showOnThisThread(question); }, Qt::BlockingQueuedConnection);
    return answer;
}

std::optional<std::string> QtMessageService::chooseOpenFile(const OpenFileQuestion& question) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        ConsoleMessageService console;
        return console.chooseOpenFile(question);
    }
    if (QThread::currentThread() == app->thread())
        return chooseOnThisThread(question);
    std::optional<std::string> chosen;
    QMetaObject::invokeMethod(
        app, [&] { chosen = chooseOnThisThread(question); }, Qt::BlockingQueuedConnection);
    return chosen;
}

} // namespace ui
