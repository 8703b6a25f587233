#include "capture/recipe/forms/RecipeDialogForms.h"

#include "analysis/dialogs/FormParts.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/Geometry.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace capture::recipeforms {

namespace {

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

QToolButton* pictureButton(QWidget* parent, const char* name, QStyle::StandardPixmap picture,
                           std::function<void()> click) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setIcon(parent->style()->standardIcon(picture));
    QObject::connect(b, &QToolButton::clicked, parent,
                     [click = std::move(click)] { forms::runHandler(click); });
    return b;
}

// A box that writes the user's typing into a text of the model.
QLineEdit* box(QWidget* parent, const char* name, std::string& bound) {
    auto* line = new QLineEdit(parent);
    line->setObjectName(QString::fromUtf8(name));
    QObject::connect(line, &QLineEdit::textEdited, parent,
                     [&bound](const QString& text) { bound = text.toStdString(); });
    return line;
}

void put(QLineEdit* line, const std::string& text) {
    if (line->text() != qtext(text))
        line->setText(qtext(text));
}

void fixedFrame(QDialog& form) {
    form.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint);
}

} // namespace

void ShowWhileVisible(QWidget& form, const std::function<bool()>& visible, bool modal) {
    form.setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
    if (!form.parentWidget())
        form.setParent(QApplication::activeWindow(), form.windowFlags());
    form.show();
    while (visible() && form.isVisible())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    form.hide();
}

// ----- frmrecipebrowse

frmrecipebrowse::frmrecipebrowse(RecipeBrowseForm& model, QWidget* parent)
    : Form("frmrecipebrowse", parent), m_model(model) {
    setWindowTitle(QString::fromUtf8(RecipeBrowseForm::Caption));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    m_dbname = new QLineEdit(this);
    m_dbname->setObjectName("dbname");
    connect(m_dbname, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.SetBoxText(text.toStdString()); });
    m_dbname->installEventFilter(this);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName("TreeView1");
    m_tree->setHeaderHidden(true);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!m_refreshing && item)
            m_model.SelectNode(item->data(0, Qt::UserRole).toInt());
    });
    auto* top = new QHBoxLayout;
    top->addWidget(analysisforms::namedLabel(this, "Label1", "Project Database:"));
    top->addWidget(m_dbname, 1);
    top->addWidget(
        pictureButton(this, "DbBrowse", QStyle::SP_DirOpenIcon, [this] { m_model.DbBrowse(); }));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(
        analysisforms::namedButton(this, "Cancelbtn", "&Cancel", [this] { m_model.Cancelbtn(); }));
    buttons->addWidget(
        analysisforms::namedButton(this, "PasteBtn", "&Paste", [this] { m_model.PasteBtn(); }));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_tree, 1);
    layout->addLayout(buttons);
    forms::setWidthTwips(*this, 4935);
    forms::setHeightTwips(*this, 3810);
    m_changed = m_model.Changed.subscribe([this] { refresh(); });
    refresh();
}

bool frmrecipebrowse::QueryUnload(forms::UnloadMode) {
    return false;
}

bool frmrecipebrowse::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_dbname && event->type() == QEvent::FocusIn)
        m_model.Activated();
    if (watched == m_dbname && event->type() == QEvent::FocusOut)
        forms::runHandler([&] { m_model.BoxLeft(); });
    return Form::eventFilter(watched, event);
}

void frmrecipebrowse::refresh() {
    const bool was = std::exchange(m_refreshing, true);
    if (m_dbname->text() != qtext(m_model.DatabasePath())) {
        m_dbname->setText(qtext(m_model.DatabasePath()));
        m_dbname->setCursorPosition(0); // the path from its start
    }
    m_tree->clear();
    std::vector<QTreeWidgetItem*> items;
    const auto& nodes = m_model.Nodes();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        QTreeWidgetItem* item = nodes[i].parent < 0
                                    ? new QTreeWidgetItem(m_tree)
                                    : new QTreeWidgetItem(items[std::size_t(nodes[i].parent)]);
        item->setText(0, qtext(nodes[i].text));
        item->setData(0, Qt::UserRole, int(i));
        items.push_back(item);
    }
    m_tree->expandAll();
    if (m_model.SelectedNode() >= 0 && m_model.SelectedNode() < int32_t(items.size()))
        m_tree->setCurrentItem(items[std::size_t(m_model.SelectedNode())]);
    if (!m_model.visible())
        hide();
    m_refreshing = was;
}

// ----- frmNewRecipe

