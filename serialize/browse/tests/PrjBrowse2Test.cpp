// The keyed project browser tree: the key of every node of a scanned database, selection by
// key, the neighbour key after a deletion, the raw sets' copies of their document's analyses,
// refresh without reposition and the current node.
#include "serialize/browse/PrjBrowse2.h"

#include "BrowseFixture.h"
#include "serialize/browse/NodeMapperKey.h"

namespace {

using namespace browsetest;

// Calls go through the dispatch interface by member name, and results are compared as text. A key
// reads as level, colon, id: BL_Analysis with "2" shows as "3:2", and BL_Project with "STEEL"
// finds "0:Steel".
class PrjBrowse2Test : public BrowserFixture<PrjBrowse2, _PrjBrowse2, __PrjBrowse2> {
protected:
    static com::Variant key(KBrowseLevel level, const std::string& text) {
        return com::Variant(TNodeMapperKey::make(level, text).get());
    }
    void selectFromKey(const com::Variant& k) {
        com::callMethod(disp(), "SelectNodeFromKey", std::vector<com::Variant>{k});
    }
    std::string neighbourOf(INode* n) {
        // A null object in the result means that there is no neighbour key; the word "nothing"
        // stands for it so that the tests can compare strings.
        const com::Variant found = com::callMethod(disp(), "GetNeighborKeyForNode",
                                                   std::vector<com::Variant>{com::Variant(n)});
        return found.pdispVal ? com::getProperty(found.pdispVal, "ID").toString() : "nothing";
    }
};

TEST_F(PrjBrowse2Test, TheTreeShowsEveryItemWithItsCaptionAndKey) {
    openSample();
    EXPECT_EQ(keyedTree(), sampleTree);
    EXPECT_EQ(com::getProperty(disp(), "CurrentDatabase").toString(), sample);
    // Neither opening the database nor reading the tree may count as a click.
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(PrjBrowse2Test, ARawSetListsTheAnalysesOfItsDocument) {
    openSample();
    for (const char* set : {"Raw MRS", "Raw DP"}) {
        const com::Variant unit = objectOf(node(under(steelRun1, set)).get());
        const com::Variant children = com::getProperty(unit.pdispVal, "Children");
        ASSERT_EQ(com::getProperty(children.pdispVal, "Count").toLong(), 2) << set;
        // Item counts from 1, so 2 is the last of the two analyses; the count is asserted first
        // because this call needs a second element.
        const com::Variant second = com::getProperty(
            children.pdispVal, "Item", std::vector<com::Variant>{com::Variant(LONG(2))});
        EXPECT_EQ(com::getProperty(second.pdispVal, "DocName").toString(), "Depth");
    }
}

// Five selections leave three events. Repeating analysis 2 adds none, and the unknown analysis 99
// falls back to the first root, Polymer. Level 7 matches nothing either, but its fallback is
// already selected, so it stays silent.
TEST_F(PrjBrowse2Test, SelectNodeFromKeyRaisesTheEventUnlessTheNodeWasSelected) {
    openSample();
    selectFromKey(key(BL_Analysis, "2"));
    EXPECT_EQ(selected(), "Fit A 3:2");
    selectFromKey(key(BL_Analysis, "2"));
    selectFromKey(key(BL_Project, "STEEL"));
    EXPECT_EQ(selected(), "Project:Steel 0:Steel");
    selectFromKey(key(BL_Analysis, "99"));
    EXPECT_EQ(selected(), "Project:Polymer 0:Polymer");
    selectFromKey(key(KBrowseLevel(7), "1"));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"DredNodeClicked [Fit A] #2",
                                                         "LabelNodeClicked [Project:Steel]",
                                                         "LabelNodeClicked [Project:Polymer]"}));
}

