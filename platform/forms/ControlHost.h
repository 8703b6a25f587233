// The container side of controls: a host (a form, or a control with controls of its own) sites
// controls in a widget of its own, gives them ambient properties and their property bags from the
// host's file, and calls them late-bound by member name.
//
//   forms::ControlHost host(*this, ui::PropertyFile::load(path)); // in the form's constructor
//   forms::ControlSite& pane = host.add("VDataSer.Gproject2", "Gproject1"); // ProgID or "{CLSID}"
//   pane.setBounds({360, 960, 2535, 1935});                      // twips
//   com::putProperty(pane.dispatch(), "SetCurrentDatabase", com::Variant(path));
//   ...
//   host.writeProperties();                                       // when the host saves itself
//   host.properties().save(path);
//
// A site holds a reference on its control; the control's widget is a child of the site's
// container. Closing a site (or destroying it, or its host) gives the control Terminate and deletes
// its widget; a client that still holds the control then gets RPC_E_DISCONNECTED (Control.h).
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Server.h"
#include "platform/forms/Control.h"
#include "platform/forms/Geometry.h"
#include "platform/ui/PropertyFile.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace forms {

// Creates an object by ProgID ("VDataSer.PrjBrowse2") or by CLSID text ("{3F4FB860-...}"),
// through a class the program registered (ClassRegistration) or the registry; throws com::Error.
com::ComPtr<IUnknown> createObject(const std::string& classId);

class ControlSite {
public:
    // Sites a control (which must answer IControl) in container under a name: the ambient
    // properties with the name as DisplayName, then ReadProperties from the saved bag or, without
    // one, InitProperties; then the widget is shown in the container. Throws com::Error
    // (E_NOINTERFACE for an object that is no control, what the control's notifications fail with).
    ControlSite(com::ComPtr<IUnknown> control, QWidget& container, std::string name,
                const Ambient& ambient, const ui::PropertyBag* saved);
    ControlSite(const ControlSite&) = delete;
    ControlSite& operator=(const ControlSite&) = delete;
    ~ControlSite();

    const std::string& name() const { return m_name; }
    IUnknown* unknown() const { return m_control.get(); }
    // The control's IDispatch for late-bound calls (com::callMethod, getProperty, putProperty).
    IDispatch* dispatch() const { return m_dispatch.get(); }
    // Another interface of the control; throws com::Error E_NOINTERFACE.
    template <typename I> com::ComPtr<I> query() const {
        com::ComPtr<I> p;
        com::check(m_control.query(p));
        return p;
    }
    // The control's widget; null once it has gone.
    QWidget* widget() const;

    // The control's place in the container and its size (the extender's Left, Top, Width and
    // Height); setBounds fails as setBoundsTwips does (Geometry.h).
    TwipsRect bounds() const;
    void setBounds(const TwipsRect& bounds);

    // WriteProperties into the bag (emptied first). Throws what the control fails with.
    void writeProperties(ui::PropertyBag& bag) const;
    // Terminate and the widget's deletion; the site keeps its reference until it is destroyed.
    // Does nothing the second time.
    void close();

private:
    com::ComPtr<IUnknown> m_control;
    com::ComPtr<IDispatch> m_dispatch;
    com::ComPtr<IControl> m_site;
    std::string m_name;
    bool m_closed = false;
};

class ControlHost {
public:
    // container: the widget the controls go into unless add names another. properties: the
    // host's file, whose bags the controls read when sited.
    explicit ControlHost(QWidget& container, Ambient ambient = {},
                         ui::PropertyFile properties = {});
    ControlHost(const ControlHost&) = delete;
    ControlHost& operator=(const ControlHost&) = delete;
    // Closes the controls, the last sited first.
    ~ControlHost();

    // Sites a new control of a class (createObject), or a control already made, under a name that
    // no other control of the host has (compared without regard to case; vb::Error 457 otherwise).
    ControlSite& add(const std::string& classId, const std::string& name,
                     QWidget* container = nullptr);
    ControlSite& add(com::ComPtr<IUnknown> control, const std::string& name,
                     QWidget* container = nullptr);
    // Sites a new control of a class in the child of panes named name + "Pane", as the only
    // widget of that pane's layout.
    ControlSite& addToPane(const std::string& classId, const std::string& name, QWidget& panes);
    // An empty pane for the control of that name: a widget named name + "Pane" with a vertical
    // layout without margins, for addToPane. The caller places it; its parent owns it.
    static QWidget* makePane(const std::string& name);

    // The site of a control by name (without regard to case): null, or vb::Error 730 ("Control
    // 'name' not found") for site().
    ControlSite* find(std::string_view name) const;
    ControlSite& site(std::string_view name) const;
    // The control's IDispatch by name; throws as site().
    IDispatch* control(std::string_view name) const { return site(name).dispatch(); }
    // Closes a control and forgets its site; nothing for a name the host does not have.
    void remove(std::string_view name);
    // The sites in the order added.
    const std::vector<std::unique_ptr<ControlSite>>& sites() const { return m_sites; }

    const Ambient& ambient() const { return m_ambient; }
    ui::PropertyFile& properties() { return m_properties; }
    const ui::PropertyFile& properties() const { return m_properties; }
    // Every control's WriteProperties into its bag of properties().
    void writeProperties();

private:
    QWidget& m_container;
    Ambient m_ambient;
    ui::PropertyFile m_properties;
    std::vector<std::unique_ptr<ControlSite>> m_sites;
};

// A class the program serves from its own code: CoCreateInstance (and so createObject and
// ControlHost::add) finds it by CLSID while the registration lives.
//
//   const auto registration = forms::ClassRegistration::of<TreeView>();
class ClassRegistration {
public:
    ClassRegistration(const com::CoclassInfo& coclass, com::CreatorFn create,
                      com::ModuleLock& lock);
    template <typename T> static ClassRegistration of() {
        return ClassRegistration(T::coclass(), &T::createInstance, T::moduleLock());
    }
    ClassRegistration(ClassRegistration&& other) noexcept;
    ClassRegistration& operator=(ClassRegistration&&) = delete;
    ClassRegistration(const ClassRegistration&) = delete;
    ~ClassRegistration();

private:
    CLSID m_clsid;
    std::unique_ptr<com::ServerModule> m_module;
};

} // namespace forms
