// SpControllerForm on screen: the control panel on the left, a splitter, and the five pages of
// PageControl1, each built from its page layout (the form's own for Acquisition and
// Configuration, the calibration tabs' for the rest). Widgets show the form's models and forward
// the user's input to them; the form's handlers run through its exception handling.
#pragma once

#include "VtSetup/ControlForm.h"
#include "platform/forms/Form.h"

#include <QDialog>
#include <vector>

class QSplitter;
class QTabWidget;
class QTimer;
class QWidget;

namespace chart {
class ChartWidget;
}

namespace vtsetup {

class QtSpControllerForm : public forms::Form<QDialog> {
public:
    explicit QtSpControllerForm(TSpControllerForm& form, QWidget* parent = nullptr);
    ~QtSpControllerForm() override;

    QTabWidget* pages() const { return m_pages; }
    QWidget* controlPanel() const { return m_panel; }

protected:
    bool QueryUnload(forms::UnloadMode mode) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildItem(const PageItem& item, QWidget* parent, SetupPage page);
    QWidget* buildLayout(const PageLayout& layout, QWidget* parent, SetupPage page);
    void placeChart(SetupPage page);
    void pageChanging(int index);

    TSpControllerForm& m_form;
    QWidget* m_panel = nullptr;
    QSplitter* m_splitter = nullptr;
    QTabWidget* m_pages = nullptr;
    QTimer* m_timer = nullptr;
    chart::ChartWidget* m_chart = nullptr;
    std::vector<QWidget*> m_chartSlots;  // per page, the place of Chart1 (null: none)
    std::vector<ViewedControl*> m_bound; // the models whose change listeners this window set
    int m_shownPage = 0;
    bool m_switching = false;
};

} // namespace vtsetup
