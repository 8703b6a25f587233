// The "Quick Title Entry for Spectrum" window (frmQuickTitles) of the view control: the chart
// title and footer, kept in mDynaPref and set through the view's title operations, which pass the
// captions through the chart roles. Opened by the view through showViewChartDialog; each button
// but "Cancel" applies its change and closes the window.
#pragma once

#include "Viewer/forms/ViewChartDialog.h"

class QCheckBox;
class QLineEdit;

namespace viewerforms {

class frmQuickTitles : public ViewChartDialog {
public:
    explicit frmQuickTitles(QWidget* parent = nullptr);

    // Shows the title, the footer and the region tick of mDynaPref.
    void AfterLoadSetup() override;

    // The buttons.
    void AddTitle();
    void ClearTitle();
    void AddFooter();
    void ClearFooter();
    void ApplyAll();
    void ClearAll();
    void Cancel();

private:
    void buildLayout();
    void storeTitle();
    void storeFooter();
    void setChartTitle();
    void setChartFooter();
    void passThroughAndClose();

    QLineEdit* m_title = nullptr; // owned by the window
    QLineEdit* m_footer = nullptr;
    QCheckBox* m_includeRegion = nullptr;
};

} // namespace viewerforms
