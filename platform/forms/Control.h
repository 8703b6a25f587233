// Controls: a control of the suite is a COM object whose class derives from forms::Control and
// which shows itself in a QWidget it makes. Hosts call its members late-bound by name through
// IDispatch, sink its events through its connection points (com::EventSink), and site it through
// IControl (ControlHost.h), which brings the user-control notifications: Initialize,
// InitProperties or ReadProperties(bag), Resize, WriteProperties(bag), Terminate.
//
// Who owns whom:
// - Qt owns the widget: its parent once the control is sited, else the control object.
// - The widget holds one reference on the object while it lives, so the object, the control's
//   identity, lives at least as long as its widget.
// - Clients hold references on the object only. When the last client reference goes while the
//   widget has no parent, the object deletes its widget and with it itself.
// - When the widget goes first (its parent deleted it, or the host closed the control), the
//   control gets Terminate and keeps living for its clients without a widget: every call through
//   IDispatch then fails with RPC_E_DISCONNECTED, and so does every member body run through
//   guarded(). Events go nowhere once the widget has gone.
//
//   class PrjBrowse2 : public forms::Control<PrjBrowse2, _PrjBrowse2, COCLASS_PrjBrowse2,
//                                            __PrjBrowse2> {
//   public:
//       static com::ModuleLock& moduleLock();       // the library's lock count
//       PrjBrowse2();                               // builds its children on widget()
//       HRESULT get_CurrentDatabase(BSTR* pVal) override {
//           return guarded([&] { *pVal = com::Bstr(m_path).detach(); return S_OK; });
//       }
//   protected:
//       void Resize() override;                     // lays out the children (Geometry.h)
//   };
//   com::ComPtr<forms::ControlObject<PrjBrowse2>> browser = PrjBrowse2::create();
//
// A class that shows itself in a widget of its own kind names it: using WidgetType = QTreeWidget;
// and reaches it with view(). Everything runs on the thread of the QApplication.
#pragma once

#include "platform/com/Events.h"
#include "platform/com/Object.h"
#include "platform/forms/OleColor.h"
#include "platform/ui/PropertyBag.h"

#include <QFont>
#include <QWidget>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace forms {

// The failure of a call on a control whose widget has gone ("The object invoked has disconnected
// from its clients.").
inline constexpr HRESULT RPC_E_DISCONNECTED = HRESULT(0x80010108u);

// What the host tells its controls about itself (the Ambient object of a user control).
struct Ambient {
    bool userMode = true;    // false only while a designer edits the host
    std::string displayName; // the control's name in its host ("PrjBrowse1")
    OLE_COLOR backColor = vbButtonFace;
    OLE_COLOR foreColor = vbButtonText;
    QFont font; // the application's font unless the host says otherwise
};

// The host's half of the protocol: what a site asks of a control (ControlHost.h calls it).
struct IControl : IUnknown {
    static constexpr IID uuid = com::guid("91FE6805-D3FB-42CA-A5AB-501913B989F7");
    static constexpr const char* name = "IControl";

    // The control's widget; null once it has gone.
    virtual QWidget* Widget() = 0;
    // The site's ambient properties, kept by the control until the next call.
    virtual HRESULT SetAmbient(const Ambient& ambient) = 0;
    // A control placed anew: InitProperties.
    virtual HRESULT InitNew() = 0;
    // A control loaded from its host's file: ReadProperties.
    virtual HRESULT Load(const ui::PropertyBag& bag) = 0;
    // The host saves its file: WriteProperties.
    virtual HRESULT Save(ui::PropertyBag& bag) = 0;
    // The host lets the control go: Terminate (once), then the widget is deleted.
    virtual HRESULT Close() = 0;

    template <typename Self> static bool queryFrom(Self* self, REFIID riid, void** ppv) {
        if (riid != uuid)
            return false;
        *ppv = static_cast<IControl*>(self);
        return true;
    }

protected:
    ~IControl() = default;
};

namespace detail {
class ControlAnchor;
}

// Throws com::Error E_UNEXPECTED when the process has no QApplication (no widget can be made).
void requireQApplication();

// The part of every control that does not depend on its interfaces: the widget, the ambient
// properties, the notifications and IControl.
class ControlBase : public IControl {
public:
    ControlBase(const ControlBase&) = delete;
    ControlBase& operator=(const ControlBase&) = delete;

    QWidget* Widget() override;
    HRESULT SetAmbient(const Ambient& ambient) override;
    HRESULT InitNew() override;
    HRESULT Load(const ui::PropertyBag& bag) override;
    HRESULT Save(ui::PropertyBag& bag) override;
    HRESULT Close() override;

    // Whether the widget still exists.
    bool attached() const { return m_widget != nullptr; }

protected:
    ControlBase() = default;
    virtual ~ControlBase();

    // The user-control notifications; each does nothing unless the control overrides it. A
    // failure of Resize (run from Qt's resize event) is reported as an untrapped error
    // (ErrorReport.h); failures of the others go to the host.
    virtual void Initialize() {}     // once, right after the object and its widget are made
    virtual void InitProperties() {} // sited anew, without a property bag
    virtual void ReadProperties(const ui::PropertyBag& bag) {}
    virtual void WriteProperties(ui::PropertyBag& bag) {}
    virtual void Resize() {} // the widget's size changed
    // Once, when the host closes the control or its last client lets an unsited control go, with
    // the widget still there; or after the widget's parent deleted it, without the widget.
    virtual void Terminate() {}

    // The widget; throws com::Error RPC_E_DISCONNECTED once it has gone.
    QWidget& widget() const;
    const Ambient& ambient() const { return m_ambient; }
    // The window the widget is in (UserControl.Parent); null once the widget has gone.
    QWidget* parentForm() const;
    // Throws com::Error RPC_E_DISCONNECTED once the widget has gone.
    void requireWidget() const;

