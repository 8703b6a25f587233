#include "VeltroCyUsbController/USB_Driver/UsbErrorCoder.h"

#include "platform/trace/Trace.h"

#include <array>

namespace veltro {

namespace {

struct Texts {
    const char* result;
    const char* log;
};

constexpr std::array<Texts, 13> CodeTexts = {{
    {"Error Undefined", "Undefined, Unused Error"},
    {"OK", "OK"},
    {"Tag mismatch error code", "Tag mismatch error code"},
    {"Length mismatch error code", "Length mismatch error code"},
    {"Setting error code", "Setting error code"},
    {"Host unable to allocate the sample buffer", "Host unable to allocate the sample buffer"},
    {"Host cannot open the USB device", "Host cannot open the USB device"},
    {"Host cannot read the sample pipe", "Host cannot read the sample pipe"},
    {"Host cannot read the response pipe", "Host cannot read the response pipe"},
    {"Host cannot write to the command pipe", "Host cannot write to the command pipe"},
    {"Device loopback value doesn't match host loopback value",
     "Device loopback value doesn't match host loopback value"},
    {"Timeout waiting for read to complete", "Thread timeout"},
    {"Unknown error code", "Unspecified error"},
}};

constexpr const char* UnknownText = "Unknown error code";

} // namespace

const char* UsbResultText(uint8_t code) {
    return code < CodeTexts.size() ? CodeTexts[code].result : UnknownText;
}

const char* UsbLogText(uint8_t code) {
    return code < CodeTexts.size() ? CodeTexts[code].log : UnknownText;
}

void UsbErrorCoder::Reset() {
    m_code = UsbOk;
    m_text.clear();
}

void UsbErrorCoder::Set(uint8_t code, const std::string& text, bool log) {
    m_code = code;
    m_text = m_text.empty() ? text : m_text + "\n" + text;
    if (log)
        Log();
}

void UsbErrorCoder::Log() const {
    if (m_code == UsbOk)
        return;
    OutputDebugString(std::string("USB Error: ") + UsbLogText(m_code) + "\n" + m_text);
}

} // namespace veltro
