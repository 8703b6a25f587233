#include "capture/globals/WaitWindow.h"

namespace capture {

void WaitWindow::Load() {
    if (Loaded())
        return;
    reset();
    m_mark.loaded();
    Changed.fire();
}

void WaitWindow::Show(const std::string& owner) {
    Load();
    m_owner = owner;
    m_visible = true;
    Changed.fire();
}

void WaitWindow::Unload() {
    if (!Loaded())
        return;
    m_mark.unloaded();
    reset();
    Changed.fire();
}

void WaitWindow::reset() {
    m_visible = false;
    m_owner.clear();
    m_label = DefaultLabel;
    m_left = m_top = DefaultPlace;
    m_width = DefaultWidth;
    m_height = DefaultHeight;
}

void WaitWindow::SetLabel(const std::string& text) {
    Load();
    m_label = text;
    Changed.fire();
}

void WaitWindow::Move(int32_t left, int32_t top, int32_t width, int32_t height) {
    Load();
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    Changed.fire();
}

WaitWindow& frmWaitRes() {
    static WaitWindow window;
    return window;
}

} // namespace capture
