/*
 * Checks the tree control both through its C++ members and through the interfaces that a program
 * calls by name. Nodes are added with a relationship to another node and then read back by
 * position, key or neighbour; since two pointers may stand for one node, com::identity is what
 * gets compared. The fixture owns one tree and records its events through a sink, but only after a
 * test has called listen(). Mouse and key tests send input to the shown widget and compare the
 * recorded clicks and moves.
 */
#include "platform/forms/TreeView.h"

#include "platform/com/Bstr.h"
#include "platform/com/EventSink.h"
#include "platform/forms/tests/TestApplication.h"
#include "platform/ui/ScriptedMessageService.h"
#include "platform/vb/Error.h"

#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using forms::tvwChild;
using forms::tvwFirst;
using forms::tvwLast;
using forms::tvwNext;
using forms::tvwPrevious;

std::string textOf(INode* node) {
    BSTR text = nullptr;
    com::check(node->get_Text(&text));
    // attach takes over the string that get_Text returned, so it is freed after the copy into a
    // std::string.
    return com::Bstr::attach(text).str();
}

// The texts of a level, following Child and Next as the browsers walk it.
std::vector<std::string> childTexts(INode* parent) {
    std::vector<std::string> texts;
    com::ComPtr<INode> node;
    com::check(parent->get_Child(node.put()));
    // The last sibling answers Next with a null node, which ends the walk; a parent without
    // children gives an empty list in the same way.
    while (node) {
        texts.push_back(textOf(node.get()));
        com::ComPtr<INode> next;
        com::check(node->get_Next(next.put()));
        node = next;
    }
    return texts;
}

// Gives 0 for success and otherwise the control's own error number behind the HRESULT, so that a
// test can compare with constants such as errControlDeleted.
int32_t errorNumberOf(HRESULT hr) {
    if (SUCCEEDED(hr))
        return 0;
    return com::numberFromHresult(hr);
}

class TreeViewTest : public formstest::WithApplication, public ::testing::Test {
protected:
    TreeViewTest() { tree->Widget()->resize(300, 400); }

    // Records the events of the tree, each with the text of its node.
    void listen() {
        m_sink->on("NodeClick", [this](com::EventArgs& args) {
            // The event passes its node as a plain IDispatch, so INode has to be asked for before
            // the text can be read.
            auto node = com::ComPtr<IDispatch>(args[0].pdispVal).query<INode>();
            clicks.push_back(textOf(node.get()));
        });
        m_sink->on("MouseMove", [this](com::EventArgs& args) {
            // Arguments 0 and 1 are the button and the shift state; the place follows as 2 and 3,
            // in twips.
            moves.push_back({args[2].toFloat(), args[3].toFloat()});
        });
        m_connection = m_sink->advise(tree->unknown());
    }

    // The rectangle is in coordinates of the viewport, which is why the tests send their clicks to
    // viewport() and not to the tree itself.
    QRect rectOf(INode* node) const {
        return tree->treeWidget().visualItemRect(tree->itemOf(node));
    }

    // Declared before the sink and the connection, so it is destroyed after them and the
    // connection ends while the fixture still holds the tree.
    com::ComPtr<forms::ControlObject<forms::TreeView>> tree = forms::TreeView::create();
    std::vector<std::string> clicks;
    std::vector<std::pair<float, float>> moves;

private:
    com::ComPtr<com::EventSink> m_sink = com::EventSink::create(DTreeViewEvents::info());
    com::Connection m_connection;
};

