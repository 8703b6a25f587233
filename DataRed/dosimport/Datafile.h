// The data control blocks of the DOS-era acquisition software: `DataControlBlock` reads a .MRS,
// .REG or .DPR file into a tree of blocks (a header of name=value lines, then child blocks, a
// binary array, numbers written as text or text lines), which the DOS-era imports walk.
// Files are only read, never written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mirl {

// Type codes of the file's type table; 11 to 18 are text forms of the binary codes.
enum DcbTypeCode : int8_t {
    DcbNode = 0,
    DcbChar = 1,
    DcbInt = 2,
    DcbLong = 3,
    DcbFloat = 4,
    DcbDouble = 5,
    DcbUChar = 6,
    DcbUInt = 7,
    DcbULong = 8,
    DcbText = 9,
};

// Status of a block read completely, with everything below it.
inline constexpr int32_t DcbReadComplete = 1024;

// Separator codes of ReadBlockFromFile.
inline constexpr int DcbNextBlock = 12;    // a form feed: another top-level block follows
inline constexpr int DcbNoMoreBlocks = 26; // 0x1A or the end of the file

// Limits on what the counts of a file may ask for. A larger count, or one that the rest of the
// file cannot hold, is taken for a truncated file.
inline constexpr int32_t DcbMaxElements = 1 << 24; // array elements or numeric lines of a block
inline constexpr int32_t DcbMaxTextLines = 1 << 20;
inline constexpr int32_t DcbMaxChildren = 1 << 16;
inline constexpr int DcbMaxDepth = 32; // levels of nodes below a top-level block

// The header list: the header lines in file order, "name=value", line ends removed.
using DcbHeaderList = std::vector<std::string>;

// The value of the first line whose name (the text before its first "=") equals name without
// regard to case; empty when there is none.
std::string DcbHeaderValue(const DcbHeaderList& header, std::string_view name);

// Reads like the C library's line reader: at most maxChars characters, ending after a line
// feed. False when the file ended before any character.
bool DcbReadLine(std::istream& file, std::size_t maxChars, std::string& line);

// Where DumpReadError writes "DcbRead.dmp": the "veltro" folder of the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache). Empty when the user has no home.
std::filesystem::path DcbReadDumpPath();

class DataControlBlock {
public:
    using Data = std::variant<std::monostate, std::vector<int8_t>, std::vector<int16_t>,
                              std::vector<int32_t>, std::vector<float>, std::vector<double>,
                              std::vector<uint8_t>, std::vector<uint16_t>, std::vector<uint32_t>,
                              std::vector<std::string>>;

    DataControlBlock() = default;
    DataControlBlock(const DataControlBlock&) = delete;
    DataControlBlock& operator=(const DataControlBlock&) = delete;
    // Destroys the following siblings and the children too.
    ~DataControlBlock();

    // Reads this (fresh) block's header and its data from the file's current position.
    bool ReadBlock(std::istream& file);
    // Reads the header lines up to the "!" line, interpreting `type` and the count key.
    bool ReadHeader(std::istream& file);
    // Reads one top-level block (its outcome is the status) and the separator lines after it;
    // gives DcbNextBlock or DcbNoMoreBlocks. Throws Exception for an unexpected separator line.
    int ReadBlockFromFile(std::istream& file);
    // Reads the block tree at the start of the file at path; false when it cannot be opened or
    // read. The separator after the block is not read.
    bool LoadBlockFile(const std::string& path);
    // The first block, in search order, whose header holds a line equal to text without regard
    // to case: this block, its following siblings with their subtrees, then its children.
    DataControlBlock* FindBlock(std::string_view text);
    const DataControlBlock* FindBlock(std::string_view text) const;
    // Converts the data to 32-bit integers (code DcbLong); on failure nothing changes.
    bool ConvertToLong();
    // The first header of the file at path, up to its "!" line, into list; codes and counts are
    // not interpreted. False for a missing path or list, an unreadable file or no "!" line.
    static bool ReadImportHeader(const char* path, DcbHeaderList* list);
    // The box that ends a read the file cannot satisfy: "DataControlBlock abort", "DcbRead", OK.
    static void ShowReadAbort();

    int8_t Type() const { return m_type; }
    int32_t Count() const { return m_count; }
    DataControlBlock* Previous() const { return m_previous; }
    DataControlBlock* Next() const { return m_next.get(); }
    DataControlBlock* Parent() const { return m_parent; }
    DataControlBlock* FirstChild() const { return m_firstChild.get(); }
    const std::string& FileName() const { return m_fileName; }
    const DcbHeaderList& Header() const { return m_header; }
    std::string Value(std::string_view name) const { return DcbHeaderValue(m_header, name); }
    const Data& Contents() const { return m_data; }
    // The array of element type T, or null when the data are of another kind.
    template <typename T> const std::vector<T>* Array() const {
        return std::get_if<std::vector<T>>(&m_data);
    }
    const std::vector<std::string>* Lines() const { return Array<std::string>(); }
    int32_t Status() const { return m_status; }
    std::streampos FilePosition() const { return m_filePosition; }

private:
    bool readBlock(std::istream& file, int depth);
    bool readData(std::istream& file, int depth);
    bool readChildren(std::istream& file, int depth);
    template <typename T> bool readBinary(std::istream& file);
    bool readText(std::istream& file);
    bool readNumbers(std::istream& file, bool real);
    // The failure for a count that the file cannot hold: the rest of the file is passed over.
    bool failShortData(std::istream& file) const;
    // Writes the message and the rest of the file into the dump file.
    void DumpReadError(std::istream& file, const std::string& message) const;

    int8_t m_type = DcbNode;
    int32_t m_count = 0;
    DataControlBlock* m_previous = nullptr;
    std::unique_ptr<DataControlBlock> m_next;
    DataControlBlock* m_parent = nullptr;
    std::unique_ptr<DataControlBlock> m_firstChild;
    std::string m_fileName;
    DcbHeaderList m_header;
    Data m_data;
    int32_t m_status = 0;
    std::streampos m_filePosition = 0;
};

} // namespace mirl
