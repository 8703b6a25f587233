/*
 * Shows a template editor's state in Qt widgets and sends the user's edits back to it. The
 * constructor makes the editor, builds the widgets its definition asks for, subscribes to the
 * editor's events and only then opens it. From there data runs in a loop: a widget signal reaches
 * the editor through edited or a region handler, and the editor's Changed event makes refresh read
 * everything back. m_showing is true while refresh writes to the widgets, so that those writes are
 * not taken for user edits. Closing runs both ways, with QueryUnload asking the editor and the
 * editor's Unloaded event unloading the window.
 */
#include "capture/templates/forms/TemplateEditorDialog.h"

#include "analysis/dialogs/FormParts.h"
#include "platform/forms/ErrorReport.h"
#include "platform/vb/Conversions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace capture::templatesforms {

namespace {

using capture::templates::DepthProfileEditor;
using capture::templates::EditorDefinition;
using capture::templates::LockButton;
using capture::templates::RegionCaptions;
using capture::templates::RegionColumns;

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

// Null and Empty both show as blank text; only other values reach CStr.
std::string textOf(const com::Variant& value) {
    return value.isNull() || value.isEmpty() ? std::string() : vb::CStr(value);
}

// The paste check decides the class: Regions, which only the frmDepthProfile row has, gives a
// DepthProfileEditor, and the others give the plain editor driven by its row. The constructor's
// cast relies on this choice.
std::unique_ptr<capture::templates::TemplateEditor>
makeEditor(const EditorDefinition& definition, std::shared_ptr<dao::Database> project) {
    if (definition.paste == capture::templates::PasteCheck::Regions)
        return std::make_unique<DepthProfileEditor>(std::move(project));
    return std::make_unique<capture::templates::TemplateEditor>(definition, std::move(project));
}

// The region grid: the Enter key moves one column to the right.
class RegionGrid : public QTableWidget {
public:
    // The grid starts without rows, and showRegions adds them. It borrows the editor and does not
    // own it.
    RegionGrid(DepthProfileEditor& editor, QWidget* parent)
        : QTableWidget(0, RegionColumns, parent), m_editor(editor) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Qt reports the main key as Key_Return and the keypad's as Key_Enter, so both are tested.
        // While a cell is being edited the key is left to the table's own handling.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            state() != QAbstractItemView::EditingState) {
            forms::runHandler([&] { m_editor.RegionEnter(); });
            // An accepted event stops here; passed on to the dialog, Enter could press its default
            // button.
            event->accept();
            return;
        }
        QTableWidget::keyPressEvent(event);
    }

private:
    DepthProfileEditor& m_editor;
};

} // namespace

// The definition is kept by reference, so it must outlive the window; rows of the editors' table
// do.
TemplateEditorDialog::TemplateEditorDialog(const EditorDefinition& definition,
                                           std::shared_ptr<dao::Database> project, QWidget* parent)
    : Form(definition.form, parent), m_definition(definition),
      m_editor(makeEditor(definition, std::move(project))) {
    // Null for an editor of the plain class. This has to be set before buildLayout, which uses it
    // to decide whether to build the region grid.
    m_depthProfile = dynamic_cast<DepthProfileEditor*>(m_editor.get());
    setWindowTitle(qtext(definition.caption));
    buildLayout();
    // Subscribing comes after buildLayout because refresh writes to the widgets without testing
    // most of them for null, and before Open so that a change announced while opening is not
    // missed.
    m_changed = m_editor->Changed.subscribe([this] { refresh(); });
    m_unloaded = m_editor->Unloaded.subscribe([this] { unload(); });
    forms::runHandler([&] { m_editor->Open(); });
    // Fills the widgets even if Open announced no change.
    refresh();
}

// Members are destroyed in reverse order of declaration, so both subscriptions go before the
// editor they were made on. The child widgets go later, in the QWidget destructor.
TemplateEditorDialog::~TemplateEditorDialog() = default;

