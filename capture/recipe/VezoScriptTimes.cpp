// Scan times of the recipe rows, the two run-time totals and the cell access of the recipe grid.
#include "capture/globals/TimeConvFunc.h"
#include "capture/params/RegReadConf.h"
#include "capture/recipe/RecipeGridStyle.h"
#include "capture/recipe/RecipeText.h"
#include "capture/recipe/VezoScript.h"
#include "common/TextConversions.h"
#include "platform/com/Rounding.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <cmath>

namespace capture::recipe {

namespace {

std::optional<double> numberOf(const std::string& text) {
    return common::TryStrToFloat(text);
}

// A cell taken as a whole number (rounded halves to even); 0 when it is not numeric.
double wholeOr0(const std::string& text) {
    const auto n = numberOf(text);
    return n ? com::roundHalfEven(*n) : 0;
}

double realOr0(const std::string& text) {
    return numberOf(text).value_or(0);
}

int32_t roundedSeconds(double seconds) {
    return vb::CLng(seconds);
}

} // namespace

int32_t VezoScript::valueRow(int32_t p) const {
    return p % 3 == 0 ? p - 1 : p;
}

std::string VezoScript::TableValue(int32_t row, int32_t col) {
    grid::Spread& g = *m_c.Xscript;
    g.SetCol(col);
    g.SetRow(row);
    g.SetActiveCell(col, row);
    return g.Text();
}

std::string VezoScript::UpdateRgn(const std::string& text, int32_t row, int32_t col) {
    grid::Spread& g = *m_c.Xscript;
    const std::string caption = TableValue(row - 1, col);
    g.SetCol(col);
    g.SetRow(row);
    g.SetActiveCell(col, row);
    g.SetText(text);
    OXscript_CellChanged(col, row);
    return caption;
}

int32_t VezoScript::ActiveRow() const {
    return m_c.Xscript->ActiveRow();
}

int32_t VezoScript::ActiveCol() const {
    return m_c.Xscript->ActiveCol();
}

void VezoScript::CalcScannedTm(int32_t p) {
    const int32_t r = valueRow(p);
    grid::Spread& g = *m_c.Xscript;
    try {
        const auto cell = [&](int32_t col) { return g.CellAt(col, r).text; };
        const double scans = wholeOr0(cell(5));
        const double window = realOr0(cell(3));
        const double step = realOr0(cell(7));
        const double time = wholeOr0(cell(8));
        const int16_t res = vb::CInt(com::Variant(cell(6)));
        const double detector = realOr0(RegReadConf::ReadDetWidthRes(int16_t(res - 1)));
        if (step == 0)
            throw vb::Error(vb::errDivisionByZero);
        const double seconds = scans * 0.001 * (time + 25) * (window + detector) / step;
        UpdateRgn(TimeConvFunc::SecondsToTime(roundedSeconds(seconds)), r, 9);
    } catch (const std::exception&) {
        MsgBox("One of the data entry is not numeric");
    }
}

void VezoScript::CalcUnscannedTm(int32_t p) {
    const int32_t r = valueRow(p);
    grid::Spread& g = *m_c.Xscript;
    const double step = wholeOr0(g.CellAt(8, r).text);
    const std::string time = g.CellAt(5, r).text;
    double seconds = 0;
    if (const auto n = numberOf(time))
        seconds = com::roundHalfEven(*n);
    else if (time.find(':') != std::string::npos)
        seconds = TimeConvFunc::TimeToSeconds(time);
    else
        return;
    if (step == 0)
        throw vb::Error(vb::errDivisionByZero);
    UpdateRgn(TimeConvFunc::SecondsToTime(roundedSeconds((25 / step + 1) * seconds)), r, 9);
}

std::string VezoScript::DetWidthText(int16_t res) {
    const std::string width = RegReadConf::ReadDetWidthRes(int16_t(res - 1));
    const auto point = width.find('.');
    if (point == std::string::npos)
        return width.substr(0, 3);
    return width.substr(0, point + 4);
}

std::string style::EvPerChannel(const std::string& width) {
    const float perChannel = float(vb::CDbl(com::Variant(width))) / 128.0f;
    return vb::CStr(com::roundHalfEven(double(perChannel) * 1000) / 1000);
}

void VezoScript::FillDetWidth(int32_t p) {
    const int32_t r = valueRow(p);
    grid::Spread& g = *m_c.Xscript;
    const int16_t res = vb::CInt(com::Variant(g.CellAt(6, r).text));
    const std::string width = DetWidthText(res);
    const std::string evch = style::EvPerChannel(width);
    g.SetCol(3);
    g.SetRow(r);
    g.SetActiveCell(3, r);
    g.SetText(width);
    g.SetCol(7);
    g.SetActiveCell(7, r);
    g.SetText(evch);
    OXscript_CellChanged(3, r);
}

void VezoScript::FillScnTmAry(int32_t activeRow) {
    grid::Spread& g = *m_c.Xscript;
    const int32_t lines = int32_t(com::roundHalfEven(g.MaxRows() / 3.0));
    m_scnTmAry.assign(std::size_t(std::max(lines, 0)), 0);
    int32_t total = 0, rest = 0;
    for (int32_t i = 1; i <= lines; ++i) {
        const std::string text = g.CellAt(9, 3 * i - 1).text;
        if (text.empty())
            continue;
        int32_t seconds = 0;
        try {
            seconds = TimeConvFunc::TimeToSeconds(text);
        } catch (const std::exception&) { // a time that reads as none counts 0
        }
        m_scnTmAry[std::size_t(i - 1)] = seconds;
        total += seconds;
        if (3 * i - 1 >= activeRow)
            rest += seconds;
    }
    if (m_c.TopToBotTm)
        m_c.TopToBotTm->SetText(TimeConvFunc::SecondsToTime(total));
    if (m_c.CurToEndTm)
        m_c.CurToEndTm->SetText(TimeConvFunc::SecondsToTime(rest));
}

void VezoScript::repaintTimes() {
    // The boxes follow their models; nothing to force.
}

int32_t VezoScript::FindYellowRow() {
    grid::Spread& g = *m_c.Xscript;
    const int32_t lines = int32_t(com::roundHalfEven((g.MaxRows() - 1) / 3.0));
    int32_t found = 0;
    for (int32_t i = 1; i <= lines; ++i) {
        const grid::Spread::Cell& marker = g.CellAt(0, 3 * i - 1);
        if (marker.type == grid::CellType::Button && marker.buttonColor == style::Yellow)
            found = 3 * i - 1;
    }
    g.SetActiveCell(0, found);
    return found;
}

std::string VezoScript::ShowMeFuncType(std::string& positionList, std::string& functionName,
                                       std::string& recipe) {
    auto rs = m_c.ExpListRS ? m_c.ExpListRS->Recordset() : nullptr;
    if (!rs || rs->Eof() || rs->Bof())
        throw dao::Error(3021);
    const auto required = [&](const char* field) {
        const com::Variant value = rs->Fields()(field)->Value();
        if (value.isNull())
            throw vb::Error(vb::errInvalidUseOfNull);
        return vb::CStr(value);
    };
    const std::string funcType = required("FuncType");
    functionName = required("FuncName");
    recipe = required("ov1");
    const com::Variant list = rs->Fields()("ov2")->Value();
    if (!list.isNull())
        positionList = vb::CStr(list);
    return funcType;
}

} // namespace capture::recipe
