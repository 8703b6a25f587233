#include "analysis/export/TextStream.h"

#include "platform/vb/Error.h"

namespace scripting {

namespace {
constexpr int32_t errPathNotFound = 76;
constexpr int32_t errBadFileMode = 54;
constexpr int32_t errDeviceIo = 57;
} // namespace

TextFile::TextFile(const std::filesystem::path& path)
    : m_file(path, std::ios::binary | std::ios::trunc) {
    if (!m_file)
        throw vb::Error(errPathNotFound, "Path not found");
}

void TextFile::WriteLine(const std::string& text) {
    if (!m_file.is_open())
        throw vb::Error(errBadFileMode, "Bad file mode");
    m_file << text << "\r\n";
    if (!m_file)
        throw vb::Error(errDeviceIo, "Device I/O error");
}

void TextFile::Close() {
    if (!m_file.is_open())
        return;
    m_file.close();
    if (!m_file) // the last lines could not be flushed
        throw vb::Error(errDeviceIo, "Device I/O error");
}

} // namespace scripting
