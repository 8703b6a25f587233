#include "Viewer/forms/ToolParametersForm.h"

#include "Viewer/modes/ToolParameters.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/Geometry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace viewerforms {

namespace {

using viewer::ToolParameters;

// The design, in twips; the controls of a frame are placed inside it.
constexpr forms::TwipsRect ToolFormSize{0, 0, 3675, 5745};
constexpr forms::TwipsRect ToolFrame{150, 60, 3375, 2295};
constexpr forms::TwipsRect ResultFrame{150, 2475, 3375, 2415};
constexpr forms::TwipsRect ExecuteButton{1110, 5070, 1455, 420};

constexpr forms::TwipsRect AlignmentText{120, 210, 3135, 1590};
constexpr forms::TwipsRect ShiftAddButton{1080, 1800, 1215, 375};
constexpr forms::TwipsRect ShiftButton{480, 1860, 1095, 330};
constexpr forms::TwipsRect ScaleButton{1800, 1860, 1095, 330};
constexpr forms::TwipsRect ModeTitle{120, 660, 3135, 975};
constexpr std::array<forms::TwipsRect, 2> SmoothOptions{
    {{240, 360, 2415, 300}, {240, 720, 2415, 300}}};
constexpr forms::TwipsRect PointsLabel{240, 1290, 1695, 255};
constexpr forms::TwipsRect PointsBox{2040, 1230, 855, 315};
constexpr forms::TwipsRect CaptureOption{120, 240, 3135, 285};
constexpr forms::TwipsRect ToolValuesOption{120, 540, 3135, 285};
constexpr forms::TwipsRect FilterBox{360, 870, 1815, 285};
constexpr forms::TwipsRect NearBox{240, 1110, 735, 315};
constexpr forms::TwipsRect NearLabel{1035, 1140, 2295, 255};
constexpr forms::TwipsRect FarBox{240, 1560, 735, 315};
constexpr forms::TwipsRect FarLabel{1035, 1590, 2295, 255};
constexpr std::array<forms::TwipsRect, 2> LocationOptions{
    {{120, 270, 3135, 285}, {120, 585, 3135, 285}}};
constexpr forms::TwipsRect RemSourceBox{120, 930, 3135, 285};
constexpr forms::TwipsRect RemSecondaryBox{120, 1245, 3135, 285};
constexpr forms::TwipsRect RegNameLabel{120, 1620, 3135, 255};
constexpr forms::TwipsRect RegNameBox{120, 1905, 3135, 315};

constexpr int ToolDesignPointSize = 8;
constexpr int TitlePointSize = 24;
constexpr int MinPointSize = 6;

constexpr const char* AddText = "The primary (red) spectrum in not changed.  The secondary (green) "
                                "spectrum will be shifted.  The points marked with arrows will "
                                "match after shift.";
constexpr const char* SubText =
    "The primary (red) spectrum is not changed. The secondary (green) spectrum will be shifted "
    "and/or scaled.  The points marked with arrows will  match after shift/scale.  Before scale "
    "operation move vertical line to mark a second B.E.  Adjusted spectra will match at pointer "
    "and line.";

QString toQString(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The design's captions were drawn in a narrower face: one that does not fit its control is
// drawn condensed, then smaller, until it fits.
bool overflows(const QWidget& control) {
    if (const auto* label = qobject_cast<const QLabel*>(&control); label && label->wordWrap())
        return label->heightForWidth(label->width()) > label->height();
    return control.sizeHint().width() > control.width();
}
void fitCaption(QWidget& control) {
    if (!overflows(control))
        return;
    QFont narrow = control.font();
    narrow.setStretch(QFont::Condensed);
    control.setFont(narrow);
    while (overflows(control) && narrow.pointSize() > MinPointSize) {
        narrow.setPointSize(narrow.pointSize() - 1);
        control.setFont(narrow);
    }
}

Qt::CheckState checkState(int16_t value) {
    return value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
}

// Focus that leaves a box for another control of the form, not for another window.
bool movesWithinForm(const QEvent& event) {
    const auto reason = static_cast<const QFocusEvent&>(event).reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

} // namespace

frmToolParameters::frmToolParameters(ToolParameters& model, QWidget* parent)
    : ModelForm(ToolParameters::FormName, model, parent) {
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    setWindowTitle(QStringLiteral("Tool Parameters"));
    buildLayout();
    showModel();
}

// An enabled box is white (the highlighted text's colour), a disabled one grey.
void frmToolParameters::showBox(QLineEdit& box, bool enabled, const std::string& utf8) {
    box.setEnabled(enabled);
    QPalette colours = box.palette();
    const QPalette& system = QApplication::palette();
    const QColor back = enabled ? system.color(QPalette::Active, QPalette::HighlightedText)
                                : system.color(QPalette::Disabled, QPalette::Text);
    colours.setColor(QPalette::Active, QPalette::Base, back);
    colours.setColor(QPalette::Inactive, QPalette::Base, back);
    colours.setColor(QPalette::Disabled, QPalette::Base, back);
    box.setPalette(colours);
    const QString shown = QString::fromStdString(utf8);
    if (box.text() != shown) // so the caret stays where the user typed
        box.setText(shown);
}

void frmToolParameters::showModel() {
    if (!m_model)
        return;
    const ToolParameters& model = *m_model;
    m_showing = true;
    if (model.Left != m_shownLeft || model.Top != m_shownTop) {
        const QRect place = forms::pixelsFromTwips({double(model.Left), double(model.Top), 0, 0},
                                                   forms::screenDpi(this));
        move(place.topLeft());
        m_shownLeft = model.Left;
        m_shownTop = model.Top;
    }
    const std::array<const ToolParameters::Shown*, 6> frames{&model.fmAddMode, &model.fmSubMode,
                                                             &model.fmInt,     &model.fmDiff,
                                                             &model.fmSmooth,  &model.fmSatPrams};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        m_frames[i]->setVisible(frames[i]->Visible);
        m_frames[i]->setEnabled(frames[i]->Enabled);
    }
    m_remSecondary->setVisible(model.chkRemSecondaryShown.Visible);
    m_remSecondary->setEnabled(model.chkRemSecondaryShown.Enabled);

    m_capValues->setChecked(model.optSatValues == 1);
    m_toolValues->setChecked(model.optSatValues == 0);
    for (int i = 0; i < 2; ++i) {
        m_location[std::size_t(i)]->setChecked(model.OptLocation == i);
        m_smooth[std::size_t(i)]->setChecked(model.optSmooth == i);
    }
    m_filterOn->setCheckState(checkState(model.chkFilterOn));
    m_filterOn->setEnabled(model.chkFilterOnEnabled);
    m_remSource->setCheckState(checkState(model.chkRemSource));
    m_remSource->setEnabled(model.chkRemSourceEnabled);
    m_remSecondary->setCheckState(checkState(model.chkRemSecondary));

    showBox(*m_nearPk, model.txtNearPk.Enabled, model.txtNearPk.Text);
    showBox(*m_farPk, model.txtFarPk.Enabled, model.txtFarPk.Text);
    showBox(*m_regName, model.txtRegName.Enabled, model.txtRegName.Text);
    showBox(*m_smoothPts, model.txtSmoothPts.Enabled, model.txtSmoothPts.Text);
    if (model.focus == "txtSmoothPts" && !m_smoothPts->hasFocus() && isVisible())
        m_smoothPts->setFocus();
    m_showing = false;
}

bool frmToolParameters::Unload() {
    if (!m_model)
        return false;
    m_closing = true;
    m_model->closeBox(); // reports its own failures
    m_closing = false;
    return m_model && m_model->loaded(); // still loaded: the window stays
}

void frmToolParameters::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        m_execute->click(); // the default button
        return;
    }
    Form::keyPressEvent(event);
}

