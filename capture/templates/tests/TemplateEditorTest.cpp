/*
 * Runs the template editor under its various form names, on a project database and a small grid. A
 * test opens an editor, changes the current template's fields and finishes with Paste, Close,
 * Cancel or Delete; then it checks what reached the database, the bound grid cell and the message
 * boxes. Opening an editor whose type has no templates adds one without a name, which is why
 * expected name lists start with "<null>" and why tests call New to get a second template.
 */
#include "capture/templates/TemplateEditor.h"

#include "capture/schema/CaptureQueries.h"
#include "capture/testsupport/CaptureFixture.h"
#include "platform/grid/Spread.h"

namespace {

using capture::templates::FindEditor;
using capture::templates::TemplateEditor;

class TemplateEditorTest : public capturetest::CaptureFixture {
protected:
    TemplateEditorTest() : m_db(capturetest::makeProject(m_dir / "Project.mdb")) {
        // Big enough for row 3, column 1, the cell that bindTemplateCell uses.
        m_grid.SetMaxRows(6);
        m_grid.SetMaxCols(25);
    }

    std::unique_ptr<TemplateEditor> open(const char* form) {
        // The result of FindEditor is dereferenced, so form must be a known form name such as
        // "HiresDlg", not the stored type "ResHi".
        auto editor = std::make_unique<TemplateEditor>(*FindEditor(form), m_db);
        editor->Open();
        return editor;
    }
    // The names of the templates of a type, in the set's order.
    std::vector<std::string> names(const char* type) {
        std::vector<std::string> result;
        auto set =
            capture::schema::OpenQuery(*m_db, "qrytemplateSet", {{"tparm", com::Variant(type)}});
        for (; !set->Eof(); set->MoveNext()) {
            const com::Variant name = set->Fields()("templateName")->Value();
            // Null is spelled out so that a template without a name can be told from one whose
            // name is empty text.
            result.push_back(name.isNull() ? "<null>" : name.toString());
        }
        return result;
    }
    void addTemplate(const char* type, const char* name) {
        auto editor = open(FindEditor(type) ? type : "HiresDlg");
        // The unnamed template made by opening an empty type stays, so the first call for a type
        // leaves two rows: the unnamed one and this one.
        editor->New();
        editor->SetField("templateName", com::Variant(name));
        // A failed ASSERT_TRUE returns from this helper only, and needs it to return void; the
        // calling test goes on with the failure recorded.
        ASSERT_TRUE(editor->Close());
    }
    void bindTemplateCell(TemplateEditor& editor, const std::string& text) {
        m_grid.SetRow(3);
        m_grid.SetCol(1);
        m_grid.SetText(text);
        editor.SetCRow(3);
        editor.SetcCol(1);
        // Comes last, when the cell's text and coordinates are in place, because a bound editor
        // moves to the template that the cell names.
        editor.SetCcontrol(&m_grid);
    }

