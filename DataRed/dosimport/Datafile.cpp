#include "DataRed/dosimport/Datafile.h"

#include "DataRed/numeric/functions.h"
#include "common/Exception.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/ui/MessageBox.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace mirl {

static_assert(std::endian::native == std::endian::little,
              "binary arrays of the files are little-endian and read in one piece");

namespace {

constexpr std::size_t HeaderLineChars = 161;  // a header line, CR LF included
constexpr std::size_t NumberLineChars = 1022; // a line of numeric text or a separator line
constexpr int64_t TextLineSize = 255;         // line size of text data without max_line_length
constexpr std::size_t MinBlockBytes = 3;      // the shortest block: its "!" CR LF line

constexpr const char* Terminator = "!\r\n";

// ---- Reading the file

std::streampos tell(std::istream& file) {
    return file.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
}

bool seek(std::istream& file, std::streampos position) {
    return file.rdbuf()->pubseekpos(position, std::ios::in) == position;
}

void seekToEnd(std::istream& file) {
    file.rdbuf()->pubseekoff(0, std::ios::end, std::ios::in);
}

// Bytes from the current position to the end of the file; -1 when unknown.
int64_t remainingBytes(std::istream& file) {
    const std::streampos here = tell(file);
    if (here == std::streampos(-1))
        return -1;
    const std::streampos end = file.rdbuf()->pubseekoff(0, std::ios::end, std::ios::in);
    if (end == std::streampos(-1) || !seek(file, here))
        return -1;
    return int64_t(end - here);
}

// A count the rest of the file can hold with at least bytesEach bytes an item, within limit.
bool countFits(std::istream& file, int64_t count, int64_t bytesEach, int64_t limit) {
    if (count < 0 || count > limit)
        return false;
    const int64_t remaining = remainingBytes(file);
    return remaining >= 0 && count * bytesEach <= remaining;
}

// A header line as the header list keeps it: without its line feed and the CR before it.
std::string withoutLineEnd(std::string line) {
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// ---- Text conversions

using com::equalsNoCase;

// The framework's strict integer conversion: the whole text is one 32-bit decimal integer,
// leading blanks allowed.
bool strictInteger(std::string_view text, int64_t& value) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return false;
    const std::string digits(text.substr(first));
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(digits.c_str(), &end, 10);
    if (end == digits.c_str() || *end != '\0' || errno == ERANGE ||
        parsed < std::numeric_limits<int32_t>::min() ||
        parsed > std::numeric_limits<int32_t>::max())
        return false;
    value = parsed;
    return true;
}

// Whether a number that a double cannot hold is too large for it rather than too small.
bool beyondLargestDouble(std::string_view number) {
    long double wide = 0.0L;
    if (std::from_chars(number.data(), number.data() + number.size(), wide).ec == std::errc())
        return std::fabs(wide) > 1.0L;
    // Beyond a long double too: on a line of numeric text only an exponent reaches so far.
    const auto e = number.find_first_of("eE");
    return e == std::string_view::npos || e + 1 == number.size() || number[e + 1] != '-';
}

// The leading real of a line of numeric text by the C library's rules (leading white space, the
// longest number that follows, 0 when there is none), always with a decimal point: the files are
// written so, whatever the locale of the reading process. A value too large for a double gives an
// infinity, one too small a zero, each with its sign.
double leadingReal(std::string_view line) {
    const auto first = line.find_first_not_of(" \t\n\v\f\r");
    if (first == std::string_view::npos)
        return 0.0;
    std::string_view text = line.substr(first);
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::invalid_argument)
        return 0.0;
    if (ec != std::errc::result_out_of_range)
        return value;
    const std::string_view number(text.data(), std::size_t(end - text.data()));
    const double magnitude =
        beyondLargestDouble(number) ? std::numeric_limits<double>::infinity() : 0.0;
    return number.front() == '-' ? -magnitude : magnitude;
}

// ---- The dump file

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Closes a descriptor at the end of its scope.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

// Opens the dump file for writing, creating its folder (mode 0700) when needed. Neither the
// folder nor the file may be a link, and the folder must be the user's own. -1 when it cannot.
int openDumpFile() {
    const std::filesystem::path path = DcbReadDumpPath();
    if (path.empty())
        return -1;
    const std::filesystem::path folder = path.parent_path();
    ::mkdir(folder.parent_path().c_str(), 0700); // the cache folder itself; may exist
    ::mkdir(folder.c_str(), 0700);
    const Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!dir || ::fstat(dir.get(), &info) != 0 || info.st_uid != ::getuid())
        return -1;
    Fd file(::openat(dir.get(), path.filename().c_str(),
                     O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return file.release();
}

} // namespace

