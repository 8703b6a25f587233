// The analysis save, against a copy of the template database and with documents of the reduction
// server.
#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/com/EventSink.h"
#include "platform/com/SafeArray.h"
#include "platform/dao/Automation.h"
#include "platform/dao/Dao.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"
#include "serialize/schema/TemplateDatabase.h"
#include "serialize/serializer/EDocSerializer2.h"
#include "serialize/serializer/PeakLookupCollection.h"
#include "serialize/serializer/tests/ScannedRawUnits.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Serializer = com::ComObject<EDocSerializer2>;

// Gives a zero-based vector of VT_I4. SafeArrayPutElement takes the index and the value by address
// and copies the value in, so three values fill the indices 0 to 2.
com::Variant longs(std::initializer_list<LONG> values) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(values.size()));
    LONG i = 0;
    for (LONG v : values) {
        SafeArrayPutElement(array, &i, &v);
        ++i;
    }
    return com::Variant::fromArray(array);
}

com::Variant arg(const char* text) {
    return com::Variant(text);
}

// googletest builds a new fixture for each test, so every test starts with its own directory, its
// own database with two raw documents and no analysis, and its own serializer. The helpers below
// build documents in memory through late-bound calls, save them, and read the rows back by SQL
// through db.
class AnalysisSaveTest : public ::testing::Test {
protected:
    AnalysisSaveTest() {
        // The documents and peaks are created by ProgID, so the reduction server has to be
        // registered before a test body runs. The members are already built at this point,
        // m_registry first of all.
        const auto bin = testsupport::binDir();
        const std::string command =
            (bin / "regsvr").string() + " -s " + (bin / "libMirlReduce.so").string();
        // A constructor cannot use ASSERT_EQ, which returns from its function. A failed
        // registration is therefore recorded with its command and the set-up goes on.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        // The template keeps its own file name beside the copy, because foreignRawUnit() copies it
        // a second time. Rows are inserted only into the copies, so the second database starts
        // without the raw documents of the first.
        const fs::path templ = m_dir / serialize::schema::TemplateDatabase::fileName;
        serialize::schema::TemplateDatabase::Create(templ.string());
        fs::copy_file(templ, path());
        db = dao::DBEngine::instance().OpenDatabase(path().string());
        // The two raw documents differ only in their experiment. That is enough to make them two
        // parents, under which the same analysis name may occur twice.
        db->Execute("INSERT INTO RawtblDoc (Project, Experiment, DocDate) VALUES ('Proj', 'Exp', "
                    "#2024-05-06#);");
        db->Execute("INSERT INTO RawtblDoc (Project, Experiment, DocDate) VALUES ('Proj', 'Exp2', "
                    "#2024-05-06#);");
        rawIds = ids("SELECT DocID FROM RawtblDoc ORDER BY DocID");
    }

    fs::path path() const { return m_dir / "Project.mdb"; }

    // Collects the first column of every row, in the order of the query. No rows give an empty
    // vector, so a comparison with a one-element vector checks the number of rows as well as the
    // key.
    std::vector<LONG> ids(const std::string& sql) {
        std::vector<LONG> out;
        for (auto rs = db->OpenRecordset(sql, dao::dbOpenDynaset); !rs->Eof(); rs->MoveNext())
            out.push_back(rs->Fields()(0)->Value().toLong());
        return out;
    }
    // The argument is put behind FROM as it stands, so it may carry a condition, as in "DataSets
    // WHERE DocID=5". Count(*) gives one row even for an empty table, which is why front() has an
    // element to return.
    LONG count(const std::string& table) { return ids("SELECT Count(*) FROM " + table).front(); }
    // The rows of an analysis and its children, table by table.
    std::vector<LONG> counts() {
        // The tests compare the whole vector before and after a save. One analysis made by
        // document() gives 1, 2, 4, 1, 1, 1: the four annotations belong to the document, its two
        // spectra and the peak.
        std::vector<LONG> out;
        for (const char* table : {"tblDoc", "DataSets", "Annotations", "CompositionGroups",
                                  "PeakList", "PeakFitConstraints"})
            out.push_back(count(table));
        return out;
    }
    // Reads the first field of the first row without asking for Eof, so the query has to find a
    // row.
    std::string text(const std::string& sql) {
        return db->OpenRecordset(sql, dao::dbOpenDynaset)->Fields()(0)->Value().toString();
    }

