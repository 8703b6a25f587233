// The node keys of the project browser: the key's text form, the map between keys and nodes of
// one fill, the numbered object store and the change record, through their interfaces.
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/vb/Error.h"
#include "serialize/browse/NodeMapper.h"
#include "serialize/browse/NodeMapperKey.h"
#include "serialize/browse/ObjRefStorage.h"
#include "serialize/browse/PrjBrowseChangeNotification.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

using KeyPtr = com::ComPtr<_TNodeMapperKey>;
using NodePtr = com::ComPtr<IDispatch>;

// Any automation object serves as a node: the map keeps it by identity.
NodePtr node() {
    // Each call creates a new object, so a second node() is a node the map or store has not seen.
    return NodePtr(com::ComObject<TPrjBrowseChangeNotification>::create().get());
}

// The cast lets the tests build keys for level numbers outside the enumeration, such as 6 and -1.
KeyPtr key(int32_t level, const std::string& text) {
    return TNodeMapperKey::make(KBrowseLevel(level), text);
}

IDispatch* dispatchOf(const KeyPtr& k) {
    return k.get();
}

// A number of 0 means that the call did not fail.
struct Failure {
    int32_t number = 0;
    std::string source;
    std::string description;
};
Failure failureOf(const std::function<void()>& call) {
    // Only com::Error is turned into a Failure. A call that returns normally gives number 0 and so
    // fails a comparison with an expected error; an exception of another type escapes and fails
    // the test.
    try {
        call();
    } catch (const com::Error& e) {
        com::takeErrorInfo();
        return {e.number(), e.source(), e.what()};
    }
    return {};
}

TEST(NodeMapperKeyTest, NewKeyIsAProjectKeyWithEmptyText) {
    const auto made = com::ComObject<TNodeMapperKey>::create();
    EXPECT_EQ(com::getProperty(made.get(), "BrowseLevel").toLong(), BL_Project);
    EXPECT_EQ(com::getProperty(made.get(), "key").toString(), "");
    // A fresh key is already usable: its ID is level 0, the colon and no text.
    EXPECT_EQ(com::getProperty(made.get(), "ID").toString(), "0:");
}

TEST(NodeMapperKeyTest, IdIsTheLevelAColonAndTheKeyText) {
    struct Case {
        LONG level;
        const char* text;
        const char* id;
    };
    // The key does not check its level, so 6 and -1 are kept and printed like the others. Text is
    // not escaped either: "a:b" on level 1 gives "1:a:b", where the first colon is the one that
    // ends the level.
    const Case cases[] = {{4, "1234", "4:1234"}, {3, "42", "3:42"}, {0, "Steel", "0:Steel"},
                          {6, "x", "6:x"},       {-1, "", "-1:"},   {1, "a:b", "1:a:b"}};
    for (const auto& c : cases) {
        const auto made = com::ComObject<TNodeMapperKey>::create();
        com::putProperty(made.get(), "BrowseLevel", com::Variant(c.level));
        com::putProperty(made.get(), "key", com::Variant(c.text));
        EXPECT_EQ(com::getProperty(made.get(), "ID").toString(), c.id);
        EXPECT_EQ(com::getProperty(made.get(), "BrowseLevel").toLong(), c.level);
    }
}

class NodeMapperTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for every test, so each one starts with an empty map.
    com::ComPtr<com::ComObject<TNodeMapper>> mapper = com::ComObject<TNodeMapper>::create();
};

TEST_F(NodeMapperTest, LevelsOutsideTheSixAreNeitherStoredNorFound) {
    // The valid levels are 0 to 5, and these two lie just outside at either end. Add ignores them
    // without an error, and both lookups then answer null.
    for (const int32_t level : {6, -1}) {
        const auto k = key(level, "7");
        const auto n = node();
        EXPECT_NO_THROW(mapper->Add(k.get(), n.get()));
        EXPECT_EQ(mapper->Fetch(k.get()), nullptr);
        EXPECT_EQ(mapper->KeyFromNode(n.get()), nullptr);
    }
}

