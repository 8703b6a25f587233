/*
 * Keeps the settings of a region mostly as text, which the setters parse, bring to a standard form
 * and store. Text that a setter refuses is generally reported in a message box and does not raise
 * an error, so a caller cannot tell from the call whether the value was taken. The labels depend
 * on the technique and the function type, and the scan start label is worked out only when
 * ComputeScanStartLbl is called, after both have been set.
 */
#include "capture/params/clsRegnParm.h"

#include "common/TextConversions.h"
#include "platform/com/Rounding.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>

namespace {

std::optional<double> numberOf(const std::string& text) {
    return common::TryStrToFloat(text);
}

// The single-precision value of a number within the single range.
std::optional<float> singleOf(const std::string& text) {
    // The range is checked before the cast, since converting a double beyond the range of float is
    // undefined behaviour.
    const auto number = numberOf(text);
    if (!number || std::fabs(*number) > FLT_MAX)
        return std::nullopt;
    return float(*number);
}

// The whole number nearest to the number (halves to even) when it lies within [low, high].
std::optional<int64_t> wholeOf(double number, int64_t low, int64_t high) {
    // The limits are tested on the rounded value while it is still a double, so the cast cannot
    // overflow. Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
    const double rounded = com::roundHalfEven(number);
    if (rounded < double(low) || rounded > double(high))
        return std::nullopt;
    return int64_t(rounded);
}

std::optional<int64_t> int16Of(double number) {
    return wholeOf(number, INT16_MIN, INT16_MAX);
}

std::string singleText(float value) {
    return vb::CStr(com::Variant(value));
}

// A single-precision member: the text of its value, or the message and no change.
void setSingle(std::string& member, const std::string& text, const char* refusal) {
    // The member receives the text of the converted value, not the text passed in, so it always
    // reads as a single-precision number in the run time's format.
    if (const auto value = singleOf(text))
        member = singleText(*value);
    else
        MsgBox(refusal);
}

} // namespace

clsRegnParm::clsRegnParm() {
    SetTechnique("XPS");
    if (m_funcType.empty()) {
        SetFuncType("UnScanned");
        // Needs the technique and the function type set just above. "XPS" gives "BE" and
        // "UnScanned" gives the prefix "C", so the label starts as "CBE".
        ComputeScanStartLbl();
        SetSpotLbl("SpotSize");
        SetDetWidth("18.5");
        SetWidthEv("20");
        SetstartEV("284");
        SetEvStep("0.1");
        SetResNbr("4");
        SetCaptTime("00:30");
        SetTmStep("100");
    }
}

void clsRegnParm::SetCaptTime(const std::string& text) {
    // Accepts a plain number or anything with a colon, such as "00:30". The text is stored as
    // given, and the parts around the colon are not checked here.
    if (numberOf(text) || text.find(':') != std::string::npos)
        m_captTime = text;
    else
        MsgBox("The Capt time properity could not be interpreted.");
}

void clsRegnParm::SetFuncType(const std::string& text) {
    m_isScanMode = true;
    if (text == "UnScanned") {
        m_isScanMode = false;
        m_durLbl = "Time";
        m_widthLbl = "Det Width";
    } else if (text == "Survey" || text == "HiSen" || text == "ResHi") {
        m_durLbl = "NbrScans";
        m_widthLbl = "Wnd Width";
    } else {
        MsgBox("No Valid Function Type found");
        return;
    }
    // Reached only for one of the four known types, so an unknown text leaves the former type in
    // place.
    m_funcType = text;
}

void clsRegnParm::SetTechnique(const std::string& text) {
    SetPassEnMode(text == "XPS" ? "ResNbr" : "ConsRetRatio");
    m_technique = text;
}

void clsRegnParm::SetNbrScans(const std::string& text) {
    // A fraction is rounded, not refused: "2.5" is stored as "2". The message appears only for
    // text that is no number or lies beyond 32 bits.
    const auto number = numberOf(text);
    const auto scans = number ? wholeOf(*number, INT32_MIN, INT32_MAX) : std::nullopt;
    if (scans)
        m_nbrScans = std::to_string(*scans);
    else
        MsgBox("Number of scans is not an Long Integer");
}

void clsRegnParm::SetstartEV(const std::string& text) {
    if (!singleOf(text))
        MsgBox("StartEnergy is not a decimal number");
}

void clsRegnParm::SetWidthEv(const std::string& text) {
    setSingle(m_widthEv, text, "WidthEnergy is not a decimal number");
}

void clsRegnParm::SetPassEnMode(const std::string& text) {
    m_passEnMode = text;
    setLabelOfMode(text);
}

void clsRegnParm::setLabelOfMode(const std::string& mode) {
    if (mode == "ResNbr")
        m_passEnLbl = "Res#";
    else if (mode == "PassEn")
        m_passEnLbl = "PassEnergy";
    else if (mode == "ConstRetRatio")
        m_passEnLbl = "ConsRetRatio";
}

void clsRegnParm::SetResNbr(const std::string& text) {
    // Numbers are tried first and checked only against the 16-bit range, so this setter does not
    // hold them to the five resolutions.
    if (const auto number = numberOf(text)) {
        if (const auto res = int16Of(*number))
            m_resNbr = std::to_string(*res);
        else
            MsgBox("ResNbr is not an interger");
        return;
    }
    // The names count from 0 and the stored number from 1, so "Res0" becomes "1" and "Res4"
    // becomes "5". The length test keeps out longer texts such as "Res10".
    if (text.size() == 4 && text.compare(0, 3, "Res") == 0 && text[3] >= '0' && text[3] <= '4')
        m_resNbr = std::to_string(text[3] - '0' + 1);
    else
        MsgBox("Res# not reconized");
}