TEST_F(TreeViewTest, NodesKeepTheOrderTheirRelationshipGives) {
    const auto root = tree->add(nullptr, tvwLast, "", "root");
    const auto middle = tree->add(root.get(), tvwChild, "", "middle");
    tree->add(middle.get(), tvwNext, "", "after middle");
    tree->add(middle.get(), tvwPrevious, "", "before middle");
    tree->add(middle.get(), tvwFirst, "", "first");
    tree->add(middle.get(), tvwLast, "", "last");
    tree->add(root.get(), tvwChild, "", "appended");
    // The first four relationships place a node among the siblings of middle: directly after it,
    // directly before it, at the front and at the end. tvwChild on root then appends behind
    // "last".
    const std::vector<std::string> expected{"first",        "before middle", "middle",
                                            "after middle", "last",          "appended"};
    EXPECT_EQ(childTexts(root.get()), expected);

    tree->add(nullptr, tvwFirst, "", "second root"); // no relative: appended at the root
    EXPECT_EQ(textOf(tree->item(1).get()), "root");
    // Eight nodes have been added by now, and the position counts them in that order wherever they
    // stand in the tree.
    EXPECT_EQ(textOf(tree->item(8).get()), "second root");
    SHORT index = 0;
    com::check(middle->get_Index(&index));
    // middle is the third child on the screen, but it was the second node added.
    EXPECT_EQ(index, 2); // the order added
    SHORT children = 0;
    com::check(root->get_Children(&children));
    EXPECT_EQ(children, 6);
    com::ComPtr<INode> parent;
    com::check(middle->get_Parent(parent.put()));
    EXPECT_EQ(com::identity(parent.get()), com::identity(root.get()));
    com::check(root->get_Parent(parent.put()));
    // The pointer still held root from the call before, so the getter has to clear it for a node
    // at the top level.
    EXPECT_FALSE(parent);
    BSTR path = nullptr;
    com::check(middle->get_FullPath(&path));
    EXPECT_EQ(com::Bstr::attach(path).str(), "root\\middle");
}

TEST_F(TreeViewTest, NodeIsOneObjectWithItsTagWhileItIsInTheTree) {
    const auto root = tree->add(nullptr, tvwLast, "", "root");
    const auto child = tree->add(root.get(), tvwChild, "", "child");
    com::check(child->put_Tag(com::Variant(LONG(7))));
    com::ComPtr<INode> again;
    com::check(root->get_Child(again.put()));
    EXPECT_EQ(com::identity(again.get()), com::identity(child.get()));
    com::Variant tag;
    com::check(again->get_Tag(tag.out()));
    EXPECT_EQ(tag.toLong(), 7);
    com::check(root->get_Tag(tag.out()));
    // root never had a tag, so the 7 left in the variant by the call before must be replaced by an
    // empty value.
    EXPECT_TRUE(tag.isEmpty());

    tree->clear();
    EXPECT_EQ(tree->count(), 0u);
    BSTR text = nullptr;
    // The test's own reference keeps the object alive after clear(), so the call is valid and
    // reports the deletion as an error.
    EXPECT_EQ(errorNumberOf(child->get_Text(&text)), forms::errControlDeleted);
}

TEST_F(TreeViewTest, KeysAreUniqueAndFindTheirNodes) {
    const auto a = tree->add(nullptr, tvwLast, "Alpha", "a");
    EXPECT_EQ(com::identity(tree->item("ALPHA").get()), com::identity(a.get()));
    struct Case {
        const char* key;
        int32_t number;
    };
    // "alpha" collides with the existing "Alpha" because keys ignore case; "beta" is free, and 0
    // stands for no error.
    const Case cases[] = {{"alpha", forms::errKeyNotUnique}, {"beta", 0}};
    for (const auto& c : cases) {
        int32_t number = 0;
        try {
            tree->add(a.get(), tvwChild, c.key, "child");
        } catch (const vb::Error& e) {
            number = e.number();
        }
        EXPECT_EQ(number, c.number) << c.key;
    }
    EXPECT_THROW(tree->item("gamma"), vb::Error);
    // Only two nodes exist, "a" and the child with the key "beta", so 3 is the first position out
    // of range. It also shows that the refused add left no node behind.
    EXPECT_THROW(tree->item(3), vb::Error);
}

