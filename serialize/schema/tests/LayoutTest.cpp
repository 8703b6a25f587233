// The documented layout of project databases, written out independently of
// the schema definition, so that a slip in either one shows.
#include "platform/dao/Constants.h"
#include "serialize/schema/ProjectSchema.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace serialize::schema {
namespace {

const TableDefinition* tableOf(const std::string& name) {
    const auto& tables = projectSchema().tables;
    const auto it = std::find_if(tables.begin(), tables.end(),
                                 [&](const TableDefinition& t) { return t.name == name; });
    return it == tables.end() ? nullptr : &*it;
}

const FieldDefinition* fieldOf(const std::string& table, const std::string& name) {
    const TableDefinition* t = tableOf(table);
    if (!t)
        return nullptr;
    const auto it = std::find_if(t->fields.begin(), t->fields.end(),
                                 [&](const FieldDefinition& f) { return f.name == name; });
    return it == t->fields.end() ? nullptr : &*it;
}

TEST(ProjectLayout, TablesAndTheirFieldsInOrder) {
    const std::vector<std::string> spectrumFields = {"ID",
                                                     "DocID",
                                                     "obsolete",
                                                     "name",
                                                     "Project Name",
                                                     "Experiment Name",
                                                     "Experiment Comment",
                                                     "DocDate",
                                                     "History",
                                                     "comment",
                                                     "user",
                                                     "Lbe",
                                                     "cbe",
                                                     "XShift",
                                                     "YOffset",
                                                     "YScale",
                                                     "WW",
                                                     "StartTime",
                                                     "EndTime",
                                                     "res",
                                                     "XRayType",
                                                     "Xray",
                                                     "GroupID",
                                                     "SpotSize",
                                                     "Sig",
                                                     "Dither",
                                                     "Hlin",
                                                     "NumScans",
                                                     "EvStep/dbe",
                                                     "DataType",
                                                     "Data",
                                                     "Npts",
                                                     "Method",
                                                     "Template",
                                                     "scriptlinenum",
                                                     "Tag",
                                                     "IsScanned",
                                                     "DwellMs",
                                                     "DetWidth",
                                                     "Visible",
                                                     "FGeV",
                                                     "Region",
                                                     "Recipe",
                                                     "Color",
                                                     "LineStyle",
                                                     "EtchTime",
                                                     "Cycle",
                                                     "SrcEnergy",
                                                     "SenFactorExp",
                                                     "BEShift",
                                                     "SatelliteSubtracted",
                                                     "SpotType",
                                                     "ScriptCopyID",
                                                     "PropertyList"};
    const std::vector<std::string> groupFields = {
        "CompositionGroupID", "DatasetID",         "LowBEIndex",
        "MidBEIndex",         "HighBEIndex",       "Area",
        "MultiFlg",           "BackgroundType",    "BackgroundDataType",
        "BackgroundYValues",  "BackgroundXValues", "CompositeDataType",
        "CompositeArray",     "WasFitted",         "Chisquare",
        "NumIterations",      "XpsLine",           "Tag"};
    const std::vector<std::string> peakFields = {"PeakID",      "PeakGroupID",
                                                 "DisplayName", "ChemicalID",
                                                 "XpsLine",     "Sensitivity Factor",
                                                 "Be",          "IsFitted",
                                                 "Fwhm",        "Height",
                                                 "Area",        "GaussPct",
                                                 "AsymmPct",    "SrcEnergy",
                                                 "CrossSec",    "SensFactorExponent",
                                                 "EnvDataType", "EnvelopeArray",
                                                 "IsIncluded",  "Tag"};
    struct Case {
        const char* table;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"RawtblDoc",
         {"DocID", "DocName", "DocPath", "DocDate", "DocDesc", "DocType", "Project", "Experiment",
          "PropertyList", "AggregateLink"}},
        {"RawDataSets", spectrumFields},
        {"tblDoc",
         {"DocID", "DocName", "DocPath", "DocDate", "DocDesc", "DocType", "ParentID", "Project",
          "Experiment", "PropertyList"}},
        {"DataSets", spectrumFields},
        {"CompositionGroups", groupFields},
        {"RawCompositionGroups", groupFields},
        {"PeakList", peakFields},
        {"RawPeakList", peakFields},
        {"PeakFitConstraints",
         {"constraintid", "PeakID", "PkParam", "IsFixed", "MasterPeakID", "MasterPeakParam",
          "RelationType", "ConstValue", "Tag"}},
        {"Annotations",
         {"annotationid", "Parent", "annotationtype", "BeCoord", "YCoord", "XOffset", "YOffset",
          "Angle", "Attrib", "Color", "Alignment", "Pitch", "Caption", "FontName", "FontSize",
          "Tag"}},
        {"tblSavedPositions",
         {"DocId", "Id", "Position", "Recipe", "X", "Y", "Z", "R", "TableName", "Sort"}},
        {"tblSavedExperiment", {"ID", "CProject Name", "CExperiment Name", "CComment"}},
        {"tblSavedExpList", {"ID", "ExperimentLink"}},
    };
    ASSERT_EQ(projectSchema().tables.size(), std::size(cases));
    for (const auto& c : cases) {
        const TableDefinition* t = tableOf(c.table);
        ASSERT_NE(t, nullptr) << c.table;
        std::vector<std::string> names;
        for (const auto& f : t->fields)
            names.push_back(f.name);
        EXPECT_EQ(names, c.fields) << c.table;
    }
}

