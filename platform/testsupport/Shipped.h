// Tests of a program's main paths as it is shipped (veltro_shipped_test in
// cmake/VeltroTargets.cmake): the test links what the program links, its servers are registered
// from their modules in the build's program folder into a private registry, as an installation
// registers them, and CoCreateInstance loads them from those files. The program's data files are
// copies in a program folder of the test's own, where the program may write.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Server.h"
#include "platform/testsupport/TestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// The modules of a comma-separated list of file names.
std::vector<std::string> moduleList(const std::string& names);

// The server modules that the test's build names (SERVERS), as file names in binDir().
inline std::vector<std::string> shippedServers() {
#ifdef VELTRO_SHIPPED_SERVERS
    return moduleList(VELTRO_SHIPPED_SERVERS);
#else
    return {};
#endif
}

// Registers each module of binDir() in the current registry through its own DllRegisterServer,
// as regsvr does; the module stays loaded, as CoCreateInstance keeps it. Throws naming the module
// that cannot be loaded or registered.
void registerServers(const std::vector<std::string>& modules);

// registerServers for one module of binDir(), answering as the regsvr tool does: 0 when it was
// registered, 1 when not (the reason on standard error).
int regsvr(const std::string& module);

// The file of the program or shared library whose mapped code or data holds the address; empty
// when none does.
std::filesystem::path fileOf(const void* address);
// The file that holds the class of a polymorphic object: the one its virtual table lies in.
std::filesystem::path classFileOf(const void* object);
// The test's own executable.
std::filesystem::path testExecutable();

// Whether two objects seen through the same interface are of one class in the process: the same
// virtual table. A class compiled into two binaries has two.
inline bool sameClass(const void* a, const void* b) {
    return a && b && *static_cast<const void* const*>(a) == *static_cast<const void* const*>(b);
}

// An object of a class made by a server's class table as this process links it, not through
// the registry: beside one that CoCreateInstance made, sameClass tells whether the process holds
// one copy of the class.
template <typename I> com::ComPtr<I> fromClassTable(com::ServerModule& module, const CLSID& clsid) {
    com::ComPtr<IClassFactory> factory;
    com::ComPtr<I> object;
    if (SUCCEEDED(module.getClassObject(clsid, IClassFactory::uuid, factory.putVoid())))
        factory->CreateInstance(nullptr, I::uuid, object.putVoid());
    return object;
}

// A shipped program's surroundings for one test: a private registry with the servers registered
// (by default the test's shipped servers), and a program folder in a temporary folder with copies
// of the named files and folders of binDir().
class ShippedProgram {
public:
    explicit ShippedProgram(const std::vector<std::string>& programFiles,
                            const std::vector<std::string>& servers = shippedServers());
    const std::filesystem::path& programFolder() const { return m_programFolder; }
    // A folder beside the program folder for the test's own files.
    std::filesystem::path scratch() const { return m_dir.path(); }

private:
    ScopedRegistry m_registry;
    TempDir m_dir;
    std::filesystem::path m_programFolder;
};

} // namespace testsupport
