#include "platform/dao/detail/Values.h"

#include "platform/com/OleDate.h"
#include "platform/dao/Constants.h"
#include "platform/dao/detail/Sha256.h"
#include "platform/dao/detail/Statement.h"
#include "platform/dao/tests/DaoFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace dao::detail {
namespace {

std::string hex(std::span<const uint8_t> bytes) {
    std::string out;
    char b[3];
    for (const uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02x", v);
        out += b;
    }
    return out;
}

std::span<const uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(DaoDates, AreStoredAsSortableTextsAndReadBackExactly) {
    struct Case {
        double date;
        const char* text;
    };
    const Case cases[] = {{0.0, "1899-12-30 00:00:00"},
                          {37623.5, "2003-01-02 12:00:00"},
                          {-1.25, "1899-12-29 06:00:00"},
                          {2.0 + 1.0 / 86400000.0 * 123, "1900-01-01 00:00:00.123"},
                          {2958465.0, "9999-12-31 00:00:00"},
                          {-657434.0, "0100-01-01 00:00:00"}};
    for (const auto& c : cases) {
        EXPECT_EQ(dateText(c.date), c.text);
        double back = 0;
        ASSERT_TRUE(parseDateText(c.text, back)) << c.text;
        EXPECT_NEAR(back, c.date, 1e-9) << c.text;
    }
    // Whole seconds come back bit for bit as the run time makes them.
    SYSTEMTIME st;
    st.wYear = 2024;
    st.wMonth = 2;
    st.wDay = 29;
    st.wHour = 13;
    st.wMinute = 45;
    st.wSecond = 17;
    double made = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&st, &made));
    double back = 0;
    ASSERT_TRUE(parseDateText(dateText(made), back));
    EXPECT_EQ(back, made);
    for (const char* bad : {"", "2003-13-01", "2003-01-02 25:00:00", "yesterday", "2003-01-02x"})
        EXPECT_FALSE(parseDateText(bad, back)) << bad;
}

TEST(DaoDates, SerialsOutsideTheEnginesDatesOverflow) {
    const double cases[] = {1e300,
                            -1e300,
                            2958466.0,          // 1 January 10000
                            2958465.9999999999, // rounds to it
                            -657435.0,
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity()};
    for (const double date : cases)
        EXPECT_EQ(testing::daoError([&] { dateText(date); }), errNumericOverflow) << date;
    EXPECT_EQ(dateText(2958465.9999), "9999-12-31 23:59:51.360");
    EXPECT_EQ(dateText(-657434.9999999999), "0100-01-02 00:00:00");
}

TEST(DaoDefaults, LiteralsReadBackAsTheyWereGiven) {
    struct Case {
        com::Variant value;
        int16_t type;
        const char* literal;
    };
    const Case cases[] = {{com::Variant("Unknown Project"), dbText, "'Unknown Project'"},
                          {com::Variant("it's"), dbMemo, "'it''s'"},
                          {com::Variant(""), dbMemo, "''"},
                          {com::Variant(LONG(0)), dbLong, "0"},
                          {com::Variant(false), dbBoolean, "0"},
                          {com::Variant(true), dbBoolean, "-1"},
                          {com::Variant(2.5), dbDouble, "2.5"},
                          {com::Variant(DATE(37623.0)), dbDate, "'2003-01-02 00:00:00'"}};
    for (const auto& c : cases) {
        EXPECT_EQ(sqlLiteral(c.value, c.type), c.literal);
        const com::Variant back = parseSqlLiteral(c.literal, c.type);
        EXPECT_EQ(back.toString(), c.value.toString()) << c.literal;
    }
    EXPECT_TRUE(parseSqlLiteral("NULL", dbText).isEmpty());
}

TEST(DaoTypes, DeclaredTypesRoundTrip) {
    for (const int16_t type : {dbBoolean, dbByte, dbInteger, dbLong, dbCurrency, dbSingle, dbDouble,
                               dbDate, dbText, dbLongBinary, dbMemo}) {
        int16_t back = 0;
        int32_t size = 0;
        typeFromDeclared(declaredType(type, type == dbText ? 32 : 0), back, size);
        EXPECT_EQ(back, type);
        EXPECT_EQ(size, type == dbText ? 32 : 0);
    }
    int16_t type = 0;
    int32_t size = 0;
    typeFromDeclared("varchar(40)", type, size);
    EXPECT_EQ(type, dbText);
    EXPECT_EQ(size, 40);
    typeFromDeclared("", type, size);
    EXPECT_EQ(type, dbLongBinary);
}

