/*
 * Builds the stage's five small dialogs and ties their widgets to form objects that hold the rules
 * and the answers. The three modal ones keep a reference to their form, write the user's input
 * into it, call its click method and then hide. The tilt dialog instead looks its rules up through
 * form() each time and follows their Changed and Unloaded signals. The limit notice has no rules
 * and only shows text. Where a dialog has rules, closing it without its buttons is reported to
 * them from QueryUnload, which then lets the close go on.
 */
#include "capture/stage/forms/StageDialogs.h"

#include "capture/stage/forms/StageFormParts.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/Geometry.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace capture::stageforms {

namespace {

// The parent is also the context of the connection, so the click cannot outlive the dialog. Qt
// makes push buttons in a QDialog auto-default, which lets Enter press whichever has the focus;
// turning that off leaves Enter to a button explicitly set as default.
QPushButton* dialogButton(QWidget* parent, const char* name, const char* text,
                          std::function<void()> click) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, parent,
                     [click = std::move(click)] { forms::runHandler(click); });
    return b;
}

QLabel* wrappedLabel(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// --- frmMotorLimit

frmMotorLimit::frmMotorLimit(QWidget* owner) : Form("frmMotorLimit", owner) {
    setWindowTitle("Motor Limit Hit!");
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    m_label = new QLabel(this);
    m_label->setObjectName("Label1");
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont font = m_label->font();
    // Enlarges the style's own size instead of setting a fixed one: 10 points become 14.
    font.setPointSizeF(font.pointSizeF() * 1.4);
    m_label->setFont(font);
    // The handler reads m_remove when the click comes, by which time this assignment is done.
    m_remove = dialogButton(this, "cmdCont", "Remove Message", [this] {
        m_remove->hide();
        unload();
    });
    m_remove->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label, 1);
    layout->addWidget(m_remove, 0, Qt::AlignHCenter);
    // Sizes are in twips, 1440 to the inch. At 96 dots per inch a pixel is 15 twips, which makes
    // 483 by 312 pixels.
    forms::setWidthTwips(*this, 7245);
    forms::setHeightTwips(*this, 4680);
}

// Hides QWidget::show and only fills the notice in. The caller still has to put the window on
// screen, as QtStageWindows::ShowLimit does.
void frmMotorLimit::show(const std::string& text, bool removeButton) {
    m_label->setText(qtext(text));
    m_remove->setVisible(removeButton);
    m_remove->setEnabled(removeButton);
}

QString frmMotorLimit::text() const {
    return m_label->text();
}

bool frmMotorLimit::removeButtonShown() const {
    // isHidden tells whether the button itself was hidden. isVisible would also be false whenever
    // the notice is not on screen.
    return !m_remove->isHidden();
}

// --- frmSetUpMotors

frmSetUpMotors::frmSetUpMotors(capture::stage::SetUpMotorsForm& form, QWidget* owner)
    : Form("frmSetUpMotors", owner), m_form(form) {
    setWindowTitle(capture::stage::SetUpMotorsForm::Caption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel("Please select one option for the Motion Control interface.", this));
    auto* interfaces = new QGroupBox("Motion Control Interface", this);
    auto* interfaceLayout = new QVBoxLayout(interfaces);
    // Each row ties a radio button to the bool of the form that it stands for, through a pointer
    // to member, so one loop serves all the options.
    struct Option {
        const char* name;
        const char* text;
        bool capture::stage::SetUpMotorsForm::*value;
    };
    using F = capture::stage::SetUpMotorsForm;
    const Option options[] = {{"optNone", "None", &F::optNone},
                              {"optHPIB", "2100 Indexers with HPIB", &F::optHPIB},
                              {"opt6K4", "6K4 with Ethernet", &F::opt6K4}};
    for (const Option& o : options) {
        auto* option = new QRadioButton(o.text, interfaces);
        option->setObjectName(o.name);
        // Set before the connection is made, so that filling the dialog writes nothing back into
        // the form.
        option->setChecked(m_form.*o.value);
        // On a change Qt emits toggled(false) from the old button before toggled(true) from the
        // new one. Going from None to 6K4, the first call clears all three flags and the second
        // clears them again and sets opt6K4, so one flag is left set. The option is captured by
        // copy because the array ends with the constructor.
        connect(option, &QRadioButton::toggled, this, [this, o](bool on) {
            m_form.optNone = m_form.optHPIB = m_form.opt6K4 = false;
            if (on)
                m_form.*o.value = true;
        });
        interfaceLayout->addWidget(option);
    }
    layout->addWidget(interfaces);
    layout->addWidget(new QLabel("Please check all installed axes.", this));
    auto* axes = new QGroupBox("Installed Axes", this);
    auto* axesLayout = new QVBoxLayout(axes);
    struct Check {
        const char* name;
        const char* text;
        bool capture::stage::SetUpMotorsForm::*value;
    };
    const Check checks[] = {{"chkX", "     X Axis", &F::chkX},
                            {"chkY", "     Y Axis", &F::chkY},
                            {"chkZ", "     Z Axis", &F::chkZ},
                            {"chkR", "     R Axis", &F::chkR}};
    for (const Check& c : checks) {
        auto* box = new QCheckBox(c.text, axes);
        box->setObjectName(c.name);
        box->setChecked(m_form.*c.value);
        // The axes are independent, so each box writes its own flag at the moment it is ticked,
        // not when the selection is stored.
        connect(box, &QCheckBox::toggled, this, [this, c](bool on) { m_form.*c.value = on; });
        axesLayout->addWidget(box);
    }
    layout->addWidget(axes);
    // The form gets its answer before the dialog hides, so the answer is in place when the modal
    // call returns.
    layout->addWidget(dialogButton(this, "cmbEnter", "Store Selection and Exit", [this] {
        m_form.cmbEnter_Click();
        hide();
    }));
}

