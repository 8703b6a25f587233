// The value objects of the summaries that MdbEdit gives the project database editor: the
// editable values of a raw document (MRSInfo, a plain record clients may also create), of an
// analysis (AnalysisInfo) and of a spectrum (SpectrumInfo), each with the summary text its pane
// shows. AnalysisInfo and SpectrumInfo take their names and numbers from the index objects they
// are initialized with, through those objects' automation interfaces.
#pragma once

#include "platform/com/Variant.h"
#include "serialize/ServerObject.h"
#include "serialize/interfaces/VDataSer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace summary {

// The lines joined by carriage return and line feed, none after the last.
std::string joinLines(const std::vector<std::string>& lines);
// A real in general number format with the decimal separator of the process's numeric locale.
std::string generalNumber(double value);
// A date in the general date format: the short date, and the time when it is not midnight.
std::string generalDate(DATE value);

} // namespace summary

class MRSInfo : public serialize::TServerObject<_MRSInfo, COCLASS_MRSInfo>,
                public com::DispatchImpl<_MRSInfo>,
                public com::SupportErrorInfoImpl<_MRSInfo> {
public:
    using Interfaces = com::InterfaceList<_MRSInfo, ISupportErrorInfo>;

    std::string m_operator;
    std::string m_description;
    std::string m_summary;
    com::Variant m_expDate;

    // _MRSInfo
    HRESULT get_Operator(BSTR* pVal) override;
    HRESULT put_Operator(BSTR newVal) override;
    HRESULT get_description(BSTR* pVal) override;
    HRESULT put_description(BSTR newVal) override;
    HRESULT get_summary(BSTR* pVal) override;
    HRESULT put_summary(BSTR newVal) override;
    HRESULT get_expDate(VARIANT* pVal) override;
    HRESULT put_expDate(VARIANT newVal) override;
    HRESULT putref_expDate(VARIANT newVal) override;
};

class AnalysisInfo : public serialize::TServerObject<_AnalysisInfo, COCLASS_AnalysisInfo>,
                     public com::DispatchImpl<_AnalysisInfo>,
                     public com::SupportErrorInfoImpl<_AnalysisInfo> {
public:
    using Interfaces = com::InterfaceList<_AnalysisInfo, ISupportErrorInfo>;

    // Operator op; description and date of the analysis's raw document as the index holds them
    // (du's Parent); project, experiment and name of du.
    void Initialize(_MdbDatesetUnit* du, const std::string& op);
    // Project, experiment, date, analysis name and operator, one a line.
    std::string summary() const;

    std::string m_operator;
    std::string m_description;
    com::Variant m_expDate;
    std::string m_project;
    std::string m_experiment;
    std::string m_analysisName;

    // _AnalysisInfo
    HRESULT get_Operator(BSTR* pVal) override;
    HRESULT put_Operator(BSTR newVal) override;
    HRESULT get_description(BSTR* pVal) override;
    HRESULT put_description(BSTR newVal) override;
    HRESULT get_expDate(VARIANT* pVal) override;
    HRESULT put_expDate(VARIANT newVal) override;
    HRESULT putref_expDate(VARIANT newVal) override;
    HRESULT get_Project(BSTR* pVal) override;
    HRESULT put_Project(BSTR newVal) override;
    HRESULT get_Experiment(BSTR* pVal) override;
    HRESULT put_Experiment(BSTR newVal) override;
    HRESULT get_analysisName(BSTR* pVal) override;
    HRESULT put_analysisName(BSTR newVal) override;
    HRESULT get_summary(BSTR* pVal) override;
    HRESULT Initialize(_MdbDatesetUnit** du, BSTR* op, VARIANT* pVal) override;
};

class SpectrumInfo : public serialize::TServerObject<_SpectrumInfo, COCLASS_SpectrumInfo>,
                     public com::DispatchImpl<_SpectrumInfo>,
                     public com::SupportErrorInfoImpl<_SpectrumInfo> {
public:
    using Interfaces = com::InterfaceList<_SpectrumInfo, ISupportErrorInfo>;

    // The numbers and names of sp, the ID of its analysis (0 for none) and of its raw document,
    // which it must have (Object variable not set, 91, otherwise); operator and comment as given.
    void Initialize(_MdbSpectrumDataset* sp, const std::string& op, const std::string& comment);
    // Region, spectrum name, energies and points, scans and cycle, operator, comment.
    std::string summary() const;

    LONG m_id = 0;
    LONG m_docId = 0;
    LONG m_rawId = 0;
    std::string m_comment;
    std::string m_operator;
    std::string m_region;
    std::string m_spectrumName;
    LONG m_npts = 0;
    double m_ww = 0.0;
    double m_lbe = 0.0;
    LONG m_nscans = 0;
    LONG m_cycle = 0;

    // _SpectrumInfo
    HRESULT get_ID(LONG* pVal) override;
    HRESULT put_ID(LONG newVal) override;
    HRESULT get_docId(LONG* pVal) override;
    HRESULT put_docId(LONG newVal) override;
    HRESULT get_RawId(LONG* pVal) override;
    HRESULT put_RawId(LONG newVal) override;
    HRESULT get_comment(BSTR* pVal) override;
    HRESULT put_comment(BSTR newVal) override;
    HRESULT get_Operator(BSTR* pVal) override;
    HRESULT put_Operator(BSTR newVal) override;
    HRESULT get_Region(BSTR* pVal) override;
    HRESULT put_Region(BSTR newVal) override;
    HRESULT get_SpectrumName(BSTR* pVal) override;
    HRESULT put_SpectrumName(BSTR newVal) override;
    HRESULT get_Npts(LONG* pVal) override;
    HRESULT put_Npts(LONG newVal) override;
    HRESULT get_WW(double* pVal) override;
    HRESULT put_WW(double newVal) override;
    HRESULT get_Lbe(double* pVal) override;
    HRESULT put_Lbe(double newVal) override;
    HRESULT get_Nscans(LONG* pVal) override;
    HRESULT put_Nscans(LONG newVal) override;
    HRESULT get_Cycle(LONG* pVal) override;
    HRESULT put_Cycle(LONG newVal) override;
    HRESULT Initialize(_MdbSpectrumDataset** sp, BSTR* op, BSTR* comment) override;
    HRESULT get_summary(BSTR* pVal) override;
};
