#include "analysis/export/ExportDialogs.h"

namespace exportcmd {

void InstrumentInfoModel::Pram(const std::string& institution, const std::string& model,
                               const std::string& /*state: not used*/) {
    m_institution = institution;
    m_model = model;
}

void InstrumentInfoModel::results(std::string& institution, std::string& model) const {
    institution = m_institution;
    model = m_model;
}

void SourceInfoModel::prams(const std::string& state, const std::string& projectName,
                            const std::string& experimentName, const std::string& desc) {
    m_state = state;
    project = projectName;
    experiment = experimentName;
    description = desc;
    visibleOnlyEnabled = true;
}

} // namespace exportcmd
