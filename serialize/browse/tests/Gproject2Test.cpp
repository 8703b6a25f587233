// The keyed project pane: the tree's current node and keys handed to the host and taken back.
#include "serialize/browse/Gproject2.h"

#include "BrowseFixture.h"
#include "serialize/browse/NodeMapperKey.h"

#include <QPushButton>

namespace {

using namespace browsetest;

class Gproject2Test : public ControlFixture<Gproject2, _Gproject2, __Gproject2> {
protected:
    forms::TreeView& treeView() const { return control->tree().treeView(); }
    // A missing key reads as "nothing", so the test fails on a plain text mismatch and does not
    // call through a null pointer.
    static std::string idOf(const com::Variant& key) {
        return key.pdispVal ? com::getProperty(key.pdispVal, "ID").toString() : "nothing";
    }
    // An argument passed by reference, as the host passes every argument.
    static VARIANT byRef(IDispatch** object) {
        // The variant holds only the address of the caller's pointer and takes no reference, so
        // that pointer must outlive the call.
        VARIANT v{};
        v.vt = VT_BYREF | VT_DISPATCH;
        v.ppdispVal = object;
        return v;
    }
    bool loadEnabled() const { return widget().findChild<QPushButton*>("ReplaceBtn")->isEnabled(); }
};

TEST_F(Gproject2Test, TheCurrentNodesKeySelectsTheFirstNodeWhenNoneIs) {
    open(writeSample("Sample.mdb"), "SetCurrentDatabase");
    // Nothing is selected after opening, so asking for the current key first selects the first
    // node. The answer is level 0, the project, and its name.
    EXPECT_EQ(idOf(com::callMethod(disp(), "GetKeyForTreeCurrentNode")), "0:Polymer");
    const com::Variant current = com::getProperty(disp(), "TreeCurrentNode");
    // Interface pointers to one object may differ, so both sides are reduced to their identity
    // before they are compared.
    EXPECT_EQ(com::identity(current.pdispVal), com::identity(treeView().firstNode().get()));
    EXPECT_FALSE(loadEnabled()) << "selecting from code raises nothing";
}

TEST_F(Gproject2Test, KeysGoToTheHostAndBackToTheTree) {
    open(writeSample("Sample.mdb"), "SetCurrentDatabase");
    IDispatch* fit = nodeAt(treeView(), under(steelRun1, "Fit A")).get();
    const com::Variant key =
        com::callMethod(disp(), "GetKeyForTreeNode", std::vector<com::Variant>{byRef(&fit)});
    // Level 3 is an analysis and 2 is its id.
    EXPECT_EQ(idOf(key), "3:2");

    // The refill replaces the nodes, yet the old key still finds Fit A, since it names the item by
    // level and text and not by node.
    com::callMethod(disp(), "Refresh");
    IDispatch* k = key.pdispVal;
    com::callMethod(disp(), "SelectTreeNodeFromKey", std::vector<com::Variant>{byRef(&k)});
    EXPECT_EQ(textOf(treeView().selectedNode().get()), "Fit A");
    EXPECT_TRUE(loadEnabled()) << "the tree's click event reached the pane";

    // A key built by hand works as well as one the tree gave out. detach passes the reference to
    // this raw pointer, hence the Release below.
    IDispatch* label = TNodeMapperKey::make(BL_Project, "Wafer").detach();
    com::callMethod(disp(), "SelectTreeNodeFromKey", std::vector<com::Variant>{byRef(&label)});
    label->Release();
    EXPECT_EQ(textOf(treeView().selectedNode().get()), "Project:Wafer");
    EXPECT_FALSE(loadEnabled());
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(Gproject2Test, AnEmptyTreesFailureReachesTheHost) {
    // No database was opened, so there is no first node to fall back on, and the error passes
    // through the pane to the caller.
    EXPECT_EQ(errorOf([&] { com::callMethod(disp(), "GetKeyForTreeCurrentNode"); }),
              forms::errIndexOutOfBounds);
}

} // namespace
