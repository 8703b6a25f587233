#include "analysis/print/frmQPrntdlg.h"

#include "platform/ui/MessageService.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QCheckBox* checkBox(const char* name, const char* caption, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

QLineEdit* textBox(const char* name, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    return box;
}

std::string textOf(const QLineEdit* box) {
    return box->text().toStdString();
}

} // namespace

frmQPrntdlg::frmQPrntdlg(std::filesystem::path programFolder, analysis::PrintHost* host,
                         QWidget* parent)
    : QDialog(parent), m_programFolder(std::move(programFolder)), m_host(host),
      m_shead(checkBox("Shead", "Company Info", this)),
      m_sdata(checkBox("SData", "Show Spectrum Data", this)),
      m_sgraphic(checkBox("SGraphic", "Show Spectrum Graphic", this)),
      m_sparms(checkBox("Sparms", "Show Spectrum Parameters", this)),
      m_companyName(textBox("CompanyName", this)), m_infoLine1(textBox("InfoLine1", this)),
      m_infoLine2(textBox("infoline2", this)) {
    setObjectName("frmQPrntdlg");
    setWindowTitle("Quick Print Dialog");

    auto* print = new QPushButton("Print", this);
    print->setObjectName("PrintBtn");
    auto* advanced = new QPushButton("Advanced Print", this);
    advanced->setObjectName("BtnAdvanced");
    connect(print, &QPushButton::clicked, this, &frmQPrntdlg::PrintBtn_Click);
    connect(advanced, &QPushButton::clicked, this, &frmQPrntdlg::BtnAdvanced_Click);

    auto* texts = new QFormLayout;
    texts->addRow("Company Name", m_companyName);
    texts->addRow("Info Line 1", m_infoLine1);
    texts->addRow("Info Line 2", m_infoLine2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(print);
    buttons->addWidget(advanced);
    auto* layout = new QVBoxLayout(this);
    for (QCheckBox* box : {m_shead, m_sdata, m_sgraphic, m_sparms})
        layout->addWidget(box);
    layout->addLayout(texts);
    layout->addLayout(buttons);
    m_companyName->setMinimumWidth(260);

    analysis::QuickPrintSettings read;
    analysis::readQuickPrintSettings(analysis::quickPrintFileToRead(m_programFolder), read);
    showSettings(read);
}

analysis::QuickPrintSettings frmQPrntdlg::settings() const {
    return {m_shead->isChecked(),  m_sdata->isChecked(),  m_sgraphic->isChecked(),
            m_sparms->isChecked(), textOf(m_companyName), textOf(m_infoLine1),
            textOf(m_infoLine2)};
}

void frmQPrntdlg::showSettings(const analysis::QuickPrintSettings& s) {
    m_shead->setChecked(s.companyHeader);
    m_sdata->setChecked(s.spectrumData);
    m_sgraphic->setChecked(s.spectrumGraphic);
    m_sparms->setChecked(s.spectrumParms);
    m_companyName->setText(QString::fromStdString(s.companyName));
    m_infoLine1->setText(QString::fromStdString(s.infoLine1));
    m_infoLine2->setText(QString::fromStdString(s.infoLine2));
}

void frmQPrntdlg::PrintBtn_Click() {
    try {
        analysis::writeQuickPrintSettings(analysis::usersQuickPrintFile(), settings());
    } catch (const std::exception&) {
        // a settings file that cannot be written keeps the choices for this run only
    }
}

void frmQPrntdlg::BtnAdvanced_Click() {
    std::unique_ptr<analysis::PrintHook> hook;
    if (m_host)
        hook = m_host->CreatePrintHook();
    if (!hook) {
        ui::Question question;
        question.text = analysis::PrintHookMissingText;
        ui::service()->ask(question);
        return;
    }
    try {
        hook->Run(*m_host);
    } catch (const std::exception&) {
        // errors of the hook are ignored
    }
}
