// The rows of the three sheets, the formula builders, RecalAreas and ResortAreas.
#include "Viewer/ViewLateBound.h"
#include "Viewer/comptbl/Comptbl.h"
#include "Viewer/store/ScofieldTable.h"
#include "platform/uiqt/QtToolBar.h"
#include "platform/vb/Conversions.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

using viewctl::Object;

namespace {

// Areas-sheet cells the user edits; every other cell stays locked.
constexpr std::array<int, 3> AreaEditable{cfInc, cfarea, cfexp};
constexpr std::array<int, 2> PeakEditable{cfInc, cfPeakID};
constexpr double SourceEnergy = 1486.6;
constexpr double NoCrossSection = 999;

std::string number(double value) {
    std::array<char, 32> text{};
    const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() ? std::string(text.data(), end) : std::string();
}

std::string row(int32_t r) {
    return std::to_string(r);
}

template <typename F> void tryCell(F&& body) {
    viewctl::skipFailure(std::forward<F>(body));
}

com::Variant property(IDispatch* owner, const char* name) {
    const Object list = viewctl::member(owner, "Properties");
    const std::array<com::Variant, 1> index{com::Variant(name)};
    return com::getProperty(list.get(), "Item", index);
}

// The leading number of a text, as Val reads it; 0 when there is none.
double leadingNumber(std::string text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return 0;
    text.erase(0, first);
    double value = 0;
    const char* begin = text.c_str() + (text[0] == '+' ? 1 : 0);
    std::from_chars(begin, text.c_str() + text.size(), value);
    return value;
}

// The values of one peak that more than one sheet writes.
class PeakValues {
public:
    explicit PeakValues(IDispatch* peak) : m_peak(peak) {
        tryCell(
            [&] { m_dataset = viewctl::member(viewctl::member(peak, "Parent").get(), "Parent"); });
    }

    IDispatch* peak() const { return m_peak; }
    IDispatch* dataset() const { return m_dataset.get(); }
    com::Variant peakValue(const char* name) const { return viewctl::get(m_peak, name); }
    com::Variant datasetValue(const char* name) const {
        return viewctl::get(m_dataset.get(), name);
    }

    double adjustedBe() const {
        return peakValue("Be").toDouble() + datasetValue("BEShift").toDouble();
    }
    std::optional<double> accumulationTime() const {
        const int64_t product =
            int64_t{datasetValue("DwellMs").toLong()} * int64_t{datasetValue("NScans").toLong()};
        if (product > std::numeric_limits<int32_t>::max() ||
            product < std::numeric_limits<int32_t>::min())
            return std::nullopt;
        const double time = static_cast<double>(product);
        if (datasetValue("IsScanned").toBool())
            return datasetValue("DetWidth").toDouble() / datasetValue("DBe").toDouble() * time /
                   1000;
        return time / 1000;
    }
    double crossSection() const {
        try {
            return peakValue("SensitivityFactor").toDouble();
        } catch (const std::exception&) {
            return NoCrossSection;
        }
    }
    // The adjusted BE less the energy of the peak's "AtomID" ("name:energy"); none without one.
    std::optional<double> chemicalShift() const {
        const std::string atom = vb::CStr(property(m_peak, "AtomID"));
        if (atom.empty())
            return std::nullopt;
        const auto colon = atom.find(':');
        const double energy =
            leadingNumber(colon == std::string::npos ? atom : atom.substr(colon + 1));
        if (energy == -1 || energy == 0)
            return 0.0;
        const Object drawing = viewctl::graphOf(m_peak);
        const Object drawn = viewctl::member(drawing.get(), "spec");
        return peakValue("Be").toDouble() + viewctl::get(drawn.get(), "BEShift").toDouble() -
               energy;
    }

private:
    IDispatch* m_peak;
    Object m_dataset;
};

// Writes the cells of one row.
class RowWriter {
public:
    RowWriter(sheet::F1Book& book, int32_t r) : m_book(book), m_row(r) {}

