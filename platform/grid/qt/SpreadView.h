// The grid on screen: a table view over a Spread. Row 0 of the grid is the horizontal header,
// column 0 the first column; buttons are drawn as push buttons in their colour (with their
// picture), check boxes (centred or not) as check boxes, combo box cells edit in a list that takes
// typed text, locked cells take no edit; borders, text colours and column widths follow the grid,
// and so does the first row shown, which the view reports back with the rows that fit. Clicks,
// double clicks, right clicks, edits, choices, moves of the current cell and keys reach the
// grid's User... members, which raise its events; a key that a handler consumes (code 0) goes no
// further. The grid must outlive the view.
#pragma once

#include "platform/grid/Spread.h"

#include <QTableView>

namespace grid {

class SpreadView : public QTableView {
public:
    explicit SpreadView(Spread& spread, QWidget* parent = nullptr);
    ~SpreadView() override;

    Spread& spread() const { return m_spread; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    // The grid's EditMode follows the cell editor.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    class Model;
    class Delegate;
    void gridChanged();
    void showActiveCell();

    Spread& m_spread;
    Model* m_model;       // a child of the view
    Delegate* m_delegate; // a child of the view
    chart::Subscription m_updated;
    bool m_syncing = false;
};

} // namespace grid
