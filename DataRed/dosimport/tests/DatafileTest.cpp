/*
 * Checks the reader of the block files: headers, data by type code, nested nodes, separators
 * between blocks, whole files, and the lookups and conversions on what was read. The tests put
 * their input together as text with header, arrayBlock and nestedNodes and mostly read it from a
 * string stream. The DatafileTest fixture queues the answers to the message boxes before a read
 * and compares the boxes shown afterwards, so a test states how many aborts it expects. It also
 * moves the user cache folder to a temporary one, where the dump of a failed read can be
 * inspected.
 */
#include "DataRed/dosimport/Datafile.h"

#include "DataRed/tests/ServerFixture.h"
#include "common/Exception.h"

#include <clocale>
#include <cmath>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace mirl::testing {
namespace {

// ---- Building files

// A header of the given lines, each ended with CR LF, closed by the "!" line.
std::string header(const std::vector<std::string>& lines) {
    // The CR LF matters for the closing line: a "!" ended by LF alone does not end a header, as
    // the tests on header termination show.
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text + "!\r\n";
}

// The bytes come out in the order of the host, so the binary cases need a little-endian machine to
// match the file format.
template <typename T> std::string bytesOf(const std::vector<T>& values) {
    std::string bytes(values.size() * sizeof(T), '\0');
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// The count is given apart from the bytes, so that a test can announce more elements than the
// block holds.
std::string arrayBlock(int code, const std::string& bytes, int count) {
    return header({"type=" + std::to_string(code), "array_size=" + std::to_string(count)}) + bytes;
}

// Nested nodes of the given depth, each holding one child, the last one an empty node.
std::string nestedNodes(int depth) {
    // A node's children follow directly after its header, so plain concatenation nests them. Depth
    // 2 gives three headers, the last of them the empty node.
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += header({"type=0", "head_count=1"});
    return text + header({"type=0", "head_count=0"});
}

// Every arithmetic array as doubles; nullopt for text lines or no data.
std::optional<std::vector<double>> valuesOf(const DataControlBlock& block) {
    // Going through double lets one comparison serve all element types; integers of up to 32 bits
    // and floats convert without loss.
    return std::visit(
        [](const auto& data) -> std::optional<std::vector<double>> {
            using D = std::decay_t<decltype(data)>;
            if constexpr (std::is_same_v<D, std::monostate> ||
                          std::is_same_v<D, std::vector<std::string>>)
                return std::nullopt;
            else
                return std::vector<double>(data.begin(), data.end());
        },
        block.Contents());
}

class DatafileTest : public ServerTest {
protected:
    // The old value is copied before setenv, because the pointer from getenv may no longer be
    // valid after it. The members already exist when this body runs, so m_cache has its path.
    DatafileTest() {
        if (const char* cache = std::getenv("XDG_CACHE_HOME"))
            m_previousCache = cache;
        setenv("XDG_CACHE_HOME", m_cache.path().c_str(), 1);
    }
    // A variable that was not set before is removed again and not left empty, so that later tests
    // in the process find the environment as it was.
    ~DatafileTest() override {
        if (m_previousCache)
            setenv("XDG_CACHE_HOME", m_previousCache->c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
    }

    // Reads one block from text, answering `boxes` read-abort boxes, and checks their number.
    bool read(DataControlBlock& block, const std::string& text, std::size_t boxes = 0) {
        std::istringstream file(text, std::ios::in | std::ios::binary);
        return readFrom(block, file, boxes);
    }
    bool readFrom(DataControlBlock& block, std::istream& file, std::size_t boxes) {
        // Only the boxes from here on are counted, which lets a test call this several times. The
        // answers have to be queued before the read, since the box is shown from within ReadBlock.
        const std::size_t before = m_boxes->questions().size();
        for (std::size_t i = 0; i < boxes; ++i)
            m_boxes->push(ui::Answer::Ok);
        const bool ok = block.ReadBlock(file);
        const auto questions = m_boxes->questions();
        EXPECT_EQ(questions.size() - before, boxes);
        for (std::size_t i = before; i < questions.size(); ++i) {
            EXPECT_EQ(questions[i].caption, "DcbRead");
            EXPECT_EQ(questions[i].text, "DataControlBlock abort");
            EXPECT_EQ(questions[i].buttons, ui::Buttons::Ok);
        }
        return ok;
    }

    std::filesystem::path dumpPath() const { return m_cache.path() / "veltro" / "DcbRead.dmp"; }
    // No value means that no dump was written, which differs from an empty dump. Each test has its
    // own fixture and cache folder, so a dump found here comes from the running test.
    std::optional<std::string> dump() const {
        std::ifstream file(dumpPath(), std::ios::binary);
        if (!file)
            return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    testsupport::TempDir m_cache;
    testsupport::TempDir m_files;

private:
    std::optional<std::string> m_previousCache;
};

// ---- Header

TEST_F(DatafileTest, HeaderVariantsSetCodeCountAndList) {
    // Long enough to overrun one header line: the first piece holds 161 characters, "desc=" and
    // 156 of the x, and the remaining 44 become an entry of their own.
    const std::string longValue(200, 'x');
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        int type;
        int count;
        std::vector<std::string> list;
    };
    // The count line is judged by the type known at that moment. With array_size=4 ahead of type=6
    // the block still counts as a node, so the size is not taken and the count stays 0. Code 259
    // must come out as -1, since cut to 8 bits it would pass for the supported code 3. The failing
    // rows expect no message box.
    const Case cases[] = {
        {"type before count",
         header({"type=3", "array_size=0"}),
         true,
         3,
         0,
         {"type=3", "array_size=0"}},
        {"count before type is head_count's",
         header({"array_size=4", "type=6"}),
         true,
         6,
         0,
         {"array_size=4", "type=6"}},
        {"head_count without type",
         header({"head_count=0", "x"}),
         true,
         0,
         0,
         {"head_count=0", "x"}},
        {"equals-led line skipped",
         header({"=type=9", "type=6", "=array_size=5"}),
         true,
         6,
         0,
         {"type=6"}},
        {"later line replaces",
         header({"type=6", "array_size=9", "array_size=0"}),
         true,
         6,
         0,
         {"type=6", "array_size=9", "array_size=0"}},
        {"keys are case-sensitive",
         header({"Type=6", "head_count=0"}),
         true,
         0,
         0,
         {"Type=6", "head_count=0"}},
        {"blank-led values",
         header({"type=  6xyz", "array_size=  0"}),
         true,
         6,
         0,
         {"type=  6xyz", "array_size=  0"}},
        {"value without digits is 0", header({"type=abc"}), true, 0, 0, {"type=abc"}},
        {"LF-only line end is removed",
         "type=6\n" + header({"array_size=0"}),
         true,
         6,
         0,
         {"type=6", "array_size=0"}},
        {"long line continues",
         header({"type=6", "desc=" + longValue, "array_size=0"}),
         true,
         6,
         0,
         {"type=6", ("desc=" + longValue).substr(0, 161), longValue.substr(156), "array_size=0"}},
        {"unsupported 10", header({"type=10", "array_size=0"}), false, 10, 0, {}},
        {"unsupported 19", header({"type=19"}), false, 19, 0, {}},
        {"unsupported negative", header({"type=-1"}), false, -1, 0, {}},
        {"out of 8 bits is not wrapped", header({"type=259", "array_size=0"}), false, -1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataControlBlock block;
        EXPECT_EQ(read(block, c.text), c.ok);
        EXPECT_EQ(block.Type(), c.type);
        EXPECT_EQ(block.Count(), c.count);
        // After a failure the list is not compared; the empty lists in those rows only fill the
        // field.
        if (c.ok) {
            EXPECT_EQ(block.Header(), c.list);
        }
    }
}

TEST_F(DatafileTest, HeaderWithoutTerminatorDumpsAndAborts) {
    // Four ways to miss the closing line: no "!" at all, a "!" with LF only after a type line, the
    // same alone, and an empty file.
    const std::string texts[] = {"type=3\r\narray_size=0\r\n", "type=3\n!\n", "!\n", ""};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        DataControlBlock block;
        EXPECT_FALSE(read(block, text, 1));
        EXPECT_TRUE(block.Header().empty());
        // The same single message is expected on each pass, so a new dump replaces the old one and
        // is not appended. There is no line with a file name, because the block is read from a
        // stream.
        EXPECT_EQ(dump(), "Error: ReadHeader failed to read line\r\n\r\n");
    }
}

// The first matching line wins, so "second" is never returned. A missing name, a line without "="
// and an empty value all give "", and a caller cannot tell them apart. Ignoring case is a rule of
// this lookup only; the block reader takes "Type=6" for an unknown key.
TEST_F(DatafileTest, HeaderValueIgnoresCaseAndTakesTextAfterFirstEquals) {
    const DcbHeaderList list = {"noname", "Data=a=b", "data=second", "empty="};
    EXPECT_EQ(DcbHeaderValue(list, "DATA"), "a=b");
    EXPECT_EQ(DcbHeaderValue(list, "empty"), "");
    EXPECT_EQ(DcbHeaderValue(list, "noname"), "");
    EXPECT_EQ(DcbHeaderValue(list, "missing"), "");
}

// ---- Data by type code

TEST_F(DatafileTest, BinaryCodesReadLittleEndianArrays) {
    struct Case {
        int code;
        std::string bytes;
        std::vector<double> values;
    };
    const Case cases[] = {
        {1, bytesOf<int8_t>({-1, 127}), {-1, 127}},
        {2, bytesOf<int16_t>({-2, 300}), {-2, 300}},
        {3, bytesOf<int32_t>({-70000, 1, 2, 3}), {-70000, 1, 2, 3}},
        {4, bytesOf<float>({1.5f, -0.25f}), {1.5, -0.25}},
        {5, bytesOf<double>({1e300, -2.5}), {1e300, -2.5}},
        {6, bytesOf<uint8_t>({255, 0}), {255, 0}},
        {7, bytesOf<uint16_t>({65535}), {65535}},
        {8, bytesOf<uint32_t>({4000000000u}), {4000000000.0}},
        {3, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        DataControlBlock block;
        const int count = int(c.values.size());
        // The trailing "rest" shows that exactly count times the element size is consumed, as the
        // position check below confirms.
        EXPECT_TRUE(read(block, arrayBlock(c.code, c.bytes, count) + "rest"));
        EXPECT_EQ(block.Type(), c.code);
        EXPECT_EQ(block.Count(), count);
        EXPECT_EQ(valuesOf(block), c.values);
        EXPECT_EQ(block.FilePosition(), std::streampos(arrayBlock(c.code, c.bytes, count).size()));
    }
}

TEST_F(DatafileTest, NumericTextBecomesLongOrDouble) {
    // Codes 14 and 15 end up as type 5 with doubles, codes 11, 12, 13 and 18 as type 3 with longs.
    // Integer text beyond the range is held at the limit, so 4000000000 becomes 2147483647, and
    // text without digits gives 0. A closing "!" line is consumed when it is there; any other line
    // is left for the next reader.
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        int type;
        std::vector<double> values;
        std::string rest; // what the file holds after the block
    };
    const std::string realHeader = header({"type=14", "array_size=2"});
    const Case cases[] = {
        {"reals closed by !",
         realHeader + "1.5\r\n2.25\r\n!\r\nnext",
         true,
         5,
         {1.5, 2.25},
         "next"},
        {"reals without !",
         realHeader + "1.5\r\n2.25\r\nnext\r\n",
         true,
         5,
         {1.5, 2.25},
         "next\r\n"},
        {"reals at end of file", realHeader + "1.5\r\n2.25", true, 5, {1.5, 2.25}, ""},
        {"code 15", header({"type=15", "array_size=1"}) + "-3e2\r\n!\r\n", true, 5, {-300}, ""},
        {"integers",
         header({"type=13", "array_size=3"}) + "12\r\n-7\r\n 42abc\r\n!\r\n",
         true,
         3,
         {12, -7, 42},
         ""},
        {"code 11", header({"type=11", "array_size=1"}) + "x\r\n", true, 3, {0}, ""},
        {"code 18",
         header({"type=18", "array_size=1"}) + "4000000000\r\n",
         true,
         3,
         {2147483647},
         ""},
        {"! alone is not a closing line", realHeader + "1\r\n2\r\n!\n", true, 5, {1, 2}, "!\n"},
        {"fewer lines than count", realHeader + "1.5\r\n", false, 5, {}, ""},
        {"fewer integer lines", header({"type=12", "array_size=2"}) + "1\r\n", false, 3, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataControlBlock block;
        std::istringstream file(c.text, std::ios::in | std::ios::binary);
        // No box is expected, even where lines are missing: numeric text that runs out simply
        // fails, unlike text lines, which abort with a box.
        EXPECT_EQ(readFrom(block, file, 0), c.ok);
        EXPECT_EQ(block.Type(), c.type);
        if (c.ok) {
            EXPECT_EQ(valuesOf(block), c.values);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), c.rest);
        }
    }
}

// Sets the numeric locale of the process for its lifetime; inactive when the locale is missing.
class NumericLocale {
public:
    // Calling setlocale with a null pointer only asks for the current name. The result is copied
    // into a string, since the next setlocale call may overwrite it.
    explicit NumericLocale(const char* name) : m_previous(std::setlocale(LC_NUMERIC, nullptr)) {
        m_active = std::setlocale(LC_NUMERIC, name) != nullptr;
    }
    // A copy would restore the locale a second time, possibly after someone else had changed it.
    NumericLocale(const NumericLocale&) = delete;
    NumericLocale& operator=(const NumericLocale&) = delete;
    ~NumericLocale() { std::setlocale(LC_NUMERIC, m_previous.c_str()); }
    // Asks the C library for the character in effect, so a locale that was accepted but uses a
    // point counts as unsuitable too.
    bool decimalComma() const {
        return m_active && std::string(localeconv()->decimal_point) == ",";
    }

private:
    std::string m_previous;
    bool m_active = false;
};

// Lines of real text and the values the C library's rules give them with a decimal point.
struct RealLine {
    const char* line;
    double value;
};
constexpr double infinity = std::numeric_limits<double>::infinity();
// Reading stops at the first character that does not fit, so "1,5" gives 1 and "7.5 kcounts" gives
// 7.5, while a line with no number at its start gives 0. Too large a value becomes infinity with
// its sign, too small a one becomes 0; neither makes the block fail.
constexpr RealLine realLines[] = {
    {"1.5", 1.5},         {"  -2.25e1", -22.5}, {"+0.125", 0.125},       {".5", 0.5},
    {"7.5 kcounts", 7.5}, {"1,5", 1.0},         {"x1.5", 0.0},           {"", 0.0},
    {"+-1.5", 0.0},       {"1e400", infinity},  {"-1.5e400", -infinity}, {"1e-400", 0.0},
};

// Reads realLines as a block of code 14 and of code 15 with read(block, text) and checks every
// value.
template <typename Read> void expectRealLines(Read read) {
    // Both codes must give the same values. The reading is passed in as a function because `read`
    // is a protected member of the fixture, out of reach from here.
    for (const int code : {14, 15}) {
        SCOPED_TRACE(code);
        std::string text = header(
            {"type=" + std::to_string(code), "array_size=" + std::to_string(std::size(realLines))});
        std::vector<double> expected;
        for (const RealLine& r : realLines) {
            text += std::string(r.line) + "\r\n";
            expected.push_back(r.value);
        }
        DataControlBlock block;
        ASSERT_TRUE(read(block, text + "!\r\n"));
        EXPECT_EQ(block.Type(), 5);
        EXPECT_EQ(valuesOf(block), expected);
    }
}

TEST_F(DatafileTest, RealTextFollowsTheCLibraryRules) {
    expectRealLines(
        [this](DataControlBlock& block, const std::string& text) { return read(block, text); });
}

// The files write reals with a decimal point; a host whose locale takes a comma reads them alike.
TEST_F(DatafileTest, RealTextIsReadWithADecimalPointWhateverTheLocale) {
    // Must stay alive until the lines have been read; its destructor restores the old locale, also
    // when the test is skipped.
    const NumericLocale german("de_DE.UTF-8");
    if (!german.decimalComma())
        GTEST_SKIP() << "no decimal-comma locale de_DE.UTF-8 on this machine";
    expectRealLines(
        [this](DataControlBlock& block, const std::string& text) { return read(block, text); });
}

TEST_F(DatafileTest, TextLinesAreCutAtTheirLastCarriageReturn) {
    // Longer than the 254 characters that one text line holds by default, so it is split into 254
    // and 46.
    const std::string line300(300, 'a');
    struct Case {
        const char* name;
        std::vector<std::string> headerLines;
        std::string data;
        int count;
        std::vector<std::string> lines;
    };
    // Each piece of a split line uses up one of line_count, which is why the 300 characters need a
    // count of 2. A max_line_length of 100 lets all 300 through in one piece, so that value is not
    // itself the limit. For "def" the line has no carriage return, and its line feed stays in the
    // text. A line_count of "2x" is reported as 2, yet no line is read and the read succeeds.
    const Case cases[] = {
        {"CR LF and LF",
         {"type=9", "line_count=3"},
         "abc\r\ndef\nx\ry\r\n",
         3,
         {"abc", "def\n", "x\ry"}},
        {"default size continues a long line",
         {"type=9", "line_count=2"},
         line300 + "\r\n",
         2,
         {line300.substr(0, 254), line300.substr(254)}},
        {"max_line_length widens",
         {"type=9", "line_count=1", "max_line_length=100"},
         line300 + "\r\n",
         1,
         {line300}},
        {"negative max_line_length keeps 255",
         {"type=9", "line_count=2", "max_line_length=-99"},
         line300 + "\r\n",
         2,
         {line300.substr(0, 254), line300.substr(254)}},
        {"non-integer line_count reads none", {"type=9", "line_count=2x"}, "a\r\n", 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataControlBlock block;
        EXPECT_TRUE(read(block, header(c.headerLines) + c.data));
        EXPECT_EQ(block.Type(), DcbText);
        EXPECT_EQ(block.Count(), c.count);
        // The list exists even when no line was read; it is then empty and not null.
        ASSERT_NE(block.Lines(), nullptr);
        EXPECT_EQ(*block.Lines(), c.lines);
    }
}

TEST_F(DatafileTest, MissingTextLineDumpsTheRestAndAborts) {
    DataControlBlock block;
    // Three lines are announced and two are present. By then nothing is left in the stream, so the
    // dump holds only the message.
    EXPECT_FALSE(read(block, header({"type=9", "line_count=3"}) + "one\r\ntwo\r\n", 1));
    EXPECT_EQ(dump(), "Error: Unable to read text line\r\n\r\n");
}

TEST_F(DatafileTest, NodeLinksItsChildrenInOrder) {
    // The three children differ in kind on purpose: an array, a node with a child of its own, and
    // text. The reader has to finish the inner node before it can find where the third child
    // starts.
    const std::string text = header({"type=0", "head_count=3"}) + arrayBlock(6, "\x01", 1) +
                             nestedNodes(1) + header({"type=9", "line_count=1"}) + "t\r\n";
    DataControlBlock root;
    ASSERT_TRUE(read(root, text));
    const DataControlBlock* first = root.FirstChild();
    ASSERT_NE(first, nullptr);
    const DataControlBlock* second = first->Next();
    ASSERT_NE(second, nullptr);
    const DataControlBlock* third = second->Next();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->Next(), nullptr);
    EXPECT_EQ(first->Previous(), nullptr);
    EXPECT_EQ(second->Previous(), first);
    EXPECT_EQ(third->Previous(), second);
    for (const DataControlBlock* child : {first, second, third})
        EXPECT_EQ(child->Parent(), &root);
    EXPECT_EQ(first->Type(), DcbUChar);
    ASSERT_NE(second->FirstChild(), nullptr);
    // The grandchild belongs to the second child and not to the root, although it comes from the
    // same stream.
    EXPECT_EQ(second->FirstChild()->Parent(), second);
    EXPECT_EQ(third->Type(), DcbText);
    // The position of a node lies behind its last child, not behind its own header.
    EXPECT_EQ(root.FilePosition(), std::streampos(text.size()));
}

// The second child has a header without its closing line. The return value is the same as at a
// normal end of file, so only Status, 0 here instead of DcbReadComplete, tells that the block is
// incomplete.
TEST_F(DatafileTest, NodeWithTruncatedChildFailsAndKeepsTheFirst) {
    const std::string text =
        header({"type=0", "head_count=2"}) + arrayBlock(3, bytesOf<int32_t>({1}), 1) + "type=3\r\n";
    std::istringstream file(text, std::ios::in | std::ios::binary);
    DataControlBlock root;
    m_boxes->push(ui::Answer::Ok);
    EXPECT_EQ(root.ReadBlockFromFile(file), DcbNoMoreBlocks);
    EXPECT_EQ(root.Status(), 0);
    ASSERT_NE(root.FirstChild(), nullptr);
    EXPECT_EQ(valuesOf(*root.FirstChild()), std::vector<double>{1});
    // The broken child is already linked when its read fails, so whoever walks the children after
    // a failure meets it too.
    ASSERT_NE(root.FirstChild()->Next(), nullptr);
    EXPECT_EQ(root.FirstChild()->Next()->Next(), nullptr);
    EXPECT_EQ(m_boxes->questions().size(), 1u);
}

// ---- Counts the file cannot hold

TEST_F(DatafileTest, TruncatedOrAbsurdCountsEndInTheShortDataFailure) {
    // One 4-byte value, too little for nearly any count below: two longs would need 8 bytes.
    const std::string fourBytes = bytesOf<int32_t>({1});
    struct Case {
        const char* name;
        std::string text;
    };
    // The "node past end" row announces three children, but only one "!" line follows. A header
    // that is tried and not found would write a dump, so this file has to be refused on its count
    // before the missing children are read. The last row goes one level beyond what
    // NestingUpToTheLimitIsRead accepts.
    const Case cases[] = {
        {"array past end", arrayBlock(3, fourBytes, 2)},
        {"huge array", arrayBlock(5, fourBytes, std::numeric_limits<int32_t>::max())},
        {"negative array", arrayBlock(1, fourBytes, -1)},
        {"array over limit", arrayBlock(6, fourBytes, DcbMaxElements + 1)},
        {"huge node", header({"type=0", "head_count=100000000"}) + nestedNodes(0)},
        {"negative node", header({"head_count=-5"})},
        {"node past end", header({"head_count=3"}) + "!\r\n"},
        {"huge text", header({"type=9", "line_count=2147483647"}) + "a\r\n"},
        {"negative text", header({"type=9", "line_count=-1"})},
        {"huge numeric text", header({"type=14", "array_size=2147483647"}) + "1\r\n"},
        {"nesting too deep", nestedNodes(DcbMaxDepth + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream file(c.text, std::ios::in | std::ios::binary);
        DataControlBlock block;
        EXPECT_FALSE(readFrom(block, file, 1));
        // Asks the buffer directly, because tellg gives -1 on a stream in a failed state. The read
        // has to leave the stream at its end, so that no later read takes the remaining bytes for
        // a block.
        EXPECT_EQ(file.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in),
                  std::streampos(c.text.size()));
    }
    // One check after the loop covers all rows, as a dump written by any of them would still be
    // there.
    EXPECT_FALSE(dump()) << "the short-data failure writes no dump";
}

TEST_F(DatafileTest, NestingUpToTheLimitIsRead) {
    DataControlBlock block;
    EXPECT_TRUE(read(block, nestedNodes(DcbMaxDepth)));
}

// A "!" line alone is a complete block: a node without children. Were siblings read, searched or
// freed by recursion, the calls would go DcbMaxChildren deep. The search for a name that does not
// occur makes FindBlock walk the whole list, and the destructor frees it at the end.
TEST_F(DatafileTest, ManySiblingsAreReadAndFreedWithoutRecursion) {
    std::string text = header({"type=0", "head_count=" + std::to_string(DcbMaxChildren)});
    for (int i = 0; i < DcbMaxChildren; ++i)
        text += "!\r\n";
    DataControlBlock block;
    EXPECT_TRUE(read(block, text));
    EXPECT_EQ(block.FindBlock("none"), nullptr);
}

// ---- Top-level blocks and separators

TEST_F(DatafileTest, SeparatorLinesGiveTheSeparatorCode) {
    struct Case {
        const char* name;
        std::string after;
        int separator;
    };
    // Empty lines and lines that start with "!" are passed over until a form feed, a 0x1A or the
    // end of the file decides. The whole line of the form feed is consumed, whatever else is on
    // it, so that the next block starts on a fresh line.
    const Case cases[] = {
        {"form feed after ! and empty lines", "!\r\n\r\n\x0C\r\nnext", DcbNextBlock},
        {"form feed with more on its line", "\x0C more\r\n", DcbNextBlock},
        {"end of file", "", DcbNoMoreBlocks},
        {"0x1A", "\r\n\x1A", DcbNoMoreBlocks},
        {"only empty lines", "\r\n!x\r\n", DcbNoMoreBlocks},
    };
    const std::string block = arrayBlock(6, "\x05", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream file(block + c.after, std::ios::in | std::ios::binary);
        DataControlBlock top;
        EXPECT_EQ(top.ReadBlockFromFile(file), c.separator);
        EXPECT_EQ(top.Status(), DcbReadComplete);
        // Draining the stream before asking for the position is harmless, since the block
        // remembers where its read ended.
        const std::string rest(std::istreambuf_iterator<char>(file), {});
        EXPECT_EQ(top.FilePosition(), std::streampos(block.size() + c.after.size() - rest.size()));
    }
}

TEST_F(DatafileTest, UnexpectedSeparatorLineIsFatal) {
    // The second line is no empty line to the reader, because it lacks the carriage return. Lines
    // are cut at that character, so the message shows "xyz" bare but the lone line feed as it is.
    const std::string lines[] = {"xyz\r\n", "\n"};
    const std::string shown[] = {"xyz", "\n"};
    for (int i = 0; i < 2; ++i) {
        std::istringstream file(arrayBlock(6, "", 0) + lines[i], std::ios::in | std::ios::binary);
        DataControlBlock top;
        try {
            top.ReadBlockFromFile(file);
            // Without this the test would pass silently if the read returned normally.
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(),
                      "ReadBlockFromFile: unexpected line encountered <" + shown[i] + ">");
        }
    }
}

TEST_F(DatafileTest, FormFeedSeparatedBlocksReadOneAfterAnother) {
    const std::string text =
        arrayBlock(6, "\x01", 1) + "\x0C\r\n" + arrayBlock(6, "\x02", 1) + "!\r\n\x1A";
    std::istringstream file(text, std::ios::in | std::ios::binary);
    // The two blocks share one stream: the second starts right behind the separator line that the
    // first has consumed. DcbNextBlock is the sign to go on reading, DcbNoMoreBlocks the sign to
    // stop.
    DataControlBlock first;
    DataControlBlock second;
    EXPECT_EQ(first.ReadBlockFromFile(file), DcbNextBlock);
    EXPECT_EQ(second.ReadBlockFromFile(file), DcbNoMoreBlocks);
    EXPECT_EQ(valuesOf(second), std::vector<double>{2});
    EXPECT_EQ(second.FilePosition(), std::streampos(text.size()));
}

// ---- Files

TEST_F(DatafileTest, LoadBlockFileNamesTheFileAndItsPositionInTheDump) {
    const std::string good = header({"type=0", "head_count=1"}) + arrayBlock(6, "\x07", 1);
    const std::string path = (m_files / "A.REG").string();
    // The temporary stream is closed at the end of this statement, so the data is on disk before
    // the file is loaded.
    std::ofstream(path, std::ios::binary) << good << "\x0C\r\n";
    DataControlBlock block;
    EXPECT_TRUE(block.LoadBlockFile(path));
    EXPECT_EQ(block.FileName(), path);
    EXPECT_EQ(block.Status(), DcbReadComplete);
    // The form feed line is not part of the position: LoadBlockFile reads one block and leaves the
    // separator alone.
    EXPECT_EQ(block.FilePosition(), std::streampos(good.size()));

    const std::string bad = header({"type=0", "head_count=1"}) + "type=9\r\n";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bad;
    DataControlBlock broken;
    m_boxes->push(ui::Answer::Ok);
    EXPECT_FALSE(broken.LoadBlockFile(path));
    EXPECT_EQ(broken.Status(), 0);
    // For a named file the dump starts with its path and the position of the failure, here the end
    // of the file, as the child's header breaks off there.
    EXPECT_EQ(dump(), "Reading file " + path + ", position is " + std::to_string(bad.size()) +
                          "\r\nError: ReadHeader failed to read line\r\n\r\n");

    DataControlBlock missing;
    // A file that cannot be opened fails without a name being stored, while the name is kept after
    // a successful load.
    EXPECT_FALSE(missing.LoadBlockFile((m_files / "none.reg").string()));
    EXPECT_EQ(missing.FileName(), "");
}

TEST_F(DatafileTest, DumpFollowsNoLink) {
    const std::filesystem::path target = m_files / "target";
    std::ofstream(target) << "keep";
    // The folder does not exist yet in the fresh cache, and the link needs it.
    std::filesystem::create_directories(dumpPath().parent_path());
    std::filesystem::create_symlink(target, dumpPath());
    DataControlBlock linked;
    // The text has no header end, which would normally write a dump. The box still appears, but
    // the file behind the link must keep its content.
    EXPECT_FALSE(read(linked, "x", 1));
    std::ifstream kept(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
}

TEST_F(DatafileTest, DumpPathIsInTheUserCacheFolder) {
    EXPECT_EQ(DcbReadDumpPath(), dumpPath());
    // A relative path in this variable is not used, and the folder under HOME takes its place. The
    // path is worked out anew on each call, so the change takes effect at once; the fixture's
    // destructor undoes it.
    setenv("XDG_CACHE_HOME", "relative", 1);
    const char* home = std::getenv("HOME");
    if (home) {
        EXPECT_EQ(DcbReadDumpPath(), std::filesystem::path(home) / ".cache/veltro/DcbRead.dmp");
    }
}

TEST_F(DatafileTest, ReadImportHeaderReadsTheFirstHeaderOnly) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        DcbHeaderList list;
    };
    // Without a proper "!" line the result is false, yet the lines read so far stay in the list,
    // unlike in ReadBlock, which leaves its header empty. A "!" with LF only is kept as an
    // ordinary entry. Codes and counts are just text here, so head_count=9 without children is no
    // error.
    const Case cases[] = {
        {"header",
         header({"data=Multiple RegionS", "=skip", "regions=2"}) + "type=3\r\n!\r\n",
         true,
         {"data=Multiple RegionS", "regions=2"}},
        {"codes not interpreted",
         header({"type=0", "head_count=9"}),
         true,
         {"type=0", "head_count=9"}},
        {"no ! line", "data=x\r\nregions=2\r\n", false, {"data=x", "regions=2"}},
        {"LF-only !", "data=x\n!\n", false, {"data=x", "!"}},
    };
    const std::string path = (m_files / "h.mrs").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        // The old entry shows that the list is replaced and not extended.
        DcbHeaderList list = {"old"};
        EXPECT_EQ(DataControlBlock::ReadImportHeader(path.c_str(), &list), c.ok);
        EXPECT_EQ(list, c.list);
    }
    DcbHeaderList list;
    // Null or empty arguments and a file that cannot be opened all give false and do not throw.
    EXPECT_FALSE(DataControlBlock::ReadImportHeader(nullptr, &list));
    EXPECT_FALSE(DataControlBlock::ReadImportHeader("", &list));
    EXPECT_FALSE(DataControlBlock::ReadImportHeader(path.c_str(), nullptr));
    EXPECT_FALSE(DataControlBlock::ReadImportHeader((m_files / "none").c_str(), &list));
}

