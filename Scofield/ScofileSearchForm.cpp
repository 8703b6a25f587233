#include "Scofield/ScofileSearchForm.h"

#include "Scofield/ScofieldTable.h"

#include <cstddef>
#include <utility>

namespace scofield {

namespace {

std::shared_ptr<TScofileSearchFormHost>& installedHost() {
    static std::shared_ptr<TScofileSearchFormHost> host;
    return host;
}

TScofileSearchForm::GridTexts gridTexts() {
    TScofileSearchForm::GridTexts texts{"Field Name", "Type", "Use"};
    std::size_t next = TScofileSearchForm::GridColumns;
    for (const ScofieldColumn& column : ScofieldColumns()) {
        texts[next++] = column.name;
        texts[next++] = column.typeText;
        texts[next++] = column.useText;
    }
    return texts;
}

ui::FileQuestion openDialog() {
    ui::FileQuestion question;
    question.kind = ui::FileDialogKind::Open;
    question.caption = "Open Scofield Table";
    question.filter = "jet database (*.mdb)|*.mdb|any file (*.*)|*.*";
    question.flags = ui::OFN_HIDEREADONLY | ui::OFN_PATHMUSTEXIST | ui::OFN_FILEMUSTEXIST;
    return question;
}

} // namespace

TScofileSearchForm::TScofileSearchForm() : m_grid(gridTexts()), m_openDialog(openDialog()) {}

void TScofileSearchForm::SetTablePath(const std::string& path) {
    m_fileName = path;
    m_openDialog.fileName = path;
}

void TScofileSearchForm::BtnBrowseClick() {
    if (const auto picked = ui::service()->chooseOpenFile(m_openDialog)) {
        m_fileName = *picked;
        m_openDialog.fileName = *picked;
    }
}

int TScofileSearchForm::ShowModal() {
    const auto host = scofileSearchFormHost();
    if (!host)
        return mrCancel;
    return host->ShowModal(*this) == mrYes ? mrYes : mrCancel;
}

void setScofileSearchFormHost(std::shared_ptr<TScofileSearchFormHost> host) {
    installedHost() = std::move(host);
}

std::shared_ptr<TScofileSearchFormHost> scofileSearchFormHost() {
    return installedHost();
}

} // namespace scofield
