// The one-byte result codes of every exchange with the electronics, their two texts (the result
// text the detector reports, the log text of the debugger output), and UsbErrorCoder, which keeps
// the code of a detector read's last failure with an accumulated message.
#pragma once

#include <cstdint>
#include <string>

namespace veltro {

enum UsbResult : uint8_t {
    UsbUndefined = 0, // the sample reader failed with an exception
    UsbOk = 1,
    UsbTagMismatch = 2,
    UsbLengthMismatch = 3,
    UsbSettingError = 4, // a read begun with a bad zero or data count
    UsbAllocationError = 5,
    UsbCannotOpen = 6, // no device, or a read begun while another is in progress
    UsbSampleReadError = 7,
    UsbResponseReadError = 8,
    UsbCommandWriteError = 9,
    UsbLoopbackMismatch = 10,
    UsbTimeout = 11,
    UsbNotReading = 12, // a read completed that had not been begun
};

// "OK", "Tag mismatch error code", ...; "Unknown error code" for a code not in the table.
const char* UsbResultText(uint8_t code);
// The debugger output's text of codes 0 to 12; "Unknown error code" for any other.
const char* UsbLogText(uint8_t code);

class UsbErrorCoder {
public:
    // Code 1, empty text.
    void Reset();
    // Stores the code; the text is appended (after a line break) to the text held. Logs when asked.
    void Set(uint8_t code, const std::string& text, bool log);
    // Writes "USB Error: <log text>\n<text>" to the debugger output, unless the code is 1.
    void Log() const;

    uint8_t Code() const { return m_code; }
    const std::string& Text() const { return m_text; }

private:
    uint8_t m_code = UsbOk;
    std::string m_text;
};

} // namespace veltro
