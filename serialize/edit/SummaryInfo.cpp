#include "serialize/edit/SummaryInfo.h"

#include "platform/com/Bstr.h"
#include "platform/com/Property.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <clocale>

namespace summary {

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\r\n" : "") + lines[i];
    return text;
}

std::string generalNumber(double value) {
    const std::string text = vb::CStr(value);
    const char* separator = std::localeconv()->decimal_point;
    const auto point = text.find('.');
    if (point == std::string::npos || !separator || std::string(separator) == ".")
        return text;
    return text.substr(0, point) + separator + text.substr(point + 1);
}

std::string generalDate(DATE value) {
    return vb::CStr(com::Variant(value));
}

} // namespace summary

namespace {

HRESULT getText(const std::string& held, BSTR* out) {
    if (!out)
        return E_POINTER;
    *out = com::Bstr(held).detach();
    return S_OK;
}

HRESULT putText(std::string& held, BSTR value) {
    held = com::toUtf8(value);
    return S_OK;
}

template <typename T> HRESULT getValue(T held, T* out) {
    if (!out)
        return E_POINTER;
    *out = held;
    return S_OK;
}

template <typename T> HRESULT putValue(T& held, T value) {
    held = value;
    return S_OK;
}

HRESULT getVariant(const com::Variant& held, VARIANT* out) {
    if (!out)
        return E_POINTER;
    VariantInit(out);
    return VariantCopy(out, &held);
}

HRESULT putVariant(com::Variant& held, const VARIANT& value) {
    held = value;
    return S_OK;
}

using com::read;
using com::readObject;
using com::readText;

template <typename T> T* objectArg(T** object) {
    if (!object || !*object)
        throw vb::Error(vb::errObjectNotSet);
    return *object;
}

} // namespace

// ---- MRSInfo -----------------------------------------------------------------------------------

HRESULT MRSInfo::get_Operator(BSTR* pVal) {
    return getText(m_operator, pVal);
}
HRESULT MRSInfo::put_Operator(BSTR newVal) {
    return putText(m_operator, newVal);
}
HRESULT MRSInfo::get_description(BSTR* pVal) {
    return getText(m_description, pVal);
}
HRESULT MRSInfo::put_description(BSTR newVal) {
    return putText(m_description, newVal);
}
HRESULT MRSInfo::get_summary(BSTR* pVal) {
    return getText(m_summary, pVal);
}
HRESULT MRSInfo::put_summary(BSTR newVal) {
    return putText(m_summary, newVal);
}
HRESULT MRSInfo::get_expDate(VARIANT* pVal) {
    return getVariant(m_expDate, pVal);
}
HRESULT MRSInfo::put_expDate(VARIANT newVal) {
    return putVariant(m_expDate, newVal);
}
HRESULT MRSInfo::putref_expDate(VARIANT newVal) {
    return putVariant(m_expDate, newVal);
}

// ---- AnalysisInfo ------------------------------------------------------------------------------

void AnalysisInfo::Initialize(_MdbDatesetUnit* du, const std::string& op) {
    if (!du)
        throw vb::Error(vb::errObjectNotSet);
    m_operator = op;
    const auto parent = readObject(du, &_MdbDatesetUnit::get_Parent);
    if (!parent)
        throw vb::Error(vb::errObjectNotSet);
    m_description = readText(parent.get(), &_MdbRawDataUnit::get_comment);
    m_expDate = com::Variant(read(parent.get(), &_MdbRawDataUnit::get_expDate));
    m_project = readText(du, &_MdbDatesetUnit::get_Project);
    m_experiment = readText(du, &_MdbDatesetUnit::get_Experiment);
    m_analysisName = readText(du, &_MdbDatesetUnit::get_DocName);
}

std::string AnalysisInfo::summary() const {
    return summary::joinLines({"Project: " + m_project, "Experiment: " + m_experiment,
                               "Date: " + summary::generalDate(vb::CDate(m_expDate)),
                               "Analysis: " + m_analysisName, "Operator: " + m_operator});
}

HRESULT AnalysisInfo::get_Operator(BSTR* pVal) {
    return getText(m_operator, pVal);
}
HRESULT AnalysisInfo::put_Operator(BSTR newVal) {
    return putText(m_operator, newVal);
}
HRESULT AnalysisInfo::get_description(BSTR* pVal) {
    return getText(m_description, pVal);
}
HRESULT AnalysisInfo::put_description(BSTR newVal) {
    return putText(m_description, newVal);
}
HRESULT AnalysisInfo::get_expDate(VARIANT* pVal) {
    return getVariant(m_expDate, pVal);
}
HRESULT AnalysisInfo::put_expDate(VARIANT newVal) {
    return putVariant(m_expDate, newVal);
}
HRESULT AnalysisInfo::putref_expDate(VARIANT newVal) {
    return putVariant(m_expDate, newVal);
}
HRESULT AnalysisInfo::get_Project(BSTR* pVal) {
    return getText(m_project, pVal);
}
HRESULT AnalysisInfo::put_Project(BSTR newVal) {
    return putText(m_project, newVal);
}
HRESULT AnalysisInfo::get_Experiment(BSTR* pVal) {
    return getText(m_experiment, pVal);
}
HRESULT AnalysisInfo::put_Experiment(BSTR newVal) {
    return putText(m_experiment, newVal);
}
HRESULT AnalysisInfo::get_analysisName(BSTR* pVal) {
    return getText(m_analysisName, pVal);
}
HRESULT AnalysisInfo::put_analysisName(BSTR newVal) {
    return putText(m_analysisName, newVal);
}

HRESULT AnalysisInfo::get_summary(BSTR* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    return guarded([&] { return getText(summary(), pVal); });
}

