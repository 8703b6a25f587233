// TChartFmtDlg ("Chart Format Options"): the four series colours of the spectrum tool panel
// (Data, Background, Peaks, Composite), each with a line sample, its value as "#%08x" text and a
// colour picker, and "Advanced Format..." which opens the chart's own editor on the panel's chart
// (its changes stay whatever the dialog ends with).
#pragma once

#include "platform/chart/Chart.h"

#include <QDialog>
#include <array>
#include <optional>
#include <string>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace profile {

class TColorSample;

class TChartFmtDlg : public QDialog {
public:
    struct TColorRow {
        TColorSample* Shape = nullptr;
        QLineEdit* Edit = nullptr;
        QToolButton* PickButton = nullptr;
    };

    TChartFmtDlg(QWidget* owner, chart::Chart* chart);

    void SetColor(int index, chart::Color color);
    chart::Color GetColor(int index) const;
    // "#%08x" of a colour.
    static std::string ColorText(chart::Color color);
    // "#" and hexadecimal digits, or the digits alone (as the C scanner reads them); none for
    // another text.
    static std::optional<chart::Color> ParseColorText(const std::string& text);

    void edtColorDataExit(int index);
    void cmdPickColorClick(int index);
    void cmdAdvFormatClick();

    const std::array<TColorRow, 4>& Rows() const { return FRows; }
    QToolButton* AdvancedButton() const { return cmdAdvFormat; }

private:
    std::array<TColorRow, 4> FRows;
    chart::Chart* FChart;
    QToolButton* cmdAdvFormat;
};

} // namespace profile
