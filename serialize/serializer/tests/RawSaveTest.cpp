#include "serialize/serializer/EDocSerializer2.h"
#include "serialize/tests/TestRows.h"
// The serializer header first: it declares com::check, which Activation.h needs beforehand.
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/com/SafeArray.h"
#include "platform/dao/Automation.h"
#include "platform/dao/Dao.h"
#include "platform/testsupport/TestSupport.h"
#include "serialize/schema/TemplateDatabase.h"
#include "serialize/store/PosTableInfo.h"
#include "serialize/store/PropertyAccess.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using serializetest::counts;
using Serializer = com::ComObject<EDocSerializer2>;
using Spectrum = com::ComPtr<ISpectrumDataset>;

// A copy of the generated template as project database, the reduction server registered in a
// private registry, and documents and spectra made by that server.
class RawSaveTest : public ::testing::Test {
protected:
    RawSaveTest() {
        const auto bin = testsupport::binDir();
        const std::string command =
            (bin / "regsvr").string() + " -s " + (bin / "libMirlReduce.so").string();
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::filesystem::copy_file(bin / serialize::schema::TemplateDatabase::fileName,
                                   m_dir / "Project.mdb");
        m_db = dao::DBEngine::instance().OpenDatabase((m_dir / "Project.mdb").string());
        m_dbItf = dao::toAutomation(m_db);
    }

    static Spectrum spectrum(const std::string& name, LONG groupId = 203) {
        auto s = com::createInstance<ISpectrumDataset>("MirlReduce.SpectrumDataset");
        com::check(s->put_Name(com::Bstr(name).get()));
        com::check(s->put_GroupID(groupId));
        com::check(s->put_Data(counts({10, 20, 30})));
        return s;
    }
    static com::ComPtr<IEDoc> document(const std::vector<Spectrum>& spectra) {
        auto doc = com::createInstance<IEDoc>("MirlReduce.EDoc");
        com::ComPtr<IDatasetCollection> datasets;
        com::check(doc->get_Datasets(datasets.put()));
        for (const auto& s : spectra)
            com::check(datasets->Add(s.get()));
        return doc;
    }
    static LONG idOf(const Spectrum& s) {
        LONG id = 0;
        com::check(s->get_ID(&id));
        return id;
    }

    HRESULT trySave(IEDoc* doc, LONG* result, bool appendOnly = false,
                    ISpectrumDataset* spec = nullptr, std::optional<LONG> groupId = std::nullopt,
                    const std::string& experiment = "E") {
        com::Bstr project("P");
        com::Bstr exp(experiment);
        com::Bstr description("D");
        BSTR p = project.get();
        BSTR e = exp.get();
        BSTR d = description.get();
        LONG group = groupId.value_or(0);
        return m_serializer->SaveRawDataUnit(m_dbItf.get(), doc, &p, &e, &d,
                                             toVariantBool(appendOnly), spec,
                                             groupId ? &group : nullptr, result);
    }
    LONG save(IEDoc* doc, bool appendOnly = false, ISpectrumDataset* spec = nullptr,
              std::optional<LONG> groupId = std::nullopt) {
        LONG result = -1;
        com::check(trySave(doc, &result, appendOnly, spec, groupId));
        return result;
    }

    // Rows of a query, each as its columns' texts joined by "|".
    std::vector<std::string> rows(const std::string& sql) const {
        return serializetest::rowsOf(*m_db, sql);
    }
    std::vector<std::string> spectrumRows() const {
        return rows("SELECT DocID, name FROM RawDataSets ORDER BY ID");
    }
    std::vector<std::string> everything() const {
        auto all = rows("SELECT * FROM RawtblDoc ORDER BY DocID");
        for (const auto& r : rows("SELECT ID, DocID, name FROM RawDataSets ORDER BY ID"))
            all.push_back(r);
        for (const auto& r : rows("SELECT DocID, ParentID FROM tblDoc ORDER BY DocID"))
            all.push_back(r);
        return all;
    }
    LONG count(const std::string& sql) const {
        return m_db->OpenRecordset(sql, dao::dbOpenSnapshot)->Fields()(0)->Value().toLong();
    }

