// regsvr: registers or unregisters an in-process server by calling its DllRegisterServer or
// DllUnregisterServer, and lists the registered servers.
//
//   regsvr [-s] <library>      register
//   regsvr -u [-s] <library>   unregister
//   regsvr -l                  list registered classes (ProgID, CLSID, library)

#include "platform/com/Activation.h"
#include "platform/com/Error.h"
#include "platform/registry/Registry.h"

#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <string_view>

namespace {

int usage() {
    std::fprintf(stderr, "usage: regsvr [-u] [-s] <library> | regsvr -l\n");
    return 2;
}

int listServers() {
    reg::Key classes;
    if (classes.open(HKEY_CLASSES_ROOT, "CLSID") != ERROR_SUCCESS) {
        std::printf("No servers are registered.\n");
        return 0;
    }
    std::string clsid;
    int count = 0;
    for (DWORD i = 0; RegEnumKeyEx(classes.get(), i, &clsid) == ERROR_SUCCESS; ++i) {
        const auto parsed = com::parseGuid(clsid);
        if (!parsed)
            continue;
        const std::string path = com::inprocServerPath(*parsed);
        if (path.empty())
            continue;
        const std::string progId = com::progIdFromClsid(*parsed);
        std::printf("%-40s %s %s\n", progId.empty() ? "(no ProgID)" : progId.c_str(), clsid.c_str(),
                    path.c_str());
        ++count;
    }
    std::printf("%d registered class%s in %s\n", count, count == 1 ? "" : "es",
                reg::storePath().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    bool unregister = false;
    bool silent = false;
    std::string library;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-l")
            return listServers();
        if (arg == "-u")
            unregister = true;
        else if (arg == "-s")
            silent = true;
        else if (library.empty() && !arg.starts_with("-"))
            library = arg;
        else
            return usage();
    }
    if (library.empty())
        return usage();

    // Never unmapped: a server and the libraries it brings (the widget toolkit among them) keep
    // process-wide state that does not survive unloading.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        std::fprintf(stderr, "regsvr: cannot load %s: %s\n", library.c_str(), dlerror());
        return 1;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto fn = reinterpret_cast<DllRegisterServerFn>(dlsym(handle, entry));
    if (!fn) {
        std::fprintf(stderr, "regsvr: %s has no %s\n", library.c_str(), entry);
        dlclose(handle);
        return 1;
    }
    const HRESULT hr = fn();
    dlclose(handle);
    if (FAILED(hr)) {
        std::fprintf(stderr, "regsvr: %s of %s failed: 0x%08X %s\n", entry, library.c_str(),
                     unsigned(hr), com::systemMessage(hr).c_str());
        return 1;
    }
    if (!silent)
        std::printf("%s of %s succeeded.\n", entry, library.c_str());
    return 0;
}
