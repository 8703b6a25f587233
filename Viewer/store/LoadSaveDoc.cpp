#include "Viewer/store/LoadSaveDoc.h"

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/com/Variant.h"
#include "platform/dao/Collection.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"
#include "serialize/serializer/ReductionEngine.h"
#include "serialize/store/basDeclares.h"

#include <string>

namespace LoadSaveDoc {

namespace {

// The current row of a recordset, its columns read by name with the conversions of the variant
// type; a missing column or a value that does not convert raises.
class Row {
public:
    explicit Row(dao::Recordset& rs) : m_rs(rs) {}

    com::Variant value(const char* name) const { return m_rs.Fields()(name)->Value(); }
    com::Variant valueOr(const char* name, const com::Variant& defaultValue) const {
        return basDeclares::Nz(value(name), defaultValue);
    }
    com::Bstr text(const char* name) const { return com::Bstr(vb::CStr(value(name))); }
    com::Bstr textOr(const char* name, const char* defaultText) const {
        return com::Bstr(vb::CStr(valueOr(name, com::Variant(defaultText))));
    }
    LONG int32(const char* name) const { return vb::CLng(value(name)); }
    LONG int32Or(const char* name, LONG defaultValue) const {
        return vb::CLng(valueOr(name, com::Variant(defaultValue)));
    }
    double dbl(const char* name) const { return vb::CDbl(value(name)); }
    double dblOr(const char* name, double defaultValue) const {
        return vb::CDbl(valueOr(name, com::Variant(defaultValue)));
    }
    VARIANT_BOOL boolean(const char* name) const {
        return vb::CBool(value(name)) ? VARIANT_TRUE : VARIANT_FALSE;
    }
    DATE date(const char* name) const { return vb::CDate(value(name)); }
    // A packed array unpacked as 32-bit integers; a Null raises Invalid use of Null.
    com::Variant packed(const char* name) {
        const com::Variant stored = value(name);
        if (stored.isNull())
            throw vb::Error(vb::errInvalidUseOfNull);
        return m_engine.unpack(stored, VT_I4);
    }

private:
    dao::Recordset& m_rs;
    serialize::ReductionEngine m_engine;
};

template <typename I> com::ComPtr<I> create(const char* progId) {
    return com::createInstance<I>(std::string(progId));
}

template <typename Owner> void addProperty(Owner& owner, const char* name, const VARIANT& value) {
    com::ComPtr<IPropertyList> properties;
    com::check(owner.get_Properties(properties.put()));
    com::check(properties->Add(com::Bstr(name).get(), com::Variant(value)));
}

void addStoredProperty(ISpectrumDataset& spectrum, const Row& row, const char* name) {
    addProperty(spectrum, name, row.valueOr(name, com::Variant(LONG(0))));
}

// The columns both spectrum readers read the same way, from Data to cycle.
void readSpectrumColumns(Row& row, ISpectrumDataset& s, bool withDefaults) {
    com::check(s.put_Data(row.packed("Data")));
    com::check(s.put_ID(row.int32("ID")));
    com::check(s.put_Name(row.textOr("name", "").get()));
    com::check(s.put_ProjectName(row.text("project name").get()));
    com::check(s.put_ExperimentName(row.text("experiment name").get()));
    com::check(s.put_History(row.text("History").get()));
    com::check(s.put_Comment(row.text("comment").get()));
    const std::string user = vb::CStr(row.value("user"));
    com::check(s.put_SOperator(com::Bstr(user.empty() ? "Unknown" : user).get()));
    com::check(s.put_LowBe(row.dbl("Lbe")));
    com::check(s.put_CenterBE(row.dbl("cbe")));
    com::check(s.put_StartTime(row.date("StartTime")));
    com::check(s.put_EndTime(row.date("EndTime")));
    com::check(s.put_Resolution(row.int32("Res")));
    com::check(s.put_Xray(row.int32("XRayType")));
    com::check(s.put_SpotSize(row.int32("SpotSize")));
    com::check(s.put_Sig(row.boolean("Sig")));
    com::check(s.put_Dither(row.boolean("Dither")));
    com::check(s.put_GroupID(row.int32("GroupID")));
    com::check(s.put_Hlin(row.boolean("Hlin")));
    com::check(s.put_NScans(row.int32("NumScans")));
    com::check(s.put_DBe(row.dbl("EvStep/dbe")));
    com::check(s.put_DataType(static_cast<EnumDataTypes>(row.int32("DataType"))));
    com::check(s.put_Method(row.text("Method").get()));
    com::check(s.put_Recipe(row.textOr("Recipe", "").get()));
    com::check(s.put_Template(row.textOr("Template", "").get()));
    com::check(s.put_ScriptLineNumber(row.int32("scriptlinenum")));
    com::check(s.put_Tag(com::Variant(row.textOr("Tag", ""))));
    com::check(s.put_IsScanned(row.boolean("IsScanned")));
    if (withDefaults) {
        std::string region = vb::CStr(row.valueOr("region", com::Variant("NA")));
        if (region.empty())
            region = vb::CStr(row.value("scriptlinenum"));
        com::check(s.put_Region(com::Bstr(region).get()));
    } else {
        com::check(s.put_Region(row.textOr("region", "").get()));
    }
    com::check(s.put_DwellMs(row.int32("DwellMs")));
    com::check(s.put_FGeV(row.dbl("FGeV")));
    com::check(s.put_DetWidth(row.dbl("DetWidth")));
    com::check(s.put_Visible(row.boolean("Visible")));
    com::check(s.put_IsTemp(VARIANT_FALSE));
    com::check(s.put_Cycle(row.int32Or("cycle", 0)));
}

void readShownSpectrum(Row& row, ISpectrumDataset& s) {
    readSpectrumColumns(row, s, false);
    com::check(s.put_YOffset(row.dbl("YOffset")));
    com::check(s.put_YScale(row.dbl("YScale")));
    for (const char* name : {"Color", "LineStyle", "EtchTime", "SrcEnergy"})
        addStoredProperty(s, row, name);
    com::check(s.put_SensFactorExp(row.dbl("SenFactorExp")));
    com::check(s.put_XShift(row.dblOr("xShift", 0.0)));
}

void readReloadedSpectrum(Row& row, ISpectrumDataset& s) {
    readSpectrumColumns(row, s, true);
    for (const char* name : {"Color", "LineStyle", "EtchTime"})
        addStoredProperty(s, row, name);
    com::check(s.put_XShift(row.dblOr("xShift", 0.0)));
    com::check(s.put_Recipe(row.textOr("Recipe", "Not Entered").get()));
    addStoredProperty(s, row, "SrcEnergy");
    com::check(s.put_SensFactorExp(row.dbl("SenFactorExp")));
}

// Runs the reader; any failure gives false.
template <typename F> bool succeeds(F&& read) {
    try {
        read();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool ReadDatasetRow(dao::Recordset& rs, com::ComPtr<ISpectrumDataset>& spectrum, IEDoc* doc) {
    return succeeds([&] {
        Row row(rs);
        auto s = create<ISpectrumDataset>("MirlReduce.SpectrumDataset");
        readShownSpectrum(row, *s);
        if (!doc)
            throw vb::Error(vb::errObjectNotSet);
        com::ComPtr<IDatasetCollection> datasets;
        com::check(doc->get_Datasets(datasets.put()));
        com::check(datasets->Add(s.get()));
        spectrum = s;
    });
}

bool ReadDatasetRowDefaults(dao::Recordset& rs, com::ComPtr<ISpectrumDataset>& spectrum) {
    return succeeds([&] {
        Row row(rs);
        auto s = create<ISpectrumDataset>("MirlReduce.SpectrumDataset");
        readReloadedSpectrum(row, *s);
        spectrum = s;
    });
}

bool ReadCompositionGroupRow(dao::Recordset& rs, com::ComPtr<ICompositionGroup>& group) {
    return succeeds([&] {
        Row row(rs);
        auto g = create<ICompositionGroup>("MirlReduce.CompositionGroup");
        com::check(g->put_ID(row.int32("compositiongroupid")));
        com::check(g->put_LowBEIndex(row.int32("LowBEIndex")));
        com::check(g->put_MidBEIndex(row.int32("MidBEIndex")));
        com::check(g->put_HighBEIndex(row.int32("HighBEIndex")));
        com::check(g->put_Area(row.dbl("area")));
        addProperty(*g, "XPSLine", row.valueOr("XPSLine", com::Variant("")));
        com::check(g->put_MultFlag(row.boolean("MultiFlg")));
        com::check(
            g->put_BackgroundType(static_cast<EnumBackgroundType>(row.int32("BackgroundType"))));
        com::check(
            g->put_BackgroundDataType(static_cast<EnumDataTypes>(row.int32("BackgroundDataType"))));
        com::check(g->put_BackgroundYValues(row.packed("BackgroundYValues")));
        com::check(g->put_Tag(row.value("Tag")));
        const com::Variant wasFitted = row.value("WasFitted");
        if (!wasFitted.isNull() && vb::CBool(wasFitted)) {
            com::check(g->put_NumIterations(row.int32("NumIterations")));
            com::check(g->put_CompositeArray(row.packed("CompositeArray")));
            com::check(g->put_Chisquare(row.dbl("Chisquare")));
        }
        com::check(
            g->put_CompositeDataType(static_cast<EnumDataTypes>(row.int32("CompositeDataType"))));
        com::check(g->put_WasFitted(row.boolean("WasFitted")));
        group = g;
    });
}

bool ReadPeakRow(dao::Recordset& rs, com::ComPtr<IPeak>& peak, ICompositionGroup* group) {
    return succeeds([&] {
        Row row(rs);
        peak = create<IPeak>("MirlReduce.Peak");
        IPeak& p = *peak;
        com::check(p.put_ID(row.int32("PeakID")));
        if (!group)
            throw vb::Error(vb::errObjectNotSet);
        LONG groupId = 0;
        com::check(group->get_ID(&groupId));
        com::check(p.put_PeakGroupID(groupId));
        com::check(p.put_DisplayName(row.text("DisplayName").get()));
        com::check(p.put_ChemicalID(row.text("ChemicalID").get()));
        com::check(p.put_Be(row.dbl("Be")));
        com::check(p.put_IsFitted(row.boolean("IsFitted")));
        com::check(p.put_Fwhm(row.dbl("Fwhm")));
        com::check(p.put_Height(row.dbl("height")));
        com::check(p.put_Area(row.dbl("area")));
        com::check(p.put_GaussPct(row.dbl("GaussPct")));
        com::check(p.put_SensitivityFactor(row.dbl("Sensitivity Factor")));
        com::check(p.put_AsymmPct(row.dbl("AsymmPct")));
        com::check(p.put_SrcEnergy(row.dbl("SrcEnergy")));
        addProperty(p, "CrossSec", row.value("CrossSec"));
        com::check(p.put_SensFactorExp(row.dbl("SensFactorExponent")));
        com::check(p.put_EnvDataType(static_cast<EnumDataTypes>(row.int32("EnvDataType"))));
        VARIANT_BOOL fitted = VARIANT_FALSE;
        com::check(p.get_IsFitted(&fitted));
        if (fitted != VARIANT_FALSE)
            com::check(p.put_EnvelopeArray(row.packed("EnvelopeArray")));
        com::check(p.put_Tag(row.value("Tag")));
        const com::Variant included = row.value("IsIncluded");
        const bool yes = !included.isNull() && com::equalsNoCase(vb::CStr(included), "Y");
        com::check(p.put_IsIncluded(yes ? VARIANT_TRUE : VARIANT_FALSE));
    });
}

bool ReadConstraintRow(dao::Recordset& rs, com::ComPtr<IPeakFitConstraint>& constraint) {
    Row row(rs);
    auto c = create<IPeakFitConstraint>("MirlReduce.PeakFitConstraint");
    com::check(c->put_ID(row.int32("constraintid")));
    com::check(c->put_PkParam(static_cast<EnumPkParamTypes>(row.int32("PkParam"))));
    com::check(c->put_IsFixed(row.boolean("IsFixed")));
    com::check(c->put_MasterPeakParam(static_cast<EnumPkParamTypes>(row.int32("MasterPeakParam"))));
    com::check(c->put_RelationType(static_cast<EnumPkConstraintTypes>(row.int32("RelationType"))));
    com::check(c->put_ConstValue(row.dbl("ConstValue")));
    com::check(c->put_Tag(row.value("Tag")));
    constraint = c;
    return true;
}

bool ReadAnnotationRow(dao::Recordset& rs, com::ComPtr<IAnnotation>& annotation) {
    Row row(rs);
    annotation = create<IAnnotation>("MirlReduce.Annotation");
    IAnnotation& a = *annotation;
    com::check(a.put_ID(row.int32("annotationid")));
    com::check(a.put_BeCoord(row.dbl("BeCoord")));
    com::check(a.put_YCoord(row.int32("YCoord")));
    com::check(a.put_XOffset(row.dbl("XOffset")));
    com::check(a.put_YOffset(row.int32("YOffset")));
    com::check(a.put_Caption(row.textOr("Caption", "").get()));
    com::check(a.put_Angle(row.int32("Angle")));
    com::check(a.put_FontName(row.text("FontName").get()));
    com::check(a.put_Color(row.int32("Color")));
    com::check(a.put_FontSize(row.int32("Pitch")));
    com::check(a.put_Alignment(row.int32("Alignment")));
    com::check(a.put_Attribute(row.int32("Attrib")));
    com::check(a.put_Tag(row.value("Tag")));
    com::check(a.put_ParentObjectType(row.int32("annotationtype")));
    com::check(a.put_FontSize(row.int32("FontSize")));
    com::check(a.put_Visible(VARIANT_TRUE));
    return true;
}

} // namespace LoadSaveDoc
