#include "platform/ui/MousePointer.h"

#include <atomic>

namespace ui {

namespace {

std::atomic<MousePointer>& currentPointer() {
    static std::atomic<MousePointer> pointer{MousePointer::Default};
    return pointer;
}

} // namespace

MousePointer screenMousePointer() {
    return currentPointer().load();
}

void setScreenMousePointer(MousePointer pointer) {
    currentPointer().store(pointer);
    service()->showMousePointer(pointer);
}

WaitCursor::WaitCursor() : m_previous(screenMousePointer()) {
    setScreenMousePointer(MousePointer::Hourglass);
}

WaitCursor::~WaitCursor() {
    try {
        setScreenMousePointer(m_previous);
    } catch (...) {
        // a service that fails to show the pointer leaves it as it is; a destructor must not throw
    }
}

} // namespace ui
