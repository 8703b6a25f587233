/*
 * Puts the import and backup rules behind windows. Each import dialog owns a rules object that
 * holds the nodes and a tree that only displays them. A press of the space bar goes from the tree
 * through a callback to the rules, which flip the mark, and the new texts are then written back
 * into the tree. The node's position in the rules' list is the only link between the two, so the
 * tree must be refilled whenever that list is rebuilt. The backup form instead reports through a
 * local flag, which decides whether the main window closes.
 */
#include "capture/maintenance/forms/MaintenanceForms.h"

#include "analysis/dialogs/BackupForm.h"
#include "analysis/dialogs/FormParts.h"
#include "capture/globals/MainWindowHost.h"
#include "capture/maintenance/BackupRequest.h"
#include "platform/forms/ErrorReport.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>

namespace capture::maintenanceforms {

using capture::maintenance::ImportNode;

class ImportTree : public QTreeWidget {
public:
    ImportTree(std::function<void(int32_t)> toggle, QWidget* parent)
        : QTreeWidget(parent), m_toggle(std::move(toggle)) {
        setObjectName("TreeView1");
        setHeaderHidden(true);
    }
    // A project must stand before its experiments in the list, since the parent's item is looked
    // up among those already made. With nodes P, E (parent 0), E (parent 0), item 0 exists when
    // items 1 and 2 need it.
    void fill(const std::vector<ImportNode>& nodes) {
        clear();
        m_items.clear();
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            QTreeWidgetItem* item =
                nodes[i].parent < 0 ? new QTreeWidgetItem(this)
                                    : new QTreeWidgetItem(m_items[std::size_t(nodes[i].parent)]);
            item->setText(0, QString::fromStdString(nodes[i].text));
            // The position travels with the item, so a key press can name the node to the rules.
            item->setData(0, Qt::UserRole, int(i));
            m_items.push_back(item);
        }
        expandAll();
    }
    // Only the texts are rewritten, so the selection and the expanded state survive a toggle,
    // which a call of fill would lose.
    void marked(const std::vector<ImportNode>& nodes) {
        for (std::size_t i = 0; i < nodes.size() && i < m_items.size(); ++i)
            m_items[i]->setText(0, QString::fromStdString(nodes[i].text));
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Space && currentItem()) {
            const int32_t node = currentItem()->data(0, Qt::UserRole).toInt();
            forms::runHandler([&] { m_toggle(node); });
            event->accept(); // the key goes no further
            return;
        }
        QTreeWidget::keyPressEvent(event);
    }

private:
    std::function<void(int32_t)> m_toggle;
    std::vector<QTreeWidgetItem*> m_items;
};

ImportDlg::ImportDlg(QWidget* parent) : Form("ImportDlg", parent) {
    setWindowTitle(QStringLiteral("Get Category/Recipe"));
    // The callback reads m_tree only when a key is pressed, by which time the assignment is done.
    m_tree = new ImportTree(
        [this](int32_t node) {
            m_rules.ToggleMark(node);
            m_tree->marked(m_rules.Nodes());
        },
        this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(analysisforms::namedButton(this, "CopyBtn", "&Copy", [this] { Copy(); }));
    buttons->addWidget(
        analysisforms::namedButton(this, "CloseBtn", "C&lose", [this] { unload(); }));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree, 1);
    layout->addLayout(buttons);
    resize(360, 420);
}

bool ImportDlg::FormLoad() {
    const bool open = m_rules.Load();
    // The tree is filled whatever the result, so it matches the rules' nodes even when the load
    // fails.
    m_tree->fill(m_rules.Nodes());
    return open;
}

bool ImportDlg::Open(const std::string& path) {
    const bool open = m_rules.Open(path);
    m_tree->fill(m_rules.Nodes());
    return open;
}

void ImportDlg::FillList() {
    m_rules.FillList();
    m_tree->fill(m_rules.Nodes());
}

// A successful copy unloads the dialog; otherwise it stays open for another try, with the marks
// shown as the rules now hold them.
void ImportDlg::Copy() {
    if (m_rules.Copy())
        unload();
    else
        m_tree->marked(m_rules.Nodes());
}

ImportTables::ImportTables(QWidget* parent) : Form("ImportTables", parent) {
    setWindowTitle(QStringLiteral("Import Tables"));
    m_tree = new ImportTree(
        [this](int32_t node) {
            m_rules.ToggleMark(node);
            m_tree->marked(m_rules.Nodes());
        },
        this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(analysisforms::namedButton(this, "CopyBtn", "&Copy", [this] { Copy(); }));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree, 1);
    layout->addLayout(buttons);
    resize(360, 420);
}

bool ImportTables::Open(const std::string& path) {
    const bool open = m_rules.Open(path);
    m_tree->fill(m_rules.Nodes());
    return open;
}

void ImportTables::Copy() {
    if (m_rules.Copy())
        unload();
}

void ShowCaptureBackupForm(const std::string& currentProject, QWidget* owner) {
    bool requested = false;
    // The callback sets the flag while the form is up; it is read only after the modal loop has
    // returned, so the main window is not closed from under the form.
    analysisforms::frmBackup form(currentProject, owner, [&](const std::string& destination) {
        requested = capture::maintenance::BackupNow(currentProject, destination);
        return requested;
    });
    if (form.FormLoad())
        forms::showModal(form, owner);
    if (requested)
        capture::mainWindow().CloseMainWindow();
}

} // namespace capture::maintenanceforms
