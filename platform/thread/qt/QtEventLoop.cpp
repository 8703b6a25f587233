#include "platform/thread/qt/QtEventLoop.h"

#include "platform/trace/Trace.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <exception>

namespace thread::qt {

namespace {

const QEvent::Type wakeEvent = QEvent::Type(QEvent::registerEventType());

} // namespace

// Lives on the joined thread and pumps its queue when the wake-up event reaches it. An exception
// of a queued call cannot pass through Qt's loop; it is written to the debugger output.
class EventLoopJoin::Receiver : public QObject {
public:
    explicit Receiver(std::shared_ptr<OwnerQueue> queue) : m_queue(std::move(queue)) {}

    bool event(QEvent* e) override {
        if (e->type() != wakeEvent)
            return QObject::event(e);
        for (;;) { // the calls behind a failed one run too
            try {
                m_queue->pump();
                return true;
            } catch (const std::exception& error) {
                trace::write(std::string("Owner queue call failed in the event loop: ") +
                             error.what());
            } catch (...) {
                trace::write("Owner queue call failed in the event loop");
            }
        }
    }

private:
    std::shared_ptr<OwnerQueue> m_queue;
};

EventLoopJoin::EventLoopJoin()
    : m_queue(OwnerQueue::current()), m_receiver(std::make_unique<Receiver>(m_queue)) {
    Receiver* receiver = m_receiver.get();
    m_queue->setWaker([receiver] { QCoreApplication::postEvent(receiver, new QEvent(wakeEvent)); });
    m_queue->setPump([queue = m_queue.get()] {
        QCoreApplication::processEvents();
        return queue->pump();
    });
}

EventLoopJoin::~EventLoopJoin() {
    m_queue->setWaker(nullptr);
    m_queue->setPump(nullptr);
    // Wake-up events still posted to the receiver are dropped with it.
}

} // namespace thread::qt
