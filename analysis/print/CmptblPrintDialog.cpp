#include "analysis/print/CmptblPrintDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr const char* Explanation =
    "You are printing a spectrum, but it is not clear whether to include the peak table or the "
    "composition table with the spectrum. Please indicate your choice below. You may avoid this "
    "dialog by selecting the appropriate page in the composition table control.";

} // namespace

CmptblPrintDialog::CmptblPrintDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint),
      m_peakTable(new QRadioButton("Include Peak Table", this)),
      m_compositionTable(new QRadioButton("Include Composition Table", this)) {
    setObjectName("CmptblPrintDialog");
    setWindowTitle("Select Table to Print");
    m_peakTable->setObjectName("OptionPeakTbl");
    m_compositionTable->setObjectName("OptionCompTbl");
    m_compositionTable->setChecked(true);

    auto* explanation = new QLabel(Explanation, this);
    explanation->setWordWrap(true);
    explanation->setMinimumWidth(380);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OK");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addWidget(m_peakTable);
    layout->addWidget(m_compositionTable);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool CmptblPrintDialog::ask(bool peakTablePreselected) {
    (peakTablePreselected ? m_peakTable : m_compositionTable)->setChecked(true);
    exec();
    return m_compositionTable->isChecked();
}
