#include "DataRed/dosimport/CompositionTable.h"

#include "DataRed/AnnotationImpl.h"
#include "DataRed/CompositionGroupCollectionImpl.h"
#include "DataRed/CompositionGroupImpl.h"
#include "DataRed/PeakImpl.h"
#include "DataRed/ReferenceEnergy.h"
#include "DataRed/SpectrumDatasetImpl.h"
#include "DataRed/dosimport/RavudeImport.h"
#include "DataRed/numeric/functions.h"
#include "common/Assert.h"
#include "common/HrCheck.h"
#include "common/Rounding.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace mirl {

namespace {

// ---- Reading a line the way the C library's scanner does

class LineScanner {
public:
    explicit LineScanner(std::string_view text) : m_text(text) {}

    bool integer(int32_t& value) {
        skipBlanks();
        std::size_t at = m_at;
        const bool negative = at < m_text.size() && m_text[at] == '-';
        if (at < m_text.size() && (m_text[at] == '-' || m_text[at] == '+'))
            ++at;
        int64_t magnitude = 0;
        const std::size_t digits = at;
        for (; at < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[at])); ++at)
            magnitude = std::min<int64_t>(magnitude * 10 + (m_text[at] - '0'), int64_t(1) << 32);
        if (at == digits)
            return false;
        // Values beyond the 32-bit range saturate.
        const int64_t signedValue = negative ? -magnitude : magnitude;
        value = int32_t(std::clamp<int64_t>(signedValue, std::numeric_limits<int32_t>::min(),
                                            std::numeric_limits<int32_t>::max()));
        m_at = at;
        return true;
    }

    bool real(float& value) {
        skipBlanks();
        std::size_t at = m_at;
        if (at < m_text.size() && m_text[at] == '+' &&
            (at + 1 >= m_text.size() || m_text[at + 1] != '-'))
            ++at;
        double parsed = 0;
        const char* first = m_text.data() + at;
        const char* last = m_text.data() + m_text.size();
        const auto [ptr, ec] = std::from_chars(first, last, parsed);
        if (ec != std::errc() || ptr == first)
            return false; // no number, or one beyond the range of a double
        if (std::isfinite(parsed) && std::fabs(parsed) > std::numeric_limits<float>::max())
            value = parsed < 0 ? -std::numeric_limits<float>::infinity()
                               : std::numeric_limits<float>::infinity();
        else
            value = static_cast<float>(parsed);
        m_at = std::size_t(ptr - m_text.data());
        return true;
    }

    // Exactly `count` characters after the blanks.
    bool characters(std::size_t count, std::string& value) {
        skipBlanks();
        if (m_text.size() - m_at < count)
            return false;
        value.assign(m_text.substr(m_at, count));
        m_at += count;
        return true;
    }

private:
    void skipBlanks() {
        while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at])))
            ++m_at;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

int scanFields(std::string_view text, TCompositionLine& l) {
    LineScanner scan(text);
    int count = 0;
    const auto integer = [&](int32_t& v) { return scan.integer(v) && ++count; };
    const auto real = [&](float& v) { return scan.real(v) && ++count; };
    const auto label = [&](std::string& v) { return scan.characters(10, v) && ++count; };
    static_cast<void>(integer(l.field1) && real(l.Be) && real(l.Area) && integer(l.MultFlag) &&
                      integer(l.LowBEIndex) && integer(l.HighBEIndex) && integer(l.field7) &&
                      real(l.SensitivityFactor) && real(l.field9) && integer(l.AtomicNumber) &&
                      integer(l.OrbitalCode) && integer(l.field12) && integer(l.LabelFlag) &&
                      label(l.Label) && real(l.field15) && real(l.SrcEnergy) &&
                      real(l.SensFactorExp) && integer(l.MidBEIndex) && integer(l.BackgroundFlag));
    return count;
}

constexpr float DefaultSensFactorExp = 0.7f;

void applyDefaults(int count, TCompositionLine& l) {
    if (count == 12 || count == 13) {
        l.LabelFlag = 0;
        l.field15 = 0;
    } else if (count == 14) {
        l.field15 = 0;
    }
    if (count <= 15)
        l.SrcEnergy = static_cast<float>(referenceEnergy());
    if (count <= 16)
        l.SensFactorExp = DefaultSensFactorExp;
    if (count <= 17)
        l.MidBEIndex = l.HighBEIndex;
    if (count <= 18)
        l.BackgroundFlag = 0;
    if (l.MidBEIndex < l.HighBEIndex || l.MidBEIndex > l.LowBEIndex)
        l.MidBEIndex = l.HighBEIndex;
    if (l.LabelFlag == 0)
        l.Label.clear();
}

EnumBackgroundType backgroundOf(const TCompositionLine& line) {
    return line.BackgroundFlag != 0 ? BckShirley : BckLinear;
}

