#include "Scofield/SearchForm/QtScofileSearchForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <memory>

namespace scofield {

namespace {

constexpr int FormWidth = 591;
constexpr int FormHeight = 566;
constexpr int GridRows = 10; // the headings and nine columns of the table
constexpr int GridColumnWidth = 150;
constexpr int GridRowHeight = 20;

QFont pixelFont(int pixels) {
    QFont font("MS Sans Serif");
    font.setPixelSize(pixels);
    return font;
}

QLabel* addLabel(QWidget* form, const char* name, const char* text, const QRect& place,
                 int fontPixels) {
    auto* label = new QLabel(QString::fromUtf8(text), form);
    label->setObjectName(name);
    label->setGeometry(place);
    label->setWordWrap(true);
    label->setFont(pixelFont(fontPixels));
    return label;
}

QPushButton* addButton(QWidget* form, const char* name, const char* text, const QRect& place) {
    auto* button = new QPushButton(QString::fromUtf8(text), form);
    button->setObjectName(name);
    button->setGeometry(place);
    return button;
}

class QtScofileSearchFormHost : public TScofileSearchFormHost {
public:
    int ShowModal(TScofileSearchForm& form) override {
        const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!app || QThread::currentThread() != app->thread())
            return TScofileSearchForm::mrCancel;
        QtScofileSearchDialog dialog(form);
        return dialog.exec();
    }
};

} // namespace

QtScofileSearchDialog::QtScofileSearchDialog(TScofileSearchForm& form, QWidget* parent)
    : QDialog(parent), m_form(form) {
    setObjectName("TScofileSearchForm");
    setWindowTitle(QString::fromUtf8(TScofileSearchForm::Caption));
    setFont(pixelFont(14));
    resize(FormWidth, FormHeight);
    // The four controls along the top edge, full width: a spacer, the text, the grid, the text.
    addLabel(this, "Label2", "", QRect(0, 0, FormWidth, 16), 17);
    addLabel(this, "Label1", TScofileSearchForm::Label1Text, QRect(0, 16, FormWidth, 60), 17);
    addGrid();
    addLabel(this, "Label3", TScofileSearchForm::Label3Text, QRect(0, 336, FormWidth, 40), 17);
    addControls();
}

void QtScofileSearchDialog::addGrid() {
    auto* grid = new QTableWidget(GridRows - 1, TScofileSearchForm::GridColumns, this);
    grid->setObjectName("StringGrid1");
    grid->setGeometry(0, 76, FormWidth, 260);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setFrameShape(QFrame::NoFrame);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setFixedHeight(GridRowHeight);
    grid->setStyleSheet("QTableWidget { background-color: palette(tooltip-base); }"
                        "QHeaderView::section { background-color: rgb(171, 171, 171); }");
    const auto& texts = m_form.Grid();
    for (int i = 0; i < int(texts.size()); ++i) {
        const int row = i / TScofileSearchForm::GridColumns;
        const int column = i % TScofileSearchForm::GridColumns;
        const QString text = QString::fromStdString(texts[std::size_t(i)]);
        if (row == 0)
            grid->setHorizontalHeaderItem(column, new QTableWidgetItem(text));
        else
            grid->setItem(row - 1, column, new QTableWidgetItem(text));
    }
    for (int column = 0; column < TScofileSearchForm::GridColumns; ++column)
        grid->setColumnWidth(column, GridColumnWidth);
    for (int row = 0; row < GridRows - 1; ++row)
        grid->setRowHeight(row, GridRowHeight);
}

void QtScofileSearchDialog::addControls() {
    m_fileName = new QLineEdit(QString::fromStdString(m_form.GetTablePath()), this);
    m_fileName->setObjectName("FileNameEdit");
    m_fileName->setGeometry(4, 384, 414, 24);
    connect(m_fileName, &QLineEdit::textEdited,
            [this](const QString& text) { m_form.SetEditText(text.toStdString()); });

    auto* browse =
        addButton(this, "BtnBrowse", TScofileSearchForm::BrowseText, QRect(433, 382, 93, 30));
    connect(browse, &QPushButton::clicked, [this] {
        m_form.BtnBrowseClick();
        m_fileName->setText(QString::fromStdString(m_form.GetTablePath()));
    });
    auto* load = addButton(this, "BtnLoad", TScofileSearchForm::LoadText, QRect(433, 422, 93, 31));
    connect(load, &QPushButton::clicked, [this] { done(TScofileSearchForm::mrYes); });
    auto* cancel =
        addButton(this, "BtnCancel", TScofileSearchForm::CancelText, QRect(433, 462, 93, 30));
    connect(cancel, &QPushButton::clicked, [this] { done(TScofileSearchForm::mrCancel); });

    addLabel(this, "Label4", TScofileSearchForm::Label4Text, QRect(96, 430, 329, 16), 14);
    addLabel(this, "Label5", TScofileSearchForm::Label5Text, QRect(213, 469, 211, 16), 14);

    m_hide = new QCheckBox(QString::fromUtf8(TScofileSearchForm::HideText), this);
    m_hide->setObjectName("ChkBxHide");
    m_hide->setGeometry(10, 498, 415, 21);
    m_hide->setChecked(m_form.HideChecked());
    connect(m_hide, &QCheckBox::toggled, [this](bool checked) { m_form.SetHideChecked(checked); });
}

void installQtScofileSearchForm() {
    setScofileSearchFormHost(std::make_shared<QtScofileSearchFormHost>());
}

} // namespace scofield
