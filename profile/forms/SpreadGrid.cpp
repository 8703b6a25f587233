#include "profile/forms/SpreadGrid.h"

#include "platform/forms/ErrorReport.h"
#include "platform/sheet/F1Book.h"

#include <QHeaderView>
#include <cstdio>
#include <variant>

namespace profile {

TSpreadGrid::TSpreadGrid(QWidget* parent)
    : QTableWidget(parent), m_book(std::make_unique<sheet::F1Book>()) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    connect(this, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { onItemChanged(item); });
}

TSpreadGrid::~TSpreadGrid() = default;

void TSpreadGrid::SetColCount(int count) {
    setColumnCount(count);
    refresh();
}

void TSpreadGrid::SetRowCount(int count) {
    setRowCount(count);
    refresh();
}

std::string TSpreadGrid::CellName(int row, int col) {
    std::string letters;
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), char('A' + (c - 1) % 26));
    return letters + std::to_string(row + 1);
}

void TSpreadGrid::SetCell(int row, int col, const std::string& entry) {
    store(row, col, entry);
    refresh();
}

void TSpreadGrid::store(int row, int col, const std::string& entry) {
    const bool whole =
        !entry.empty() && entry.find_first_not_of("-0123456789") == std::string::npos;
    if (whole)
        m_wholeCells.insert({row, col});
    else
        m_wholeCells.erase({row, col});
    m_book->SetEntryRC(row + 1, col + 1, entry);
}

std::string TSpreadGrid::Entry(int row, int col) const {
    return m_book->EntryRC(row + 1, col + 1);
}

std::string TSpreadGrid::Shown(int row, int col) const {
    const sheet::Value value = m_book->ValueRC(row + 1, col + 1);
    // A whole number entered as such (a count, a peak number) shows as entered.
    const bool whole = m_wholeCells.contains({row, col});
    if (const auto* number = std::get_if<double>(&value); number && !whole) {
        char text[64];
        std::snprintf(text, sizeof(text), "%.2f", *number);
        return text;
    }
    return m_book->TextRC(row + 1, col + 1);
}

double TSpreadGrid::Number(int row, int col) const {
    return m_book->NumberRC(row + 1, col + 1);
}

bool TSpreadGrid::EditCell(int row, int col, const std::string& text) {
    if (OnCanEditCell && !OnCanEditCell(row, col)) {
        refresh();
        return false;
    }
    std::string value = text;
    bool valid = true;
    if (OnCellValidate)
        OnCellValidate(col, row, value, valid);
    if (valid)
        store(row, col, value);
    refresh();
    return valid;
}

void TSpreadGrid::Recalc() {
    refresh();
}

void TSpreadGrid::refresh() {
    m_refreshing = true;
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < columnCount(); ++c) {
            QTableWidgetItem* cell = item(r, c);
            if (!cell) {
                cell = new QTableWidgetItem; // owned by the table
                setItem(r, c, cell);
            }
            cell->setText(QString::fromStdString(Shown(r, c)));
            const bool editable = !OnCanEditCell || OnCanEditCell(r, c);
            cell->setFlags(editable
                               ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable)
                               : (Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            if (r == 0 || c == 0)
                cell->setBackground(palette().button());
        }
    }
    m_refreshing = false;
}

void TSpreadGrid::onItemChanged(QTableWidgetItem* changed) {
    if (m_refreshing)
        return;
    const int row = changed->row();
    const int col = changed->column();
    const std::string text = changed->text().toStdString();
    forms::runHandler([&] { EditCell(row, col, text); });
}

} // namespace profile