    void number(int col, double value, const std::string& format = {}) {
        tryCell([&] {
            m_book.SetNumberRC(m_row, col, value);
            this->format(col, format);
        });
    }
    template <typename F> void numberOf(int col, F&& read, const std::string& format = {}) {
        tryCell([&] { number(col, read(), format); });
    }
    void text(int col, const std::string& value) {
        tryCell([&] { m_book.SetTextRC(m_row, col, value); });
    }
    template <typename F> void textOf(int col, F&& read) {
        tryCell([&] { text(col, read()); });
    }
    void formula(int col, const std::string& value, const std::string& format = {}) {
        tryCell([&] {
            m_book.SetFormulaRC(m_row, col, value);
            this->format(col, format);
        });
    }
    void format(int col, const std::string& format) {
        if (format.empty())
            return;
        m_book.SetSelection(m_row, col, m_row, col);
        m_book.SetNumberFormat(format);
    }
    void unlock(int col) {
        tryCell([&] {
            m_book.SetSelection(m_row, col, m_row, col);
            m_book.SetProtection(false, false);
        });
    }

private:
    sheet::F1Book& m_book;
    int32_t m_row;
};

// The values every sheet writes from the peak's spectrum and the peak's measured values.
void writeSpectrumColumns(RowWriter& w, const PeakValues& v, const std::string& format) {
    w.numberOf(
        CFevstep, [&] { return v.datasetValue("DBe").toDouble(); }, format);
    w.numberOf(
        cfDwell, [&] { return v.datasetValue("DwellMs").toDouble(); }, format);
    w.numberOf(
        cfDetWidth, [&] { return v.datasetValue("DetWidth").toDouble(); }, format);
}

void writeAccumulation(RowWriter& w, const PeakValues& v) {
    tryCell([&] {
        if (const auto time = v.accumulationTime())
            w.number(cfaccumtime, *time);
    });
}

void writeChemicalShift(RowWriter& w, const PeakValues& v, const std::string& format) {
    tryCell([&] {
        if (const auto shift = v.chemicalShift())
            w.number(cfChemShift, *shift, format);
    });
}

void markRow(IDispatch* peak, int32_t r) {
    tryCell([&] { viewctl::put(peak, "SpreadsheetID", com::Variant(LONG{1})); });
    tryCell([&] { viewctl::put(peak, "SpreadsheetRow", com::Variant(LONG{r})); });
}

std::string normAreaFormula(int32_t r) {
    return Comptbl::generateNormAreaFormula(r, cfarea, CFevstep, cfaccumtime, cfDetWidth, cfScans,
                                            CFSenitivity);
}
std::string senFormula(int32_t r) {
    return Comptbl::generateSenFormula(r, CFcrosssec, cfSrcEnergy, CFadjedBe, cfexp);
}

std::string columnRange(int col, int32_t first, int32_t last) {
    return Comptbl::cellAddrAbs(first, col) + ":" + Comptbl::cellAddrAbs(last, col);
}

// The line name of the view's Scofield table for a peak's chemical identifier; none for a peak
// without one, which no line was assigned to yet.
class ScofieldNames {
public:
    explicit ScofieldNames(IDispatch* view) {
        tryCell([&] {
            if (view)
                m_table = viewctl::get(view, "scofield");
        });
    }
    std::string lineName(const com::Variant& chemicalId) const {
        const std::string id = vb::CStr(chemicalId);
        if (id.empty())
            return {};
        const viewer::ScofieldRows rows(m_table);
        return vb::CStr(rows.cell(0, vb::CLng(com::Variant(id))));
    }

private:
    com::Variant m_table;
};

// Protection off on the current sheet while a public operation rewrites its cells.
class Unprotected {
public:
    explicit Unprotected(sheet::F1Book& book) : m_book(book), m_was(book.EnableProtection()) {
        m_book.SetEnableProtection(false);
    }
    ~Unprotected() { m_book.SetEnableProtection(m_was); }
    Unprotected(const Unprotected&) = delete;
    Unprotected& operator=(const Unprotected&) = delete;

private:
    sheet::F1Book& m_book;
    bool m_was;
};

} // namespace

