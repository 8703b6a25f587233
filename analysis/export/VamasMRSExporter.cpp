#include "analysis/export/VamasMRSExporter.h"

#include "analysis/excel/ExportCode.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/com/OleDate.h"
#include "platform/com/Property.h"
#include "platform/vb/Conversions.h"

#include <array>
#include <optional>

namespace {

using scripting::TextStream;

constexpr const char* FormatIdentifier =
    "VAMAS Surface Chemical Analysis Standard Data Transfer Format 1988 May 4";
constexpr const char* DepthProfileMethod = "Depth Profile";
constexpr const char* NoValue = "1E37"; // the format's marker of a value not given

// Source strength and beam widths by SpotSize 0 to 8, pass energy by Resolution 1 to 5.
constexpr std::array<const char*, 9> SourceStrength{"0", "15", "50",  "100", "200",
                                                    "8", "50", "100", "200"};
constexpr std::array<const char*, 9> BeamWidthX{"0",  "150", "300",  "600", "800",
                                                "80", "600", "1000", "1600"};
constexpr std::array<const char*, 9> BeamWidthY{"0",  "150", "300", "600", "800",
                                                "80", "150", "250", "400"};
constexpr std::array<const char*, 5> PassEnergy{"25", "50", "100", "150", "10"};

template <std::size_t N>
std::string byIndex(const std::array<const char*, N>& table, LONG index, LONG first) {
    const LONG position = index - first;
    if (position < 0 || position >= static_cast<LONG>(N))
        return {};
    return table[static_cast<std::size_t>(position)];
}

std::string real(double value) {
    return vb::CStr(value);
}

com::ComPtr<IDatasetCollection> datasetsOf(IEDoc* doc) {
    com::ComPtr<IDatasetCollection> datasets;
    com::check(doc->get_Datasets(datasets.put()));
    return datasets;
}

com::ComPtr<ISpectrumDataset> item(IDatasetCollection* datasets, LONG index) {
    com::ComPtr<ISpectrumDataset> dataset;
    com::check(datasets->get_Item(com::Variant(index), dataset.put()));
    return dataset;
}

bool exported(ISpectrumDataset* dataset, bool allRegions) {
    return allRegions || com::read(dataset, &ISpectrumDataset::get_Visible) != VARIANT_FALSE;
}

// The region name parsed into element and transition.
struct Transition {
    std::string element;
    std::string state;
};

bool isBlank(char c) {
    return c == ' ';
}
bool isDigit(char c, char last) {
    return c >= '1' && c <= last;
}
// A letter in the sense of the parse: any character from "A" to "z".
bool isLetter(char c) {
    return c >= 'A' && c <= 'z';
}
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}
char at(const std::string& s, std::size_t i) {
    return i < s.size() ? s[i] : '\0';
}

// The subshell of a trimmed remainder such as "4f7": its second character in lower case and,
// for three characters, a third digit "1" to "7". None for any other remainder.
std::optional<std::string> subshellOf(const std::string& remainder) {
    if (remainder.size() != 2 && remainder.size() != 3)
        return std::nullopt;
    std::string subshell(1, lower(remainder[1]));
    if (remainder.size() == 3) {
        if (!isDigit(remainder[2], '7'))
            return std::nullopt;
        subshell += remainder[2];
    }
    return subshell;
}

