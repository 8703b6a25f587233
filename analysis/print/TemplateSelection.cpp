#include "analysis/print/TemplateSelection.h"

#include <algorithm>

namespace analysis {

TemplateSelection::TemplateSelection(std::string standardFolder)
    : m_standardFolder(std::move(standardFolder)) {}

std::optional<int> TemplateSelection::standardButton(const std::string& name) {
    const auto at = std::find(StandardTemplates.begin(), StandardTemplates.end(), name);
    if (at == StandardTemplates.end())
        return std::nullopt;
    return static_cast<int>(at - StandardTemplates.begin());
}

void TemplateSelection::LoadTempName(const std::string& name, const std::string& folder) {
    m_templateName = m_workingName = name;
    m_templatePath = m_workingFolder = folder;
    m_green = standardButton(name);
    if (m_green) {
        m_kind = StandardKindText;
        m_templatePath = m_workingFolder = m_standardFolder;
    } else {
        m_kind = CustomKindText;
    }
}

void TemplateSelection::ClickStandard(int index) {
    if (index < 0 || index >= ButtonCount)
        return;
    m_green = index;
    m_workingName = StandardTemplates[static_cast<size_t>(index)];
    m_kind = StandardKindText;
    m_workingFolder = m_standardFolder;
}

void TemplateSelection::Browsed(const std::string& fileName, const std::string& fileTitle) {
    m_workingName = fileTitle;
    m_workingFolder =
        fileName.substr(0, fileName.size() - std::min(fileName.size(), fileTitle.size()));
    m_green.reset();
    m_kind = CustomKindText;
}

void TemplateSelection::SaveAndClose() {
    m_templateName = m_workingName;
    m_templatePath = m_workingFolder;
}

} // namespace analysis