bool DcbReadLine(std::istream& file, std::size_t maxChars, std::string& line) {
    line.clear();
    std::streambuf* buffer = file.rdbuf();
    while (line.size() < maxChars) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof())
            break;
        line.push_back(static_cast<char>(c));
        if (c == '\n')
            break;
    }
    return !line.empty();
}

std::string DcbHeaderValue(const DcbHeaderList& header, std::string_view name) {
    for (const std::string& line : header) {
        const auto equals = line.find('=');
        if (equals != std::string::npos &&
            equalsNoCase(std::string_view(line).substr(0, equals), name))
            return line.substr(equals + 1);
    }
    return {};
}

std::filesystem::path DcbReadDumpPath() {
    std::filesystem::path cache;
    // A relative XDG_CACHE_HOME is invalid and ignored.
    if (const std::string xdg = environment("XDG_CACHE_HOME"); !xdg.empty() && xdg.front() == '/')
        cache = xdg;
    else if (const std::string home = environment("HOME"); !home.empty())
        cache = std::filesystem::path(home) / ".cache";
    else
        return {};
    return cache / "veltro" / "DcbRead.dmp";
}

// ---- DataControlBlock

DataControlBlock::~DataControlBlock() {
    // The sibling chain may be long: unlink it step by step instead of recursively.
    std::unique_ptr<DataControlBlock> next = std::move(m_next);
    while (next)
        next = std::move(next->m_next);
}

bool DataControlBlock::ReadBlock(std::istream& file) {
    return readBlock(file, 0);
}

bool DataControlBlock::readBlock(std::istream& file, int depth) {
    m_filePosition = tell(file);
    const bool read = ReadHeader(file) && readData(file, depth);
    m_filePosition = tell(file);
    return read;
}

bool DataControlBlock::ReadHeader(std::istream& file) {
    int64_t code = DcbNode;
    int64_t count = 0;
    DcbHeaderList header;
    std::string line;
    for (;;) {
        if (!DcbReadLine(file, HeaderLineChars, line)) {
            DumpReadError(file, "ReadHeader failed to read line");
            ShowReadAbort();
            return false;
        }
        if (line == Terminator)
            break;
        if (line.front() == '=')
            continue;
        header.push_back(withoutLineEnd(line));
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string_view key = std::string_view(line).substr(0, equals);
        const char* value = line.c_str() + equals + 1;
        const char* countKey = code == DcbNode   ? "head_count"
                               : code == DcbText ? "line_count"
                                                 : "array_size";
        if (key == "type")
            code = numeric::atol(value);
        else if (key == countKey)
            count = numeric::atol(value);
    }
    // A code outside the 8-bit field is unsupported, never wrapped onto a supported one.
    m_type =
        code >= std::numeric_limits<int8_t>::min() && code <= std::numeric_limits<int8_t>::max()
            ? static_cast<int8_t>(code)
            : int8_t(-1);
    m_count = static_cast<int32_t>(count);
    m_header = std::move(header);
    return true;
}

bool DataControlBlock::readData(std::istream& file, int depth) {
    switch (m_type) {
    case DcbNode:
        return readChildren(file, depth);
    case DcbChar:
        return readBinary<int8_t>(file);
    case DcbInt:
        return readBinary<int16_t>(file);
    case DcbLong:
        return readBinary<int32_t>(file);
    case DcbFloat:
        return readBinary<float>(file);
    case DcbDouble:
        return readBinary<double>(file);
    case DcbUChar:
        return readBinary<uint8_t>(file);
    case DcbUInt:
        return readBinary<uint16_t>(file);
    case DcbULong:
        return readBinary<uint32_t>(file);
    case DcbText:
        return readText(file);
    case 11:
    case 12:
    case 13:
    case 16:
    case 17:
    case 18:
        return readNumbers(file, false);
    case 14:
    case 15:
        return readNumbers(file, true);
    default:
        return false; // unsupported code, no message
    }
}

bool DataControlBlock::readChildren(std::istream& file, int depth) {
    if (depth >= DcbMaxDepth && m_count > 0)
        return failShortData(file);
    if (!countFits(file, m_count, MinBlockBytes, DcbMaxChildren))
        return failShortData(file);
    DataControlBlock* last = nullptr;
    for (int32_t i = 0; i < m_count; ++i) {
        auto child = std::make_unique<DataControlBlock>();
        child->m_parent = this;
        child->m_previous = last;
        DataControlBlock* added = child.get();
        (last ? last->m_next : m_firstChild) = std::move(child);
        last = added;
        if (!added->readBlock(file, depth + 1))
            return false;
    }
    return true;
}