// Reports the close to the form as closeBox, apart from cmbEnter_Click, so the form can tell the
// two endings apart.
bool frmSetUpMotors::QueryUnload(forms::UnloadMode) {
    m_form.closeBox();
    return false;
}

// --- frmTiltSetup

frmTiltSetup::frmTiltSetup(QWidget* owner) : Form(capture::stage::TiltSetupForm::FormName, owner) {
    setWindowTitle(capture::stage::TiltSetupForm::Caption);
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(wrappedLabel(
        this, "The tilt stage can be loaded with the support  bearings on the left or right.  Your "
              "choice usually depends on the flood gun position.  Select a \"Support Side\"."));
    auto* side = new QGroupBox("Choose Support Side", this);
    auto* sideLayout = new QVBoxLayout(side);
    m_left = new QRadioButton("Support on Left", side);
    m_left->setObjectName("optSuptLf");
    m_right = new QRadioButton("Support on Right", side);
    m_right->setObjectName("OptSuptRt");
    sideLayout->addWidget(m_left);
    sideLayout->addWidget(m_right);
    layout->addWidget(side);
    layout->addWidget(wrappedLabel(
        this, "The take-off angle is measured between the axis of the lens and a sample "
              "reference.  The surface normal or the plane of the surface can be used as the "
              "surface reference.  Select a method of defining the take-off angle."));
    auto* reference = new QGroupBox("Define Take-off Angle", this);
    auto* referenceLayout = new QVBoxLayout(reference);
    m_normal = new QRadioButton("Angle between lens axis and sample normal.", reference);
    m_normal->setObjectName("optTOFn");
    m_surface = new QRadioButton("Angle between lens axis and sample surface.", reference);
    m_surface->setObjectName("optTOFp");
    referenceLayout->addWidget(m_normal);
    referenceLayout->addWidget(m_surface);
    layout->addWidget(reference);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(dialogButton(this, "cmbOK", "OK", [this] {
        if (auto* f = form())
            f->cmbOK_Click();
    }));
    buttons->addWidget(dialogButton(this, "cmbCancel", "Cancel", [this] {
        if (auto* f = form())
            f->cmbCancel_Click();
    }));
    layout->addLayout(buttons);
    // Connects an option to a click method of the rules. It uses clicked, which setChecked does
    // not emit, so refresh cannot set off the rules.
    const auto pick = [this](QRadioButton* option, void (capture::stage::TiltSetupForm::*click)()) {
        connect(option, &QRadioButton::clicked, this, [this, click] {
            if (auto* f = form())
                forms::runHandler([&] { (f->*click)(); });
        });
    };
    using T = capture::stage::TiltSetupForm;
    pick(m_left, &T::optSuptLf_Click);
    pick(m_right, &T::OptSuptRt_Click);
    pick(m_normal, &T::optTOFn_Click);
    pick(m_surface, &T::optTOFp_Click);
    if (auto* f = form()) {
        m_changed = f->Changed.subscribe([this] { refresh(); });
        // Both subscriptions are dropped before unload, so no later signal reaches a window that
        // is on its way out.
        m_unloaded = f->Unloaded.subscribe([this] {
            m_changed.reset();
            m_unloaded.reset();
            unload();
        });
    }
    refresh();
}

