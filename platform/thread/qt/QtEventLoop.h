// Joins a thread's owner queue to its Qt event loop: calls sent or posted to the thread wake the
// loop (one posted event per batch), so a Qt program runs them while its loop runs or while it
// waits in processEvents, modal dialogs included; the thread's processMessages runs the loop's
// pending events. The layer's own core knows nothing of Qt; a program makes one join on each
// thread that runs a Qt event loop, after its QCoreApplication exists.
#pragma once

#include "platform/thread/OwnerQueue.h"

#include <memory>

namespace thread::qt {

class EventLoopJoin {
public:
    // Joins the calling thread's queue for the lifetime of the object.
    EventLoopJoin();
    EventLoopJoin(const EventLoopJoin&) = delete;
    EventLoopJoin& operator=(const EventLoopJoin&) = delete;
    ~EventLoopJoin();

private:
    class Receiver;
    std::shared_ptr<OwnerQueue> m_queue;
    std::unique_ptr<Receiver> m_receiver;
};

} // namespace thread::qt
