#include "Viewer/forms/PreferencesForm.h"

#include "Viewer/ViewerState.h"
#include "Viewer/forms/SixteenColorForm.h"
#include "Viewer/store/AdministrativeWorkspace.h"
#include "Viewer/store/ProgramDatabase.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/dao/Database.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/OleColor.h"
#include "platform/registry/TRegistry.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <optional>
#include <string>
#include <utility>

namespace viewerforms {

namespace {

const char* const endPointAvgValue = "EndPointAvg";
const char* const hspotValue = "Hspot";
const char* const gridRoundingValue = "GridRounding";
const char* const resampleValue = "Resample";
const char* const defaultEndPointAvg = "1";
const char* const defaultHspot = "8";
const char* const defaultSwitch = "1"; // GridRounding and Resample

const char* const hotspotLabel = "Hot Spot area size around selection points. (ie. Annotations, "
                                 "lines, peaks) Acceptable values are 1 to 20.";
const char* const averagingNotNumber = "The end point averaging field must be a valid number.  "
                                       "The averaging was not changed.";
const char* const hotspotNotNumber = "The hot spot area size field must be a valid number.  "
                                     "The hot spot size was not changed.";

// The configuration key of the local machine, created when missing.
void openConfiguration(TRegistry& reg) {
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(ConfigurationKey, true))
        throw ERegistryException(std::string("Failed to open key ") + ConfigurationKey);
}

// The value, or its default written to the key when it is empty.
std::string readOrDefault(TRegistry& reg, const char* name, const char* fallback) {
    std::string value = reg.ReadString(name);
    if (value.empty()) {
        value = fallback;
        reg.WriteString(name, value);
    }
    return value;
}

bool isNumber(const std::string& text) {
    try {
        vb::CDbl(com::Variant(text));
        return true;
    } catch (const vb::Error&) {
        return false;
    }
}

// The entry as a 16-bit whole number; none for any other text.
std::optional<int16_t> wholeNumber(const QLineEdit& box) {
    bool ok = false;
    const int value = box.text().trimmed().toInt(&ok);
    if (!ok || value < INT16_MIN || value > INT16_MAX)
        return std::nullopt;
    return static_cast<int16_t>(value);
}

QString prefText(const std::string& text) {
    return QString::fromStdString(text);
}

int32_t backColor(const QLineEdit& box) {
    return static_cast<int32_t>(forms::oleFromColor(box.palette().color(QPalette::Base)));
}

void setFieldColor(QLineEdit& box, int32_t color) {
    QPalette palette = box.palette();
    palette.setColor(QPalette::Base, forms::colorFromOle(static_cast<OLE_COLOR>(color)));
    box.setPalette(palette);
}

QLineEdit* colorBox(QWidget& owner, const char* name) {
    auto* box = new QLineEdit(&owner);
    box->setObjectName(QString::fromUtf8(name));
    box->setReadOnly(true);
    return box;
}

QPushButton* button(QWidget& owner, const char* name, const char* caption) {
    auto* result = new QPushButton(QString::fromUtf8(caption), &owner);
    result->setObjectName(QString::fromUtf8(name));
    return result;
}

} // namespace

frmPref::frmPref(QWidget* parent) : Form("frmPref", parent) {
    setWindowTitle(QStringLiteral("User Preferences"));
    buildLayout();
    loadColors();
    loadConfiguration();
}

void frmPref::Apply() {
    storeColors();
    storeConfiguration();
}

void frmPref::Exit() {
    unload();
}

void frmPref::AdvancedAxesSetup() {
    com::callMethod(&view(), "ShowAdjustAxesForm");
}

void frmPref::ChooseBackGroundColor() {
    chooseColor(*m_bgLine);
}

void frmPref::ChoosePeakColor() {
    chooseColor(*m_peakLine);
}

