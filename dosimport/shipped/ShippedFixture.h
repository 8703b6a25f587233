// The import program's surroundings as shipped: the reduction server, the serialization library
// and the viewer library (by whose folder the workgroup file and the template are found)
// registered from their modules in a private registry, a folder of DOS-era files and a new
// destination database made from the template; and the readers of what the import stored,
// through the serializer.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "DataRed/tests/DocumentReaders.h"
#include "dosimport/DestinationDatabase.h"
#include "dosimport/tests/DosImportFixtures.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/dao/Automation.h"
#include "platform/dao/Database.h"
#include "platform/dao/Field.h"
#include "platform/dao/Parameter.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/testsupport/Shipped.h"
#include "serialize/interfaces/VDataSer.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace dosimporttest {

using mirl::testing::spectraOf;
using mirl::testing::textOf;
using mirl::testing::valueOf;

inline std::vector<LONG> countsOf(ISpectrumDataset* spectrum) {
    std::vector<LONG> counts(std::size_t(valueOf(spectrum, &ISpectrumDataset::get_Npts)));
    for (std::size_t i = 0; i < counts.size(); ++i)
        com::check(spectrum->get_DPoint(LONG(i), &counts[i]));
    return counts;
}

// A property of an object's list as text; "-" when it has none.
template <typename O> std::string propertyOf(O* object, const char* name) {
    com::ComPtr<IPropertyList> properties;
    com::check(object->get_Properties(properties.put()));
    com::Variant value;
    if (!properties || FAILED(properties->get_Item(com::Variant(name), value.out()))) {
        com::takeErrorInfo();
        return "-";
    }
    return value.toString();
}

// A number of an object's list; 0 when it has none (as the serializer stores a missing one).
template <typename O> double numberOf(O* object, const char* name) {
    com::ComPtr<IPropertyList> properties;
    com::check(object->get_Properties(properties.put()));
    com::Variant value;
    if (!properties || FAILED(properties->get_Item(com::Variant(name), value.out()))) {
        com::takeErrorInfo();
        return 0;
    }
    return value.toDouble();
}

class ShippedImport : public WithBoxes, public ::testing::Test {
protected:
    ShippedImport() {
        EXPECT_TRUE(
            dosimport::CreateDatabaseFromTemplate(m_database, dosimport::TemplateDatabase()));
    }

    // The suite's workgroup workspace, fetched once.
    dao::Workspace& workspace() {
        if (!m_workspace) {
            const auto ridovuva = com::createInstance<_Vozorura>("VDataSer.Ridovuva");
            com::ComPtr<IDaoWorkspace> ws;
            com::check(ridovuva->GetVozoruraWorkspace(ws.put()));
            m_workspace = dao::fromAutomation<dao::Workspace>(ws.get());
        }
        return *m_workspace;
    }

    // The number of the raw document of a project and experiment, 0 when there is none.
    LONG rawDocument(dao::Database& db, const std::string& project, const std::string& experiment) {
        const auto query = db.CreateQueryDef(
            "", "PARAMETERS p Text ( 255 ), e Text ( 255 ); SELECT DocID FROM RawtblDoc WHERE "
                "Project = [p] AND Experiment = [e];");
        query->Parameters()("p")->SetValue(com::Variant(project));
        query->Parameters()("e")->SetValue(com::Variant(experiment));
        const auto rows = query->OpenRecordset(dao::dbOpenSnapshot);
        const LONG id = rows->Eof() ? 0 : rows->Fields()("DocID")->Value().toLong();
        rows->Close();
        return id;
    }

    // The raw data unit of a project and experiment, read back through a new serializer.
    com::ComPtr<IEDoc> loadRaw(const std::string& project, const std::string& experiment) {
        const auto db = workspace().OpenDatabase(m_database.string());
        const LONG id = rawDocument(*db, project, experiment);
        EXPECT_NE(id, 0) << project << ":" << experiment;
        const auto serializer = com::createInstance<_EDocSerializer2>("VDataSer.EDocSerializer2");
        com::ComPtr<IEDoc> doc;
        com::check(
            serializer->LoadRawUnit(dao::toAutomation(db).get(), id, com::Variant(), doc.put()));
        db->Close();
        return doc;
    }

    // The document the reduction server reads from the file, for comparison.
    static com::ComPtr<IEDoc> importDirectly(const std::filesystem::path& file) {
        const auto engine =
            com::createInstance<IDataReductionEngine>("MirlReduce.DataReductionEngine");
        com::ComPtr<IEDoc> doc;
        com::check(
            engine->ImportSpectra(com::Bstr(file.string()).get(), FileTypeUnspecified, doc.put()));
        return doc;
    }

    // The rows of a table of the destination database.
    long rowsOf(const std::string& table) {
        const auto db = workspace().OpenDatabase(m_database.string());
        const auto rows = db->OpenRecordset("SELECT COUNT(*) AS n FROM " + table);
        const long n = rows->Fields()("n")->Value().toLong();
        rows->Close();
        db->Close();
        return n;
    }

    std::string savedLine(const std::filesystem::path& file, const std::string& experiment) const {
        return "\r\nSaved " + file.string() + " to " + m_database.string() +
               ":Ravude:" + experiment;
    }

    testsupport::ShippedProgram m_shipped{{}};
    testsupport::TempDir m_dir;
    Fixtures m_fixtures{m_dir / "Ravude"};
    std::filesystem::path m_database = m_dir / "Lab.mdb";
    std::shared_ptr<dao::Workspace> m_workspace;
};

} // namespace dosimporttest