// --- the formula builders

std::string Comptbl::cellAddr(int32_t r, int32_t col) {
    return std::string(1, static_cast<char>('A' + col - 1)) + row(r);
}

std::string Comptbl::cellAddrAbs(int32_t r, int32_t col) {
    return "$" + std::string(1, static_cast<char>('A' + col - 1)) + "$" + row(r);
}

namespace {
std::string energyTerm(int32_t r, int32_t colScofield, int32_t colBe, int32_t colShift,
                       int32_t colexp) {
    const std::string n = number(SourceEnergy);
    return "(" + Comptbl::cellAddr(r, colScofield) + "*(" + "(" + n + "-(" +
           Comptbl::cellAddr(r, colBe) + "+" + Comptbl::cellAddr(r, colShift) + "))" + "/(" + n +
           "-285)" + ")^" + Comptbl::cellAddr(r, colexp) + " ) ";
}
} // namespace

std::string Comptbl::generateScannedNormAreaFormula(int32_t r, int32_t colArea, int32_t colScofield,
                                                    int32_t colDbe, int32_t colDwell,
                                                    int32_t colDetWidth, int32_t colNScans,
                                                    int32_t colBe, int32_t colShift,
                                                    int32_t colexp) {
    return cellAddr(r, colArea) + "*" + cellAddr(r, colDbe) + "/" + cellAddr(r, colDwell) + "/" +
           cellAddr(r, colDetWidth) + "/" + cellAddr(r, colNScans) + "/" +
           energyTerm(r, colScofield, colBe, colShift, colexp);
}

std::string Comptbl::generateNormAreaFormula(int32_t r, int32_t colArea, int32_t /*colDbe*/,
                                             int32_t colDwell, int32_t /*colDetWidth*/,
                                             int32_t /*colNScans*/, int32_t colsen) {
    return cellAddr(r, colArea) + "/" + cellAddr(r, colsen) + "/" + cellAddr(r, colDwell);
}

std::string Comptbl::generateSenFormula(int32_t r, int32_t colCrossSec, int32_t colSrcEnergy,
                                        int32_t coladjbe, int32_t colexp) {
    return cellAddr(r, colCrossSec) + "*((" + cellAddr(r, colSrcEnergy) + "-" +
           cellAddr(r, coladjbe) + ")/(" + cellAddr(r, colSrcEnergy) + "- 284.6))^" +
           cellAddr(r, colexp);
}

std::string Comptbl::generateUnscannedNormAreaFormula(int32_t r, int32_t colArea,
                                                      int32_t colScofield, int32_t colAccumTime,
                                                      int32_t colBe, int32_t colShift,
                                                      int32_t colexp) {
    return cellAddr(r, colArea) + "/" + cellAddr(r, colAccumTime) + "/" +
           energyTerm(r, colScofield, colBe, colShift, colexp);
}

std::string Comptbl::generateAtomPctFormula(int32_t r, int32_t colNormArea,
                                            const std::string& refNormAreaCol) {
    return "100*" + cellAddr(r, colNormArea) + "/SUM(" + refNormAreaCol + ")";
}

std::string Comptbl::generateGrpPctFormula(int32_t r, int32_t colNormArea,
                                           const std::string& refNormAreaCol) {
    return generateAtomPctFormula(r, colNormArea, refNormAreaCol);
}

// --- the rebuilds

void Comptbl::redrawAreas() {
    rebuild(1);
}

void Comptbl::redrawPeaks() {
    GroupBlocks.assign(1, {0, 0});
    rebuild(2);
}

void Comptbl::redrawComposit() {
    rebuild(3);
}

