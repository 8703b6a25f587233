#include "profile/forms/LineDlg.h"

#include "profile/ServerCalls.h"
#include "profile/SpectrumUtilities.h"
#include "profile/forms/ModalRun.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

namespace profile {

namespace {

// The text a row starts with: the peak's current line text; for a peak without ChemicalID the
// "XPSLine" text it holds (typed at an OK that failed, or carried over), so that the row shows it
// again and the next close writes it back rather than an empty text over it.
std::string rowText(IPeak* peak, const scofield::TScofLookup& lookup) {
    if (readText(peak, &IPeak::get_ChemicalID).empty())
        return LineLabel(peak, lookup);
    return CurrentLineText(peak, lookup);
}

} // namespace

TLineNameForm::TLineNameForm(QWidget* owner, const scofield::TScofLookup* lookup,
                             ICompositionGroup* group)
    : QDialog(owner), FLookup(lookup), FGroup(group) {
    setObjectName("LineNameForm");
    setWindowTitle("XPS Line Assignment Dialog");
    resize(385, 263);
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setGeometry(10, 10, 365, 198);
    lblMsg = new QLabel("Please provide xps line assignments for the spectrum elements listed "
                        "below.",
                        this);
    lblMsg->setObjectName("lblMsg");
    lblMsg->setWordWrap(true);
    lblMsg->setGeometry(24, 24, 319, 32);
    OKBtn = new QPushButton("OK", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setGeometry(64, 222, 126, 30);
    OKBtn->setDefault(true);
    OverrideBtn = new QPushButton("Use as label", this);
    OverrideBtn->setObjectName("OverrideBtn");
    OverrideBtn->setGeometry(196, 222, 141, 30);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(OverrideBtn, &QPushButton::clicked, this, [this] { OverrideBtnClick(); });
    if (FGroup)
        CollectUnnamedPeaks();
}

TLineNameForm::~TLineNameForm() {
    ClearRows();
}

int TLineNameForm::Execute() {
    if (FPkInfos.empty())
        return mrOk;
    LayoutRows();
    return RunModal(*this);
}

int TLineNameForm::CollectUnnamedPeaks() {
    if (!FGroup)
        return 0;
    // The rows refer to the entries: they go with the list they belong to.
    ClearRows();
    FPkInfos.clear();
    const auto peaks = peaksOf(FGroup.get());
    const LONG n = countOf(peaks.get());
    for (LONG i = 1; i <= n; ++i)
        CheckPeak(peakAt(peaks.get(), i));
    return static_cast<int>(FPkInfos.size());
}

void TLineNameForm::CheckPeak(const com::ComPtr<IPeak>& peak) {
    if (FLookup && HasKnownLine(peak.get(), *FLookup))
        return;
    char text[128];
    std::snprintf(text, sizeof(text), "%s peak at %.1lf",
                  read(peak.get(), &IPeak::get_IsFitted) ? "Fitted" : "Area",
                  read(peak.get(), &IPeak::get_Be));
    FPkInfos.push_back({text, peak});
}

void TLineNameForm::ClearRows() {
    for (PkGlob& row : FPkGlobs) {
        delete row.RowLabel;
        delete row.RowEdit;
    }
    FPkGlobs.clear();
}

void TLineNameForm::LayoutRows() {
    ClearRows();
    int y = lblMsg->y() + lblMsg->height() + 20;
    const int width = static_cast<int>((Bevel1->width() - 30) * 0.5);
    for (const PkInfo& info : FPkInfos) {
        auto* label = new QLabel(QString::fromStdString(info.RowText), this);
        label->setGeometry(Bevel1->x() + 10, y, width, 24);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->show();
        auto* edit = new QLineEdit(this);
        edit->setGeometry(label->x() + label->width() + 10, y, width, 24);
        edit->setText(QString::fromStdString(FLookup ? rowText(info.PeakRef.get(), *FLookup)
                                                     : std::string()));
        edit->show();
        FPkGlobs.push_back({&info, label, edit});
        y += edit->height() + 20;
    }
    resize(this->width(), y + 100);
    Bevel1->setGeometry(Bevel1->x(), Bevel1->y(), Bevel1->width(), y - Bevel1->y());
    OKBtn->move(OKBtn->x(), y + 20);
    OverrideBtn->move(OverrideBtn->x(), y + 20);
    if (!FPkGlobs.empty()) {
        FPkGlobs.front().RowEdit->setFocus();
        FPkGlobs.front().RowEdit->selectAll();
    }
}

bool TLineNameForm::ApplyNames() {
    bool all = true;
    for (const PkGlob& row : FPkGlobs) {
        const std::string text = row.RowEdit->text().toStdString();
        IPeak* peak = row.InfoRef->PeakRef.get();
        if (FLookup && AssignLine(peak, text, *FLookup))
            continue;
        CreateProperty(XpsLineProperty, text, readObject(peak, &IPeak::get_Properties).get());
        const auto group = readObject(peak, &IPeak::get_Parent);
        if (group)
            CreateProperty(XpsLineProperty, text,
                           readObject(group.get(), &ICompositionGroup::get_Properties).get());
        all = false;
    }
    return all;
}

void TLineNameForm::UseAsLabels() {
    for (const PkGlob& row : FPkGlobs) {
        const std::string text = row.RowEdit->text().toStdString();
        // Not tested, as the dialog never did: a refused write leaves the old name.
        if (FAILED(row.InfoRef->PeakRef->put_DisplayName(com::Bstr(text).get())))
            static_cast<void>(com::takeErrorInfo());
    }
}

void TLineNameForm::warn() {
    ++m_warnings;
    QApplication::beep();
}

void TLineNameForm::OKBtnClick() {
    if (ApplyNames()) {
        SetModalResult(*this, mrOk);
        return;
    }
    if (CollectUnnamedPeaks() > 0) {
        warn();
        LayoutRows();
    }
}

void TLineNameForm::OverrideBtnClick() {
    UseAsLabels();
    SetModalResult(*this, mrCancel);
}

void TLineNameForm::FormCloseQuery() {
    if (m_closing)
        return;
    m_closing = true;
    if (!ApplyNames() && CollectUnnamedPeaks() > 0)
        warn();
}

void TLineNameForm::done(int result) {
    if (property("modalResult").toInt() == 0)
        setProperty("modalResult", result == QDialog::Accepted ? mrOk : mrCancel);
    FormCloseQuery();
    QDialog::done(result);
}

// Esc is "Use as label" (the cancel button), not the close box.
void TLineNameForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        OverrideBtnClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TLineNameForm::closeEvent(QCloseEvent* event) {
    QDialog::closeEvent(event); // reject() and so done() follow
}

} // namespace profile