bool frmToolParameters::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_smoothPts && m_model && !m_showing) {
        if (event->type() == QEvent::FocusIn)
            m_model->focus = "txtSmoothPts";
        else if (event->type() == QEvent::FocusOut && movesWithinForm(*event))
            forward([](ToolParameters& model) { model.txtSmoothPts_LostFocus(); });
    }
    return Form::eventFilter(watched, event);
}

// ---- layout

void frmToolParameters::buildLayout() {
    const forms::Dpi dpi = forms::screenDpi(this);
    setFixedSize(forms::pixelsFromTwips(ToolFormSize, dpi).size());
    QFont small = font(); // the design's 8-point text, so the captions fit their controls
    small.setPointSize(ToolDesignPointSize);
    setFont(small);
    buildToolFrames();
    buildResultFrame();
    m_execute = new QPushButton(toQString("&Do It"), this);
    m_execute->setObjectName(QStringLiteral("cmdExecute"));
    m_execute->setDefault(true);
    m_execute->setGeometry(forms::pixelsFromTwips(ExecuteButton, dpi));
    connect(m_execute, &QPushButton::clicked, this,
            [this] { forward([](ToolParameters& model) { model.cmdExecute.fire(); }); });
    for (QAbstractButton* control : findChildren<QAbstractButton*>())
        if (!qobject_cast<QPushButton*>(control))
            fitCaption(*control);
    for (QLabel* label : findChildren<QLabel*>())
        if (label->font().pointSize() != TitlePointSize)
            fitCaption(*label);
}

