// The sheet copy through Excel: the used area rebuilt on a scratch worksheet (constants as their
// text, formulas, number formats, widths, hidden columns), the rectangle as wide as the longest
// row, one scratch worksheet at a time, and the control's own copy when Excel cannot be started.
#include "common/XlClipboard.h"

#include "platform/excel/tests/RecordingClipboard.h"

#include <gtest/gtest.h>

namespace {

using exceltest::RecordingClipboard;

// Rows of 4, 2 and 1 cells: a text, a formula, a formatted number, a wide and a hidden column.
void fill(sheet::F1Book& book) {
    book.SetNumberRC(1, 1, 1);
    book.SetTextRC(1, 2, "x");
    book.SetNumberRC(1, 3, 2);
    book.SetFormulaRC(1, 4, "SUM(A1:A3)");
    book.SetNumberRC(2, 1, 1.5);
    book.SetActiveCell(2, 1);
    book.SetNumberFormat("0.00");
    book.SetTextRC(2, 2, "y");
    book.SetNumberRC(3, 1, 3);
    book.SetColWidth(2, 2560);
    book.SetColHidden(3, true);
    book.SetActiveCell(5, 5);
}

class XlClipboardTest : public ::testing::Test {
protected:
    XlClipboardTest() {
        excel::SetApplicationFactory([this] {
            auto app = std::make_unique<excel::Application>();
            m_excel = app.get();
            return app;
        });
        fill(m_book);
        m_book.SetClipboard(m_controlClipboard);
    }
    ~XlClipboardTest() override { excel::SetApplicationFactory(nullptr); }

    sheet::F1Book m_book;
    std::shared_ptr<RecordingClipboard> m_controlClipboard = std::make_shared<RecordingClipboard>();
    std::shared_ptr<RecordingClipboard> m_excelClipboard = std::make_shared<RecordingClipboard>();
    excel::Application* m_excel = nullptr; // owned by the XlClipboard under test
};

TEST_F(XlClipboardTest, ExcelCopiesTheRebuiltArea) {
    XlClipboard copier(m_excelClipboard);
    copier.CopySheet(m_book);
    ASSERT_TRUE(m_excel);
    EXPECT_FALSE(m_excel->DisplayAlerts());
    EXPECT_FALSE(m_excel->Visible());
    EXPECT_EQ(m_excelClipboard->text, "1\tx\t2\t5.5\r\n"
                                      "1.50\ty\t\t\r\n"
                                      "3\t\t\t\r\n");
    EXPECT_EQ(
        m_excelClipboard->html.substr(0, 95),
        "<table><col width=\"68\"><col width=\"75\"><col style=\"display:none\"><col width=\"68\">"
        "<tr><td>1</td>");
    EXPECT_NE(m_excelClipboard->html.find("<td x:fmla=\"=SUM(A1:A3)\">5.5</td>"),
              std::string::npos);
    EXPECT_TRUE(m_controlClipboard->text.empty());

    const excel::Workbook scratch = m_excel->Workbooks(1);
    const excel::Worksheet sheet = scratch.Worksheets(1);
    EXPECT_EQ(sheet.Cells(1, 4).Formula(), "=SUM(A1:A3)");
    EXPECT_EQ(sheet.Cells(1, 2).Value(), sheet::Value(std::string("x")));
    EXPECT_EQ(sheet.Cells(2, 1).Value(), sheet::Value(1.5));
    EXPECT_EQ(sheet.Cells(2, 1).NumberFormat(), "0.00");
    EXPECT_EQ(sheet.Columns(2).ColumnWidth(), 10);
    EXPECT_EQ(sheet.Columns(3).ColumnWidth(), 0);
    EXPECT_EQ(scratch.WorksheetCount(), 2);

    // The next copy replaces the scratch worksheet.
    m_book.SetTextRC(1, 2, "changed");
    copier.CopySheet(m_book);
    EXPECT_EQ(m_excel->WorkbookCount(), 1);
    EXPECT_EQ(scratch.WorksheetCount(), 2);
    EXPECT_EQ(scratch.Worksheets(1).Cells(1, 2).Text(), "changed");
    EXPECT_EQ(m_excelClipboard->text.substr(0, 12), "1\tchanged\t2\t");
}

TEST_F(XlClipboardTest, ExcelCopiesToTheControlsClipboardWhenGivenNone) {
    XlClipboard copier;
    copier.CopySheet(m_book);
    EXPECT_EQ(m_controlClipboard->text.substr(0, 11), "1\tx\t2\t5.5\r\n");
    EXPECT_NE(m_controlClipboard->html.find("display:none"), std::string::npos);
}

TEST_F(XlClipboardTest, WithoutExcelTheControlCopiesAndSelectsTheFirstCell) {
    excel::SetApplicationFactory([] { return std::unique_ptr<excel::Application>(); });
    XlClipboard copier(m_excelClipboard);
    copier.CopySheet(m_book);
    EXPECT_TRUE(m_excelClipboard->text.empty());
    EXPECT_EQ(m_controlClipboard->text, "1\tx\t2\t5.5\r\n1.50\ty\t\t\r\n3\t\t\t\r\n");
    EXPECT_EQ(m_book.Selection(), "A1");
    EXPECT_EQ(m_book.Row(), 1);
    EXPECT_EQ(m_book.Col(), 1);
}

} // namespace
