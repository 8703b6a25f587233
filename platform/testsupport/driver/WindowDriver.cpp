#include "platform/testsupport/driver/WindowDriver.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace testsupport {

namespace {

// The text of a button or menu entry as it reads: without its accelerator marks.
QString plain(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

QString oneLine(QString text) {
    text.replace(QLatin1Char('\r'), QString());
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return text;
}

QString ok(const QString& rest = {}) {
    return QStringLiteral("ok\t") + rest;
}

QString error(const QString& rest) {
    return QStringLiteral("error\t") + rest;
}

QString describe(const QWidget& widget) {
    return QString::fromUtf8(widget.metaObject()->className()) + QLatin1Char(' ') +
           widget.objectName() + QStringLiteral(" \"") + widget.windowTitle() + QLatin1Char('"');
}

// Where a command looks: the modal window when one is up (the operator can reach nothing else),
// else every window shown.
QList<QWidget*> scope() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return {modal};
    QList<QWidget*> shown;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            shown.push_back(window);
    return shown;
}

// The widgets of type W in the scope, the windows themselves first.
template <typename W> QList<W*> widgetsInScope() {
    QList<W*> found;
    for (QWidget* root : scope()) {
        if (auto* self = qobject_cast<W*>(root))
            found.push_back(self);
        found.append(root->findChildren<W*>());
    }
    return found;
}

// Carries the step out from the event loop, after the command has been answered: a step that
// opens a modal window waits there while the test goes on asking.
void later(QObject* target, std::function<void()> step) {
    QTimer::singleShot(0, target, std::move(step));
}

// The item of a tree shown that reads the text, else the first that starts with it.
std::pair<QTreeWidget*, QTreeWidgetItem*> itemOf(const QString& text) {
    for (const Qt::MatchFlags how : {Qt::MatchExactly, Qt::MatchStartsWith})
        for (QTreeWidget* tree : widgetsInScope<QTreeWidget>()) {
            if (!tree->isVisible())
                continue;
            const auto items = tree->findItems(text, how | Qt::MatchRecursive);
            if (!items.isEmpty())
                return {tree, items.front()};
        }
    return {nullptr, nullptr};
}

// A key's name as QTest knows it ("Return", "Escape", "Tab", "Down").
Qt::Key keyOf(const QString& name) {
    static const QList<QPair<QString, Qt::Key>> keys{
        {QStringLiteral("Return"), Qt::Key_Return}, {QStringLiteral("Enter"), Qt::Key_Enter},
        {QStringLiteral("Escape"), Qt::Key_Escape}, {QStringLiteral("Tab"), Qt::Key_Tab},
        {QStringLiteral("Down"), Qt::Key_Down},     {QStringLiteral("Up"), Qt::Key_Up},
        {QStringLiteral("Space"), Qt::Key_Space},   {QStringLiteral("F5"), Qt::Key_F5}};
    for (const auto& [text, key] : keys)
        if (text.compare(name, Qt::CaseInsensitive) == 0)
            return key;
    return Qt::Key_unknown;
}

} // namespace

WindowDriver::WindowDriver(int in, int out)
    : QObject(QCoreApplication::instance()), m_in(in), m_out(out),
      m_notifier(std::make_unique<QSocketNotifier>(in, QSocketNotifier::Read)) {
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readCommands(); });
}

WindowDriver::~WindowDriver() {
    m_notifier.reset();
    ::close(m_in);
    ::close(m_out);
}

void WindowDriver::readCommands() {
    char chunk[4096];
    const ssize_t got = ::read(m_in, chunk, sizeof chunk);
    if (got <= 0) {
        if (got == 0 || errno != EINTR)
            m_notifier->setEnabled(false); // the test has let go
        return;
    }
    m_buffer.append(chunk, got);
    for (qsizetype end = m_buffer.indexOf('\n'); end >= 0; end = m_buffer.indexOf('\n')) {
        const QString line = QString::fromUtf8(m_buffer.left(end));
        m_buffer.remove(0, end + 1);
        answer(carryOut(line));
    }
}

void WindowDriver::answer(const QString& text) {
    const QByteArray bytes = (oneLine(text) + QLatin1Char('\n')).toUtf8();
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(m_out, bytes.constData() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        written += n;
    }
}

