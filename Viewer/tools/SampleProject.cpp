#include "Viewer/tools/SampleProject.h"

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "Viewer/store/LoadSaveDoc.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"
#include "serialize/schema/TemplateDatabase.h"

#include <cmath>
#include <filesystem>
#include <vector>

namespace viewer::sample {

const std::vector<Region>& SampleRegions() {
    static const std::vector<Region> all{
        {"C 1s",
         0x00A00000,
         true,
         280.0,
         0.1,
         161,
         400,
         {{"C-C", 284.8, 3000, 1.2}, {"C-O", 286.3, 900, 1.3}, {"O-C=O", 288.9, 500, 1.4}}},
        {"O 1s",
         0x00006000,
         false,
         526.0,
         0.1,
         121,
         900,
         {{"M-O", 530.0, 2200, 1.1}, {"M-OH", 531.8, 1100, 1.5}}},
    };
    return all;
}

namespace {

// A pseudo-Voigt line: 80 % Gaussian, 20 % Lorentzian.
double lineShape(const Line& line, double be) {
    const double x = (be - line.be) / (line.fwhm / 2);
    return line.height * (0.8 * std::exp(-std::log(2.0) * x * x) + 0.2 / (1 + x * x));
}

com::Variant longArray(const std::vector<LONG>& values) {
    com::SafeArray array(VT_I4, 0, static_cast<ULONG>(values.size()));
    for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i)
        com::check(SafeArrayPutElement(array.get(), &i, &values[static_cast<std::size_t>(i)]));
    com::Variant value;
    value.vt = VT_ARRAY | VT_I4;
    value.parray = array.detach();
    return value;
}

template <typename I> com::ComPtr<I> make(const char* progId) {
    return com::createInstance<I>(std::string(progId));
}

void addProperty(IPropertyList* list, const char* name, const com::Variant& value) {
    com::check(list->Add(com::Bstr(name).get(), value));
}

// A horizontal text above and to the higher-energy side of its point.
com::ComPtr<IAnnotation> label(const std::string& caption, double be, LONG y, double textBe,
                               LONG textY, LONG type) {
    auto note = make<IAnnotation>("MirlReduce.Annotation");
    com::check(note->put_BeCoord(be));
    com::check(note->put_YCoord(y));
    com::check(note->put_XOffset(textBe));
    com::check(note->put_YOffset(textY));
    com::check(note->put_Caption(com::Bstr(caption).get()));
    com::check(note->put_FontName(com::Bstr("Arial").get()));
    com::check(note->put_FontSize(8));
    com::check(note->put_Angle(90));
    com::check(note->put_Alignment(0));
    com::check(note->put_ParentObjectType(type));
    com::check(note->put_Visible(VARIANT_TRUE));
    return note;
}

const Line& nearestLine(const Region& region, double be) {
    const Line* best = &region.lines.front();
    for (const Line& line : region.lines)
        if (std::abs(line.be - be) < std::abs(best->be - be))
            best = &line;
    return *best;
}

// Names the fitted peak after its nearest line and labels it above its top.
void namePeak(ISpectrumDataset& dataset, const Region& region, IPeak& peak) {
    double be = 0;
    com::check(peak.get_Be(&be));
    const Line& line = nearestLine(region, be);
    com::check(peak.put_DisplayName(com::Bstr(line.name).get()));
    com::check(peak.put_ChemicalID(com::Bstr(line.name).get()));
    LONG channel = 0;
    com::check(dataset.IndexofBE(be, &channel));
    LONG top = 0;
    com::check(dataset.get_TDPoint(channel, &top));
    const auto note =
        label(line.name, be, top, be + 0.8 * line.fwhm, static_cast<LONG>(top * 0.93), 1);
    com::ComPtr<IAnnotationCollection> notes;
    com::check(peak.get_Annotations(notes.put()));
    com::check(notes->Add(note.get()));
}

} // namespace

std::vector<LONG> Counts(const Region& region, uint32_t seed) {
    std::vector<double> peaks(static_cast<std::size_t>(region.points));
    for (LONG i = 0; i < region.points; ++i) {
        const double be = region.lowBe + (region.points - 1 - i) * region.step;
        for (const Line& line : region.lines)
            peaks[static_cast<std::size_t>(i)] += lineShape(line, be);
    }
    std::vector<LONG> counts(peaks.size());
    double below = 0;
    uint32_t noise = seed;
    for (LONG i = region.points - 1; i >= 0; --i) {
        const double p = peaks[static_cast<std::size_t>(i)];
        below += p;
        noise = noise * 1103515245u + 12345u;
        const double jitter = (static_cast<double>((noise >> 16) % 1000) / 1000.0 - 0.5) * 2;
        const double value = region.baseline + p + 0.04 * below * region.step;
        counts[static_cast<std::size_t>(i)] =
            static_cast<LONG>(std::lround(value + jitter * std::sqrt(value)));
    }
    return counts;
}