frmNewRecipe::frmNewRecipe(NewRecipeForm& model, RecipeBrowseForm& browse, QWidget* parent)
    : Form("frmNewRecipe", parent), m_model(model) {
    setWindowTitle(QString::fromUtf8(NewRecipeForm::Caption));
    m_category = box(this, "txtCategName", model.txtCategName);
    m_name = box(this, "txtRecipeName", model.txtRecipeName);
    m_description = box(this, "txtRecipeDesc", model.txtRecipeDesc);
    auto* grid = new QGridLayout;
    grid->addWidget(analysisforms::namedLabel(this, "Label1", "Category Name"), 0, 0);
    grid->addWidget(m_category, 0, 1);
    grid->addWidget(analysisforms::namedButton(this, "cmbBrowse", "Browse",
                                               [this, &browse] { m_model.cmbBrowse(browse); }),
                    0, 2);
    grid->addWidget(analysisforms::namedLabel(this, "Label2", "Recipe  Name"), 1, 0);
    grid->addWidget(m_name, 1, 1, 1, 2);
    grid->addWidget(analysisforms::namedLabel(this, "Label3", "Description"), 2, 0);
    grid->addWidget(m_description, 2, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(
        analysisforms::namedButton(this, "cmbSave", "Save", [this] { m_model.cmbSave(); }));
    buttons->addWidget(
        analysisforms::namedButton(this, "cmbCancel", "Cancel", [this] { m_model.cmbCancel(); }));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
    forms::setWidthTwips(*this, 7095);
    forms::setHeightTwips(*this, 3885);
    m_changed = m_model.Changed.subscribe([this] { refresh(); });
    refresh();
}

bool frmNewRecipe::QueryUnload(forms::UnloadMode mode) {
    if (mode == forms::UnloadMode::FormControlMenu)
        m_model.closeBox();
    return false;
}

void frmNewRecipe::refresh() {
    put(m_category, m_model.txtCategName);
    put(m_name, m_model.txtRecipeName);
    put(m_description, m_model.txtRecipeDesc);
    if (!m_model.visible())
        hide();
}

// ----- frmSaveRecipe

frmSaveRecipe::frmSaveRecipe(SaveRecipeForm& model, RecipeBrowseForm& browse, QWidget* parent)
    : Form("frmSaveRecipe", parent), m_model(model) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    auto* grid = new QGridLayout(this);
    const auto choice = [&](int row, const char* name, const char* text, const char* labelName,
                            const char* explanation, std::function<void()> click) {
        auto* b = analysisforms::namedButton(this, name, text, std::move(click));
        auto* l = analysisforms::namedLabel(this, labelName, explanation);
        l->setWordWrap(true);
        grid->addWidget(b, row, 0);
        grid->addWidget(l, row, 1, 1, 2);
        return std::pair{b, l};
    };
    choice(0, "AbortBtn", "&Cancel", "Label5",
           "Will cancel this operation and return you to the previous screen without saving.",
           [this] { m_model.AbortBtn(); });
    choice(1, "OverWriteBtn", "&Save", "Label6",
           "Will save your changes and continue with the requested operation.",
           [this] { m_model.OverWriteBtn(); });
    const auto [cont, contLabel] =
        choice(2, "ContinueBtn", "&Continue", "Contlbl",
               "Will discard your changes and continue with the requested operation.",
               [this] { m_model.ContinueBtn(); });
    m_standard = {cont, contLabel};
    m_project = box(this, "ProjectTxt", model.ProjectTxt);
    m_category = box(this, "CategoryTxt", model.CategoryTxt);
    m_recipe = box(this, "RecipeTxt", model.RecipeTxt);
    m_description = box(this, "RecipeDescTxt", model.RecipeDescTxt);
    auto* browseBtn =
        pictureButton(this, "BrowseBtn", QStyle::SP_DirOpenIcon, [this] { m_model.BrowseBtn(); });
    auto* findBtn = pictureButton(this, "FindRecipeBtn", QStyle::SP_FileDialogContentsView,
                                  [this, &browse] { m_model.FindRecipeBtn(browse); });
    const std::pair<const char*, const char*> labels[] = {{"PDBLabel", "Project Database:"},
                                                          {"CLabel", "Category:"},
                                                          {"Recipelbl", "Recipe:"},
                                                          {"recdesclbl", "Recipe Description:"}};
    QLineEdit* boxes[] = {m_project, m_category, m_recipe, m_description};
    for (int i = 0; i < 4; ++i) {
        QLabel* l = analysisforms::namedLabel(this, labels[i].first, labels[i].second);
        grid->addWidget(l, 3 + i, 0);
        grid->addWidget(boxes[i], 3 + i, 1);
        m_saveAs.push_back(l);
        m_saveAs.push_back(boxes[i]);
    }
    grid->addWidget(browseBtn, 3, 2);
    grid->addWidget(findBtn, 4, 2);
    grid->setRowStretch(7, 1); // the buttons stay at the top of the standard layout
    m_saveAs.push_back(browseBtn);
    m_saveAs.push_back(findBtn);
    forms::setWidthTwips(*this, 7365);
    m_changed = m_model.Changed.subscribe([this] { refresh(); });
    refresh();
}