QString WindowDriver::carryOut(const QString& line) {
    const QStringList words = line.split(QLatin1Char('\t'));
    const QString& verb = words.front();
    const auto word = [&](qsizetype i) { return i < words.size() ? words[i] : QString(); };
    if (verb == QLatin1String("ping"))
        return ok();
    if (verb == QLatin1String("windows"))
        return windows();
    if (verb == QLatin1String("modal"))
        return modal();
    if (verb == QLatin1String("click"))
        return click(word(1));
    if (verb == QLatin1String("trigger"))
        return trigger(word(1));
    if (verb == QLatin1String("type"))
        return type(word(1), word(2));
    if (verb == QLatin1String("key"))
        return key(word(1), word(2));
    if (verb == QLatin1String("drag"))
        return drag(word(1), words.mid(2));
    if (verb == QLatin1String("item"))
        return pickItem(word(1), word(2) == QLatin1String("twice"));
    if (verb == QLatin1String("buttons"))
        return buttons();
    if (verb == QLatin1String("fields"))
        return fields();
    if (verb == QLatin1String("items"))
        return items();
    if (verb == QLatin1String("tab"))
        return pickTab(word(1));
    if (verb == QLatin1String("entry"))
        return pickEntry(word(1), word(2));
    if (verb == QLatin1String("file"))
        return chooseFile(word(1));
    if (verb == QLatin1String("input"))
        return input(word(1));
    if (verb == QLatin1String("text"))
        return textOf(word(1));
    if (verb == QLatin1String("grab"))
        return grab(word(1));
    if (verb == QLatin1String("close"))
        return closeWindows();
    return error(QStringLiteral("unknown command ") + verb);
}

QString WindowDriver::windows() const {
    QStringList shown;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            shown.push_back(describe(*window));
    return ok(shown.join(QStringLiteral(" | ")));
}

QString WindowDriver::modal() const {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return ok(QStringLiteral("none"));
    QString text;
    if (const auto* box = qobject_cast<QMessageBox*>(modal)) {
        text = box->text();
    } else if (const auto* dialog = qobject_cast<QInputDialog*>(modal)) {
        text = dialog->labelText();
    } else {
        // What the window's text panes show.
        QStringList shown;
        for (const QPlainTextEdit* pane : modal->findChildren<QPlainTextEdit*>())
            shown.push_back(pane->toPlainText());
        for (const QTextEdit* pane : modal->findChildren<QTextEdit*>())
            shown.push_back(pane->toPlainText());
        text = shown.join(QStringLiteral(" / "));
    }
    return ok(QString::fromUtf8(modal->metaObject()->className()) + QLatin1Char('\t') +
              modal->objectName() + QLatin1Char('\t') + modal->windowTitle() + QLatin1Char('\t') +
              text);
}

QString WindowDriver::click(const QString& name) {
    QStringList seen;
    for (QAbstractButton* button : widgetsInScope<QAbstractButton>()) {
        if (!button->isVisible())
            continue;
        seen.push_back(button->objectName() + QLatin1Char('/') + plain(button->text()));
        if (button->objectName() != name && plain(button->text()) != name)
            continue;
        if (!button->isEnabled())
            return error(name + QStringLiteral(" is disabled"));
        later(button, [b = QPointer<QAbstractButton>(button)] {
            if (b)
                b->click();
        });
        return ok();
    }
    return error(QStringLiteral("no button ") + name + QStringLiteral(" among ") +
                 seen.join(QLatin1Char(' ')));
}

QString WindowDriver::trigger(const QString& name) {
    bool disabled = false;
    for (QWidget* widget : QApplication::allWidgets())
        for (QAction* action : widget->actions()) {
            if (action->objectName() != name && plain(action->text()) != name)
                continue;
            if (!action->isEnabled()) {
                disabled = true;
                continue;
            }
            later(action, [a = QPointer<QAction>(action)] {
                if (a)
                    a->trigger();
            });
            return ok();
        }
    return error((disabled ? QStringLiteral("disabled entry ") : QStringLiteral("no entry ")) +
                 name);
}

