#include "VeltroCyUsbController/RecoveryFile.h"

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace veltro {

namespace {

constexpr std::size_t MaxFileSize = std::size_t(64) << 20;
constexpr int32_t MaxCells = 1 << 16;
constexpr int32_t MaxSpectrumCells = 1 << 22;
constexpr int32_t MaxPoints = 65535; // the request's points are 16 bits

[[noreturn]] void damaged(const std::string& what) {
    throw ERecoveryFileError("Recovery file damaged: " + what);
}

void putLittle(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

uint64_t getLittle(const uint8_t* in, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | in[i];
    return value;
}

void require(bool holds, const std::string& what) {
    if (!holds)
        damaged(what);
}

} // namespace

// ---- Tagged values -----------------------------------------------------------------------------

void DoubleToExtended(double value, uint8_t out[10]) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const uint16_t sign = uint16_t(bits >> 63);
    const int exponent = int(bits >> 52 & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    uint64_t mantissa = 0;
    int biased = 0;
    if (exponent == 0x7FF) { // infinity or not a number
        biased = 0x7FFF;
        mantissa = uint64_t(1) << 63 | fraction << 11;
    } else if (exponent == 0) { // zero or subnormal
        if (fraction != 0) {
            const int top = 63 - std::countl_zero(fraction); // 0 to 51
            mantissa = fraction << (63 - top);
            biased = top - 1074 + 16383;
        }
    } else {
        biased = exponent - 1023 + 16383;
        mantissa = uint64_t(1) << 63 | fraction << 11;
    }
    for (int i = 0; i < 8; ++i)
        out[i] = uint8_t(mantissa >> (8 * i));
    const uint16_t top = uint16_t(sign << 15 | biased);
    out[8] = uint8_t(top);
    out[9] = uint8_t(top >> 8);
}

double ExtendedToDouble(const uint8_t in[10]) {
    const uint64_t mantissa = getLittle(in, 8);
    const int top = int(getLittle(in + 8, 2));
    const bool negative = (top & 0x8000) != 0;
    const int biased = top & 0x7FFF;
    double value = 0;
    if (biased == 0x7FFF)
        value = (mantissa << 1) != 0 ? std::numeric_limits<double>::quiet_NaN()
                                     : std::numeric_limits<double>::infinity();
    else if (mantissa != 0)
        value = std::ldexp(double(mantissa), biased - 16383 - 63);
    return negative ? -value : value;
}

void TWriter::WriteInteger(int32_t value) {
    if (value >= -128 && value <= 127) {
        m_out.push_back(vaInt8);
        putLittle(m_out, uint64_t(uint8_t(int8_t(value))), 1);
    } else if (value >= -32768 && value <= 32767) {
        m_out.push_back(vaInt16);
        putLittle(m_out, uint64_t(uint16_t(int16_t(value))), 2);
    } else {
        m_out.push_back(vaInt32);
        putLittle(m_out, uint64_t(uint32_t(value)), 4);
    }
}

void TWriter::WriteFloat(double value) {
    m_out.push_back(vaExtended);
    uint8_t extended[10];
    DoubleToExtended(value, extended);
    m_out.insert(m_out.end(), extended, extended + 10);
}

void TWriter::WriteString(const std::string& value) {
    if (value.size() <= 255) {
        m_out.push_back(vaString);
        putLittle(m_out, value.size(), 1);
    } else {
        m_out.push_back(vaLString);
        putLittle(m_out, value.size(), 4);
    }
    m_out.insert(m_out.end(), value.begin(), value.end());
}

void TWriter::WriteBoolean(bool value) {
    m_out.push_back(value ? vaTrue : vaFalse);
}

void TWriter::WriteRaw(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    m_out.insert(m_out.end(), bytes, bytes + size);
}

const uint8_t* TReader::take(std::size_t size) {
    if (size > Remaining())
        damaged("it ends at byte " + std::to_string(m_data.size()) + " inside a value");
    const uint8_t* at = m_data.data() + m_position;
    m_position += size;
    return at;
}

uint8_t TReader::tag() {
    return *take(1);
}

int32_t TReader::ReadInteger() {
    const std::size_t at = m_position;
    switch (tag()) {
    case vaInt8:
        return int8_t(*take(1));
    case vaInt16:
        return int16_t(uint16_t(getLittle(take(2), 2)));
    case vaInt32:
        return int32_t(uint32_t(getLittle(take(4), 4)));
    default:
        damaged("an integer was expected at byte " + std::to_string(at));
    }
}

double TReader::ReadFloat() {
    if (Remaining() == 0)
        take(1); // the end of the file
    if (m_data[m_position] == vaExtended) {
        ++m_position;
        return ExtendedToDouble(take(10));
    }
    const std::size_t at = m_position;
    if (Remaining() == 0 ||
        (m_data[at] != vaInt8 && m_data[at] != vaInt16 && m_data[at] != vaInt32))
        damaged("a number was expected at byte " + std::to_string(at));
    return ReadInteger();
}

std::string TReader::ReadString() {
    const std::size_t at = m_position;
    std::size_t length = 0;
    switch (tag()) {
    case vaString:
        length = *take(1);
        break;
    case vaLString:
        length = std::size_t(getLittle(take(4), 4));
        break;
    default:
        damaged("a text was expected at byte " + std::to_string(at));
    }
    const uint8_t* text = take(length);
    return std::string(reinterpret_cast<const char*>(text), length);
}

bool TReader::ReadBoolean() {
    const std::size_t at = m_position;
    switch (tag()) {
    case vaTrue:
        return true;
    case vaFalse:
        return false;
    default:
        damaged("a Boolean was expected at byte " + std::to_string(at));
    }
}

void TReader::ReadRaw(void* data, std::size_t size) {
    std::memcpy(data, take(size), size);
}

// ---- The image ---------------------------------------------------------------------------------

std::vector<uint8_t> EncodeRecoveryImage(const TRecoveryImage& image) {
    std::vector<uint8_t> bytes;
    bytes.reserve(512 + image.cells.size() * sizeof(TMergeCell) + image.spectrum.size() * 8);
    TWriter base(bytes);
    base.WriteInteger(RecoveryMagic);
    base.WriteString(image.className);
    base.WriteInteger(image.resolution);
    base.WriteFloat(image.lowBE);
    base.WriteFloat(image.step);
    base.WriteInteger(image.npts);
    base.WriteInteger(image.reserved);
    base.WriteBoolean(image.linearisation);
    base.WriteBoolean(image.signature);
    base.WriteBoolean(image.gating);
    base.WriteInteger(image.readsMerged);
    for (const int32_t value :
         {image.k0, image.k1, image.minOff, image.maxOff, image.lastFirst, image.lastLast, image.k})
        base.WriteInteger(value);
    base.WriteInteger(int32_t(image.cells.size()));
    for (const TMergeCell& cell : image.cells) {
        uint8_t raw[sizeof(TMergeCell)]{};
        const uint64_t weight = std::bit_cast<uint64_t>(cell.weight);
        for (int i = 0; i < 8; ++i)
            raw[i] = uint8_t(weight >> (8 * i));
        raw[8] = cell.whole;
        for (int i = 0; i < 4; ++i) {
            raw[12 + i] = uint8_t(uint32_t(cell.channel) >> (8 * i));
            raw[16 + i] = uint8_t(uint32_t(cell.offset) >> (8 * i));
        }
        base.WriteRaw(raw, sizeof raw);
    }
    base.WriteInteger(int32_t(image.spectrum.size()));
    for (const double value : image.spectrum) {
        const uint64_t bits = std::bit_cast<uint64_t>(value);
        uint8_t raw[8];
        for (int i = 0; i < 8; ++i)
            raw[i] = uint8_t(bits >> (8 * i));
        base.WriteRaw(raw, 8);
    }
    base.WriteString(image.hardware);
    TWriter classPart(bytes); // continues on the same stream
    if (image.className == XAccumulatorClass) {
        classPart.WriteInteger(image.readTarget);
        classPart.WriteFloat(image.centreOfK0);
        classPart.WriteInteger(image.ditherOffset);
    } else {
        classPart.WriteInteger(image.scanTarget);
        classPart.WriteInteger(image.scansCompleted);
        classPart.WriteFloat(image.startCentre);
        classPart.WriteFloat(image.endCentre);
        classPart.WriteFloat(image.currentCentre);
    }
    return bytes;
}

namespace {

void readCells(TReader& in, TRecoveryImage& image) {
    const int32_t n = in.ReadInteger();
    require(n >= 1 && n <= MaxCells, "it names " + std::to_string(n) + " merge cells");
    require(std::size_t(n) * sizeof(TMergeCell) <= in.Remaining(),
            "its " + std::to_string(n) + " merge cells go past its end");
    image.cells.resize(std::size_t(n));
    for (TMergeCell& cell : image.cells) {
        uint8_t raw[sizeof(TMergeCell)];
        in.ReadRaw(raw, sizeof raw);
        cell.weight = std::bit_cast<double>(getLittle(raw, 8));
        cell.whole = raw[8];
        cell.channel = int32_t(uint32_t(getLittle(raw + 12, 4)));
        cell.offset = int32_t(uint32_t(getLittle(raw + 16, 4)));
        require(cell.channel >= FirstChannel && cell.channel < FirstChannel + ChannelCount,
                "a merge cell names detector channel " + std::to_string(cell.channel));
        require(cell.offset >= image.minOff && cell.offset <= image.maxOff,
                "a merge cell's offset " + std::to_string(cell.offset) + " lies outside " +
                    std::to_string(image.minOff) + " to " + std::to_string(image.maxOff));
        require(std::isfinite(cell.weight) && cell.weight > 0 && cell.weight <= 1,
                "a merge cell's weight is not between 0 and 1");
        require(cell.whole == (cell.weight == 1.0 ? 1 : 0), "a merge cell's whole flag is wrong");
    }
}

void readSpectrum(TReader& in, TRecoveryImage& image) {
    const int64_t expected =
        int64_t(image.k1) - image.k0 + int64_t(image.maxOff) - image.minOff + 4;
    const int32_t m = in.ReadInteger();
    require(m == expected, "its spectrum holds " + std::to_string(m) +
                               " cells where its positions and offsets need " +
                               std::to_string(expected));
    require(m <= MaxSpectrumCells && std::size_t(m) * 8 <= in.Remaining(),
            "its spectrum of " + std::to_string(m) + " cells goes past its end");
    image.spectrum.resize(std::size_t(m));
    for (double& value : image.spectrum) {
        uint8_t raw[8];
        in.ReadRaw(raw, 8);
        value = std::bit_cast<double>(getLittle(raw, 8));
        require(std::isfinite(value), "its spectrum holds a value that is not a number");
    }
}

// The points delivered lie inside the spectrum: point j is the cell of sum j + dither, element
// j + dither - k0 - minOff + 2.
void checkDelivery(const TRecoveryImage& image, int32_t dither) {
    const int64_t first = int64_t(dither) - image.k0 - image.minOff + 2;
    const int64_t last = first + image.npts - 1;
    require(first >= 0 && last < int64_t(image.spectrum.size()),
            "its " + std::to_string(image.npts) + " points do not lie inside its spectrum");
}

} // namespace

TRecoveryImage DecodeRecoveryImage(std::span<const uint8_t> bytes) {
    TReader in(bytes);
    TRecoveryImage image;
    if (bytes.empty() || in.ReadInteger() != RecoveryMagic)
        throw ERecoveryFileError("XAccumulatorBase::XAccumulatorBase(): Invalid input file");
    image.className = in.ReadString();
    const bool unscanned = image.className == XAccumulatorClass;
    if (!unscanned && image.className != MergeScanClass)
        throw ERecoveryFileError("Unrecognized type in recovery file");
    image.resolution = in.ReadInteger();
    require(image.resolution >= 0 && image.resolution <= 4,
            "resolution " + std::to_string(image.resolution));
    image.lowBE = in.ReadFloat();
    image.step = in.ReadFloat();
    image.npts = in.ReadInteger();
    require(std::isfinite(image.lowBE), "its low binding energy is not a number");
    require(std::isfinite(image.step) && image.step > 0, "its step is not a positive number");
    require(image.npts >= (unscanned ? 1 : 2) && image.npts <= MaxPoints,
            std::to_string(image.npts) + " points");
    image.reserved = in.ReadInteger();
    image.linearisation = in.ReadBoolean();
    image.signature = in.ReadBoolean();
    image.gating = in.ReadBoolean();
    image.readsMerged = in.ReadInteger();
    require(image.readsMerged >= 0, "a negative count of reads");
    for (int32_t* value : {&image.k0, &image.k1, &image.minOff, &image.maxOff, &image.lastFirst,
                           &image.lastLast, &image.k})
        *value = in.ReadInteger();
    require(image.k0 <= image.k1 && image.k >= image.k0 && image.k <= image.k1,
            "its position " + std::to_string(image.k) + " lies outside " +
                std::to_string(image.k0) + " to " + std::to_string(image.k1));
    require(image.minOff <= image.maxOff, "its offsets run backwards");
    readCells(in, image);
    readSpectrum(in, image);
    image.hardware = in.ReadString();
    if (unscanned) {
        image.readTarget = in.ReadInteger();
        image.centreOfK0 = in.ReadFloat();
        image.ditherOffset = in.ReadInteger();
        require(image.readTarget >= 0, "a negative read target");
        require(std::isfinite(image.centreOfK0), "its centre is not a number");
        require(image.ditherOffset == 0 || image.ditherOffset == 2,
                "dither offset " + std::to_string(image.ditherOffset));
        require(image.k1 - image.k0 == (image.ditherOffset != 0 ? 4 : 0),
                "its positions do not match its dither");
        checkDelivery(image, image.ditherOffset);
    } else {
        image.scanTarget = in.ReadInteger();
        image.scansCompleted = in.ReadInteger();
        image.startCentre = in.ReadFloat();
        image.endCentre = in.ReadFloat();
        image.currentCentre = in.ReadFloat();
        require(image.scanTarget >= 0 && image.scansCompleted >= 0, "a negative count of scans");
        require(std::isfinite(image.startCentre) && std::isfinite(image.endCentre) &&
                    std::isfinite(image.currentCentre),
                "its centres are not numbers");
        checkDelivery(image, 0);
    }
    return image;
}

// ---- The file ----------------------------------------------------------------------------------

std::vector<uint8_t> ReadRecoveryFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw ERecoveryFileError("Error opening recovery file " + path);
    std::vector<uint8_t> bytes;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok && std::size_t(info.st_size) > MaxFileSize) {
        ::close(fd);
        damaged("it is larger than any accumulation writes");
    }
    while (ok) {
        uint8_t chunk[65536];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (bytes.size() > MaxFileSize) {
            ::close(fd);
            damaged("it is larger than any accumulation writes");
        }
    }
    ::close(fd);
    if (!ok)
        throw ERecoveryFileError("Error opening recovery file " + path);
    return bytes;
}

std::string GetRecoveryFileType(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    uint8_t head[300];
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    if (n <= 0)
        return {};
    try {
        TReader in(std::span<const uint8_t>(head, std::size_t(n)));
        if (in.ReadInteger() != RecoveryMagic)
            return {};
        return in.ReadString();
    } catch (const ERecoveryFileError&) {
        return {};
    }
}

bool WriteRecoveryFileBytes(const std::string& path, std::span<const uint8_t> bytes) {
    const std::string temporary = path + ".new";
    ::unlink(temporary.c_str());
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += std::size_t(n);
    }
    const bool ok = written == bytes.size() && ::fdatasync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

void DeleteRecoveryFile(const std::string& path) {
    ::unlink(path.c_str());
}

std::vector<std::string> HardwareLinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        if (end > at)
            lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

int32_t HardwareValue(const std::vector<std::string>& lines, const std::string& name) {
    std::string text; // a missing name reads as the empty text, which is no integer
    for (const std::string& line : lines) {
        if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 &&
            line[name.size()] == '=') {
            text = line.substr(name.size() + 1);
            break;
        }
    }
    int32_t value = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || stop != text.data() + text.size())
        throw Exception("'" + text + "' is not a valid integer value");
    return value;
}

} // namespace veltro
