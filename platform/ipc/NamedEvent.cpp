#include "platform/ipc/NamedEvent.h"

#include "platform/ipc/Holder.h"
#include "platform/ipc/RuntimeFolder.h"

#include <atomic>
#include <cerrno>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

namespace ipc {

namespace {

constexpr std::size_t Size = 2 * sizeof(uint32_t);

std::atomic_ref<uint32_t> word(uint32_t* words, int i) {
    return std::atomic_ref<uint32_t>(words[i]);
}

} // namespace

NamedEvent::NamedEvent(const std::string& name, bool initialState) : m_name(name) {
    const auto file = runtimeFolder() / (fileNameFor(name) + ".event");
    const SetupGuard guard(file); // nobody sets it up or opens it meanwhile
    m_fd = openHolder(file, &m_existed, true);
    if (!m_existed && ::ftruncate(m_fd, 0) != 0) {
        const int error = errno;
        ::close(m_fd);
        throw std::system_error(error, std::generic_category(), file.string());
    }
    if (::ftruncate(m_fd, Size) != 0) {
        const int error = errno;
        ::close(m_fd);
        throw std::system_error(error, std::generic_category(), file.string());
    }
    void* map = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (map == MAP_FAILED) {
        const int error = errno;
        ::close(m_fd);
        throw std::system_error(error, std::generic_category(), file.string());
    }
    m_words = static_cast<uint32_t*>(map);
    if (!m_existed)
        word(m_words, 0).store(initialState ? 1 : 0);
}

NamedEvent::~NamedEvent() {
    if (m_words)
        ::munmap(m_words, Size);
    if (m_fd >= 0)
        ::close(m_fd);
}

bool NamedEvent::isSet() const {
    return word(m_words, 0).load() != 0;
}

void NamedEvent::set() {
    word(m_words, 0).store(1);
}

void NamedEvent::reset() {
    word(m_words, 0).store(0);
}

void NamedEvent::pulse() {
    word(m_words, 1).fetch_add(1);
    word(m_words, 0).store(0);
}

uint32_t NamedEvent::generation() const {
    return word(m_words, 1).load();
}

} // namespace ipc