// Returns true to keep the window open. An editor that is already unloaded is not asked to close
// again, which lets through the unload that its own Unloaded event started.
bool TemplateEditorDialog::QueryUnload(forms::UnloadMode mode) {
    if (m_editor->unloaded())
        return false;
    bool refuse = false;
    forms::runHandler([&] { refuse = !m_editor->Close(); });
    return refuse;
}

void TemplateEditorDialog::edited(const std::string& field, const com::Variant& value) {
    // Check boxes, combo boxes and the comment box also signal when refresh sets them; without
    // this test, merely showing a record would write its values back as edits.
    if (m_showing)
        return;
    forms::runHandler([&] { m_editor->SetField(field, value); });
}

void TemplateEditorDialog::buildLayout() {
    auto* navigator = new QHBoxLayout;
    // The step is a pointer to a member function of the editor. It is captured by value because
    // the button's handler runs long after this lambda has gone.
    const auto nav = [&](const char* name, QStyle::StandardPixmap icon, auto step) {
        auto* b =
            analysisforms::namedButton(this, name, "", [this, step] { (m_editor.get()->*step)(); });
        b->setIcon(style()->standardIcon(icon));
        navigator->addWidget(b);
    };
    using E = capture::templates::TemplateEditor;
    nav("First", QStyle::SP_MediaSkipBackward, &E::MoveFirst);
    nav("Previous", QStyle::SP_MediaSeekBackward, &E::MovePrevious);
    // Widgets line up in the order they are added, so the position text sits between Previous and
    // Next; its stretch of 1 gives it the spare width.
    m_position = new QLabel(this);
    m_position->setObjectName("Data1");
    m_position->setAlignment(Qt::AlignCenter);
    m_position->setMinimumWidth(90);
    navigator->addWidget(m_position, 1);
    nav("Next", QStyle::SP_MediaSeekForward, &E::MoveNext);
    nav("Last", QStyle::SP_MediaSkipForward, &E::MoveLast);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(
        analysisforms::namedButton(this, "NewBtn", "&New", [this] { m_editor->New(); }));
    buttons->addWidget(
        analysisforms::namedButton(this, "DelBtn", "&Delete", [this] { m_editor->Delete(); }));
    // Without a lock button m_lock stays null, and refresh tests for that. The default text below
    // follows the same pattern.
    if (m_definition.lock != LockButton::None) {
        m_lock = new QToolButton(this);
        m_lock->setObjectName("fmsenb1");
        m_lock->setCheckable(true);
        m_lock->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
        m_lock->setToolTip(QStringLiteral("Lock"));
        // The clicked signal does not fire for setChecked, so refresh can set the button without
        // calling Lock. The button has already flipped when the handler runs; the next refresh
        // sets it to what LockPressed says.
        connect(m_lock, &QToolButton::clicked, this,
                [this](bool pressed) { forms::runHandler([&] { m_editor->Lock(pressed); }); });
        buttons->addWidget(m_lock);
    }
    if (m_definition.defaultButton) {
        buttons->addWidget(analysisforms::namedButton(this, "DefaultBtn", "Set As Default",
                                                      [this] { m_editor->SetAsDefault(); }));
        m_defaultText = new QLineEdit(this);
        m_defaultText->setObjectName("Defaulttxt");
        m_defaultText->setReadOnly(true);
        m_defaultText->setMaximumWidth(40);
        buttons->addWidget(m_defaultText);
    }
    buttons->addStretch();
    buttons->addWidget(
        analysisforms::namedButton(this, "PastBtn", "&Paste", [this] { m_editor->Paste(); }));
    buttons->addWidget(
        analysisforms::namedButton(this, "CancelBtn", "&Cancel", [this] { m_editor->Cancel(); }));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(navigator);
    layout->addWidget(buildFields());
    // buildRegions dereferences m_depthProfile, so it may run only when there is one.
    if (m_depthProfile)
        layout->addWidget(buildRegions(), 1);
    layout->addLayout(buttons);
}

