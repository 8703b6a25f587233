// The workbook control on screen: the current sheet in a table view with tabs for the sheets
// below it. Tabs, the selection and column widths follow the workbook and the workbook follows
// them; edits go through the workbook (SheetModel). The view installs the system clipboard for
// the workbook's copy and paste. The workbook must outlive the view.
#pragma once

#include "platform/sheet/F1Book.h"

#include <QWidget>
#include <functional>
#include <map>

class QKeyEvent;
class QTabBar;
class QTableView;

namespace sheet {

class SheetModel;

class SheetView : public QWidget {
    Q_OBJECT

public:
    explicit SheetView(F1Book& book, QWidget* parent = nullptr);
    ~SheetView() override;

    QTableView* Table() const { return m_table; }
    QTabBar* Tabs() const { return m_tabs; }
    SheetModel* Model() const { return m_model; }

    // Makes the view exactly as large as the first rows and columns of its sheet (with its
    // headings and a frame of 2 pixels), without tabs or scroll bars: a small table on a form.
    void FitToCells(int rows, int cols);

    // EndEdit: the entry before it reaches the workbook (see SheetModel).
    void SetEndEditHandler(std::function<void(std::string& entry, bool& cancel)> handler);
    // SelChange: the user moved the selection; the workbook holds the new one.
    void SetSelChangeHandler(std::function<void()> handler) { m_selChange = std::move(handler); }
    // KeyDown: a key pressed in the table; true consumes it.
    void SetKeyDownHandler(std::function<bool(QKeyEvent*)> handler) {
        m_keyDown = std::move(handler);
    }

signals:
    void EditRefused(const QString& message);
    void RClick(int row, int col);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void bookChanged(Change change);
    // The workbook's drawn objects as widgets over the table, and their places.
    void showObjects();
    void placeObjects();
    QRect objectRect(const SheetObject& object) const;
    void userAction(const std::function<void()>& action);
    void showSheets();
    void showColumns();
    void showSelection();
    void takeSelection();
    void takeColumnWidth(int section, int pixels);
    int pixelsPerCharacter() const;
    int cellPadding() const;

    F1Book& m_book;
    QTableView* m_table;
    QTabBar* m_tabs;
    SheetModel* m_model;
    bool m_syncing = false;
    std::function<void()> m_selChange;
    std::function<bool(QKeyEvent*)> m_keyDown;
    std::map<int, QWidget*> m_objectWidgets; // by object identifier, children of the viewport
};

} // namespace sheet
