/*
 * Checks the conversions between field values and their stored form, and the hash functions, at
 * the level below recordsets. Dates, default literals and declared types are converted to text and
 * back. The hashes are compared with known results through each available form of the block
 * function, then the forms are compared with each other on generated input. The last part reads
 * SQLite cells through the fast path and requires the same result as the general reader wherever
 * the fast path accepts the cell.
 */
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
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace dao::detail {
namespace {

// Writes each byte as two lower-case digits, the form in which the expected hashes are given, so a
// failed comparison prints readable text.
std::string hex(std::span<const uint8_t> bytes) {
    std::string out;
    // Two digits and the terminating zero that snprintf writes.
    char b[3];
    for (const uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02x", v);
        out += b;
    }
    return out;
}

// Gives a view into the string without copying it, so the string must outlive the span. A
// temporary lasts to the end of the full call expression, which is enough for the calls here.
std::span<const uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(DaoDates, AreStoredAsSortableTextsAndReadBackExactly) {
    struct Case {
        double date;
        const char* text;
    };
    // A date is a count of days from 30 December 1899, with the time as its fraction. Below zero
    // the fraction still counts forward: -1.25 is one day back, then a quarter of a day on, hence
    // 29 December at 06:00. Milliseconds are written only when there are some, as in the case with
    // 123 of the 86400000 in a day.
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
        // The tolerance of 1e-9 days is less than a tenth of a millisecond, finer than the text
        // can express.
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
    // Exact equality is intended: a value that comes back slightly different would no longer match
    // the same date computed elsewhere.
    EXPECT_EQ(back, made);
    // In turn: no text, a month 13, an hour 25, a word, and a valid date with a character after
    // it. The parser must reject the whole text and not accept a valid beginning.
    for (const char* bad : {"", "2003-13-01", "2003-01-02 25:00:00", "yesterday", "2003-01-02x"})
        EXPECT_FALSE(parseDateText(bad, back)) << bad;
}

TEST(DaoDates, SerialsOutsideTheEnginesDatesOverflow) {
    // The allowed range runs from the year 100 to the end of 9999. Values that are not numbers or
    // are infinite must be refused too, before they are turned into days.
    const double cases[] = {1e300,
                            -1e300,
                            2958466.0,          // 1 January 10000
                            2958465.9999999999, // rounds to it
                            -657435.0,
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity()};
    for (const double date : cases)
        EXPECT_EQ(testing::daoError([&] { dateText(date); }), errNumericOverflow) << date;
    // The last day is still usable with a time: 0.9999 of 86400 seconds is 86391.36, which gives
    // 23:59:51.360.
    EXPECT_EQ(dateText(2958465.9999), "9999-12-31 23:59:51.360");
    // The whole part -657434 is 1 January 100 and the fraction counts forward from there. It is so
    // near a full day that rounding to milliseconds carries it to midnight of 2 January. The
    // result lies inside the range, though the number is almost the refused -657435.
    EXPECT_EQ(dateText(-657434.9999999999), "0100-01-02 00:00:00");
}

TEST(DaoDefaults, LiteralsReadBackAsTheyWereGiven) {
    struct Case {
        com::Variant value;
        int16_t type;
        const char* literal;
    };
    // The field type decides the form of the literal: true becomes -1 for a Yes/No field, a date
    // becomes quoted text, and a quote inside text is doubled, so it's is written as 'it''s'.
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
        // The values are compared as text, so this checks what they say and not whether both
        // variants have the same type.
        EXPECT_EQ(back.toString(), c.value.toString()) << c.literal;
    }
    // A NULL literal reads back as Empty, the value by which a field reports that it has no
    // default.
    EXPECT_TRUE(parseSqlLiteral("NULL", dbText).isEmpty());
}

TEST(DaoTypes, DeclaredTypesRoundTrip) {
    for (const int16_t type : {dbBoolean, dbByte, dbInteger, dbLong, dbCurrency, dbSingle, dbDouble,
                               dbDate, dbText, dbLongBinary, dbMemo}) {
        int16_t back = 0;
        int32_t size = 0;
        // A size is passed for text alone, and just there must it come back; the other types
        // return 0 because their declaration carries no length.
        typeFromDeclared(declaredType(type, type == dbText ? 32 : 0), back, size);
        EXPECT_EQ(back, type);
        EXPECT_EQ(size, type == dbText ? 32 : 0);
    }
    int16_t type = 0;
    int32_t size = 0;
    // Declarations may also be spelled in ordinary SQL, with the length taken from the
    // parentheses.
    typeFromDeclared("varchar(40)", type, size);
    EXPECT_EQ(type, dbText);
    EXPECT_EQ(size, 40);
    // A column may have no declared type in SQLite; it is treated as binary data.
    typeFromDeclared("", type, size);
    EXPECT_EQ(type, dbLongBinary);
}

// The hashes through the form of the block function this processor is given (no form named) and
// through each form in turn; the SHA instructions only where the processor has them.
class DaoHashes : public ::testing::TestWithParam<std::optional<BlockForm>> {
protected:
    // Skipping here, before the test body, keeps an unsupported form from being called at all,
    // since running missing instructions would end the process.
    void SetUp() override {
        if (GetParam() && !hasBlockForm(*GetParam()))
            GTEST_SKIP() << "this processor has no SHA instructions";
    }

    // Without a parameter the overload that chooses the form itself is called, so that choice is
    // tested along with the forms. The two helpers below follow the same pattern.
    static Digest digest(const std::string& message) {
        return GetParam() ? sha256(bytes(message), *GetParam()) : sha256(bytes(message));
    }
    static Digest code(const std::string& key, const std::string& message) {
        return GetParam() ? hmacSha256(bytes(key), bytes(message), *GetParam())
                          : hmacSha256(bytes(key), bytes(message));
    }
    // The length is in bytes, so the expected text has twice as many digits.
    static std::vector<uint8_t> stretched(const std::string& password, const std::string& salt,
                                          uint32_t iterations, std::size_t length) {
        return GetParam()
                   ? pbkdf2Sha256(bytes(password), bytes(salt), iterations, length, *GetParam())
                   : pbkdf2Sha256(bytes(password), bytes(salt), iterations, length);
    }
};

TEST_P(DaoHashes, GiveThePublishedDigests) {
    struct Case {
        std::string message;
        const char* digest;
    };
    // The lengths exercise the padding of 64-byte blocks. Empty input is padding alone. 56 bytes
    // leave no room for the marker byte and the 8-byte length, so a second block is needed. 112
    // bytes end with 48 in the second block, where both fit. A million bytes fill 15625 blocks
    // exactly, so the padding takes a block of its own.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mn"
         "opqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000, 'a'),
         "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(digest(c.message)), c.digest) << c.message.size() << " bytes";
}

TEST_P(DaoHashes, GiveThePublishedCodes) {
    struct Case {
        std::string key;
        std::string message;
        const char* code; // the leading bytes of the code where the code is given truncated
    };
    // A key made of the bytes 1 to 25 in order, so that a mix-up of byte positions would show,
    // which a key of equal bytes would hide.
    std::string counting;
    for (char i = 1; i <= 25; ++i)
        counting += i;
    const Case cases[] = {
        {"key", "The quick brown fox jumps over the lazy dog",
         "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8"},
        {std::string(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {counting, std::string(50, '\xcd'),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {std::string(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
        // Keys longer than a block are hashed first.
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {std::string(131, '\xaa'),
         "This is a test using a larger than block-size key and a larger than block-size data. The "
         "key needs to be hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    // The computed code is cut to the length of the expected one. For the truncated case that is
    // 32 digits, or 16 bytes; for the others it is the full 64.
    for (const Case& c : cases)
        EXPECT_EQ(hex(code(c.key, c.message)).substr(0, std::strlen(c.code)), c.code) << c.message;
}

TEST_P(DaoHashes, GiveThePublishedStretchedKeys) {
    struct Case {
        std::string password;
        std::string salt;
        uint32_t iterations;
        std::size_t length;
        const char* key;
    };
    // The output is built in pieces of 32 bytes: 64 needs two whole pieces, while 40 needs one and
    // the first 8 bytes of a second. The 80000 rounds also show that the repeated hashing stays
    // correct over a long run.
    const Case cases[] = {
        {"passwd", "salt", 1, 64,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
        {"Password", "NaCl", 80000, 64,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
         "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
        // A password longer than a block is hashed first; a length that ends inside a block.
        {std::string(70, 'a'), "salt", 4096, 40,
         "48406472a9f51673c5af78305afb4529b7552f431a37a58ec676b61b9c7ce800"
         "11aef545c7fc1995"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(stretched(c.password, c.salt, c.iterations, c.length)), c.key)
            << c.password << " " << c.iterations;
}

// Runs each of the hash tests three times, once per parameter. The name function gives readable
// endings instead of numbers; they must be unique and consist of letters, digits or underscores,
// as the test framework requires.
INSTANTIATE_TEST_SUITE_P(
    Forms, DaoHashes,
    ::testing::Values(std::nullopt, BlockForm::Portable, BlockForm::ShaInstructions),
    [](const ::testing::TestParamInfo<std::optional<BlockForm>>& row) {
        if (!row.param)
            return std::string("Chosen");
        return std::string(*row.param == BlockForm::Portable ? "Portable" : "ShaInstructions");
    });

TEST(DaoHashForms, AgreeOnRandomMessagesAndKeys) {
    // This test stands outside the fixture, so it needs its own check before it names the form.
    if (!hasBlockForm(BlockForm::ShaInstructions))
        GTEST_SKIP() << "this processor has no SHA instructions";
    // The fixed seed repeats the same sequence on each run with a given standard library, so a
    // mismatch can be reproduced.
    std::mt19937 random(20261218);
    // Returns between 0 and most bytes, both ends included, of any value. The generator is
    // captured by reference so that it advances with each call; a copy would give the same bytes
    // every time.
    const auto randomBytes = [&random](std::size_t most) {
        std::string out(std::uniform_int_distribution<std::size_t>(0, most)(random), '\0');
        for (char& c : out)
            c = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
        return out;
    };
    for (int i = 0; i < 2000; ++i) {
        // Up to 300 bytes spans from an empty message to several blocks, and up to 150 bytes puts
        // keys on both sides of the 64-byte block, beyond which they are hashed first.
        const std::string message = randomBytes(300);
        const std::string key = randomBytes(150);
        ASSERT_EQ(hex(sha256(bytes(message), BlockForm::ShaInstructions)),
                  hex(sha256(bytes(message), BlockForm::Portable)))
            << message.size() << " bytes";
        ASSERT_EQ(hex(hmacSha256(bytes(key), bytes(message), BlockForm::ShaInstructions)),
                  hex(hmacSha256(bytes(key), bytes(message), BlockForm::Portable)))
            << key.size() << "-byte key, " << message.size() << " bytes";
        // Stretching costs many hashes per key, so it is tried on every hundredth round, 20 times
        // in all. The 70 bytes asked for need two full pieces of 32 and 6 bytes of a third.
        if (i % 100 == 0) {
            const auto iterations = std::uniform_int_distribution<uint32_t>(1, 50)(random);
            ASSERT_EQ(
                hex(pbkdf2Sha256(bytes(key), bytes(message), iterations, 70,
                                 BlockForm::ShaInstructions)),
                hex(pbkdf2Sha256(bytes(key), bytes(message), iterations, 70, BlockForm::Portable)));
        }
    }
}

// The cells read in place give what readValue gives; the others are left to it.
class DaoCells : public dao::testing::DaoTest {};

TEST_F(DaoCells, ReadInPlaceAsReadValueReadsThem) {
    // Each stored value (an SQLite expression) against every field type, with the types that
    // read it in place; every other type leaves it to readValue.
    struct Case {
        const char* stored;
        // The field types for which the fast path must accept this value. An empty list means that
        // it must decline for all of them.
        std::vector<int16_t> inPlace;
    };
    // Null reads in place for each of these, including 0, which is none of the field types listed
    // and checks how an unknown type is handled.
    const std::vector<int16_t> allButYesNo = {dbByte,   dbInteger, dbLong,       dbCurrency,
                                              dbSingle, dbDouble,  dbDate,       dbText,
                                              dbMemo,   dbBinary,  dbLongBinary, 0};
    // The stored kind must fit the field without conversion: an integer serves a Long or a Yes/No
    // field, a fraction serves a Double, and text serves the two text types. Thus '12' is not read
    // in place as a number, nor date text as a date. The integers around the 32-bit limits show
    // where Long stops: 2147483647 is accepted and 2147483648 is not.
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
    // The full list of types tried on each value, so that those missing from a case's list are
    // checked for refusal as well.
    const int16_t types[] = {dbBoolean, dbByte,       dbInteger, dbLong, dbCurrency,
                             dbSingle,  dbDouble,     dbDate,    dbText, dbMemo,
                             dbBinary,  dbLongBinary, 0};
    for (const auto& c : cases) {
        for (const int16_t type : types) {
            // A new statement for each pair means that no earlier read can have converted the
            // cell, which SQLite may do when a column is fetched as another type.
            Statement s(*db()->connection(), std::string("SELECT ") + c.stored);
            ASSERT_TRUE(s.step()) << c.stored;
            com::Variant inPlace;
            const bool read = readStoredAsIs(s, 0, type, inPlace);
            const bool expectedRead =
                std::find(c.inPlace.begin(), c.inPlace.end(), type) != c.inPlace.end();
            EXPECT_EQ(read, expectedRead) << c.stored << " " << type;
            if (!read) {
                // A refusal must leave the variant untouched, because the caller goes on to the
                // general reader. That reader is not called here, as some of the refused pairs are
                // errors, such as 2147483648 in a Long field.
                EXPECT_EQ(inPlace.vt, VT_EMPTY) << c.stored;
                continue;
            }
            // The general reader runs on the same row after the fast path, and its result is the
            // standard for both the variant type and the value.
            const com::Variant expected = readValue(s, 0, type);
            EXPECT_EQ(inPlace.vt, expected.vt) << c.stored << " " << type;
            // The variant type tells which member holds the value, so the comparison is chosen by
            // it. Strings are compared by content, since their pointers differ.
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
                    // Null has no value to compare, so the type alone decides. Any further type
                    // fails, which makes a newly supported one need its own case here.
                    return expected.vt == VT_NULL;
                }
            }();
            EXPECT_TRUE(same) << c.stored << " " << type;
        }
    }
}

} // namespace
} // namespace dao::detail
