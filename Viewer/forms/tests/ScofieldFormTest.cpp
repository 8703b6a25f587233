// The Scofield table editor on a copy of the program database: pending edits written when the
// grid leaves their row or Done is pressed, empty cells as Null, refused values kept pending.
#include "Viewer/forms/ScofieldForm.h"

#include "Viewer/store/ScofieldTable.h"
#include "Viewer/tests/ViewerServerFixture.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/forms/Forms.h"
#include "platform/forms/tests/TestApplication.h"
#include "platform/testsupport/TestSupport.h"

#include <QTableWidget>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

class ScofieldFormTest : public formstest::WithApplication, public viewertest::ViewerServerTest {
protected:
    ScofieldFormTest() {
        std::filesystem::copy_file(testsupport::binDir() / "programdb.mdb",
                                   m_dir / "programdb.mdb");
        m_db = dao::DBEngine::instance().OpenDatabase((m_dir / "programdb.mdb").string());
        m_form.Data1(m_db->OpenRecordset(viewer::ScofieldQuery));
    }
    ~ScofieldFormTest() override { m_db->Close(); }

    int column(const char* field) const {
        const auto& names = m_form.rows()->fieldNames();
        const auto at = std::find(names.begin(), names.end(), field);
        EXPECT_NE(at, names.end()) << field;
        return static_cast<int>(at - names.begin());
    }
    com::Variant firstRow(const char* field) {
        return m_db->OpenRecordset(viewer::ScofieldQuery)->Fields()(field)->Value();
    }
    void type(int row, const char* field, const char* text) {
        m_form.SSDBGrid1().item(row, column(field))->setText(text);
    }

    testsupport::TempDir m_dir;
    std::shared_ptr<dao::Database> m_db;
    viewerforms::frmScofield m_form;
};

TEST_F(ScofieldFormTest, TheGridShowsEveryRowInElementOrder) {
    EXPECT_EQ(m_form.windowTitle().toStdString(), "Scofield Table Editor");
    EXPECT_GT(m_form.SSDBGrid1().rowCount(), 1);
    EXPECT_EQ(m_form.SSDBGrid1().item(0, column("Element"))->text().toStdString(),
              firstRow("Element").toString());
    EXPECT_FALSE(m_form.rows()->pending());
}

TEST_F(ScofieldFormTest, LeavingTheRowWritesItsPendingEdit) {
    type(0, "Symol", "Xx");
    EXPECT_TRUE(m_form.rows()->pending());
    EXPECT_NE(firstRow("Symol").toString(), "Xx");
    m_form.SSDBGrid1().setCurrentCell(1, column("Symol"));
    EXPECT_FALSE(m_form.rows()->pending());
    EXPECT_EQ(firstRow("Symol").toString(), "Xx");
}

TEST_F(ScofieldFormTest, DoneWritesAnEmptiedCellAsNullAndUnloads) {
    m_form.show();
    type(0, "Name", "");
    m_form.Done();
    EXPECT_TRUE(firstRow("Name").isNull());
    EXPECT_FALSE(forms::IsFormLoaded("frmScofield"));
}

TEST_F(ScofieldFormTest, AValueTheFieldRefusesStaysPending) {
    m_form.show();
    type(0, "CrossSec", "many");
    EXPECT_ANY_THROW(m_form.Done());
    EXPECT_TRUE(m_form.rows()->pending());
    EXPECT_TRUE(forms::IsFormLoaded("frmScofield"));
    type(0, "CrossSec", "3.25");
    m_form.Done();
    EXPECT_DOUBLE_EQ(firstRow("CrossSec").toDouble(), 3.25);
}

TEST_F(ScofieldFormTest, TheNavigatorMovesTheGridAndWritesTheRowItLeaves) {
    using Move = viewerforms::frmScofield::Move;
    const int last = m_form.SSDBGrid1().rowCount() - 1;
    m_form.navigate(Move::Last);
    EXPECT_EQ(m_form.SSDBGrid1().currentRow(), last);
    m_form.navigate(Move::Next);
    EXPECT_EQ(m_form.SSDBGrid1().currentRow(), last);
    m_form.navigate(Move::First);
    EXPECT_EQ(m_form.SSDBGrid1().currentRow(), 0);
    type(0, "Symol", "Xx");
    m_form.navigate(Move::Next);
    EXPECT_EQ(m_form.SSDBGrid1().currentRow(), 1);
    EXPECT_EQ(firstRow("Symol").toString(), "Xx");
    m_form.navigate(Move::Previous);
    EXPECT_EQ(m_form.SSDBGrid1().currentRow(), 0);
}

} // namespace
