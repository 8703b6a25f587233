// Answers the modal window that the next call opens: the window's loop polls for it, and once it
// is up, answer gets it.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>

namespace testsupport {

class ModalAnswer {
public:
    explicit ModalAnswer(std::function<void(QWidget&)> answer) : m_answer(std::move(answer)) {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                m_poll.stop();
                answered = true;
                m_answer(*modal);
            }
        });
        m_poll.start(5);
    }
    bool answered = false;

private:
    std::function<void(QWidget&)> m_answer;
    QTimer m_poll;
};

} // namespace testsupport
