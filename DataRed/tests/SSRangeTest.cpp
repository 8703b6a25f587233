#include "DataRed/SSRangeImpl.h"
#include "DataRed/tests/ServerFixture.h"
#include "platform/com/Error.h"
#include "platform/com/Server.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace mirl::testing {
namespace {

class SSRangeTest : public ServerTest {
protected:
    com::ComPtr<ISSRange> m_range = create();

    static com::ComPtr<ISSRange> create() {
        com::ComPtr<ISSRange> range;
        com::check(com::createAggregatable<TSSRangeImpl>(nullptr, ISSRange::uuid, range.putVoid()));
        return range;
    }

    struct Block {
        LONG row, col, height, width;
        std::string worksheet = {};
        bool operator==(const Block&) const = default;
    };
    Block block() const {
        Block b{};
        EXPECT_EQ(m_range->get_Row(&b.row), S_OK);
        EXPECT_EQ(m_range->get_Col(&b.col), S_OK);
        EXPECT_EQ(m_range->get_Height(&b.height), S_OK);
        EXPECT_EQ(m_range->get_Width(&b.width), S_OK);
        com::Bstr worksheet;
        EXPECT_EQ(m_range->get_WorksheetRef(&worksheet), S_OK);
        b.worksheet = worksheet.str();
        return b;
    }
    std::string rel() const {
        com::Bstr text;
        EXPECT_EQ(m_range->get_RelReference(&text), S_OK);
        return text.str();
    }
    std::string abs() const {
        com::Bstr text;
        EXPECT_EQ(m_range->get_AbsReference(&text), S_OK);
        return text.str();
    }
    HRESULT setAbs(const std::string& text) {
        return m_range->put_AbsReference(com::Bstr(text).get());
    }
    // A refused put: DISP_E_EXCEPTION with the text and the class's ProgID as source.
    static void expectRefused(HRESULT hr, const std::string& message) {
        EXPECT_EQ(hr, DISP_E_EXCEPTION);
        const com::ErrorDetails details = com::takeErrorInfo();
        EXPECT_TRUE(details.present);
        EXPECT_EQ(details.description, message);
        EXPECT_EQ(details.iid, ISSRange::uuid);
    }
};

TEST_F(SSRangeTest, NewRangeIsTheSingleCellA1) {
    EXPECT_EQ(block(), (Block{1, 1, 1, 1, ""}));
    EXPECT_EQ(rel(), "A1");
    EXPECT_EQ(abs(), "$A$1");
}

TEST_F(SSRangeTest, NullOutputsGiveEPointer) {
    EXPECT_EQ(m_range->get_Row(nullptr), E_POINTER);
    EXPECT_EQ(m_range->get_Col(nullptr), E_POINTER);
    EXPECT_EQ(m_range->get_Height(nullptr), E_POINTER);
    EXPECT_EQ(m_range->get_Width(nullptr), E_POINTER);
    EXPECT_EQ(m_range->get_WorksheetRef(nullptr), E_POINTER);
    EXPECT_EQ(m_range->get_RelReference(nullptr), E_POINTER);
    EXPECT_EQ(m_range->get_AbsReference(nullptr), E_POINTER);
    EXPECT_EQ(m_range->Offset(1, 1, 0, 0, 1, 1, VARIANT_FALSE, VARIANT_FALSE, nullptr), E_POINTER);
}

TEST_F(SSRangeTest, SettersCheckTheSheetLimits) {
    const std::string rowText =
        "SSRange row must be 1 or more and range must not exceed 16,384 rows";
    const std::string colText = "SSRange columns must be between 1 and 256";
    const std::string heightText =
        "SSRange height must be 1 or more and range must not exceed 16,384 rows";
    const std::string widthText =
        "SSRange width must be 1 or more and range must not exceed 256 columns";
    struct Case {
        const char* name;
        Block start; // set through AbsReference first
        std::function<HRESULT(ISSRange*)> put;
        const std::string* refusal; // null: accepted
        Block expected;
    };
    const auto row = [](LONG v) { return [v](ISSRange* r) { return r->put_Row(v); }; };
    const auto col = [](LONG v) { return [v](ISSRange* r) { return r->put_Col(v); }; };
    const auto height = [](LONG v) { return [v](ISSRange* r) { return r->put_Height(v); }; };
    const auto width = [](LONG v) { return [v](ISSRange* r) { return r->put_Width(v); }; };
    const Case cases[] = {
        {"row 0", {1, 1, 1, 1}, row(0), &rowText, {1, 1, 1, 1}},
        {"row ends on the last row", {1, 1, 2, 1}, row(16383), nullptr, {16383, 1, 2, 1}},
        {"row past the last row", {1, 1, 2, 1}, row(16384), &rowText, {1, 1, 2, 1}},
        {"row huge", {1, 1, 2, 1}, row(0x7FFFFFFF), &rowText, {1, 1, 2, 1}},
        {"col 0", {1, 1, 1, 1}, col(0), &colText, {1, 1, 1, 1}},
        {"col 256", {1, 1, 1, 1}, col(256), nullptr, {1, 256, 1, 1}},
        {"col 257", {1, 1, 1, 1}, col(257), &colText, {1, 1, 1, 1}},
        {"height 0", {1, 1, 1, 1}, height(0), &heightText, {1, 1, 1, 1}},
        {"height to the last row", {16383, 1, 1, 1}, height(2), nullptr, {16383, 1, 2, 1}},
        {"height past the last row", {16383, 1, 1, 1}, height(3), &heightText, {16383, 1, 1, 1}},
        {"height huge", {2, 1, 1, 1}, height(0x7FFFFFFF), &heightText, {2, 1, 1, 1}},
        {"width on column 256", {1, 256, 1, 1}, width(1), nullptr, {1, 256, 1, 1}},
        {"width past column 256", {1, 256, 1, 1}, width(2), &widthText, {1, 256, 1, 1}},
        {"width to column 256", {1, 2, 1, 1}, width(255), nullptr, {1, 2, 1, 255}},
        {"width 0", {1, 1, 1, 1}, width(0), &widthText, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_range = create();
        ASSERT_EQ(m_range->put_Row(c.start.row), S_OK);
        ASSERT_EQ(m_range->put_Col(c.start.col), S_OK);
        ASSERT_EQ(m_range->put_Height(c.start.height), S_OK);
        ASSERT_EQ(m_range->put_Width(c.start.width), S_OK);
        const HRESULT hr = c.put(m_range.get());
        if (c.refusal)
            expectRefused(hr, *c.refusal);
        else
            EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(block(), c.expected);
    }
}

TEST_F(SSRangeTest, AbsReferenceParsesBlocksAndWorksheets) {
    struct Case {
        const char* text;
        LONG row, col, height, width;
        const char* worksheet;
        const char* rel;
    };
    const Case cases[] = {
        {"Sheet1!$B$2:$D$5", 2, 2, 4, 3, "Sheet1", "Sheet1!B2:D5"},
        {"a1", 1, 1, 1, 1, "", "A1"},
        {"b$7", 7, 2, 1, 1, "", "B7"},
        {"$iv$16384", 16384, 256, 1, 1, "", "IV16384"},
        {"A1::C3", 1, 1, 3, 3, "", "A1:C3"},
        {"A1:", 1, 1, 1, 1, "", "A1"},
        {"B2:B2", 2, 2, 1, 1, "", "B2"},
        {"a!b!C3", 3, 3, 1, 1, "a!b", "a!b!C3"},
        {"A0", 0, 1, 1, 1, "", "#VALUE"},
        {"ZZ1", 1, 702, 1, 1, "", "#VALUE"},
        {"$A$", 0, 1, 1, 1, "", "#VALUE"},
        {"Data!IV1:IV20000", 1, 256, 20000, 1, "Data", "Data!#VALUE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m_range = create();
        EXPECT_EQ(setAbs(c.text), S_OK);
        EXPECT_EQ(block(), (Block{c.row, c.col, c.height, c.width, c.worksheet}));
        EXPECT_EQ(rel(), c.rel);
    }
    EXPECT_EQ(abs(), "Data!#VALUE");
    ASSERT_EQ(setAbs("Sheet1!$B$2:$D$5"), S_OK);
    EXPECT_EQ(abs(), "Sheet1!$B$2:$D$5");
}

TEST_F(SSRangeTest, InvalidAbsReferenceChangesNothing) {
    const std::string texts[] = {"d5:b2", "B5:D2", "D2:B5", "A1:B2:C3", ":A1", "",
                                 "!A1",   "A",     "1",     "ABC1",     "A1B", "A$1$",
                                 "$$1",   "Ä1",    "A-1",   "S!",       "A 1"};
    ASSERT_EQ(setAbs("Keep!C3:E9"), S_OK);
    const Block kept = block();
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        expectRefused(setAbs(text), "SSRange attempt to set to invalid reference");
        EXPECT_EQ(block(), kept);
    }
    expectRefused(m_range->put_AbsReference(nullptr),
                  "SSRange attempt to set to invalid reference");
}

TEST_F(SSRangeTest, OffsetBuildsReferencesFromItsArgumentsAlone) {
    struct Case {
        LONG row, col, rowOffset, colOffset, height, width;
        bool rowAbs, colAbs;
        std::string expected;
    };
    const Case cases[] = {
        {1, 26, 2, 1, 2, 3, false, true, "$AA3:$AC4"},
        {1, 26, 2, 1, 1, 1, false, true, "$AA3"},
        {1, 1, 0, 0, 1, 2, true, false, "A$1:B$1"},
        {5, 5, -1, -1, 3, 1, true, true, "$D$4:$D$6"},
        {1, 26, 0, 0, 1, 1, false, false, "Z1"},
        {1, 1, 0, 255, 1, 1, false, false, "IV1"},
        {16384, 1, 0, 0, 1, 1, false, false, "A16384"},
        {1, 1, -1, 0, 1, 1, false, false, "#VALUE"}, // row 0
        {1, 1, 0, -1, 1, 1, false, false, "#VALUE"},
        {1, 1, 0, 0, 0, 1, false, false, "#VALUE"},
        {1, 1, 0, 0, 1, 0, false, false, "#VALUE"},
        {16384, 1, 1, 0, 1, 1, false, false, "#VALUE"}, // first row off the sheet
        {16384, 1, 0, 0, 2, 1, false, false, "#VALUE"}, // last row off the sheet
        {1, 256, 0, 1, 1, 1, false, false, "#VALUE"},
        {1, 255, 0, 0, 1, 3, false, false, "#VALUE"}, // last column off the sheet
        {0x7FFFFFFF, 1, 0x7FFFFFFF, 0, 0x7FFFFFFF, 1, false, false, "#VALUE"},
    };
    ASSERT_EQ(setAbs("Other!B2:C3"), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        com::Bstr text;
        EXPECT_EQ(m_range->Offset(c.row, c.col, c.rowOffset, c.colOffset, c.height, c.width,
                                  c.rowAbs ? VARIANT_TRUE : VARIANT_FALSE,
                                  c.colAbs ? VARIANT_TRUE : VARIANT_FALSE, &text),
                  S_OK);
        EXPECT_EQ(text.str(), c.expected);
    }
}

TEST_F(SSRangeTest, WorksheetIsStoredAsGiven) {
    ASSERT_EQ(m_range->put_WorksheetRef(com::Bstr("My Sheet").get()), S_OK);
    EXPECT_EQ(rel(), "My Sheet!A1");
    ASSERT_EQ(m_range->put_WorksheetRef(nullptr), S_OK);
    EXPECT_EQ(rel(), "A1");
}

TEST_F(SSRangeTest, LateBoundClientsReachTheMembers) {
    com::ComPtr<IDispatch> dispatch;
    ASSERT_EQ(m_range->QueryInterface(IDispatch::uuid, dispatch.putVoid()), S_OK);
    com::ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(m_range->QueryInterface(ISupportErrorInfo::uuid, support.putVoid()), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(ISSRange::uuid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IDispatch::uuid), S_FALSE);
    for (const auto& [name, dispid] : {std::pair{"Row", 1}, {"WorksheetRef", 5}, {"Offset", 8}}) {
        com::Bstr text(name);
        OLECHAR* names[] = {text.get()};
        DISPID found = 0;
        EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0x409, &found), S_OK);
        EXPECT_EQ(found, dispid);
    }
}

TEST_F(SSRangeTest, AggregatesWithAnOuterObject) {
    const LONG before = lockCount();
    {
        auto outer = create(); // any object serves as the controlling unknown
        com::ComPtr<IUnknown> inner;
        EXPECT_EQ(
            com::createAggregatable<TSSRangeImpl>(outer.get(), ISSRange::uuid, inner.putVoid()),
            CLASS_E_NOAGGREGATION);
        EXPECT_EQ(
            com::createAggregatable<TSSRangeImpl>(outer.get(), IUnknown::uuid, inner.putVoid()),
            S_OK);
        ASSERT_TRUE(inner);
        com::ComPtr<ISSRange> range;
        EXPECT_EQ(inner->QueryInterface(ISSRange::uuid, range.putVoid()), S_OK);
    }
    EXPECT_EQ(lockCount(), before);
}

} // namespace
} // namespace mirl::testing