TEST_F(NodeMapperTest, FetchIgnoresLetterCaseWithinOneLevel) {
    const auto steel = node();
    const auto experiment = node();
    // The same word is added on two levels. Each level has its own set of texts, so the entries do
    // not collide and each Fetch returns the node of its own level.
    mapper->Add(key(BL_Project, "Steel").get(), steel.get());
    mapper->Add(key(BL_Experiment, "steel").get(), experiment.get());
    EXPECT_EQ(mapper->Fetch(key(BL_Project, "STEEL").get()), steel);
    EXPECT_EQ(mapper->Fetch(key(BL_Experiment, "Steel").get()), experiment);
    // A text unknown on its level, like a null key, is answered with null and not with an error.
    EXPECT_EQ(mapper->Fetch(key(BL_Raw, "Steel").get()), nullptr);
    EXPECT_EQ(mapper->Fetch(nullptr), nullptr);
}

TEST_F(NodeMapperTest, KeyFromNodeHandsOutTheKeyObjectThatWasAdded) {
    const auto k = key(BL_Analysis, "42");
    const auto n = node();
    mapper->Add(k.get(), n.get());
    const auto found = mapper->KeyFromNode(n.get());
    ASSERT_EQ(found, k);
    // The map hands out the added object itself and no copy, so a change made through the result
    // is visible in the caller's key. Its ID turns from "3:42" into "3:43".
    com::putProperty(dispatchOf(found), "key", com::Variant("43"));
    EXPECT_EQ(com::getProperty(dispatchOf(k), "ID").toString(), "3:43");
    EXPECT_EQ(mapper->KeyFromNode(node().get()), nullptr);
    EXPECT_EQ(mapper->KeyFromNode(nullptr), nullptr);
}

TEST_F(NodeMapperTest, ATakenKeyTextOrNodeFailsAndKeepsTheForwardEntry) {
    const auto first = node();
    mapper->Add(key(BL_Project, "Steel").get(), first.get());
    // Texts are compared without regard to case, so "STEEL" is already taken by "Steel". The
    // failed Add leaves the first node in place.
    EXPECT_EQ(failureOf([&] { mapper->Add(key(BL_Project, "STEEL").get(), node().get()); }).number,
              vb::errKeyAlreadyAssociated);
    EXPECT_EQ(mapper->Fetch(key(BL_Project, "steel").get()), first);

    // Here the key is free but the node is not. The entry from key to node is made before the one
    // from node to key fails, so Fetch finds the node under "9" even after the error, while
    // KeyFromNode still answers with its first key.
    EXPECT_EQ(failureOf([&] { mapper->Add(key(BL_Raw, "9").get(), first.get()); }).number,
              vb::errKeyAlreadyAssociated);
    EXPECT_EQ(mapper->Fetch(key(BL_Raw, "9").get()), first);
    EXPECT_EQ(com::getProperty(dispatchOf(mapper->KeyFromNode(first.get())), "ID").toString(),
              "0:Steel");
}

TEST_F(NodeMapperTest, LateBoundCallsPassKeyAndNodeByReference) {
    const auto k = key(BL_RawSpectrum, "1234");
    const auto n = node();
    // The by-reference variants store the addresses of these two pointers, so they have to live
    // until Add has returned.
    IDispatch* kp = k.get();
    IDispatch* np = n.get();
    VARIANT byRefKey{};
    byRefKey.vt = VT_BYREF | VT_DISPATCH;
    byRefKey.ppdispVal = &kp;
    VARIANT byRefNode{};
    byRefNode.vt = VT_BYREF | VT_DISPATCH;
    byRefNode.ppdispVal = &np;
    const com::Variant args[] = {com::Variant(byRefKey), com::Variant(byRefNode)};
    com::callMethod(mapper.get(), "Add", args);
    // This lookup uses another key object, passed by value. It matches because level 4 and the
    // text "1234" are equal; the key's identity plays no part.
    const com::Variant fetched =
        com::callMethod(mapper.get(), "Fetch", {{com::Variant(dispatchOf(key(4, "1234")))}});
    EXPECT_EQ(fetched.pdispVal, n.get());
    const com::Variant back =
        com::callMethod(mapper.get(), "KeyFromNode", {{com::Variant(n.get())}});
    // Going back from the node gives the object that was added, not the equal key used for the
    // lookup.
    EXPECT_EQ(back.pdispVal, k.get());
}

