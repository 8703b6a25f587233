#include "Viewer/forms/QuickTitlesForm.h"

#include "Viewer/interfaces/MirlViewerTypes.h"
#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/forms/ErrorReport.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>
#include <utility>

namespace viewerforms {

namespace {

std::string lineText(const QLineEdit& box) {
    return box.text().toStdString();
}

std::string readTitle(_DynamicPref& pref, HRESULT (_DynamicPref::*get)(BSTR*)) {
    com::Bstr text;
    com::check((pref.*get)(&text));
    return text.str();
}

} // namespace

frmQuickTitles::frmQuickTitles(QWidget* parent) : ViewChartDialog("frmQuickTitles", parent) {
    setWindowTitle(QStringLiteral("Quick Title Entry for Spectrum"));
    buildLayout();
}

void frmQuickTitles::AfterLoadSetup() {
    m_title->setText(QString::fromStdString(readTitle(prefs(), &_DynamicPref::get_Title)));
    m_footer->setText(QString::fromStdString(readTitle(prefs(), &_DynamicPref::get_Footer)));
    VARIANT_BOOL holdT = VARIANT_FALSE;
    com::check(prefs().get_HoldT(&holdT));
    m_includeRegion->setChecked(holdT != VARIANT_FALSE);
}

void frmQuickTitles::AddTitle() {
    storeTitle();
    setChartTitle();
    passThroughAndClose();
}

void frmQuickTitles::ClearTitle() {
    m_title->clear();
    AddTitle();
}

void frmQuickTitles::AddFooter() {
    storeFooter();
    setChartFooter();
    passThroughAndClose();
}

void frmQuickTitles::ClearFooter() {
    m_footer->clear();
    AddFooter();
}

void frmQuickTitles::ApplyAll() {
    storeTitle();
    storeFooter();
    setChartTitle();
    setChartFooter();
    passThroughAndClose();
}

void frmQuickTitles::ClearAll() {
    m_title->clear();
    m_footer->clear();
    ApplyAll();
}

void frmQuickTitles::Cancel() {
    unload();
}

void frmQuickTitles::buildLayout() {
    auto* grid = new QGridLayout;
    auto addButton = [this](const char* name, const char* text, void (frmQuickTitles::*action)()) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        button->setObjectName(QString::fromUtf8(name));
        connect(button, &QPushButton::clicked, this,
                [this, action] { forms::runHandler([&] { (this->*action)(); }); });
        return button;
    };
    m_title = new QLineEdit(QStringLiteral("Title"), this);
    m_title->setObjectName(QStringLiteral("txtTitle"));
    grid->addWidget(new QLabel(QStringLiteral("Title will be used for all regions of data set")), 0,
                    0, 1, 2);
    grid->addWidget(m_title, 1, 0, 1, 2);
    grid->addWidget(addButton("cmdAddTitle", "Add Title", &frmQuickTitles::AddTitle), 1, 2);
    grid->addWidget(addButton("cmdClearTitle", "Clear Title", &frmQuickTitles::ClearTitle), 1, 3);
    m_includeRegion = new QCheckBox(QStringLiteral("Auto Include Region Name"), this);
    m_includeRegion->setObjectName(QStringLiteral("chkIncReg"));
    grid->addWidget(m_includeRegion, 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("Example - Reg1:    Your Title")), 2, 1);

    m_footer = new QLineEdit(QStringLiteral("Figure"), this);
    m_footer->setObjectName(QStringLiteral("txtFooter"));
    grid->addWidget(new QLabel(QStringLiteral("Figure Description for this Spectra")), 3, 0, 1, 2);
    grid->addWidget(m_footer, 4, 0, 1, 2);
    grid->addWidget(addButton("cmdAddFooter", "Add Footer", &frmQuickTitles::AddFooter), 4, 2);
    grid->addWidget(addButton("cmdClearFooter", "Clear Footer", &frmQuickTitles::ClearFooter), 4,
                    3);
    grid->addWidget(new QLabel(QStringLiteral("Example - Fig1:  Your description of analysis")), 5,
                    0, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(addButton("cmdApplyAll", "Apply All", &frmQuickTitles::ApplyAll));
    buttons->addWidget(addButton("cmdClearAll", "Clear All", &frmQuickTitles::ClearAll));
    buttons->addWidget(addButton("cmdCancel", "Cancel", &frmQuickTitles::Cancel));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

void frmQuickTitles::storeTitle() {
    com::check(prefs().put_Title(com::Bstr(lineText(*m_title)).get()));
    com::check(prefs().put_HoldT(toVariantBool(m_includeRegion->isChecked())));
}

void frmQuickTitles::storeFooter() {
    com::check(prefs().put_Footer(com::Bstr(lineText(*m_footer)).get()));
}

// SetChartTitle(Value, applyAll, inc) and SetChartFooter(Value, applynow) take their arguments
// by reference; the texts they hand back are not used here.
void frmQuickTitles::setChartTitle() {
    const com::Variant args[] = {com::Variant(lineText(*m_title)), com::Variant(false),
                                 com::Variant(m_includeRegion->isChecked())};
    com::callMethod(&view(), "SetChartTitle", args);
}

void frmQuickTitles::setChartFooter() {
    const com::Variant args[] = {com::Variant(lineText(*m_footer)), com::Variant(true)};
    com::callMethod(&view(), "SetChartFooter", args);
}

// The chart keeps the captions entered here when a role's setting is applied to it.
void frmQuickTitles::passThroughAndClose() {
    const com::Variant args[] = {com::Variant(static_cast<LONG>(BothTopFotter)),
                                 com::Variant(true)};
    com::callMethod(&view(), "PassThroughTitle", args);
    com::check(chart().Repaint());
    unload();
}

} // namespace viewerforms
