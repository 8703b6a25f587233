#include "dosimport/MdbSelectDlg.h"

#include "dosimport/FileView.h"
#include "dosimport/FolderView.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/forms/ControlHost.h"
#include "platform/forms/ErrorReport.h"
#include "platform/ui/MousePointer.h"
#include "serialize/interfaces/VDataSer.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <filesystem>
#include <optional>

namespace dosimport {

namespace {

// A file of the list that is no folder.
bool isFileItem(const QString& item) {
    return !item.isEmpty() && !QFileInfo(item).isDir();
}

bool fileExists(const QString& item) {
    return isFileItem(item) && QFileInfo(item).isFile();
}

} // namespace

MdbSelectDlg::MdbSelectDlg(const QString& startFolder, QWidget* parent)
    : QDialog(parent), m_path(new QLineEdit(this)), m_folders(new FolderView(this)),
      m_files(new FileView(FileView::Content::FoldersAndFiles, this)),
      m_select(new QPushButton("Select", this)), m_projectPane(new QWidget(this)) {
    setObjectName("MdbSelectDlg");
    setWindowTitle("Browse for destination database");
    m_path->setObjectName("txtPath");
    m_path->setReadOnly(true);
    m_folders->setObjectName("FolderView1");
    m_files->setObjectName("FileView1");
    m_files->setPattern("*.mdb");
    m_projectPane->setObjectName("PrjBrowse1Pane");
    m_select->setObjectName("cmdSelect");
    m_select->setEnabled(false);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cmdCancel");

    auto* panes = new QSplitter(Qt::Horizontal, this);
    panes->addWidget(m_folders);
    panes->addWidget(m_files);
    panes->addWidget(m_projectPane);
    panes->setSizes({260, 300, 300});
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_select);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_path);
    layout->addWidget(panes, 1);
    layout->addLayout(buttons);

    auto* paneLayout = new QVBoxLayout(m_projectPane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    m_controls = std::make_unique<forms::ControlHost>(*m_projectPane);
    forms::ControlSite& site = m_controls->add("VDataSer.PrjBrowse", "PrjBrowse1", m_projectPane);
    paneLayout->addWidget(site.widget());

    connect(m_folders, &FolderView::selectedFolderChanged, this,
            [this](const QString& folder) { m_path->setText(folder); });
    m_files->linkTo(*m_folders);
    connect(m_files, &FileView::selectionChangedFor, this, [this](const QString& item) {
        forms::runHandler([&] { FileView1_SelectionChanged(item); });
    });
    connect(m_files, &FileView::itemSelected, this, [this](const QString& item, bool selected) {
        forms::runHandler([&] { FileView1_ItemSelected(item, selected); });
    });
    connect(m_files, &FileView::selectionCleared, this,
            [this] { forms::runHandler([&] { FileView1_SelectionCleared(); }); });
    connect(m_files, &FileView::itemOpened, this, [this](const QString& item) {
        forms::runHandler([&] { FileView1_ItemOpened(item); });
    });
    connect(m_select, &QPushButton::clicked, this,
            [this] { forms::runHandler([&] { cmdSelect_Click(); }); });
    connect(cancel, &QPushButton::clicked, this,
            [this] { forms::runHandler([&] { cmdCancel_Click(); }); });

    m_folders->navigate(startFolder);
    m_path->setText(m_folders->selectedDisplayName());
    m_fileName.clear();
    m_folders->setFocus();
    // A fixed frame.
    resize(900, 520);
    setFixedSize(size());
}

MdbSelectDlg::~MdbSelectDlg() = default;

IDispatch* MdbSelectDlg::PrjBrowse1() const {
    return m_controls->control("PrjBrowse1");
}

void MdbSelectDlg::SetFileName(const std::string& path) {
    std::error_code error;
    m_fileName = std::filesystem::is_regular_file(path, error) ? path : std::string();
}

void MdbSelectDlg::reject() {
    cmdCancel_Click();
}

void MdbSelectDlg::showProjects(const std::string& database) {
    com::ComPtr<_PrjBrowse> browser;
    com::check(com::ComPtr<IDispatch>(PrjBrowse1()).query(browser));
    com::check(browser->put_CurrentDatabase(com::Bstr(database).get()));
}

void MdbSelectDlg::clearChoice() {
    m_fileName.clear();
    showProjects("");
}

void MdbSelectDlg::FileView1_SelectionChanged(const QString& item) {
    std::optional<ui::WaitCursor> busy;
    try {
        if (!isFileItem(item)) {
            m_select->setEnabled(false);
            return;
        }
        SetFileName(item.toStdString());
        if (fileExists(item)) {
            busy.emplace();
            showProjects(item.toStdString());
            m_select->setEnabled(true);
        }
    } catch (const std::exception&) {
        busy.reset();
        m_fileName.clear();
    }
}

void MdbSelectDlg::FileView1_ItemSelected(const QString& item, bool selected) {
    if (selected)
        m_select->setEnabled(isFileItem(item));
    else
        clearChoice();
}

void MdbSelectDlg::FileView1_SelectionCleared() {
    clearChoice();
}

void MdbSelectDlg::FileView1_ItemOpened(const QString& item) {
    chooseAndHide(item);
}

void MdbSelectDlg::cmdSelect_Click() {
    if (const QString item = m_files->currentPath(); !item.isEmpty())
        chooseAndHide(item);
}

void MdbSelectDlg::cmdCancel_Click() {
    m_fileName.clear();
    QDialog::reject();
}

void MdbSelectDlg::chooseAndHide(const QString& item) {
    if (!fileExists(item))
        return;
    m_fileName = item.toStdString();
    accept();
}

} // namespace dosimport