    // The member boundary under the control's default interface and class.
    virtual const IID& defaultIid() const = 0;
    virtual const CLSID& controlClsid() const = 0;
    template <typename F> HRESULT guardedBase(F&& body) const {
        return com::guard(defaultIid(), controlClsid(), [&]() -> HRESULT {
            requireWidget();
            return body();
        });
    }

    // For the object wrapper (ControlObject) and the control template.
    void attach(std::unique_ptr<QWidget> widget);
    void hold();
    void runInitialize();
    bool onlyWidgetHolds(LONG count) const;
    void deleteOrphanWidget();

private:
    friend class detail::ControlAnchor;

    void widgetGone();
    void terminateOnce();
    void notifyResize();

    QWidget* m_widget = nullptr;               // owned by Qt (see above); null once gone
    detail::ControlAnchor* m_anchor = nullptr; // a child of the widget
    Ambient m_ambient;
    bool m_held = false;
    bool m_terminated = false;
    bool m_dying = false;
};

// The object of a control class T: counts its references and applies the ownership rules above.
template <typename T> class ControlObject final : public T {
public:
    template <typename... A> explicit ControlObject(A&&... args) : T(std::forward<A>(args)...) {
        T::moduleLock().lock();
    }
    ControlObject(const ControlObject&) = delete;
    ControlObject& operator=(const ControlObject&) = delete;
    ~ControlObject() {
        this->expireWeakReferences();
        this->m_dwRef = 1; // references taken and dropped during teardown cannot destroy it again
        T::FinalRelease();
        T::moduleLock().unlock();
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!com::findInterface<T>(this, riid, ppv))
            return E_NOINTERFACE;
        static_cast<IUnknown*>(*ppv)->AddRef();
        return S_OK;
    }
    ULONG AddRef() override {
        this->apartment().check("AddRef");
        return ULONG(++this->m_dwRef);
    }
    ULONG Release() override {
        this->apartment().check("Release");
        const LONG count = --this->m_dwRef;
        if (count == 0) {
            delete this;
            return 0;
        }
        if (this->onlyWidgetHolds(count)) {
            this->deleteOrphanWidget(); // the widget's reference goes with it, and the object
            return 0;
        }
        return ULONG(count);
    }

    // Makes the object and its widget and runs Initialize; throws com::Error (E_UNEXPECTED
    // without a QApplication), or what the constructor or Initialize throws.
    template <typename... A> static com::ComPtr<ControlObject> create(A&&... args) {
        requireQApplication();
        com::ComPtr<ControlObject> object(new ControlObject(std::forward<A>(args)...));
        object->hold();
        object->runInitialize(); // a failure drops the object, and its widget with it
        return object;
    }
};

// The base of a control class Self with default interface I (described with COM_INTERFACE, dual),
// coclass Coclass and outgoing interfaces Events (COM_DISPINTERFACE). Self provides
// `static com::ModuleLock& moduleLock()` and implements I's members.
template <typename Self, typename I, const com::CoclassInfo& Coclass, typename... Events>
class Control : public ControlBase,
                public com::ObjectRoot,
                public com::DispatchImpl<I>,
                public com::ConnectionPointContainerImpl<Self, Events...> {
public:
    using Interfaces = com::InterfaceList<I, IConnectionPointContainer, IControl>;
    using WidgetType = QWidget; // the kind of widget the control shows itself in

    // The control's identity and its IDispatch, without a reference added.
    IUnknown* unknown() { return static_cast<I*>(this); }
    IDispatch* dispatch() { return static_cast<I*>(this); }

    static constexpr const com::CoclassInfo& coclass() { return Coclass; }
    static constexpr const CLSID& clsid() { return Coclass.clsid; }

    // A new control with its widget, after Initialize (see ControlObject::create).
    template <typename... A> static com::ComPtr<ControlObject<Self>> create(A&&... args) {
        return ControlObject<Self>::create(std::forward<A>(args)...);
    }
    // The creator for a class table or a ClassRegistration (ControlHost.h).
    static HRESULT createInstance(IUnknown* outer, REFIID riid, void** ppv) {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return com::guard(I::uuid, Coclass.clsid,
                          [&] { return create()->QueryInterface(riid, ppv); });
    }

    // Late-bound calls fail with RPC_E_DISCONNECTED once the widget has gone.
    HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                   DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                   UINT* puArgErr) override {
        if (!attached())
            return com::invokeFailure(disconnected(), pExcepInfo);
        return com::DispatchImpl<I>::Invoke(dispIdMember, riid, lcid, wFlags, pDispParams,
                                            pVarResult, pExcepInfo, puArgErr);
    }

protected:
    Control() { attach(std::make_unique<typename Self::WidgetType>()); }

    // Runs a member body at the boundary: RPC_E_DISCONNECTED once the widget has gone, else the
    // body's result, its exceptions reported as error information of I (com::guard).
    template <typename F> HRESULT guarded(F&& body) const {
        return guardedBase(std::forward<F>(body));
    }

    // The widget as the kind the control named; throws RPC_E_DISCONNECTED once it has gone.
    template <typename S = Self> typename S::WidgetType& view() const {
        return static_cast<typename S::WidgetType&>(widget());
    }

    const IID& defaultIid() const override { return I::uuid; }
    const CLSID& controlClsid() const override { return Coclass.clsid; }

private:
    HRESULT disconnected() const {
        return com::reportError(
            I::uuid, Coclass.clsid,
            com::Error(RPC_E_DISCONNECTED,
                       "The object invoked has disconnected from its clients."));
    }
};

} // namespace forms
