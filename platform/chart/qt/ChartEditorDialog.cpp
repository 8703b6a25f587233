/*
 * Shows a chart's properties as a two-column table whose row numbers are also the indexes into the
 * edit list. Changing a value cell only records its text there. The chart is written to when OK
 * hands the whole list over in one go, and refused rows are marked in a freshly filled table. The
 * chart is held by reference, so it must outlive the dialog.
 */
#include "platform/chart/qt/ChartEditorDialog.h"

#include <QBrush>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace chart {

namespace {

constexpr int pathColumn = 0;
constexpr int valueColumn = 1;

} // namespace

ChartEditorDialog::ChartEditorDialog(Chart& chart, int seriesIndex, QWidget* parent)
    : QDialog(parent), chart_(chart), edits_(chart), table_(new QTableWidget(this)),
      report_(new QLabel(this)) {
    setWindowTitle("Chart Editor");
    setModal(true);
    resize(520, 600);
    table_->setObjectName("Properties");
    table_->setColumnCount(2);
    table_->setHorizontalHeaderLabels({"Property", "Value"});
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    fillTable();
    table_->resizeColumnToContents(pathColumn);
    // A series without rows gives an index at or past the row count, and the selection then stays
    // as it is. For example, seriesIndex 2 looks for "Series2".
    if (seriesIndex >= 0) {
        const std::size_t row = edits_.firstRowOf("Series" + std::to_string(seriesIndex));
        if (row < edits_.rows().size()) {
            table_->setCurrentCell(static_cast<int>(row), valueColumn);
            table_->scrollToItem(table_->item(static_cast<int>(row), valueColumn),
                                 QAbstractItemView::PositionAtTop);
        }
    }
    // Connected after the first fill, so that filling is not recorded as edits. The row is used
    // directly as an index, so the table must keep the order of edits_.rows().
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == valueColumn)
            edits_.edit(static_cast<std::size_t>(item->row()), item->text().toStdString());
    });

    report_->setObjectName("Refusals");
    report_->setWordWrap(true);
    report_->setStyleSheet("color: #b00000");
    report_->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK goes to applyEdits rather than accept, which lets the dialog stay open after a refusal.
    connect(buttons, &QDialogButtonBox::accepted, this, &ChartEditorDialog::applyEdits);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_, 1);
    layout->addWidget(report_);
    layout->addWidget(buttons);
}

void ChartEditorDialog::fillTable() {
    // On a refill the itemChanged handler is already connected; unblocked, each setItem would call
    // edits_.edit while rows is being read.
    const QSignalBlocker blocker(table_);
    const auto& rows = edits_.rows();
    table_->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* path = new QTableWidgetItem(QString::fromStdString(rows[i].path));
        path->setFlags(path->flags() & ~Qt::ItemIsEditable);
        table_->setItem(static_cast<int>(i), pathColumn, path);
        table_->setItem(static_cast<int>(i), valueColumn,
                        new QTableWidgetItem(QString::fromStdString(rows[i].text)));
    }
}

void ChartEditorDialog::applyEdits() {
    const auto refused = edits_.apply(chart_);
    if (refused.empty()) {
        accept();
        return;
    }
    // Must come before the marking below: new items replace the old ones, which also clears the
    // red of an earlier attempt.
    fillTable();
    QStringList lines{"These values were not applied:"};
    for (const auto& r : refused) {
        lines << QString::fromStdString(r.message);
        // Setting the background emits itemChanged too, so the row's unchanged text is recorded
        // again.
        table_->item(static_cast<int>(r.row), valueColumn)->setBackground(QColor(255, 210, 210));
    }
    report_->setText(lines.join('\n'));
    report_->show();
    table_->setCurrentCell(static_cast<int>(refused.front().row), valueColumn);
}

bool runChartEditor(Chart& chart, int seriesIndex, QWidget* parent) {
    ChartEditorDialog dialog(chart, seriesIndex, parent);
    // False does not prove the chart unchanged: an OK with refusals may have applied other values
    // before Cancel.
    return dialog.exec() == QDialog::Accepted;
}

} // namespace chart
