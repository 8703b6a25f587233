// The text file of the scripting run time as the export command uses it: created (replacing an
// existing file) as a non-Unicode file, one WriteLine per value, lines ending in carriage return
// and line feed, text written as the program holds it. Every line is on disk once it is written,
// so a failed export leaves the lines written so far.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace scripting {

class TextStream {
public:
    virtual ~TextStream() = default;
    // Writes the text and a line end.
    virtual void WriteLine(const std::string& text) = 0;
    virtual void Close() = 0;
};

// A text file on disk (FileSystemObject.CreateTextFile with overwrite on, not Unicode).
class TextFile : public TextStream {
public:
    // Creates the file, replacing an existing one; vb::Error 76 "Path not found" when it cannot
    // be created.
    explicit TextFile(const std::filesystem::path& path);
    void WriteLine(const std::string& text) override;
    // vb::Error 57 "Device I/O error" when what was written cannot be flushed.
    void Close() override;

private:
    std::ofstream m_file;
};

} // namespace scripting
