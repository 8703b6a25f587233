// TDialogDeletePeak: asks before a peak whose parameters have dependents is deleted, listing
// them in a tree. "&Yes" deletes, "&No" (the default) keeps the peak.
#pragma once

#include "DataRed/PkListClone/Peak.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

class TDialogDeletePeak : public QDialog {
    Q_OBJECT
public:
    explicit TDialogDeletePeak(QWidget* owner = nullptr);

    // The tree: the peak's name, its parameters with dependents, their dependents.
    void SetTree(const PKFIT::TDeleteTreeNode& root);

    QLabel* Label1;
    QTreeWidget* TreeView1;
    QPushButton* Button1;
    QPushButton* Button2;

    // done() codes of the two buttons.
    static constexpr int ResultYes = 6;
    static constexpr int ResultNo = 7;
};
