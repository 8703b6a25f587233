// The window driver of the tests that run a shipped program as a child process: a library the
// test preloads into the program (LD_PRELOAD), which, once the program has made its application
// object, takes commands from the test through two inherited pipes (VELTRO_WINDOW_DRIVER="<in>,
// <out>") and does what an operator does with the program's windows: clicks a button or a menu
// entry, types into a field, drags the mouse across a widget (its points as fractions of the
// widget's size), picks a tree item (by its text, else by the start of it), answers a message
// box, a file dialog or an input box, reads what a window shows, and closes the windows. The
// program itself is the one shipped; nothing of it is replaced.
//
// A command is one line of words separated by tabs; its answer one line, "ok" or "error", a tab
// and the rest (new lines in it written as "\n"). A command that may open a modal window (a click,
// a menu entry, an answer) is carried out after its answer, from the program's own event loop, so
// that the test can go on asking while the modal window waits.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QSocketNotifier;
class QWidget;

namespace testsupport {

class WindowDriver : public QObject {
public:
    WindowDriver(int in, int out);
    ~WindowDriver() override;

    // The answer to one command line.
    QString carryOut(const QString& line);

private:
    void readCommands();
    void answer(const QString& text);

    QString windows() const;
    QString modal() const;
    QString click(const QString& name);
    QString trigger(const QString& name);
    QString type(const QString& name, const QString& text);
    QString key(const QString& name, const QString& keyName);
    QString drag(const QString& name, const QStringList& at);
    QString pickItem(const QString& text, bool twice);
    QString items() const;
    QString fields() const;
    QString buttons() const;
    QString pickTab(const QString& text);
    QString pickEntry(const QString& name, const QString& text);
    QString chooseFile(const QString& path);
    QString input(const QString& text);
    QString textOf(const QString& name) const;
    QString grab(const QString& path) const;
    QString closeWindows();

    int m_in;
    int m_out;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QByteArray m_buffer;
};

} // namespace testsupport
