#include "Viewer/prefs/DynamicPref.h"

#include "platform/registry/TRegistry.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"

#include <cmath>
#include <exception>
#include <functional>
#include <utility>

namespace {

const char* const norvaneKey = "\\Software\\Norvane";
const char* const prefKey = "\\Software\\Norvane\\DynamicPref";

// Runs a step whose failure is to be ignored.
template <typename F> void quietly(F&& step) {
    try {
        step();
    } catch (...) {
    }
}

// A stored value as text, whether it was written as text or as a number.
std::string readText(TRegistry& reg, const std::string& name) {
    try {
        return reg.ReadString(name);
    } catch (...) {
        return std::to_string(reg.ReadInteger(name));
    }
}

// The digits before the decimal point of a positive, finite number; empty for any other.
std::string integerDigits(double value) {
    if (!std::isfinite(value) || value <= 0 || value >= 1e15)
        return {};
    const double whole = std::floor(value);
    return whole < 1 ? std::string() : std::to_string(static_cast<long long>(whole));
}

std::pair<double, double> candidates(int lead) {
    if (lead <= 1)
        return {1, 2};
    if (lead <= 3)
        return {2, 5};
    if (lead <= 6)
        return {5, 10};
    return {10, 20};
}

} // namespace

double roundIncrement(const std::string& digits, int16_t mode, bool singleCharacterPair) {
    if (mode != AUTO_FINE && mode != AUTO_COARSE)
        return 0;
    std::pair<double, double> pair;
    if (singleCharacterPair) {
        pair = {2, 5};
    } else {
        if (digits.size() < 2)
            return 0;
        int lead = digits[0] - '0';
        if (digits[1] - '0' > 5)
            ++lead;
        pair = candidates(lead);
        const double scale = std::pow(10.0, double(digits.size() - 2));
        pair = {pair.first * scale, pair.second * scale};
    }
    return mode == AUTO_FINE ? pair.second : pair.first;
}

DynamicPref::DynamicPref() {
    TRegistry reg;
    quietly([&] { reg.SetRootKey(HKEY_CURRENT_USER); });
    quietly([&] { reg.OpenKey(norvaneKey, true); });
    bool opened = false;
    quietly([&] { opened = reg.OpenKey(prefKey, false); });
    if (!opened) {
        quietly([&] {
            if (!reg.OpenKey(prefKey, true))
                return;
            for (const auto& [name, value] : {std::pair{"XInc", "1"},
                                              {"YInc", "1"},
                                              {"XMode", "0"},
                                              {"YMode", "0"},
                                              {"Xmin", "0"},
                                              {"XMax", "1"},
                                              {"Ymin", "0"},
                                              {"Ymax", "1"},
                                              {"Title", "Title"},
                                              {"Footer", "Footer"}})
                reg.WriteString(name, value);
            reg.WriteInteger("HoldT", 1);
            reg.WriteInteger("HoldF", -1);
            reg.WriteInteger("BackGdSub", 1);
        });
    }
    const auto number = [&](const char* name, double& field) {
        quietly([&] { field = vb::CDbl(com::Variant(readText(reg, name))); });
    };
    const auto flag = [&](const char* name, bool& field) {
        quietly([&] { field = vb::CBool(com::Variant(readText(reg, name))); });
    };
    number("XMin", m_xmin);
    number("Xmax", m_xmax);
    number("Ymin", m_ymin);
    number("Ymax", m_ymax);
    number("YInc", m_yinc);
    number("XInc", m_xinc);
    quietly([&] { m_xmode = vb::CInt(com::Variant(readText(reg, "XMode"))); });
    quietly([&] { m_ymode = vb::CInt(com::Variant(readText(reg, "YMode"))); });
    flag("BackGdSub", m_backGdSub);
    quietly([&] { m_title = reg.ReadString("Title"); });
    quietly([&] { m_footer = reg.ReadString("Footer"); });
    flag("HoldT", m_holdT);
    flag("HoldF", m_holdF);
}

void DynamicPref::UpdateXMinMax(double uXmin, double uXmax) {
    m_xmin = uXmin;
    m_xmax = uXmax;
}

void DynamicPref::UpdateYMinMax(double uYmin, double uYmax) {
    m_ymin = uYmin;
    m_ymax = uYmax;
}

double DynamicPref::ComputeLeftInc() {
    if (m_ymode != AUTO_FINE && m_ymode != AUTO_COARSE)
        return 0;
    const double range = m_backGdSub ? m_ymax - m_ymin : m_ymax;
    const std::string text = vb::CStr(range);
    const double inc = roundIncrement(integerDigits(range), m_ymode, text.size() == 1);
    m_yinc = inc;
    return inc;
}

double DynamicPref::ComputeBottomInc() {
    if (m_xmode != AUTO_FINE && m_xmode != AUTO_COARSE)
        return 0;
    // Hundredths of an electronvolt, rounded to even as the conversion does.
    const double hundredths = std::nearbyint((m_xmax - m_xmin) * 100);
    const double inc = roundIncrement(integerDigits(hundredths), m_xmode, false) / 100;
    m_xinc = inc;
    return inc;
}

void DynamicPref::UdateMode(int16_t uXMode, int16_t uYMode) {
    m_xmode = uXMode;
    m_ymode = uYMode;
}

void DynamicPref::UdateBkSubtract(int16_t uBakSub) {
    m_backGdSub = uBakSub != 0;
}

void DynamicPref::UpdateTitles(const std::string& uTitle, const std::string& uFooter, bool uHoldT,
                               bool uHoldF) {
    m_title = uTitle;
    m_footer = uFooter;
    m_holdT = uHoldT;
    m_holdF = uHoldF;
}

void DynamicPref::UpdateRegistry() const {
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (!reg.OpenKey(prefKey, false))
            throw std::runtime_error("the key " + std::string(prefKey) + " cannot be opened");
        reg.WriteString("XInc", vb::CStr(m_xinc));
        reg.WriteString("YInc", vb::CStr(m_yinc));
        reg.WriteString("XMode", std::to_string(m_xmode));
        reg.WriteString("YMode", std::to_string(m_ymode));
        reg.WriteString("Xmin", vb::CStr(m_xmin));
        reg.WriteString("XMax", vb::CStr(m_xmax));
        reg.WriteString("Ymin", vb::CStr(m_ymin));
        reg.WriteString("Ymax", vb::CStr(m_ymax));
        reg.WriteString("Title", m_title);
        reg.WriteString("Footer", m_footer);
        reg.WriteInteger("HoldT", m_holdT ? 1 : 0);
        reg.WriteInteger("HoldF", m_holdF ? 1 : 0);
        reg.WriteInteger("BackGdSub", m_backGdSub ? 1 : 0);
    } catch (const std::exception& e) {
        MessageBox(std::string("Error closing dynamic pref: ") + e.what(), "DynamicPref", MB_OK);
    }
}
