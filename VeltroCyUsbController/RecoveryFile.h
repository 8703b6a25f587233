// The recovery file of a running accumulation ("_sp_rcv.dat"): the run's whole state (parameters,
// position, merge table, the spectrum so far and the instrument settings) as tagged values of the
// run-time library's component streaming (TWriter, TReader), with the merge table and the
// spectrum as raw bytes. The accumulators write it; the controller reads it back after a crash to
// offer and resume the run. Reading validates every count and offset against the run's geometry,
// so that a damaged file is refused with its reason instead of rebuilding a broken run.
#pragma once

#include "VeltroCyUsbController/MergeCells.h"
#include "common/Exception.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace veltro {

inline constexpr int32_t RecoveryMagic = 0x424D5451; // the bytes "QTMB"
inline constexpr const char* XAccumulatorClass = "XAccumulator";
inline constexpr const char* MergeScanClass = "MergeScan";

// A recovery file that cannot be read or is damaged; the message says why.
class ERecoveryFileError : public Exception {
public:
    using Exception::Exception;
};

// The value tags of the streaming encoding.
enum TValueType : uint8_t {
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaFalse = 8,
    vaTrue = 9,
    vaLString = 12,
};

// Appends tagged values: an integer in the smallest of 8, 16 and 32 bits that holds it, a real
// as an 80-bit extended value, a text with a one-byte length (a four-byte one above 255 bytes).
class TWriter {
public:
    explicit TWriter(std::vector<uint8_t>& out) : m_out(out) {}
    void WriteInteger(int32_t value);
    void WriteFloat(double value);
    void WriteString(const std::string& value);
    void WriteBoolean(bool value);
    void WriteRaw(const void* data, std::size_t size);

private:
    std::vector<uint8_t>& m_out;
};

// Reads tagged values; a value of another kind or the end of the data raises ERecoveryFileError.
class TReader {
public:
    explicit TReader(std::span<const uint8_t> data) : m_data(data) {}
    int32_t ReadInteger();
    double ReadFloat(); // also takes an integer, as the run-time library does
    std::string ReadString();
    bool ReadBoolean();
    void ReadRaw(void* data, std::size_t size);
    std::size_t Remaining() const { return m_data.size() - m_position; }
    std::size_t Position() const { return m_position; }

private:
    uint8_t tag();
    const uint8_t* take(std::size_t size);

    std::span<const uint8_t> m_data;
    std::size_t m_position = 0;
};

// The 80-bit extended form of a double, and back.
void DoubleToExtended(double value, uint8_t out[10]);
double ExtendedToDouble(const uint8_t in[10]);

// Everything a recovery file holds, in its order.
struct TRecoveryImage {
    std::string className; // XAccumulatorClass or MergeScanClass
    int32_t resolution = 0;
    double lowBE = 0;
    double step = 0;
    int32_t npts = 0;
    int32_t reserved = 0;
    bool linearisation = false;
    bool signature = false;
    bool gating = true;
    int32_t readsMerged = 0;
    int32_t k0 = 0, k1 = 0, minOff = 0, maxOff = 0, lastFirst = 0, lastLast = 0, k = 0;
    std::vector<TMergeCell> cells;
    std::vector<double> spectrum;
    std::string hardware; // "Name=value" lines separated by CR LF, or empty
    // XAccumulator
    int32_t readTarget = 0;
    double centreOfK0 = 0;
    int32_t ditherOffset = 0;
    // MergeScan
    int32_t scanTarget = 0;
    int32_t scansCompleted = 0;
    double startCentre = 0;
    double endCentre = 0;
    double currentCentre = 0;
};

std::vector<uint8_t> EncodeRecoveryImage(const TRecoveryImage& image);
// Decodes and validates: the magic ("XAccumulatorBase::XAccumulatorBase(): Invalid input
// file"), the class ("Unrecognized type in recovery file"), every value's kind and the geometry
// (resolution, step, points, positions, offsets and the spectrum's size must agree, so that every
// cell the run touches lies inside its spectrum). ERecoveryFileError says what is wrong.
TRecoveryImage DecodeRecoveryImage(std::span<const uint8_t> bytes);

// The class name stored in the file; empty when the file cannot be opened or is no recovery file.
std::string GetRecoveryFileType(const std::string& path);
// The file's bytes; "Error opening recovery file <path>" when it cannot be read.
std::vector<uint8_t> ReadRecoveryFile(const std::string& path);
// Replaces the file with the bytes as a whole: they are written beside it and moved into its
// place, so that a crash while writing leaves the previous file. False when that failed.
bool WriteRecoveryFileBytes(const std::string& path, std::span<const uint8_t> bytes);
// Removes the file if it exists.
void DeleteRecoveryFile(const std::string& path);

// The lines of a hardware settings text (separated by CR LF; empty lines dropped).
std::vector<std::string> HardwareLinesOf(const std::string& text);
// The integer of the line "name=value"; raises when the name is missing or the value is no
// integer.
int32_t HardwareValue(const std::vector<std::string>& lines, const std::string& name);

} // namespace veltro