bool frmSaveRecipe::QueryUnload(forms::UnloadMode) {
    return true; // no control box: only its buttons hide it
}

void frmSaveRecipe::refresh() {
    setWindowTitle(qtext(m_model.Caption));
    for (QWidget* w : m_saveAs)
        w->setVisible(m_model.SaveAsLayout);
    for (QWidget* w : m_standard)
        w->setVisible(!m_model.SaveAsLayout);
    put(m_project, m_model.ProjectTxt);
    put(m_category, m_model.CategoryTxt);
    put(m_recipe, m_model.RecipeTxt);
    put(m_description, m_model.RecipeDescTxt);
    forms::setHeightTwips(*this, m_model.Height);
    if (!m_model.visible())
        hide();
}

// ----- frmSaveExp

frmSaveExp::frmSaveExp(SaveExpForm& model, QWidget* parent)
    : Form("frmSaveExp", parent), m_model(model) {
    setWindowTitle(QString::fromUtf8(SaveExpForm::Caption));
    fixedFrame(*this);
    m_project = box(this, "ProjectTxt", model.ProjectTxt);
    m_category = box(this, "CategoryTxt", model.CategoryTxt);
    m_recipe = box(this, "RecipeTxt", model.RecipeTxt);
    m_description = box(this, "RecipeDescTxt", model.RecipeDescTxt);
    auto* grid = new QGridLayout(this);
    grid->addWidget(analysisforms::namedLabel(this, "Label1", "Project:"), 0, 0);
    grid->addWidget(m_project, 0, 1);
    grid->addWidget(
        pictureButton(this, "BrowseBtn", QStyle::SP_DirOpenIcon, [this] { m_model.BrowseBtn(); }),
        0, 2);
    grid->addWidget(analysisforms::namedLabel(this, "Label4", "Category:"), 1, 0);
    grid->addWidget(m_category, 1, 1);
    grid->addWidget(analysisforms::namedLabel(this, "Recipelbl", "Recipe:"), 2, 0);
    grid->addWidget(m_recipe, 2, 1);
    grid->addWidget(analysisforms::namedLabel(this, "RecDescLbl", "Recipe Description:"), 3, 0);
    grid->addWidget(m_description, 3, 1);
    auto* go = pictureButton(this, "ContinueBtn", QStyle::SP_DialogOkButton,
                             [this] { m_model.ContinueBtn(); });
    go->setToolTip(QStringLiteral("Continue"));
    grid->addWidget(go, 4, 1, Qt::AlignCenter);
    forms::setWidthTwips(*this, 7830);
    forms::setHeightTwips(*this, 3195);
    m_changed = m_model.Changed.subscribe([this] { refresh(); });
    refresh();
}

bool frmSaveExp::QueryUnload(forms::UnloadMode mode) {
    return mode == forms::UnloadMode::FormControlMenu; // only Continue hides it
}

void frmSaveExp::refresh() {
    put(m_project, m_model.ProjectTxt);
    put(m_category, m_model.CategoryTxt);
    put(m_recipe, m_model.RecipeTxt);
    put(m_description, m_model.RecipeDescTxt);
    if (!m_model.visible())
        hide();
}

// ----- frmOverWriteConfirm

frmOverWriteConfirm::frmOverWriteConfirm(OverWriteConfirmForm& model, QWidget* parent)
    : Form("frmOverWriteConfirm", parent), m_model(model) {
    setWindowTitle(QString::fromUtf8(OverWriteConfirmForm::Caption));
    fixedFrame(*this);
    auto* text = analysisforms::namedLabel(
        this, "Label1",
        "You are about to over write an experiment taken earlier.  You may either "
        "change the experiment name or cancel the operation.  Contine will "
        "overwrite.");
    QFont font(QStringLiteral("Arial"), 12);
    font.setBold(true);
    text->setFont(font);
    text->setWordWrap(true);
    m_name = box(this, "NewExp", model.NewExp);
    auto* name = new QHBoxLayout;
    auto* nameLabel = analysisforms::namedLabel(this, "Label2", "Experiment Name:");
    nameLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    name->addWidget(nameLabel);
    name->addWidget(m_name, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(analysisforms::namedButton(this, "CancelBtn", "&Cancel", [this] {
        m_model.CancelBtn();
        hide();
    }));
    buttons->addWidget(analysisforms::namedButton(this, "UseNewBtn", "&Continue", [this] {
        m_model.UseNewBtn();
        if (!m_model.visible())
            hide();
    }));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(name);
    layout->addLayout(buttons);
    forms::setWidthTwips(*this, 5925);
    forms::setHeightTwips(*this, 3195);
}

bool frmOverWriteConfirm::QueryUnload(forms::UnloadMode mode) {
    return mode == forms::UnloadMode::FormControlMenu;
}

} // namespace capture::recipeforms
