#include "common/XlClipboard.h"

#include <algorithm>
#include <exception>

XlClipboard::XlClipboard(std::shared_ptr<sheet::Clipboard> clipboard)
    : m_clipboard(std::move(clipboard)) {}

XlClipboard::~XlClipboard() {
    if (!m_excel) {
        return;
    }
    try {
        m_excel->SetInteractive(false);
        m_excel->CloseAllWorkbooks();
        m_excel->Quit();
    } catch (const std::exception&) {
        // shutting down: a refusal of the private Excel changes nothing for the caller
    }
}

void XlClipboard::CopySheet(sheet::F1Book& book) {
    int widest = 1;
    try {
        if (m_worksheet) {
            const excel::Worksheet old = *m_worksheet;
            m_worksheet.reset();
            old.Delete();
        }
        m_worksheet = scratchWorkbook().AddWorksheet();
        m_excel->SetClipboard(m_clipboard ? m_clipboard : book.GetClipboard());
        rebuild(book, widest);
    } catch (const std::exception&) {
        copyThroughControl(book);
        return;
    }
    copyColumnsAndRange(book, widest);
}

excel::Workbook& XlClipboard::scratchWorkbook() {
    if (!m_excel) {
        m_excel = excel::CreateApplication();
        m_excel->SetDisplayAlerts(false);
    }
    if (!m_workbook) {
        m_workbook = m_excel->AddWorkbook();
    }
    return *m_workbook;
}

// The cells row by row, each as its formula or its shown text, with its number format.
void XlClipboard::rebuild(sheet::F1Book& book, int& widest) {
    const int lastRow = book.LastRow();
    for (int r = 1; r <= lastRow; ++r) {
        const int lastCol = book.LastColForRow(r);
        for (int c = 1; c <= lastCol; ++c) {
            const excel::Range cell = m_worksheet->Cells(r, c);
            if (const std::string formula = book.FormulaRC(r, c); formula.empty()) {
                cell.SetValue(book.TextRC(r, c));
            } else {
                cell.SetFormula("=" + formula);
            }
            book.SetActiveCell(r, c);
            cell.SetNumberFormat(book.NumberFormat());
        }
        widest = std::max(widest, lastCol);
    }
}

void XlClipboard::copyColumnsAndRange(sheet::F1Book& book, int widest) {
    const int lastCol = book.LastCol();
    for (int c = 1; c <= lastCol; ++c) {
        try {
            m_worksheet->Columns(c).SetColumnWidth(book.ColHidden(c) ? 0.0
                                                                     : book.ColWidth(c) / 256.0);
        } catch (const std::exception&) {
            // a column Excel refuses keeps its width; the copy goes on
        }
    }
    try {
        m_worksheet->RangeOf(m_worksheet->Cells(1, 1), m_worksheet->Cells(book.LastRow(), widest))
            .Copy();
    } catch (const std::exception&) {
        // nothing new on the clipboard
    }
}

void XlClipboard::copyThroughControl(sheet::F1Book& book) {
    try {
        book.SetSelection(1, 1, std::max(1, book.LastRow()), std::max(1, book.LastCol()));
        book.EditCopy();
        book.SetActiveCell(1, 1);
    } catch (const std::exception&) {
        // the control refused its own copy: the clipboard holds nothing new
    }
}