QString WindowDriver::type(const QString& name, const QString& text) {
    for (QWidget* widget : widgetsInScope<QWidget>()) {
        if (!widget->isVisible() || !widget->isEnabled() ||
            (!name.isEmpty() && widget->objectName() != name))
            continue;
        QWidget* field = widget;
        if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit())
            field = combo->lineEdit();
        if (auto* edit = qobject_cast<QLineEdit*>(field)) {
            edit->setFocus();
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
        } else if (qobject_cast<QTextEdit*>(field) || qobject_cast<QPlainTextEdit*>(field)) {
            field->setFocus();
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Backspace);
        } else {
            continue;
        }
        QTest::keyClicks(field, text);
        return ok();
    }
    return error(QStringLiteral("no field ") + name);
}

QString WindowDriver::key(const QString& name, const QString& keyName) {
    const Qt::Key pressed = keyOf(keyName);
    if (pressed == Qt::Key_unknown)
        return error(QStringLiteral("unknown key ") + keyName);
    QWidget* target = QApplication::focusWidget();
    if (!name.isEmpty()) {
        target = nullptr;
        for (QWidget* widget : widgetsInScope<QWidget>())
            if (widget->objectName() == name && widget->isVisible())
                target = widget;
    }
    if (!target)
        return error(QStringLiteral("no widget for the key ") + name);
    later(target, [t = QPointer<QWidget>(target), pressed] {
        if (t)
            QTest::keyClick(t.data(), pressed);
    });
    return ok();
}

QString WindowDriver::drag(const QString& name, const QStringList& at) {
    QWidget* target = nullptr;
    for (QWidget* widget : widgetsInScope<QWidget>())
        if (widget->objectName() == name && widget->isVisible())
            target = widget;
    if (!target || at.size() != 4)
        return error(QStringLiteral("no widget to drag on ") + name);
    const auto point = [target](double x, double y) {
        return QPoint(int(x * target->width()), int(y * target->height()));
    };
    const QPoint from = point(at[0].toDouble(), at[1].toDouble());
    const QPoint to = point(at[2].toDouble(), at[3].toDouble());
    later(target, [t = QPointer<QWidget>(target), from, to] {
        if (!t)
            return;
        QTest::mousePress(t.data(), Qt::LeftButton, {}, from);
        for (int step = 1; step <= 8 && t; ++step)
            QTest::mouseMove(t.data(), from + (to - from) * step / 8);
        if (t)
            QTest::mouseRelease(t.data(), Qt::LeftButton, {}, to);
    });
    return ok();
}

QString WindowDriver::pickItem(const QString& text, bool twice) {
    if (!itemOf(text).first)
        return error(QStringLiteral("no tree item ") + text);
    // Found again when the click is made: a click before it may have filled the tree anew.
    later(this, [text, twice] {
        auto [tree, item] = itemOf(text);
        if (!item)
            return;
        for (QTreeWidgetItem* above = item->parent(); above; above = above->parent())
            above->setExpanded(true);
        tree->scrollToItem(item);
        QCoreApplication::processEvents(); // the scroll is laid out
        std::tie(tree, item) = itemOf(text);
        if (!item)
            return;
        const QPoint at = tree->visualItemRect(item).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        if (twice)
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    });
    return ok();
}

QString WindowDriver::items() const {
    QStringList texts;
    for (QTreeWidget* tree : widgetsInScope<QTreeWidget>())
        if (tree->isVisible())
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                texts.push_back((*it)->text(0));
    return ok(texts.join(QStringLiteral(" | ")));
}

QString WindowDriver::fields() const {
    QStringList texts;
    for (QLineEdit* edit : widgetsInScope<QLineEdit>())
        if (edit->isVisible())
            texts.push_back(edit->objectName() + QLatin1Char('=') + edit->text());
    return ok(texts.join(QStringLiteral(" | ")));
}

QString WindowDriver::buttons() const {
    QStringList shown;
    for (QAbstractButton* button : widgetsInScope<QAbstractButton>())
        if (button->isVisible())
            shown.push_back(button->objectName() + QLatin1Char('/') + plain(button->text()) +
                            (button->isEnabled() ? QString() : QStringLiteral(" (disabled)")) +
                            (button->isChecked() ? QStringLiteral(" (checked)") : QString()));
    return ok(shown.join(QStringLiteral(" | ")));
}