HRESULT AnalysisInfo::Initialize(_MdbDatesetUnit** du, BSTR* op, VARIANT* pVal) {
    if (pVal)
        VariantInit(pVal);
    return guarded([&] {
        if (!op)
            return E_POINTER;
        Initialize(objectArg(du), com::toUtf8(*op));
        return S_OK;
    });
}

// ---- SpectrumInfo ------------------------------------------------------------------------------

void SpectrumInfo::Initialize(_MdbSpectrumDataset* sp, const std::string& op,
                              const std::string& comment) {
    if (!sp)
        throw vb::Error(vb::errObjectNotSet);
    const auto raw = readObject(sp, &_MdbSpectrumDataset::get_ParentRawDataUnit);
    if (!raw)
        throw vb::Error(vb::errObjectNotSet);
    const auto analysis = readObject(sp, &_MdbSpectrumDataset::get_ParentDataUnit);
    m_id = read(sp, &_MdbSpectrumDataset::get_ID);
    m_docId = analysis ? read(analysis.get(), &_MdbDatesetUnit::get_ID) : 0;
    m_rawId = read(raw.get(), &_MdbRawDataUnit::get_ID);
    m_comment = comment;
    m_operator = op;
    m_region = readText(sp, &_MdbSpectrumDataset::get_Region);
    m_spectrumName = readText(sp, &_MdbSpectrumDataset::get_SpectrumName);
    m_npts = read(sp, &_MdbSpectrumDataset::get_Npts);
    m_ww = read(sp, &_MdbSpectrumDataset::get_WW);
    m_lbe = read(sp, &_MdbSpectrumDataset::get_Lbe);
    m_nscans = read(sp, &_MdbSpectrumDataset::get_Nscans);
    m_cycle = read(sp, &_MdbSpectrumDataset::get_Cycle);
}

std::string SpectrumInfo::summary() const {
    return summary::joinLines(
        {"Region: " + m_region, "SpectrumName: " + m_spectrumName,
         "LBE: " + summary::generalNumber(m_lbe) + "; WW: " + summary::generalNumber(m_ww) +
             "; Npts: " + std::to_string(m_npts),
         "Scans: " + std::to_string(m_nscans) + "; Cycle: " + std::to_string(m_cycle),
         "Operator: " + m_operator, "Comment: " + m_comment});
}

HRESULT SpectrumInfo::get_ID(LONG* pVal) {
    return getValue(m_id, pVal);
}
HRESULT SpectrumInfo::put_ID(LONG newVal) {
    return putValue(m_id, newVal);
}
HRESULT SpectrumInfo::get_docId(LONG* pVal) {
    return getValue(m_docId, pVal);
}
HRESULT SpectrumInfo::put_docId(LONG newVal) {
    return putValue(m_docId, newVal);
}
HRESULT SpectrumInfo::get_RawId(LONG* pVal) {
    return getValue(m_rawId, pVal);
}
HRESULT SpectrumInfo::put_RawId(LONG newVal) {
    return putValue(m_rawId, newVal);
}
HRESULT SpectrumInfo::get_comment(BSTR* pVal) {
    return getText(m_comment, pVal);
}
HRESULT SpectrumInfo::put_comment(BSTR newVal) {
    return putText(m_comment, newVal);
}
HRESULT SpectrumInfo::get_Operator(BSTR* pVal) {
    return getText(m_operator, pVal);
}
HRESULT SpectrumInfo::put_Operator(BSTR newVal) {
    return putText(m_operator, newVal);
}
HRESULT SpectrumInfo::get_Region(BSTR* pVal) {
    return getText(m_region, pVal);
}
HRESULT SpectrumInfo::put_Region(BSTR newVal) {
    return putText(m_region, newVal);
}
HRESULT SpectrumInfo::get_SpectrumName(BSTR* pVal) {
    return getText(m_spectrumName, pVal);
}
HRESULT SpectrumInfo::put_SpectrumName(BSTR newVal) {
    return putText(m_spectrumName, newVal);
}
HRESULT SpectrumInfo::get_Npts(LONG* pVal) {
    return getValue(m_npts, pVal);
}
HRESULT SpectrumInfo::put_Npts(LONG newVal) {
    return putValue(m_npts, newVal);
}
HRESULT SpectrumInfo::get_WW(double* pVal) {
    return getValue(m_ww, pVal);
}
HRESULT SpectrumInfo::put_WW(double newVal) {
    return putValue(m_ww, newVal);
}
HRESULT SpectrumInfo::get_Lbe(double* pVal) {
    return getValue(m_lbe, pVal);
}
HRESULT SpectrumInfo::put_Lbe(double newVal) {
    return putValue(m_lbe, newVal);
}
HRESULT SpectrumInfo::get_Nscans(LONG* pVal) {
    return getValue(m_nscans, pVal);
}
HRESULT SpectrumInfo::put_Nscans(LONG newVal) {
    return putValue(m_nscans, newVal);
}
HRESULT SpectrumInfo::get_Cycle(LONG* pVal) {
    return getValue(m_cycle, pVal);
}
HRESULT SpectrumInfo::put_Cycle(LONG newVal) {
    return putValue(m_cycle, newVal);
}

HRESULT SpectrumInfo::Initialize(_MdbSpectrumDataset** sp, BSTR* op, BSTR* comment) {
    return guarded([&] {
        if (!op || !comment)
            return E_POINTER;
        Initialize(objectArg(sp), com::toUtf8(*op), com::toUtf8(*comment));
        return S_OK;
    });
}

HRESULT SpectrumInfo::get_summary(BSTR* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    return guarded([&] { return getText(summary(), pVal); });
}