TEST_F(TreeViewTest, RemovingANodeTakesItsChildrenAndRenumbers) {
    const auto a = tree->add(nullptr, tvwLast, "a", "a");
    const auto child = tree->add(a.get(), tvwChild, "child", "child");
    const auto b = tree->add(nullptr, tvwLast, "", "b");
    tree->remove(a.get());
    EXPECT_EQ(tree->count(), 1u);
    SHORT index = 0;
    com::check(b->get_Index(&index));
    // b was the third node added; with a and its child gone it moves up to 1.
    EXPECT_EQ(index, 1);
    EXPECT_EQ(errorNumberOf(child->get_Index(&index)), forms::errControlDeleted);
    // This add would throw errKeyNotUnique if the removed child still held its key.
    tree->add(nullptr, tvwLast, "child", "a key free again");
}

TEST_F(TreeViewTest, NodesAreAddedAndReadLateBoundByName) {
    const com::ComPtr<IDispatch> nodes = com::getProperty(tree->dispatch(), "Nodes").pdispVal;
    // Arguments are in the order relative, relationship, key, text. One that the caller leaves out
    // is passed as an error variant with DISP_E_PARAMNOTFOUND, as late-bound callers do for
    // optional arguments.
    const com::Variant addRoot[] = {com::Variant::error(DISP_E_PARAMNOTFOUND),
                                    com::Variant::error(DISP_E_PARAMNOTFOUND), com::Variant("p"),
                                    com::Variant("Project:Steel")};
    const com::Variant root = com::callMethod(nodes.get(), "Add", addRoot);
    const com::Variant addChild[] = {root, com::Variant(LONG(tvwChild)),
                                     com::Variant::error(DISP_E_PARAMNOTFOUND),
                                     com::Variant("Experiment: 1")};
    com::callMethod(nodes.get(), "Add", addChild);
    EXPECT_EQ(com::getProperty(nodes.get(), "Count").toLong(), 2);
    const com::Variant first[] = {com::Variant(LONG(1))};
    const com::Variant node = com::getProperty(nodes.get(), "Item", first);
    EXPECT_EQ(com::getProperty(node.pdispVal, "Text").toString(), "Project:Steel");
    const com::Variant child = com::getProperty(node.pdispVal, "Child");
    EXPECT_EQ(com::getProperty(child.pdispVal, "Text").toString(), "Experiment: 1");
    // The node was added with the key "p". Item takes a number as a position and a string as a
    // key.
    const com::Variant byKey[] = {com::Variant("P")};
    EXPECT_EQ(com::identity(com::getProperty(nodes.get(), "Item", byKey).pdispVal),
              com::identity(node.pdispVal));
}

TEST_F(TreeViewTest, SelectionFromCodeRaisesNoEvent) {
    listen();
    const auto a = tree->add(nullptr, tvwLast, "", "a");
    const auto b = tree->add(nullptr, tvwLast, "", "b");
    EXPECT_FALSE(tree->selectedNode());
    // Both ways of selecting from code are used, put_Selected on the node and putref_SelectedItem
    // on the tree; the second must also deselect b.
    com::check(b->put_Selected(VARIANT_TRUE));
    EXPECT_EQ(com::identity(tree->selectedNode().get()), com::identity(b.get()));
    com::check(tree->putref_SelectedItem(a.get()));
    VARIANT_BOOL selected = VARIANT_FALSE;
    com::check(a->get_Selected(&selected));
    EXPECT_EQ(selected, VARIANT_TRUE);
    com::check(b->get_Selected(&selected));
    EXPECT_EQ(selected, VARIANT_FALSE);
    EXPECT_TRUE(clicks.empty());
}

TEST_F(TreeViewTest, UserClickAndKeysRaiseNodeClick) {
    listen();
    const auto a = tree->add(nullptr, tvwLast, "", "a");
    const auto b = tree->add(nullptr, tvwLast, "", "b");
    tree->treeWidget().show();
    QTest::mouseClick(tree->treeWidget().viewport(), Qt::LeftButton, {}, rectOf(b.get()).center());
    // The press both hits the node and changes the selection, yet it must be told only once.
    EXPECT_EQ(clicks, std::vector<std::string>{"b"});
    EXPECT_EQ(com::identity(tree->selectedNode().get()), com::identity(b.get()));
    QTest::keyClick(&tree->treeWidget(), Qt::Key_Up);
    EXPECT_EQ(clicks, (std::vector<std::string>{"b", "a"}));
    QTest::mouseClick(tree->treeWidget().viewport(), Qt::LeftButton, {}, rectOf(a.get()).center());
    // The selection does not change this time, so the event has to come from the press itself.
    EXPECT_EQ(clicks, (std::vector<std::string>{"b", "a", "a"})); // a click on the selected one
}