// ---- Lookups and conversion

TEST_F(DatafileTest, FindBlockSearchesSiblingsBeforeChildren) {
    // root ─ A ─ A1 (data=x)      FindBlock from A meets B's child before A's own child.
    //      └ B ─ B1 (data=x)
    const std::string leaf = header({"type=0", "head_count=0", "data=Data Array"});
    const std::string text = header({"type=0", "head_count=2", "name=root"}) +
                             header({"type=0", "head_count=1", "name=A"}) + leaf +
                             header({"type=0", "head_count=1", "name=B"}) + leaf;
    DataControlBlock root;
    ASSERT_TRUE(read(root, text));
    DataControlBlock* a = root.FirstChild();
    DataControlBlock* b = a->Next();
    // The search tests the block itself, then goes on through the siblings behind it and only then
    // into its own children. From A it reaches B and B's leaf before A's leaf. It never goes back
    // or up, so B does not find A. The whole "name=value" line has to match, ignoring case; "data"
    // alone finds nothing.
    EXPECT_EQ(root.FindBlock("DATA=DATA ARRAY"), b->FirstChild());
    EXPECT_EQ(a->FindBlock("data=data array"), b->FirstChild());
    EXPECT_EQ(a->FirstChild()->FindBlock("data=Data Array"), a->FirstChild());
    EXPECT_EQ(root.FindBlock("NAME=a"), a);
    EXPECT_EQ(b->FindBlock("name=A"), nullptr);
    EXPECT_EQ(root.FindBlock("data"), nullptr);
}