TEST(ObjRefStorageTest, NumbersCountFromOneAndStartAgainAfterClear) {
    TObjRefStorage store;
    EXPECT_EQ(store.Add(node().get()), 1);
    EXPECT_EQ(store.Add(node().get()), 2);
    EXPECT_EQ(store.Count(), 2);
    store.Clear();
    EXPECT_EQ(store.Count(), 0);
    // After Clear the numbering begins at 1 again, so a number kept from before may name another
    // object or none.
    EXPECT_EQ(store.Add(node().get()), 1);
}

TEST(ObjRefStorageTest, FetchPastTheCountFailsWithInvalidIndex) {
    TObjRefStorage store;
    const auto first = node();
    const auto second = node();
    store.Add(first.get());
    store.Add(second.get());
    EXPECT_EQ(store.Fetch(2), second);
    // A number past the count has its own error, 6666 with the store's name as source. It is the
    // 'Invalid index' a browser shows when an old node is clicked after a failed fill.
    const Failure past = failureOf([&] { store.Fetch(3); });
    EXPECT_EQ(past.number, 6666);
    EXPECT_EQ(past.source, "ObjRefStorage");
    EXPECT_EQ(past.description, "Invalid index");
    // Zero lies below the first number and fails differently, with the ordinary subscript error.
    EXPECT_EQ(failureOf([&] { store.Fetch(0); }).number, vb::errSubscriptOutOfRange);
    EXPECT_EQ(store.Count(), 2);
}

TEST(ObjRefStorageTest, FetchIdFindsTheFirstEntryOfTheSameObject) {
    TObjRefStorage store;
    const auto twice = node();
    store.Add(node().get());
    store.Add(twice.get());
    store.Add(twice.get());
    // The object sits at 2 and 3, and the search returns the lower number. For an unknown object
    // the answer is 0, which cannot be mistaken for an entry because numbering starts at 1.
    EXPECT_EQ(store.FetchId(twice.get()), 2);
    EXPECT_EQ(store.FetchId(node().get()), 0);
}

TEST(PrjBrowseChangeNotificationTest, InitializeStoresACopyOfTheValues) {
    const auto record = com::ComObject<TPrjBrowseChangeNotification>::create();
    com::Variant name("Steel");
    const com::Variant args[] = {com::Variant(LONG(BL_Project)), com::Variant(true), name};
    EXPECT_TRUE(com::callMethod(record.get(), "Initialize", args).isEmpty());
    name = com::Variant("Other");
    EXPECT_EQ(com::getProperty(record.get(), "BrowseLevel").toLong(), BL_Project);
    EXPECT_TRUE(com::getProperty(record.get(), "IsDeletion").toBool());
    EXPECT_EQ(com::getProperty(record.get(), "identifier").toString(), "Steel");

    // A record can be initialized again, and all three values are replaced. The identifier keeps
    // the type it is given: text for a project before, now a long for an analysis.
    const com::Variant change[] = {com::Variant(LONG(BL_Analysis)), com::Variant(false),
                                   com::Variant(LONG(42))};
    com::callMethod(record.get(), "Initialize", change);
    EXPECT_EQ(com::getProperty(record.get(), "identifier").vt, VT_I4);
    EXPECT_FALSE(com::getProperty(record.get(), "IsDeletion").toBool());
}

} // namespace
