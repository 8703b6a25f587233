// What the document store's tests share: a private registry with the reduction server
// registered, a project database made from the template in a temporary folder, rows written by
// hand and the members of the objects read back.
#pragma once

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"
#include "platform/dao/Constants.h"
#include "platform/dao/Dao.h"
#include "platform/testsupport/Shipped.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/ScriptedMessageService.h"
#include "serialize/schema/TemplateDatabase.h"
#include "serialize/serializer/ReductionEngine.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace storetest {

using Row = std::map<std::string, com::Variant>;

inline com::Variant longArray(const std::vector<LONG>& values) {
    com::SafeArray array(VT_I4, 0, static_cast<ULONG>(values.size()));
    for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i)
        com::check(SafeArrayPutElement(array.get(), &i, &values[static_cast<std::size_t>(i)]));
    com::Variant value;
    value.vt = VT_ARRAY | VT_I4;
    value.parray = array.detach();
    return value;
}

inline com::Variant packedLongs(const std::vector<LONG>& values) {
    return serialize::ReductionEngine().pack(longArray(values));
}

inline std::string text(BSTR value) {
    return com::toUtf8(value);
}

// The entry of an object's property list, Empty when it has none.
template <typename Owner> com::Variant property(Owner& owner, const char* name) {
    com::ComPtr<IPropertyList> list;
    com::check(owner.get_Properties(list.put()));
    com::Variant value;
    if (FAILED(list->get_Item(com::Variant(name), value.out())))
        return com::Variant();
    return value;
}

class ProjectDatabaseTest : public ::testing::Test {
protected:
    ProjectDatabaseTest() {
        EXPECT_EQ(testsupport::regsvr("libMirlReduce.so"), 0);
        const std::string path = (m_dir / "Project.mdb").string();
        serialize::schema::TemplateDatabase::Create(path);
        db = dao::DBEngine::instance().OpenDatabase(path);
    }
    ~ProjectDatabaseTest() override { db->Close(); }

    // Adds a row; the AutoNumber key comes back.
    int32_t insert(const std::string& table, const Row& row, const std::string& keyField) {
        const auto rs = db->OpenRecordset(table, dao::dbOpenTable);
        rs->AddNew();
        for (const auto& [name, value] : row)
            rs->Fields()(name)->SetValue(value);
        const int32_t key = rs->Fields()(keyField)->Value().toLong();
        rs->Update();
        return key;
    }

    // The rows of a table, positioned on the first.
    std::shared_ptr<dao::Recordset> rows(const std::string& sql) {
        return db->OpenRecordset(sql, dao::dbOpenDynaset);
    }

    // A spectrum row with every column that refuses Null filled in.
    static Row spectrumRow() {
        return {{"Project Name", com::Variant("Proj")},
                {"Experiment Name", com::Variant("Exp")},
                {"name", com::Variant("C 1s")},
                {"History", com::Variant("h")},
                {"comment", com::Variant("c")},
                {"user", com::Variant("ann")},
                {"Lbe", com::Variant(280.0)},
                {"cbe", com::Variant(285.0)},
                {"StartTime", com::Variant(DATE(45000.5))},
                {"EndTime", com::Variant(DATE(45000.75))},
                {"res", com::Variant(LONG(3))},
                {"XRayType", com::Variant("2")},
                {"GroupID", com::Variant(LONG(4))},
                {"SpotSize", com::Variant(LONG(100))},
                {"NumScans", com::Variant(LONG(5))},
                {"EvStep/dbe", com::Variant(0.5)},
                {"DataType", com::Variant(LONG(0))},
                {"Data", packedLongs({10, 20, 30, 40})},
                {"Method", com::Variant("m")},
                {"Recipe", com::Variant("r")},
                {"Template", com::Variant("t")},
                {"scriptlinenum", com::Variant(LONG(12))},
                {"Tag", com::Variant("tag")},
                {"DwellMs", com::Variant(LONG(50))},
                {"DetWidth", com::Variant(1.5)},
                {"FGeV", com::Variant(2.5)},
                {"Visible", com::Variant(true)},
                {"Region", com::Variant("reg")},
                {"Color", com::Variant(LONG(255))},
                {"LineStyle", com::Variant(LONG(2))},
                {"Cycle", com::Variant(LONG(3))},
                {"SrcEnergy", com::Variant(1486.6)},
                {"YOffset", com::Variant(1.0)},
                {"YScale", com::Variant(2.0)},
                {"XShift", com::Variant(0.25)},
                {"SenFactorExp", com::Variant(0.6)}};
    }