QWidget* TemplateEditorDialog::buildFields() {
    auto* panel = new QWidget(this);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    // The handler keeps the field pointer, not the text, so callers must pass string literals. The
    // textEdited signal fires for typing but not for setText.
    const auto box = [&](const char* name, const char* field) {
        auto* line = new QLineEdit(panel);
        line->setObjectName(QString::fromUtf8(name));
        connect(line, &QLineEdit::textEdited, this, [this, field](const QString& text) {
            edited(field, com::Variant(text.toStdString()));
        });
        return line;
    };
    m_name = box("Tname", "templateName");
    m_created = box("CreateDate", "CreateDate");
    m_modified = box("LastModified", "LastModified");
    grid->addWidget(analysisforms::namedLabel(panel, "", "Template Name"), 0, 0);
    grid->addWidget(m_name, 0, 1, 1, 3);
    grid->addWidget(analysisforms::namedLabel(panel, "", "Create Date"), 1, 0);
    grid->addWidget(m_created, 1, 1);
    grid->addWidget(analysisforms::namedLabel(panel, "", "Last Modified"), 1, 2);
    grid->addWidget(m_modified, 1, 3);

    // Rows 0 and 1 hold the name and dates. The counter outlives the loop because the note or
    // comment takes the next free row: with 8 captions the parameters fill rows 2 to 9 and the
    // comment lands in row 10.
    int row = 2;
    for (int n = 1; n <= m_definition.captions; ++n, ++row) {
        auto* caption = new QLineEdit(panel);
        caption->setObjectName(QString("o%1").arg(n));
        caption->setReadOnly(true);
        caption->setMaximumWidth(150);
        m_captions[n] = caption;
        grid->addWidget(caption, row, 0);
        const std::string valueField = "ov" + std::to_string(n);
        // A list takes precedence over a plain value box, so a parameter named in both gets only
        // the combo box. For Netralizer, parameter 1 becomes a combo box and 2 to 6 show captions
        // alone.
        const auto list = std::find_if(m_definition.lists.begin(), m_definition.lists.end(),
                                       [n](const auto& l) { return l.parameter == n; });
        if (list != m_definition.lists.end()) {
            auto* combo = new QComboBox(panel);
            combo->setObjectName(QString::fromUtf8(list->control));
            combo->setEditable(true);
            for (const char* item : list->items)
                combo->addItem(QString::fromUtf8(item));
            // Connected after the items are added, because adding the first item to an empty combo
            // box selects it and would signal a change. The signal covers picked and typed text
            // alike. The field written is still ov<n>, even where the control has another name,
            // such as Aperture for ov1.
            connect(combo, &QComboBox::currentTextChanged, this,
                    [this, valueField](const QString& text) {
                        edited(valueField, com::Variant(text.toStdString()));
                    });
            m_lists[n] = combo;
            grid->addWidget(combo, row, 1, 1, 2);
        } else if (std::find(m_definition.values.begin(), m_definition.values.end(), n) !=
                   m_definition.values.end()) {
            auto* value = new QLineEdit(panel);
            value->setObjectName(QString::fromStdString(valueField));
            connect(value, &QLineEdit::textEdited, this, [this, valueField](const QString& text) {
                edited(valueField, com::Variant(text.toStdString()));
            });
            m_values[n] = value;
            grid->addWidget(value, row, 1, 1, 2);
        }
        if (std::find(m_definition.flags.begin(), m_definition.flags.end(), n) !=
            m_definition.flags.end()) {
            auto* flag = new QCheckBox(QStringLiteral("Locked in recipes"), panel);
            flag->setObjectName(QString("s%1").arg(n));
            const std::string flagField = "s" + std::to_string(n);
            // The toggled signal also fires for setChecked, so this handler depends on the test of
            // m_showing in edited.
            connect(flag, &QCheckBox::toggled, this,
                    [this, flagField](bool on) { edited(flagField, com::Variant(on)); });
            m_flags[n] = flag;
            grid->addWidget(flag, row, 3);
        }
    }
    // Tests the first character, so the note must be a valid string, possibly empty, and not null.
    // When there is a note, m_comment stays null and refresh skips it.
    if (*m_definition.note) {
        auto* note = analysisforms::namedLabel(panel, "", m_definition.note);
        note->setObjectName("Note");
        note->setWordWrap(true);
        grid->addWidget(note, row, 0, 1, 4);
    } else {
        grid->addWidget(analysisforms::namedLabel(panel, "", "Comment"), row, 0);
        m_comment = new QPlainTextEdit(panel);
        m_comment->setObjectName("comment");
        m_comment->setMaximumHeight(60);
        // This signal carries no text, so the handler reads the whole comment from the widget.
        connect(m_comment, &QPlainTextEdit::textChanged, this, [this] {
            edited("comment", com::Variant(m_comment->toPlainText().toStdString()));
        });
        grid->addWidget(m_comment, row, 1, 1, 3);
    }
    return panel;
}

