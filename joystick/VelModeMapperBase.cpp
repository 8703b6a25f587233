#include "joystick/VelModeMapperBase.h"

#include "common/Exception.h"

#include <cmath>

namespace joystick {

namespace {

double logDenominator(double lambda, const TVelModeMapperBase::VelocityMapperData& d) {
    return std::exp(lambda * double(d.AxisMax - d.AxisCentre)) - 1;
}

} // namespace

double TVelModeMapperBase::Velocity(int32_t position) const {
    const auto& d = m_data;
    if (position > d.AxisMax)
        position = d.AxisMax;
    else if (position < d.AxisMin)
        position = d.AxisMin;
    const double offset = double(position) - double(d.AxisCentre);
    const double span = double(d.AxisMax) - double(d.AxisMin);
    switch (d.MapMode) {
    case 1:
        return offset * d.VMaxFast * 2 / span;
    case 2: {
        const double v = (std::exp(d.Lamda * std::fabs(offset)) - 1) * m_logScale;
        return position < d.AxisCentre ? -v : v;
    }
    default:
        return offset * d.VMaxSlow * 2 / span;
    }
}

void TVelModeMapperBase::set_MapMode(uint8_t mode) {
    m_data.MapMode = mode;
    if (mode == 2)
        UpdateLogScale();
}

void TVelModeMapperBase::set_VMaxSlow(double v) {
    if (!(v > 0))
        throw Exception("TVelModeMapper::set_VMaxSlow(): velocity <= 0");
    m_data.VMaxSlow = v;
}

void TVelModeMapperBase::set_VMaxFast(double v) {
    if (!(v > 0))
        throw Exception("TVelModeMapper::set_VMaxFast(): velocity <= 0");
    m_data.VMaxFast = v;
}

void TVelModeMapperBase::set_VMaxLog(double v) {
    if (!(v > 0))
        throw Exception("TVelModeMapper::set_VMaxLog(): velocity <= 0");
    m_data.VMaxLog = v;
    if (m_data.MapMode == 2)
        UpdateLogScale();
}

void TVelModeMapperBase::set_Lamda(double lambda) {
    if (lambda == m_data.Lamda)
        return;
    if (logDenominator(lambda, m_data) == 0)
        return;
    m_data.Lamda = lambda;
    UpdateLogScale();
}

void TVelModeMapperBase::UpdateLogScale() {
    const double s = logDenominator(m_data.Lamda, m_data);
    if (s == 0) {
        m_data.MapMode = 0;
        return;
    }
    m_logScale = m_data.VMaxLog / s;
}

void TVelModeMapperBase::GetPositionRange(int32_t& max, int32_t& min, int32_t& centre) const {
    max = m_data.AxisMax;
    min = m_data.AxisMin;
    centre = m_data.AxisCentre;
}

bool TVelModeMapperBase::IsValidRecord(const VelocityMapperData& r, double maxVelocity,
                                       std::string* why) {
    const auto refuse = [&](const char* text) {
        if (why)
            *why = text;
        return false;
    };
    for (const double v : {r.VMaxSlow, r.VMaxFast, r.VMaxLog})
        if (!(v > 0) || !(v <= maxVelocity))
            return refuse("a maximum velocity is not above 0 and within the configured maximum");
    if (!(r.AxisMax > r.AxisMin) || r.AxisCentre < r.AxisMin || r.AxisCentre > r.AxisMax)
        return refuse("the axis range is empty or its centre lies outside it");
    const double s = logDenominator(r.Lamda, r);
    if (!std::isfinite(r.Lamda) || !std::isfinite(s) || s == 0)
        return refuse("the log curvature gives no curve");
    if (r.MapMode > 2)
        return refuse("the mode is not 0, 1 or 2");
    return true;
}

} // namespace joystick
