// The "Scofield Table Editor" window (frmScofield): the rows of the program database's Scofield
// table in the grid SSDBGrid1, fed by the data control Data1 from the recordset the view control
// opens (EditScofield), with the record navigator SSDBData1 below the grid. An edit stays pending
// for its row until the grid moves to another row or "&Done" (UpdateBtn) is pressed, which write
// it to the row through the recordset; Done then unloads the window.
#pragma once

#include "platform/com/Variant.h"
#include "platform/dao/Recordset.h"
#include "platform/forms/Form.h"

#include <QDialog>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace viewerforms {

// The rows of a recordset as a grid edits them, with at most one row's edit pending.
class RecordsetRows {
public:
    // Reads every row from the first.
    explicit RecordsetRows(std::shared_ptr<dao::Recordset> rs);

    const std::vector<std::string>& fieldNames() const { return m_fields; }
    std::size_t rowCount() const { return m_rows.size(); }
    const com::Variant& value(std::size_t row, std::size_t field) const;

    // A cell's new text (the empty text stands for Null); an edit of another row writes the
    // pending one first.
    void edit(std::size_t row, std::size_t field, const std::string& text);
    bool pending() const { return m_pendingRow.has_value(); }
    std::optional<std::size_t> pendingRow() const { return m_pendingRow; }
    // Writes the pending edit to its row and reads the row back; nothing without one. A value the
    // field does not take fails with the recordset's error, the edit still pending.
    void writePending();

private:
    struct Row {
        dao::Bookmark bookmark;
        std::vector<com::Variant> values;
    };
    void readRow(Row& row);

    std::shared_ptr<dao::Recordset> m_rs;
    std::vector<std::string> m_fields;
    std::vector<Row> m_rows;
    std::optional<std::size_t> m_pendingRow;
    std::map<std::size_t, std::string> m_pendingValues; // by field
};

class frmScofield : public forms::Form<QDialog> {
public:
    explicit frmScofield(QWidget* parent = nullptr);
    ~frmScofield() override;

    // Binds the data control to a recordset and fills the grid.
    void Data1(std::shared_ptr<dao::Recordset> rs);
    const RecordsetRows* rows() const { return m_rows.get(); }

    QTableWidget& SSDBGrid1() const { return *m_grid; }
    QPushButton& UpdateBtn() const { return *m_done; }
    QWidget& SSDBData1() const { return *m_navigator; }
    // The navigator's buttons: the first, previous, next or last record becomes the grid's.
    enum class Move { First, Previous, Next, Last };
    void navigate(Move move);
    // UpdateBtn's click.
    void Done();

private:
    void buildLayout();
    void fillGrid();
    void cellEdited(int row, int column);
    void rowEntered(int row, int previousRow);
    void showRow(std::size_t row);
    void showPosition();

    QTableWidget* m_grid = nullptr; // owned by the window
    QPushButton* m_done = nullptr;
    QWidget* m_navigator = nullptr;
    QLabel* m_position = nullptr;
    std::unique_ptr<RecordsetRows> m_rows;
    bool m_filling = false;
};

} // namespace viewerforms
