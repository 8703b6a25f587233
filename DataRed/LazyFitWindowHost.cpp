#include "DataRed/LazyFitWindowHost.h"

#include "common/Exception.h"
#include "platform/com/ModuleFile.h"

#include <dlfcn.h>
#include <filesystem>
#include <utility>

namespace mirl {

namespace {

constexpr int LoadFlags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;

std::string loaderError() {
    const char* text = dlerror();
    return text ? text : "no reason given";
}

// The folder of the library that holds this code, where the server's layers lie.
std::filesystem::path ownFolder() {
    return com::moduleFileOf(reinterpret_cast<const void*>(&ownFolder)).parent_path();
}

// The library of that name already in the process (a program that links the window), else the
// file of that name beside the server's layers. The folder is found here rather than left to the
// loader's search from the caller, which an interposed dlopen (a sanitizer's) does not keep.
void* openLibrary(const std::string& library) {
    if (library.find('/') != std::string::npos)
        return dlopen(library.c_str(), LoadFlags);
    if (void* loaded = dlopen(library.c_str(), LoadFlags | RTLD_NOLOAD))
        return loaded;
    return dlopen((ownFolder() / library).c_str(), LoadFlags);
}

} // namespace

TLazyFitWindowHost::TLazyFitWindowHost(std::string library, std::string entryPoint)
    : m_library(std::move(library)), m_entryPoint(std::move(entryPoint)) {}

void TLazyFitWindowHost::CheckCanShow() {
    window().CheckCanShow();
}

TFitWindowResult TLazyFitWindowHost::ShowModal(const TFitWindowRequest& request,
                                               const TLoadFitPeaks& load,
                                               const TStoreFitPeaks& store) {
    return window().ShowModal(request, load, store);
}

TFitWindowHost& TLazyFitWindowHost::window() {
    const std::lock_guard lock(m_mutex);
    if (m_window)
        return *m_window;
    // Loaded as the servers' modules are, and never unloaded: the toolkit it brings keeps state
    // of its own for the rest of the process.
    void* handle = openLibrary(m_library);
    if (!handle)
        throw Exception("PerformPeakFit: the fitting window library " + m_library +
                        " cannot be loaded: " + loaderError());
    using TInstall = void (*)();
    const auto install = reinterpret_cast<TInstall>(dlsym(handle, m_entryPoint.c_str()));
    if (!install)
        throw Exception("PerformPeakFit: the fitting window library " + m_library +
                        " has no entry point " + m_entryPoint + ": " + loaderError());
    install();
    std::shared_ptr<TFitWindowHost> installed = fitWindowHost();
    if (!installed || installed.get() == this)
        throw Exception("PerformPeakFit: the fitting window library " + m_library +
                        " installed no window");
    m_window = std::move(installed);
    return *m_window;
}

void installLazyFitWindow(const std::string& library) {
    setFitWindowHost(std::make_shared<TLazyFitWindowHost>(library));
}

} // namespace mirl