frmTiltSetup::~frmTiltSetup() {
    // Deleted while its rules are loaded (its owner went first): the dialog cancels.
    m_changed.reset();
    // Both must be dropped before the cancel below: signals raised by it would otherwise run
    // refresh or unload on a window that is being destroyed.
    m_unloaded.reset();
    if (auto* f = form())
        f->cmbCancel_Click();
}

void frmTiltSetup::refresh() {
    const auto* f = form();
    if (!f)
        return;
    // Qt does not let the checked button of an exclusive group be unchecked, so exclusivity is
    // lifted while the value is set. This way a pair can show neither option when both values are
    // false, and setting one button leaves its neighbour alone.
    const auto set = [](QRadioButton* option, bool on) {
        option->setAutoExclusive(false);
        option->setChecked(on);
        option->setAutoExclusive(true);
    };
    set(m_left, f->optSuptLf());
    set(m_right, f->OptSuptRt());
    set(m_normal, f->optTOFn());
    set(m_surface, f->optTOFp());
}

bool frmTiltSetup::QueryUnload(forms::UnloadMode) {
    // OK and Cancel unload the rules first; any other close (the close box, Escape, the owner
    // or the program closing) cancels, as the dialog's Cancel does.
    if (auto* f = form())
        forms::runHandler([&] { f->cmbCancel_Click(); });
    return false;
}

// --- frmTableName

frmTableName::frmTableName(capture::stage::TableNameForm& form, QWidget* owner)
    : Form("frmTableName", owner), m_form(form) {
    setWindowTitle(capture::stage::TableNameForm::Caption);
    // With CustomizeWindowHint only the hints named here apply, so the dialog has a title but no
    // close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(wrappedLabel(this, "Accept the Auto Generated Name by clicking OK or "
                                         "[Enter].    You may enter a unique Table Name.  In "
                                         "either case the name entered my NOT be changed."));
    m_box = new QLineEdit(qtext(m_form.text), this);
    m_box->setObjectName("Text1");
    // Qt cuts a text that is already in the box to this length, so a longer proposed name is
    // shortened here.
    m_box->setMaxLength(capture::stage::TableNameForm::MaxLength);
    // The proposed name starts out selected, so typing replaces it and Enter accepts it.
    m_box->selectAll();
    layout->addWidget(m_box);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // The text is copied before OK_Click so that the form works on what was typed. Cancel copies
    // nothing and leaves the form's text as it was.
    auto* ok = dialogButton(this, "OKButton", "OK", [this] {
        m_form.text = m_box->text().toStdString();
        m_form.OK_Click();
        hide();
    });
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(dialogButton(this, "CancelButton", "Cancel", [this] {
        m_form.Cancel_Click();
        hide();
    }));
    layout->addLayout(buttons);
    // Takes the layout's size but at least 360 pixels of width: a hint of 300 by 150 gives 360 by
    // 150. The 0 leaves the height to the hint.
    setFixedSize(sizeHint().expandedTo(QSize(360, 0)));
}

// A close by other means counts as Cancel, so the form is not left without an answer.
bool frmTableName::QueryUnload(forms::UnloadMode) {
    m_form.Cancel_Click();
    return false;
}

// --- frmAvoidTruble1

frmAvoidTruble1::frmAvoidTruble1(capture::stage::MoveWarningForm& form, QWidget* owner)
    : Form("frmAvoidTruble1", owner), m_form(form) {
    using W = capture::stage::MoveWarningForm;
    setWindowTitle(W::Caption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(wrappedLabel(this, W::Text));
    m_dontShow = new QCheckBox(W::CheckCaption, this);
    m_dontShow->setObjectName("Check1");
    // Written at each toggle, so the choice is in the form whichever button ends the dialog,
    // Cancel included.
    connect(m_dontShow, &QCheckBox::toggled, this, [this](bool on) { m_form.dontShowAgain = on; });
    layout->addWidget(m_dontShow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(dialogButton(this, "OKButton", "OK", [this] {
        m_form.OK_Click();
        hide();
    }));
    buttons->addWidget(dialogButton(this, "CancelButton", "Cancel", [this] {
        m_form.Cancel_Click();
        hide();
    }));
    layout->addLayout(buttons);
    // Only the starting size, with the height taken from the layout; unlike the table name dialog,
    // this one can be resized.
    resize(420, sizeHint().height());
}

// Closing the warning without a button counts as Cancel, never as consent to the move.
bool frmAvoidTruble1::QueryUnload(forms::UnloadMode) {
    m_form.Cancel_Click();
    return false;
}

} // namespace capture::stageforms