void Comptbl::writeRows(int16_t sheetNumber) {
    sheet::F1Book& book = m_comptable;
    const ScofieldNames scofield(m_cdoc.get());
    const std::string wholeI = "$I$1:$I$" + row(book.MaxRow());
    const std::string wholeH = "$H$1:$H$" + row(book.MaxRow());

    if (sheetNumber == 1) {
        const auto n = static_cast<int32_t>(AreaPeaks.size());
        const std::string areaRange = columnRange(cfarea, 2, n + 1);
        const std::string normRange = columnRange(cfNormarea, 2, n + 1);
        int32_t r = 2;
        for (const auto& area : AreaPeaks) {
            IDispatch* peak = area.get();
            const PeakValues v(peak);
            RowWriter w(book, r);
            bool included = false;
            tryCell([&] { included = v.peakValue("IsIncluded").toBool(); });
            w.number(CFObjindex, r);
            w.text(cfInc, included ? "Y" : "N");
            tryCell([&] {
                const double shift = v.datasetValue("BEShift").toDouble();
                w.number(CFbeShift, shift);
                m_activeBar1->Bands("MnuComp").Tools("mnuShift").SetText(vb::CStr(shift));
            });
            w.textOf(cfXPSLine, [&] {
                return vb::CStr(property(viewctl::member(peak, "Parent").get(), "XPSLine"));
            });
            w.numberOf(
                cfarea, [&] { return v.peakValue("Area").toDouble(); }, "##########");
            if (included)
                w.formula(cfNormarea, normAreaFormula(r), "0.00");
            else
                tryCell([&] { w.format(cfNormarea, "#"); });
            w.numberOf(
                CFadjedBe, [&] { return v.adjustedBe(); }, "##########.000");
            w.textOf(cfChemID, [&] { return scofield.lineName(v.peakValue("ChemicalID")); });
            w.numberOf(
                cfFwhm, [&] { return v.peakValue("Fwhm").toDouble(); }, "############.000");
            writeChemicalShift(w, v, "#########0.0##");
            if (included)
                w.formula(CFSenitivity, senFormula(r), "########.00");
            else
                tryCell([&] { w.format(CFSenitivity, "#"); });
            w.numberOf(
                cfexp, [&] { return v.peakValue("SensFactorExp").toDouble(); }, "####.00");
            w.textOf(cfPeakGroup, [&] { return vb::CStr(v.peakValue("PeakGroupID")); });
            w.formula(cfGroup, generateGrpPctFormula(r, cfarea, areaRange), "########.000");
            if (included)
                w.formula(cfAtom, generateAtomPctFormula(r, cfNormarea, normRange), "########.000");
            else
                tryCell([&] { w.format(cfAtom, "#"); });
            w.numberOf(cfSrcEnergy, [&] { return v.peakValue("SrcEnergy").toDouble(); });
            writeSpectrumColumns(w, v, "########.000");
            w.numberOf(cfScans, [&] { return v.datasetValue("NScans").toDouble(); });
            writeAccumulation(w, v);
            w.number(CFcrosssec, v.crossSection());
            for (const int col : AreaEditable)
                w.unlock(col);
            markRow(peak, r);
            ++r;
        }
        tryCell([&] { book.SetDefinedName("NormAreas", wholeI); });
        tryCell([&] { book.SetDefinedName("Areas", wholeH); });
        if (n > 0)
            tryCell([&] { book.Sort3(2, 1, n + 1, book.MaxCol(), true, CFadjedBe, -1, -1); });
        return;
    }

    if (sheetNumber == 2) {
        int32_t peakCount = 0;
        std::vector<std::vector<Object>> groupPeaks;
        for (const auto& group : FittedGroups) {
            std::vector<Object> peaks;
            tryCell([&] { peaks = viewctl::itemsOf(group.get(), "Peaks"); });
            peakCount += static_cast<int32_t>(peaks.size());
            groupPeaks.push_back(std::move(peaks));
        }
        const std::string atomRange = columnRange(cfNormarea, 2, peakCount ? 1 + peakCount : 2);
        int32_t r = 2;
        for (std::size_t k = 1; k <= groupPeaks.size(); ++k) {
            const auto& peaks = groupPeaks[k - 1];
            const auto count = static_cast<int32_t>(peaks.size());
            GroupBlocks.emplace_back(static_cast<int16_t>(r), static_cast<int16_t>(count));
            const std::string name = "Comp" + std::to_string(k);
            if (count > 0)
                tryCell([&] {
                    book.SetDefinedName(name, count == 1 ? cellAddrAbs(r, cfarea)
                                                         : columnRange(cfarea, r, r + count - 1));
                });
            const std::string groupRange = book.DefinedName(name);
            for (const Object& item : peaks) {
                IDispatch* peak = item.get();
                if (auto typed = com::ComPtr<IDispatch>(item).query<IPeak>())
                    PeakRows.push_back(std::move(typed));
                const PeakValues v(peak);
                RowWriter w(book, r);
                w.number(CFObjindex, r);
                w.textOf(cfInc, [&] { return v.peakValue("IsIncluded").toBool() ? "Y" : "N"; });
                w.textOf(cfXPSLine, [&] { return vb::CStr(property(peak, "XPSLine")); });
                w.textOf(cfPeakID, [&] { return v.peakValue("DisplayName").toString(); });
                w.numberOf(
                    cfarea, [&] { return v.peakValue("Area").toDouble(); }, "##########");
                w.numberOf(
                    cfGauss, [&] { return v.peakValue("GaussPct").toDouble(); }, "##########.000");
                w.numberOf(
                    cfAssy, [&] { return v.peakValue("AsymmPct").toDouble(); }, "##########.000");
                w.numberOf(
                    CFbeShift, [&] { return v.datasetValue("BEShift").toDouble(); },
                    "##########.000");
                writeChemicalShift(w, v, "#########0.0##");
                w.formula(cfNormarea, normAreaFormula(r), "#########.000");
                w.numberOf(
                    CFadjedBe, [&] { return v.adjustedBe(); }, "##########.000");
                w.numberOf(
                    cfFwhm, [&] { return v.peakValue("Fwhm").toDouble(); }, "##########.000");
                w.formula(CFSenitivity, senFormula(r), "########.00");
                w.formula(cfGroup, generateGrpPctFormula(r, cfarea, groupRange), "##########.000");
                w.numberOf(
                    cfSrcEnergy, [&] { return v.peakValue("SrcEnergy").toDouble(); },
                    "##########.000");
                w.formula(cfAtom, generateAtomPctFormula(r, cfNormarea, atomRange),
                          "##########.000");
                writeSpectrumColumns(w, v, "##########.000");
                w.numberOf(
                    cfScans, [&] { return v.datasetValue("NScans").toDouble(); }, "##########.00");
                w.numberOf(
                    cfexp, [&] { return v.datasetValue("SensFactorExp").toDouble(); },
                    "########.000");
                writeAccumulation(w, v);
                w.number(CFcrosssec, v.crossSection());
                for (const int col : PeakEditable)
                    w.unlock(col);
                markRow(peak, r);
                ++r;
            }
        }
        tryCell([&] { book.SetDefinedName("NormPeaks", wholeI); });
        tryCell([&] { book.SetDefinedName("AreasPeaks", wholeH); });
        return;
    }

    // The Composition sheet: the included peaks of every spectrum of the view's document.
    std::vector<std::pair<Object, Object>> included; // (peak, its group)
    tryCell([&] {
        const Object doc = viewctl::member(m_cdoc.get(), "cdoc");
        for (const Object& dataset : viewctl::itemsOf(doc.get(), "Datasets"))
            for (const Object& group : viewctl::itemsOf(dataset.get(), "CompositionGroups"))
                for (const Object& peak : viewctl::itemsOf(group.get(), "Peaks"))
                    tryCell([&] {
                        if (viewctl::get(peak.get(), "IsIncluded").toBool())
                            included.emplace_back(peak, group);
                    });
    });
    const auto m = static_cast<int32_t>(included.size());
    const std::string atomRange = columnRange(cfNormarea, 2, m ? 1 + m : 2);
    const std::string f3 = "########.000";
    int32_t r = 2;
    for (const auto& entry : included) {
        IDispatch* peak = entry.first.get();
        IDispatch* group = entry.second.get();
        const PeakValues v(peak);
        RowWriter w(book, r);
        w.text(CFObjindex, row(r));
        w.textOf(cfXPSLine, [&] {
            std::string line;
            tryCell([&] { line = vb::CStr(property(peak, "XPSLine")); });
            return line.empty() ? vb::CStr(property(group, "XPSLine")) : line;
        });
        w.textOf(cfPeakID, [&] { return v.peakValue("DisplayName").toString(); });
        w.numberOf(
            cfarea, [&] { return v.peakValue("Area").toDouble(); }, f3);
        w.numberOf(
            CFbeShift, [&] { return v.datasetValue("BEShift").toDouble(); }, f3);
        writeChemicalShift(w, v, f3);
        w.formula(cfNormarea, normAreaFormula(r), f3);
        w.numberOf(
            CFadjedBe, [&] { return v.adjustedBe(); }, f3);
        w.textOf(cfChemID, [&] { return scofield.lineName(v.peakValue("ChemicalID")); });
        w.numberOf(
            cfFwhm, [&] { return v.peakValue("Fwhm").toDouble(); }, f3);
        w.formula(CFSenitivity, senFormula(r), "########.00");
        w.textOf(cfPeakGroup, [&] { return vb::CStr(v.peakValue("PeakGroupID")); });
        w.text(cfGroup, "Grp %");
        w.numberOf(
            cfSrcEnergy, [&] { return v.peakValue("SrcEnergy").toDouble(); }, f3);
        w.formula(cfAtom, generateAtomPctFormula(r, cfNormarea, atomRange), f3);
        writeSpectrumColumns(w, v, f3);
        w.numberOf(
            cfScans, [&] { return v.datasetValue("NScans").toDouble(); }, f3);
        w.numberOf(
            cfexp, [&] { return v.datasetValue("SensFactorExp").toDouble(); }, f3);
        writeAccumulation(w, v);
        w.number(CFcrosssec, v.crossSection());
        markRow(peak, r);
        ++r;
    }
    tryCell([&] { book.SetDefinedName("Composite", wholeI); });
}

