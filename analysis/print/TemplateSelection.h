// The rules of the template choice form frmSelectTemplate: the seven standard templates of the
// Templates folder, one per picture button, and the working choice the form shows until "Save and
// Close" makes it the chosen one. The form shows and forwards; prSelectTemplate reads TemplateName
// and TemplatePath after the form has been hidden.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace analysis {

class TemplateSelection {
public:
    static constexpr int ButtonCount = 7;
    static constexpr std::array<const char*, ButtonCount> StandardTemplates{
        "L1S1.fr3", "L1Sp1.fr3", "L2St1.fr3", "L4S1.fr3", "P1Spt1.fr3", "P2S1.fr3", "P6S1.fr3"};

    // standardFolder: the program folder's Templates folder, ending with the separator.
    explicit TemplateSelection(std::string standardFolder);

    // The button of a standard template (names compared exactly); none for any other name.
    static std::optional<int> standardButton(const std::string& name);

    void LoadTempName(const std::string& name, const std::string& folder);
    void ClickStandard(int index);
    // "Browse": the open-file dialog's full file name and file title.
    void Browsed(const std::string& fileName, const std::string& fileTitle);
    void SaveAndClose();
    // "Cancel" keeps TemplateName and TemplatePath as LoadTempName left them.
    void Cancel() {}

    const std::string& TemplateName() const { return m_templateName; }
    const std::string& TemplatePath() const { return m_templatePath; }
    const std::string& WorkingName() const { return m_workingName; } // txtNameTemplate
    const std::string& WorkingFolder() const { return m_workingFolder; }
    // The button painted green; none when the working choice is no standard template.
    std::optional<int> GreenButton() const { return m_green; }
    // lblStandardVsCustom: "Standard" or "Custom".
    const std::string& Kind() const { return m_kind; }
    const std::string& StandardFolder() const { return m_standardFolder; }

private:
    std::string m_standardFolder;
    std::string m_templateName;
    std::string m_templatePath;
    std::string m_workingName;
    std::string m_workingFolder;
    std::optional<int> m_green;
    std::string m_kind;
};

inline constexpr const char* StandardKindText = "Standard";
inline constexpr const char* CustomKindText = "Custom";

} // namespace analysis