TEST_F(TreeViewTest, MouseMoveTellsThePlaceInTwips) {
    listen();
    tree->treeWidget().show();
    QTest::mouseMove(tree->treeWidget().viewport(), QPoint(10, 20));
    ASSERT_FALSE(moves.empty());
    // The event counts from the corner of the tree, while the mouse position is given in the
    // viewport, so any offset between the two is added before the 15 twips a pixel are applied.
    const QPoint inTree = tree->treeWidget().viewport()->mapTo(&tree->treeWidget(), QPoint(10, 20));
    EXPECT_FLOAT_EQ(moves.back().first, float(inTree.x() * 15));
    EXPECT_FLOAT_EQ(moves.back().second, float(inTree.y() * 15));
}

TEST_F(TreeViewTest, EnsureVisibleExpandsTheWayToTheNode) {
    const auto a = tree->add(nullptr, tvwLast, "", "a");
    const auto b = tree->add(a.get(), tvwChild, "", "b");
    const auto c = tree->add(b.get(), tvwChild, "", "c");
    // Starts as the opposite of the expected answer, so a getter that wrote nothing would be
    // noticed.
    VARIANT_BOOL expanded = VARIANT_TRUE;
    com::check(a->get_Expanded(&expanded));
    EXPECT_EQ(expanded, VARIANT_FALSE);
    VARIANT_BOOL visible = VARIANT_FALSE;
    // c lies two levels below a, so both a and b have to be expanded for it to show.
    com::check(c->EnsureVisible(&visible));
    com::check(a->get_Expanded(&expanded));
    EXPECT_EQ(expanded, VARIANT_TRUE);
    com::check(b->get_Expanded(&expanded));
    EXPECT_EQ(expanded, VARIANT_TRUE);
}

TEST_F(TreeViewTest, FailingHandlerIsReportedAndTheTreeGoesOn) {
    const auto boxes = std::make_shared<ui::ScriptedMessageService>();
    const ui::ScopedService scope(boxes);
    auto sink = com::EventSink::create(DTreeViewEvents::info());
    sink->on("NodeClick", [](com::EventArgs&) { throw vb::Error(6666, "Invalid index"); });
    const com::Connection connection = sink->advise(tree->unknown());
    const auto a = tree->add(nullptr, tvwLast, "", "a");
    tree->treeWidget().show();
    QTest::mouseClick(tree->treeWidget().viewport(), Qt::LeftButton, {}, rectOf(a.get()).center());
    // The box is there as soon as mouseClick returns, without another turn of the event loop, and
    // the error did not escape into the test.
    ASSERT_EQ(boxes->questions().size(), 1u);
    EXPECT_EQ(boxes->questions()[0].text, "Run-time error '6666':\n\nInvalid index");
}

TEST_F(TreeViewTest, NodesOfAGoneTreeAreDeleted) {
    const auto a = tree->add(nullptr, tvwLast, "", "a");
    com::ComPtr<INodes> nodes;
    com::check(tree->get_Nodes(nodes.put()));
    const QPointer<QWidget> widget = tree->Widget();
    // A collection handed out earlier holds a reference to its tree, so giving up the fixture's
    // own reference does not end it.
    tree = nullptr; // the collection keeps the unsited tree
    SHORT count = 0;
    com::check(nodes->get_Count(&count));
    EXPECT_EQ(count, 1);
    nodes = nullptr; // now the tree and its widget go
    // The node still held in a does not keep the tree alive; it only remains valid as an object
    // and reports errControlDeleted.
    EXPECT_TRUE(widget.isNull());
    BSTR text = nullptr;
    EXPECT_EQ(errorNumberOf(a->get_Text(&text)), forms::errControlDeleted);
}

} // namespace