    static com::ComPtr<IDispatch> annotation(const char* caption) {
        auto a = com::createInstance<IDispatch>("MirlReduce.Annotation");
        // The caption only tells the annotations apart. The font size is stored in the column
        // Pitch, where the first test looks for the 12.
        com::putProperty(a.get(), "Caption", arg(caption));
        com::putProperty(a.get(), "FontSize", com::Variant(LONG{12}));
        return a;
    }
    static void add(IDispatch* owner, const char* collection, IDispatch* item) {
        // The collection is held in a local variable, so that the pointer taken from it stays
        // valid during the call of Add.
        const auto c = com::getProperty(owner, collection);
        const std::array<com::Variant, 1> args{com::Variant(item)};
        com::callMethod(c.pdispVal, "Add", args);
    }
    static void setProperty(IDispatch* owner, const char* key, const com::Variant& value) {
        const auto list = com::getProperty(owner, "Properties");
        const std::array<com::Variant, 2> args{arg(key), value};
        com::callMethod(list.pdispVal, "Add", args);
    }

    // A composition group with one peak, constrained to itself and annotated.
    static void addPeak(IDispatch* spectrum) {
        // Channel indices run from the low binding energy end down: low, mid, high.
        const std::array<com::Variant, 6> region{
            com::Variant(LONG{8}), com::Variant(LONG{4}),         com::Variant(LONG{1}),
            com::Variant(LONG{1}), com::Variant(LONG{BckLinear}), com::Variant(false)};
        // This call also makes the composition group: none is created by hand, and the new peak's
        // Parent is its group. The three channels lie within the ten that document() gives each
        // spectrum, with the middle one, 4, on the maximum of 90.
        const auto peak = com::callMethod(spectrum, "AddAreaPeak", region);
        com::putProperty(peak.pdispVal, "IsIncluded", com::Variant(true));
        auto constraint = com::createInstance<IDispatch>("MirlReduce.PeakFitConstraint");
        com::putProperty(constraint.get(), "PkParam", com::Variant(LONG{PkBe}));
        // The peak is its own master. The master's key can therefore be stored only if the save
        // resolves it to the key that this same save gives the peak.
        com::putProperty(constraint.get(), "MasterPeak", com::Variant(peak.pdispVal));
        com::putProperty(constraint.get(), "MasterPeakParam", com::Variant(LONG{PkBe}));
        com::putProperty(constraint.get(), "ConstValue", com::Variant(1.5));
        add(peak.pdispVal, "Constraints", constraint.get());
        add(peak.pdispVal, "Annotations", annotation("peak").get());
    }

    // A document named name with two spectra, the first with a composition group of one peak,
    // and annotations on the document, the spectra and the peak.
    com::ComPtr<IDispatch> document(const char* name, IDispatch* rawParent) {
        // Each call builds new objects, so two documents of one name share nothing but the name
        // and the raw unit. A second save under that name is then a real replacement and not a
        // repeated save of one object.
        auto doc = com::createInstance<IDispatch>("MirlReduce.EDoc");
        com::putProperty(doc.get(), "DocName", arg(name));
        // With a null parent the property is left out altogether, not added with an empty value.
        // This is the document without a raw parent.
        if (rawParent)
            setProperty(doc.get(), "RawDataUnit", com::Variant(rawParent));
        add(doc.get(), "Annotations", annotation("doc").get());
        for (const char* spectrumName : {"C 1s", "O 1s"}) {
            auto s = com::createInstance<IDispatch>("MirlReduce.SpectrumDataset");
            com::putProperty(s.get(), "Name", arg(spectrumName));
            // The document type is the remainder by 100, so 203 is expected in the table as
            // DocType 3.
            com::putProperty(s.get(), "GroupID", com::Variant(LONG{203}));
            com::putProperty(s.get(), "DBe", com::Variant(0.5));
            com::putProperty(s.get(), "LowBe", com::Variant(280.0));
            com::putProperty(s.get(), "Data", longs({5, 9, 20, 60, 90, 60, 20, 9, 5, 4}));
            add(doc.get(), "Datasets", s.get());
            add(s.get(), "Annotations", annotation("spectrum").get());
            // Only the first spectrum gets a group and a peak. The second covers the save of a
            // spectrum that has neither, and lets a test see that the group hangs on the right
            // spectrum.
            if (std::string(spectrumName) == "C 1s")
                addPeak(s.get());
        }
        return doc;
    }

