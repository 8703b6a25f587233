/*
 * Builds the set-up window from the form's model and keeps the two in step. The constructor turns
 * the page layouts into widgets, with buildLayout and buildItem calling each other for nested
 * layouts. Models report changes to the widgets through change listeners; clicks and timer ticks
 * go back to the models through the form's RunHandler. The acquisition chart is a single widget
 * that placeChart moves between slots left open in the pages. The listeners hold raw widget
 * pointers and the window holds a reference to the form, so the form must outlive the window.
 */
#include "VtSetup/forms/QtSpControllerForm.h"

#include "platform/chart/qt/ChartWidget.h"
#include "platform/sheet/qt/SheetView.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

namespace vtsetup {

namespace {

// Indexed by the numeric value of SetupPage, as the tabs are, so the order here must follow that
// enum.
constexpr const char* PageCaptions[SetupPageCount] = {"Acquisition", "Configuration",
                                                      "DetectorWidth", "DAC", "V1 Curves"};

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

QString joined(const std::vector<std::string>& lines) {
    QStringList list;
    for (const std::string& line : lines)
        list << qt(line);
    return list.join('\n');
}

// The item's size along its layout's direction.
void applySize(QWidget& widget, const PageItem& item, PageLayout::Direction direction) {
    // A size of zero or less fixes nothing and leaves the extent to the layout.
    if (item.size <= 0)
        return;
    // In a column a size of 201 becomes a fixed height, in a row a fixed width; the other
    // dimension stays free.
    if (direction == PageLayout::Direction::Column)
        widget.setFixedHeight(item.size);
    else
        widget.setFixedWidth(item.size);
}

} // namespace

QtSpControllerForm::QtSpControllerForm(TSpControllerForm& form, QWidget* parent)
    : Form("SpControllerForm", parent), m_form(form) {
    setWindowTitle("Veltro Spectrometer Setup");
    QFont face = font();
    face.setPixelSize(11);
    setFont(face);
    resize(m_form.FormGeometry.width, m_form.FormGeometry.height);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setHandleWidth(3);
    outer->addWidget(m_splitter, 1);
    auto* status = new QStatusBar(this);
    status->setFixedHeight(18);
    outer->addWidget(status);

    m_panel = new sheet::SheetView(m_form.SheetControlPanel, m_splitter);
    m_panel->setObjectName("PanelControl");
    m_pages = new QTabWidget(m_splitter);
    m_pages->setObjectName("PageControl1");
    m_splitter->addWidget(m_panel);
    m_splitter->addWidget(m_pages);
    // Extra width goes to the pages (index 1), so the control panel keeps its width when the
    // window grows.
    m_splitter->setStretchFactor(1, 1);
    // The two widths add up to the window's: 923 with a panel of 250 gives 250 and 673.
    m_splitter->setSizes({m_form.FormGeometry.controlPanelWidth,
                          m_form.FormGeometry.width - m_form.FormGeometry.controlPanelWidth});

    m_chart = new chart::ChartWidget(m_form.Chart1, this);
    m_chart->setObjectName("Chart1");
    // Sized before the pages are built, because buildItem writes a page's slot by index. An entry
    // stays null when the page's layout has no slot.
    m_chartSlots.assign(SetupPageCount, nullptr);
    for (int page = 0; page < SetupPageCount; ++page) {
        const auto which = static_cast<SetupPage>(page);
        QWidget* content = nullptr;
        // The form lays out the pages up to Configuration, a calibration tab each later one. A
        // page without a tab still gets an empty widget, so that tab indexes keep matching
        // SetupPage.
        if (page <= int(SetupPage::Configuration))
            content = buildLayout(m_form.Layout(which), m_pages, which);
        else if (CalibrationTab* tab = m_form.Tab(which))
            content = buildLayout(tab->layout(), m_pages, which);
        else
            content = new QWidget(m_pages);
        m_pages->addTab(content, PageCaptions[page]);
    }
    // Needs the slots that the loop above has filled in.
    placeChart(m_form.ChartPage());
    // Selected before currentChanged is connected, so the opening page does not pass through
    // pageChanging and ShowPage.
    m_pages->setCurrentIndex(int(m_form.ActivePage()));
    m_shownPage = int(m_form.ActivePage());
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) { pageChanging(index); });

    m_form.SetBeeper([] { QApplication::beep(); });
    m_timer = new QTimer(this);
    m_timer->setInterval(m_form.Timer1.interval());
    connect(m_timer, &QTimer::timeout, this,
            [this] { m_form.RunHandler([this] { m_form.Timer1.fire(); }); });
    // The model's timer is only a switch and a handler; the QTimer does the ticking. It is started
    // only when idle, because start() on a running QTimer would begin the interval again.
    m_form.Timer1.setChangeListener([this] {
        if (m_form.Timer1.enabled() && !m_timer->isActive())
            m_timer->start();
        else if (!m_form.Timer1.enabled())
            m_timer->stop();
    });
}

