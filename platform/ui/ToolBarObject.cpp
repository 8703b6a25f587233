/*
 * Puts COM objects over the bar, its bands and its tools. A call goes through the helpers of
 * automation::Object, which are handed the getter, setter or lambda to run on the wrapped ui
 * object. Events go the other way: ToolBarObject subscribes to the bar's events when it is built
 * and raises them at its sinks, wrapping the tool concerned in a ToolObject.
 */
#include "platform/ui/ToolBarObject.h"

#include "platform/com/Events.h"
#include "platform/ui/AutomationObject.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <cstddef>
#include <vector>

namespace ui {

namespace {

using automation::textIn;

constexpr const char* barGone = "The tool bar has gone.";

// A band by name, or by position from 0 for a number.
Band& bandOf(const ToolBar& bar, const VARIANT& index) {
    // A string passed by reference has VT_BYREF in its vt and would miss the VT_BSTR test below
    // without this step.
    const VARIANT& v = com::disp::deref(index);
    // A string is taken as a name even when it holds digits: "1" looks for a band named 1, not for
    // the second band.
    if (v.vt == VT_BSTR)
        return bar.Bands(vb::CStr(v));
    // Null, objects and arrays are refused before the conversion to a number. VT_ARRAY is a flag
    // combined with the element type, so it is tested as a bit.
    if (v.vt == VT_NULL || v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN || (v.vt & VT_ARRAY))
        throw vb::Error(vb::errTypeMismatch);
    const int32_t position = vb::CLng(v);
    // Tested while still signed, since the cast would turn -1 into a very large index.
    if (position < 0)
        throw vb::Error(vb::errSubscriptOutOfRange);
    return bar.BandAt(static_cast<std::size_t>(position));
}

// Writes use the same setters as C++ code, so a changed caption or state reaches toolChanged, and
// put_Text raises no TextChange. SetTag only stores its value.
class ToolObject : public automation::Object<IToolObject, Tool> {
public:
    using Object::Object;

    HRESULT get_Name(BSTR* pVal) override { return read(pVal, &Tool::Name); }
    HRESULT get_Caption(BSTR* pVal) override { return read(pVal, &Tool::Caption); }
    HRESULT put_Caption(BSTR newVal) override { return write(newVal, &Tool::SetCaption); }
    HRESULT get_Hint(BSTR* pVal) override { return read(pVal, &Tool::Hint); }
    HRESULT put_Hint(BSTR newVal) override { return write(newVal, &Tool::SetHint); }
    HRESULT get_Text(BSTR* pVal) override { return read(pVal, &Tool::Text); }
    HRESULT put_Text(BSTR newVal) override { return write(newVal, &Tool::SetText); }
    HRESULT get_Checked(VARIANT_BOOL* pVal) override { return read(pVal, &Tool::Checked); }
    HRESULT put_Checked(VARIANT_BOOL newVal) override { return write(newVal, &Tool::SetChecked); }
    HRESULT get_Enabled(VARIANT_BOOL* pVal) override { return read(pVal, &Tool::Enabled); }
    HRESULT put_Enabled(VARIANT_BOOL newVal) override { return write(newVal, &Tool::SetEnabled); }
    HRESULT get_Visible(VARIANT_BOOL* pVal) override { return read(pVal, &Tool::Visible); }
    HRESULT put_Visible(VARIANT_BOOL newVal) override { return write(newVal, &Tool::SetVisible); }
    HRESULT get_Tag(LONG* pVal) override { return read(pVal, &Tool::Tag); }
    HRESULT put_Tag(LONG newVal) override { return write(newVal, &Tool::SetTag); }
};

class BandObject : public automation::Object<IBandObject, Band> {
public:
    using Object::Object;

