/*
 * Keeps two values under one per-user registry key, opening the key anew in each call so that no
 * handle or state outlives it. Reads only open the key, while writes create it when it is absent,
 * so a read before the first write fails quietly.
 */
#include "Scofield/SearchMemory.h"

#include "platform/registry/Registry.h"

#include <cstddef>

namespace scofield {

namespace {

constexpr const char* MdbPathValue = "Mdb path";
constexpr const char* HidePromptValue = "Hide prompt";
// The buffer the path is read into, terminating zero included.
constexpr std::size_t MdbPathBuffer = 1024;

bool openForReading(reg::Key& key) {
    return key.open(HKEY_CURRENT_USER, SearchMemoryKey, KEY_READ) == ERROR_SUCCESS;
}

bool openForWriting(reg::Key& key) {
    return key.create(HKEY_CURRENT_USER, SearchMemoryKey, KEY_ALL_ACCESS) == ERROR_SUCCESS;
}

} // namespace

std::string ReadMdbPath() {
    reg::Key key;
    std::string path;
    // The order matters: the value is read only from an opened key, and the size is judged only
    // after a successful read.
    if (!openForReading(key) || reg::getString(key.get(), MdbPathValue, &path) != ERROR_SUCCESS ||
        path.size() >= MdbPathBuffer)
        return {};
    return path;
}

bool WriteMdbPath(const std::string& path) {
    reg::Key key;
    // The empty check comes first, so an empty path neither creates the key nor replaces a
    // remembered one.
    return !path.empty() && openForWriting(key) &&
           reg::setString(key.get(), MdbPathValue, path) == ERROR_SUCCESS;
}

bool ReadHidePrompt() {
    reg::Key key;
    DWORD hide = 0;
    return openForReading(key) &&
           reg::getDword(key.get(), HidePromptValue, &hide) == ERROR_SUCCESS && hide != 0;
}

bool WriteHidePrompt(bool hide) {
    reg::Key key;
    return openForWriting(key) &&
           reg::setDword(key.get(), HidePromptValue, hide ? 1 : 0) == ERROR_SUCCESS;
}

} // namespace scofield