QWidget* TemplateEditorDialog::buildRegions() {
    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(analysisforms::namedLabel(panel, "", "Region Definitions"));
    m_regions = new RegionGrid(*m_depthProfile, panel);
    m_regions->setObjectName("SSDBGrid1");
    for (int c = 0; c < RegionColumns; ++c)
        m_regions->setHorizontalHeaderItem(
            c, new QTableWidgetItem(QString::fromUtf8(RegionCaptions[std::size_t(c)])));
    m_regions->verticalHeader()->setDefaultSectionSize(22);
    m_regions->horizontalHeader()->setDefaultSectionSize(76);
    m_regions->setColumnWidth(capture::templates::RegionNameColumn, 96);
    // Each column counts as 76 wide; the 20 makes up for the name column, which is 96, and 30 is
    // added on top.
    m_regions->setMinimumWidth(76 * RegionColumns + 20 + 30);
    m_regions->setMinimumHeight(140);
    // showRegions moves the current cell itself, so only moves made outside a refresh are passed
    // to the editor.
    connect(m_regions, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int, int) {
                if (!m_showing)
                    forms::runHandler([&] { m_depthProfile->SetRegionCell(row, column); });
            });
    // The signal fires for changes of text, check state or flags, including those showRegions
    // makes, hence the test of m_showing.
    connect(m_regions, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_showing)
            return;
        // Position and text are read before the editor is called, because a change it announces
        // makes showRegions rewrite this same item.
        const int row = item->row(), column = item->column();
        // The scanned column carries its value in the check box, not in text. The words True and
        // False are the ones showRegions compares with.
        const std::string text = column == capture::templates::ScannedColumn
                                     ? (item->checkState() == Qt::Checked ? "True" : "False")
                                     : item->text().toStdString();
        forms::runHandler([&] {
            // The cell has to be made current first: ChangeRegionCell receives only the text, not
            // a row or column.
            m_depthProfile->SetRegionCell(row, column);
            m_depthProfile->ChangeRegionCell(text);
            m_depthProfile->RegionCellUpdated();
        });
    });
    auto* buttons = new QHBoxLayout;
    auto* add =
        analysisforms::namedButton(panel, "AddBtn", "&a", [this] { m_depthProfile->AddRegion(); });
    add->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    add->setToolTip(QStringLiteral("Add a region"));
    auto* remove = analysisforms::namedButton(panel, "RemBtn", "&d",
                                              [this] { m_depthProfile->RemoveRegion(); });
    remove->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    remove->setToolTip(QStringLiteral("Remove the region"));
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    layout->addWidget(m_regions, 1);
    layout->addLayout(buttons);
    return panel;
}