    static Row groupRow(int32_t datasetId) {
        return {{"DatasetID", com::Variant(LONG(datasetId))},
                {"LowBEIndex", com::Variant(LONG(1))},
                {"MidBEIndex", com::Variant(LONG(2))},
                {"HighBEIndex", com::Variant(LONG(3))},
                {"Area", com::Variant(99.5)},
                {"XpsLine", com::Variant("C 1s")},
                {"BackgroundType", com::Variant(LONG(1))},
                {"BackgroundDataType", com::Variant(LONG(0))},
                {"BackgroundYValues", packedLongs({1, 2, 3})},
                {"CompositeDataType", com::Variant(LONG(0))}};
    }

    static Row peakRow(int32_t groupId) {
        return {{"PeakGroupID", com::Variant(LONG(groupId))},
                {"DisplayName", com::Variant("C-C")},
                {"ChemicalID", com::Variant("graphite")},
                {"Be", com::Variant(284.6)},
                {"Fwhm", com::Variant(1.2)},
                {"Height", com::Variant(1000.0)},
                {"Area", com::Variant(1500.0)},
                {"GaussPct", com::Variant(80.0)},
                {"AsymmPct", com::Variant(0.0)},
                {"Sensitivity Factor", com::Variant(1.0)},
                {"SrcEnergy", com::Variant(1486.6)},
                {"CrossSec", com::Variant(1.25)},
                {"SensFactorExponent", com::Variant(0.6)},
                {"EnvDataType", com::Variant(LONG(0))},
                {"IsIncluded", com::Variant("Y")}};
    }

    static Row annotationRow(int32_t parent, LONG type) {
        return {{"Parent", com::Variant(LONG(parent))}, {"annotationtype", com::Variant(type)},
                {"BeCoord", com::Variant(284.0)},       {"YCoord", com::Variant(LONG(10))},
                {"XOffset", com::Variant(1.5)},         {"YOffset", com::Variant(LONG(2))},
                {"Angle", com::Variant(LONG(90))},      {"Attrib", com::Variant(LONG(1))},
                {"Color", com::Variant(LONG(255))},     {"Alignment", com::Variant(LONG(2))},
                {"Pitch", com::Variant(LONG(12))},      {"Caption", com::Variant("peak")},
                {"FontName", com::Variant("Arial")},    {"FontSize", com::Variant(LONG(12))}};
    }

    static Row constraintRow(int32_t peakId) {
        return {{"PeakID", com::Variant(LONG(peakId))},
                {"PkParam", com::Variant(LONG(1))},
                {"IsFixed", com::Variant(true)},
                {"MasterPeakParam", com::Variant(LONG(2))},
                {"RelationType", com::Variant(LONG(1))},
                {"ConstValue", com::Variant(0.5)},
                {"Tag", com::Variant("t")}};
    }

    static Row with(Row row, const Row& changes) {
        for (const auto& [name, value] : changes)
            row[name] = value;
        return row;
    }

    com::ComPtr<IEDoc> newDocument() {
        return com::createInstance<IEDoc>(std::string("MirlReduce.EDoc"));
    }

    static LONG datasetCount(IEDoc& doc) {
        com::ComPtr<IDatasetCollection> datasets;
        com::check(doc.get_Datasets(datasets.put()));
        LONG n = 0;
        com::check(datasets->get_Count(&n));
        return n;
    }

    testsupport::ScopedRegistry m_registry;
    testsupport::TempDir m_dir;
    std::shared_ptr<dao::Database> db;
};

// A writer's test: the message boxes scripted, the rows counted and the database's path.
class WriterTest : public ProjectDatabaseTest {
protected:
    WriterTest() { m_previous = ui::setService(m_boxes); }
    ~WriterTest() override { ui::setService(m_previous); }

    LONG count(const std::string& sql) {
        const auto rs = db->OpenRecordset(sql);
        return rs->Fields()(0)->Value().toLong();
    }

    // The texts of the boxes shown so far.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& q : m_boxes->questions())
            out.push_back(q.text);
        return out;
    }

    std::string path() const { return (m_dir / "Project.mdb").string(); }

    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    std::shared_ptr<ui::MessageService> m_previous;
};

} // namespace storetest