// Only one sibling is considered: the previous one, or the next when there is no previous. If it
// has no key, the parent answers, so Fit A gives its experiment "1:2" although the analysis Depth
// follows it.
TEST_F(PrjBrowse2Test, TheNeighbourKeyIsTheSiblingsOrElseTheParents) {
    openSample();
    struct Case {
        Path path;
        const char* neighbour;
    };
    const Case cases[] = {
        {{"Project:Polymer", "Experiment: Survey", "Peak fit"}, "2:1"}, // its raw set
        {under(steelRun1, "Fit A"), "1:2"},   // the second raw set has no key
        {under(steelRun1, "Depth"), "3:2"},   // the previous sibling
        {under(steelRun1, "Raw MRS"), "1:2"}, // no previous, a next without a key
        {{"Project:Polymer"}, "0:Steel"},
        {{"Project:Wafer"}, "0:Steel"},
        {{"Project:Wafer", "Experiment: Line scan"}, "0:Wafer"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(neighbourOf(node(c.path).get()), c.neighbour) << c.path.back();
}

TEST_F(PrjBrowse2Test, TheOnlyRootNodeHasNoNeighbour) {
    rawDocument("Alone", "E");
    open(path());
    EXPECT_EQ(neighbourOf(node({"Project:Alone"}).get()), "nothing");
}

TEST_F(PrjBrowse2Test, AfterADeletionTheNeighbourKeySelectsTheItemNextToIt) {
    const int32_t raw = rawDocument("P", "E");
    rawSpectrum(raw);
    const int32_t first = analysis(raw, "First");
    const int32_t second = analysis(raw, "Second");
    open(path());
    // The key has to be fetched while the node still exists. It stays usable after the deletion
    // and the refresh because it names an item by level and id.
    const com::Variant neighbour =
        com::callMethod(disp(), "GetNeighborKeyForNode",
                        std::vector<com::Variant>{
                            com::Variant(node({"Project:P", "Experiment: E", "Second"}).get())});
    change([&] { db->Execute("DELETE FROM tblDoc WHERE DocID = " + std::to_string(second)); });
    com::callMethod(disp(), "Refresh");
    selectFromKey(neighbour);
    EXPECT_EQ(selected(), "First 3:" + std::to_string(first));
    // One event in total: the refresh must not add a click to the one for First.
    EXPECT_EQ(recorder.events.size(), 1u);
}

TEST_F(PrjBrowse2Test, WithoutIndividualSpectraNoSpectrumHasAKey) {
    openSample();
    com::putProperty(disp(), "ShowIndividualSpectra", com::Variant(false));
    std::vector<std::string> expected;
    // Spectrum captions are recognised by " pts)"; the other lines must keep their caption, key
    // and order.
    for (const auto& line : sampleTree)
        if (line.find(" pts)") == std::string::npos)
            expected.push_back(line);
    EXPECT_EQ(keyedTree(), expected);
}

TEST_F(PrjBrowse2Test, RefreshWithoutRepositionSelectsNothing) {
    openSample();
    tree().select(node(under(steelRun1, "Fit A")).get());
    // The False argument turns repositioning off, so Fit A loses the selection although it is
    // still in the tree.
    com::callMethod(disp(), "Refresh", std::vector<com::Variant>{com::Variant(false)});
    EXPECT_EQ(selected(), "none");
    EXPECT_EQ(keyedTree(), sampleTree);
}

TEST_F(PrjBrowse2Test, CurrentNodeSelectsTheFirstNodeAndFailsOnAnEmptyTree) {
    // Both failing calls must come before open(), while the tree has no first node to fall back
    // on.
    EXPECT_EQ(errorOf([&] { com::getProperty(disp(), "CurrentNode"); }),
              forms::errIndexOutOfBounds);
    EXPECT_EQ(errorOf([&] { selectFromKey(key(BL_Project, "P")); }), forms::errIndexOutOfBounds);
    rawDocument("P", "E");
    open(path());
    const com::Variant current = com::getProperty(disp(), "CurrentNode");
    // COM promises equal pointers only for an object's identity, so the two interface pointers are
    // not compared directly.
    EXPECT_EQ(com::identity(current.pdispVal), com::identity(tree().firstNode().get()));
    EXPECT_EQ(selected(), "Project:P 0:P");
    EXPECT_TRUE(com::getProperty(disp(), "MdbSelection").pdispVal == nullptr);
    EXPECT_EQ(objectOf(tree().firstNode().get()).pdispVal, nullptr);
}

} // namespace
