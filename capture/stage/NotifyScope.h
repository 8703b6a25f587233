// A scope of a window's rules that tells the window once about every change made inside it: the
// event fires when the outermost of nested scopes ends (a public member calling another fires
// once).
#pragma once

#include "platform/ui/Event.h"

namespace capture::stage {

class NotifyScope {
public:
    NotifyScope(int& depth, const ui::Event<>& changed) : m_depth(depth), m_changed(changed) {
        ++m_depth;
    }
    NotifyScope(const NotifyScope&) = delete;
    NotifyScope& operator=(const NotifyScope&) = delete;
    ~NotifyScope() {
        if (--m_depth == 0)
            m_changed.fire();
    }

private:
    int& m_depth;
    const ui::Event<>& m_changed;
};

} // namespace capture::stage
