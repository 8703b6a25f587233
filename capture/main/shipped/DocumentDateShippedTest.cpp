// The date of an acquisition set: a region run from the main window's Run button stores its raw
// document with the date its document was begun, read back from the project database after the
// run.
#include "capture/main/shipped/ShippedCapture.h"
#include "platform/com/OleDate.h"

#include <QPushButton>

namespace shippedcapture {
namespace {

TEST_F(ShippedCapture, ARunsRawDocumentCarriesTheDateItWasBegun) {
    openWindow();
    const DATE before = com::now();
    model().StateEng("LoadNewScript", com::Variant(m_projectPath.string()), com::Variant(Category),
                     com::Variant("Spot"), com::Variant(false));
    com::callMethod(model().DocumentControl().get(), "NewDoc",
                    std::vector<com::Variant>{com::Variant(m_projectPath.string()),
                                              com::Variant(Project), com::Variant(Experiment),
                                              com::Variant("a comment")});
    formstest::child<QPushButton>(m_window->recipePanel(), "RunBtn").click();
    QApplication::processEvents();
    const DATE after = com::now();
    ASSERT_EQ(documents(), std::vector<std::string>{"Run 1|1"});

    auto db = dao::DBEngine::instance().OpenDatabase(m_projectPath.string());
    auto rs = db->OpenRecordset("SELECT DocDate FROM RawtblDoc", dao::dbOpenSnapshot);
    ASSERT_FALSE(rs->Eof());
    const DATE stored = vb::CDate(rs->Fields()(0)->Value());
    // Dates are kept to the second.
    constexpr double second = 1.0 / 86400;
    EXPECT_GE(stored, before - second) << "not the empty date of 1899-12-30";
    EXPECT_LE(stored, after + second);
}

} // namespace
} // namespace shippedcapture