// The first text line of an entry block, when it has one.
const std::string* firstLine(const DataControlBlock& entry) {
    const auto* lines = entry.Lines();
    return lines && !lines->empty() ? &lines->front() : nullptr;
}

int32_t lineCountOf(const DataControlBlock& entry) {
    return numeric::atol(entry.Value("line_count").c_str());
}

void describeAreaPeak(IPeak* peak, const TCompositionLine& line) {
    com::check(peak->put_Be(line.Be));
    com::check(peak->put_Area(line.Area));
    com::check(
        peak->put_SensitivityFactor(line.SensitivityFactor == 0 ? 999.0 : line.SensitivityFactor));
    com::check(peak->put_SrcEnergy(line.SrcEnergy));
    com::check(peak->put_SensFactorExp(line.SensFactorExp));
    const bool named = line.AtomicNumber > 0 && line.OrbitalCode > 0;
    std::string xpsLine;
    if (named) {
        xpsLine = XpsLineName(line.AtomicNumber, line.OrbitalCode);
        com::check(peak->put_ChemicalID(com::Bstr(xpsLine).get()));
        com::ComPtr<ICompositionGroup> group;
        if (SUCCEEDED(peak->get_Parent(group.put())) && group) {
            com::ComPtr<IPropertyList> properties;
            com::check(group->get_Properties(properties.put()));
            AddTextProperty(properties.get(), "XPSLine", xpsLine);
        }
    }
    if (line.LabelFlag != 0)
        com::check(peak->put_DisplayName(com::Bstr(line.Label).get()));
    else if (named)
        com::check(peak->put_DisplayName(com::Bstr(xpsLine).get()));
    com::ComPtr<IPropertyList> properties;
    com::check(peak->get_Properties(properties.put()));
    AddTextProperty(properties.get(), "AtomID", "-1:0");
    common::ignoreFailure(
        properties->Add(com::Bstr("DataBEIdx").get(), com::Variant(LONG(line.HighBEIndex))));
}

void importSingleLineEntry(const DataControlBlock& entry, ISpectrumDataset* spectrum) {
    const std::string* text = firstLine(entry);
    TCompositionLine line;
    if (!text || ParseCompositionLine(*text, line) < MinCompositionFields)
        return;
    com::ComPtr<IPeak> peak;
    const HRESULT hr =
        spectrum->AddAreaPeak(line.LowBEIndex, line.MidBEIndex, line.HighBEIndex, 1,
                              backgroundOf(line), toVariantBool(line.MultFlag != 0), peak.put());
    if (FAILED(hr) || !peak) {
        common::ignoreFailure(hr);
        return;
    }
    describeAreaPeak(peak.get(), line);
    AnnotatePeak(peak.get(), spectrum);
}

void importEntry(const DataControlBlock& entry, ISpectrumDataset* spectrum) {
    const int32_t lines = lineCountOf(entry);
    if (lines == 1 && entry.Type() == DcbText)
        importSingleLineEntry(entry, spectrum);
    else if (lines > 1)
        ImportCompositionEntry(entry, spectrum);
}

// A new peak of the group from one line of a longer entry, owned by the group.
void addLinePeak(TCompositionGroupImpl& group, ICompositionGroup* groupInterface,
                 const TCompositionLine& line, double fwhm, LONG maximum) {
    CComOwnedObject<TPeakImpl>* peak = nullptr;
    if (FAILED(CComOwnedObject<TPeakImpl>::CreateInstance(&peak)))
        return; // the line is passed over
    com::ComPtr<IPeak> created(peak);
    peak->InitPeak(line.Be, fwhm, maximum, 0, 0, false, line.SensFactorExp, groupInterface);
    if (FAILED(group.InternalAddPeak(created.get())))
        return;
    created = nullptr; // the list holds the only reference now
    MIRL_ASSERTE_TEXT(peak->m_dwRef == 1 && peak->m_Owner == nullptr,
                      "obj->m_dwRef==1 && obj->m_Owner==0");
    peak->m_Owner = group.GetControllingUnknown(); // no outside reference to move to the group
}

LONG peakCount(ICompositionGroup* group) {
    com::ComPtr<IPeakList> peaks;
    com::check(group->get_Peaks(peaks.put()));
    LONG count = 0;
    com::check(peaks->get_Count(&count));
    return count;
}

} // namespace

int ParseCompositionLine(std::string_view text, TCompositionLine& line) {
    const int count = scanFields(text, line);
    if (count >= MinCompositionFields)
        applyDefaults(count, line);
    return count;
}

std::string XpsLineName(int32_t atomicNumber, int32_t orbitalCode) {
    return std::string(numeric::ElementSymbol(atomicNumber)) + " " +
           numeric::OrbitalName(orbitalCode);
}

