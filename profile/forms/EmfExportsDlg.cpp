#include "profile/forms/EmfExportsDlg.h"

#include "profile/forms/ModalRun.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

namespace profile {

TFormChartExportsDlg::TFormChartExportsDlg(QWidget* owner) : QDialog(owner) {
    setObjectName("FormChartExportsDlg");
    setWindowTitle("Metafile Exports Dialog");
    setFixedSize(375, 195);
    auto* bevel = new QFrame(this);
    bevel->setObjectName("Bevel1");
    bevel->setFrameShape(QFrame::Box);
    bevel->setGeometry(8, 8, 350, 137);
    auto* label1 = new QLabel("Destination Directory:", this);
    label1->setObjectName("Label1");
    label1->setGeometry(20, 13, 250, 18);
    edtDirName = new QLineEdit(this);
    edtDirName->setObjectName("edtDirName");
    edtDirName->setGeometry(20, 33, 247, 21);
    auto* browse = new QPushButton("Browse...", this);
    browse->setObjectName("Button1");
    browse->setGeometry(273, 33, 72, 21);
    auto* label2 = new QLabel("Base Name for Emf Files:", this);
    label2->setObjectName("Label2");
    label2->setGeometry(20, 72, 250, 18);
    edtBaseName = new QLineEdit(this);
    edtBaseName->setObjectName("edtBaseName");
    edtBaseName->setGeometry(20, 91, 325, 21);
    optDataExport = new QCheckBox("Also export data to text file", this);
    optDataExport->setObjectName("optDataExport");
    optDataExport->setGeometry(20, 118, 300, 22);
    OKBtn = new QPushButton("OK", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setGeometry(79, 159, 75, 24);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    CancelBtn->setGeometry(159, 159, 75, 24);
    Timer1 = new QTimer(this);
    Timer1->setInterval(200);
    connect(browse, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { SetModalResult(*this, mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(*this, mrCancel); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1->start();
    Timer1Timer();
}

void TFormChartExportsDlg::SetBaseName(const std::string& name) {
    edtBaseName->setText(QString::fromStdString(name));
}

std::string TFormChartExportsDlg::GetDirName() const {
    return edtDirName->text().toStdString();
}

std::string TFormChartExportsDlg::GetBaseName() const {
    return edtBaseName->text().toStdString();
}

bool TFormChartExportsDlg::GetDataExport() const {
    return optDataExport->isChecked();
}

bool TFormChartExportsDlg::IsInputValid() const {
    std::error_code error;
    const std::string folder = GetDirName();
    return !folder.empty() && std::filesystem::is_directory(folder, error) &&
           !GetBaseName().empty();
}

void TFormChartExportsDlg::Button1Click() {
    const QString folder = QFileDialog::getExistingDirectory(this, "Find Folder for Chart Exports");
    if (!folder.isEmpty())
        edtDirName->setText(folder);
}

void TFormChartExportsDlg::Timer1Timer() {
    OKBtn->setEnabled(IsInputValid());
}

void TFormChartExportsDlg::done(int result) {
    if (ModalResultOf(*this) == mrOk && result == QDialog::Accepted && !IsInputValid()) {
        setProperty("modalResult", 0);
        return; // refused: the input is not valid
    }
    QDialog::done(result);
}

} // namespace profile
