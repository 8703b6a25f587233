#include "VeltroCyUsbController/threads/Event.h"

#include <new>

Event::Event(bool manualReset, const std::string& name) : m_name(name) {
    try {
        m_handle = std::make_unique<thread::Event>(manualReset, false);
    } catch (const std::bad_alloc&) {
        throw EventException(name);
    }
}

Event::~Event() = default;

void ManualEvent::set() {
    handle().set();
}

void ManualEvent::reset() {
    handle().reset();
}