void frmPref::buildLayout() {
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("SSTab1"));
    m_tabs->addTab(colorsTab(), QStringLiteral("Colors"));
    m_tabs->addTab(gridTab(), QStringLiteral("Grid "));
    m_tabs->addTab(averagingTab(), QStringLiteral("Averaging"));
    m_tabs->addTab(endPointsTab(), QStringLiteral("End Points"));

    auto* exit = button(*this, "cmdExit", "&Exit");
    auto* apply = button(*this, "cmdApply", "&Apply");
    connect(exit, &QPushButton::clicked, this, [this] { Exit(); });
    connect(apply, &QPushButton::clicked, this, [this] { forms::runHandler([&] { Apply(); }); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(exit);
    buttons->addWidget(apply);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(buttons);
}

QWidget* frmPref::colorsTab() {
    auto* tab = new QWidget;
    m_bgLine = colorBox(*tab, "bgLineTxt");
    m_peakLine = colorBox(*tab, "PeakCTxt");
    auto* bgButton = button(*tab, "BGLineC", "...");
    auto* peakButton = button(*tab, "PeakLineCmd", "...");
    connect(bgButton, &QPushButton::clicked, this,
            [this] { forms::runHandler([&] { ChooseBackGroundColor(); }); });
    connect(peakButton, &QPushButton::clicked, this,
            [this] { forms::runHandler([&] { ChoosePeakColor(); }); });
    auto* grid = new QGridLayout(tab);
    grid->addWidget(new QLabel(QStringLiteral("Back Ground Line Color:"), tab), 0, 0);
    grid->addWidget(m_bgLine, 0, 1);
    grid->addWidget(bgButton, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Peak Line Color:"), tab), 1, 0);
    grid->addWidget(m_peakLine, 1, 1);
    grid->addWidget(peakButton, 1, 2);
    grid->setRowStretch(2, 1);
    return tab;
}

QWidget* frmPref::gridTab() {
    auto* tab = new QWidget;
    m_round = new QCheckBox(QStringLiteral("Show whole numbers for X axis"), tab);
    m_round->setObjectName(QStringLiteral("rndchk"));
    m_resample = new QCheckBox(QStringLiteral("Spectrum alignment"), tab);
    m_resample->setObjectName(QStringLiteral("chkResample"));
    m_resample->setToolTip(QStringLiteral("Turns resampling of secondary spectrum on/off"));
    auto* axes = button(*tab, "cmdAdjAxes", "Advanced Axes Setup...");
    connect(axes, &QPushButton::clicked, this,
            [this] { forms::runHandler([&] { AdvancedAxesSetup(); }); });
    auto* column = new QVBoxLayout(tab);
    column->addWidget(m_round);
    column->addWidget(m_resample);
    column->addWidget(axes);
    column->addStretch();
    return tab;
}

QWidget* frmPref::averagingTab() {
    auto* tab = new QWidget;
    m_average = new QLineEdit(tab);
    m_average->setObjectName(QStringLiteral("AVGtxt"));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("End Point Averaging:"), tab));
    row->addWidget(m_average);
    auto* column = new QVBoxLayout(tab);
    column->addLayout(row);
    column->addStretch();
    return tab;
}

QWidget* frmPref::endPointsTab() {
    auto* tab = new QWidget;
    m_hotspot = new QLineEdit(tab);
    m_hotspot->setObjectName(QStringLiteral("hspottxt"));
    auto* label = new QLabel(QString::fromUtf8(hotspotLabel), tab);
    label->setWordWrap(true);
    auto* column = new QVBoxLayout(tab);
    column->addWidget(m_hotspot);
    column->addWidget(label);
    column->addStretch();
    return tab;
}

void frmPref::loadColors() {
    const auto& db = viewer::viewerState().GProgramDB;
    if (!db)
        throw vb::Error(vb::errObjectNotSet);
    const viewer::SystemColors colors = viewer::ReadSystemColors(*db);
    setFieldColor(*m_bgLine, colors.backGround);
    setFieldColor(*m_peakLine, colors.peak);
}