TEST_F(DatafileTest, ConvertToLongRoundsClampsAndKeepsDataOnFailure) {
    // Kept out of the table below because NaN is unequal to itself and the comparison of the
    // values would fail.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        std::vector<double> after; // the values held afterwards
        int type;                  // the code afterwards
    };
    // The results fit adding 0.5 and dropping the fraction: 2.5 gives 3, -2.5 gives -2, and
    // -2147483648.0 becomes -2147483647.5 and then -2147483647. One value out of range refuses the
    // whole array: {1.0, 3.0e9} stays as floats with code 4. Unsigned types widen without a sign,
    // so 255 stays 255.
    const Case cases[] = {
        {"floats round half up",
         arrayBlock(4, bytesOf<float>({2.5f, -2.5f, 0.49f}), 3),
         true,
         {3, -2, 0},
         3},
        {"float too large",
         arrayBlock(4, bytesOf<float>({1.0f, 3.0e9f}), 2),
         false,
         {1.0, 3.0e9},
         4},
        {"double range edges",
         arrayBlock(5, bytesOf<double>({2147483646.5, -2147483648.0}), 2),
         true,
         {2147483647, -2147483647},
         3},
        {"double below range",
         arrayBlock(5, bytesOf<double>({-2147483648.5}), 1),
         false,
         {-2147483648.5},
         5},
        {"ulong too large",
         arrayBlock(8, bytesOf<uint32_t>({4000000000u}), 1),
         false,
         {4000000000.0},
         8},
        {"ulong in range",
         arrayBlock(8, bytesOf<uint32_t>({2147483647u}), 1),
         true,
         {2147483647},
         3},
        {"char widens with sign", arrayBlock(1, bytesOf<int8_t>({-1}), 1), true, {-1}, 3},
        {"int widens with sign", arrayBlock(2, bytesOf<int16_t>({-300}), 1), true, {-300}, 3},
        {"uchar without", arrayBlock(6, bytesOf<uint8_t>({255}), 1), true, {255}, 3},
        {"uint without", arrayBlock(7, bytesOf<uint16_t>({65535}), 1), true, {65535}, 3},
        {"long unchanged", arrayBlock(3, bytesOf<int32_t>({-9}), 1), true, {-9}, 3},
        {"numeric text", header({"type=15", "array_size=1"}) + "1.5\r\n", true, {2}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataControlBlock block;
        ASSERT_TRUE(read(block, c.text));
        EXPECT_EQ(block.ConvertToLong(), c.ok);
        EXPECT_EQ(block.Type(), c.type);
        EXPECT_EQ(valuesOf(block), c.after);
        if (c.ok) {
            // valuesOf hides the element type, so this confirms that the array really holds 32-bit
            // integers now.
            EXPECT_NE(block.Array<int32_t>(), nullptr);
        }
    }

    DataControlBlock notANumber;
    ASSERT_TRUE(read(notANumber, arrayBlock(5, bytesOf<double>({nan}), 1)));
    EXPECT_FALSE(notANumber.ConvertToLong());
    EXPECT_TRUE(std::isnan(notANumber.Array<double>()->front()));

    // An empty node and a text block have no numbers to convert. Even with no lines the conversion
    // is refused, and the code stays as it was.
    for (const std::string& text : {nestedNodes(0), header({"type=9", "line_count=0"})}) {
        DataControlBlock block;
        ASSERT_TRUE(read(block, text));
        const int type = block.Type();
        EXPECT_FALSE(block.ConvertToLong());
        EXPECT_EQ(block.Type(), type);
    }
}

} // namespace
} // namespace mirl::testing