    // For saves that are expected to succeed: a failure leaves through com::check. The key starts
    // at -1, so a returned 0 was written by the save and is not a value left over. The temporary
    // pointers in the call live until the whole expression ends, and so outlast SaveEdoc.
    LONG save(IDispatch* doc) {
        LONG key = -1;
        com::check(serializer->SaveEdoc(dao::toAutomation(db).get(),
                                        com::ComPtr<IEDoc>(as<IEDoc>(doc)).get(), &key));
        return key;
    }
    // For saves that are expected to fail: the HRESULT goes back unchecked, so the test can look
    // at its number and then take the error's description.
    HRESULT trySave(IDispatch* doc, LONG& key) {
        return serializer->SaveEdoc(dao::toAutomation(db).get(), as<IEDoc>(doc).get(), &key);
    }
    template <typename I> static com::ComPtr<I> as(IDispatch* object) {
        com::ComPtr<I> typed;
        com::check(object->QueryInterface(I::uuid, typed.putVoid()));
        return typed;
    }
    // Makes the client that answers the overwrite question and counts how often it is asked. The
    // handler keeps a reference to asked, so callers declare the counter before the connection,
    // which is then destroyed first. The caller has to hold the returned connection while it
    // saves.
    com::Connection answerOverwrite(bool answer, int& asked) {
        sink = com::EventSink::create(__EDocSerializer2::info());
        sink->on("OnOverwrite", [answer, &asked](com::EventArgs& args) {
            ++asked;
            // The answer is written into argument 2 of the event. True lets the save replace the
            // old analysis; false makes it fail with 6667.
            args.answer(2, com::Variant(answer));
        });
        return sink->advise(static_cast<_EDocSerializer2*>(serializer.get()));
    }

    // The raw unit of a raw document of the test's database, as a scan finds it.
    com::ComPtr<IDispatch> rawUnit(LONG rawDocId) {
        return serializertest::ScannedRawUnits::rawUnit(db->Name(), rawDocId);
    }
    // A raw unit of a raw document ("Proj", "Exp") in another database, and that file.
    std::pair<com::ComPtr<IDispatch>, std::string> foreignRawUnit() {
        // The project and experiment are those of the first raw document in db, so only the file
        // tells the two parents apart. copy_file fails when its target exists, so a test can call
        // this once.
        const fs::path other = m_dir / "Other.mdb";
        fs::copy_file(m_dir / serialize::schema::TemplateDatabase::fileName, other);
        auto otherDb = dao::DBEngine::instance().OpenDatabase(other.string());
        otherDb->Execute("INSERT INTO RawtblDoc (Project, Experiment, DocDate) VALUES ('Proj', "
                         "'Exp', #2024-05-06#);");
        const LONG id =
            otherDb->OpenRecordset("SELECT DocID FROM RawtblDoc")->Fields()(0)->Value().toLong();
        // The name is read while the database is open, and the handle is released before the scan
        // opens the file by that name.
        const std::string name = otherDb->Name();
        otherDb.reset();
        return {serializertest::ScannedRawUnits::rawUnit(name, id), name};
    }

    // The order of these members matters. m_scans is initialized from m_dir and so has to follow
    // it. Destruction runs the other way: the sink, the serializer and the database are released
    // before the directory they worked in.
    testsupport::ScopedRegistry m_registry;
    testsupport::TempDir m_dir;
    serializertest::ScannedRawUnits m_scans{m_dir / "workgroup"};
    std::shared_ptr<dao::Database> db;
    std::vector<LONG> rawIds;
    // Default member initializers run before the constructor's body, so the serializer exists
    // before the reduction server is registered.
    com::ComPtr<Serializer> serializer = Serializer::create();
    com::ComPtr<com::EventSink> sink;
};

