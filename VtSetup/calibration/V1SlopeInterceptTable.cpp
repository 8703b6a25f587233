/*
 * Keeps a slope and an intercept for each resolution index in two arrays and stores them as text
 * values under the configuration key in HKEY_LOCAL_MACHINE. Construction fills the arrays with
 * defaults and then reads the registry. The setters change memory alone, so new numbers reach the
 * registry only through Write. Read and Write each start a fresh message list and carry on past a
 * value that fails, but give up at once when the key does not open.
 */
#include "VtSetup/calibration/V1SlopeInterceptTable.h"

#include "VtSetup/calibration/RegistryText.h"
#include "VtSetup/calibration/V1TestParams.h"
#include "common/CFormat.h"
#include "common/Exception.h"
#include "platform/registry/Registry.h"

namespace vtsetup {

namespace {

bool validResolutionIndex(int i) {
    return i >= 0 && i < V1SlopeInterceptTable::Resolutions;
}

// Indexes count from 0 and the stored names from 1: index 0 is V1SlopeRes1 and index 4 is
// V1SlopeRes5.
std::string slopeName(int i) {
    return common::cformat("%s%d", "V1SlopeRes", i + 1);
}

std::string offsetName(int i) {
    return common::cformat("%s%d", "V1OffsetRes", i + 1);
}

// Guards the setters against writing outside the arrays; the getters share the range test but
// answer with a default instead of throwing.
void checkTableIndex(int i) {
    if (!validResolutionIndex(i))
        throw Exception("Invalid index in V1SlopeInterceptTable");
}

// One stored number: the leading number of the text (0 when it has none), or `value` unchanged
// with a line in `messages` when it cannot be read.
void readTableValue(HKEY key, const std::string& name, double& value,
                    std::vector<std::string>& messages) {
    std::string text;
    if (const LONG rc = readRegistryText(key, name, &text); rc != ERROR_SUCCESS) {
        messages.push_back(common::cformat("Error reading registry value %s: %s", name.c_str(),
                                           reg::systemMessage(rc).c_str()));
        return;
    }
    // Text after the leading number is ignored, so "0.62 V" gives 0.62.
    double number = 0.0;
    if (common::cscanf(text.c_str(), "%lf", &number) != 1)
        number = 0.0;
    value = number;
}

void writeTableValue(HKEY key, const std::string& name, double value,
                     std::vector<std::string>& messages) {
    // Six decimals are kept: a slope of 1/3 is stored as 0.333333, and that is what a later Read
    // puts in the table.
    const std::string text = common::cformat("%lf", value);
    if (const LONG rc = reg::setString(key, name, text); rc != ERROR_SUCCESS)
        messages.push_back(common::cformat("Error writing registry value %s=%s: %s", name.c_str(),
                                           text.c_str(), reg::systemMessage(rc).c_str()));
}

std::string openFailure(LONG rc) {
    return common::cformat("Error opening registry key %s: %s", ConfigurationKeyPath,
                           reg::systemMessage(rc).c_str());
}

} // namespace

V1SlopeInterceptTable::V1SlopeInterceptTable() {
    // The defaults must be in place before Read, which returns without touching the arrays when
    // the key cannot be opened.
    m_slopes.fill(DefaultSlope);
    m_offsets.fill(DefaultOffset);
    Read();
}

double V1SlopeInterceptTable::Slope(int i) const {
    return validResolutionIndex(i) ? m_slopes[std::size_t(i)] : DefaultSlope;
}

double V1SlopeInterceptTable::Offset(int i) const {
    return validResolutionIndex(i) ? m_offsets[std::size_t(i)] : DefaultOffset;
}

void V1SlopeInterceptTable::SetSlope(int i, double value) {
    checkTableIndex(i);
    m_slopes[std::size_t(i)] = value;
}

void V1SlopeInterceptTable::SetOffset(int i, double value) {
    checkTableIndex(i);
    m_offsets[std::size_t(i)] = value;
}

void V1SlopeInterceptTable::Write() {
    m_writeMessages.clear();
    reg::Key key;
    if (const LONG rc = key.open(HKEY_LOCAL_MACHINE, ConfigurationKeyPath,
                                 KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY);
        rc != ERROR_SUCCESS) {
        m_writeMessages.push_back(openFailure(rc));
        return;
    }
    // Nothing is rolled back: values written before or after a failed one stay in the registry.
    for (int i = 0; i < Resolutions; ++i) {
        writeTableValue(key.get(), slopeName(i), m_slopes[std::size_t(i)], m_writeMessages);
        writeTableValue(key.get(), offsetName(i), m_offsets[std::size_t(i)], m_writeMessages);
    }
}

void V1SlopeInterceptTable::Read() {
    m_readMessages.clear();
    reg::Key key;
    if (const LONG rc = key.open(HKEY_LOCAL_MACHINE, ConfigurationKeyPath, KEY_READ);
        rc != ERROR_SUCCESS) {
        m_readMessages.push_back(openFailure(rc));
        return;
    }
    for (int i = 0; i < Resolutions; ++i) {
        // Each pass starts from the defaults and not from the current entries, so a value that
        // cannot be read resets its entry to 0.5 or 100 even if SetSlope or SetOffset had changed
        // it.
        double slope = DefaultSlope, offset = DefaultOffset;
        readTableValue(key.get(), slopeName(i), slope, m_readMessages);
        readTableValue(key.get(), offsetName(i), offset, m_readMessages);
        m_slopes[std::size_t(i)] = slope;
        m_offsets[std::size_t(i)] = offset;
    }
}

} // namespace vtsetup
