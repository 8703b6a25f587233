// What the five pane controls share: the editor library's lock count, the widgets built from the
// pane's table of places, the resize rule, Visible and the answer to being hidden, the getters'
// boundary, and raising the pane's events from the rules (a failing handler is reported as an
// untrapped error, as a handler of a raised event fails in its own code).
#pragma once

#include "dbeditor/ServerObject.h"
#include "dbeditor/interfaces/MdbEditor.h"
#include "dbeditor/panes/PaneRules.h"
#include "dbeditor/panes/PaneWidgets.h"
#include "platform/com/Bstr.h"
#include "platform/com/ByRefArguments.h"
#include "platform/forms/Control.h"
#include "platform/forms/ErrorReport.h"

#include <cstdint>
#include <span>
#include <string>

namespace panes {

template <typename Self, typename I, const com::CoclassInfo& Coclass, typename Events>
class PaneControl : public forms::Control<Self, I, Coclass, Events> {
public:
    static com::ModuleLock& moduleLock() { return dbeditor::mirlMdbEditorLock(); }

    // The pane's widgets, for tests.
    PaneWidgets& widgets() { return m_widgets; }

protected:
    explicit PaneControl(std::span<const ControlPlace> places)
        : m_widgets(this->widget(), places) {}

    // After the rules exist: the pane's designed size, and its hiding passed to the rules.
    void start(PaneRules& rules) {
        m_widgets.whenTyped(
            [&rules](std::string_view box, const std::string& text) { rules.typed(box, text); });
        m_widgets.whenHidden([this, &rules] {
            if (!m_closing) // a window closing with its panes asks nothing
                rules.hiddenByContainer();
        });
        forms::setBoundsTwips(this->widget(), PaneWidgets::paneBounds);
    }

    void Resize() override { m_widgets.fitFrame(); }
    void Terminate() override { m_closing = true; }

    HRESULT putVisible(PaneRules& rules, VARIANT_BOOL visible) {
        return this->guarded([&] {
            rules.setVisible(visible != VARIANT_FALSE);
            return S_OK;
        });
    }

    // Getters: the value into the out-parameter, E_POINTER for none.
    template <typename F> HRESULT getText(BSTR* pVal, F&& value) {
        return this->guarded([&] {
            if (!pVal)
                return E_POINTER;
            *pVal = com::Bstr(value()).detach();
            return S_OK;
        });
    }
    template <typename T, typename F> HRESULT getValue(T* pVal, F&& value) {
        return this->guarded([&] {
            if (!pVal)
                return E_POINTER;
            *pVal = T(value());
            return S_OK;
        });
    }
    template <typename F> HRESULT getBool(VARIANT_BOOL* pVal, F&& value) {
        return getValue(pVal, [&] { return toVariantBool(value()); });
    }
    template <typename T, typename F> HRESULT getObject(T** pVal, F&& value) {
        return this->guarded([&] {
            if (!pVal)
                return E_POINTER;
            *pVal = com::ComPtr<T>(value()).detach();
            return S_OK;
        });
    }

    // Raises an event through the pane's raiser.
    template <typename F> void raiseEvent(F&& call) {
        forms::reportUntrapped(call(this->template raise<Events>()));
    }

private:
    PaneWidgets m_widgets;
    bool m_closing = false;
};

// The text behind a by-reference argument; empty for none.
inline std::string textArg(const BSTR* value) {
    return value ? com::toUtf8(*value) : std::string();
}
using com::TextArgument;

template <typename I> I* objectArg(I** value) {
    return value ? *value : nullptr;
}

} // namespace panes