QString WindowDriver::pickTab(const QString& text) {
    for (QTabBar* bar : widgetsInScope<QTabBar>())
        for (int i = 0; i < bar->count(); ++i)
            if (plain(bar->tabText(i)) == text && bar->isVisible()) {
                bar->setCurrentIndex(i);
                return ok();
            }
    return error(QStringLiteral("no tab ") + text);
}

QString WindowDriver::pickEntry(const QString& name, const QString& text) {
    for (QComboBox* box : widgetsInScope<QComboBox>()) {
        if (box->objectName() != name || !box->isVisible())
            continue;
        const int index = box->findText(text);
        if (index < 0)
            return error(QStringLiteral("no entry ") + text + QStringLiteral(" in ") + name);
        later(box, [b = QPointer<QComboBox>(box), index] {
            if (!b)
                return;
            b->setCurrentIndex(index);
            emit b->activated(index);
        });
        return ok();
    }
    return error(QStringLiteral("no list ") + name);
}

QString WindowDriver::chooseFile(const QString& path) {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog)
        return error(QStringLiteral("no file dialog"));
    const QFileInfo file(path);
    dialog->setDirectory(file.absolutePath());
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(file.fileName());
    else
        dialog->selectFile(path);
    later(dialog, [d = QPointer<QFileDialog>(dialog)] {
        if (d)
            static_cast<QDialog*>(d.data())->accept();
    });
    return ok();
}

QString WindowDriver::input(const QString& text) {
    auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    if (!dialog)
        return error(QStringLiteral("no input box"));
    dialog->setTextValue(text);
    later(dialog, [d = QPointer<QInputDialog>(dialog)] {
        if (d)
            d->accept();
    });
    return ok();
}

QString WindowDriver::textOf(const QString& name) const {
    for (QWidget* widget : widgetsInScope<QWidget>()) {
        if (widget->objectName() != name)
            continue;
        if (const auto* label = qobject_cast<QLabel*>(widget))
            return ok(label->text());
        if (const auto* edit = qobject_cast<QLineEdit*>(widget))
            return ok(edit->text());
        if (const auto* button = qobject_cast<QAbstractButton*>(widget))
            return ok(plain(button->text()));
        if (const auto* box = qobject_cast<QComboBox*>(widget))
            return ok(box->currentText());
        if (const auto* bar = qobject_cast<QStatusBar*>(widget))
            return ok(bar->currentMessage());
        if (const auto* group = qobject_cast<QGroupBox*>(widget))
            return ok(group->title());
        if (const auto* text = qobject_cast<QTextEdit*>(widget))
            return ok(text->toPlainText());
        return ok(widget->windowTitle());
    }
    return error(QStringLiteral("no widget ") + name);
}

QString WindowDriver::grab(const QString& path) const {
    QPixmap picture;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        picture = screen->grabWindow(0);
    if (picture.isNull())
        if (QWidget* window = QApplication::activeWindow())
            picture = window->grab();
    if (picture.isNull() || !picture.save(path))
        return error(QStringLiteral("no picture at ") + path);
    return ok();
}

QString WindowDriver::closeWindows() {
    later(this, [] { QApplication::closeAllWindows(); });
    return ok();
}

namespace {

// The pipes the test handed over; taken out of the environment at once, so that the programs the
// program starts in turn are not driven as well (the library stays loaded in them, idle).
struct Pipes {
    int in = -1;
    int out = -1;
    Pipes() {
        if (const char* named = std::getenv("VELTRO_WINDOW_DRIVER")) {
            if (std::sscanf(named, "%d,%d", &in, &out) != 2)
                in = out = -1;
            for (const int fd : {in, out})
                if (fd >= 0)
                    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        ::unsetenv("VELTRO_WINDOW_DRIVER");
    }
};

Pipes& pipes() {
    static Pipes handedOver;
    return handedOver;
}

[[maybe_unused]] const Pipes& takenAtLoad = pipes();

// Made once the application object has its event loop: the commands are read from there on.
void startDriver() {
    if (pipes().in < 0 || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            if (pipes().in >= 0)
                new WindowDriver(std::exchange(pipes().in, -1), std::exchange(pipes().out, -1));
        },
        Qt::QueuedConnection);
}

Q_COREAPP_STARTUP_FUNCTION(startDriver)

} // namespace

} // namespace testsupport
