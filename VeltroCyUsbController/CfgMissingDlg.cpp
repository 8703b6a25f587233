#include "VeltroCyUsbController/CfgMissingDlg.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace veltro {

namespace {

std::shared_ptr<TCfgMissingDlgHost>& installedHost() {
    static std::shared_ptr<TCfgMissingDlgHost> host;
    return host;
}

ui::FileQuestion openDialog() {
    ui::FileQuestion question;
    question.kind = ui::FileDialogKind::Save;
    question.caption = "Save File Name?";
    question.flags = ui::OFN_OVERWRITEPROMPT | ui::OFN_NOREADONLYRETURN;
    return question;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Writes the text beside the file and then puts it in the file's place, so that a failure leaves
// the file as it was.
bool writeWhole(const std::filesystem::path& path, const std::string& text, std::string& error) {
    std::filesystem::path temporary = path;
    temporary += ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            error = std::strerror(errno);
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code renamed;
    std::filesystem::rename(temporary, path, renamed);
    if (renamed) {
        error = renamed.message();
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}

} // namespace

TCfgMissingDlg::TCfgMissingDlg(std::vector<std::string> lines)
    : m_lines(std::move(lines)), m_openDialog(openDialog()) {}

void TCfgMissingDlg::SaveToFileButtonClick() {
    const auto choice = ui::service()->chooseFile(m_openDialog);
    if (!choice)
        return;
    std::string error;
    if (!writeWhole(choice->path, joined(m_lines), error))
        ui::service()->ask({Caption, "Unable to write '" + choice->path + "': " + error,
                            ui::Buttons::Ok, ui::Icon::Error});
}

void TCfgMissingDlg::ShowModal() {
    if (const auto host = cfgMissingDlgHost()) {
        host->ShowModal(*this);
        return;
    }
    ui::service()->ask({Caption, std::string(Label1Text) + "\n\n" + joined(m_lines),
                        ui::Buttons::Ok, ui::Icon::Information});
}

void setCfgMissingDlgHost(std::shared_ptr<TCfgMissingDlgHost> host) {
    installedHost() = std::move(host);
}

std::shared_ptr<TCfgMissingDlgHost> cfgMissingDlgHost() {
    return installedHost();
}

} // namespace veltro
