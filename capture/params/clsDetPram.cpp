/*
 * Derives the energy step and width of five resolutions from the configuration when the object is
 * made. The gate must be read first, because its channel count enters every width. Afterwards the
 * getters only check the resolution and return the stored values.
 */
#include "capture/params/clsDetPram.h"

#include "capture/params/RegReadConf.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <string>

namespace {

// The text after the second comma; the whole text when it holds fewer than two commas.
std::string lastConstant(const std::string& text) {
    // "a,b,0.026" gives "0.026"; with one comma or none the text goes to the conversion whole.
    const auto first = text.find(',');
    if (first == std::string::npos)
        return text;
    const auto second = text.find(',', first + 1);
    return second == std::string::npos ? text : text.substr(second + 1);
}

// a - b + 1 in the run time's 16-bit arithmetic.
int16_t channelCount(int16_t right, int16_t left) {
    // Computed in 32 bits, where two 16-bit limits cannot overflow, and then checked before
    // narrowing.
    const int32_t count = int32_t(right) - int32_t(left) + 1;
    if (count < INT16_MIN || count > INT16_MAX)
        throw vb::Error(vb::errOverflow);
    return int16_t(count);
}

void checkResolution(int16_t n) {
    if (n < 1 || n > 5)
        throw vb::Error(vb::errSubscriptOutOfRange);
}

} // namespace

clsDetPram::clsDetPram() {
    m_lChNbr = RegReadConf::ReadDetectorGateRight();
    m_hChNbr = RegReadConf::ReadDetectorGateLeft();
    m_nbrDatPts = channelCount(m_lChNbr, m_hChNbr);
    for (int16_t n = 1; n <= 5; ++n) {
        const std::string constant = lastConstant(RegReadConf::ReadDetConstantsRes(n));
        m_evstp[std::size_t(n)] = float(vb::CDbl(com::Variant(constant)));
        // 129 channels span 128 steps, so the default gate and 0.026 give a width of 3.328.
        m_detWth[std::size_t(n)] = m_evstp[std::size_t(n)] * float(m_nbrDatPts - 1);
        if (m_detWth[std::size_t(n)] < 1 || m_detWth[std::size_t(n)] > 25)
            MessageBox("The Detector Width found for Res# " + std::to_string(n) +
                           " is out of range.  Check the Configuration table values.",
                       "", MB_OK);
    }
}

float clsDetPram::DetWth(int16_t n) const {
    checkResolution(n);
    return m_detWth[std::size_t(n)];
}

float clsDetPram::Evstp(int16_t n) const {
    checkResolution(n);
    return m_evstp[std::size_t(n)];
}
