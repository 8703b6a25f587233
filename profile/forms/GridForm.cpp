#include "profile/forms/GridForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace profile {

const char* const TGridForm::RowNames[14] = {
    "Comp", "EndPtsAve", "BckType",   "DisplayName", "XPSLine", "Be",      "Fwhm",
    "Ht",   "Scofield",  "AdjFactor", "ScanTime",    "Area",    "RelArea", "Atom%"};

TGridTabSheet::TGridTabSheet(QWidget* parent) : QWidget(parent) {
    setObjectName("TGridTabSheet");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

TGridForm::TGridForm(QWidget* parent) : QWidget(parent) {
    setObjectName("GridForm");
    setWindowTitle("Comp Groups");
    // A docked tool window without a caption bar.
    setWindowFlags(Qt::Widget);
    QFont font("MS Sans Serif");
    font.setPixelSize(12);
    setFont(font);
    resize(219, 601);

    Label1 = new QLabel("Select peak-group or drag a new background, then push Next button to "
                        "complete the action. You may edit DisplayName, ChemID, and SensFact "
                        "columns.",
                        this);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    Label1->setGeometry(4, 2, 213, 86);
    Button1 = new QPushButton("Next  >", this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(10, 92, 92, 31);
    BtnDelete = new QPushButton("Delete", this);
    BtnDelete->setObjectName("BtnDelete");
    BtnDelete->setGeometry(118, 92, 90, 31);
    for (QPushButton* b : {Button1, BtnDelete})
        b->setFocusPolicy(Qt::ClickFocus);
    SpinEndPt = new QSpinBox(this);
    SpinEndPt->setObjectName("SpinEndPt");
    SpinEndPt->setGeometry(12, 130, 50, 26);
    SpinEndPt->setRange(1, 11);
    SpinEndPt->setSingleStep(2);
    SpinEndPt->setValue(1);
    if (auto* edit = SpinEndPt->findChild<QLineEdit*>())
        edit->setReadOnly(true); // typing disabled
    Label2 = new QLabel("End points to average", this);
    Label2->setObjectName("Label2");
    Label2->setGeometry(71, 133, 146, 20);
    BtnBck = new QToolButton(this);
    BtnBck->setObjectName("BtnBck");
    BtnBck->setText("Shirley Bckg");
    BtnBck->setGeometry(9, 170, 201, 33);
    ChkBxTemplate = new QCheckBox("Is Fit Template", this);
    ChkBxTemplate->setObjectName("ChkBxTemplate");
    ChkBxTemplate->setGeometry(12, 210, 190, 22);
    ChkBxTemplate->setFocusPolicy(Qt::ClickFocus);
    BtnAtomPercent = new QPushButton("Calculate Atom%", this);
    BtnAtomPercent->setObjectName("BtnAtomPercent");
    BtnAtomPercent->setGeometry(8, 240, 201, 33);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setTabPosition(QTabWidget::South);
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName("TabSheet1");
    auto* layout = new QVBoxLayout(TabSheet1);
    layout->setContentsMargins(0, 0, 0, 0);
    GridNew = new TSpreadGrid(TabSheet1);
    GridNew->setObjectName("GridNew");
    layout->addWidget(GridNew);
    PageControl1->addTab(TabSheet1, "New");

    GridNew->SetColCount(2);
    GridNew->SetRowCount(14);
    GridNew->setColumnWidth(0, 90);
    for (int c = 1; c < 2; ++c)
        GridNew->setColumnWidth(c, ColumnWidth);
    for (int r = 0; r < 14; ++r)
        GridNew->setRowHeight(r, 18);
    GridNew->OnCanEditCell = &TGridForm::GridNewCanEditCell;
    for (int r = 0; r < 14; ++r)
        GridNew->SetCell(r, 0, RowNames[r]);
    FormResize();
}

bool TGridForm::GridNewCanEditCell(int row, int col) {
    return col > 0 && (row == 3 || row == 4 || row == 8 || row == 13);
}

int TGridForm::PageControlHeight(int formHeight) const {
    return formHeight - (BtnAtomPercent->y() + BtnAtomPercent->height()) - 20;
}

void TGridForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void TGridForm::FormResize() {
    const int h = PageControlHeight(height());
    PageControl1->setGeometry(0, height() - h, width(), h);
}

} // namespace profile
