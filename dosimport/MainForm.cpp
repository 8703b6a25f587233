#include "dosimport/MainForm.h"

#include "dosimport/DestinationDatabase.h"
#include "dosimport/FileView.h"
#include "dosimport/FolderView.h"
#include "dosimport/ImportFile.h"
#include "dosimport/MdbSelectDlg.h"
#include "dosimport/RegionFolders.h"
#include "platform/forms/ErrorReport.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/MousePointer.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>
#include <filesystem>
#include <optional>

namespace dosimport {

namespace {

QString shownText(const std::string& text) {
    return QString::fromStdString(text).replace("\r\n", "\n");
}

bool existingFile(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// Where the chooser opens first: the destination's folder when there is one, else the home folder.
QString chooserStart(const std::string& destination) {
    const QFileInfo file(QString::fromStdString(destination));
    return !destination.empty() && file.absoluteDir().exists() ? file.absolutePath()
                                                               : QDir::homePath();
}

} // namespace

MainForm::MainForm(const QString& startFolder, QWidget* parent) : QMainWindow(parent) {
    setObjectName("MainForm");
    setWindowTitle("Ravude Xps file Import Utility for Norvane");
    buildControls();
    connectControls();
    setMessages(HelpText());
    // Start: the tree linked to the list and opened at the start folder.
    m_files->linkTo(*m_folders);
    m_folders->navigate(startFolder);
    m_path->setText(m_folders->selectedDisplayName());
    resize(960, 720);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

MainForm::~MainForm() = default;

void MainForm::buildControls() {
    auto* central = new QWidget(this);
    m_path = new QLineEdit(central);
    m_path->setObjectName("txtPath");
    m_path->setReadOnly(true);

    m_folders = new FolderView(central);
    m_folders->setObjectName("FolderView1");
    m_files = new FileView(FileView::Content::Files, central);
    m_files->setObjectName("FileView1");
    m_files->setPattern(FilePattern(false));
    auto* panes = new QSplitter(Qt::Horizontal);
    panes->setObjectName("PaneSplitter");
    panes->addWidget(m_folders);
    panes->addWidget(m_files);
    panes->setSizes({320, 640});

    auto* lower = new QWidget;
    lower->setObjectName("LowerPanel");
    m_import = new QPushButton("Import", lower);
    m_import->setObjectName("cmdImport");
    m_import->setEnabled(false);
    auto* selectAll = new QPushButton("Select All Files", lower);
    selectAll->setObjectName("cmdSelectAll");
    auto* clearAll = new QPushButton("Clear All Files", lower);
    clearAll->setObjectName("cmdClearAll");
    m_hideRegionFolders = new QCheckBox("Hide mrs region subfolders", lower);
    m_hideRegionFolders->setObjectName("chkHideRegionFolders");
    m_hideRegionFolders->setChecked(true);
    m_hideRegions = new QCheckBox("Hide individual regions", lower);
    m_hideRegions->setObjectName("chkHideRegions");
    auto* label = new QLabel("Destination database:", lower);
    m_destination = new QLineEdit(lower);
    m_destination->setObjectName("txtDestination");
    label->setBuddy(m_destination);
    auto* browse = new QPushButton("Browse...", lower);
    browse->setObjectName("cmdBrowse");
    auto* create = new QPushButton("New...", lower);
    create->setObjectName("cmdNew");
    m_messages = new QPlainTextEdit(lower);
    m_messages->setObjectName("txtMessages");
    m_messages->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* grid = new QGridLayout(lower);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* commands = new QHBoxLayout;
    commands->addWidget(m_import);
    commands->addWidget(selectAll);
    commands->addWidget(clearAll);
    commands->addStretch();
    commands->addWidget(m_hideRegionFolders);
    commands->addWidget(m_hideRegions);
    grid->addLayout(commands, 0, 0, 1, 4);
    grid->addWidget(label, 1, 0);
    grid->addWidget(m_destination, 1, 1);
    grid->addWidget(browse, 1, 2);
    grid->addWidget(create, 1, 3);
    grid->addWidget(m_messages, 2, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);

    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->setObjectName("Splitter1");
    splitter->addWidget(panes);
    splitter->addWidget(lower);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);

    auto* layout = new QVBoxLayout(central);
    layout->addWidget(m_path);
    layout->addWidget(splitter, 1);
    setCentralWidget(central);

    m_status = new QLabel(this);
    m_status->setObjectName("StatusBar1Panel1");
    statusBar()->setObjectName("StatusBar1");
    statusBar()->addWidget(m_status, 1);

    connect(selectAll, &QPushButton::clicked, this,
            [this] { forms::runHandler([&] { cmdSelectAll_Click(); }); });
    connect(clearAll, &QPushButton::clicked, this,
            [this] { forms::runHandler([&] { cmdClearAll_Click(); }); });
    connect(browse, &QPushButton::clicked, this,
            [this] { forms::runHandler([&] { cmdBrowse_Click(); }); });
    connect(create, &QPushButton::clicked, this,
            [this] { forms::runHandler([&] { cmdNew_Click(); }); });
}

void MainForm::connectControls() {
    m_folders->setHideFolder([this](const QString& path) { return hidesFolder(path); });
    connect(m_folders, &FolderView::selectedFolderChanged, this,
            [this](const QString& folder) { m_path->setText(folder); });
    connect(m_files, &FileView::selectionChangedFor, this, [this](const QString& item) {
        try {
            UpdateImportButton(item);
        } catch (const std::exception&) {
            setStatus("cannot parse " + item.toStdString());
        }
    });
    connect(m_files, &FileView::itemOpened, this,
            [this](const QString& item) { forms::runHandler([&] { ImportItem(item); }); });
    connect(m_import, &QPushButton::clicked, this,
            [this] { forms::runHandler([&] { cmdImport_Click(); }); });
    connect(m_hideRegionFolders, &QCheckBox::clicked, this,
            [this] { forms::runHandler([&] { chkHideRegionFolders_Click(); }); });
    connect(m_hideRegions, &QCheckBox::clicked, this,
            [this] { forms::runHandler([&] { chkHideRegions_Click(); }); });
    connect(m_destination, &QLineEdit::textChanged, this,
            [this] { UpdateImportButton(m_files->currentPath()); });
}

std::string MainForm::Messages() const {
    return m_messages->toPlainText().replace("\n", "\r\n").toStdString();
}

void MainForm::setMessages(const std::string& text) {
    m_messages->setPlainText(shownText(text));
    m_messages->verticalScrollBar()->setValue(m_messages->verticalScrollBar()->maximum());
}

std::string MainForm::StatusText() const {
    return m_status->text().toStdString();
}

void MainForm::setStatus(const std::string& text) {
    m_status->setText(QString::fromStdString(text));
}

std::string MainForm::destination() const {
    return m_destination->text().toStdString();
}

bool MainForm::hidesFolder(const QString& path) const {
    try {
        return m_hideRegionFolders->isChecked() && !path.isEmpty() && QFileInfo(path).isDir() &&
               IsRegionFolder(path.toStdString());
    } catch (...) {
        return false; // shown
    }
}

void MainForm::UpdateImportButton(const QString& changedItem) {
    m_import->setEnabled(!destination().empty() && !changedItem.isEmpty() &&
                         !m_files->selectedPaths().isEmpty());
}

void MainForm::ImportItem(const QString& path) {
    const std::string item = path.toStdString();
    std::optional<ui::WaitCursor> busy;
    try {
        const std::string database = destination();
        if (existingFile(database) && !item.empty()) {
            busy.emplace();
            const std::string line = ImportFile(item, database);
            setMessages(MessagesAfterImport(Messages(), m_importedSomething, line));
            m_importedSomething = true;
            busy.reset();
            m_files->mark(path);
        } else if (!database.empty()) {
            MessageBox("The destination database '" + database + "' does not exist.\r\n" +
                           "Please correct before importing data.",
                       ProgramName, MB_OK | MB_ICONEXCLAMATION);
        } else {
            MessageBox("Please select or create a destination database before importing files",
                       ProgramName, MB_OK);
        }
    } catch (const std::exception& e) {
        busy.reset();
        setStatus("Import of " + item + " failed: " + e.what());
    }
}

void MainForm::cmdImport_Click() {
    for (const QString& item : m_files->selectedPaths()) {
        ImportItem(item);
        m_files->setSelected(item, false);
    }
    m_import->setEnabled(false);
}

void MainForm::cmdSelectAll_Click() {
    m_files->selectAll();
    m_import->setEnabled(true);
}

void MainForm::cmdClearAll_Click() {
    m_files->clearSelection();
    m_import->setEnabled(false);
}

void MainForm::chkHideRegionFolders_Click() {
    m_folders->refresh();
}

void MainForm::chkHideRegions_Click() {
    m_files->setPattern(FilePattern(m_hideRegions->isChecked()));
    m_folders->refresh();
}

void MainForm::cmdBrowse_Click() {
    if (!m_chooser)
        m_chooser = new MdbSelectDlg(chooserStart(destination()), this);
    m_chooser->exec();
    if (!m_chooser->FileName().empty()) {
        m_destination->setText(QString::fromStdString(m_chooser->FileName()));
        UpdateImportButton(m_files->currentPath());
    }
}

void MainForm::cmdNew_Click() {
    ui::FileQuestion question;
    question.kind = ui::FileDialogKind::Open;
    question.caption = "Create new destination database";
    question.filter = "database (*.mdb)|*.mdb";
    question.defaultExt = "mdb";
    question.fileName = "*.mdb";
    try {
        if (const auto viewer = ViewerFolder())
            question.initialFolder = viewer->parent_path().string();
    } catch (const std::exception&) {
        // The dialog opens where it likes.
    }
    const auto chosen = ui::service()->chooseOpenFile(question);
    if (!chosen || chosen->empty())
        return;
    try {
        if (!CreateDatabaseFromTemplate(*chosen, TemplateDatabase()))
            return;
        m_destination->setText(QString::fromStdString(*chosen));
    } catch (const std::exception& e) {
        MessageBox(std::string("Error creating new database: ") + e.what(), ProgramName, MB_OK);
    }
}

} // namespace dosimport