TEST_F(AnalysisSaveTest, WritesTheAnalysisItsSpectraAndAnnotationsWithLinkedKeys) {
    const auto raw = rawUnit(rawIds[0]);
    const auto doc = document("DR1", raw.get());
    const LONG key = save(doc.get());

    ASSERT_GT(key, 0);
    // The save writes the new key back into the document as well as returning it.
    EXPECT_EQ(com::getProperty(doc.get(), "DocID").toLong(), key);
    EXPECT_EQ(ids("SELECT DocID FROM tblDoc"), std::vector<LONG>{key});
    const std::string row = "FROM tblDoc WHERE DocID=" + std::to_string(key);
    EXPECT_EQ(ids("SELECT ParentID " + row).front(), rawIds[0]);
    // document() sets no project, so this value can only have come from the raw parent.
    EXPECT_EQ(text("SELECT Project " + row), "Proj");
    EXPECT_EQ(text("SELECT DocPath " + row), db->Name());
    // The type of the acquisition set, GroupID modulo 100.
    EXPECT_EQ(ids("SELECT DocType " + row).front(), 3);

    const auto spectra =
        ids("SELECT ID FROM DataSets WHERE DocID=" + std::to_string(key) + " ORDER BY ID");
    ASSERT_EQ(spectra.size(), 2u);
    const auto datasets = com::getProperty(doc.get(), "Datasets");
    // The collections count from 1 and the vector from 0: Item 1 has the key spectra[0] and Item 2
    // has spectra[1]. This also shows that the spectra get ascending keys in their order in the
    // document.
    for (LONG i = 0; i < 2; ++i) {
        const std::array<com::Variant, 1> index{com::Variant(LONG{i + 1})};
        const auto s = com::getProperty(datasets.pdispVal, "Item", index);
        EXPECT_EQ(com::getProperty(s.pdispVal, "ID").toLong(), spectra[i]);
    }
    const std::string first = "FROM DataSets WHERE ID=" + std::to_string(spectra[0]);
    // Of the fields read here document() sets only the name. The project comes from the raw
    // parent, and the others are the values the save stores for properties that were not given.
    EXPECT_EQ(text("SELECT name " + first), "C 1s");
    EXPECT_EQ(text("SELECT [Project Name] " + first), "Proj");
    EXPECT_EQ(text("SELECT History " + first), "None");
    EXPECT_EQ(text("SELECT Method " + first), "Unknown");
    EXPECT_EQ(text("SELECT Tag " + first), "Not Entered");
    EXPECT_EQ(text("SELECT user " + first), "None");
    EXPECT_EQ(ids("SELECT SrcEnergy " + first).front(), 1487);

    // The annotation type tells which table Parent points into: 2 is the analysis, 0 a spectrum
    // and 1 a peak. Without the type, equal keys of different tables could not be told apart.
    EXPECT_EQ(ids("SELECT Parent FROM Annotations WHERE annotationtype=2"), std::vector<LONG>{key});
    EXPECT_EQ(ids("SELECT Parent FROM Annotations WHERE annotationtype=0 ORDER BY Parent"),
              spectra);
    EXPECT_EQ(ids("SELECT Pitch FROM Annotations WHERE annotationtype=2").front(), 12);

    // The rows are followed by key from the spectrum to its group and from there to the peak, so a
    // child stored under a wrong parent is not found.
    const auto groups = ids("SELECT CompositionGroupID FROM CompositionGroups WHERE DatasetID=" +
                            std::to_string(spectra[0]));
    ASSERT_EQ(groups.size(), 1u);
    const auto peaks =
        ids("SELECT PeakID FROM PeakList WHERE PeakGroupID=" + std::to_string(groups[0]));
    ASSERT_EQ(peaks.size(), 1u);
    const std::array<com::Variant, 1> firstIndex{com::Variant(LONG{1})};
    const auto s = com::getProperty(datasets.pdispVal, "Item", firstIndex);
    // The same path through the objects, to compare the ID set on the peak in memory with the key
    // of its row.
    const auto group = com::getProperty(com::getProperty(s.pdispVal, "CompositionGroups").pdispVal,
                                        "Item", firstIndex);
    const auto peak =
        com::getProperty(com::getProperty(group.pdispVal, "Peaks").pdispVal, "Item", firstIndex);
    EXPECT_EQ(com::getProperty(peak.pdispVal, "ID").toLong(), peaks[0]);
    // A constraint whose master is its own peak resolves to that peak's new key.
    EXPECT_EQ(
        ids("SELECT MasterPeakID FROM PeakFitConstraints WHERE PeakID=" + std::to_string(peaks[0])),
        peaks);
    EXPECT_EQ(ids("SELECT Parent FROM Annotations WHERE annotationtype=1"), peaks);
    EXPECT_EQ(text("SELECT IsIncluded FROM PeakList"), "Y");
}