// Detaches the listeners, which point at widgets about to be destroyed while the models live on.
// Timer1 is not in m_bound and is cleared by itself; the beeper captures nothing of the window and
// can stay.
QtSpControllerForm::~QtSpControllerForm() {
    for (ViewedControl* model : m_bound)
        model->setChangeListener({});
    m_form.Timer1.setChangeListener({});
}

bool QtSpControllerForm::QueryUnload(forms::UnloadMode /*mode*/) {
    return false;
}

// The geometry is copied into the model before FormClose, which saves it. The chart's height is
// the one it has in whichever slot holds it at that moment.
void QtSpControllerForm::closeEvent(QCloseEvent* event) {
    const QRect bounds = geometry();
    m_form.FormGeometry.left = bounds.left();
    m_form.FormGeometry.top = bounds.top();
    m_form.FormGeometry.width = bounds.width();
    m_form.FormGeometry.height = bounds.height();
    if (m_panel)
        m_form.FormGeometry.controlPanelWidth = m_panel->width();
    if (m_chart)
        m_form.FormGeometry.acquisitionChartHeight = m_chart->height();
    m_form.RunHandler([this] { m_form.FormClose(); });
    Form::closeEvent(event);
}

// Qt has already switched the tab when this runs, so a page change the form refuses has to be
// undone by switching back.
void QtSpControllerForm::pageChanging(int index) {
    // Switching back emits currentChanged again; without this guard the form would be asked about
    // the return as well.
    if (m_switching)
        return;
    const auto to = static_cast<SetupPage>(index);
    bool allowed = true;
    m_form.RunHandler([&] { allowed = m_form.ShowPage(to); });
    if (!allowed) {
        m_switching = true;
        m_pages->setCurrentIndex(m_shownPage);
        m_switching = false;
        return;
    }
    // Updated only once the change is accepted, so it names the page to fall back to.
    m_shownPage = index;
    placeChart(m_form.ChartPage());
    m_panel->setVisible(m_form.ControlPanelVisible());
}

void QtSpControllerForm::placeChart(SetupPage page) {
    // A page without a slot leaves the chart where it was, ready for the next page that has one.
    QWidget* slot = m_chartSlots[std::size_t(page)];
    if (!slot || m_chart->parentWidget() == slot)
        return;
    // Adding the chart to this layout also takes it out of the previous slot. A change of parent
    // hides a widget, hence the show() that follows.
    slot->layout()->addWidget(m_chart);
    m_chart->show();
}

QWidget* QtSpControllerForm::buildLayout(const PageLayout& layout, QWidget* parent,
                                         SetupPage page) {
    const bool column = layout.direction == PageLayout::Direction::Column;
    bool split = false;
    for (const PageItem& item : layout.items)
        split = split || item.splitterBefore;
    // One item with a splitter before it makes the whole layout a QSplitter. The item sizes are
    // then starting sizes the user can drag, not fixed ones.
    if (split) {
        auto* splitter = new QSplitter(column ? Qt::Vertical : Qt::Horizontal, parent);
        QList<int> sizes;
        for (const PageItem& item : layout.items) {
            QWidget* widget = buildItem(item, splitter, page);
            splitter->addWidget(widget);
            // QSplitter scales these to the room it has, so an unsized item beside one of 120
            // starts at about 500 to 120.
            sizes << (item.size > 0 ? item.size : 500);
        }
        splitter->setSizes(sizes);
        return splitter;
    }
    auto* box = new QWidget(parent);
    auto* boxLayout =
        new QBoxLayout(column ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, box);
    boxLayout->setContentsMargins(2, 2, 2, 2);
    boxLayout->setSpacing(4);
    bool stretched = false;
    for (const PageItem& item : layout.items) {
        QWidget* widget = buildItem(item, box, page);
        applySize(*widget, item, layout.direction);
        const int stretch = item.size == PageItem::Stretch ? 1 : 0;
        stretched = stretched || stretch;
        boxLayout->addWidget(widget, stretch);
    }
    // With no stretching item, an empty stretch at the end takes the surplus and keeps the items
    // together at the top or left.
    if (!stretched)
        boxLayout->addStretch(1);
    return box;
}

