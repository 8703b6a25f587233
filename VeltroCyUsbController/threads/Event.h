// The events of the spectrometer server's thread library: an owned event and its manual-reset
// kind, which the thread service and the USB reads wait on. Waits run through the waiting
// thread's owner queue and the process clock.
#pragma once

#include "common/Exception.h"
#include "platform/thread/Event.h"

#include <memory>
#include <string>

// An event that could not be made; the message is its name.
class EventException : public Exception {
public:
    using Exception::Exception;
};

// Owns an event, closed when the object is destroyed. The name only labels it: no event of the
// server is shared with another process.
class Event {
public:
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    virtual ~Event();
    thread::Event& handle() { return *m_handle; }
    const std::string& name() const { return m_name; }

protected:
    Event(bool manualReset, const std::string& name);

private:
    std::string m_name;
    std::unique_ptr<thread::Event> m_handle;
};

// A manual-reset event, not signalled when created.
class ManualEvent : public Event {
public:
    explicit ManualEvent(const std::string& name = {}) : Event(true, name) {}
    virtual void set();
    void reset();
};
