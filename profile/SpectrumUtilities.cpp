#include "profile/SpectrumUtilities.h"

#include "Scofield/LocateAndLoad.h"
#include "common/Exception.h"
#include "profile/ServerCalls.h"

#include <cmath>
#include <exception>
#include <memory>

namespace profile {

namespace {

com::ComPtr<IPropertyList> peakProperties(IPeak* peak) {
    auto list = readObject(peak, &IPeak::get_Properties);
    PROFILE_ASSERT(list, "pPkProperties.IsBound()");
    return list;
}

com::ComPtr<IPropertyList> groupProperties(IPeak* peak) {
    const auto group = readObject(peak, &IPeak::get_Parent);
    PROFILE_ASSERT(group, "pCg.IsBound()");
    if (!group)
        return {};
    auto list = readObject(group.get(), &ICompositionGroup::get_Properties);
    PROFILE_ASSERT(list, "pCgProperties.IsBound()");
    return list;
}

void setLineText(IPeak* peak, const std::string& line) {
    if (const auto list = peakProperties(peak))
        CreateProperty(XpsLineProperty, line, list.get());
    if (const auto list = groupProperties(peak))
        CreateProperty(XpsLineProperty, line, list.get());
}

// The "XPSLine" text of the peak; none when the peak has no such property.
std::optional<std::string> xpsLineText(IPeak* peak) {
    const auto list = readObject(peak, &IPeak::get_Properties);
    if (!list)
        return std::nullopt;
    com::Variant value;
    if (FAILED(list->get_Item(com::Variant(XpsLineProperty), &value))) {
        static_cast<void>(com::takeErrorInfo()); // no such property
        return std::nullopt;
    }
    com::Variant text;
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)))
        return std::nullopt;
    return com::toUtf8(text.bstrVal);
}

// The table entry the ChemicalID names by index; none for any other text.
const scofield::ScEntry* entryByIndex(const std::string& chemicalId,
                                      const scofield::TScofLookup& table) {
    const auto index = WholeNumber(chemicalId);
    if (!index || *index < 0 || *index >= static_cast<int32_t>(table.Entries().size()))
        return nullptr;
    return &table.EntryAt(*index);
}

} // namespace

void CreateProperty(const std::string& name, const std::string& value, IPropertyList* list) {
    const com::Variant key(name);
    const com::Variant text(value);
    if (list && SUCCEEDED(list->put_Item(key, text)))
        return;
    static_cast<void>(com::takeErrorInfo());
    if (list && SUCCEEDED(list->Add(com::Bstr(name).get(), text)))
        return;
    static_cast<void>(com::takeErrorInfo());
    throw Exception("Error creating property " + name + " in property list");
}

bool AssignLine(IPeak* peak, std::string lineName, const scofield::TScofLookup& table) {
    const scofield::ScEntry* entry = nullptr;
    if (!table.FindLine(lineName, &entry) || !entry)
        return false;
    // The two writes are not tested: the properties that follow carry the assignment too.
    static_cast<void>(peak->put_ChemicalID(com::Bstr(std::to_string(entry->Index)).get()));
    static_cast<void>(peak->put_SensitivityFactor(entry->Sigma));
    static_cast<void>(com::takeErrorInfo());
    setLineText(peak, entry->Line);
    return true;
}

void CopyLineAssignment(IPeak* source, IPeak* target) {
    const std::string chemicalId = readText(source, &IPeak::get_ChemicalID);
    static_cast<void>(target->put_ChemicalID(com::Bstr(chemicalId).get())); // not tested
    static_cast<void>(com::takeErrorInfo());
    if (const auto line = xpsLineText(source))
        setLineText(target, *line);
}

void TransferLineAssignment(IPeak* source, IPeak* target, const scofield::TScofLookup& table) {
    std::string text = readText(source, &IPeak::get_ChemicalID);
    if (const scofield::ScEntry* entry = entryByIndex(text, table)) {
        AssignLine(target, entry->Line, table);
        return;
    }
    const scofield::ScEntry* named = nullptr;
    if (table.FindLine(text, &named) && named) {
        AssignLine(target, named->Line, table);
        return;
    }
    CopyLineAssignment(source, target);
}

std::optional<int32_t> WholeNumber(const std::string& text) {
    const bool signed_ = !text.empty() && (text[0] == '-' || text[0] == '+');
    const bool negative = signed_ && text[0] == '-';
    std::size_t i = signed_ ? 1 : 0;
    if (i >= text.size())
        return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
        if (value > int64_t(INT32_MAX) + 1)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

std::string GetLineName(IPeak* peak, const scofield::TScofLookup& table) {
    const std::string chemicalId = readText(peak, &IPeak::get_ChemicalID);
    if (chemicalId.empty())
        return {};
    if (const scofield::ScEntry* entry = entryByIndex(chemicalId, table))
        return entry->Line;
    return chemicalId;
}

std::string LineLabel(IPeak* peak, const scofield::TScofLookup& table) {
    const std::string chemicalId = readText(peak, &IPeak::get_ChemicalID);
    if (const scofield::ScEntry* entry = entryByIndex(chemicalId, table))
        return entry->Line;
    if (const auto line = xpsLineText(peak); line && !line->empty())
        return *line;
    return chemicalId;
}

std::string CurrentLineText(IPeak* peak, const scofield::TScofLookup& table) {
    const std::string chemicalId = readText(peak, &IPeak::get_ChemicalID);
    if (chemicalId.empty())
        return {};
    if (const scofield::ScEntry* entry = entryByIndex(chemicalId, table))
        return entry->Line;
    return xpsLineText(peak).value_or(std::string());
}

bool HasKnownLine(IPeak* peak, const scofield::TScofLookup& table) {
    std::string chemicalId = readText(peak, &IPeak::get_ChemicalID);
    if (chemicalId.empty())
        return false;
    if (entryByIndex(chemicalId, table))
        return true;
    const scofield::ScEntry* named = nullptr;
    return table.FindLine(chemicalId, &named);
}

double EnergyCorrectionFactor(IPeak* peak) {
    const long double source = read(peak, &IPeak::get_SrcEnergy);
    const long double be = read(peak, &IPeak::get_Be);
    const long double exponent = read(peak, &IPeak::get_SensFactorExp);
    return static_cast<double>(
        std::pow((source - be) / (source - CorrectionReferenceBe), exponent));
}

double AdjustedCrossSection(IPeak* peak) {
    return read(peak, &IPeak::get_SensitivityFactor) * EnergyCorrectionFactor(peak);
}

double RelativeArea(IPeak* peak, LONG scans) {
    return read(peak, &IPeak::get_Area) / AdjustedCrossSection(peak) / static_cast<double>(scans);
}

scofield::TScofLookup& GetSharedLookup() {
    static std::unique_ptr<scofield::TScofLookup> shared;
    if (!shared) {
        shared = std::make_unique<scofield::TScofLookup>();
        try {
            scofield::LocateAndLoad(*shared); // cancelled or failed: the table stays built in
        } catch (const std::exception&) {
            shared->LoadBuiltInTable();
        }
    }
    return *shared;
}

} // namespace profile