    std::shared_ptr<dao::Database> m_db;
    // Editors receive a raw pointer to this grid. They are locals of the test bodies, so they are
    // gone before the fixture's members are destroyed.
    grid::Spread m_grid;
};

TEST_F(TemplateEditorTest, AnEmptySetGetsOneDefaultTemplateWithoutAName) {
    auto editor = open("UnScanned");
    EXPECT_EQ(editor->NavigatorCaption(), "New Record");
    EXPECT_EQ(editor->Count(), 1);
    EXPECT_TRUE(editor->Field("templateName").isNull());
    EXPECT_EQ(editor->Field("o2").toString(), "Det Width");
    EXPECT_EQ(editor->Field("ov4").toString(), "00:15");
    EXPECT_TRUE(editor->Field("s2").toBool());
    EXPECT_TRUE(editor->Field("s6").toBool());
    EXPECT_FALSE(editor->Field("s1").toBool());
    EXPECT_FALSE(editor->Field("s8").toBool());
    EXPECT_EQ(editor->Field("CreateDate").toDouble(), capture::templates::Today());
    EXPECT_EQ(names("UnScanned"), (std::vector<std::string>{"<null>"}));
    // Paste saves it but leaves the cell alone: it has no name.
    bindTemplateCell(*editor, "");
    editor->SetField("ov1", com::Variant("290"));
    editor->Paste();
    EXPECT_TRUE(editor->unloaded());
    EXPECT_EQ(m_grid.Text(), "");
    EXPECT_EQ(m_grid.TypeComboBoxList(), "");
}

TEST_F(TemplateEditorTest, EachEditorListsTheTypeItsRowsUse) {
    // The form name and the stored type need not agree: Netralizer stores Neutralizer, frmSystem
    // stores System and HiresDlg stores ResHi.
    for (const auto& [form, type] :
         std::vector<std::pair<const char*, const char*>>{{"Etch", "Etch"},
                                                          {"Netralizer", "Neutralizer"},
                                                          {"frmSystem", "System"},
                                                          {"IOControl", "IOControl"},
                                                          {"HiresDlg", "ResHi"}}) {
        auto editor = open(form);
        ASSERT_TRUE(editor->Close());
        // The database starts without templates of the type, so the one row found under it is the
        // default that opening made and closing kept.
        EXPECT_EQ(names(type).size(), 1u) << form;
    }
    EXPECT_EQ(FindEditor("frmSystem")->lists[1].control, std::string("Interlock"));
    EXPECT_EQ(FindEditor("frmSystem")->lists[1].parameter, 2);
}

TEST_F(TemplateEditorTest, PasteWritesTheListInSetOrderAndTheName) {
    auto editor = open("HiresDlg");
    // The quote, brackets and percent sign would change the meaning of a query or a pattern if the
    // name were pasted into its text.
    editor->SetField("templateName", com::Variant("O'Brien [C 1s] 100%"));
    editor->New();
    editor->SetField("templateName", com::Variant("Au 4f"));
    editor->MoveFirst();
    EXPECT_EQ(editor->NavigatorCaption(), "1 of 2");
    bindTemplateCell(*editor, "Au 4f");
    // Position counts from 0 and the caption from 1, so the second template, "Au 4f", is at
    // position 1.
    EXPECT_EQ(editor->Position(), 1) << "the cell's name is found as a plain value";
    // Goes back to the first template so that the pasted name differs from the text already in the
    // cell; a paste that wrote nothing would otherwise pass.
    editor->MoveFirst();
    editor->Paste();
    ASSERT_TRUE(editor->unloaded());
    EXPECT_EQ(m_grid.Row(), 3);
    EXPECT_EQ(m_grid.Col(), 1);
    EXPECT_EQ(m_grid.Text(), "O'Brien [C 1s] 100%");
    // The order is that of creation here, not of the alphabet, which would put "Au 4f" first. A
    // tab follows each name, the last one included.
    EXPECT_EQ(m_grid.TypeComboBoxList(), "O'Brien [C 1s] 100%\tAu 4f\t");
}

TEST_F(TemplateEditorTest, ANameOfAnotherTypeIsRefusedAndADuplicateFailsOnSaving) {
    addTemplate("Survey", "Wide");
    addTemplate("HiresDlg", "Narrow");
    auto editor = open("HiresDlg");
    editor->New();
    bindTemplateCell(*editor, "");
    // Differs from the Survey template "Wide" only in case and is still refused; the message
    // quotes the name as it was typed here.
    editor->SetField("templateName", com::Variant("wide"));
    editor->Paste();
    EXPECT_FALSE(editor->unloaded());
    EXPECT_EQ(boxes().back(), "Function Survey already uses wide.  Please select another Template "
                              "Name.");
    // Now the clash is within the editor's own type, which is reported with a different message.
    // Neither refusal unloads the editor, so the same object can go on to take a free name.
    editor->SetField("templateName", com::Variant("Narrow"));
    editor->Paste();
    EXPECT_FALSE(editor->unloaded());
    EXPECT_EQ(boxes().back(), capture::templates::DuplicateNameMessage);
    editor->SetField("templateName", com::Variant("Medium"));
    editor->Paste();
    EXPECT_TRUE(editor->unloaded());
    EXPECT_EQ(m_grid.Text(), "Medium");
}

TEST_F(TemplateEditorTest, TheScannedCheckPassesTheTemplatesOwnNameAndRefusesAnother) {
    addTemplate("HiresDlg", "Taken");
    auto editor = open("Scanned");
    editor->New();
    editor->SetField("templateName", com::Variant("Mine"));
    // Leaving the record and returning stores "Mine", so the later paste meets its own saved row
    // in the name check.
    editor->MoveFirst();
    editor->MoveLast();
    bindTemplateCell(*editor, "");
    editor->SetField("templateName", com::Variant("taken"));
    editor->Paste();
    EXPECT_EQ(boxes().back(), capture::templates::NameUsedMessage);
    editor->SetField("templateName", com::Variant("Mine"));
    editor->Paste();
    EXPECT_TRUE(editor->unloaded()) << "a valid unchanged name is not refused";
    EXPECT_EQ(m_grid.Text(), "Mine");
}

TEST_F(TemplateEditorTest, DeletingTheOnlyTemplateMakesAFreshOne) {
    auto editor = open("Survey");
    editor->SetField("templateName", com::Variant("Only"));
    // Removing the last row must still leave the editor a current record, so an unnamed template
    // takes its place, as when an empty type is opened.
    editor->Delete();
    EXPECT_EQ(editor->Count(), 1);
    EXPECT_EQ(names("Survey"), (std::vector<std::string>{"<null>"}));
}

TEST_F(TemplateEditorTest, ATemplateNamedByARecipeIsDeletedOnlyAfterAQuestionOrNotAtAll) {
    addTemplate("Etch", "Long etch");
    addTemplate("HiresDlg", "C 1s");
    // Both names are put to use in recipe rows, so the same situation meets two rules: the Etch
    // editor refuses the delete outright, the HiresDlg editor asks first.
    for (const char* name : {"Long etch", "C 1s"}) {
        // No column is called n, so the database engine takes [n] as a parameter, which is filled
        // in before Execute.
        auto q =
            m_db->CreateQueryDef({}, "INSERT INTO tblExpList (Sort, FuncName) VALUES (1, [n])");
        q->Parameters()("n")->SetValue(com::Variant(name));
        q->Execute();
    }
    auto etch = open("Etch");
    etch->MoveLast();
    etch->Delete();
    EXPECT_EQ(boxes().back(), capture::templates::InUseMessage);
    EXPECT_EQ(names("Etch"), (std::vector<std::string>{"<null>", "Long etch"}));

    auto hires = open("HiresDlg");
    hires->MoveLast();
    // The No must leave the row stored and the editor on it, since the second Delete acts on the
    // same template without another move.
    m_boxes->push(ui::Answer::No);
    hires->Delete();
    EXPECT_EQ(names("ResHi"), (std::vector<std::string>{"<null>", "C 1s"}));
    m_boxes->push(ui::Answer::Yes);
    hires->Delete();
    EXPECT_EQ(boxes().back(), capture::templates::InUseQuestion);
    EXPECT_EQ(names("ResHi"), (std::vector<std::string>{"<null>"}));
    auto rows = m_db->OpenRecordset("SELECT FuncName FROM tblExpList WHERE FuncName = 'C 1s'");
    EXPECT_FALSE(rows->Eof()) << "the recipe rows keep the name";
}

TEST_F(TemplateEditorTest, TheLockTakesEffectAtTheNextVisitAndCancelDiscardsEdits) {
    auto editor = open("HiresDlg");
    // A second template is needed because the lock shows only after moving away and back.
    editor->New();
    editor->MoveFirst();
    editor->SetField("ov1", com::Variant("999"));
    editor->Lock(true);
    EXPECT_TRUE(editor->LockPressed());
    EXPECT_FALSE(editor->FieldsLocked()) << "the fields stay editable until the next visit";
    EXPECT_EQ(editor->Field("ov1").toString(), "285") << "the edit before the lock is dropped";
    // Made after the lock but during the same visit, so it is still accepted, and MoveNext saves
    // it.
    editor->SetField("ov1", com::Variant("300"));
    editor->MoveNext();
    editor->MoveFirst();
    EXPECT_TRUE(editor->FieldsLocked());
    EXPECT_EQ(editor->Field("ov1").toString(), "300");
    editor->SetField("ov1", com::Variant("1"));
    EXPECT_EQ(editor->Field("ov1").toString(), "300") << "locked fields take no edit";
    // The second template was not locked, so it accepts the edit that Cancel then has to discard.
    editor->MoveNext();
    editor->SetField("comment", com::Variant("unsaved"));
    editor->Cancel();
    auto stored = m_db->OpenRecordset("SELECT comment FROM tblTemplate WHERE comment = 'unsaved'");
    EXPECT_TRUE(stored->Eof()) << "Cancel discards the edit";
}

TEST_F(TemplateEditorTest, SetAsDefaultLeavesOneDefaultOfTheTypeAndStampsFollowTheEditor) {
    addTemplate("Survey", "Other type");
    auto editor = open("HiresDlg");
    editor->New();
    editor->SetAsDefault();
    EXPECT_EQ(editor->DefaultText(), "Yes");
    editor->MoveFirst();
    EXPECT_EQ(editor->DefaultText(), "No");
    // Moves the default from the second template back to the first. The query below covers all
    // types, so a default left behind on any other row would appear as a second record.
    editor->SetAsDefault();
    auto defaults =
        m_db->OpenRecordset("SELECT TemplateType FROM tblTemplate WHERE [default] = True");
    ASSERT_FALSE(defaults->Eof());
    EXPECT_EQ(defaults->Fields()(0)->Value().toString(), "ResHi");
    defaults->MoveNext();
    EXPECT_TRUE(defaults->Eof());
    editor->SetField("comment", com::Variant("edited"));
    ASSERT_TRUE(editor->Close());
    auto hires =
        m_db->OpenRecordset("SELECT LastModified FROM tblTemplate WHERE comment = 'edited'");
    EXPECT_TRUE(hires->Fields()(0)->Value().isNull()) << "the region editors stamp nothing";

    auto etch = open("Etch");
    // The same kind of edit as in the HiresDlg editor above, but here saving must fill
    // LastModified.
    etch->SetField("comment", com::Variant("stamped"));
    ASSERT_TRUE(etch->Close());
    auto stamped =
        m_db->OpenRecordset("SELECT LastModified FROM tblTemplate WHERE comment = 'stamped'");
    EXPECT_EQ(stamped->Fields()(0)->Value().toDouble(), capture::templates::Today());
}

} // namespace
