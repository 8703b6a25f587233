#include "Viewer/docpanel/ExperimentBrowser.h"

#include "Viewer/store/basDeclares.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/dao/Dao.h"
#include "platform/forms/TreeView.h"
#include "platform/registry/RegistryComponent.h"
#include "platform/ui/CommonDialog.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/MousePointer.h"
#include "platform/vb/Error.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

namespace {

std::string rtrim(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string valueText(const com::Variant& value) {
    return value.isNull() || value.isEmpty() ? std::string() : value.toString();
}

std::string errorText(const std::exception& e) {
    if (const auto* vbError = dynamic_cast<const vb::Error*>(&e))
        return vbError->description();
    return e.what();
}

bool startsWithNoCase(const std::string& key, char letter) {
    return !key.empty() && (key[0] == letter || key[0] == letter + ('a' - 'A'));
}

// The key from its second character on, at most 150 characters.
std::string projectOfKey(const std::string& key) {
    return key.substr(1, 150);
}

} // namespace

void ExperimentBrowser::changed() const {
    if (onTreeChanged)
        onTreeChanged();
}

void ExperimentBrowser::addNode(std::string key, std::string text, com::Variant tag, int parent) {
    for (const Node& node : m_nodes) {
        if (com::equalsNoCase(node.key, key))
            throw vb::Error(forms::errKeyNotUnique, "Key is not unique in collection", "TreeView");
    }
    m_nodes.push_back({std::move(key), std::move(text), std::move(tag), parent});
}

void ExperimentBrowser::fillFrom(const std::string& path) {
    const std::string folder = reg::FolderOf(path);
    if (!folder.empty())
        std::filesystem::current_path(folder);
    auto db = dao::DBEngine::instance().OpenDatabase(path);
    auto rows = db->OpenRecordset("qryList" + Prefix + "Projects", dao::dbOpenSnapshot);
    if (rows->Eof())
        return;
    rows->MoveFirst();
    auto field = [&](const char* name) { return rows->Fields()(name)->Value(); };
    auto addExperiment = [&](int project) {
        addNode("E" + valueText(field("firstofID")), valueText(field("experiment name")),
                field("Experiment Comment"), project);
    };
    while (!rows->Eof()) {
        const std::string name = valueText(field("project name"));
        addNode("P" + name, name, field("Experiment Comment"), -1);
        const int project = static_cast<int>(m_nodes.size()) - 1;
        if (!field("experiment name").isNull())
            addExperiment(project);
        const std::string remembered = rtrim(name);
        rows->MoveNext();
        while (!rows->Eof() &&
               com::equalsNoCase(rtrim(valueText(field("project name"))), remembered)) {
            addExperiment(project);
            rows->MoveNext();
        }
    }
}

void ExperimentBrowser::FillList() {
    ui::setScreenMousePointer(ui::MousePointer::Hourglass);
    m_nodes.clear();
    try {
        if (!dbname.empty())
            fillFrom(dbname);
    } catch (const std::exception& e) {
        changed();
        ui::setScreenMousePointer(ui::MousePointer::Default);
        ui::service()->ask({{},
                            "An error occured while trying to access project database: " + dbname +
                                ".  The error was '" + errorText(e) + "'.",
                            ui::Buttons::Ok});
        return;
    }
    changed();
    ui::setScreenMousePointer(ui::MousePointer::Default);
}

void ExperimentBrowser::setDatabasePath(const std::string& vNewValue) {
    dbname = vNewValue;
    if (!com::equalsNoCase(dbname, olddbname) && !dbname.empty())
        FillList();
}

void ExperimentBrowser::Form_Activate() {
    olddbname = dbname;
}

void ExperimentBrowser::dbname_GotFocus() {
    olddbname = dbname;
}

void ExperimentBrowser::dbname_LostFocus() {
    if (!com::equalsNoCase(dbname, olddbname))
        FillList();
}

void ExperimentBrowser::DbBrowse_Click() {
    ui::CommonDialog CD1;
    CD1.FileName = "*.mdb";
    CD1.ShowOpen();
    dbname = CD1.FileName;
    FillList();
}

void ExperimentBrowser::TreeView1_NodeClick(const Node* node) {
    if (!node)
        return;
    if (startsWithNoCase(node->key, 'P')) {
        proj = projectOfKey(node->key);
    } else if (startsWithNoCase(node->key, 'E')) {
        exp = node->text;
        desc = valueText(basDeclares::NullDefault(node->tag, com::Variant("")));
        if (node->parent >= 0 && node->parent < static_cast<int>(m_nodes.size()))
            proj = projectOfKey(m_nodes[static_cast<std::size_t>(node->parent)].key);
    }
}

void ExperimentBrowser::PasteBtn_Click() {
    if (hide)
        hide();
    exitflag = 1;
}

void ExperimentBrowser::Cancelbtn_Click() {
    if (hide)
        hide();
    exitflag = 2;
}

// --- the dialog

ExperimentBrowserDialog::ExperimentBrowserDialog(QWidget* owner) : QDialog(owner) {
    setObjectName("frmbrowse");
    setWindowTitle("Browse for experiment.");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* label = new QLabel("Project Database:", this);
    label->setObjectName("Label1");
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_dbname = new QLineEdit(this);
    m_dbname->setObjectName("dbname");
    m_dbname->installEventFilter(this);
    auto* browse = new QPushButton(this);
    browse->setObjectName("DbBrowse");
    browse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName("TreeView1");
    m_tree->setHeaderHidden(true);
    auto* paste = new QPushButton("&Paste", this);
    paste->setObjectName("PasteBtn");
    auto* cancel = new QPushButton("&Cancel", this);
    cancel->setObjectName("Cancelbtn");

    auto* boxRow = new QHBoxLayout;
    boxRow->addWidget(label);
    boxRow->addWidget(m_dbname, 1);
    boxRow->addWidget(browse);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(paste);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(boxRow);
    layout->addWidget(m_tree, 1);
    layout->addLayout(buttons);

    m_form.onTreeChanged = [this] { showTree(); };
    m_form.hide = [this] { hide(); };
    connect(browse, &QPushButton::clicked, this, [this] {
        takeBox();
        m_form.DbBrowse_Click();
        m_dbname->setText(QString::fromStdString(m_form.dbname));
    });
    connect(paste, &QPushButton::clicked, this, [this] { m_form.PasteBtn_Click(); });
    connect(cancel, &QPushButton::clicked, this, [this] { m_form.Cancelbtn_Click(); });
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        const int index = item ? item->data(0, Qt::UserRole).toInt() : -1;
        const auto& nodes = m_form.nodes();
        m_form.TreeView1_NodeClick(index >= 0 && index < static_cast<int>(nodes.size())
                                       ? &nodes[static_cast<std::size_t>(index)]
                                       : nullptr);
    });
}

void ExperimentBrowserDialog::takeBox() {
    m_form.dbname = m_dbname->text().toStdString();
}

void ExperimentBrowserDialog::showTree() {
    m_dbname->setText(QString::fromStdString(m_form.dbname));
    m_tree->clear();
    std::vector<QTreeWidgetItem*> items;
    const auto& nodes = m_form.nodes();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto& node = nodes[i];
        QTreeWidgetItem* item =
            node.parent < 0 ? new QTreeWidgetItem(m_tree)
                            : new QTreeWidgetItem(items[static_cast<std::size_t>(node.parent)]);
        item->setText(0, QString::fromStdString(node.text));
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        items.push_back(item);
    }
}

void ExperimentBrowserDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (parentWidget())
        move(parentWidget()->geometry().center() - rect().center());
    m_dbname->setText(QString::fromStdString(m_form.dbname));
    m_form.Form_Activate();
}

bool ExperimentBrowserDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_dbname) {
        if (event->type() == QEvent::FocusIn) {
            takeBox();
            m_form.dbname_GotFocus();
        } else if (event->type() == QEvent::FocusOut) {
            takeBox();
            m_form.dbname_LostFocus();
        }
    }
    return QDialog::eventFilter(watched, event);
}
