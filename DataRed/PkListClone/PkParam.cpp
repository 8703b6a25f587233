#include "DataRed/PkListClone/PkParam.h"

#include "DataRed/PkListClone/EConstraintError.h"
#include "DataRed/PkListClone/Peak.h"
#include "common/Assert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace PKFIT {

namespace {

constexpr const char* WriteReadOnlyText = "Attempt to write to Slave or Fixed peak parameter";
constexpr const char* RefReadOnlyText = "Subscript operator used on read only PkParam";

// The class library's default float text: up to 15 significant digits without trailing zeros;
// fixed notation from 0.00001 up to 15 digits before the point, else "1.5E-7" / "1E20".
std::string floatText(double v) {
    if (std::isnan(v))
        return "NAN";
    if (std::isinf(v))
        return v < 0 ? "-INF" : "INF";
    if (v == 0.0)
        return "0";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", v);
    std::string text(buf);
    const auto e = text.find('e');
    const int exponent = std::atoi(text.c_str() + e + 1);
    const bool negative = text[0] == '-';
    std::string digits;
    for (size_t i = negative ? 1 : 0; i < e; ++i) {
        if (text[i] != '.')
            digits += text[i];
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out;
    if (negative)
        out.push_back('-');
    if (exponent < -5 || exponent >= 15) {
        out.push_back(digits[0]);
        if (digits.size() > 1) {
            out.push_back('.');
            out.append(digits, 1, std::string::npos);
        }
        out.push_back('E');
        out.append(std::to_string(exponent));
        return out;
    }
    if (exponent < 0) {
        out.append("0.");
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out.append(digits);
        return out;
    }
    const auto whole = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= whole) {
        out.append(digits);
        out.append(whole - digits.size(), '0');
        return out;
    }
    out.append(digits, 0, whole);
    out.push_back('.');
    out.append(digits, whole, std::string::npos);
    return out;
}

} // namespace

PkParam::PkParam(Peak* ownerPeak, TPkParamType paramType, double value, double step)
    : m_storedValue(value), m_step(step), m_ownerPeak(ownerPeak), m_paramType(paramType) {}

void PkParam::SetValue(double v) {
    if (ReadOnly())
        throw EConstraintError(WriteReadOnlyText);
    m_storedValue = v;
}

double PkParam::GetValue() const {
    if (!m_constraintsActive || m_master == nullptr)
        return m_storedValue;
    switch (m_relation) {
    case RelationDifference:
        return m_master->GetValue() + m_constant;
    case RelationFraction:
        return m_master->GetValue() * m_constant;
    default:
        return m_storedValue;
    }
}

double& PkParam::ValueRef() {
    if (ReadOnly())
        throw EConstraintError(RefReadOnlyText);
    return m_storedValue;
}

PkParam::~PkParam() {
    ReleaseMaster();
    ReleaseSlaves();
}

void PkParam::SetMaster(PkParam* master, TPkRelation relation, double constant) {
    MIRL_ASSERTE_TEXT(master != nullptr && master != this, "mparam!=0");
    if (master == nullptr || master == this)
        return;
    if (m_master != master)
        ReleaseMaster();
    m_fixed = false;
    m_relation = relation;
    m_constant = constant;
    m_master = master;
    auto& list = master->m_slaveList;
    if (std::find(list.begin(), list.end(), this) == list.end())
        list.push_back(this);
}

bool PkParam::ReleaseMaster() {
    if (m_master == nullptr)
        return false;
    m_storedValue = GetValue();
    m_master->RemoveSlave(this);
    m_master = nullptr;
    return true;
}

void PkParam::RemoveSlave(PkParam* slave) {
    const auto it = std::find(m_slaveList.begin(), m_slaveList.end(), slave);
    MIRL_ASSERTE_TEXT(it != m_slaveList.end(), "SlaveList!=NULL");
    if (it != m_slaveList.end())
        m_slaveList.erase(it);
}

void PkParam::ReleaseSlaves() {
    while (!m_slaveList.empty()) {
        PkParam* slave = m_slaveList.front();
        MIRL_ASSERTE_TEXT(slave != nullptr, "slave!=0");
        const bool r = slave != nullptr && slave->ReleaseMaster();
        MIRL_ASSERTE_TEXT(r, "r!=0");
        if (!r && !m_slaveList.empty() && m_slaveList.front() == slave)
            m_slaveList.erase(m_slaveList.begin());
    }
}

void PkParam::SetConstraintsActive(bool active) {
    if (!active && m_constraintsActive)
        m_storedValue = GetValue();
    m_constraintsActive = active;
}

void PkParam::Materialise() {
    m_storedValue = GetValue();
}

int PkParam::ConstraintState() const {
    if (m_fixed)
        return 1;
    if (m_master != nullptr)
        return 2;
    return 0;
}

std::string PkParam::Describe() const {
    try {
        if (m_fixed)
            return "Fixed";
        if (m_master == nullptr)
            return "Free";
        const Peak* masterPeak = m_master->OwnerPeak();
        if (masterPeak == nullptr)
            return {};
        return "=" + masterPeak->PeakName() + "!" + ParamTypeName(m_master->ParamType()) +
               (m_relation == RelationDifference ? "+" : "*") + floatText(m_constant);
    } catch (const std::exception&) {
        return {};
    }
}

bool PkParam::SetFixed(bool fixed) {
    if (fixed && m_master != nullptr)
        return false;
    m_fixed = fixed;
    return true;
}

} // namespace PKFIT