// "C1s", "c 1s", "Au4f7", "AU4F" ...; none where the name falls back.
std::optional<Transition> parseRegion(const std::string& region) {
    std::string name = trim(region);
    if (name.empty() || name.size() > 7 || !isLetter(name[0]))
        return std::nullopt;
    name[0] = upper(name[0]);

    enum class Mark { None, OneLetter, TwoLetters } mark = Mark::None;
    const char second = at(name, 1);
    if (isBlank(second)) {
        mark = Mark::OneLetter;
    } else if (isDigit(second, '6')) {
        name.insert(1, 1, ' ');
        mark = Mark::OneLetter;
    } else if (isLetter(second)) {
        name[1] = lower(second);
        mark = Mark::TwoLetters;
    }

    const char third = at(name, 2);
    Transition result;
    std::string remainder;
    if (isBlank(third)) {
        result.element = name.substr(0, 2);
        remainder = name.substr(3);
    } else if (!isDigit(third, '6') || mark == Mark::None) {
        return std::nullopt;
    } else if (mark == Mark::OneLetter) {
        result.element = name.substr(0, 1);
        remainder = name.substr(2);
    } else {
        result.element = name.substr(0, 2);
        remainder = name.substr(2);
    }

    remainder = trim(remainder);
    const auto subshell = subshellOf(remainder);
    if (!subshell)
        return std::nullopt;
    result.state = remainder.substr(0, 1) + *subshell;
    return result;
}

} // namespace

VamasMRSExporter::Counts VamasMRSExporter::countRegions(IDatasetCollection* datasets,
                                                        bool allRegions) {
    LONG depthProfileRegions = 0;
    LONG otherRegions = 0;
    LONG written = 0;
    const LONG count = com::read(datasets, &IDatasetCollection::get_Count);
    for (LONG i = 1; i <= count; ++i) {
        const auto dataset = item(datasets, i);
        const bool exports = exported(dataset.get(), allRegions);
        if (exports)
            ++written;
        if (com::readText(dataset.get(), &ISpectrumDataset::get_Method) != DepthProfileMethod) {
            if (exports)
                ++otherRegions;
            continue;
        }
        if (com::read(dataset.get(), &ISpectrumDataset::get_Cycle) == 1 && exports)
            ++depthProfileRegions;
    }
    // The header declares the blocks that follow it, one per exported spectrum: readers refuse a
    // file that declares cycles its hidden spectra leave out.
    return {depthProfileRegions + otherRegions, written};
}

void VamasMRSExporter::Export(IEDoc* doc, TextStream& stream, bool allRegions) {
    const auto datasets = datasetsOf(doc);
    const Counts counts = countRegions(datasets.get(), allRegions);
    writeHeader(doc, datasets.get(), counts, stream);
    const LONG count = com::read(datasets.get(), &IDatasetCollection::get_Count);
    for (LONG i = 1; i <= count; ++i) {
        const auto dataset = item(datasets.get(), i);
        if (exported(dataset.get(), allRegions))
            WriteBlock(dataset.get(), stream);
    }
    stream.WriteLine("end of experiment");
}

void VamasMRSExporter::writeHeader(IEDoc* doc, IDatasetCollection* datasets, const Counts& counts,
                                   TextStream& stream) const {
    const auto first = item(datasets, 1); // fails for a document without datasets
    std::string op = com::readText(first.get(), &ISpectrumDataset::get_SOperator);
    if (op.empty())
        op = "unknown";
    const std::string project = com::readText(first.get(), &ISpectrumDataset::get_ProjectName);
    const std::string path = com::readText(doc, &IEDoc::get_DocPath);

    const std::string lines[] = {FormatIdentifier,
                                 Institution,
                                 InstrumentModel,
                                 op,
                                 experiment,
                                 "3",
                                 "Project = " + project,
                                 expdesc,
                                 "Exported from " + path,
                                 "NORM",
                                 "REGULAR",
                                 std::to_string(counts.regions),
                                 "2",
                                 "EtchTime",
                                 "s",
                                 "SenFactorExp",
                                 "d",
                                 "0",
                                 "0",
                                 "0",
                                 "0",
                                 std::to_string(counts.blocks)};
    for (const std::string& line : lines)
        stream.WriteLine(line);
}