void clsRegnParm::SetPassEn(const std::string& text) {
    setSingle(m_passEn, text, "PassEn is not an decimal");
}

void clsRegnParm::SetRetRatio(const std::string& text) {
    setSingle(m_retRatio, text, "RetRatio is not an decimal");
}

void clsRegnParm::SetEvStep(const std::string& text) {
    setSingle(m_evStep, text, "Ev Step is not an decimal");
}

void clsRegnParm::SetTmStep(const std::string& text) {
    const auto number = numberOf(text);
    const auto step = number ? int16Of(*number) : std::nullopt;
    if (step)
        m_tmStep = std::to_string(*step);
    else
        MsgBox("Time Step is not an interger");
}

void clsRegnParm::SetSpotSize(const std::string& text) {
    const auto number = numberOf(text);
    // Text that is no number is a valid choice here and means no spot, so it is stored as "Spot
    // Off" without a message.
    if (!number) {
        m_spotSize = "Spot Off";
        return;
    }
    // Rounding to a whole number comes first because the list is compared as text: "250.0" becomes
    // "250" and matches. A whole number not in the list, such as 450, becomes "Spot Off".
    if (const auto spot = int16Of(*number))
        m_spotSize = ValidSpotSize(std::to_string(*spot));
}

void clsRegnParm::SetSpotPower(const std::string& text) {
    const auto number = numberOf(text);
    if (!number) {
        m_spotPower = "Spot Off";
        return;
    }
    // There are two outcomes for an unsuitable number: one within 16 bits but not in the list,
    // such as 60, turns into "Spot Off", while one beyond 16 bits brings the message and keeps the
    // old power.
    if (const auto power = int16Of(*number))
        m_spotPower = ValidSpotPower(std::to_string(*power));
    else
        MsgBox("Power is not Valid");
}

void clsRegnParm::SetSpotCboInt(const std::string& text) {
    const auto number = numberOf(text);
    // Text that is no number is passed over without a message and the stored index stays.
    if (!number)
        return;
    if (const auto index = int16Of(*number))
        m_spotCboInt = std::to_string(*index);
    else
        MsgBox("Index is not Valid");
}

void clsRegnParm::ComputeScanStartLbl() {
    // One of the two is enough to go on; the message appears only when both are empty.
    if (m_funcType.empty() && m_technique.empty()) {
        MsgBox("Need information about Technique or Function Type to define Scan lables");
        return;
    }
    if (m_technique == "Auger")
        m_scanEnType = "KE";
    else if (m_technique == "ISS" || m_technique == "XPS" || m_technique == "UPS")
        m_scanEnType = "BE";
    // "C" marks a start energy given at the centre of the window and "L" one at its low end.
    // "ResHi" with "Auger" gives "CKE", and "Survey" with "XPS" gives "LBE".
    const bool centred = m_funcType == "ResHi" || m_funcType == "UnScanned";
    m_scanStartLbl = (centred ? "C" : "L") + m_scanEnType;
}

void clsRegnParm::SetDetWidth(const std::string& text) {
    setSingle(m_detWidth, text, "Detector width is not a decimal number");
}

void clsRegnParm::LookupDetWidth(const std::string&) {
    MsgBox("This method is not defined yet");
}

void clsRegnParm::InputStartEv(const std::string& inEV, const std::string& startEvLbl,
                               const std::string& width) {
    // Both texts are parsed before either energy is assigned, so a refused energy or width leaves
    // the stored pair unchanged.
    const auto energy = numberOf(inEV);
    if (!energy) {
        MsgBox("Input start energy is not numberic.  Please fix and try again.");
        return;
    }
    const auto window = numberOf(width);
    if (!window) {
        MsgBox("Input window width is not numeric. Please fix and try again.");
        return;
    }
    // In double from the texts, so that 284.6 less half of 20 is 274.6.
    if (startEvLbl == "CBE") {
        // The energy that was typed keeps its exact text and only the other one is calculated. In
        // the LBE branch, 280 with a width of 20 gives the centre 290.
        m_lStartEv = vb::CStr(*energy - *window / 2);
        m_cStartEv = inEV;
    } else if (startEvLbl == "LBE") {
        m_lStartEv = inEV;
        m_cStartEv = vb::CStr(*energy + *window / 2);
    } else {
        MsgBox("The Start Energy Label was not usable.");
    }
}

// Compares exact text, so the caller has to pass the plain form of the number. Anything not in the
// list gives "Spot Off", never an error.
std::string clsRegnParm::ValidSpotSize(const std::string& text) {
    for (const char* size :
         {"100", "150", "250", "300", "400", "500", "600", "800", "1000", "L1", "L2", "L3"})
        if (text == size)
            return text;
    return "Spot Off";
}

// Follows the same rule as the spot sizes: "75" comes back unchanged and "60" becomes "Spot Off".
std::string clsRegnParm::ValidSpotPower(const std::string& text) {
    for (const char* power : {"25", "50", "75", "100"})
        if (text == power)
            return text;
    return "Spot Off";
}
