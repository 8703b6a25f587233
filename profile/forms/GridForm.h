// TGridForm ("Comp Groups"): the composition-groups window of the spectrum tool panel, docked into
// the main window's right-hand panel without a caption bar: the controls that commit a region
// ("Next  >"), delete a group, set the end points and the background type, mark the fit template
// and ask for atomic percentages, and below them one page per composition group after the page
// "New", whose grid GridNew is the pattern every group grid copies. The panel drives it all.
#pragma once

#include "profile/forms/SpreadGrid.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace profile {

// A composition group's page: its grid, made by the panel with the page as owner.
class TGridTabSheet : public QWidget {
public:
    explicit TGridTabSheet(QWidget* parent = nullptr);
    TSpreadGrid* FGrid = nullptr;
};

class TGridForm : public QWidget {
public:
    // The row headers of every group grid, row 0 to 13.
    static const char* const RowNames[14];

    explicit TGridForm(QWidget* parent = nullptr);

    // Only columns from 1 in the rows DisplayName, XPSLine, Scofield and Atom% may be edited.
    static bool GridNewCanEditCell(int row, int col);
    // The height the page control takes in a form of that height.
    int PageControlHeight(int formHeight) const;

    QLabel* Label1;
    QPushButton* Button1;
    QPushButton* BtnDelete;
    QSpinBox* SpinEndPt;
    QLabel* Label2;
    QToolButton* BtnBck;
    QCheckBox* ChkBxTemplate;
    QPushButton* BtnAtomPercent;
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    TSpreadGrid* GridNew;

    // The width of a peak's column, pixels (the values are written with two decimals).
    static constexpr int ColumnWidth = 66;

    // BtnBck's Tag: the background type it shows.
    int BckTag = 1;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormResize();
};

} // namespace profile
