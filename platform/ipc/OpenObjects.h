// The named objects of one kind that this process holds open: the handles of one object share one
// state, so its files are opened once and a second handle sees that the object existed. Objects
// are told apart by folder and name, so that handles made after the folder changed
// (VELTRO_IPC_DIR) never meet the ones made before. Internal to the ipc layer.
#pragma once

#include "platform/ipc/IpcFolder.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace ipc::detail {

template <class Shared> class OpenObjects {
public:
    // Never destroyed: handles may be static objects of a library that ends later.
    static OpenObjects& instance() {
        static OpenObjects* const objects = new OpenObjects;
        return *objects;
    }

    // The state of the object `name` of the current folder: the one a handle of this process
    // holds (`existed` true), else the one open(existed) makes.
    template <class Open>
    std::shared_ptr<Shared> acquire(const std::string& name, bool& existed, const Open& open) {
        const std::string key = folderPath().string() + '\n' + name;
        const std::lock_guard lock(m_mutex);
        if (const auto it = m_open.find(key); it != m_open.end()) {
            if (auto held = it->second.lock()) {
                existed = true;
                return held;
            }
        }
        std::shared_ptr<Shared> shared = open(existed);
        m_open[key] = shared;
        return shared;
    }

    // Lets go of a handle's state. The last handle closes the object's files here, so that no
    // opening of the same object in this process runs meanwhile.
    void release(std::shared_ptr<Shared>& shared) {
        const std::lock_guard lock(m_mutex);
        shared.reset();
        std::erase_if(m_open, [](const auto& entry) { return entry.second.expired(); });
    }

private:
    OpenObjects() = default;

    std::mutex m_mutex;
    std::map<std::string, std::weak_ptr<Shared>> m_open;
};

} // namespace ipc::detail
