#include "VeltroCyUsbController/forms/QtCfgMissingDlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace veltro {

namespace {

class QtCfgMissingDlgHost : public TCfgMissingDlgHost {
public:
    void ShowModal(TCfgMissingDlg& dialog) override {
        const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!app || QThread::currentThread() != app->thread()) {
            setCfgMissingDlgHost(nullptr); // the message box, for this call only
            dialog.ShowModal();
            installQtCfgMissingDlg();
            return;
        }
        QtCfgMissingDlg window(dialog, QApplication::activeWindow());
        window.exec();
    }
};

} // namespace

QtCfgMissingDlg::QtCfgMissingDlg(TCfgMissingDlg& dialog, QWidget* parent) : QDialog(parent) {
    setObjectName("CfgMissingDlg");
    setWindowTitle(QString::fromUtf8(TCfgMissingDlg::Caption));
    setFixedSize(TCfgMissingDlg::ClientWidth, TCfgMissingDlg::ClientHeight);

    auto* label = new QLabel(QString::fromUtf8(TCfgMissingDlg::Label1Text), this);
    label->setObjectName("Label1");
    label->setWordWrap(true);

    auto* list = new QListWidget(this);
    list->setObjectName("ListBox1");
    for (const std::string& line : dialog.Lines())
        list->addItem(QString::fromStdString(line));

    auto* ok = new QPushButton(QString::fromUtf8(TCfgMissingDlg::OKText), this);
    ok->setObjectName("OKBtn");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* save = new QPushButton(QString::fromUtf8(TCfgMissingDlg::SaveText), this);
    save->setObjectName("SaveToFileButton");
    connect(save, &QPushButton::clicked, [&dialog] { dialog.SaveToFileButtonClick(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(save);
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(list, 1);
    layout->addLayout(buttons);
}

void installQtCfgMissingDlg() {
    setCfgMissingDlgHost(std::make_shared<QtCfgMissingDlgHost>());
}

} // namespace veltro