TEST(ProjectLayout, SettingsTheCodeReliesOn) {
    struct Case {
        const char* table;
        const char* field;
        int16_t type;
        bool required;
        bool key;
    };
    const Case cases[] = {
        {"RawtblDoc", "DocID", dao::dbLong, false, true},
        {"RawtblDoc", "DocType", dao::dbLong, true, false},
        {"RawtblDoc", "Project", dao::dbText, true, false},
        {"RawtblDoc", "AggregateLink", dao::dbLong, true, false},
        {"tblDoc", "ParentID", dao::dbLong, true, false},
        {"RawDataSets", "obsolete", dao::dbBoolean, false, false},
        {"RawDataSets", "Data", dao::dbLongBinary, false, false},
        {"CompositionGroups", "BackgroundXValues", dao::dbLongBinary, false, false},
        {"PeakList", "EnvelopeArray", dao::dbLongBinary, false, false},
        {"PeakList", "IsIncluded", dao::dbText, false, false},
        {"tblSavedPositions", "DocId", dao::dbLong, true, false},
        {"tblSavedExperiment", "ID", dao::dbLong, false, true},
    };
    for (const auto& c : cases) {
        const FieldDefinition* f = fieldOf(c.table, c.field);
        ASSERT_NE(f, nullptr) << c.table << "." << c.field;
        EXPECT_EQ(f->type, c.type) << c.field;
        EXPECT_EQ(f->required, c.required) << c.field;
        EXPECT_EQ(f->autoNumber, c.key) << c.field;
    }
    EXPECT_EQ(std::get<std::string>(fieldOf("tblDoc", "Experiment")->defaultValue),
              "Unknown Experiment");
    EXPECT_FALSE(fieldOf("tblDoc", "Experiment")->allowZeroLength);
    EXPECT_EQ(fieldOf("PeakList", "XpsLine")->size, 32); // room for "Fe 2p3/2"
    EXPECT_EQ(fieldOf("RawPeakList", "XpsLine")->size, 32);
    EXPECT_EQ(fieldOf("tblSavedPositions", "Position")->size, 50);
    EXPECT_EQ(fieldOf("tblSavedPositions", "Recipe")->size, 128);
    const auto& relation = projectSchema().relations.at(0);
    EXPECT_EQ(relation.name, "TblDocDatasets");
    EXPECT_EQ(relation.attributes, 256 | 4096 | 16777216);
    EXPECT_EQ(projectSchema().version, "2.0.3");
    EXPECT_EQ(projectSchema().queries.at(0).name, "qryRawExperimentbyName");
}

} // namespace
} // namespace serialize::schema
