#include "profile/forms/OpenFileDlg.h"

#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/forms/ErrorReport.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/MousePointer.h"
#include "profile/DatabaseSnapshot.h"
#include "profile/forms/ModalRun.h"
#include "profile/forms/TreeChildForm.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>

namespace profile {

namespace {

// The Qt filter list of the dialog's "description|pattern|" filter.
QStringList qtFilters(const std::string& filter) {
    QStringList filters;
    const QStringList parts = QString::fromStdString(filter).split('|');
    for (int i = 0; i + 1 < parts.size(); i += 2)
        if (!parts[i].isEmpty())
            filters << parts[i];
    return filters;
}

bool isFile(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

} // namespace

TVezoOpenDlg::TApOpenDialog::TApOpenDialog(TVezoOpenDlg& owner)
    : QFileDialog(nullptr, "Open"), m_owner(owner) {
    setObjectName("ApOpenDialog");
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
}

void TVezoOpenDlg::TApOpenDialog::accept() {
    const QStringList files = selectedFiles();
    m_owner.m_fileName = files.isEmpty() ? std::string() : files.front().toStdString();
    bool canClose = false;
    forms::runHandler([&] { canClose = m_owner.DoCanClose(); });
    if (canClose) {
        setProperty("modalResult", mrOk);
        QFileDialog::accept();
    }
}

TVezoOpenDlg::TVezoOpenDlg(QWidget* owner) : QObject(owner) {
    FTreeForm = new TTreeSubForm;
    FDialog = new TApOpenDialog(*this);
    FDialog->setNameFilters(qtFilters(Filter));
    FCurFilterIndex = 1;
    FTreeForm->setMinimumWidth(399); // the tree window's own width beside the file list
    if (auto* grid = qobject_cast<QGridLayout*>(FDialog->layout()))
        grid->addWidget(FTreeForm, 0, grid->columnCount(), grid->rowCount(), 1);
    FDialog->resize(1150, 560);
    connect(FDialog, &QFileDialog::filterSelected, this,
            [this](const QString&) { forms::runHandler([this] { DoTypeChange(); }); });
    connect(FDialog, &QFileDialog::currentChanged, this, [this](const QString& path) {
        m_fileName = path.toStdString();
        forms::runHandler([this] { DoSelectionChange(); });
    });
    connect(FDialog, &QFileDialog::directoryEntered, this,
            [this](const QString&) { forms::runHandler([this] { DoFolderChange(); }); });
    FTreeForm->Memo1->hide();
    FTreeForm->ProjectTree->show();
    FTreeForm->OnRawNodeClicked = [this](IDispatch* unit, const std::string& db) {
        DoRawNodeClicked(unit, db);
    };
    FTreeForm->OnDredNodeClicked = [this](IDispatch* unit, const std::string& db) {
        DoDredNodeClicked(unit, db);
    };
}

TVezoOpenDlg::~TVezoOpenDlg() {
    const QPointer<TTreeSubForm> tree = FTreeForm; // goes with the dialog it is laid into
    delete FDialog;
    delete tree.data();
}

bool TVezoOpenDlg::Execute() {
    return RunModal(*FDialog) == mrOk;
}

std::string TVezoOpenDlg::FileName() const {
    return m_fileName;
}

void TVezoOpenDlg::SetFileName(const std::string& path) {
    m_fileName = path;
    FDialog->selectFile(QString::fromStdString(path));
}

int TVezoOpenDlg::FilterIndex() const {
    const QStringList filters = FDialog->nameFilters();
    const int index = static_cast<int>(filters.indexOf(FDialog->selectedNameFilter()));
    return index < 0 ? 1 : index + 1;
}

void TVezoOpenDlg::SetFilterIndex(int index) {
    const QStringList filters = FDialog->nameFilters();
    if (index >= 1 && index <= filters.size())
        FDialog->selectNameFilter(filters[index - 1]);
}

void TVezoOpenDlg::SetInitialDir(const std::string& folder) {
    FDialog->setDirectory(QString::fromStdString(folder));
}

void TVezoOpenDlg::DoTypeChange() {
    const int index = FilterIndex();
    if (index != FCurFilterIndex) {
        FCurFilterIndex = index;
        ShowPanelForFilter();
    }
}

void TVezoOpenDlg::ShowPanelForFilter() {
    const bool tree = FCurFilterIndex == 1 || FCurFilterIndex == 4;
    FTreeForm->ProjectTree->setVisible(tree);
    FTreeForm->Memo1->setVisible(!tree);
    FTreeForm->TreeLabel->setText(tree ? "Choose project and experiment" : "File preview");
    if (tree)
        LoadTree();
    else if (FCurFilterIndex == 2 || FCurFilterIndex == 3)
        PreviewTextFile();
    else
        FTreeForm->Memo1->clear();
}

void TVezoOpenDlg::DoSelectionChange() {
    // A choice belongs to the file it was made in.
    if (!DocSpec.Database.empty() && DocSpec.Database != FileName())
        DocSpec = TDocSpec{};
    if (FileName() == FPreviewedFile)
        return;
    const int index = FilterIndex();
    if (index == 1 || index == 4)
        LoadTree();
    else if (index == 2 || index == 3)
        PreviewTextFile();
}

void TVezoOpenDlg::DoFolderChange() {}

void TVezoOpenDlg::LoadTree() {
    std::optional<std::string> failure;
    {
        const ui::WaitCursor busy;
        try {
            std::string shown;
            if (isFile(FileName())) {
                if (!m_snapshots)
                    m_snapshots = std::make_unique<TSnapshotFolder>();
                shown = m_snapshots->Snapshot(FileName()).string();
                m_originals[shown] = FileName();
            }
            com::putProperty(FTreeForm->Browser(), "CurrentDatabase", com::Variant(shown));
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    if (failure)
        FTreeForm->ShowTimedHint(*failure);
}

void TVezoOpenDlg::PreviewTextFile() {
    const std::string path = FileName();
    if (!isFile(path))
        return;
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line) || line.find("file_version=") == std::string::npos)
        return;
    FTreeForm->Memo1->clear();
    do {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == "!")
            break;
        FTreeForm->Memo1->appendPlainText(QString::fromStdString(line));
    } while (std::getline(in, line));
    FPreviewedFile = path;
}

void TVezoOpenDlg::chooseUnit(IDispatch* unit, const std::string& shownDatabase, bool raw) {
    if (!unit)
        return;
    TDocSpec spec;
    spec.ProjectName = com::getProperty(unit, "Project").toString();
    spec.ExperimentName = com::getProperty(unit, "Experiment").toString();
    spec.IsRaw = raw;
    spec.DocumentId = com::getProperty(unit, "ID").toLong();
    unit->QueryInterface(IUnknown::uuid, spec.UnitRef.putVoid());
    const auto original = m_originals.find(shownDatabase);
    spec.Database = original != m_originals.end() ? original->second : shownDatabase;
    DocSpec = std::move(spec);
}

void TVezoOpenDlg::DoRawNodeClicked(IDispatch* unit, const std::string& database) {
    chooseUnit(unit, database, true);
}

void TVezoOpenDlg::DoDredNodeClicked(IDispatch* unit, const std::string& database) {
    chooseUnit(unit, database, false);
}

bool TVezoOpenDlg::DoCanClose() {
    if (FCurFilterIndex != 1 && FCurFilterIndex != 4)
        return true;
    const bool chosen = !(DocSpec.ProjectName.empty() && DocSpec.ExperimentName.empty()) &&
                        DocSpec.UnitRef && DocSpec.Database == FileName();
    if (chosen)
        return true;
    ui::Question box;
    box.caption = "FileOpen";
    box.text = "Select a project-experiment combination to open";
    box.icon = ui::Icon::Information;
    box.buttons = ui::Buttons::Ok;
    ui::service()->ask(box);
    return false;
}

} // namespace profile
