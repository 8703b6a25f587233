#include "analysis/dialogs/BackupForm.h"

#include "analysis/dialogs/FormParts.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>
#include <utility>

namespace analysisforms {

frmBackup::frmBackup(std::string currentProject, QWidget* parent, BackupNowRule backupNow)
    : Form("frmBackup", parent), m_rules(std::move(currentProject)),
      m_backupNow(std::move(backupNow)) {
    setWindowTitle(QStringLiteral("Backup the current database."));
    buildLayout();
}

bool frmBackup::FormLoad() {
    const auto proposed = m_rules.Load();
    if (!proposed) {
        unload();
        return false;
    }
    m_destination->setText(qtext(*proposed));
    return true;
}

void frmBackup::DbBrowse() {
    if (const auto chosen = m_rules.Browse())
        m_destination->setText(qtext(*chosen));
}

void frmBackup::UpdateBtn() {
    const std::string destination = text(*m_destination);
    if (m_backupNow ? m_backupNow(destination) : m_rules.BackupNow(destination))
        unload();
}

void frmBackup::CancelBtn() {
    unload();
}

void frmBackup::buildLayout() {
    m_destination = namedTextBox(this, "Backuptxt");
    m_destination->setMinimumWidth(m_destination->fontMetrics().averageCharWidth() * 48);
    auto* browse = namedButton(this, "DbBrowse", "", [this] { DbBrowse(); });
    browse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    browse->setToolTip(QStringLiteral("Browse"));
    auto* place = new QHBoxLayout;
    place->addWidget(m_destination);
    place->addWidget(browse);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(namedButton(this, "UpdateBtn", "&Backup Now", [this] { UpdateBtn(); }));
    buttons->addWidget(namedButton(this, "CancelBtn", "&Cancel", [this] { CancelBtn(); }));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(namedLabel(this, "Label1", "Back up location:"));
    layout->addLayout(place);
    layout->addLayout(buttons);
}

void ShowBackupForm(const std::string& currentProject, QWidget* owner) {
    frmBackup form(currentProject, owner);
    if (form.FormLoad())
        forms::showModal(form, owner);
}

} // namespace analysisforms
