#include "analysis/excel/ExportCode.h"

#include "common/UserDataFolder.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Error.h"
#include "platform/com/OleDate.h"
#include "platform/com/Property.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"
#include "platform/com/VariantArrays.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"
#include "serialize/store/PropertyAccess.h"

#include <cmath>
#include <cstdlib>
#include <fstream>

namespace ExportCode {

namespace {

constexpr int HeaderRow = 8;
constexpr int FirstGroupColumn = 3; // C
constexpr int SpectrumColor = 1;
constexpr int BackgroundColor = 2;
constexpr int PeakColor = 5;
constexpr int EnvelopeColor = 7;

constexpr const char* NoSpectrumMessage = "You must have a current spectrum in the graph window to "
                                          "perform this operation.  Action aborted!";

bool flagOf(ISpectrumDataset* s, HRESULT (ISpectrumDataset::*get)(VARIANT_BOOL*)) {
    return com::read(s, get) != VARIANT_FALSE;
}

// The elements of a one-dimensional array, from its lower bound up, as numbers.
std::vector<double> numbersOf(const VARIANT& array) {
    const auto vector = com::vectorOf(array);
    if (!vector) {
        throw vb::Error(13); // Type mismatch
    }
    std::vector<double> values;
    values.reserve(vector->count);
    for (std::size_t n = 0; n < vector->count; ++n) {
        const LONG index = vector->lowerBound + static_cast<LONG>(n);
        com::Variant element;
        if (vector->type == VT_VARIANT) {
            com::check(SafeArrayGetElement(vector->array, &index, &element));
        } else {
            element.vt = vector->type;
            com::check(SafeArrayGetElement(vector->array, &index, &element.lVal));
        }
        values.push_back(vb::CDbl(element));
    }
    return values;
}

// Int(x): the greatest whole number not above x.
double intOf(double x) {
    return std::floor(x);
}

std::string sheetRef(const std::string& workbook, const std::string& name) {
    return "'" + workbook + "'!" + name;
}

void addSeries(excel::Chart& chart, const std::string& formula, const std::string& name,
               int colorIndex) {
    const excel::Series series = chart.NewSeries();
    series.SetFormula(formula);
    series.SetName(name);
    series.SetLineColorIndex(colorIndex);
}

// "=SERIES(, 'W'!x, 'W'!y,)" of a column over its group's binding energies.
std::string columnSeries(const std::string& workbook, const std::string& xName,
                         const std::string& yName) {
    return "=SERIES(, " + sheetRef(workbook, xName) + ", " + sheetRef(workbook, yName) + ",)";
}

// Writes the values in the rows below the header cell and names them; the name's range.
void writeColumn(const excel::Range& header, const std::vector<double>& values,
                 const std::string& name) {
    const excel::Worksheet ws = header.Parent();
    for (std::size_t n = 0; n < values.size(); ++n) {
        header.Offset(static_cast<int>(n) + 1, 0).SetValue(values[n]);
    }
    const excel::Range first = header.Offset(1, 0);
    const excel::Range column = first.Resize(std::max<int>(1, static_cast<int>(values.size())), 1);
    ws.Parent().AddName(name, "=" + ws.Name() + "!" + column.Address());
}

std::string titleOf(ISpectrumDataset* s, int j) {
    std::string title = com::readText(s, &ISpectrumDataset::get_Name);
    if (title.empty()) {
        title = "Spectrum " + std::to_string(j);
    }
    if (com::read(s, &ISpectrumDataset::get_GroupID) != 0) {
        title += "/cycle" + std::to_string(com::read(s, &ISpectrumDataset::get_Cycle));
    }
    return title;
}

void writeHeader(const excel::Worksheet& ws, ISpectrumDataset* s, IEDoc* doc, int j) {
    const auto put = [&](int row, int col, const sheet::Value& value) {
        ws.Cells(row, col).SetValue(value);
    };
    const auto number = [](auto value) { return sheet::Value(static_cast<double>(value)); };
    put(1, 1, titleOf(s, j));
    put(1, 2, "Spectrum exported from " + com::readText(doc, &IEDoc::get_DocPath));
    put(2, 1, std::string("Project:"));
    put(2, 2, com::readText(s, &ISpectrumDataset::get_ProjectName));
    put(3, 1, std::string("Exp Name:"));
    put(3, 2, com::readText(s, &ISpectrumDataset::get_ExperimentName));
    put(4, 1, std::string("Desc"));
    put(4, 2, com::readText(s, &ISpectrumDataset::get_Comment));
    put(5, 1, std::string("Nbr Scans"));
    put(5, 2, number(com::read(s, &ISpectrumDataset::get_NScans)));
    put(6, 1, std::string("Time/Ch"));
    put(6, 2, TimePerChannel(s));
    put(2, 6, std::string("Res Nbr"));
    put(2, 7, number(com::read(s, &ISpectrumDataset::get_Resolution)));
    put(3, 6, std::string("Spot Nbr"));
    put(3, 7, number(com::read(s, &ISpectrumDataset::get_SpotSize)));
    put(4, 6, std::string("Sen'y Exp"));
    put(4, 7, com::read(s, &ISpectrumDataset::get_SensFactorExp));
    put(5, 6, std::string("Etch Time"));
    put(5, 7, EtchTimeText(s));
    put(6, 6, std::string("Cycle"));
    put(6, 7, number(com::read(s, &ISpectrumDataset::get_Cycle)));
    put(HeaderRow, 1, std::string("B. E."));
    put(HeaderRow, 2, std::string("Counts"));
}

// The channel rows from the highest binding energy down, and their two names.
void writeChannels(const excel::Worksheet& ws, ISpectrumDataset* s, int j) {
    const LONG npts = com::read(s, &ISpectrumDataset::get_Npts);
    std::vector<double> energies;
    std::vector<double> counts;
    for (LONG k = 0; k < npts; ++k) {
        double be = 0;
        com::check(s->BEofIndex(k, &be));
        LONG count = 0;
        com::check(s->get_DPoint(k, &count));
        energies.push_back(be);
        counts.push_back(count);
    }
    const std::string stem = "Spectrum" + std::to_string(j);
    writeColumn(ws.Cells(HeaderRow, 1), energies, stem + "_BE");
    writeColumn(ws.Cells(HeaderRow, 2), counts, stem + "_Counts");
}

void setUpChart(excel::Chart& chart, ISpectrumDataset* s, const std::string& workbook, int j) {
    const std::string stem = "Spectrum" + std::to_string(j);
    chart.SetChartType(excel::xlXYScatterLinesNoMarkers);
    addSeries(chart,
              "=SERIES(, " + sheetRef(workbook, stem + "_BE") + ", " +
                  sheetRef(workbook, stem + "_Counts") + ",1)",
              "Spectrum", SpectrumColor);
    chart.SetHasLegend(false);
    const double lowBe = com::read(s, &ISpectrumDataset::get_LowBe);
    const double width = com::read(s, &ISpectrumDataset::get_WindowWidth);
    const excel::Axis category = chart.Axes(excel::xlCategory);
    category.SetReversePlotOrder(true);
    category.SetCrosses(excel::xlAxisCrossesMinimum);
    category.SetMinimumScale(intOf(lowBe));
    category.SetMaximumScale(intOf(lowBe) + intOf(width + 0.5));
    category.SetTitle("Binding Energy (eV)");
    chart.Axes(excel::xlValue).SetTitle("Counts");
}

// Every group's block from C8 on; a failing group ends the spectrum's groups after its message.
void writeGroups(ISpectrumDataset* s, const excel::Worksheet& ws, excel::Chart& chart) {
    com::ComPtr<ICompositionGroupCollection> groups;
    com::check(s->get_CompositionGroups(groups.put()));
    const LONG count = com::read(groups.get(), &ICompositionGroupCollection::get_Count);
    excel::Range cursor = ws.Cells(HeaderRow, FirstGroupColumn);
    try {
        for (LONG r = 1; r <= count; ++r) {
            com::ComPtr<ICompositionGroup> group;
            com::check(groups->get_Item(com::Variant(r), group.put()));
            cursor = WriteGroupColumns(group.get(), cursor, chart, static_cast<int>(r));
        }
    } catch (const std::exception& e) {
        MsgBox(e.what());
    }
}

void exportSpectrum(ISpectrumDataset* s, IEDoc* doc, const excel::Workbook& book, int j) {
    const excel::Worksheet ws = book.AddWorksheet();
    writeHeader(ws, s, doc, j);
    writeChannels(ws, s, j);
    excel::Chart chart = book.AddChart();
    setUpChart(chart, s, book.Name(), j);
    writeGroups(s, ws, chart);
    chart.Location(excel::xlLocationAsObject, ws.Name());
}

int32_t errorNumber(const std::exception& e) {
    if (const auto* v = dynamic_cast<const vb::Error*>(&e)) {
        return v->number();
    }
    if (const auto* c = dynamic_cast<const com::Error*>(&e)) {
        return c->number();
    }
    return excel::xlRefused;
}

std::filesystem::path fakedataTarget(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / FakedataFileName;
    if (!std::filesystem::exists(file)) {
        return file;
    }
    for (int n = 1;; ++n) {
        const std::filesystem::path kept =
            folder / (std::string(FakedataFileName) + "." + std::to_string(n));
        if (!std::filesystem::exists(kept)) {
            std::filesystem::rename(file, kept);
            return file;
        }
    }
}

} // namespace

bool ExportToExcel(IEDoc* doc, bool allRegions) {
    if (!doc) {
        return true;
    }
    std::unique_ptr<excel::Application> excel;
    try {
        excel = excel::CreateApplication();
    } catch (const std::exception& e) {
        MsgBox("error " + std::to_string(errorNumber(e)) + ": " + e.what());
        return false;
    }
    return ExportToExcel(doc, allRegions, *excel);
}

bool ExportToExcel(IEDoc* doc, bool allRegions, excel::Application& excel) {
    if (!doc) {
        return true;
    }
    try {
        const excel::Workbook book = excel.AddWorkbook();
        book.SetSuggestedName(com::readText(doc, &IEDoc::get_DocName));
        com::ComPtr<IDatasetCollection> datasets;
        com::check(doc->get_Datasets(datasets.put()));
        const LONG count = com::read(datasets.get(), &IDatasetCollection::get_Count);
        int j = 0;
        for (LONG n = 1; n <= count; ++n) {
            com::ComPtr<ISpectrumDataset> s;
            com::check(datasets->get_Item(com::Variant(n), s.put()));
            if (allRegions || flagOf(s.get(), &ISpectrumDataset::get_Visible)) {
                exportSpectrum(s.get(), doc, book, ++j);
            }
        }
        excel.SetVisible(true);
        if (!book.Saved()) {
            // The save was cancelled: with no Excel to leave the workbook in, it is gone.
            MsgBox(NotSavedMessage);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        MsgBox("error " + std::to_string(errorNumber(e)) + ": " + e.what());
        return false;
    }
}

excel::Range WriteGroupColumns(ICompositionGroup* group, const excel::Range& cursor,
                               excel::Chart& chart, int r) {
    const std::vector<double> energies =
        numbersOf(com::readVariant(group, &ICompositionGroup::get_BackgroundXValues));
    const std::vector<double> background =
        numbersOf(com::readVariant(group, &ICompositionGroup::get_BackgroundYValues));
    const bool fitted = com::read(group, &ICompositionGroup::get_WasFitted) != VARIANT_FALSE;
    const excel::Worksheet ws = cursor.Parent();
    const std::string sheetName = ws.Name();
    const std::string workbook = ws.Parent().Name();
    const std::string stem = (fitted ? "PkGrp" : "AreaPeak") + std::to_string(r);
    const std::string rs = std::to_string(r);

    cursor.SetValue(stem + "_BE");
    cursor.Offset(0, 1).SetValue(stem + "_Count");
    const std::string beName = sheetName + "_Bckg" + rs + "_BE";
    const std::string countsName = sheetName + "_Bckg" + rs + "_Counts";
    writeColumn(cursor, energies, beName);
    writeColumn(cursor.Offset(0, 1), background, countsName);
    addSeries(chart, columnSeries(workbook, beName, countsName), "Bckg" + rs, BackgroundColor);

    excel::Range next = cursor.Offset(0, 2);
    if (!fitted) {
        return next;
    }
    std::vector<int32_t> counts(background.begin(), background.end());
    com::ComPtr<IPeakList> peaks;
    com::check(group->get_Peaks(peaks.put()));
    const LONG peakCount = com::read(peaks.get(), &IPeakList::get_Count);
    for (LONG i = 1; i <= peakCount; ++i) {
        com::ComPtr<IPeak> peak;
        com::check(peaks->get_Item(i, peak.put()));
        next = WritePeakColumn(peak.get(), next, beName, counts, chart, static_cast<int>(i));
    }
    const std::string envelopeName = sheetName + "_PkFitEnv" + rs;
    writeColumn(next, numbersOf(com::readVariant(group, &ICompositionGroup::get_CompositeArray)),
                envelopeName);
    next.SetValue("PkFitEnv" + rs);
    addSeries(chart, columnSeries(workbook, beName, envelopeName), "PkFitEnv" + rs, EnvelopeColor);
    return next.Offset(0, 1);
}

excel::Range WritePeakColumn(IPeak* peak, const excel::Range& cursor, const std::string& beName,
                             const std::vector<int32_t>& background, excel::Chart& chart, int i) {
    std::string header = com::readText(peak, &IPeak::get_DisplayName);
    if (header.empty()) {
        header = com::readText(peak, &IPeak::get_ChemicalID);
    }
    if (header.empty()) {
        header = "Peak" + std::to_string(i);
    }
    cursor.SetValue(header);
    const std::vector<double> envelope =
        numbersOf(com::readVariant(peak, &IPeak::get_EnvelopeArray));
    if (envelope.size() > background.size()) {
        throw vb::Error(9); // Subscript out of range
    }
    std::vector<double> values;
    for (std::size_t n = 0; n < envelope.size(); ++n) {
        values.push_back(envelope[n] + background[n]);
    }
    const excel::Worksheet ws = cursor.Parent();
    const std::string name =
        ws.Name() + "_Pk" + std::to_string(i) + "_col" + std::to_string(cursor.Column());
    writeColumn(cursor, values, name);
    addSeries(chart, columnSeries(ws.Parent().Name(), beName, name), name, PeakColor);
    return cursor.Offset(0, 1);
}

double TimePerChannel(ISpectrumDataset* spectrum) {
    const double dwell = com::read(spectrum, &ISpectrumDataset::get_DwellMs);
    if (!flagOf(spectrum, &ISpectrumDataset::get_IsScanned)) {
        return dwell / 1000;
    }
    const double step = com::read(spectrum, &ISpectrumDataset::get_DBe);
    if (step == 0) {
        throw vb::Error(11); // Division by zero
    }
    return dwell * com::read(spectrum, &ISpectrumDataset::get_DetWidth) / step / 1000;
}

int32_t EtchTimeSeconds(ISpectrumDataset* spectrum) {
    com::ComPtr<IPropertyList> properties;
    com::check(spectrum->get_Properties(properties.put()));
    const com::Variant value = PropertyAccess::GetPropertyOr(
        properties.get(), com::Variant("EtchTime"), com::Variant(LONG(0)));
    SYSTEMTIME time;
    if (!VariantTimeToSystemTime(vb::CDate(value).value, &time)) {
        throw vb::Error(6); // Overflow
    }
    return time.wHour * 3600 + time.wMinute * 60 + time.wSecond;
}

std::string EtchTimeText(ISpectrumDataset* spectrum) {
    return std::to_string(EtchTimeSeconds(spectrum));
}

std::filesystem::path FakedataFolder() {
    const std::filesystem::path data = common::UserDataFolder();
    std::error_code ignored; // a folder that cannot be made fails the write that follows
    std::filesystem::create_directories(data, ignored);
    return data;
}

bool WriteFakedataFile(IEDoc* doc) {
    return WriteFakedataFile(doc, FakedataFolder());
}

bool WriteFakedataFile(IEDoc* doc, const std::filesystem::path& folder) {
    try {
        com::ComPtr<IDatasetCollection> datasets;
        LONG count = 0;
        if (doc) {
            com::check(doc->get_Datasets(datasets.put()));
            count = com::read(datasets.get(), &IDatasetCollection::get_Count);
        }
        if (count == 0) {
            MsgBox(NoSpectrumMessage);
            return false;
        }
        com::ComPtr<ISpectrumDataset> s;
        com::check(datasets->get_Item(com::Variant(LONG(1)), s.put()));
        const LONG npts = com::read(s.get(), &ISpectrumDataset::get_Npts);
        std::ofstream file(fakedataTarget(folder), std::ios::binary | std::ios::trunc);
        const auto line = [&](const std::string& text) { file << text << "\r\n"; };
        line("lowbe=" + vb::CStr(com::read(s.get(), &ISpectrumDataset::get_LowBe)));
        line("ww=" + vb::CStr(com::read(s.get(), &ISpectrumDataset::get_WindowWidth)));
        line("npts=" + std::to_string(npts));
        line("dynamic=true");
        line("data=");
        for (LONG k = npts - 1; k >= 0; --k) {
            LONG counts = 0;
            com::check(s->get_DPoint(k, &counts));
            line(std::to_string(counts));
        }
        file.close();
        return !file.fail();
    } catch (const std::exception&) {
        return false; // the command ends without a message
    }
}

} // namespace ExportCode