com::ComPtr<ISpectrumDataset> RegionSpectrum(IDataReductionEngine& engine, const Region& region,
                                             const Acquisition& acquisition) {
    com::Variant data = longArray(Counts(region, acquisition.seed));
    SAFEARRAY* array = data.parray;
    com::ComPtr<ISpectrumDataset> dataset;
    com::check(engine.CreateSpectrumDataset(region.lowBe, region.step, region.points,
                                            acquisition.nScans, acquisition.dwellMs, 1,
                                            com::Bstr("Sample").get(), &array, dataset.put()));
    com::check(dataset->put_Name(com::Bstr(region.name).get()));
    com::check(dataset->put_ProjectName(com::Bstr(acquisition.project).get()));
    com::check(dataset->put_ExperimentName(com::Bstr(acquisition.experiment).get()));
    com::check(dataset->put_Region(com::Bstr(region.name).get()));
    com::check(dataset->put_CenterBE(region.lowBe + region.step * (region.points - 1) / 2));
    com::check(dataset->put_IsScanned(VARIANT_TRUE));
    com::check(dataset->put_Visible(toVariantBool(region.visible)));
    com::check(dataset->put_SOperator(com::Bstr("Sample").get()));
    if (acquisition.detWidth > 0)
        com::check(dataset->put_DetWidth(acquisition.detWidth));
    if (acquisition.groupId != 0)
        com::check(dataset->put_GroupID(acquisition.groupId));
    if (acquisition.cycle != 0)
        com::check(dataset->put_Cycle(acquisition.cycle));
    if (!acquisition.method.empty())
        com::check(dataset->put_Method(com::Bstr(acquisition.method).get()));
    com::ComPtr<IPropertyList> properties;
    com::check(dataset->get_Properties(properties.put()));
    addProperty(properties.get(), "SrcEnergy", com::Variant(1486.6));
    addProperty(properties.get(), "Color", com::Variant(region.color));
    return dataset;
}

void Fit(ISpectrumDataset& dataset, const Region& region, std::optional<double> crossSection) {
    const auto found = make<IPeakDescriptorCollection>("MirlReduce.PeakDescriptorCollection");
    for (const Line& line : region.lines) {
        LONG top = 0;
        com::check(dataset.IndexofBE(line.be, &top));
        const auto descriptor = make<IPeakDescriptor>("MirlReduce.PeakDescriptor");
        com::check(descriptor->put_Mean(line.be));
        com::check(descriptor->put_Fwhm(line.fwhm));
        com::check(descriptor->put_Height(line.height));
        com::check(descriptor->put_HighIndex(8));
        com::check(descriptor->put_LowIndex(region.points - 9));
        com::check(descriptor->put_IndexofMaximum(top));
        com::check(descriptor->put_BackgroundType(BckShirley));
        com::check(found->Add(descriptor.get()));
    }
    com::ComPtr<ICompositionGroup> group;
    com::check(dataset.PeakFitFromDescriptors(found.get(), group.put()));
    if (!group)
        return;
    com::ComPtr<IPropertyList> groupProperties;
    com::check(group->get_Properties(groupProperties.put()));
    addProperty(groupProperties.get(), "XPSLine", com::Variant(region.name));
    com::ComPtr<IPeakList> peaks;
    com::check(group->get_Peaks(peaks.put()));
    LONG count = 0;
    com::check(peaks->get_Count(&count));
    for (LONG i = 1; i <= count; ++i) {
        com::ComPtr<IPeak> peak;
        com::check(peaks->get_Item(i, peak.put()));
        namePeak(dataset, region, *peak);
        if (crossSection) {
            com::check(peak->put_SensitivityFactor(*crossSection));
            com::check(peak->put_IsIncluded(VARIANT_TRUE));
        }
    }
}

com::ComPtr<IEDoc> MakeDocument(const std::string& databasePath) {
    auto doc = make<IEDoc>("MirlReduce.EDoc");
    com::check(doc->put_DocName(com::Bstr(ProjectName).get()));
    com::check(
        doc->put_DocDescription(com::Bstr("Carbon and oxygen of an oxidised surface").get()));
    com::check(doc->put_DocPath(com::Bstr(databasePath).get()));
    com::ComPtr<IPropertyList> docProperties;
    com::check(doc->get_Properties(docProperties.put()));
    addProperty(docProperties.get(), "Experiment", com::Variant(ExperimentName));
    addProperty(docProperties.get(), "Project", com::Variant(ProjectName));
    const auto engine = make<IDataReductionEngine>("MirlReduce.DataReductionEngine");
    com::ComPtr<IDatasetCollection> datasets;
    com::check(doc->get_Datasets(datasets.put()));
    for (const Region& region : SampleRegions()) {
        const auto dataset = RegionSpectrum(*engine, region);
        Fit(*dataset, region);
        const double highBe = region.lowBe + region.step * (region.points - 1);
        LONG top = 0;
        com::check(dataset->get_TDPoint(5, &top));
        const LONG titleY = top + static_cast<LONG>(region.baseline);
        const auto title = label(region.name, highBe - 0.5, titleY, highBe - 0.5, titleY, 0);
        com::ComPtr<IAnnotationCollection> notes;
        com::check(dataset->get_Annotations(notes.put()));
        com::check(notes->Add(title.get()));
        com::check(datasets->Add(dataset.get()));
    }
    return doc;
}

void WriteSampleProject(const std::string& databasePath) {
    std::filesystem::remove(databasePath);
    serialize::schema::TemplateDatabase::Create(databasePath);
    const auto doc = MakeDocument(databasePath);
    LoadSaveDoc::SaveDocument({doc.get(), ""});
}

} // namespace viewer::sample