    testsupport::ScopedRegistry m_registry;
    testsupport::TempDir m_dir;
    std::shared_ptr<dao::Database> m_db;
    com::ComPtr<IDaoDatabase> m_dbItf;
    com::ComPtr<Serializer> m_serializer = Serializer::create();
};

TEST_F(RawSaveTest, NothingToSaveGivesZeroAndWritesNothing) {
    LONG result = -1;
    EXPECT_EQ(trySave(nullptr, &result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(save(document({}).get()), 0);
    EXPECT_EQ(count("SELECT count(*) FROM RawtblDoc"), 0);
}

TEST_F(RawSaveTest, WholeSaveWritesRowsInCollectionOrderAndReplacesThemOnTheNextSave) {
    const std::vector<Spectrum> spectra{spectrum("C 1s"), spectrum("O 1s"), spectrum("N 1s")};
    const auto doc = document(spectra);
    const LONG key = save(doc.get());
    ASSERT_GT(key, 0);
    const std::string k = std::to_string(key);
    EXPECT_EQ(spectrumRows(), (std::vector<std::string>{k + "|C 1s", k + "|O 1s", k + "|N 1s"}));
    const auto ids = rows("SELECT ID FROM RawDataSets ORDER BY ID");
    for (std::size_t i = 0; i < spectra.size(); ++i)
        EXPECT_EQ(std::to_string(idOf(spectra[i])), ids[i]);
    EXPECT_EQ(rows("SELECT Project, Experiment, DocDesc, DocPath FROM RawtblDoc"),
              std::vector<std::string>{"P|E|D|" + m_db->Name()});
    // Defaults for empty texts and missing properties.
    EXPECT_EQ(rows("SELECT History, Recipe, Region, SrcEnergy, Color, Tag FROM RawDataSets")[0],
              "RawData|Not Entered|0|1487|0|null");
    com::ComPtr<IPropertyList> props;
    com::check(spectra[0]->get_Properties(props.put()));
    EXPECT_FALSE(
        PropertyAccess::GetPropertyOr(props.get(), com::Variant("isDirty"), com::Variant(true))
            .toBool());

    const LONG firstId = idOf(spectra[0]);
    EXPECT_EQ(save(doc.get()), key);
    EXPECT_EQ(spectrumRows().size(), 3u) << "one set of rows";
    EXPECT_NE(idOf(spectra[0]), firstId);
    EXPECT_EQ(count("SELECT count(*) FROM RawtblDoc"), 1);
}

TEST_F(RawSaveTest, SpectrumValuesAndPropertiesReachTheirFields) {
    const auto s = spectrum("A");
    com::check(s->put_History(com::Bstr("Smoothed").get()));
    com::check(s->put_Recipe(com::Bstr("Survey").get()));
    com::check(s->put_Region(com::Bstr("Valence").get()));
    com::check(s->put_Tag(com::Variant("t1")));
    com::ComPtr<IPropertyList> props;
    com::check(s->get_Properties(props.put()));
    PropertyAccess::SetProperty(props.get(), com::Variant("Color"), com::Variant("12"));
    PropertyAccess::SetProperty(props.get(), com::Variant("EtchTime"), com::Variant(2.5));
    PropertyAccess::SetProperty(props.get(), com::Variant("SrcEnergy"), com::Variant(1253.6));
    const auto extended = s.query<ISpectrumDataset2>();
    ASSERT_TRUE(extended);
    com::check(extended->put_SatelliteSubtracted(VARIANT_TRUE));
    com::check(extended->put_SpotType(3));
    save(document({s}).get());
    EXPECT_EQ(rows("SELECT History, Recipe, Region, Tag, Color, SrcEnergy, SpotType, Npts "
                   "FROM RawDataSets")[0],
              "Smoothed|Survey|Valence|t1|12|1253.6|3|3");
    EXPECT_TRUE(m_db->OpenRecordset("SELECT SatelliteSubtracted FROM RawDataSets")
                    ->Fields()(0)
                    ->Value()
                    .toBool());
    EXPECT_EQ(
        m_db->OpenRecordset("SELECT EtchTime FROM RawDataSets")->Fields()(0)->Value().toDouble(),
        2.5);
}

TEST_F(RawSaveTest, ReplacedSpectrumRowsTakeTheirGroupsAndPeaksWithThem) {
    const auto doc = document({spectrum("A")});
    save(doc.get());
    const auto spectrumId = rows("SELECT ID FROM RawDataSets")[0];
    m_db->Execute("INSERT INTO RawCompositionGroups (DatasetID) VALUES (" + spectrumId + ")");
    m_db->Execute("INSERT INTO RawCompositionGroups (DatasetID) VALUES (99999)");
    const auto groups = rows("SELECT CompositionGroupID FROM RawCompositionGroups ORDER BY 1");
    m_db->Execute("INSERT INTO RawPeakList (PeakGroupID) VALUES (" + groups[0] + ")");
    m_db->Execute("INSERT INTO RawPeakList (PeakGroupID) VALUES (" + groups[1] + ")");
    save(doc.get());
    EXPECT_EQ(rows("SELECT DatasetID FROM RawCompositionGroups"),
              std::vector<std::string>{"99999"});
    EXPECT_EQ(rows("SELECT PeakGroupID FROM RawPeakList"), std::vector<std::string>{groups[1]});
}

TEST_F(RawSaveTest, AppendOnlyReplacesOnlyTheGivenSpectrum) {
    const std::vector<Spectrum> spectra{spectrum("A"), spectrum("B"), spectrum("C")};
    const auto doc = document(spectra);
    const LONG key = save(doc.get());
    const LONG a = idOf(spectra[0]);
    const LONG b = idOf(spectra[1]);
    const LONG c = idOf(spectra[2]);
    EXPECT_EQ(save(doc.get(), true, spectra[1].get()), key);
    EXPECT_EQ(idOf(spectra[0]), a);
    EXPECT_EQ(idOf(spectra[2]), c);
    EXPECT_NE(idOf(spectra[1]), b);
    EXPECT_EQ(rows("SELECT ID FROM RawDataSets ORDER BY ID"),
              (std::vector<std::string>{std::to_string(a), std::to_string(c),
                                        std::to_string(idOf(spectra[1]))}));

    // No Spec: the document row only.
    EXPECT_EQ(save(doc.get(), true), key);
    EXPECT_EQ(spectrumRows().size(), 3u);

    // A Spec outside the document: its old row goes, nothing is added.
    const auto stranger = spectrum("X");
    com::check(stranger->put_ID(a));
    EXPECT_EQ(save(doc.get(), true, stranger.get()), key);
    EXPECT_EQ(rows("SELECT ID FROM RawDataSets ORDER BY ID"),
              (std::vector<std::string>{std::to_string(c), std::to_string(idOf(spectra[1]))}));
}

// The document names its saved recipe copy by its property "ScriptCopyID" (a number from the
// document control, its text from a load); every row a save writes carries it, whole saves and
// single-spectrum saves alike, and the load reads it back. A document that names none stores
// Null, as a document without the entry does.
TEST_F(RawSaveTest, EveryRowCarriesTheSavedRecipeCopyItsDocumentNames) {
    struct Case {
        const char* name;
        std::optional<com::Variant> property;
        const char* stored;
    };
    const std::vector<Case> cases{
        {"no entry", std::nullopt, "null"},
        {"a key", com::Variant(LONG(12)), "12"},
        {"a key as text", com::Variant("7"), "7"},
        {"none as -1", com::Variant(LONG(-1)), "null"},
        {"none as the text -1", com::Variant("-1"), "null"},
        {"no copy found", com::Variant(LONG(0)), "null"},
        {"no number", com::Variant("abc"), "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_db->Execute("DELETE FROM RawDataSets");
        m_db->Execute("DELETE FROM RawtblDoc");
        const std::vector<Spectrum> spectra{spectrum("A"), spectrum("B")};
        const auto doc = document(spectra);
        if (c.property) {
            com::ComPtr<IPropertyList> properties;
            com::check(doc->get_Properties(properties.put()));
            PropertyAccess::SetProperty(properties.get(), com::Variant("ScriptCopyID"),
                                        *c.property);
        }
        save(doc.get());
        EXPECT_EQ(rows("SELECT ScriptCopyID FROM RawDataSets ORDER BY ID"),
                  (std::vector<std::string>(2, c.stored)));
        save(doc.get(), true, spectra[1].get());
        EXPECT_EQ(rows("SELECT ScriptCopyID FROM RawDataSets ORDER BY ID"),
                  (std::vector<std::string>(2, c.stored)))
            << "a single spectrum's save";
        const LONG key = save(doc.get());

        com::ComPtr<IEDoc> loaded;
        com::check(m_serializer->LoadRawUnit(m_dbItf.get(), key, com::Variant(), loaded.put()));
        com::ComPtr<IPropertyList> properties;
        com::check(loaded->get_Properties(properties.put()));
        EXPECT_EQ(PropertyAccess::GetPropertyOr(properties.get(), com::Variant("ScriptCopyID"),
                                                com::Variant())
                      .toString(),
                  std::string(c.stored) == "null" ? "-1" : c.stored);
    }
}

TEST_F(RawSaveTest, SavingOneSpectrumAtATimeLeavesTheRowsOfAWholeSave) {
    const std::vector<Spectrum> spectra{spectrum("A"), spectrum("B"), spectrum("C")};
    const auto doc = document(spectra);
    for (const auto& s : spectra)
        save(doc.get(), true, s.get());
    const auto piecewise = spectrumRows();
    save(doc.get());
    EXPECT_EQ(spectrumRows(), piecewise);
    EXPECT_EQ(piecewise.size(), 3u);
}

TEST_F(RawSaveTest, DuplicatesAreMergedIntoThePrimaryAndUnattachedRowsDeleted) {
    m_db->Execute("INSERT INTO RawtblDoc (Project, Experiment) VALUES ('P', 'E')");
    m_db->Execute("INSERT INTO RawtblDoc (Project, Experiment) VALUES ('P', 'E')");
    const auto keys = rows("SELECT DocID FROM RawtblDoc ORDER BY DocID");
    m_db->Execute("INSERT INTO RawDataSets (DocID, name) VALUES (" + keys[1] + ", 'old')");
    m_db->Execute("INSERT INTO tblDoc (ParentID, DocName) VALUES (" + keys[1] + ", 'fit')");
    m_db->Execute("INSERT INTO tblSavedPositions (DocId, Id, Position, Recipe, TableName) "
                  "VALUES (" +
                  keys[1] + ", 4, 'Spot', 'R', 'T')");
    m_db->Execute("INSERT INTO RawDataSets (DocID, name, [Project Name], [Experiment Name]) "
                  "VALUES (0, 'loose', 'P', 'E')");
    m_db->Execute("INSERT INTO RawDataSets (DocID, name, [Project Name], [Experiment Name]) "
                  "VALUES (0, 'other', 'P', 'X')");

    const LONG key = save(document({spectrum("new")}).get());
    EXPECT_EQ(rows("SELECT DocID FROM RawtblDoc"), std::vector<std::string>{std::to_string(key)});
    const std::string k = std::to_string(key);
    EXPECT_EQ(spectrumRows(), (std::vector<std::string>{k + "|old", "0|other", k + "|new"}));
    EXPECT_EQ(rows("SELECT ParentID FROM tblDoc"), std::vector<std::string>{k});
    EXPECT_EQ(rows("SELECT DocId FROM tblSavedPositions"), std::vector<std::string>{k});
}

TEST_F(RawSaveTest, DocTypeIsTheGroupModuloHundred) {
    struct Case {
        LONG firstGroup;
        std::optional<LONG> groupId;
        LONG docType;
    };
    const Case cases[] = {{203, std::nullopt, 3}, {5, 203, 3}, {203, 7, 7}, {100, std::nullopt, 0}};
    for (const auto& c : cases) {
        save(document({spectrum("A", c.firstGroup), spectrum("B", 1)}).get(), false, nullptr,
             c.groupId);
        EXPECT_EQ(count("SELECT DocType FROM RawtblDoc"), c.docType) << c.firstGroup;
    }
}

TEST_F(RawSaveTest, AFailurePartWayLeavesTheDatabaseAndTheIdsAsTheyWere) {
    const std::vector<Spectrum> spectra{spectrum("A"), spectrum("B")};
    const auto doc = document(spectra);
    save(doc.get());
    m_db->Execute("INSERT INTO RawtblDoc (Project, Experiment) VALUES ('P', 'E')");
    const auto before = everything();
    const LONG ids[] = {idOf(spectra[0]), idOf(spectra[1])};

    com::ComPtr<IPropertyList> props;
    com::check(spectra[1]->get_Properties(props.put()));
    com::ComPtr<IPropertyList> docProps;
    com::check(doc->get_Properties(docProps.put()));
    const auto emptyRecord = com::ComObject<PosTableInfo>::create();
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<void()> undo;
    };
    const Case cases[] = {
        {"locked spectrum", [&] { com::check(spectra[1]->put_Locked(VARIANT_TRUE)); },
         [&] { com::check(spectra[1]->put_Locked(VARIANT_FALSE)); }},
        {"colour that is no number",
         [&] {
             PropertyAccess::SetProperty(props.get(), com::Variant("Color"), com::Variant("red"));
         },
         [&] {
             PropertyAccess::SetProperty(props.get(), com::Variant("Color"), com::Variant(LONG(1)));
         }},
        {"position the engine refuses, after every spectrum row",
         [&] {
             PropertyAccess::SetProperty(docProps.get(), com::Variant("pos_table"),
                                         com::Variant(static_cast<IDispatch*>(
                                             static_cast<_PosTableInfo*>(emptyRecord.get()))));
         },
         [&] {
             PropertyAccess::SetProperty(docProps.get(), com::Variant("pos_table"),
                                         com::Variant(LONG(0)));
         }},
    };
    for (const auto& c : cases) {
        c.arrange();
        LONG result = -1;
        EXPECT_NE(trySave(doc.get(), &result), S_OK) << c.what;
        com::takeErrorInfo();
        EXPECT_EQ(everything(), before) << c.what;
        EXPECT_EQ(idOf(spectra[0]), ids[0]) << c.what;
        EXPECT_EQ(idOf(spectra[1]), ids[1]) << c.what;
        c.undo();
    }
    // The database is usable afterwards.
    save(doc.get());
    EXPECT_EQ(count("SELECT count(*) FROM RawtblDoc"), 1);
}

TEST_F(RawSaveTest, PositionRecordIsStoredOnceUnderTheRawDocument) {
    m_db->Execute(
        "INSERT INTO tblSavedPositions (DocId, Id, Position, Recipe, TableName, X, Y, Z, R, Sort) "
        "VALUES (999, 4, 'Spot 1', 'Survey', 'Stage', 1.5, 0, 0, 0, 2)");
    const auto record = com::ComObject<PosTableInfo>::create();
    record->Initialize(*m_db->OpenRecordset("SELECT * FROM tblSavedPositions", dao::dbOpenDynaset));
    m_db->Execute("DELETE FROM tblSavedPositions");

    const auto doc = document({spectrum("A")});
    com::ComPtr<IPropertyList> docProps;
    com::check(doc->get_Properties(docProps.put()));
    PropertyAccess::SetProperty(docProps.get(), com::Variant("pos_table"), com::Variant("text"));
    save(doc.get());
    EXPECT_EQ(count("SELECT count(*) FROM tblSavedPositions"), 0) << "no record, nothing stored";

    PropertyAccess::SetProperty(
        docProps.get(), com::Variant("pos_table"),
        com::Variant(static_cast<IDispatch*>(static_cast<_PosTableInfo*>(record.get()))));
    const LONG key = save(doc.get());
    save(doc.get());
    EXPECT_EQ(rows("SELECT DocId, Id, Position, X, Sort FROM tblSavedPositions"),
              std::vector<std::string>{std::to_string(key) + "|4|Spot 1|1.5|2"});
}

TEST_F(RawSaveTest, CurDocExistTellsStoredAndAnalysedExperiments) {
    const auto exists = [&](const std::string& experiment) {
        com::Bstr p("P");
        com::Bstr e(experiment);
        BSTR pb = p.get();
        BSTR eb = e.get();
        LONG result = 9;
        com::check(m_serializer->CurDocExist(m_dbItf.get(), &pb, &eb, &result));
        return result;
    };
    EXPECT_EQ(exists("E"), 0);
    const LONG key = save(document({spectrum("A")}).get());
    EXPECT_EQ(exists("E"), 1);
    EXPECT_EQ(exists("F"), 0);
    m_db->Execute("INSERT INTO tblDoc (ParentID, DocName) VALUES (" + std::to_string(key) +
                  ", 'fit')");
    EXPECT_EQ(exists("E"), -1);
}

} // namespace