TEST(DaoHashes, KnownVectors) {
    EXPECT_EQ(hex(sha256(bytes(""))),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex(sha256(bytes("abc"))),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hex(sha256(bytes(std::string(1000, 'a')))),
              "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
    EXPECT_EQ(hex(hmacSha256(bytes("key"), bytes("The quick brown fox jumps over the lazy dog"))),
              "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8");
    EXPECT_EQ(hex(pbkdf2Sha256(bytes("passwd"), bytes("salt"), 1, 64)),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    EXPECT_EQ(hex(pbkdf2Sha256(bytes("Password"), bytes("NaCl"), 80000, 64)),
              "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
              "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
    // A password longer than a block is hashed first; a length that ends inside a block.
    EXPECT_EQ(hex(pbkdf2Sha256(bytes(std::string(70, 'a')), bytes("salt"), 4096, 40)),
              "48406472a9f51673c5af78305afb4529b7552f431a37a58ec676b61b9c7ce800"
              "11aef545c7fc1995");
}

// The cells read in place give what readValue gives; the others are left to it.
class DaoCells : public dao::testing::DaoTest {};

TEST_F(DaoCells, ReadInPlaceAsReadValueReadsThem) {
    // Each stored value (an SQLite expression) against every field type, with the types that
    // read it in place; every other type leaves it to readValue.
    struct Case {
        const char* stored;
        std::vector<int16_t> inPlace;
    };
    const std::vector<int16_t> allButYesNo = {dbByte,   dbInteger, dbLong,       dbCurrency,
                                              dbSingle, dbDouble,  dbDate,       dbText,
                                              dbMemo,   dbBinary,  dbLongBinary, 0};
    const Case cases[] = {
        {"NULL", allButYesNo}, // a Yes/No field is never Null
        {"7", {dbLong, dbBoolean}},
        {"0", {dbLong, dbBoolean}},
        {"-1", {dbLong, dbBoolean}},
        {"5", {dbLong, dbBoolean}},
        {"-2147483648", {dbLong, dbBoolean}},
        {"2147483647", {dbLong, dbBoolean}},
        {"2147483648", {dbBoolean}}, // out of the Long range: the field's error
        {"-2147483649", {dbBoolean}},
        {"9223372036854775807", {dbBoolean}},
        {"2.5", {dbDouble}},
        {"-0.0", {dbDouble}},
        {"1e300", {dbDouble}}, // beyond a Single
        {"9e999", {}},         // infinities
        {"-9e999", {}},
        {"'t\u00e9xt'", {dbText, dbMemo}},
        {"''", {dbText, dbMemo}},
        {"'12'", {dbText, dbMemo}},
        {"'yes'", {dbText, dbMemo}},
        {"'2003-01-02 12:00:00'", {dbText, dbMemo}},
        {"x'00ff'", {}},
        {"x''", {}},
        {"x'c3a9'", {}}, // the bytes of a non-ASCII text
    };
    const int16_t types[] = {dbBoolean, dbByte,       dbInteger, dbLong, dbCurrency,
                             dbSingle,  dbDouble,     dbDate,    dbText, dbMemo,
                             dbBinary,  dbLongBinary, 0};
    for (const auto& c : cases) {
        for (const int16_t type : types) {
            Statement s(*db()->connection(), std::string("SELECT ") + c.stored);
            ASSERT_TRUE(s.step()) << c.stored;
            com::Variant inPlace;
            const bool read = readStoredAsIs(s, 0, type, inPlace);
            const bool expectedRead =
                std::find(c.inPlace.begin(), c.inPlace.end(), type) != c.inPlace.end();
            EXPECT_EQ(read, expectedRead) << c.stored << " " << type;
            if (!read) {
                EXPECT_EQ(inPlace.vt, VT_EMPTY) << c.stored;
                continue;
            }
            const com::Variant expected = readValue(s, 0, type);
            EXPECT_EQ(inPlace.vt, expected.vt) << c.stored << " " << type;
            const bool same = [&] {
                switch (expected.vt) {
                case VT_I4:
                    return inPlace.lVal == expected.lVal;
                case VT_R8: // bit for bit: -0 stays -0
                    return std::memcmp(&inPlace.dblVal, &expected.dblVal, sizeof(double)) == 0;
                case VT_BOOL:
                    return inPlace.boolVal == expected.boolVal;
                case VT_BSTR:
                    return com::view(inPlace.bstrVal) == com::view(expected.bstrVal);
                default:
                    return expected.vt == VT_NULL;
                }
            }();
            EXPECT_TRUE(same) << c.stored << " " << type;
        }
    }
}

} // namespace
} // namespace dao::detail
