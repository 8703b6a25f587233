#include "Viewer/forms/ChartPreferencesDialog.h"

#include "platform/forms/ErrorReport.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>
#include <memory>
#include <stdexcept>

namespace viewerforms {

namespace {

const char* const introduction =
    "Each windows user maintains a collection of preference settings for the charting function of "
    "the Vezo analysis software. This dialog allows the user to create, edit, or delete preference "
    "settings. She may also designate that a given setting be used in the active working chart of "
    "the program (Wkspace setting), in the print function, or in the chart copy function.";
const char* const columnHeaders[] = {"Name",           "Edit ",        "Delete ",
                                     "Use in Wkspace", "Use in Print", "Use in CopyChart"};
constexpr int columnCount = 6;
const char* const noUserInterface =
    "The Chart Preferences dialog needs the application's user-interface thread";

// Grid columns and rows count from 1, the table's from 0.
int tableIndex(int gridIndex) {
    return gridIndex - 1;
}

} // namespace

ChartPreferencesDialog::ChartPreferencesDialog(QWidget* parent)
    : Form("ChartPreferencesDialog", parent) {
    setWindowTitle(QStringLiteral("Chart Preferences"));
    buildLayout();
    showRows();
}

ChartPreferencesDialog::~ChartPreferencesDialog() {
    forms::runHandler([&] { m_grid.SaveAll(); });
}

void ChartPreferencesDialog::SetSpecialSetting(const com::ComPtr<IUserChartSetting>& setting,
                                               int32_t role) {
    m_grid.SetSpecialSetting(setting, role);
    showRows();
}

void ChartPreferencesDialog::SetExampleChart(const com::ComPtr<ITChart>& chart) {
    m_grid.SetExampleChart(chart);
}

void ChartPreferencesDialog::ShowModal() {
    forms::showModal(*this);
}

com::ComPtr<IUserChartSetting> ChartPreferencesDialog::GetSpecialSetting(int32_t role) {
    return m_grid.GetSpecialSetting(role);
}

void ChartPreferencesDialog::buildLayout() {
    auto* label = new QLabel(QString::fromUtf8(introduction), this);
    label->setObjectName(QStringLiteral("lblIntroduction"));
    label->setWordWrap(true);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    m_table = new QTableWidget(0, columnCount, this);
    m_table->setObjectName(QStringLiteral("grdSettings"));
    QStringList headers;
    for (const char* header : columnHeaders)
        headers << QString::fromUtf8(header);
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(tableIndex(SettingRoleGrid::NameColumn),
                                                      QHeaderView::Stretch);
    m_table->verticalHeader()->setVisible(true);

    auto* create = new QPushButton(QStringLiteral("Create New..."), this);
    create->setObjectName(QStringLiteral("cmdCreateNew"));
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("cmdDone"));
    connect(create, &QPushButton::clicked, this, [this] { createNewSetting(); });
    connect(done, &QPushButton::clicked, this, [this] { hide(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(create);
    buttons->addWidget(done);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(line);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    resize(720, 360);
}

// The table rebuilt from the grid: a name, two buttons and three check boxes per setting.
void ChartPreferencesDialog::showRows() {
    m_table->setUpdatesEnabled(false);
    m_table->clearContents();
    m_table->setRowCount(m_grid.rowCount());
    for (int row = 1; row <= m_grid.rowCount(); ++row) {
        if (!m_grid.hasSetting(row))
            continue;
        m_table->setItem(tableIndex(row), tableIndex(SettingRoleGrid::NameColumn),
                         new QTableWidgetItem(QString::fromStdString(m_grid.name(row))));
        addButton(row, SettingRoleGrid::EditColumn, "Edit");
        addButton(row, SettingRoleGrid::DeleteColumn, "Delete");
        for (int32_t role = 1; role <= SettingRoleGrid::RoleCount; ++role)
            addCheckBox(row, SettingRoleGrid::FirstRoleColumn + role - 1, m_grid.ticked(row, role));
    }
    m_table->setUpdatesEnabled(true);
}

// The clicks are queued: the cell widgets may be rebuilt by the click they report.
void ChartPreferencesDialog::addButton(int row, int column, const char* caption) {
    auto* button = new QPushButton(QString::fromUtf8(caption));
    connect(
        button, &QPushButton::clicked, this, [this, row, column] { forwardClick(column, row); },
        Qt::QueuedConnection);
    m_table->setCellWidget(tableIndex(row), tableIndex(column), button);
}

void ChartPreferencesDialog::addCheckBox(int row, int column, bool ticked) {
    auto* cell = new QWidget;
    auto* box = new QCheckBox(cell);
    box->setChecked(ticked);
    auto* centred = new QHBoxLayout(cell);
    centred->setContentsMargins(0, 0, 0, 0);
    centred->setAlignment(Qt::AlignCenter);
    centred->addWidget(box);
    connect(
        box, &QCheckBox::clicked, this, [this, row, column] { forwardClick(column, row); },
        Qt::QueuedConnection);
    m_table->setCellWidget(tableIndex(row), tableIndex(column), cell);
}

void ChartPreferencesDialog::forwardClick(int column, int row) {
    forms::runHandler([&] { m_grid.Click(column, row); });
    showRows();
}

void ChartPreferencesDialog::createNewSetting() {
    m_grid.CreateNewSetting();
    showRows();
}

void installChartPreferencesDialog() {
    viewer::setChartPreferencesDialogFactory(
        []() -> std::unique_ptr<viewer::ChartPreferencesDialog> {
            const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
            if (!app || QThread::currentThread() != app->thread())
                throw std::runtime_error(noUserInterface);
            return std::make_unique<ChartPreferencesDialog>();
        });
}

} // namespace viewerforms
