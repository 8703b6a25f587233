#include "Viewer/forms/ScofieldForm.h"

#include "platform/forms/ErrorReport.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace viewerforms {

namespace {

QString cellText(const com::Variant& value) {
    return value.isNull() || vb::IsEmpty(value) ? QString()
                                                : QString::fromStdString(vb::CStr(value));
}

} // namespace

// --- RecordsetRows

RecordsetRows::RecordsetRows(std::shared_ptr<dao::Recordset> rs) : m_rs(std::move(rs)) {
    if (!m_rs)
        throw vb::Error(vb::errObjectNotSet);
    for (const auto& field : m_rs->Fields().Items())
        m_fields.push_back(field->Name());
    if (m_rs->Eof() && m_rs->Bof())
        return;
    for (m_rs->MoveFirst(); !m_rs->Eof(); m_rs->MoveNext()) {
        Row row;
        row.bookmark = m_rs->Bookmark();
        readRow(row);
        m_rows.push_back(std::move(row));
    }
}

void RecordsetRows::readRow(Row& row) {
    row.values.clear();
    for (const auto& field : m_rs->Fields().Items())
        row.values.push_back(field->Value());
}

const com::Variant& RecordsetRows::value(std::size_t row, std::size_t field) const {
    if (row >= m_rows.size() || field >= m_fields.size())
        throw vb::Error(vb::errSubscriptOutOfRange);
    return m_rows[row].values[field];
}

void RecordsetRows::edit(std::size_t row, std::size_t field, const std::string& text) {
    if (row >= m_rows.size() || field >= m_fields.size())
        throw vb::Error(vb::errSubscriptOutOfRange);
    if (m_pendingRow && *m_pendingRow != row)
        writePending();
    m_pendingRow = row;
    m_pendingValues[field] = text;
}

void RecordsetRows::writePending() {
    if (!m_pendingRow)
        return;
    Row& row = m_rows[*m_pendingRow];
    m_rs->SetBookmark(row.bookmark);
    m_rs->Edit();
    try {
        for (const auto& [field, text] : m_pendingValues)
            m_rs->Fields()(m_fields[field])
                ->SetValue(text.empty() ? com::Variant::null() : com::Variant(text));
        m_rs->Update();
    } catch (...) {
        m_rs->CancelUpdate();
        throw;
    }
    m_pendingRow.reset();
    m_pendingValues.clear();
    readRow(row);
}

// --- frmScofield

frmScofield::frmScofield(QWidget* parent) : Form("frmScofield", parent) {
    setWindowTitle("Scofield Table Editor");
    buildLayout();
}

frmScofield::~frmScofield() = default;

void frmScofield::buildLayout() {
    auto* layout = new QVBoxLayout(this);
    m_grid = new QTableWidget(this);
    m_grid->setObjectName("SSDBGrid1");
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->verticalHeader()->setVisible(true);
    layout->addWidget(m_grid);
    m_navigator = new QWidget(this);
    m_navigator->setObjectName("SSDBData1");
    auto* records = new QHBoxLayout(m_navigator);
    records->setContentsMargins(0, 0, 0, 0);
    const auto moveButton = [&](const char* text, Move move) {
        auto* button = new QPushButton(text, m_navigator);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this,
                [this, move] { forms::runHandler([&] { navigate(move); }); });
        records->addWidget(button);
    };
    moveButton("|<", Move::First);
    moveButton("<", Move::Previous);
    m_position = new QLabel(m_navigator);
    records->addWidget(m_position);
    moveButton(">", Move::Next);
    moveButton(">|", Move::Last);
    records->addStretch();
    layout->addWidget(m_navigator);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_done = new QPushButton("&Done", this);
    m_done->setObjectName("UpdateBtn");
    buttons->addWidget(m_done);
    layout->addLayout(buttons);
    resize(640, 420);

    connect(m_done, &QPushButton::clicked, this, [this] { forms::runHandler([&] { Done(); }); });
    connect(m_grid, &QTableWidget::cellChanged, this,
            [this](int row, int column) { forms::runHandler([&] { cellEdited(row, column); }); });
    connect(m_grid, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previousRow, int) {
                forms::runHandler([&] { rowEntered(row, previousRow); });
                showPosition();
            });
}

void frmScofield::navigate(Move move) {
    const int count = m_grid->rowCount();
    if (count == 0)
        return;
    const int current = std::max(m_grid->currentRow(), 0);
    const int row = move == Move::First      ? 0
                    : move == Move::Previous ? std::max(current - 1, 0)
                    : move == Move::Next     ? std::min(current + 1, count - 1)
                                             : count - 1;
    m_grid->setCurrentCell(row, std::max(m_grid->currentColumn(), 0));
}

void frmScofield::showPosition() {
    const int row = m_grid->currentRow();
    m_position->setText(row < 0 ? QString()
                                : QString("Record %1 of %2").arg(row + 1).arg(m_grid->rowCount()));
}

void frmScofield::Data1(std::shared_ptr<dao::Recordset> rs) {
    m_rows = std::make_unique<RecordsetRows>(std::move(rs));
    fillGrid();
}

void frmScofield::fillGrid() {
    m_filling = true;
    m_grid->clear();
    m_grid->setColumnCount(static_cast<int>(m_rows->fieldNames().size()));
    m_grid->setRowCount(static_cast<int>(m_rows->rowCount()));
    QStringList headers;
    for (const std::string& name : m_rows->fieldNames())
        headers << QString::fromStdString(name);
    m_grid->setHorizontalHeaderLabels(headers);
    for (std::size_t r = 0; r < m_rows->rowCount(); ++r)
        showRow(r);
    m_filling = false;
}

void frmScofield::showRow(std::size_t row) {
    for (std::size_t f = 0; f < m_rows->fieldNames().size(); ++f)
        m_grid->setItem(static_cast<int>(row), static_cast<int>(f),
                        new QTableWidgetItem(cellText(m_rows->value(row, f))));
}

void frmScofield::cellEdited(int row, int column) {
    if (m_filling || !m_rows || row < 0 || column < 0)
        return;
    const QTableWidgetItem* item = m_grid->item(row, column);
    const std::optional<std::size_t> before = m_rows->pendingRow();
    m_rows->edit(static_cast<std::size_t>(row), static_cast<std::size_t>(column),
                 item ? item->text().toStdString() : std::string());
    if (before && *before != static_cast<std::size_t>(row)) {
        const bool filling = std::exchange(m_filling, true);
        showRow(*before);
        m_filling = filling;
    }
}

// Leaving a row writes its pending edit, as the data control does when it moves.
void frmScofield::rowEntered(int row, int previousRow) {
    if (!m_rows || row == previousRow || !m_rows->pending())
        return;
    const std::size_t written = *m_rows->pendingRow();
    m_rows->writePending();
    const bool filling = std::exchange(m_filling, true);
    showRow(written);
    m_filling = filling;
}

void frmScofield::Done() {
    if (m_rows)
        m_rows->writePending();
    unload();
}

} // namespace viewerforms
