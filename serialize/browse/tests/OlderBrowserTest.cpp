// How the first browser and pane (PrjBrowse, Gproject) differ from the second ones: fewer
// members, no node keys, raw sets without their document's analyses, and a Refresh that always
// reselects.
#include "BrowseFixture.h"
#include "serialize/browse/Gproject.h"
#include "serialize/browse/Gproject2.h"
#include "serialize/browse/PrjBrowse.h"
#include "serialize/browse/PrjBrowse2.h"

namespace {

using namespace browsetest;

// The name is looked up in the interface's static description, so no control has to be created to
// ask whether it has the member.
bool has(const com::InterfaceInfo& info, const char* member) {
    return com::findDispId(info, com::toUtf16(member)) != DISPID_UNKNOWN;
}

TEST(OlderBrowserMembersTest, TheFirstControlsLackTheKeyMembers) {
    struct Case {
        const char* member;
        bool inPrjBrowse2;
        bool inPrjBrowse;
        bool inGproject2;
        bool inGproject;
    };
    // The flags stand in the order PrjBrowse2, PrjBrowse, Gproject2, Gproject. Key and node
    // members are true only for a second control: five on the browser and four under other names
    // on the pane. SelectLoadDatasetUnit and Refresh are the two members that all four controls
    // share.
    const Case cases[] = {
        {"GetKeyForNode", true, false, false, false},
        {"SelectNodeFromKey", true, false, false, false},
        {"GetNeighborKeyForNode", true, false, false, false},
        {"CurrentNode", true, false, false, false},
        {"GetObjectFromNode", true, false, false, false},
        {"GetVezoWorkspace", true, true, false, false},
        {"SelectLoadDatasetUnit", true, true, true, true},
        {"CurrentDatabase", true, true, false, false},
        {"ShowIndividualSpectra", true, true, false, false},
        {"MdbSelection", true, true, false, false},
        {"FillList", true, true, false, false},
        {"Refresh", true, true, true, true},
        {"SetCurrentView", false, false, true, true},
        {"SetCurrentDatabase", false, false, true, true},
        {"NZ", false, false, true, true},
        {"DispPath", false, false, true, true},
        {"TreeCurrentNode", false, false, true, false},
        {"GetKeyForTreeNode", false, false, true, false},
        {"GetKeyForTreeCurrentNode", false, false, true, false},
        {"SelectTreeNodeFromKey", false, false, true, false},
    };
    for (const auto& c : cases) {
        // The member's name is printed on a mismatch, since the four checks look alike for every
        // row. A member added to or dropped from one of these interfaces needs its row changed
        // here.
        EXPECT_EQ(has(_PrjBrowse2::info(), c.member), c.inPrjBrowse2) << c.member;
        EXPECT_EQ(has(_PrjBrowse::info(), c.member), c.inPrjBrowse) << c.member;
        EXPECT_EQ(has(_Gproject2::info(), c.member), c.inGproject2) << c.member;
        EXPECT_EQ(has(_Gproject::info(), c.member), c.inGproject) << c.member;
    }
}

class PrjBrowseTest : public BrowserFixture<PrjBrowse, _PrjBrowse, __PrjBrowse> {};

TEST_F(PrjBrowseTest, RefreshReselectsEvenWithoutReposition) {
    openSample();
    tree().select(node(under(steelRun1, "Fit A")).get());
    // False asks for no reposition, yet Fit A is selected again, just as it is with True. The
    // selection is restored silently, so the host gets no event.
    com::callMethod(disp(), "Refresh", std::vector<com::Variant>{com::Variant(false)});
    EXPECT_EQ(selected(), "Fit A");
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(PrjBrowseTest, ARawSetKeepsTheIndexsEmptyAnalyses) {
    openSample();
    rules().ClickNode(node(under(steelRun1, "Raw MRS")).get());
    ASSERT_EQ(recorder.objects.size(), 1u);
    // Run 1 has the analyses Fit A and Depth, but the raw set sent with the event lists no
    // children. Code that wants the analyses of a document cannot get them from this browser's raw
    // sets.
    const com::Variant children = com::getProperty(recorder.objects[0].pdispVal, "Children");
    EXPECT_EQ(com::getProperty(children.pdispVal, "Count").toLong(), 0);
}

TEST_F(PrjBrowseTest, NoNodeHasAKey) {
    openSample();
    // keyedTree would show a key beside each node that has one, so equality with the stripped
    // sample proves that there are none.
    EXPECT_EQ(keyedTree(), withoutKeys(sampleTree));
    // This browser has no map between keys and nodes at all, so callers of nodeMapper have to
    // allow for null.
    EXPECT_EQ(rules().nodeMapper(), nullptr);
}

} // namespace
