#include "platform/vb/Collection.h"

#include "platform/com/Dispatch.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

com::ComPtr<IDispatch> lateBound(const com::ComPtr<IVBCollection>& c) {
    return c.query<IDispatch>();
}

void add(IDispatch* c, const char* item, const char* key = nullptr) {
    std::vector<com::Variant> args{com::Variant(item)};
    if (key)
        args.emplace_back(key);
    com::callMethod(c, "Add", args);
}

std::string itemAt(IDispatch* c, const com::Variant& index) {
    const com::Variant args[] = {index};
    return vb::CStr(com::getProperty(c, "Item", args));
}

// The values in the order For Each gives them.
std::vector<std::string> enumerated(IDispatch* c) {
    const com::Variant unknown = com::getProperty(c, "_NewEnum");
    com::ComPtr<IEnumVARIANT> values;
    com::check(unknown.punkVal->QueryInterface(IEnumVARIANT::uuid, values.putVoid()));
    std::vector<std::string> out;
    com::Variant v;
    while (values->Next(1, v.out(), nullptr) == S_OK)
        out.push_back(vb::CStr(v));
    return out;
}

TEST(VbCollection, KeepsValuesInOrderByPositionAndKey) {
    const auto c = lateBound(vb::NewCollection());
    add(c.get(), "first", "One");
    add(c.get(), "second");
    add(c.get(), "third", "three");
    EXPECT_EQ(com::getProperty(c.get(), "Count").toLong(), 3);
    EXPECT_EQ(itemAt(c.get(), com::Variant(LONG(2))), "second");
    EXPECT_EQ(itemAt(c.get(), com::Variant("THREE")), "third");
    EXPECT_EQ(itemAt(c.get(), com::Variant(1.0)), "first");

    const com::Variant byKey[] = {com::Variant("one")};
    com::callMethod(c.get(), "Remove", byKey);
    EXPECT_EQ((std::vector<std::string>{"second", "third"}), enumerated(c.get()));
    const com::Variant byPosition[] = {com::Variant(LONG(2))};
    com::callMethod(c.get(), "Remove", byPosition);
    EXPECT_EQ((std::vector<std::string>{"second"}), enumerated(c.get()));
    add(c.get(), "again", "one"); // a removed key is free again
    EXPECT_EQ(itemAt(c.get(), com::Variant("One")), "again");
}

TEST(VbCollection, AddsBeforeOrAfterAnEntry) {
    const auto c = lateBound(vb::NewCollection());
    add(c.get(), "b", "kb");
    const com::Variant before[] = {com::Variant("a"), com::Variant::error(DISP_E_PARAMNOTFOUND),
                                   com::Variant(LONG(1))};
    com::callMethod(c.get(), "Add", before);
    const com::Variant after[] = {com::Variant("c"), com::Variant::error(DISP_E_PARAMNOTFOUND),
                                  com::Variant::error(DISP_E_PARAMNOTFOUND), com::Variant("KB")};
    com::callMethod(c.get(), "Add", after);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), enumerated(c.get()));
}

TEST(VbCollection, HoldsObjects) {
    const auto inner = lateBound(vb::NewCollection());
    const auto c = vb::NewCollection();
    const com::Variant args[] = {com::Variant(inner.get())};
    com::callMethod(lateBound(c).get(), "Add", args);
    com::Variant item;
    com::check(c->Item(com::Variant(LONG(1)), item.out()));
    ASSERT_EQ(item.vt, VT_DISPATCH);
    EXPECT_EQ(item.pdispVal, inner.get());
}

TEST(VbCollection, RaisesTheRunTimeErrors) {
    struct Case {
        const char* what;
        std::vector<com::Variant> args;
        const char* member;
        int32_t number;
    };
    const com::Variant skipped = com::Variant::error(DISP_E_PARAMNOTFOUND);
    const Case cases[] = {
        {"position 0", {com::Variant(LONG(0))}, "Item", vb::errSubscriptOutOfRange},
        {"past the end", {com::Variant(LONG(3))}, "Item", vb::errSubscriptOutOfRange},
        {"unknown key", {com::Variant("none")}, "Item", vb::errInvalidProcedureCall},
        {"Null index", {com::Variant::null()}, "Item", vb::errTypeMismatch},
        {"remove unknown key", {com::Variant("none")}, "Remove", vb::errInvalidProcedureCall},
        {"key twice", {com::Variant("x"), com::Variant("K1")}, "Add", vb::errKeyAlreadyAssociated},
        {"before and after",
         {com::Variant("x"), skipped, com::Variant(LONG(1)), com::Variant(LONG(1))},
         "Add",
         vb::errInvalidProcedureCall},
        {"before past the end",
         {com::Variant("x"), skipped, com::Variant(LONG(5))},
         "Add",
         vb::errSubscriptOutOfRange},
    };
    for (const auto& c : cases) {
        const auto coll = lateBound(vb::NewCollection());
        add(coll.get(), "a", "k1");
        add(coll.get(), "b");
        try {
            com::callMethod(coll.get(), c.member, c.args);
            ADD_FAILURE() << c.what;
        } catch (const com::Error& e) {
            EXPECT_EQ(e.number(), c.number) << c.what;
        }
        EXPECT_EQ(com::getProperty(coll.get(), "Count").toLong(), 2) << c.what;
    }
}

} // namespace