// One serializer saving into one database and then another writes each analysis into its own
// file, every row under the keys of that file; read back from the reopened files.
TEST_F(AnalysisSaveTest, SavesOfOneSerializerIntoTwoDatabasesWriteEachIntoItsOwnFile) {
    const LONG first = save(document("DR1", rawUnit(rawIds[0]).get()).get());
    const auto [foreign, otherFile] = foreignRawUnit();
    auto other = dao::DBEngine::instance().OpenDatabase(otherFile);
    LONG second = -1;
    com::check(serializer->SaveEdoc(dao::toAutomation(other).get(),
                                    as<IEDoc>(document("DR2", foreign.get()).get()).get(),
                                    &second));
    // Both databases are released before anything is read, so the checks see what reached the
    // files and not the state of an open handle.
    other.reset();
    db.reset();
    const auto expectAnalysis = [&](const std::string& file, LONG key, const char* name) {
        SCOPED_TRACE(file);
        // ids(), text() and count() read through the member db, so it is pointed at the file under
        // test and released again at the end.
        db = dao::DBEngine::instance().OpenDatabase(file);
        EXPECT_EQ(ids("SELECT DocID FROM tblDoc"), std::vector<LONG>{key});
        EXPECT_EQ(text("SELECT DocName FROM tblDoc"), name);
        const auto spectra = ids("SELECT ID FROM DataSets WHERE DocID=" + std::to_string(key));
        EXPECT_EQ(spectra.size(), 2u);
        EXPECT_EQ(count("DataSets"), 2);
        // The document's annotation, one a spectrum and the peak's.
        EXPECT_EQ(count("Annotations"), 4);
        EXPECT_EQ(ids("SELECT Parent FROM Annotations WHERE annotationtype=0 ORDER BY Parent"),
                  spectra);
        const auto groups = ids("SELECT DatasetID FROM CompositionGroups");
        // Inside a lambda ASSERT_EQ returns only from the lambda: a failure here skips the
        // remaining checks of this file, and the other file is still examined.
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups.front(), spectra.front());
        EXPECT_EQ(count("PeakList"), 1);
        EXPECT_EQ(ids("SELECT MasterPeakID FROM PeakFitConstraints"),
                  ids("SELECT PeakID FROM PeakList"));
        db.reset();
    };
    expectAnalysis(path().string(), first, "DR1");
    expectAnalysis(otherFile, second, "DR2");
}

TEST_F(AnalysisSaveTest, ReplacesAnAnalysisOfTheSameNameOnlyWhenTheClientAgrees) {
    const auto raw = rawUnit(rawIds[0]);
    const LONG first = save(document("DR1", raw.get()).get());
    const auto before = counts();

    {
        int asked = 0;
        const auto connection = answerOverwrite(false, asked);
        LONG key = -1;
        // The name differs from the stored one in letter case only. The question is asked all the
        // same, so names are compared without regard to case.
        const HRESULT hr = trySave(document("dr1", raw.get()).get(), key);
        EXPECT_EQ(asked, 1);
        ASSERT_TRUE(FAILED(hr));
        EXPECT_EQ(com::numberFromHresult(hr), 6667);
        EXPECT_EQ(com::takeErrorInfo().description, "This analysis already exists");
        // The refusal comes with nothing deleted and nothing added: the old analysis keeps its key
        // and all its child rows.
        EXPECT_EQ(counts(), before);
        EXPECT_EQ(ids("SELECT DocID FROM tblDoc"), std::vector<LONG>{first});
    }
    {
        int asked = 0;
        const auto connection = answerOverwrite(true, asked);
        const LONG second = save(document("DR1", raw.get()).get());
        EXPECT_EQ(asked, 1);
        // A replacement is a new analysis under a new key, so a key kept from the first save no
        // longer finds a row.
        EXPECT_NE(second, first);
        EXPECT_EQ(ids("SELECT DocID FROM tblDoc"), std::vector<LONG>{second});
        // Equal counts mean that the old children went with their analysis. Had they stayed,
        // DataSets would hold 4 rows instead of 2.
        EXPECT_EQ(counts(), before);
        EXPECT_EQ(count("DataSets WHERE DocID=" + std::to_string(first)), 0);
    }
    {
        // The same name under another raw parent is another analysis.
        int asked = 0;
        // The handler would refuse, so a question asked by mistake would make save() fail as well
        // as raise the counter.
        const auto connection = answerOverwrite(false, asked);
        save(document("DR1", rawUnit(rawIds[1]).get()).get());
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(count("tblDoc"), 2);
    }
}

