// The overwrite mode chosen on the main window's own option buttons: after a first run of a
// region recipe, "Append" makes the next run add its spectrum to the experiment's document
// without asking and without deleting what the first run stored; the run's end selects "Over
// Write" again, so the run after that asks before it replaces anything. Read back from the
// project database after each run.
#include "capture/main/shipped/ShippedCapture.h"

#include <QPushButton>
#include <QRadioButton>

namespace shippedcapture {
namespace {

constexpr const char* DeleteQuestion =
    "You are about to delete capture results.  Do you want to continue?";

class AppendShippedTest : public ShippedCapture {
protected:
    void chooseSpot() {
        model().StateEng("LoadNewScript", com::Variant(m_projectPath.string()),
                         com::Variant(Category), com::Variant("Spot"), com::Variant(false));
        com::callMethod(model().DocumentControl().get(), "NewDoc",
                        std::vector<com::Variant>{com::Variant(m_projectPath.string()),
                                                  com::Variant(Project), com::Variant(Experiment),
                                                  com::Variant("a comment")});
    }
    QRadioButton& option(const char* name) {
        return formstest::child<QRadioButton>(m_window->recipePanel(), name);
    }
    void clickRun() {
        formstest::child<QPushButton>(m_window->recipePanel(), "RunBtn").click();
        QApplication::processEvents();
    }
    std::size_t asked(const char* text) const {
        std::size_t n = 0;
        for (const auto& q : m_boxes->questions())
            n += q.text == text;
        return n;
    }
};

TEST_F(AppendShippedTest, AppendAddsToTheExperimentAndOverWriteAsksAgainAfterwards) {
    openWindow();
    chooseSpot();
    ASSERT_TRUE(option("OverWrite").isChecked()) << "Over Write is selected at start";
    ASSERT_FALSE(option("Append").isChecked());
    clickRun();
    EXPECT_EQ(documents(), std::vector<std::string>{"Run 1|1"});
    expectEndedCleanly();

    option("Append").click();
    EXPECT_EQ(button("Append").Text(), "True") << "the option's state is its model's";
    EXPECT_EQ(button("OverWrite").Text(), "False");
    clickRun();
    EXPECT_EQ(asked(DeleteQuestion), 0u) << "Append asks nothing";
    EXPECT_EQ(documents(), std::vector<std::string>{"Run 1|2"})
        << "the second spectrum is added to the first run's document";
    expectEndedCleanly();
    EXPECT_TRUE(option("OverWrite").isChecked()) << "the run's end selects Over Write again";
    EXPECT_FALSE(option("Append").isChecked());

    m_boxes->push(ui::Answer::No);
    clickRun();
    EXPECT_EQ(asked(DeleteQuestion), 1u);
    EXPECT_EQ(documents(), std::vector<std::string>{"Run 1|2"}) << "No deletes nothing";
}

} // namespace
} // namespace shippedcapture