void ImportCompositionTable(const DataControlBlock& region, ISpectrumDataset* spectrum) {
    for (const DataControlBlock* table = region.FirstChild(); table; table = table->Next()) {
        if (table->Value("data") != "Comp Table1")
            continue;
        for (const DataControlBlock* group = table->FirstChild(); group; group = group->Next()) {
            const std::string count = group->Value("head_count");
            if (group->Value("data") != "Comp Group" || count.empty() ||
                numeric::atol(count.c_str()) != 1)
                continue;
            const DataControlBlock* entry = group->FirstChild();
            if (!entry || entry->Value("data") != "Comp Entry")
                continue;
            try {
                importEntry(*entry, spectrum);
            } catch (const std::exception&) {
                // A failure in the table leaves out the group or peak concerned, unreported.
                static_cast<void>(com::takeErrorInfo());
            }
        }
    }
}

void ImportCompositionEntry(const DataControlBlock& entry, ISpectrumDataset* spectrum) {
    const auto* lines = entry.Lines();
    if (entry.Value("data") != "Comp Entry" || lineCountOf(entry) < 2 || entry.Type() != DcbText ||
        !lines || lines->empty())
        return;
    TCompositionLine region;
    if (ParseCompositionLine(lines->front(), region) < MinCompositionFields)
        return;
    auto* spectrumImpl = dynamic_cast<TSpectrumDatasetImpl*>(implOf(spectrum));
    if (!spectrumImpl)
        return;
    com::ComPtr<ICompositionGroup> group;
    const HRESULT hr = spectrumImpl->CreateAreaGroup(
        region.LowBEIndex, region.MidBEIndex, region.HighBEIndex, 1, backgroundOf(region),
        toVariantBool(region.MultFlag != 0), group.put());
    auto* groupImpl = group ? dynamic_cast<TCompositionGroupImpl*>(implOf(group.get())) : nullptr;
    if (FAILED(hr) || !groupImpl) {
        common::ignoreFailure(hr);
        return;
    }
    double be = 0;
    double fwhm = 0;
    LONG maximum = 0;
    if (SUCCEEDED(groupImpl->GetAreaPeakBe(&be)) && SUCCEEDED(groupImpl->GetAreaPeakFwhm(&fwhm)) &&
        SUCCEEDED(group->get_Maximum(&maximum))) {
        for (const std::string& text : *lines) {
            TCompositionLine line;
            if (ParseCompositionLine(text, line) >= MinCompositionFields)
                addLinePeak(*groupImpl, group.get(), line, fwhm, maximum);
        }
    }
    if (peakCount(group.get()) == 0)
        com::check(spectrumImpl->compositionGroups()->RemoveGroup(group.get()));
}

void AnnotatePeak(IPeak* peak, ISpectrumDataset* spectrum) {
    com::ComPtr<IAnnotation> annotation;
    com::check(createOwned<TAnnotationImpl>(nullptr, IAnnotation::uuid, annotation.putVoid()));
    com::Bstr caption;
    com::check(peak->get_DisplayName(&caption));
    com::check(annotation->put_Caption(caption.get()));
    double be = 0;
    com::check(peak->get_Be(&be));

    // The count at the group's maximum, else at the peak's energy; 0 off the spectrum.
    LONG y = 0;
    com::ComPtr<ICompositionGroup> group;
    if (SUCCEEDED(peak->get_Parent(group.put())) && group) {
        LONG offset = 0;
        LONG high = 0;
        com::check(group->get_MaxOffset(&offset));
        com::check(group->get_HighBEIndex(&high));
        const int64_t channel = int64_t(offset) + high;
        if (channel >= std::numeric_limits<LONG>::min() &&
            channel <= std::numeric_limits<LONG>::max())
            common::ignoreFailure(spectrum->get_TDPoint(LONG(channel), &y));
    } else if (LONG channel = 0;
               std::isfinite(be) && SUCCEEDED(spectrum->TIndexofBE(be, &channel))) {
        common::ignoreFailure(spectrum->get_TDPoint(channel, &y));
    }

    com::check(annotation->put_BeCoord(be));
    com::check(annotation->put_YCoord(common::truncToInt32(1.02 * y)));
    com::check(annotation->put_XOffset(be));
    com::check(annotation->put_YOffset(common::truncToInt32(1.05 * y)));
    com::check(annotation->put_FontName(com::Bstr("Arial").get()));
    com::check(annotation->put_FontSize(8));
    com::check(annotation->put_Alignment(2));
    com::check(annotation->put_Color(0));
    com::check(annotation->put_Angle(0));
    com::check(annotation->put_Attribute(0));
    com::check(annotation->put_Visible(VARIANT_TRUE));
    com::ComPtr<IAnnotationCollection> annotations;
    com::check(peak->get_Annotations(annotations.put()));
    com::check(annotations->Add(annotation.get()));
}

} // namespace mirl