TEST_F(AnalysisSaveTest, RefusesAForeignRawParentAndWritesNothing) {
    LONG key = -1;
    // The foreign parent has the same project and experiment as a raw document of this database.
    // Matching names are not enough: the parent has to come from the database that is saved into.
    const HRESULT hr = trySave(document("DR1", foreignRawUnit().first.get()).get(), key);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(com::numberFromHresult(hr), 6666);
    EXPECT_EQ(count("tblDoc"), 0);
    EXPECT_EQ(count("DataSets"), 0);

    // A raw parent that is no raw unit of an index is a type mismatch.
    auto stranger = com::createInstance<IDispatch>("MirlReduce.Annotation");
    EXPECT_EQ(com::numberFromHresult(trySave(document("DR1", stranger.get()).get(), key)), 13);
    EXPECT_EQ(count("tblDoc"), 0);

    // A document without spectra writes nothing and succeeds with 0.
    auto empty = com::createInstance<IDispatch>("MirlReduce.EDoc");
    // The 0 is told apart from the -1 that save() starts with, so the serializer did set the key.
    EXPECT_EQ(save(empty.get()), 0);
}

// Without a raw parent the database is scanned, so that its layout is brought up to date, and
// the user is told that such a save is not possible; nothing is written.
TEST_F(AnalysisSaveTest, WithoutARawParentTheDatabaseIsScannedAndNothingSaved) {
    const auto messages = std::make_shared<ui::ScriptedMessageService>();
    // For the length of this test the messages go to the scripted service, which records them for
    // the checks below.
    const ui::ScopedService scoped(messages);
    // Without this property the database counts as not up to date, which makes the scan ask
    // whether it may be updated.
    db->Properties().Delete("NorvaneDataVersion");
    std::vector<std::string> asked;
    sink = com::EventSink::create(__EDocSerializer2::info());
    bool refuse = true;
    sink->on("OnUpdate", [&](com::EventArgs& args) {
        asked.push_back(args[1].toString());
        // Here true refuses, the opposite of the answer to OnOverwrite. The handler reads refuse
        // by reference, so changing the variable later changes the answer of the next save.
        args.answer(2, com::Variant(refuse));
    });
    const auto connection = sink->advise(static_cast<_EDocSerializer2*>(serializer.get()));

    // A refused update is no error to the caller: the save returns successfully with the key 0.
    EXPECT_EQ(save(document("DR1", nullptr).get()), 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].starts_with("The database '")) << asked[0];
    EXPECT_TRUE(messages->questions().empty()) << "a refused update shows no message";

    // With the update allowed, the save gets past the scan and reaches the message about the raw
    // parent.
    refuse = false;
    EXPECT_EQ(save(document("DR1", nullptr).get()), 0);
    ASSERT_EQ(messages->questions().size(), 1u);
    EXPECT_EQ(messages->questions()[0].text,
              "Saving document without raw parent not yet implemented");
    EXPECT_EQ(count("tblDoc"), 0);
    EXPECT_EQ(count("DataSets"), 0);
}

// A failure part-way (a spectrum whose colour is no number) rolls the replacement back: the
// old analysis is still there, whole.
TEST_F(AnalysisSaveTest, AFailurePartWayLeavesTheDatabaseAsItWas) {
    const auto raw = rawUnit(rawIds[0]);
    const LONG first = save(document("DR1", raw.get()).get());
    const auto before = counts();

    int asked = 0;
    // The client agrees, so the save goes beyond the question and the failure falls into the
    // replacement itself.
    const auto connection = answerOverwrite(true, asked);
    const auto doc = document("DR1", raw.get());
    const auto datasets = com::getProperty(doc.get(), "Datasets");
    // The fault is put on the second spectrum, so that the document and the first spectrum with
    // its peak come before it and there is work to undo.
    const std::array<com::Variant, 1> second{com::Variant(LONG{2})};
    const auto s = com::getProperty(datasets.pdispVal, "Item", second);
    setProperty(s.pdispVal, "Color", arg("red"));
    LONG key = -1;
    EXPECT_TRUE(FAILED(trySave(doc.get(), key)));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ids("SELECT DocID FROM tblDoc"), std::vector<LONG>{first});
    EXPECT_EQ(counts(), before);
}

