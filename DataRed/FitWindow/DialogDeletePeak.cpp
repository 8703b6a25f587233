/*
 * Asks whether a peak should be deleted along with its dependents, which it shows as an expanded
 * tree. The constructor builds the widgets, SetTree fills in the dependents, and the clicked
 * button ends the dialog with its own result code.
 */
#include "DataRed/FitWindow/DialogDeletePeak.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

void addNodes(QTreeWidgetItem* parent, const PKFIT::TDeleteTreeNode& node) {
    // Constructing the item with a parent appends it there and hands over ownership, so nothing
    // here deletes it. Children follow depth first, in their stored order.
    auto* item = new QTreeWidgetItem(parent, {QString::fromStdString(node.Text)});
    for (const auto& child : node.Children)
        addNodes(item, child);
}

} // namespace

TDialogDeletePeak::TDialogDeletePeak(QWidget* owner) : QDialog(owner) {
    setObjectName("DialogDeletePeak");
    setWindowTitle("Delete Peak with Dependents");
    resize(310, 247);
    Label1 = new QLabel("The peak you wish to delete has the following dependents. Are you sure "
                        "you wish to delete it?",
                        this);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setHeaderHidden(true);
    TreeView1->setIndentation(19);
    Button1 = new QPushButton("&Yes", this);
    Button1->setObjectName("Button1");
    Button2 = new QPushButton("&No", this);
    Button2->setObjectName("Button2");
    // No is the default button, so pressing Enter at once does not confirm the deletion.
    Button2->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(TreeView1);
    layout->addLayout(buttons);
    // Escape goes through QDialog's reject instead of these handlers.
    connect(Button1, &QPushButton::clicked, this, [this] { done(ResultYes); });
    connect(Button2, &QPushButton::clicked, this, [this] { done(ResultNo); });
}

void TDialogDeletePeak::SetTree(const PKFIT::TDeleteTreeNode& root) {
    // Clearing deletes the earlier items, so the tree can be set again.
    TreeView1->clear();
    auto* item = new QTreeWidgetItem(TreeView1, {QString::fromStdString(root.Text)});
    for (const auto& child : root.Children)
        addNodes(item, child);
    // Expansion comes last because it acts on the items already present.
    TreeView1->expandAll();
}
