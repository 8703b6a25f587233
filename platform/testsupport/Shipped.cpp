#include "platform/testsupport/Shipped.h"

#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <link.h>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {

using RegisterFn = int32_t (*)(); // HRESULT DllRegisterServer()

struct Search {
    std::uintptr_t address;
    std::filesystem::path file;
    bool found = false;
};

int findObject(dl_phdr_info* info, size_t, void* data) {
    auto& search = *static_cast<Search*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (search.address >= start && search.address < start + segment.p_memsz) {
            // The program itself has no name in the list.
            search.file = info->dlpi_name && *info->dlpi_name
                              ? std::filesystem::path(info->dlpi_name)
                              : testExecutable();
            search.found = true;
            return 1;
        }
    }
    return 0;
}

} // namespace

std::vector<std::string> moduleList(const std::string& names) {
    std::vector<std::string> modules;
    std::istringstream list(names);
    for (std::string name; std::getline(list, name, ',');)
        if (!name.empty())
            modules.push_back(name);
    return modules;
}

void registerServers(const std::vector<std::string>& modules) {
    for (const std::string& name : modules) {
        const std::string path = (binDir() / name).string();
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!handle)
            throw std::runtime_error("cannot load " + path + ": " + dlerror());
        const auto registerServer =
            reinterpret_cast<RegisterFn>(dlsym(handle, "DllRegisterServer"));
        if (!registerServer)
            throw std::runtime_error(path + " has no DllRegisterServer");
        if (const int32_t hr = registerServer(); hr < 0)
            throw std::runtime_error("DllRegisterServer of " + path +
                                     " failed: " + std::to_string(hr));
    }
}

int regsvr(const std::string& module) {
    try {
        registerServers({module});
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "regsvr: %s\n", e.what());
        return 1;
    }
}

std::filesystem::path fileOf(const void* address) {
    Search search{reinterpret_cast<std::uintptr_t>(address), {}};
    dl_iterate_phdr(&findObject, &search);
    if (!search.found)
        return {};
    std::error_code ec;
    const auto canonical = std::filesystem::canonical(search.file, ec);
    return ec ? search.file : canonical;
}

std::filesystem::path classFileOf(const void* object) {
    return fileOf(*static_cast<const void* const*>(object));
}

std::filesystem::path testExecutable() {
    return std::filesystem::canonical("/proc/self/exe");
}

ShippedProgram::ShippedProgram(const std::vector<std::string>& programFiles,
                               const std::vector<std::string>& servers)
    : m_programFolder(m_dir.path() / "bin") {
    registerServers(servers);
    std::filesystem::create_directories(m_programFolder);
    for (const std::string& name : programFiles)
        std::filesystem::copy(binDir() / name, m_programFolder / name,
                              std::filesystem::copy_options::recursive);
}

} // namespace testsupport