// A spectrum loaded with another raw unit gets its history marked once, however often the
// analysis is saved again.
TEST_F(AnalysisSaveTest, MarksTheHistoryOfASpectrumFromElsewhereOnce) {
    const auto raw = rawUnit(rawIds[0]);
    const auto doc = document("DR1", raw.get());
    const auto datasets = com::getProperty(doc.get(), "Datasets");
    const std::array<com::Variant, 1> firstIndex{com::Variant(LONG{1})};
    const auto s = com::getProperty(datasets.pdispVal, "Item", firstIndex);
    // The history set here is what the mark wraps: "H" becomes the "(H)" at its end.
    com::putProperty(s.pdispVal, "History", arg("H"));
    const auto [foreign, file] = foreignRawUnit();
    // The spectrum gets a raw unit of its own that differs from the document's. This difference is
    // what makes the save mark its history.
    setProperty(s.pdispVal, "RawDataUnit", com::Variant(foreign.get()));
    const std::string marked = "ImportedFrom<'" + file + "'Proj(Proj)Exp(Exp)>(H)";

    int asked = 0;
    const auto connection = answerOverwrite(true, asked);
    // Both rounds save the same object. In the second its history already carries the mark, and
    // marking it again would put one ImportedFrom inside another. That round also meets the
    // analysis of the first, which is why the client has to agree to overwriting.
    for (int round = 0; round < 2; ++round) {
        const LONG key = save(doc.get());
        EXPECT_EQ(com::getProperty(s.pdispVal, "History").toString(), marked);
        // The spectrum's ID is read anew in each round, since a replacement stores it under
        // another key.
        EXPECT_EQ(text("SELECT History FROM DataSets WHERE ID=" +
                       std::to_string(com::getProperty(s.pdispVal, "ID").toLong())),
                  marked);
        EXPECT_EQ(count("DataSets WHERE DocID=" + std::to_string(key)), 2);
    }
}