template <typename T> bool DataControlBlock::readBinary(std::istream& file) {
    if (!countFits(file, m_count, sizeof(T), DcbMaxElements))
        return failShortData(file);
    std::vector<T> values(static_cast<std::size_t>(m_count));
    const std::streamsize bytes = std::streamsize(values.size() * sizeof(T));
    if (file.rdbuf()->sgetn(reinterpret_cast<char*>(values.data()), bytes) != bytes)
        return failShortData(file);
    m_data = std::move(values);
    return true;
}

bool DataControlBlock::readText(std::istream& file) {
    int64_t lineCount = 0;
    if (!strictInteger(Value("line_count"), lineCount))
        lineCount = 0;
    if (!countFits(file, lineCount, 1, DcbMaxTextLines))
        return failShortData(file);
    int64_t lineSize = TextLineSize;
    if (int64_t maxLength = 0; strictInteger(Value("max_line_length"), maxLength))
        lineSize = std::max(TextLineSize, maxLength + TextLineSize);
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(lineCount));
    std::string line;
    for (int64_t i = 0; i < lineCount; ++i) {
        if (!DcbReadLine(file, static_cast<std::size_t>(lineSize - 1), line)) {
            DumpReadError(file, "Unable to read text line");
            ShowReadAbort();
            return false;
        }
        if (const auto cr = line.rfind('\r'); cr != std::string::npos)
            line.erase(cr);
        lines.push_back(std::move(line));
    }
    m_data = std::move(lines);
    return true;
}

bool DataControlBlock::readNumbers(std::istream& file, bool real) {
    m_type = real ? DcbDouble : DcbLong;
    if (!countFits(file, m_count, 1, DcbMaxElements))
        return failShortData(file);
    std::vector<int32_t> integers;
    std::vector<double> reals;
    std::string line;
    for (int32_t i = 0; i < m_count; ++i) {
        if (!DcbReadLine(file, NumberLineChars, line))
            return false; // fewer lines than count, no message
        if (real)
            reals.push_back(leadingReal(line));
        else
            integers.push_back(numeric::atol(line.c_str()));
    }
    // The closing "!" line may be missing: then the line read belongs to what follows.
    const std::streampos beforeClosing = tell(file);
    if (DcbReadLine(file, NumberLineChars, line) && line != Terminator) {
        if (beforeClosing == std::streampos(-1))
            throw Exception("DataControlBlock: reading numerical strings, failed to find "
                            "terminating '!', unable to get file position");
        if (!seek(file, beforeClosing))
            throw Exception("DataControlBlock: reading numerical strings, failed to find "
                            "terminating '!', unable to reset file position");
    }
    if (real)
        m_data = std::move(reals);
    else
        m_data = std::move(integers);
    return true;
}

bool DataControlBlock::failShortData(std::istream& file) const {
    seekToEnd(file);
    ShowReadAbort();
    return false;
}

int DataControlBlock::ReadBlockFromFile(std::istream& file) {
    m_filePosition = tell(file);
    if (ReadBlock(file))
        m_status = DcbReadComplete;
    int separator = DcbNoMoreBlocks;
    std::string line;
    while (DcbReadLine(file, NumberLineChars, line)) {
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
            line.resize(line.size() - 2);
        if (line.empty() || line.front() == '!')
            continue;
        if (line.front() == '\x1A')
            break;
        if (line.front() == '\x0C') {
            separator = DcbNextBlock;
            break;
        }
        throw Exception("ReadBlockFromFile: unexpected line encountered <" + line + ">");
    }
    m_filePosition = tell(file);
    return separator;
}

bool DataControlBlock::LoadBlockFile(const std::string& path) {
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file)
        return false;
    m_fileName = path;
    const bool read = ReadBlock(file);
    m_filePosition = tell(file);
    if (read)
        m_status = DcbReadComplete;
    return read;
}

const DataControlBlock* DataControlBlock::FindBlock(std::string_view text) const {
    // This block and its following siblings first, then the children of the last sibling back
    // to this block's own children: the order of searching next before child at every step.
    std::vector<const DataControlBlock*> siblings;
    for (const DataControlBlock* block = this; block; block = block->m_next.get()) {
        for (const std::string& line : block->m_header)
            if (equalsNoCase(line, text))
                return block;
        siblings.push_back(block);
    }
    for (auto it = siblings.rbegin(); it != siblings.rend(); ++it)
        if (const DataControlBlock* child = (*it)->m_firstChild.get())
            if (const DataControlBlock* found = child->FindBlock(text))
                return found;
    return nullptr;
}

