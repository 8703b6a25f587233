#include "analysis/export/ExportCommand.h"

#include "analysis/excel/ExportCode.h"
#include "analysis/export/TextStream.h"
#include "analysis/export/VamasMRSExporter.h"
#include "platform/com/Error.h"
#include "platform/registry/RegistryComponent.h"
#include "platform/sheet/AtomicFile.h"
#include "platform/ui/CommonDialog.h"
#include "platform/ui/MessageBox.h"

#include <exception>

namespace exportcmd {

namespace {

// The value, or "Not set" written under its name when it is missing or empty.
std::string readOrNotSet(reg::RegistryObject& key, const char* name) {
    std::string value = key.ReadValue(name);
    if (!value.empty())
        return value;
    key.WriteValue(NotSet, name);
    return NotSet;
}

// True when the document holds at least one spectrum.
bool hasSpectra(IEDoc* doc) {
    if (!doc)
        return false;
    com::ComPtr<IDatasetCollection> datasets;
    com::check(doc->get_Datasets(datasets.put()));
    LONG count = 0;
    com::check(datasets->get_Count(&count));
    return count > 0;
}

} // namespace

HeaderTexts SplitDescription(const std::string& description) {
    if (!description.starts_with("Sample"))
        return {{}, description};
    const auto colon = description.find(':');
    return {colon == std::string::npos ? description : description.substr(colon + 1), {}};
}

std::string DefaultFileName(const std::string& experimentName) {
    std::string name = experimentName;
    if (const auto colon = name.find(':'); colon != std::string::npos)
        name.erase(colon, 1);
    return name + ".vms";
}

void ExportCommand::Parameters(IEDoc* doc, const std::string& project,
                               const std::string& experiment, const std::string& description) {
    m_formatState = StateExit;
    m_institution = NotSet;
    m_model = NotSet;
    m_experimentName = experiment;
    try {
        if (!knowInstrument() || !chooseSource(project, description)) {
            MsgBox(CancelledMessage);
            return;
        }
        if (runExport(doc))
            MsgBox(SuccessMessage);
    } catch (const std::exception&) {
        // A failing registry, file or export ends the command without a message.
    }
}

// The institution and model from the registry; asked for while either is "Not set". False when
// the user cancels.
bool ExportCommand::knowInstrument() {
    {
        reg::RegistryObject key;
        key.OpenKey(HKEY_LOCAL_MACHINE, ConfigurationKey);
        m_institution = readOrNotSet(key, InstitutionValue);
        m_model = readOrNotSet(key, ModelValue);
    }
    if (m_institution != NotSet && m_model != NotSet)
        return true;

    InstrumentInfoModel form;
    form.Pram(m_institution, m_model, m_formatState);
    m_windows.showInstrumentInfo(form);
    if (form.cancelstate() == StateExit)
        return false;
    form.results(m_institution, m_model);
    reg::RegistryObject key;
    key.OpenKey(HKEY_LOCAL_MACHINE, ConfigurationKey);
    key.WriteValue(m_model, ModelValue);
    key.WriteValue(m_institution, InstitutionValue);
    return true;
}

// The source dialog; false when it is cancelled or closed.
bool ExportCommand::chooseSource(const std::string& project, const std::string& description) {
    SourceInfoModel form;
    form.prams(m_formatState, project, m_experimentName, description);
    m_windows.showSourceInfo(form);
    m_formatState = form.FormatState();
    if (m_formatState == StateExit)
        return false;
    m_allRegions = form.allRegions;
    m_experimentId = form.experiment;
    m_header = SplitDescription(form.description);
    return true;
}

// The chosen export; true when it completed.
bool ExportCommand::runExport(IEDoc* doc) {
    if (m_formatState == StateVamas)
        return exportVamas(doc);
    if (m_formatState == StateExcel) {
        if (!doc) {
            MsgBox(NoSpectrumMessage);
            return false;
        }
        m_windows.showStatus(ExcelStatus);
        const bool done = ExportCode::ExportToExcel(doc, m_allRegions);
        m_windows.showStatus({});
        return done;
    }
    if (m_formatState == StateFakedata)
        return ExportCode::WriteFakedataFile(doc);
    return false;
}

bool ExportCommand::exportVamas(IEDoc* doc) {
    if (!hasSpectra(doc)) {
        MsgBox(NoSpectrumMessage);
        return false;
    }
    ui::CommonDialog dialog;
    dialog.DialogTitle = FileDialogTitle;
    dialog.Flags = ui::cdlOFNOverwritePrompt;
    dialog.Filter = VamasFilter;
    dialog.FilterIndex = 1;
    dialog.FileName = DefaultFileName(m_experimentName);
    if (!dialog.ShowSave())
        return false;
    if (dialog.FileName.empty()) {
        MsgBox(NoFileNameMessage);
        return false;
    }
    VamasMRSExporter exporter;
    exporter.Institution = m_institution;
    exporter.InstrumentModel = m_model;
    exporter.experiment = m_experimentId;
    exporter.sample = m_header.sample;
    exporter.expdesc = m_header.expdesc;
    try {
        sheet::WriteFileAtomically(dialog.FileName, [&](const std::string& temporary) {
            scripting::TextFile file(temporary);
            exporter.Export(doc, file, m_allRegions);
            file.Close();
        });
    } catch (const std::exception& e) {
        MsgBox(VamasFailedMessage + std::string(e.what()));
        return false;
    }
    return true;
}

} // namespace exportcmd