    HRESULT get_Name(BSTR* pVal) override { return read(pVal, &Band::Name); }
    HRESULT get_Caption(BSTR* pVal) override { return read(pVal, &Band::Caption); }
    HRESULT get_Visible(VARIANT_BOOL* pVal) override { return read(pVal, &Band::Visible); }
    HRESULT put_Visible(VARIANT_BOOL newVal) override { return write(newVal, &Band::SetVisible); }
    HRESULT get_Count(LONG* pVal) override { return read(pVal, &Band::Count); }
    HRESULT get_Tools(BSTR Name, IToolObject** pVal) override {
        return answer(pVal, [&](const Band& band) {
            // The caller receives the reference that detach gives up; with get, it would be
            // released as the temporary ends.
            return objectOver<ToolObject>(band.Tools(textIn(Name))).detach();
        });
    }
    HRESULT get_Item(LONG Index, IToolObject** pVal) override {
        return answer(pVal, [&](const Band& band) {
            if (Index < 0)
                throw vb::Error(vb::errSubscriptOutOfRange);
            return objectOver<ToolObject>(band.Item(static_cast<std::size_t>(Index))).detach();
        });
    }
};

// The bar, the source of IToolBarEvents while it lives.
class ToolBarObject : public automation::Object<IToolBarObject, ToolBar>,
                      public com::ConnectionPointContainerImpl<ToolBarObject, IToolBarEvents> {
public:
    using Interfaces =
        com::InterfaceList<IToolBarObject, ISupportErrorInfo, IConnectionPointContainer>;

    // The bases are complete before events_ is filled, so the subscriptions can use this from the
    // start.
    explicit ToolBarObject(automation::Watched<ToolBar> bar)
        : Object(bar), events_(forwardEvents(*bar)) {}

    HRESULT get_Bands(VARIANT Index, IBandObject** pVal) override {
        return answer(pVal, [&](const ToolBar& bar) {
            return objectOver<BandObject>(bandOf(bar, Index)).detach();
        });
    }
    HRESULT get_BandCount(LONG* pVal) override { return read(pVal, &ToolBar::BandCount); }
    HRESULT get_Tools(BSTR Name, IToolObject** pVal) override {
        return answer(pVal, [&](const ToolBar& bar) {
            return objectOver<ToolObject>(bar.Tools(textIn(Name))).detach();
        });
    }
    HRESULT RecalcLayout() override {
        return change([](ToolBar& bar) { bar.RecalcLayout(); });
    }
    HRESULT get_FirstBandHeight(LONG* pVal) override {
        return read(pVal, &ToolBar::FirstBandHeight);
    }

private:
    // The bar's events raised at the sinks.
    std::vector<Subscription> forwardEvents(ToolBar& bar) {
        // Each lambda holds a bare this, so the object has to keep the subscriptions and end them
        // before it goes.
        std::vector<Subscription> s;
        s.push_back(bar.OnClick.subscribe([this](Tool& tool) {
            // The temporary pointer holds the tool's object until Click returns, so get is enough
            // here, unlike the detach in get_Tools.
            raiseKept([&] { return events().Click(objectOver<ToolObject>(tool).get()); });
        }));
        s.push_back(bar.OnTextChange.subscribe([this](Tool& tool) {
            raiseKept([&] { return events().TextChange(objectOver<ToolObject>(tool).get()); });
        }));
        s.push_back(bar.OnLayoutChange.subscribe(
            [this] { raiseKept([&] { return events().LayoutChange(); }); }));
        s.push_back(bar.OnDropDownOpen.subscribe([this](Tool& tool) {
            raiseKept([&] { return events().DropDownOpen(objectOver<ToolObject>(tool).get()); });
        }));
        return s;
    }
    IToolBarEvents::Raiser events() const { return raise<IToolBarEvents>(); }

    std::vector<Subscription> events_; // last: they end before the rest of the object
};

} // namespace

com::ComPtr<IToolBarObject> toAutomation(ToolBar& bar) {
    // The bar holds a reference to its object while the object only watches the bar, so the two do
    // not keep each other alive.
    return automation::keptObject<IToolBarObject, ToolBarObject>(bar.automation_, bar, barGone);
}

} // namespace ui
