#include "Viewer/forms/ThreeDViewForm.h"

#include "platform/com/Error.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/Forms.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

namespace viewerforms {

namespace {

struct BarLayout {
    const char* name;
    const char* label;
    int minimum;
    int maximum;
    int largeStep;
    int initial;
    HRESULT (IAspect::*get)(LONG*);
    HRESULT (IAspect::*put)(LONG);
};

const BarLayout bars[frm3D::BarCount] = {
    {"ZoomScrl", "Zoom", 40, 280, 5, 40, &IAspect::get_Zoom, &IAspect::put_Zoom},
    {"RotScrl", "Rotation", 270, 360, 10, 270, &IAspect::get_Rotation, &IAspect::put_Rotation},
    {"ElevScrl", "Elevation", 270, 360, 10, 270, &IAspect::get_Elevation, &IAspect::put_Elevation},
    {"PerpScrl", "Perspective", 0, 360, 10, 270, &IAspect::get_Perspective,
     &IAspect::put_Perspective},
};

// The accessors take 16-bit values; a chart's value beyond them lies outside every bar.
int16_t shortOrOutOfRange(LONG value) {
    if (value < INT16_MIN || value > INT16_MAX)
        return INT16_MIN;
    return static_cast<int16_t>(value);
}

} // namespace

frm3D::frm3D(QWidget* parent) : Form("frm3D", parent) {
    setWindowTitle(QStringLiteral("3D View Properties"));
    setWindowFlag(Qt::Tool); // not shown in the task bar
    buildLayout();
}

void frm3D::GSControl(com::ComPtr<ITChart> chart) {
    if (!chart)
        return;
    m_chart = std::move(chart);
    const auto view = view3D();
    for (const Bar bar : {ZoomBar, RotBar, ElevBar, PerpBar}) {
        const auto get = bars[bar].get;
        LONG value = 0;
        com::check(((*view).*get)(&value));
        moveBar(bar, shortOrOutOfRange(value)); // what the accessor of the bar does
    }
}

void frm3D::Zoom(int16_t value) {
    moveBar(ZoomBar, value);
}

void frm3D::Rotation(int16_t value) {
    moveBar(RotBar, value);
}

void frm3D::Elevation(int16_t value) {
    moveBar(ElevBar, value);
}

void frm3D::Perspective(int16_t value) {
    moveBar(PerpBar, value);
}

void frm3D::ChartEditor() {
    if (m_chart)
        com::check(m_chart->ShowEditor(-1));
}

void frm3D::Done() {
    unload();
}

void frm3D::buildLayout() {
    auto* grid = new QGridLayout;
    for (int bar = 0; bar < BarCount; ++bar) {
        const BarLayout& layout = bars[bar];
        auto* label = new QLabel(QString::fromUtf8(layout.label), this);
        auto* scroll = new QScrollBar(Qt::Horizontal, this);
        scroll->setObjectName(QString::fromUtf8(layout.name));
        scroll->setRange(layout.minimum, layout.maximum);
        scroll->setPageStep(layout.largeStep);
        scroll->setValue(layout.initial);
        scroll->setMinimumWidth(240);
        connect(scroll, &QScrollBar::valueChanged, this,
                [this, bar](int value) { barMoved(static_cast<Bar>(bar), value); });
        grid->addWidget(label, bar, 0);
        grid->addWidget(scroll, bar, 1);
        m_bars.at(static_cast<std::size_t>(bar)) = scroll;
    }
    auto* editor = new QPushButton(QStringLiteral("Chart Editor"), this);
    editor->setObjectName(QStringLiteral("cmdEditor"));
    auto* done = new QPushButton(QStringLiteral("&Done"), this);
    done->setObjectName(QStringLiteral("cmdDone"));
    connect(editor, &QPushButton::clicked, this,
            [this] { forms::runHandler([&] { ChartEditor(); }); });
    connect(done, &QPushButton::clicked, this, [this] { Done(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(editor);
    buttons->addStretch();
    buttons->addWidget(done);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

void frm3D::moveBar(Bar bar, int16_t value) {
    QScrollBar& scroll = *m_bars.at(bar);
    if (value < scroll.minimum() || value > scroll.maximum())
        return;
    scroll.setValue(value);
}

void frm3D::barMoved(Bar bar, int value) {
    if (!m_chart)
        return;
    const auto put = bars[bar].put;
    forms::runHandler([&] {
        const auto view = view3D();
        com::check(((*view).*put)(value));
    });
}

com::ComPtr<IAspect> frm3D::view3D() const {
    com::ComPtr<IAspect> view;
    com::check(m_chart->get_Aspect(view.put()));
    return view;
}

void Show3DViewProperties(QWidget* owner, const com::ComPtr<ITChart>& chart) {
    auto* form = dynamic_cast<frm3D*>(forms::Forms::find("frm3D"));
    if (!form)
        form = &forms::load<frm3D>(owner);
    form->GSControl(chart);
    forms::showModeless(*form, owner);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        form->move(screen->availableGeometry().center() - form->rect().center());
}

} // namespace viewerforms