// Tries the kinds of content in turn and ends with the nested layout. A new kind needs its own
// branch, or the final std::get throws.
QWidget* QtSpControllerForm::buildItem(const PageItem& item, QWidget* parent, SetupPage page) {
    if (auto* button = std::get_if<Button*>(&item.content)) {
        Button* model = *button;
        auto* widget = new QPushButton(qt(model->caption()), parent);
        widget->setObjectName(qt(model->name()));
        widget->setToolTip(qt(model->hint()));
        // Called once for the initial state and then kept as the listener, so both set the same
        // three properties.
        const auto show = [widget, model] {
            widget->setText(qt(model->caption()));
            widget->setEnabled(model->enabled());
            widget->setVisible(model->visible());
        };
        show();
        model->setChangeListener(show);
        m_bound.push_back(model);
        connect(widget, &QPushButton::clicked, this,
                [this, model] { m_form.RunHandler([model] { model->click(); }); });
        return widget;
    }
    if (auto* memo = std::get_if<Memo*>(&item.content)) {
        Memo* model = *memo;
        auto* widget = new QPlainTextEdit(parent);
        widget->setObjectName(qt(model->name()));
        widget->setReadOnly(true);
        widget->setPlainText(joined(model->lines()));
        // A log shows its newest line.
        m_bound.push_back(model);
        model->setChangeListener([widget, model] {
            widget->setPlainText(joined(model->lines()));
            widget->verticalScrollBar()->setValue(widget->verticalScrollBar()->maximum());
        });
        return widget;
    }
    if (auto* label = std::get_if<Label*>(&item.content)) {
        Label* model = *label;
        auto* widget = new QLabel(qt(model->caption()), parent);
        m_bound.push_back(model);
        model->setChangeListener([widget, model] { widget->setText(qt(model->caption())); });
        return widget;
    }
    if (auto* bar = std::get_if<ProgressBar*>(&item.content)) {
        ProgressBar* model = *bar;
        auto* widget = new QProgressBar(parent);
        widget->setOrientation(Qt::Vertical);
        widget->setRange(model->minimum(), model->maximum());
        widget->setTextVisible(false);
        m_bound.push_back(model);
        model->setChangeListener([widget, model] { widget->setValue(model->position()); });
        return widget;
    }
    if (auto* book = std::get_if<sheet::F1Book*>(&item.content)) {
        auto* view = new sheet::SheetView(**book, parent);
        // Fitting needs both counts; with either missing the view keeps its own size.
        if (item.fitRows > 0 && item.fitCols > 0)
            view->FitToCells(item.fitRows, item.fitCols);
        return view;
    }
    if (auto* chartModel = std::get_if<chart::Chart*>(&item.content)) {
        // The tab keeps its chart; the widget only shows it.
        std::shared_ptr<chart::Chart> shown(*chartModel, [](chart::Chart*) {});
        return new chart::ChartWidget(shown, parent);
    }
    if (std::holds_alternative<AcquisitionChartSlot>(item.content)) {
        auto* slot = new QWidget(parent);
        auto* slotLayout = new QVBoxLayout(slot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        // There is one entry per page, so a second slot in the same page would replace the first.
        // placeChart relies on the slot having a layout.
        m_chartSlots[std::size_t(page)] = slot;
        return slot;
    }
    const auto& nested = std::get<std::shared_ptr<PageLayout>>(item.content);
    return buildLayout(*nested, parent, page);
}

} // namespace vtsetup
