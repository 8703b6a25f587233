// Puts the used area of a spreadsheet control on the clipboard in Excel's form: the area is
// rebuilt (values, formulas, number formats, column widths, hidden columns) on a scratch
// worksheet of a private, hidden Excel, which copies it. When Excel cannot be driven, the
// control copies the area itself. The composition table holds one; no failure reaches the caller.
#pragma once

#include "platform/excel/Excel.h"
#include "platform/sheet/F1Book.h"

#include <memory>
#include <optional>

class XlClipboard {
public:
    // Excel's copies go to the given clipboard; null: to the clipboard of the control copied.
    explicit XlClipboard(std::shared_ptr<sheet::Clipboard> clipboard = nullptr);
    XlClipboard(const XlClipboard&) = delete;
    XlClipboard& operator=(const XlClipboard&) = delete;
    // Shuts the private Excel down.
    ~XlClipboard();

    void CopySheet(sheet::F1Book& book);

private:
    void rebuild(sheet::F1Book& book, int& widest);
    void copyColumnsAndRange(sheet::F1Book& book, int widest);
    static void copyThroughControl(sheet::F1Book& book);
    excel::Workbook& scratchWorkbook();

    std::shared_ptr<sheet::Clipboard> m_clipboard;
    std::unique_ptr<excel::Application> m_excel;
    std::optional<excel::Workbook> m_workbook;
    std::optional<excel::Worksheet> m_worksheet;
};