void frmPref::loadConfiguration() {
    TRegistry reg;
    openConfiguration(reg);
    const std::string average = readOrDefault(reg, endPointAvgValue, defaultEndPointAvg);
    m_average->setText(prefText(isNumber(average) ? average : defaultEndPointAvg));
    const std::string hotspot = readOrDefault(reg, hspotValue, defaultHspot);
    m_hotspot->setText(prefText(hotspot == "0" ? defaultHspot : hotspot));
    const auto ticked = [&](const char* name) {
        return prefText(readOrDefault(reg, name, defaultSwitch))
                   .compare("1", Qt::CaseInsensitive) == 0;
    };
    m_round->setChecked(ticked(gridRoundingValue));
    m_resample->setChecked(ticked(resampleValue));
}

// The first row of the system options and the view's shared colours; the view recolours the
// background and peak lines of its document.
void frmPref::storeColors() {
    const auto& db = viewer::viewerState().GProgramDB;
    if (!db)
        throw vb::Error(vb::errObjectNotSet);
    const int32_t backGround = backColor(*m_bgLine);
    const int32_t peak = backColor(*m_peakLine);
    const auto rs = db->OpenRecordset(viewer::SystemOptionsTable);
    rs->Edit();
    rs->Fields()(viewer::BackGroundColorField)->SetValue(com::Variant(LONG{backGround}));
    rs->Fields()(viewer::PeakColorField)->SetValue(com::Variant(LONG{peak}));
    rs->Update();
    rs->Close();

    viewer::viewerState().GBackColor = backGround;
    viewer::viewerState().GPeakColor = peak;
    com::callMethod(&view(), "PKCGColorChange");
}

// Nothing of the key is changed when the hot-spot entry is no whole number.
void frmPref::storeConfiguration() {
    TRegistry reg;
    openConfiguration(reg);
    const auto hotspot = wholeNumber(*m_hotspot);
    if (!hotspot) {
        MsgBox(hotspotNotNumber);
        return;
    }
    reg.WriteString(hspotValue, std::to_string(*hotspot));
    com::putProperty(&view(), "HotspotSize", com::Variant(SHORT{*hotspot}));

    const bool round = m_round->isChecked();
    reg.WriteString(gridRoundingValue, round ? "1" : "0");
    com::ComPtr<IAxes> axes;
    com::check(chart().get_Axis(axes.put()));
    com::ComPtr<IAxis> bottom;
    com::check(axes->get_Bottom(bottom.put()));
    com::ComPtr<IAxisLabels> labels;
    com::check(bottom->get_Labels(labels.put()));
    com::check(labels->put_RoundFirstLabel(round ? VARIANT_TRUE : VARIANT_FALSE));

    reg.WriteString(resampleValue, m_resample->isChecked() ? "1" : "0");
    storeAveraging(reg);
}

// The end-point averaging, read by the view's background subtraction: stored when it is a
// whole number, otherwise the user is told and the stored value stays.
void frmPref::storeAveraging(TRegistry& reg) {
    const auto average = wholeNumber(*m_average);
    if (!average) {
        MsgBox(averagingNotNumber);
        return;
    }
    reg.WriteString(endPointAvgValue, std::to_string(*average));
}

void frmPref::chooseColor(QLineEdit& box) {
    if (const auto chosen = ChooseColor(this))
        setFieldColor(box, *chosen);
}

IDispatch& frmPref::view() const {
    if (!gsc)
        throw vb::Error(vb::errObjectNotSet);
    return *gsc;
}

ITChart& frmPref::chart() const {
    if (!GSControl)
        throw vb::Error(vb::errObjectNotSet);
    return *GSControl;
}

frmPref& ShowUserPreferences(QWidget* owner, com::ComPtr<IDispatch> viewControl,
                             com::ComPtr<ITChart> chart) {
    auto& form = forms::load<frmPref>(owner);
    forms::showModeless(form, owner);
    form.gsc = std::move(viewControl);
    form.GSControl = std::move(chart);
    return form;
}

} // namespace viewerforms