void frmToolParameters::buildToolFrames() {
    const forms::Dpi dpi = forms::screenDpi(this);
    const auto place = [dpi](QWidget& widget, const forms::TwipsRect& twips) {
        widget.setGeometry(forms::pixelsFromTwips(twips, dpi));
    };
    const auto frame = [&](std::size_t index, const char* name, const char* caption) {
        auto* box = new QGroupBox(toQString(caption), this);
        box->setObjectName(toQString(name));
        place(*box, ToolFrame);
        m_frames[index] = box;
        return box;
    };
    const auto label = [&](QWidget* parent, const char* caption, const forms::TwipsRect& twips,
                           bool wrapped = false) {
        auto* shown = new QLabel(toQString(caption), parent);
        shown->setWordWrap(wrapped);
        if (wrapped)
            shown->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        place(*shown, twips);
        return shown;
    };
    // A button whose clicks go to one of the model's click lists.
    const auto command = [&](QWidget* parent, const char* name, const forms::TwipsRect& twips,
                             chart::EventList<> ToolParameters::*clicks) {
        auto* button = new QPushButton(toQString("Shift"), parent);
        button->setObjectName(toQString(name));
        place(*button, twips);
        connect(button, &QPushButton::clicked, this, [this, clicks] {
            forward([clicks](ToolParameters& model) { (model.*clicks).fire(); });
        });
        return button;
    };
    const auto option = [&](QWidget* parent, const char* caption, const forms::TwipsRect& twips,
                            auto click) {
        auto* button = new QRadioButton(toQString(caption), parent);
        button->setAutoExclusive(false); // the model selects
        place(*button, twips);
        connect(button, &QRadioButton::clicked, this, [this, click] { forward(click); });
        return button;
    };
    const auto box = [&](QWidget* parent, const char* name, const forms::TwipsRect& twips,
                         void (ToolParameters::*typed)(const std::string&)) {
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(toQString(name));
        place(*edit, twips);
        connect(edit, &QLineEdit::textEdited, this, [this, typed](const QString& typedText) {
            forward([&](ToolParameters& model) { (model.*typed)(typedText.toStdString()); });
        });
        return edit;
    };

    QGroupBox* add = frame(0, "fmAddMode", "Spectrum Alignment for Add Mode");
    label(add, AddText, AlignmentText, true);
    m_shiftAdd = command(add, "cmdShiftAdd", ShiftAddButton, &ToolParameters::cmdShiftAdd);

    QGroupBox* sub = frame(1, "fmSubMode", "Spectrum Alignment for Subtract Mode");
    label(sub, SubText, AlignmentText, true);
    m_shift = command(sub, "cmdShift", ShiftButton, &ToolParameters::cmdShift);
    m_scale = command(sub, "cmdScale", ScaleButton, &ToolParameters::cmdScale);
    m_scale->setText(toQString("Scale"));

    for (std::size_t index : {std::size_t(2), std::size_t(3)}) {
        QGroupBox* titled = frame(index, index == 2 ? "fmInt" : "fmDiff", "");
        QLabel* title =
            label(titled, index == 2 ? "Integrate Mode" : "Differentiate Mode", ModeTitle);
        QFont large = title->font();
        large.setPointSize(TitlePointSize);
        title->setFont(large);
        title->setWordWrap(true); // two lines, as the design's box holds them
        title->setAlignment(Qt::AlignCenter);
    }

    QGroupBox* smooth = frame(4, "fmSmooth", "Smooth Parameters");
    for (int16_t i = 0; i < 2; ++i)
        m_smooth[std::size_t(i)] =
            option(smooth, i == 0 ? "Normal" : "Savitsky-Golay", SmoothOptions[std::size_t(i)],
                   [i](ToolParameters& model) { model.optSmooth_Click(i); });
    label(smooth, "Average over Points", PointsLabel);
    m_smoothPts = new QLineEdit(smooth);
    m_smoothPts->setObjectName(QStringLiteral("txtSmoothPts"));
    place(*m_smoothPts, PointsBox);
    m_smoothPts->installEventFilter(this);
    connect(m_smoothPts, &QLineEdit::textEdited, this, [this](const QString& typedText) {
        forward([&](ToolParameters& model) { model.setTxtSmoothPts(typedText.toStdString()); });
    });

    QGroupBox* sat = frame(5, "fmSatPrams", "Satellite Parameters");
    m_capValues = option(sat, "Use Capture Transmission values", CaptureOption,
                         [](ToolParameters& model) { model.optCapValues_Click(); });
    m_capValues->setToolTip(
        toQString("Satellite parameters are stored with the original data.  These "
                  "parameters will be used. "));
    m_toolValues = option(sat, "Use conditions set below.", ToolValuesOption,
                          [](ToolParameters& model) { model.optToolValues_Click(); });
    m_toolValues->setToolTip(
        toQString("The subtraction will be based on the transmission parameters "
                  "and the state of the Filter."));
    m_filterOn = new QCheckBox(toQString("Filter On"), sat);
    place(*m_filterOn, FilterBox);
    m_filterOn->setToolTip(
        toQString("Turn on the filter calculation.  As the transmission parameters "
                  "are reduced the amount subtracted from the peaks will be "
                  "reduced."));
    connect(m_filterOn, &QCheckBox::clicked, this, [this] {
        forward(
            [](ToolParameters& model) { model.chkFilterOn_Click(model.chkFilterOn == 1 ? 0 : 1); });
    });
    m_nearPk = box(sat, "txtNearPk", NearBox, &ToolParameters::setTxtNearPk);
    m_nearPk->setToolTip(toQString("Transmission of the Satellites through the X-ray filter at the "
                                   "peak closest to the parent peak."));
    label(sat, "Transmission near peak", NearLabel);
    m_farPk = box(sat, "txtFarPk", FarBox, &ToolParameters::setTxtFarPk);
    m_farPk->setToolTip(toQString("Transmission of the Satellites through the X-ray filter at the "
                                  "peak most distant from the parent peak."));
    label(sat, "Transmission far from peak", FarLabel);
}

