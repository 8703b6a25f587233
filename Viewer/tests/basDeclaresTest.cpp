// The value functions on the variants that database fields and late-bound properties deliver.
#include "Viewer/store/basDeclares.h"

#include "Viewer/tests/FakeDispatch.h"
#include "platform/vb/Error.h"

#include <functional>
#include <gtest/gtest.h>
#include <iomanip>
#include <sstream>
#include <string>

namespace {

using com::Variant;

// The variant's type and value, doubles to the last bit.
std::string shownText(const VARIANT& v) {
    std::ostringstream out;
    out << "vt " << v.vt;
    if (v.vt == VT_R8)
        out << " " << std::setprecision(17) << v.dblVal;
    else if (v.vt != VT_EMPTY && v.vt != VT_NULL)
        out << " " << com::Variant(v).toString();
    return out.str();
}

TEST(basDeclares, ValueFunctionsGiveTheRunTimesResults) {
    struct Case {
        const char* what;
        std::function<Variant()> call;
        Variant expected;
    };
    using namespace basDeclares;
    const Variant null = Variant::null();
    const Case cases[] = {
        {"RoundTo2 1.234", [] { return RoundTo2(Variant(1.234)); }, Variant(1.23)},
        {"RoundTo2 0.125 half up", [] { return RoundTo2(Variant(0.125)); }, Variant(0.13)},
        {"RoundTo2 -1.234", [] { return RoundTo2(Variant(-1.234)); }, Variant(-1.23)},
        {"RoundTo2 -0.005 half up", [] { return RoundTo2(Variant(-0.005)); }, Variant(0.0)},
        {"RoundTo2 1.005 below the half", [] { return RoundTo2(Variant(1.005)); }, Variant(1.0)},
        {"RoundTo2 a number as text", [] { return RoundTo2(Variant("2.345")); }, Variant(2.35)},
        {"RoundTo2 Null", [&] { return RoundTo2(null); }, Variant(SHORT(0))},
        {"RoundTo2 no number", [] { return RoundTo2(Variant("abc")); }, Variant()},
        {"IntPlusOne 2.5", [] { return IntPlusOne(Variant(2.5)); }, Variant(3.0)},
        {"IntPlusOne -2.5", [] { return IntPlusOne(Variant(-2.5)); }, Variant(-2.0)},
        {"IntPlusOne a Long", [] { return IntPlusOne(Variant(LONG(7))); }, Variant(LONG(8))},
        {"IntPlusOne -0.3", [] { return IntPlusOne(Variant(-0.3)); }, Variant(0.0)},
        {"IntPlusOne an Integer past its range", [] { return IntPlusOne(Variant(SHORT(32767))); },
         Variant(LONG(32768))},
        {"IntPlusOne Null", [&] { return IntPlusOne(null); }, Variant(SHORT(0))},
        {"NullDefault Null", [&] { return NullDefault(null, Variant("NA")); }, Variant("NA")},
        {"NullDefault empty text", [] { return NullDefault(Variant(""), Variant("NA")); },
         Variant("")},
        {"NullDefault 0", [] { return NullDefault(Variant(LONG(0)), Variant(LONG(-1))); },
         Variant(LONG(0))},
        {"MaxOf (3, 2)", [] { return MaxOf(Variant(LONG(3)), Variant(LONG(2))); },
         Variant(LONG(3))},
        {"MaxOf (2, 3)", [] { return MaxOf(Variant(LONG(2)), Variant(LONG(3))); },
         Variant(LONG(3))},
        {"MaxOf equal gives the second", [] { return MaxOf(Variant(LONG(2)), Variant(2.0)); },
         Variant(2.0)},
        {"MaxOf (Null, 5)", [&] { return MaxOf(null, Variant(LONG(5))); }, Variant(LONG(5))},
        {"MaxOf (5, Null)", [&] { return MaxOf(Variant(LONG(5)), null); }, null},
        {"MaxOf texts by character code", [] { return MaxOf(Variant("a"), Variant("B")); },
         Variant("a")},
        {"MaxOf a number below a text", [] { return MaxOf(Variant(LONG(9)), Variant("1")); },
         Variant("1")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shownText(c.call()), shownText(c.expected)) << c.what;
}

TEST(basDeclares, IntPlusOneOfNoNumberIsATypeMismatch) {
    try {
        basDeclares::IntPlusOne(Variant("abc"));
        FAIL() << "no error";
    } catch (const vb::Error& e) {
        EXPECT_EQ(e.number(), vb::errTypeMismatch);
    }
}

TEST(basDeclares, MaxOfAnObjectCannotCompare) {
    const auto object = viewertest::FakeDispatch::create();
    try {
        basDeclares::MaxOf(Variant(static_cast<IDispatch*>(object.get())), Variant(LONG(1)));
        FAIL() << "no error";
    } catch (const vb::Error& e) {
        EXPECT_EQ(e.number(), vb::errTypeMismatch);
    }
}

TEST(basDeclares, NullDefaultHandsAnObjectBackAsItCame) {
    const auto field = viewertest::FakeDispatch::create();
    const Variant result =
        basDeclares::NullDefault(Variant(static_cast<IDispatch*>(field.get())), Variant("NA"));
    ASSERT_EQ(result.vt, VT_DISPATCH);
    EXPECT_EQ(result.pdispVal, static_cast<IDispatch*>(field.get()));
}

TEST(basDeclares, ValReadsTheLeadingNumber) {
    const struct {
        const char* text;
        double value;
    } cases[] = {{"6", 6.0},   {"  12:284.5", 12.0}, {"\t+3.5x", 3.5},
                 {"-1", -1.0}, {"284.50", 284.5},    {"", 0.0},
                 {"   ", 0.0}, {"C 1s", 0.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(basDeclares::Val(c.text), c.value) << c.text;
}

} // namespace
