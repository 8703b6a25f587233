#include "joystick/SingleInstance.h"

#include "platform/ui/MessageBox.h"

#include <filesystem>

namespace joystick {

std::unique_ptr<ipc::NamedMutex> ClaimSingleInstance(const std::string& programFile) {
    std::unique_ptr<ipc::NamedMutex> instance;
    try {
        instance = std::make_unique<ipc::NamedMutex>(SingleInstanceMutexName);
    } catch (const std::exception& e) {
        MessageBox(e.what(), "MirlJoystick", MB_OK | MB_ICONERROR);
        return nullptr;
    }
    if (!instance->alreadyExisted())
        return instance;
    const std::string name = std::filesystem::path(programFile).filename().string();
    MessageBox("Error: " + name + " already running", "MirlJoystick", MB_OK | MB_ICONERROR);
    return nullptr;
}

} // namespace joystick
