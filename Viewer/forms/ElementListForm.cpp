#include "Viewer/forms/ElementListForm.h"

#include "Viewer/modes/ElementList.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/Geometry.h"
#include "platform/ui/Twips.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace viewerforms {

namespace {

using viewer::ElementList;

static_assert(ElementList::ButtonCount == 41);

// The design, in twips.
constexpr forms::TwipsRect FormSize{0, 0, 2670, 4935};
constexpr forms::TwipsRect BackgroundFrame{0, 0, 1230, 885};
constexpr std::array<forms::TwipsRect, 3> Options{
    {{360, 180, 825, 240}, {360, 390, 780, 240}, {360, 600, 780, 240}}};
constexpr forms::TwipsRect CloseButton{1560, 105, 645, 675};
constexpr forms::TwipsRect ShiftLabel{30, 930, 1260, 180};
constexpr forms::TwipsRect OffsetLabel{1320, 930, 1140, 180};
constexpr forms::TwipsRect OffsetBox{90, 1125, 1035, 270};
constexpr forms::TwipsRect SlammerButton{1170, 1080, 315, 285};
constexpr forms::TwipsRect BeShiftBox{1515, 1125, 975, 270};
constexpr forms::TwipsRect MeasureButton{60, 1410, 800, 255};
constexpr forms::TwipsRect UndoButton{900, 1410, 800, 255};
constexpr forms::TwipsRect ApplyButton{1740, 1410, 800, 255};
constexpr forms::TwipsRect ScrollBox{75, 1665, 2460, 2325};
constexpr forms::TwipsRect FindBox{120, 4140, 1695, 270};
constexpr forms::TwipsRect FindButton{1860, 4110, 705, 345};
constexpr forms::TwipsRect PinBox{150, 4620, 1965, 225};

// The element buttons inside the scroll box: stacked in index order from 45 down to 11580.
constexpr double FirstButtonTop = 45;
constexpr double LastButtonTop = 11580;
constexpr double ButtonMargin = 45; // below the last button shown
forms::TwipsRect elementButton(int index) {
    const double step = (LastButtonTop - FirstButtonTop) / (ElementList::ButtonCount - 1);
    const double top = FirstButtonTop + std::round(index * step);
    return index == 0 ? forms::TwipsRect{90, top, 1990, 255} : forms::TwipsRect{90, top, 1995, 285};
}

constexpr int DesignPointSize = 8;

constexpr const char* OptionCaptions[] = {"None", "Linear", "Shirley"};

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Writes a box only when its text differs, so the caret stays where the user typed.
void showText(QLineEdit& box, const std::string& utf8) {
    if (box.text() != text(utf8))
        box.setText(text(utf8));
}

} // namespace

frmElementList::frmElementList(ElementList& model, QWidget* parent)
    : ModelForm(ElementList::FormName, model, parent) {
    buildLayout();
    showModel();
}

void frmElementList::showModel() {
    if (!m_model)
        return;
    const ElementList& model = *m_model;
    m_showing = true;
    setWindowTitle(text(model.Caption));
    if (model.Left != m_shownLeft || model.Top != m_shownTop) {
        const QRect place = forms::pixelsFromTwips({double(model.Left), double(model.Top), 0, 0},
                                                   forms::screenDpi(this));
        move(place.topLeft());
        m_shownLeft = model.Left;
        m_shownTop = model.Top;
    }
    for (QAbstractButton* option : m_background->buttons()) {
        const int index = m_background->id(option);
        option->setChecked(index == model.BGck);
        option->setEnabled(index < 0 || index >= int(model.BGckEnabled.size()) ||
                           model.BGckEnabled[std::size_t(index)]);
    }
    if (model.BGck < 0 && m_background->checkedButton()) {
        m_background->setExclusive(false);
        m_background->checkedButton()->setChecked(false);
        m_background->setExclusive(true);
    }
    m_addThird->setChecked(model.AddThird);
    showText(*m_offset, model.txtOffset);
    showText(*m_beShift, model.txtBeShift);
    showText(*m_findText, model.findTxt);
    m_measure->setEnabled(model.MeasureBtnEnabled);
    m_undo->setEnabled(model.UndoBtnEnabled);
    m_apply->setEnabled(model.ApplyBtnEnabled);
    showButtons();
    showScrollPosition();
    m_showing = false;
}

// The buttons as the model has them; the list is as long as its last shown button.
void frmElementList::showButtons() {
    const forms::Dpi dpi = forms::screenDpi(this);
    double bottom = 0;
    for (int i = 0; i < ElementList::ButtonCount; ++i) {
        const ElementList::ElementButton& button = m_model->ESelectBtn[static_cast<std::size_t>(i)];
        QPushButton& widget = *m_buttons[static_cast<std::size_t>(i)];
        widget.setText(text(button.Caption));
        widget.setVisible(button.Visible);
        if (button.Visible) {
            const forms::TwipsRect place = elementButton(i);
            bottom = place.top + place.height + ButtonMargin;
        }
    }
    const int height = forms::pixelsFromTwips({0, 0, 0, bottom}, dpi).height();
    m_buttonList->resize(m_buttonList->width(), std::max(height, m_scroll->viewport()->height()));
}

void frmElementList::showScrollPosition() {
    if (m_model->ScrollTop == m_shownScroll)
        return;
    m_shownScroll = m_model->ScrollTop;
    const forms::Dpi dpi = forms::screenDpi(this);
    m_scroll->verticalScrollBar()->setValue(
        forms::pixelsFromTwips({0, 0, 0, double(m_model->ScrollTop)}, dpi).height());
}

