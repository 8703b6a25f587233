/*
 * Gives a PopupMenu a COM interface whose callers reach the items by position. Item getters go
 * through readItem and item setters through writeItem; both look the item up in the menu and
 * convert between the COM type and the item's own. In the other direction, a subscription to
 * OnClick raises Click on the sinks of IPopupMenuEvents.
 */
#include "platform/ui/PopupMenuObject.h"

#include "platform/com/Events.h"
#include "platform/ui/AutomationObject.h"

#include <type_traits>

namespace ui {

namespace {

constexpr const char* menuGone = "The pop-up menu has gone.";

// The menu, the source of IPopupMenuEvents while it lives.
class PopupMenuObject
    : public automation::Object<IPopupMenuObject, PopupMenu>,
      public com::ConnectionPointContainerImpl<PopupMenuObject, IPopupMenuEvents> {
public:
    using Interfaces =
        com::InterfaceList<IPopupMenuObject, ISupportErrorInfo, IConnectionPointContainer>;

    // The handler captures this, so the subscription must not outlive the object; clicks_ holds it
    // as a member for that reason.
    explicit PopupMenuObject(automation::Watched<PopupMenu> menu)
        : Object(menu), clicks_((*menu).OnClick.subscribe([this](int16_t index) {
              raiseKept([&] { return raise<IPopupMenuEvents>().Click(index); });
          })) {}

    HRESULT get_Count(SHORT* pVal) override { return read(pVal, &PopupMenu::Count); }
    HRESULT Show(LONG x, LONG y) override {
        return change([&](PopupMenu& menu) { menu.Show(x, y); });
    }
    HRESULT get_ItemCaption(SHORT Index, BSTR* pVal) override {
        return readItem(Index, pVal, &MenuItem::Caption);
    }
    HRESULT put_ItemCaption(SHORT Index, BSTR newVal) override {
        return writeItem(Index, newVal, &MenuItem::SetCaption);
    }
    HRESULT get_ItemEnabled(SHORT Index, VARIANT_BOOL* pVal) override {
        return readItem(Index, pVal, &MenuItem::Enabled);
    }
    HRESULT put_ItemEnabled(SHORT Index, VARIANT_BOOL newVal) override {
        return EnableItem(Index, newVal);
    }
    HRESULT get_ItemChecked(SHORT Index, VARIANT_BOOL* pVal) override {
        return readItem(Index, pVal, &MenuItem::Checked);
    }
    HRESULT put_ItemChecked(SHORT Index, VARIANT_BOOL newVal) override {
        return writeItem(Index, newVal, &MenuItem::SetChecked);
    }
    HRESULT EnableItem(SHORT Index, VARIANT_BOOL Enabled) override {
        return writeItem(Index, Enabled, &MenuItem::SetEnabled);
    }

private:
    // A property of the item at a position from 0 (error 9 outside the menu).
    template <typename R, typename V>
    HRESULT readItem(SHORT index, R* out, V (MenuItem::*get)() const) const {
        // The lookup runs inside the lambda, so an error thrown by Item arises within answer and
        // not in the COM method itself.
        return answer(out, [&](const PopupMenu& menu) {
            return automation::valueOut<R>((menu.Item(index).*get)());
        });
    }
    template <typename A, typename V>
    HRESULT writeItem(SHORT index, A value, void (MenuItem::*set)(V)) const {
        // decay_t reduces the setter's parameter to a plain value type for valueIn: std::string
        // for SetCaption, bool for SetEnabled and SetChecked.
        return change([&](PopupMenu& menu) {
            (menu.Item(index).*set)(automation::valueIn<std::decay_t<V>>(value));
        });
    }

    Subscription clicks_; // last: it ends before the rest of the object
};

} // namespace

// keptObject works on the menu's private automation_, which is why PopupMenu names this function a
// friend.
com::ComPtr<IPopupMenuObject> toAutomation(PopupMenu& menu) {
    return automation::keptObject<IPopupMenuObject, PopupMenuObject>(menu.automation_, menu,
                                                                     menuGone);
}

} // namespace ui