void frmToolParameters::buildResultFrame() {
    const forms::Dpi dpi = forms::screenDpi(this);
    const auto place = [dpi](QWidget& widget, const forms::TwipsRect& twips) {
        widget.setGeometry(forms::pixelsFromTwips(twips, dpi));
    };
    m_storeResults = new QGroupBox(toQString("Result Location"), this);
    m_storeResults->setObjectName(QStringLiteral("StoreResults"));
    place(*m_storeResults, ResultFrame);
    constexpr std::array<const char*, 2> LocationCaptions{"Create new Region Name",
                                                          "Source Region Name +(code)"};
    constexpr std::array<const char*, 2> LocationTips{
        "Use the name shown below for the result.",
        "The Result will have the Source or Primary name plus operation code."};
    for (int16_t i = 0; i < 2; ++i) {
        auto* option =
            new QRadioButton(toQString(LocationCaptions[std::size_t(i)]), m_storeResults);
        option->setAutoExclusive(false); // the model selects
        option->setToolTip(toQString(LocationTips[std::size_t(i)]));
        place(*option, LocationOptions[std::size_t(i)]);
        connect(option, &QRadioButton::clicked, this,
                [this, i] { forward([i](ToolParameters& model) { model.OptLocation_Click(i); }); });
        m_location[std::size_t(i)] = option;
    }
    const auto check = [&](const char* caption, const char* tip, const forms::TwipsRect& twips,
                           int16_t ToolParameters::*value, void (ToolParameters::*click)(int16_t)) {
        auto* box = new QCheckBox(toQString(caption), m_storeResults);
        box->setToolTip(toQString(tip));
        place(*box, twips);
        connect(box, &QCheckBox::clicked, this, [this, value, click] {
            forward([value, click](ToolParameters& model) {
                (model.*click)(model.*value == 1 ? 0 : 1);
            });
        });
        return box;
    };
    m_remSource =
        check("Remove Primary Region from display",
              "The Source or Primary spectrum  will no longer be displayed.", RemSourceBox,
              &ToolParameters::chkRemSource, &ToolParameters::chkRemSource_Click);
    m_remSecondary = check(
        "Remove Sec'ary Region from display", "The Secondary spectrum will no longer be displayed.",
        RemSecondaryBox, &ToolParameters::chkRemSecondary, &ToolParameters::chkRemSecondary_Click);
    auto* nameLabel = new QLabel(toQString("New Region Name"), m_storeResults);
    place(*nameLabel, RegNameLabel);
    m_regName = new QLineEdit(m_storeResults);
    m_regName->setObjectName(QStringLiteral("txtRegName"));
    m_regName->setToolTip(
        toQString("The new spectrum will be stored and displayed with the new name provided."));
    place(*m_regName, RegNameBox);
    connect(m_regName, &QLineEdit::textEdited, this, [this](const QString& typedText) {
        forward([&](ToolParameters& model) { model.setTxtRegName(typedText.toStdString()); });
    });
}

void installToolParametersForm() {
    installModelWindow<frmToolParameters, ToolParameters>();
}

} // namespace viewerforms