void TemplateEditorDialog::refresh() {
    // Keeps the previous value so that refreshes can nest: an inner one finds true and puts back
    // true, and only the outermost returns it to false.
    const bool wasShowing = std::exchange(m_showing, true);
    auto& e = *m_editor;
    m_position->setText(qtext(e.NavigatorCaption()));
    const bool locked = e.FieldsLocked();
    const auto put = [&](QLineEdit* line, const char* field) {
        line->setText(qtext(textOf(e.Field(field))));
        line->setReadOnly(locked);
    };
    put(m_name, "templateName");
    put(m_created, "CreateDate");
    put(m_modified, "LastModified");
    for (auto& [n, caption] : m_captions)
        caption->setText(qtext(textOf(e.Field("o" + std::to_string(n)))));
    // The temporary string lives until put returns, so the pointer stays valid for the whole call.
    for (auto& [n, value] : m_values)
        put(value, ("ov" + std::to_string(n)).c_str());
    for (auto& [n, combo] : m_lists) {
        combo->setCurrentText(qtext(textOf(e.Field("ov" + std::to_string(n)))));
        combo->setEnabled(!locked);
    }
    for (auto& [n, flag] : m_flags) {
        const com::Variant value = e.Field("s" + std::to_string(n));
        // A flag that is Null or Empty shows as unchecked and does not reach CBool.
        flag->setChecked(!value.isNull() && !value.isEmpty() && vb::CBool(value));
        // Fixed flags stay disabled even when the record is unlocked, as s2 and s6 do for
        // UnScanned.
        const bool fixed = std::find(m_definition.fixedFlags.begin(), m_definition.fixedFlags.end(),
                                     n) != m_definition.fixedFlags.end();
        flag->setEnabled(!locked && !fixed);
    }
    if (m_comment) {
        const QString comment = qtext(textOf(e.Field("comment")));
        // Writing the same text again would send the cursor to the start and clear the undo
        // history, which would disturb typing whenever an edit leads to a refresh.
        if (m_comment->toPlainText() != comment)
            m_comment->setPlainText(comment);
        m_comment->setReadOnly(locked);
    }
    if (m_lock)
        m_lock->setChecked(e.LockPressed());
    if (m_defaultText)
        m_defaultText->setText(qtext(e.DefaultText()));
    // Runs before m_showing is restored, so the grid's signals are ignored meanwhile.
    if (m_depthProfile)
        showRegions();
    m_showing = wasShowing;
}

void TemplateEditorDialog::showRegions() {
    DepthProfileEditor& d = *m_depthProfile;
    // Shrinking the count deletes the surplus rows with their items; rows that are added start
    // without items, which the loop then creates.
    m_regions->setRowCount(d.RegionCount());
    for (int32_t row = 0; row < d.RegionCount(); ++row) {
        for (int c = 0; c < RegionColumns; ++c) {
            QTableWidgetItem* item = m_regions->item(row, c);
            if (!item) {
                item = new QTableWidgetItem; // owned by the grid
                m_regions->setItem(row, c, item);
            }
            Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
            // This column swaps text editing for a check box.
            if (c == capture::templates::ScannedColumn) {
                flags = (flags & ~Qt::ItemIsEditable) | Qt::ItemIsUserCheckable;
                item->setCheckState(d.RegionText(row, c) == "True" ? Qt::Checked : Qt::Unchecked);
            } else {
                item->setText(qtext(d.RegionText(row, c)));
            }
            // Clearing both bits covers text and check box cells alike; a read-only cell can still
            // be selected.
            if (d.RegionColumnReadOnly(row, c))
                flags &= ~(Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
            item->setFlags(flags);
        }
    }
    // A negative current region means there is none, and the grid's own selection is left alone.
    if (d.CurrentRegion() >= 0)
        m_regions->setCurrentCell(d.CurrentRegion(), d.CurrentColumn());
}

// Also returns null when there is no project, before any window is made. On success the new window
// has already opened its editor.
TemplateEditorDialog* LoadTemplateEditor(const std::string& form,
                                         std::shared_ptr<dao::Database> project) {
    const EditorDefinition* definition = capture::templates::FindEditor(form);
    if (!definition || !project)
        return nullptr;
    return &forms::load<TemplateEditorDialog>(*definition, std::move(project));
}

} // namespace capture::templatesforms