// --- the public Areas-sheet operations

void Comptbl::resortAreas() {
    sheet::F1Book& book = m_comptable;
    const int current = book.Sheet();
    const auto n = static_cast<int32_t>(AreaPeaks.size());
    if (n > 0) {
        const Unprotected unprotected(book);
        book.Sort3(2, 1, n + 1, book.MaxCol(), true, cfPeakGroup, CFadjedBe, cfAtom);
    }
    for (int32_t r = 2; r <= n + 1; ++r) {
        const auto index = static_cast<int32_t>(book.NumberRC(r, CFObjindex));
        if (index >= 2 && index <= n + 1)
            markRow(AreaPeaks[index - 2].get(), r);
    }
    book.SetSheet(current);
}

void Comptbl::recalAreas() {
    resortAreas();
    sheet::F1Book& book = m_comptable;
    const int current = book.Sheet();
    const auto n = static_cast<int32_t>(AreaPeaks.size());
    const Unprotected unprotected(book);
    for (int32_t r = 2; r <= n + 1; ++r) {
        const auto index = static_cast<int32_t>(book.NumberRC(r, CFObjindex));
        if (index < 2 || index > n + 1)
            continue;
        tryCell([&] {
            const PeakValues v(AreaPeaks[index - 2].get());
            const std::string formula =
                v.datasetValue("IsScanned").toBool()
                    ? generateScannedNormAreaFormula(r, cfarea, CFSenitivity, CFevstep, cfDwell,
                                                     cfDetWidth, cfScans, CFadjedBe, CFbeShift,
                                                     cfexp)
                    : generateUnscannedNormAreaFormula(r, cfarea, CFSenitivity, cfaccumtime,
                                                       CFadjedBe, CFbeShift, cfexp);
            book.SetFormulaRC(r, cfNormarea, formula);
        });
    }
    book.SetSheet(current);
}
