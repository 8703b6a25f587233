#include "capture/recipe/forms/RecipePanel.h"

#include "platform/forms/ErrorReport.h"
#include "platform/grid/qt/SpreadView.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace capture::recipeforms {

namespace {

// The hint menu on screen: a Qt menu of the items at the place asked (twips, 15 a pixel).
class QtHintMenu : public capture::recipe::HintMenu {
public:
    explicit QtHintMenu(QWidget& owner) : m_owner(owner) {}
    void Show(int32_t x, int32_t y) override {
        HintMenu::Show(x, y);
        QMenu menu(&m_owner);
        for (int16_t i = 0; i < ItemCount(); ++i) {
            QAction* item = menu.addAction(QString::fromStdString(ItemText(i)));
            QObject::connect(item, &QAction::triggered, &m_owner,
                             [this, i] { forms::runHandler([&] { choose(i); }); });
        }
        menu.exec(m_owner.mapToGlobal(QPoint(x / 15, y / 15)));
    }

private:
    QWidget& m_owner;
};

} // namespace

RecipePanel::RecipePanel(QWidget* parent) : QWidget(parent) {
    for (const char* name : {"RunBtn",      "RunFromBtn",  "RunToEnd",   "PauseBtn",   "Rewind",
                             "cancelbtn",   "DupBtn",      "UpBtn",      "DownBtn",    "NewBtn",
                             "delBtn",      "MUP",         "MDN",        "Append",     "OverWrite",
                             "RecipeView0", "RecipeView1", "TopToBotTm", "CurToEndTm", "Xscript"})
        m_models.emplace(name, std::make_unique<capture::recipe::BoundControl>(name));
    m_hints = std::make_unique<QtHintMenu>(*this);
    m_view = new grid::SpreadView(m_grid, this);
    m_view->setObjectName("Xscript");
    m_subscriptions.push_back(control("Xscript").Changed.subscribe(
        [this] { m_view->setVisible(control("Xscript").Visible()); }));

    auto* rows = new QVBoxLayout;
    const auto rowButton = [&](const char* name, const char* text, QStyle::StandardPixmap icon) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromUtf8(name));
        b->setAutoDefault(false);
        if (!*text)
            b->setIcon(style()->standardIcon(icon));
        rows->addWidget(bindButton(b, name));
    };
    rowButton("NewBtn", "&A", QStyle::SP_CustomBase);
    rowButton("delBtn", "&X", QStyle::SP_CustomBase);
    rowButton("DupBtn", "&Clear", QStyle::SP_CustomBase);
    rowButton("UpBtn", "", QStyle::SP_ArrowUp);
    rowButton("DownBtn", "", QStyle::SP_ArrowDown);
    rowButton("MUP", "", QStyle::SP_TitleBarShadeButton);
    rowButton("MDN", "", QStyle::SP_TitleBarUnshadeButton);
    rows->addStretch();

    auto* run = new QHBoxLayout;
    const auto runButton = [&](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromUtf8(name));
        b->setAutoDefault(false);
        run->addWidget(bindButton(b, name));
    };
    runButton("RunBtn", "Run");
    runButton("RunFromBtn", "Run Row");
    runButton("RunToEnd", "Run To End");
    runButton("PauseBtn", "Pause");
    runButton("Rewind", "Stop");
    runButton("cancelbtn", "Abort");
    // The overwrite mode: the options' state lives in their models (an option's Text, "True" or
    // "False"), which the run checks and the run loop read and set; the buttons follow them.
    auto* appending = new QButtonGroup(this);
    const auto option = [&](const char* name, const char* text, const char* tip) {
        auto* b = new QRadioButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromUtf8(name));
        b->setToolTip(QString::fromUtf8(tip));
        appending->addButton(b);
        run->addWidget(bindOption(b, name));
    };
    control("OverWrite").SetText("True");
    control("Append").SetText("False");
    option("OverWrite", "Over Write", "Overwrite current Experiment if run is selected.");
    option("Append", "Append",
           "Append a new region at end of current Experiment if run is selected.");
    run->addStretch();
    const auto time = [&](const char* name, const char* caption) {
        run->addWidget(new QLabel(QString::fromUtf8(caption), this));
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromUtf8(name));
        box->setReadOnly(true);
        // Room for the longest time the recipe computes ("99:59:59") and the frame.
        box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("99:59:59")) + 16);
        run->addWidget(bindBox(box, name));
    };
    time("TopToBotTm", "Full Run Time");
    time("CurToEndTm", "Row to End Tm");

    auto* middle = new QHBoxLayout;
    middle->addWidget(m_view, 1);
    middle->addLayout(rows);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(middle, 1);
    layout->addLayout(run);
}

RecipePanel::~RecipePanel() {
    m_subscriptions.clear();
    delete m_view; // the view goes before the grid it shows
}

QAbstractButton* RecipePanel::bindButton(QAbstractButton* button, const std::string& name) {
    capture::recipe::BoundControl& model = control(name);
    const auto follow = [button, &model] {
        button->setVisible(model.Visible());
        button->setEnabled(model.Enabled());
    };
    m_subscriptions.push_back(model.Changed.subscribe(follow));
    follow();
    connect(button, &QAbstractButton::clicked, this,
            [&model] { forms::runHandler([&] { model.click(); }); });
    return button;
}

QAbstractButton* RecipePanel::bindOption(QAbstractButton* option, const std::string& name) {
    capture::recipe::BoundControl& model = control(name);
    const auto follow = [option, &model] { option->setChecked(model.Text() == "True"); };
    m_subscriptions.push_back(model.Changed.subscribe(follow));
    follow();
    // The operator's choice is written to the model; the group's other option reports its own
    // clearing the same way.
    connect(option, &QAbstractButton::toggled, this,
            [&model](bool checked) { model.SetText(checked ? "True" : "False"); });
    return bindButton(option, name);
}

QLineEdit* RecipePanel::bindBox(QLineEdit* box, const std::string& name) {
    capture::recipe::BoundControl& model = control(name);
    const auto follow = [box, &model] {
        box->setText(QString::fromStdString(model.Text()));
        box->setVisible(model.Visible());
    };
    m_subscriptions.push_back(model.Changed.subscribe(follow));
    follow();
    return box;
}

capture::recipe::VezoScript::Controls RecipePanel::Controls() {
    capture::recipe::VezoScript::Controls c;
    c.RunFromTopBtn = &control("RunBtn");
    c.RunOneBtn = &control("RunFromBtn");
    c.RunToBotBtn = &control("RunToEnd");
    c.PauseBtn = &control("PauseBtn");
    c.Rewind = &control("Rewind");
    c.cancelbtn = &control("cancelbtn");
    c.DupBtn = &control("DupBtn");
    c.UpBtn = &control("UpBtn");
    c.DownBtn = &control("DownBtn");
    c.NewBtn = &control("NewBtn");
    c.delBtn = &control("delBtn");
    c.MUP = &control("MUP");
    c.MDN = &control("MDN");
    c.Appendchk = {&control("Append"), &control("OverWrite")};
    c.ORecipeView = &control("RecipeView0");
    c.OExperimentView = &control("RecipeView1");
    c.TopToBotTm = &control("TopToBotTm");
    c.CurToEndTm = &control("CurToEndTm");
    c.XscriptWindow = &control("Xscript");
    c.ScriptTab = &m_tab;
    c.OPop2 = m_hints.get();
    c.ExperimentRS = &m_experimentRS;
    c.ExpListRS = &m_expListRS;
    c.Xscript = &m_grid;
    return c;
}

} // namespace capture::recipeforms
