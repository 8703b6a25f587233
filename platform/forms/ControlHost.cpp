#include "platform/forms/ControlHost.h"

#include "platform/com/Activation.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/vb/Error.h"

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

namespace forms {

namespace {

constexpr int32_t errControlNotFound = 730;

CLSID classOf(const std::string& classId) {
    if (!classId.empty() && classId.front() == '{') {
        const auto clsid = com::parseGuid(classId);
        if (!clsid)
            throw com::Error(CO_E_CLASSSTRING, "Invalid class string: " + classId);
        return *clsid;
    }
    return com::clsidFromProgId(classId);
}

} // namespace

com::ComPtr<IUnknown> createObject(const std::string& classId) {
    const CLSID clsid = classOf(classId);
    com::ComPtr<IUnknown> object;
    com::check(
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IUnknown::uuid, object.putVoid()),
        clsid);
    return object;
}

// ---- ControlSite --------------------------------------------------------------------------------

ControlSite::ControlSite(com::ComPtr<IUnknown> control, QWidget& container, std::string name,
                         const Ambient& ambient, const ui::PropertyBag* saved)
    : m_control(std::move(control)), m_name(std::move(name)) {
    if (!m_control)
        throw com::Error(E_POINTER, "No control to site");
    com::check(m_control.query(m_site));
    m_control.query(m_dispatch); // a control without IDispatch is only reached early-bound
    QWidget* widget = m_site->Widget();
    if (!widget)
        throw com::Error(RPC_E_DISCONNECTED,
                         "The object invoked has disconnected from its clients.");
    Ambient own = ambient;
    own.displayName = m_name;
    try {
        com::check(m_site->SetAmbient(own));
        widget->setParent(&container);
        widget->setObjectName(QString::fromStdString(m_name));
        com::check(saved ? m_site->Load(*saved) : m_site->InitNew());
    } catch (...) {
        close(); // a control that failed to site goes with its widget
        throw;
    }
    widget->show();
}

ControlSite::~ControlSite() {
    close();
}

QWidget* ControlSite::widget() const {
    return m_site->Widget();
}

TwipsRect ControlSite::bounds() const {
    QWidget* w = widget();
    return w ? boundsTwips(*w) : TwipsRect{};
}

void ControlSite::setBounds(const TwipsRect& bounds) {
    if (QWidget* w = widget())
        setBoundsTwips(*w, bounds);
}

void ControlSite::writeProperties(ui::PropertyBag& bag) const {
    bag.clear();
    com::check(m_site->Save(bag));
}

void ControlSite::close() {
    if (std::exchange(m_closed, true))
        return;
    const HRESULT hr = m_site->Close();
    static_cast<void>(hr); // Close reports its own failures (Terminate's) as untrapped errors
}

// ---- ControlHost --------------------------------------------------------------------------------

ControlHost::ControlHost(QWidget& container, Ambient ambient, ui::PropertyFile properties)
    : m_container(container), m_ambient(std::move(ambient)), m_properties(std::move(properties)) {}

ControlHost::~ControlHost() {
    while (!m_sites.empty())
        m_sites.pop_back();
}

ControlSite& ControlHost::add(const std::string& classId, const std::string& name,
                              QWidget* container) {
    if (find(name))
        throw vb::Error(vb::errKeyAlreadyAssociated);
    return add(createObject(classId), name, container);
}

ControlSite& ControlHost::addToPane(const std::string& classId, const std::string& name,
                                    QWidget& panes) {
    auto* pane = panes.findChild<QWidget*>(QString::fromStdString(name + "Pane"));
    ControlSite& site = add(classId, name, pane);
    pane->layout()->addWidget(site.widget());
    return site;
}

QWidget* ControlHost::makePane(const std::string& name) {
    auto* pane = new QWidget;
    pane->setObjectName(QString::fromStdString(name + "Pane"));
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    return pane;
}

ControlSite& ControlHost::add(com::ComPtr<IUnknown> control, const std::string& name,
                              QWidget* container) {
    if (find(name))
        throw vb::Error(vb::errKeyAlreadyAssociated);
    auto site =
        std::make_unique<ControlSite>(std::move(control), container ? *container : m_container,
                                      name, m_ambient, m_properties.find(name));
    return *m_sites.emplace_back(std::move(site));
}

ControlSite* ControlHost::find(std::string_view name) const {
    const auto found = std::find_if(m_sites.begin(), m_sites.end(), [&](const auto& site) {
        return com::equalsNoCase(site->name(), name);
    });
    return found == m_sites.end() ? nullptr : found->get();
}

ControlSite& ControlHost::site(std::string_view name) const {
    if (ControlSite* found = find(name))
        return *found;
    throw vb::Error(errControlNotFound, "Control '" + std::string(name) + "' not found");
}

void ControlHost::remove(std::string_view name) {
    const auto found = std::find_if(m_sites.begin(), m_sites.end(), [&](const auto& site) {
        return com::equalsNoCase(site->name(), name);
    });
    if (found != m_sites.end())
        m_sites.erase(found);
}

void ControlHost::writeProperties() {
    for (const auto& site : m_sites)
        site->writeProperties(m_properties.bag(site->name()));
}

// ---- ClassRegistration --------------------------------------------------------------------------

ClassRegistration::ClassRegistration(const com::CoclassInfo& coclass, com::CreatorFn create,
                                     com::ModuleLock& lock)
    : m_clsid(coclass.clsid), m_module(std::make_unique<com::ServerModule>(
                                  com::LibraryInfo{"", GUID_NULL, 0, 0},
                                  std::vector<com::ClassEntry>{{coclass, "", "", create}},
                                  reinterpret_cast<const void*>(&createObject), lock)) {
    com::ComPtr<IUnknown> factory;
    com::check(m_module->getClassObject(m_clsid, IUnknown::uuid, factory.putVoid()));
    com::check(com::registerClassObject(m_clsid, factory.get()));
}

ClassRegistration::ClassRegistration(ClassRegistration&& other) noexcept
    : m_clsid(other.m_clsid), m_module(std::move(other.m_module)) {}

ClassRegistration::~ClassRegistration() {
    if (!m_module)
        return;
    const HRESULT hr = com::revokeClassObject(m_clsid);
    static_cast<void>(hr); // a class revoked elsewhere already is gone all the same
}

} // namespace forms
