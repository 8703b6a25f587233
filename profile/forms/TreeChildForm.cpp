#include "profile/forms/TreeChildForm.h"

#include "platform/com/Bstr.h"
#include "platform/forms/ControlHost.h"
#include "platform/forms/ErrorReport.h"
#include "serialize/interfaces/VDataSer.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace profile {

namespace {

IDispatch* unitOf(com::EventArgs& args) {
    const com::Variant unit = args[1];
    return unit.vt == VT_DISPATCH ? unit.pdispVal : nullptr;
}

} // namespace

TTreeSubForm::TTreeSubForm(QWidget* parent) : QWidget(parent) {
    setObjectName("TreeSubForm");
    QFont font("MS Sans Serif");
    font.setPixelSize(14);
    setFont(font);
    resize(399, 294);
    TreeLabel = new QLabel("Choose project and experiment", this);
    TreeLabel->setObjectName("TreeLabel");
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    ProjectTree = new QWidget(this);
    ProjectTree->setObjectName("ProjectTree");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 0, 4, 4);
    layout->addWidget(TreeLabel);
    layout->addWidget(Memo1, 1);
    layout->addWidget(ProjectTree, 1);
    auto* treeLayout = new QVBoxLayout(ProjectTree);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    m_controls = std::make_unique<forms::ControlHost>(*ProjectTree);
    forms::ControlSite& site = m_controls->add("VDataSer.PrjBrowse", "ProjectTree", ProjectTree);
    treeLayout->addWidget(site.widget());
    m_events = com::EventSink::create(__PrjBrowse::info());
    m_events->on("RawNodeClicked", [this](com::EventArgs& args) {
        if (OnRawNodeClicked)
            OnRawNodeClicked(unitOf(args), args[2].toString());
    });
    m_events->on("DredNodeClicked", [this](com::EventArgs& args) {
        if (OnDredNodeClicked)
            OnDredNodeClicked(unitOf(args), args[2].toString());
    });
    m_connection = m_events->advise(site.unknown());

    m_hint = new QLabel(this);
    m_hint->setObjectName("HintWindow");
    m_hint->setWordWrap(true);
    m_hint->setFrameShape(QFrame::Box);
    m_hint->setAutoFillBackground(true);
    QPalette palette = m_hint->palette();
    palette.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));
    m_hint->setPalette(palette);
    m_hint->hide();
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { HideTimedHint(); });
}

TTreeSubForm::~TTreeSubForm() {
    m_connection.disconnect();
}

IDispatch* TTreeSubForm::Browser() const {
    return m_controls->control("ProjectTree");
}

void TTreeSubForm::StartTimer() {
    StopTimer();
    m_timer->start(HintTimeout);
}

void TTreeSubForm::StopTimer() {
    m_timer->stop();
}

bool TTreeSubForm::HintShown() const {
    return m_hint->isVisible() && m_timer->isActive();
}

void TTreeSubForm::ShowTimedHint(const std::string& text) {
    StartTimer();
    const QRect tree = ProjectTree->geometry();
    const int w = tree.width() * 2 / 3;
    m_hint->setText(QString::fromStdString(text));
    m_hint->setFixedWidth(w);
    const int h =
        m_hint->heightForWidth(w) > 0 ? m_hint->heightForWidth(w) : m_hint->sizeHint().height();
    m_hint->setFixedHeight(h);
    m_hint->move(tree.left() + (tree.width() - w) / 2, tree.top() + (tree.height() - h) / 2);
    m_hint->raise();
    m_hint->show();
}

void TTreeSubForm::HideTimedHint() {
    StopTimer();
    m_hint->hide();
}

} // namespace profile