// The lookup of one group's peaks: the very object, with its ID at the time of the question.
TEST_F(AnalysisSaveTest, ThePeakLookupFindsTheVeryPeakWithItsIdOfNow) {
    const auto first = as<IPeak>(com::createInstance<IDispatch>("MirlReduce.Peak").get());
    const auto twin = as<IPeak>(com::createInstance<IDispatch>("MirlReduce.Peak").get());
    com::check(first->put_ID(7));
    com::check(twin->put_ID(7)); // equal fields, another object
    const auto lookup = com::ComObject<PeakLookupCollection>::create();
    com::check(lookup->Add(first.get()));
    com::check(lookup->Add(first.get()));
    LONG count = 0;
    com::check(lookup->get_Count(&count));
    EXPECT_EQ(count, 2) << "a peak appended twice is held twice";
    // A peak that is not held is no failure: LookupId succeeds and gives -1, for a null pointer
    // too. A failing HRESULT would end the test through com::check.
    const auto idOf = [&](IPeak* peak) {
        LONG id = 0;
        com::check(lookup->LookupId(peak, &id));
        return id;
    };
    EXPECT_EQ(idOf(first.get()), 7);
    // The ID is changed after the peak was added. The lookup gives 42 and not 7, so it asks the
    // peak each time and keeps no copy of the number. The save depends on this, as peaks get their
    // keys while it runs.
    com::check(first->put_ID(42));
    EXPECT_EQ(idOf(first.get()), 42);
    // The twin had the same ID of 7 when the first peak was added. It is still not found, because
    // the comparison is by object and not by fields.
    EXPECT_EQ(idOf(twin.get()), -1);
    EXPECT_EQ(idOf(nullptr), -1);
    com::check(lookup->Clear());
    com::check(lookup->get_Count(&count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(idOf(first.get()), -1);
}

// The constraint save through the group's lookup: a master of the same group stored after its
// dependant still gives its new key, a master of another group gives -1, a fixed constraint 0;
// and a peak's own line name wins over its group's.
TEST_F(AnalysisSaveTest, MastersAndLineNamesAreStoredAsTheGroupsGiveThem) {
    auto doc = com::createInstance<IDispatch>("MirlReduce.EDoc");
    com::putProperty(doc.get(), "DocName", arg("Tied"));
    setProperty(doc.get(), "RawDataUnit", com::Variant(rawUnit(rawIds[0]).get()));
    auto s = com::createInstance<IDispatch>("MirlReduce.SpectrumDataset");
    com::putProperty(s.get(), "Name", arg("C 1s"));
    com::putProperty(s.get(), "DBe", com::Variant(0.5));
    com::putProperty(s.get(), "LowBe", com::Variant(280.0));
    com::putProperty(s.get(), "Data", longs({5, 9, 20, 60, 90, 60, 20, 9, 5, 4}));
    add(doc.get(), "Datasets", s.get());
    // Each call makes a peak in a new group of its own, over the channels given from the highest
    // index to the lowest.
    const auto areaPeak = [&](LONG low, LONG mid, LONG high) {
        const std::array<com::Variant, 6> region{com::Variant(low),
                                                 com::Variant(mid),
                                                 com::Variant(high),
                                                 com::Variant(LONG{1}),
                                                 com::Variant(LONG{BckLinear}),
                                                 com::Variant(false)};
        return com::ComPtr<IDispatch>(com::callMethod(s.get(), "AddAreaPeak", region).pdispVal);
    };
    const auto dependant = areaPeak(8, 6, 4);
    const auto groupA =
        com::ComPtr<IDispatch>(com::getProperty(dependant.get(), "Parent").pdispVal);
    // This peak is created directly and put into the dependant's group, where it stands second.
    // When the dependant's constraint is saved, its master has no row yet.
    auto master = com::createInstance<IDispatch>("MirlReduce.Peak");
    add(groupA.get(), "Peaks", master.get()); // written after the dependant
    // The region 3 to 1 lies apart from 8 to 4, and this peak is in another group than the first
    // two.
    const auto other = areaPeak(3, 2, 1);
    const auto tie = [&](IDispatch* peak, IDispatch* to, bool fixed) {
        auto constraint = com::createInstance<IDispatch>("MirlReduce.PeakFitConstraint");
        com::putProperty(constraint.get(), "PkParam", com::Variant(LONG{PkBe}));
        com::putProperty(constraint.get(), "MasterPeak", com::Variant(to));
        com::putProperty(constraint.get(), "IsFixed", com::Variant(fixed));
        add(peak, "Constraints", constraint.get());
    };
    // The three ties are the three cases: a master in the same group, a master in another group,
    // and a fixed constraint. The last one names a master too, yet 0 is stored for it.
    tie(dependant.get(), master.get(), false);
    tie(master.get(), other.get(), false);
    tie(other.get(), dependant.get(), true);
    // The group has a line name, the dependant has a different one and the master an empty one.
    // The peak in the other group has none at any level.
    setProperty(groupA.get(), "XPSLine", arg("O 1s"));
    setProperty(dependant.get(), "XPSLine", arg("C 1s"));
    setProperty(master.get(), "XPSLine", arg(""));

    save(doc.get());
    // The IDs are read only after the save, which has by then replaced them with the keys of the
    // rows.
    const auto key = [](IDispatch* peak) { return com::getProperty(peak, "ID").toLong(); };
    const auto masterOf = [&](IDispatch* peak) {
        return ids("SELECT MasterPeakID FROM PeakFitConstraints WHERE PeakID=" +
                   std::to_string(key(peak)));
    };
    EXPECT_EQ(masterOf(dependant.get()), std::vector<LONG>{key(master.get())});
    EXPECT_EQ(masterOf(master.get()), std::vector<LONG>{-1});
    EXPECT_EQ(masterOf(other.get()), std::vector<LONG>{0});
    const auto lineOf = [&](IDispatch* peak) {
        const com::Variant line = db->OpenRecordset("SELECT XpsLine FROM PeakList WHERE PeakID=" +
                                                        std::to_string(key(peak)),
                                                    dao::dbOpenDynaset)
                                      ->Fields()(0)
                                      ->Value();
        // Null is turned into a text of its own, so that a field without a value cannot pass for
        // an empty line name.
        return line.isNull() ? std::string("(Null)") : line.toString();
    };
    EXPECT_EQ(lineOf(dependant.get()), "C 1s");
    EXPECT_EQ(lineOf(master.get()), "O 1s") << "an empty line of its own gives the group's";
    EXPECT_EQ(lineOf(other.get()), "(Null)");
}

} // namespace
