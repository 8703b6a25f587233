// The current sheet of an F1Book as a Qt table model: shown texts, fonts, colours and fills, the
// column headings, and edits that go through the workbook as entries, so locked cells of a
// protected sheet refuse them. SheetView owns one; the workbook outlives both.
#pragma once

#include "platform/sheet/F1Book.h"

#include <QAbstractTableModel>
#include <QFont>
#include <functional>
#include <string>

namespace sheet {

// The Qt font of a cell font.
QFont qtFont(const CellFont& font);

class SheetModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // A cell's edges as a list of left, right, top and bottom line styles and the colour; none
    // for a cell without edges.
    static constexpr int BordersRole = Qt::UserRole + 1;

    // Called before an edit reaches the workbook, while the cell holds its old contents; it may
    // change the entry or cancel the edit.
    using EndEditHandler = std::function<void(std::string& entry, bool& cancel)>;

    explicit SheetModel(F1Book& book, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    void SetEndEditHandler(EndEditHandler handler) { m_endEdit = std::move(handler); }
    void Reset();           // the sheet or its size changed
    void ContentsChanged(); // cells changed

signals:
    void EditRefused(const QString& message);

private:
    const Cell* cell(const QModelIndex& index) const;

    F1Book& m_book;
    EndEditHandler m_endEdit;
};

} // namespace sheet