bool frmElementList::Unload() {
    if (!m_model)
        return false;
    m_closing = true;
    try {
        m_model->Unload();
    } catch (...) {
        m_closing = false; // refused: both stay loaded
        throw;
    }
    return false;
}

// ---- layout

void frmElementList::buildLayout() {
    const forms::Dpi dpi = forms::screenDpi(this);
    const auto place = [dpi](QWidget& widget, const forms::TwipsRect& twips) {
        widget.setGeometry(forms::pixelsFromTwips(twips, dpi));
    };
    // A command button that runs a control event of the model.
    const auto command = [&](const char* caption, const forms::TwipsRect& twips,
                             void (ElementList::*handler)()) {
        auto* button = new QPushButton(QString::fromUtf8(caption), this);
        place(*button, twips);
        connect(button, &QPushButton::clicked, this, [this, handler] {
            forward([handler](ElementList& model) { (model.*handler)(); });
        });
        return button;
    };
    // A text box whose typed text the model takes.
    const auto textBox = [&](const char* name, const forms::TwipsRect& twips,
                             void (*typed)(ElementList&, const std::string&)) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromUtf8(name));
        place(*box, twips);
        connect(box, &QLineEdit::textEdited, this, [this, typed](const QString& text) {
            forward([&text, typed](ElementList& model) { typed(model, text.toStdString()); });
        });
        return box;
    };
    const auto label = [&](const char* caption, const forms::TwipsRect& twips) {
        auto* centred = new QLabel(QString::fromUtf8(caption), this);
        centred->setAlignment(Qt::AlignCenter);
        place(*centred, twips);
    };
    setFixedSize(forms::pixelsFromTwips(FormSize, dpi).size());
    QFont small = font(); // the design's 8-point text, so the captions fit their controls
    small.setPointSize(DesignPointSize);
    setFont(small);

    auto* frame = new QGroupBox(QStringLiteral("Background"), this);
    frame->setObjectName(QStringLiteral("BackgroundFrame"));
    place(*frame, BackgroundFrame);
    m_background = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        auto* option = new QRadioButton(QString::fromUtf8(OptionCaptions[i]), frame);
        place(*option, Options[static_cast<std::size_t>(i)]);
        // A caption wider than the design's box may use the frame up to its border.
        const int room = frame->width() - option->x() - 2;
        option->resize(std::max(option->width(), std::min(option->sizeHint().width(), room)),
                       option->height());
        m_background->addButton(option, i);
    }
    connect(m_background, &QButtonGroup::idClicked, this, [this](int id) {
        forward([id](ElementList& model) {
            if (model.BGck != id)
                model.BGck_Click(static_cast<int16_t>(id));
        });
    });

    m_close = command("", CloseButton, &ElementList::CloseBtn_Click);
    m_close->setObjectName(QStringLiteral("CloseBtn"));
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    m_close->setIconSize(m_close->size() * 0.6);

    label("Chemical Shift", ShiftLabel);
    label("Shift Offset", OffsetLabel);
    m_offset = textBox("txtOffset", OffsetBox,
                       [](ElementList& model, const std::string& text) { model.txtOffset = text; });
    m_slammer = command(">", SlammerButton, &ElementList::Slammer_Click);
    m_beShift = textBox("txtBeShift", BeShiftBox, [](ElementList& model, const std::string& text) {
        model.setBeShiftText(text);
    });
    m_measure = command("Measure", MeasureButton, &ElementList::MeasureBtn_Click);
    m_undo = command("Undo", UndoButton, &ElementList::UndoBtn_Click);
    m_apply = command("Apply", ApplyButton, &ElementList::ApplyBtn_Click);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("SSScroll1"));
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    place(*m_scroll, ScrollBox);
    m_scroll->setWidget(&buildButtonList());
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int pixels) {
        if (!m_model || m_showing)
            return;
        m_model->ScrollTop = static_cast<int32_t>(
            forms::twipsFromPixels(QRect(0, 0, 0, pixels), forms::screenDpi(this)).height);
        m_shownScroll = m_model->ScrollTop;
    });

    m_findText = textBox("findTxt", FindBox,
                         [](ElementList& model, const std::string& text) { model.findTxt = text; });
    m_find = command("&Find", FindButton, &ElementList::findBtn_Click);

    m_addThird = new QCheckBox(QStringLiteral("Pin Middle Position"), this);
    place(*m_addThird, PinBox);
    connect(m_addThird, &QCheckBox::clicked, this, [this](bool checked) {
        forward([checked](ElementList& model) {
            model.AddThird = checked;
            model.AddThird_Click();
        });
    });
}

QWidget& frmElementList::buildButtonList() {
    const forms::Dpi dpi = forms::screenDpi(this);
    m_buttonList = new QWidget;
    for (int i = 0; i < ElementList::ButtonCount; ++i) {
        auto* button = new QPushButton(m_buttonList);
        button->setObjectName(QStringLiteral("ESelectBtn%1").arg(i));
        button->setGeometry(forms::pixelsFromTwips(elementButton(i), dpi));
        connect(button, &QPushButton::clicked, this, [this, i] {
            forward([i](ElementList& model) { model.ESelectBtn_Click(static_cast<int16_t>(i)); });
        });
        m_buttons[static_cast<std::size_t>(i)] = button;
    }
    const forms::TwipsRect last = elementButton(ElementList::ButtonCount - 1);
    m_buttonList->resize(
        forms::pixelsFromTwips({0, 0, ScrollBox.width - 240, last.top}, dpi).width(),
        forms::pixelsFromTwips({0, 0, 0, last.top + last.height + ButtonMargin}, dpi).height());
    return *m_buttonList;
}

void installElementListForm() {
    installModelWindow<frmElementList, ElementList>();
}

} // namespace viewerforms
