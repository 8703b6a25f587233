// The wait window frmWaitRes on screen: a small window with the model's caption and bold label,
// at the model's size and place, shown while the model is visible and gone when it unloads.
// Made once by the program for the process's wait window, owned by the program's main window
// unless the model names a loaded form as its owner.
#pragma once

#include "capture/globals/WaitWindow.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace capture::globalsforms {

class WaitWindowView {
public:
    explicit WaitWindowView(WaitWindow& model, QWidget* owner = nullptr);
    ~WaitWindowView();
    WaitWindowView(const WaitWindowView&) = delete;
    WaitWindowView& operator=(const WaitWindowView&) = delete;

    // The window while the model is loaded, else null.
    QWidget* window() const { return m_window; }

private:
    void follow();
    QWidget* ownerNow() const;

    WaitWindow& m_model;
    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_window;
    QLabel* m_label = nullptr;
    ui::Subscription m_changed;
};

} // namespace capture::globalsforms
