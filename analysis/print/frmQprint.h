// The quick print preview frmQprint: one page for the current spectrum of the view, with the
// company header of the quick print dialog, the spectrum's parameters, the chart picture
// "mychart.wmf" and the composition table's workbook "__S.xls" that the print command wrote in
// the program folder. "&Print" lays the page out on the printer (QuickPrintPage.h).
#pragma once

#include "analysis/print/QuickPrintPage.h"
#include "platform/com/Unknown.h"
#include "platform/sheet/F1Book.h"

#include <QDialog>
#include <QImage>
#include <array>
#include <filesystem>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPrinter;

namespace sheet {
class SheetView;
}

namespace analysis {
// The values of a spectrum (ISpectrumDataset) the page shows.
SpectrumParameters spectrumParametersOf(IDispatch* spectrum);
} // namespace analysis

class frmQprint : public QDialog {
public:
    // settings: the quick print dialog's boxes; view and comptbl: the main window's view and
    // composition table (either may be null).
    frmQprint(analysis::QuickPrintSettings settings, IDispatch* view, IDispatch* comptbl,
              std::filesystem::path programFolder, QWidget* parent = nullptr);
    ~frmQprint() override;

    QPlainTextEdit* COHeader() const { return m_header; }
    QLabel* SStatX(int index) const { return m_labels[static_cast<size_t>(index)]; }
    QLabel* SChart() const { return m_chart; }
    sheet::F1Book& F1Book1() { return m_book; }

    // What "&Print" prints.
    analysis::QuickPage page();
    void cmdbtn_Click();
    // The page on a printer that is set up.
    void printOn(QPrinter& printer);

private:
    void load(IDispatch* view, IDispatch* comptbl);

    analysis::QuickPrintSettings m_settings;
    std::filesystem::path m_programFolder;
    std::optional<analysis::ParameterColumns> m_parameters;
    int m_tableSheet = 1;
    QImage m_picture;
    sheet::F1Book m_book;
    QPlainTextEdit* m_header;
    std::array<QLabel*, 7> m_labels{};
    QLabel* m_chart;
    sheet::SheetView* m_bookView;
};
