#include "Scofield/SearchForm/QtScofileSearchForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>
#include <memory>

namespace scofield {

namespace {

constexpr int FormWidth = 591;
constexpr int FormHeight = 566;
constexpr int GridRows = 10; // the headings and nine columns of the table
constexpr int GridRowHeight = 20;

QFont pixelFont(int pixels) {
    QFont font("MS Sans Serif");
    font.setPixelSize(pixels);
    return font;
}

// The controls keep the designed order and texts; layouts place them, so that no text is cut off
// whatever the fonts.
QLabel* addLabel(QWidget* form, const char* name, const char* text, int fontPixels) {
    auto* label = new QLabel(QString::fromUtf8(text), form);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setFont(pixelFont(fontPixels));
    return label;
}

QPushButton* addButton(QWidget* form, const char* name, const char* text) {
    auto* button = new QPushButton(QString::fromUtf8(text), form);
    button->setObjectName(name);
    button->setMinimumWidth(93);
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
    // The four controls along the top edge, full width: a spacer, the text, the grid, the text;
    // then the file's row with the buttons and their explanations, and the check box.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(addLabel(this, "Label2", "", 17));
    layout->addWidget(addLabel(this, "Label1", TScofileSearchForm::Label1Text, 17));
    layout->addWidget(addGrid());
    layout->addWidget(addLabel(this, "Label3", TScofileSearchForm::Label3Text, 17));
    layout->addLayout(addControls());
    layout->addStretch();
}

QTableWidget* QtScofileSearchDialog::addGrid() {
    auto* grid = new QTableWidget(GridRows - 1, TScofileSearchForm::GridColumns, this);
    grid->setObjectName("StringGrid1");
    grid->setFixedHeight(GridRows * GridRowHeight + 2);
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
    grid->resizeColumnsToContents();
    grid->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < GridRows - 1; ++row)
        grid->setRowHeight(row, GridRowHeight);
    return grid;
}

QGridLayout* QtScofileSearchDialog::addControls() {
    m_fileName = new QLineEdit(QString::fromStdString(m_form.GetTablePath()), this);
    m_fileName->setObjectName("FileNameEdit");
    connect(m_fileName, &QLineEdit::textEdited,
            [this](const QString& text) { m_form.SetEditText(text.toStdString()); });

    auto* browse = addButton(this, "BtnBrowse", TScofileSearchForm::BrowseText);
    connect(browse, &QPushButton::clicked, [this] {
        m_form.BtnBrowseClick();
        m_fileName->setText(QString::fromStdString(m_form.GetTablePath()));
    });
    auto* load = addButton(this, "BtnLoad", TScofileSearchForm::LoadText);
    connect(load, &QPushButton::clicked, [this] { done(TScofileSearchForm::mrYes); });
    auto* cancel = addButton(this, "BtnCancel", TScofileSearchForm::CancelText);
    connect(cancel, &QPushButton::clicked, [this] { done(TScofileSearchForm::mrCancel); });

    QLabel* loadText = addLabel(this, "Label4", TScofileSearchForm::Label4Text, 14);
    QLabel* cancelText = addLabel(this, "Label5", TScofileSearchForm::Label5Text, 14);
    loadText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cancelText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_hide = new QCheckBox(QString::fromUtf8(TScofileSearchForm::HideText), this);
    m_hide->setObjectName("ChkBxHide");
    m_hide->setChecked(m_form.HideChecked());
    connect(m_hide, &QCheckBox::toggled, [this](bool checked) { m_form.SetHideChecked(checked); });

    auto* rows = new QGridLayout;
    rows->addWidget(m_fileName, 0, 0);
    rows->addWidget(browse, 0, 1);
    rows->addWidget(loadText, 1, 0);
    rows->addWidget(load, 1, 1);
    rows->addWidget(cancelText, 2, 0);
    rows->addWidget(cancel, 2, 1);
    rows->addWidget(m_hide, 3, 0, 1, 2);
    return rows;
}

void installQtScofileSearchForm() {
    setScofileSearchFormHost(std::make_shared<QtScofileSearchFormHost>());
}

} // namespace scofield