void VamasMRSExporter::WriteBlock(ISpectrumDataset* dataset, TextStream& stream) {
    stream.WriteLine(BlockIdentifier(dataset));
    stream.WriteLine(sample);

    SYSTEMTIME end;
    if (!VariantTimeToSystemTime(com::read(dataset, &ISpectrumDataset::get_EndTime).value, &end))
        com::check(E_INVALIDARG);
    for (const USHORT part : {end.wYear, end.wMonth, end.wDay, end.wHour, end.wMinute, end.wSecond})
        stream.WriteLine(std::to_string(part));
    stream.WriteLine("-1");
    stream.WriteLine("0");
    stream.WriteLine("XPS");
    stream.WriteLine(ExportCode::EtchTimeText(dataset));
    stream.WriteLine(real(com::read(dataset, &ISpectrumDataset::get_SensFactorExp)));

    writeSource(dataset, stream);

    stream.WriteLine(label);
    stream.WriteLine(State);
    stream.WriteLine("-1");
    stream.WriteLine("Binding Energy");
    stream.WriteLine("eV");
    double start = 0;
    com::check(dataset->BEofIndex(0, &start));
    stream.WriteLine(real(start));
    stream.WriteLine(real(-com::read(dataset, &ISpectrumDataset::get_DBe)));
    stream.WriteLine("1");
    stream.WriteLine("Counts");
    stream.WriteLine("d");
    stream.WriteLine("pulse counting");
    stream.WriteLine(real(ExportCode::TimePerChannel(dataset)));
    stream.WriteLine(std::to_string(com::read(dataset, &ISpectrumDataset::get_NScans)));
    for (const char* line : {"0", "0", "0", "0", "0"})
        stream.WriteLine(line);
    writeOrdinates(dataset, stream);
}

// Block lines 14 to 29: the X-ray source and the analyser.
void VamasMRSExporter::writeSource(ISpectrumDataset* dataset, TextStream& stream) const {
    const LONG spot = com::read(dataset, &ISpectrumDataset::get_SpotSize);
    stream.WriteLine("Al Ka");
    stream.WriteLine("1486.66");
    stream.WriteLine(byIndex(SourceStrength, spot, 0));
    stream.WriteLine(byIndex(BeamWidthX, spot, 0));
    stream.WriteLine(byIndex(BeamWidthY, spot, 0));
    stream.WriteLine("55");
    stream.WriteLine("270");
    stream.WriteLine("FAT");
    stream.WriteLine(byIndex(PassEnergy, com::read(dataset, &ISpectrumDataset::get_Resolution), 1));
    stream.WriteLine(NoValue);
    stream.WriteLine(NoValue);
    stream.WriteLine(real(-com::read(dataset, &ISpectrumDataset::get_FGeV)));
    stream.WriteLine("1500");
    stream.WriteLine("1500");
    stream.WriteLine("55");
    stream.WriteLine("0");
}

// The number of ordinates, their minimum and maximum, and the counts from channel 0 on.
void VamasMRSExporter::writeOrdinates(ISpectrumDataset* dataset, TextStream& stream) {
    const LONG points = com::read(dataset, &ISpectrumDataset::get_Npts);
    std::vector<LONG> counts;
    counts.reserve(static_cast<std::size_t>(points > 0 ? points : 0));
    for (LONG i = 0; i < points; ++i) {
        LONG value = 0;
        com::check(dataset->get_DPoint(i, &value));
        counts.push_back(value);
    }
    stream.WriteLine(std::to_string(points));
    LONG lowest = counts.empty() ? 0 : counts.front();
    LONG highest = lowest;
    for (std::size_t i = 1; i < counts.size(); ++i) {
        if (counts[i] > highest)
            highest = counts[i];
        else if (counts[i] < lowest)
            lowest = counts[i];
    }
    stream.WriteLine(std::to_string(lowest));
    stream.WriteLine(std::to_string(highest));
    for (const LONG value : counts)
        stream.WriteLine(std::to_string(value));
}

std::string VamasMRSExporter::BlockIdentifier(ISpectrumDataset* dataset) {
    const std::string region = com::readText(dataset, &ISpectrumDataset::get_Region);
    if (const auto transition = parseRegion(region)) {
        label = transition->element;
        State = transition->state;
        return label + " " + State;
    }
    label = trim(region).empty() ? "None" : region;
    State.clear();
    return region;
}