DataControlBlock* DataControlBlock::FindBlock(std::string_view text) {
    return const_cast<DataControlBlock*>(std::as_const(*this).FindBlock(text));
}

namespace {

template <typename T> bool widen(const DataControlBlock::Data& data, std::vector<int32_t>& out) {
    const auto* values = std::get_if<std::vector<T>>(&data);
    if (!values)
        return false;
    out.assign(values->begin(), values->end());
    return true;
}

bool clampUnsigned(const DataControlBlock::Data& data, std::vector<int32_t>& out) {
    const auto* values = std::get_if<std::vector<uint32_t>>(&data);
    if (!values)
        return false;
    bool inRange = true;
    for (const uint32_t v : *values) {
        inRange = inRange && v <= uint32_t(std::numeric_limits<int32_t>::max());
        out.push_back(
            static_cast<int32_t>(std::min<uint32_t>(v, std::numeric_limits<int32_t>::max())));
    }
    return inRange;
}

// Reals to integers: plus one half, truncated toward zero; values off the 32-bit range (and not
// a number) are clamped and fail the conversion.
template <typename T>
bool roundReals(const DataControlBlock::Data& data, std::vector<int32_t>& out) {
    const auto* values = std::get_if<std::vector<T>>(&data);
    if (!values)
        return false;
    bool inRange = true;
    for (const T v : *values) {
        const double value = v;
        if (std::isnan(value) || value < -2147483648.0) {
            out.push_back(std::numeric_limits<int32_t>::min());
            inRange = false;
        } else if (value > 2147483646.5) {
            out.push_back(std::numeric_limits<int32_t>::max());
            inRange = false;
        } else {
            out.push_back(static_cast<int32_t>(value + 0.5));
        }
    }
    return inRange;
}

} // namespace

bool DataControlBlock::ConvertToLong() {
    std::vector<int32_t> converted;
    bool ok = false;
    switch (m_type) {
    case DcbLong:
        return std::holds_alternative<std::vector<int32_t>>(m_data);
    case DcbChar:
        ok = widen<int8_t>(m_data, converted);
        break;
    case DcbInt:
        ok = widen<int16_t>(m_data, converted);
        break;
    case DcbUChar:
        ok = widen<uint8_t>(m_data, converted);
        break;
    case DcbUInt:
        ok = widen<uint16_t>(m_data, converted);
        break;
    case DcbULong:
        ok = clampUnsigned(m_data, converted);
        break;
    case DcbFloat:
        ok = roundReals<float>(m_data, converted);
        break;
    case DcbDouble:
        ok = roundReals<double>(m_data, converted);
        break;
    default:
        return false;
    }
    if (!ok)
        return false;
    m_data = std::move(converted);
    m_type = DcbLong;
    return true;
}

bool DataControlBlock::ReadImportHeader(const char* path, DcbHeaderList* list) {
    if (!path || !*path || !list)
        return false;
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file)
        return false;
    list->clear();
    std::string line;
    while (DcbReadLine(file, HeaderLineChars, line)) {
        if (line == Terminator)
            return true;
        if (line.front() != '=')
            list->push_back(withoutLineEnd(line));
    }
    return false;
}

void DataControlBlock::DumpReadError(std::istream& file, const std::string& message) const {
    const Fd dump(openDumpFile());
    if (!dump)
        return; // no dump when the file cannot be created
    std::string text;
    for (const DataControlBlock* block = this; block; block = block->m_parent) {
        if (block->m_fileName.empty())
            continue;
        text = "Reading file " + block->m_fileName + ", position is " +
               std::to_string(static_cast<long>(tell(file))) + "\r\n";
        break;
    }
    text += "Error: " + message + "\r\n\r\n";
    if (!writeAll(dump.get(), text.data(), text.size()))
        return;
    char buffer[65536];
    for (;;) {
        const std::streamsize read = file.rdbuf()->sgetn(buffer, sizeof buffer);
        if (read <= 0 || !writeAll(dump.get(), buffer, std::size_t(read)))
            return;
    }
}

void DataControlBlock::ShowReadAbort() {
    MessageBox("DataControlBlock abort", "DcbRead", MB_OK);
}

} // namespace mirl
