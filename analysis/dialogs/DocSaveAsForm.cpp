#include "analysis/dialogs/DocSaveAsForm.h"

#include "analysis/dialogs/FormParts.h"
#include "platform/forms/Geometry.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>

namespace analysisforms {

namespace {

constexpr forms::TwipsRect FormSize{0, 0, 4680, 3165};
constexpr forms::TwipsRect ContinueSize{0, 0, 915, 915};

} // namespace

frmDocSaveAs::frmDocSaveAs(QWidget* parent) : Form("frmDocSaveAs", parent) {
    setWindowTitle(QStringLiteral("Save As"));
    buildLayout();
    resize(forms::pixelsFromTwips(FormSize, forms::screenDpi(this)).size());
}

bool frmDocSaveAs::GetSaveAs(SaveAsTexts& texts) {
    m_file->setText(qtext(texts[DocumentFile]));
    m_name->setText(qtext(texts[DocumentName]));
    m_description->setText(qtext(texts[DocumentDesc]));
    QPointer<frmDocSaveAs> alive(this);
    forms::showAndWait(*this);
    if (alive)
        texts = {text(*m_file), text(*m_name), text(*m_description)};
    return true;
}

void frmDocSaveAs::Continue() {
    unload();
}

void frmDocSaveAs::buildLayout() {
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    m_file = namedTextBox(this, "MDBPathtxt");
    m_name = namedTextBox(this, "Dnametxt");
    m_description = namedTextBox(this, "Ddesctxt");
    // The browse button has no action.
    auto* browse = namedButton(this, "Command1", "...", [] {});
    browse->setFixedWidth(browse->sizeHint().height());
    auto* grid = new QGridLayout;
    grid->addWidget(namedLabel(this, "Label3", "Document File:", right), 0, 0);
    grid->addWidget(m_file, 0, 1);
    grid->addWidget(browse, 0, 2);
    grid->addWidget(namedLabel(this, "Label1", "Document Name:", right), 1, 0);
    grid->addWidget(m_name, 1, 1);
    grid->addWidget(namedLabel(this, "Label2", "Document Desc:", right), 2, 0);
    grid->addWidget(m_description, 2, 1);

    auto* proceed = namedButton(this, "OKBtn", "&Continue", [this] { Continue(); });
    proceed->setFixedSize(forms::pixelsFromTwips(ContinueSize, forms::screenDpi(this)).size());
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(proceed);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
}

} // namespace analysisforms
