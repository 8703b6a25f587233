#include "platform/com/Server.h"

#include "platform/com/Activation.h"
#include "platform/com/ModuleFile.h"
#include "platform/registry/Registry.h"

#include <filesystem>

namespace com {

namespace {

// The class factory of one class-table row. It does not hold the module: only LockServer does.
class ClassFactory final : public ClassFactoryBase {
public:
    ClassFactory(CreatorFn create, ModuleLock& lock) : ClassFactoryBase(lock), m_create(create) {}

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        return m_create(outer, riid, ppv);
    }

private:
    CreatorFn m_create;
};

std::string versionText(const LibraryInfo& lib) {
    return std::to_string(lib.major) + "." + std::to_string(lib.minor);
}

LONG writeDefault(const std::string& path, const std::string& value) {
    reg::Key key;
    if (const LONG rc = key.create(HKEY_CLASSES_ROOT, path); rc != ERROR_SUCCESS)
        return rc;
    return reg::setString(key.get(), "", value);
}

} // namespace

HRESULT ClassFactoryBase::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!IClassFactory::queryFrom(this, riid, ppv))
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG ClassFactoryBase::Release() {
    const ULONG count = --m_ref;
    if (count == 0)
        delete this;
    return count;
}

HRESULT ClassFactoryBase::LockServer(int fLock) {
    if (fLock)
        m_lock.lock();
    else
        m_lock.unlock();
    return S_OK;
}

ServerModule::ServerModule(LibraryInfo library, std::vector<ClassEntry> classes, const void* anchor,
                           ModuleLock& lock)
    : m_library(library), m_classes(std::move(classes)), m_factories(m_classes.size()),
      m_anchor(anchor), m_lock(lock) {}

HRESULT ServerModule::getClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    for (std::size_t i = 0; i < m_classes.size(); ++i) {
        if (m_classes[i].coclass.clsid != rclsid)
            continue;
        ComPtr<IClassFactory> factory;
        {
            std::lock_guard guard(m_factoryMutex);
            if (!m_factories[i])
                m_factories[i] = m_classes[i].makeFactory
                                     ? m_classes[i].makeFactory(m_lock)
                                     : new (std::nothrow) ClassFactory(m_classes[i].create, m_lock);
            factory = m_factories[i];
        }
        if (!factory)
            return E_OUTOFMEMORY;
        return factory->QueryInterface(riid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

void ServerModule::releaseFactories() {
    std::vector<ComPtr<IClassFactory>> released;
    {
        std::lock_guard guard(m_factoryMutex);
        for (auto& f : m_factories)
            released.push_back(std::move(f));
        m_factories.assign(m_classes.size(), nullptr);
    }
    released.clear(); // outside the lock: a factory's object may have work to finish
}

std::string ServerModule::libraryPath() const {
    const std::filesystem::path file = moduleFileOf(m_anchor);
    if (file.empty())
        return {};
    std::error_code ec;
    const auto path = std::filesystem::canonical(file, ec);
    return ec ? file.string() : path.string();
}

HRESULT ServerModule::registerClass(const ClassEntry& entry) const {
    const std::string clsid = toString(entry.coclass.clsid);
    const std::string description =
        entry.description.empty() ? std::string(entry.coclass.help) : entry.description;
    const std::string base = "CLSID\\" + clsid;
    const std::string libPath = libraryPath();

    reg::Key inproc;
    if (inproc.create(HKEY_CLASSES_ROOT, base + "\\InprocServer32") != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    const bool ok = writeDefault(base, description) == ERROR_SUCCESS &&
                    reg::setString(inproc.get(), "", libPath) == ERROR_SUCCESS &&
                    reg::setString(inproc.get(), "ThreadingModel", "Apartment") == ERROR_SUCCESS &&
                    writeDefault(entry.progId, description) == ERROR_SUCCESS &&
                    writeDefault(entry.progId + "\\CLSID", clsid) == ERROR_SUCCESS &&
                    writeDefault(base + "\\ProgID", entry.progId) == ERROR_SUCCESS &&
                    writeDefault(base + "\\Version", versionText(m_library)) == ERROR_SUCCESS &&
                    writeDefault(base + "\\Typelib", toString(m_library.libid)) == ERROR_SUCCESS;
    return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT ServerModule::unregisterClass(const ClassEntry& entry) const {
    RegDeleteTree(HKEY_CLASSES_ROOT, "CLSID\\" + toString(entry.coclass.clsid));
    RegDeleteTree(HKEY_CLASSES_ROOT, entry.progId);
    return S_OK;
}

HRESULT ServerModule::registerServer() {
    for (const auto& entry : m_classes) {
        if (entry.progId.empty())
            continue;
        if (const HRESULT hr = registerClass(entry); FAILED(hr))
            return hr;
    }
    return registerTypeLib(m_library.libid, m_library.major, m_library.minor, m_library.name,
                           libraryPath());
}

HRESULT ServerModule::unregisterServer() {
    for (const auto& entry : m_classes)
        if (!entry.progId.empty())
            unregisterClass(entry); // results are ignored: unregistration removes what it can
    return S_OK;
}

} // namespace com
