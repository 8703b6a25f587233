// frmbrowse, "Browse for experiment.": picks a project database, lists its projects and their
// experiments as a two-level tree and hands back the project, experiment and comment of the node
// picked last. ExperimentBrowser is the form without widgets (the tree is data, the events are
// members); ExperimentBrowserDialog shows it on a QDialog and hides itself on Paste or Cancel.
//
//   ExperimentBrowserDialog dialog(owner);
//   dialog.form().Prefix = "Raw";
//   dialog.form().setDatabasePath(path);
//   dialog.exec();
//   if (dialog.form().exitflag == 1) use(dialog.form().proj, dialog.form().exp);
#pragma once

#include "platform/com/Variant.h"

#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

class ExperimentBrowser {
public:
    struct Node {
        std::string key;
        std::string text;
        com::Variant tag;
        int parent = -1; // index of the project node; -1 for a project
    };

    // The caller's interface.
    int16_t exitflag = 0; // 1 after Paste, 2 after Cancel
    std::string proj;
    std::string exp;
    std::string desc;
    std::string olddbname;
    std::string Prefix; // middle part of the listing query's name

    // The database box (dbname) and the tree (TreeView1), in the order the nodes were added.
    std::string dbname;
    const std::vector<Node>& nodes() const { return m_nodes; }

    // Told when the tree changes, and when Paste or Cancel hides the form.
    std::function<void()> onTreeChanged;
    std::function<void()> hide;

    void FillList();
    const std::string& DatabasePath() const { return dbname; }
    void setDatabasePath(const std::string& vNewValue);

    // The form's events.
    void Form_Activate();
    void dbname_GotFocus();
    void dbname_LostFocus();
    void DbBrowse_Click();
    void TreeView1_NodeClick(const Node* node);
    void PasteBtn_Click();
    void Cancelbtn_Click();

private:
    // Adds a node; a key the tree holds already (letter case aside) raises the tree's error.
    void addNode(std::string key, std::string text, com::Variant tag, int parent);
    void fillFrom(const std::string& path);
    void changed() const;

    std::vector<Node> m_nodes;
};

class ExperimentBrowserDialog : public QDialog {
public:
    explicit ExperimentBrowserDialog(QWidget* owner = nullptr);

    ExperimentBrowser& form() { return m_form; }
    QLineEdit& dbnameBox() const { return *m_dbname; }
    QTreeWidget& tree() const { return *m_tree; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showTree();
    void takeBox();

    ExperimentBrowser m_form;
    QLineEdit* m_dbname = nullptr;
    QTreeWidget* m_tree = nullptr;
};
