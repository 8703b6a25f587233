// The older whole-document writer on a project database made from the template.
#include "Viewer/store/LoadSaveDoc.h"
#include "Viewer/tests/ModelObjects.h"
#include "Viewer/tests/ProjectDatabaseFixture.h"
#include "platform/ui/ScriptedMessageService.h"

#include <functional>
#include <optional>

namespace {

using storetest::longArray;

using modeltest::append;
using modeltest::first;
using modeltest::make;

// A spectrum's "isDirty": none, False or True.
enum class Dirty { None, False, True };

class OlderWriterTest : public storetest::WriterTest {
protected:
    // A document of the project "Proj" and experiment "Exp" with a document annotation.
    com::ComPtr<IEDoc> document(const std::string& path) {
        auto doc = newDocument();
        com::check(doc->put_DocName(com::Bstr("Proj").get()));
        com::check(doc->put_DocPath(com::Bstr(path).get()));
        com::check(doc->put_DocDescription(com::Bstr("the comment").get()));
        com::ComPtr<IPropertyList> properties;
        com::check(doc->get_Properties(properties.put()));
        com::check(properties->Add(com::Bstr("Experiment").get(), com::Variant("Exp")));
        com::check(properties->Add(com::Bstr("ScriptCopyID").get(), com::Variant(LONG(77))));
        auto note = annotation("doc note");
        com::check(note->put_ID(5));
        com::check(note->put_Tag(com::Variant("doc tag")));
        append(*doc, &IEDoc::get_Annotations, note.get());
        return doc;
    }

    // A spectrum with an annotation and one group of a peak with an annotation and a
    // constraint, each carrying an ID that the save replaces.
    com::ComPtr<ISpectrumDataset> add(IEDoc& doc, const char* name, Dirty dirty, LONG id) {
        auto s = make<ISpectrumDataset>("MirlReduce.SpectrumDataset");
        com::check(s->put_Data(longArray({1, 2, 3, 4, 5})));
        com::check(s->put_ID(id));
        com::check(s->put_Name(com::Bstr(name).get()));
        if (dirty != Dirty::None) {
            com::ComPtr<IPropertyList> properties;
            com::check(s->get_Properties(properties.put()));
            com::check(
                properties->Add(com::Bstr("isDirty").get(), com::Variant(dirty == Dirty::True)));
        }
        auto note = annotation("spectrum note");
        com::check(note->put_ID(-1));
        append(*s, &ISpectrumDataset::get_Annotations, note.get());
        auto g = make<ICompositionGroup>("MirlReduce.CompositionGroup");
        com::check(g->put_ID(-1));
        com::check(g->put_BackgroundYValues(longArray({1, 2, 3})));
        com::check(g->put_LowBEIndex(3));
        com::check(g->put_MidBEIndex(2));
        com::check(g->put_HighBEIndex(1));
        auto p = make<IPeak>("MirlReduce.Peak");
        com::check(p->put_ID(-1));
        com::check(p->put_DisplayName(com::Bstr("C-C").get()));
        com::check(p->put_IsIncluded(VARIANT_TRUE));
        auto peakNote = annotation("peak note");
        com::check(peakNote->put_ID(-1));
        append(*p, &IPeak::get_Annotations, peakNote.get());
        auto c = make<IPeakFitConstraint>("MirlReduce.PeakFitConstraint");
        com::check(c->put_ID(-1));
        com::check(c->put_MasterPeakParam(EnumPkParamTypes(2)));
        com::check(c->put_MasterPeak(make<IPeak>("MirlReduce.Peak").get()));
        append(*p, &IPeak::get_Constraints, c.get());
        append(*g, &ICompositionGroup::get_Peaks, p.get());
        append(*s, &ISpectrumDataset::get_CompositionGroups, g.get());
        append(doc, &IEDoc::get_Datasets, s.get());
        return s;
    }

    static com::ComPtr<IAnnotation> annotation(const char* caption) {
        auto a = make<IAnnotation>("MirlReduce.Annotation");
        com::check(a->put_Caption(com::Bstr(caption).get()));
        com::check(a->put_FontSize(14));
        return a;
    }

    static com::ComPtr<ICompositionGroup> groupOf(ISpectrumDataset& s) {
        return first<ICompositionGroup>(s, &ISpectrumDataset::get_CompositionGroups);
    }
    static com::ComPtr<IPeak> peakOf(ISpectrumDataset& s) {
        return first<IPeak>(*groupOf(s), &ICompositionGroup::get_Peaks);
    }
    template <typename Object> static LONG idOf(Object& object) {
        LONG id = 0;
        com::check(object.get_ID(&id));
        return id;
    }

    // A table of the same fields as another, empty.
    void copyTable(const std::string& from, const std::string& to) {
        const auto table = db->CreateTableDef(to);
        for (const auto& field : db->TableDefs()(from)->Fields().Items()) {
            const auto copy = table->CreateField(field->Name(), field->Type(), field->Size());
            copy->SetAttributes(field->Attributes());
            copy->SetAllowZeroLength(field->AllowZeroLength());
            table->Fields().Append(copy);
        }
        db->TableDefs().Append(table);
    }
};

TEST_F(OlderWriterTest, OnlyChangedSpectraAreStoredAndAllEndClean) {
    auto doc = document(path());
    auto clean = add(*doc, "clean", Dirty::False, 100);
    auto fresh = add(*doc, "fresh", Dirty::None, 101);
    auto changed = add(*doc, "changed", Dirty::True, 102);

    EXPECT_TRUE(LoadSaveDoc::SaveDocumentOld({doc.get(), ""}));
    EXPECT_TRUE(texts().empty()) << (texts().empty() ? "" : texts()[0]);

    EXPECT_EQ(count("SELECT Count(*) FROM DataSets"), 2);
    EXPECT_EQ(count("SELECT Count(*) FROM DataSets WHERE name = 'clean'"), 0);
    for (ISpectrumDataset* s : {clean.get(), fresh.get(), changed.get()}) {
        const com::Variant dirty = storetest::property(*s, "isDirty");
        EXPECT_EQ(dirty.vt, VT_BOOL);
        EXPECT_FALSE(dirty.toBool());
    }
    EXPECT_EQ(idOf(*clean), 100);
}

TEST_F(OlderWriterTest, NewKeysGoIntoTheObjectsAndLinkTheRows) {
    auto doc = document(path());
    auto one = add(*doc, "one", Dirty::True, 100);
    auto two = add(*doc, "two", Dirty::True, 101);
    ASSERT_TRUE(LoadSaveDoc::SaveDocumentOld({doc.get(), ""}));

    for (ISpectrumDataset* s : {one.get(), two.get()}) {
        const LONG id = idOf(*s);
        const std::string key = std::to_string(id);
        EXPECT_EQ(count("SELECT Count(*) FROM DataSets WHERE ID = " + key), 1);
        EXPECT_EQ(count("SELECT Count(*) FROM Annotations WHERE annotationtype = 2 AND "
                        "Parent = " +
                        key + " AND Tag = 'doc tag'"),
                  1)
            << "the document's annotations once under each spectrum";
        auto note = first<IAnnotation>(*s, &ISpectrumDataset::get_Annotations);
        EXPECT_EQ(count("SELECT Count(*) FROM Annotations WHERE annotationtype = 0 AND "
                        "annotationid = " +
                        std::to_string(idOf(*note)) + " AND Parent = " + key),
                  1);
        auto g = groupOf(*s);
        EXPECT_EQ(count("SELECT Count(*) FROM CompositionGroups WHERE CompositionGroupID = " +
                        std::to_string(idOf(*g)) + " AND DatasetID = " + key),
                  1);
        auto p = peakOf(*s);
        const std::string peak = std::to_string(idOf(*p));
        EXPECT_EQ(count("SELECT Count(*) FROM PeakList WHERE PeakID = " + peak +
                        " AND PeakGroupID = " + std::to_string(idOf(*g)) +
                        " AND IsIncluded = 'Y' AND CrossSec IS NULL"),
                  1);
        auto peakNote = first<IAnnotation>(*p, &IPeak::get_Annotations);
        EXPECT_EQ(count("SELECT Count(*) FROM Annotations WHERE annotationtype = 1 AND "
                        "annotationid = " +
                        std::to_string(idOf(*peakNote)) + " AND Parent = " + peak +
                        " AND Tag IS NULL"),
                  1);
        auto c = first<IPeakFitConstraint>(*p, &IPeak::get_Constraints);
        EXPECT_EQ(count("SELECT Count(*) FROM PeakFitConstraints WHERE constraintid = " +
                        std::to_string(idOf(*c)) + " AND PeakID = " + peak +
                        " AND MasterPeakParam = 2 AND MasterPeakID IS NULL"),
                  1);
    }
    auto docNote = first<IAnnotation>(*doc, &IEDoc::get_Annotations);
    EXPECT_EQ(idOf(*docNote), 5) << "a document annotation keeps its ID";
}

TEST_F(OlderWriterTest, TheRowCarriesTheDocumentAndTheReplacementTexts) {
    auto doc = document(path());
    auto s = add(*doc, "S", Dirty::True, 100);
    com::ComPtr<IPropertyList> properties;
    com::check(s->get_Properties(properties.put()));
    com::check(properties->Add(com::Bstr("Color").get(), com::Variant("red")));
    com::check(properties->Add(com::Bstr("LineStyle").get(), com::Variant(LONG(3))));
    ASSERT_TRUE(LoadSaveDoc::SaveDocumentOld({doc.get(), ""}));
    EXPECT_EQ(count("SELECT Count(*) FROM DataSets WHERE [Project Name] = 'Proj' AND "
                    "[Experiment Name] = 'Exp' AND [Experiment Comment] = 'the comment' AND "
                    "ScriptCopyID = 77 AND DocID IS NULL AND History = 'None' AND "
                    "user = 'Unknown' AND Recipe = 'Not Entered' AND Color = 0 AND "
                    "LineStyle = 3 AND npts = 5"),
              1);
}

TEST_F(OlderWriterTest, TheStoredQueryMarksTheSpectrumsEarlierRowOnly) {
    const int32_t earlier = insert("DataSets", spectrumRow(), "ID");
    insert("DataSets", spectrumRow(), "ID"); // another spectrum of the experiment
    auto doc = document(path());
    add(*doc, "S", Dirty::True, earlier);
    ASSERT_TRUE(LoadSaveDoc::SaveDocumentOld({doc.get(), ""}));
    EXPECT_EQ(count("SELECT Count(*) FROM DataSets WHERE obsolete = True"), 1);
    EXPECT_EQ(count("SELECT Count(*) FROM DataSets WHERE obsolete = True AND ID = " +
                    std::to_string(earlier)),
              1);
}

TEST_F(OlderWriterTest, ANameWithQuotesTravelsAsAParameter) {
    const std::string name = "O'Brien\" OR 1=1 --";
    const int32_t earlier =
        insert("DataSets", with(spectrumRow(), {{"Project Name", com::Variant(name)}}), "ID");
    insert("DataSets", spectrumRow(), "ID");
    auto doc = document(path());
    com::check(doc->put_DocName(com::Bstr(name).get()));
    add(*doc, "S", Dirty::True, earlier);
    ASSERT_TRUE(LoadSaveDoc::SaveDocumentOld({doc.get(), ""}));
    EXPECT_EQ(count("SELECT Count(*) FROM DataSets WHERE obsolete = True AND ID = " +
                    std::to_string(earlier)),
              1);
    EXPECT_EQ(count("SELECT Count(*) FROM DataSets WHERE obsolete = True"), 1);
}

TEST_F(OlderWriterTest, ThePrefixInAnyCaseTakesTheRawQueryAndTables) {
    copyTable("Annotations", "RawAnnotations");
    copyTable("PeakFitConstraints", "RawPeakFitConstraints");
    const int32_t earlier = insert("RawDataSets", spectrumRow(), "ID");
    insert("DataSets", spectrumRow(), "ID"); // the same key in the reduced table
    auto doc = document(path());
    add(*doc, "S", Dirty::True, earlier);
    ASSERT_TRUE(LoadSaveDoc::SaveDocumentOld({doc.get(), "RAW"}));
    EXPECT_EQ(count("SELECT Count(*) FROM RawDataSets WHERE obsolete = True AND ID = " +
                    std::to_string(earlier)),
              1);
    EXPECT_EQ(count("SELECT Count(*) FROM DataSets WHERE obsolete = True"), 0);
    EXPECT_EQ(count("SELECT Count(*) FROM RawDataSets WHERE name = 'S'"), 1);
    EXPECT_EQ(count("SELECT Count(*) FROM RawPeakList"), 1);
    EXPECT_EQ(count("SELECT Count(*) FROM RawPeakFitConstraints"), 1);
    EXPECT_EQ(count("SELECT Count(*) FROM RawAnnotations"), 3);
    EXPECT_EQ(count("SELECT Count(*) FROM PeakList"), 0);
}

TEST_F(OlderWriterTest, AColumnTheTableLacksIsLeftOut) {
    // A table of an older database: it lacks the column and the index that now lists it.
    auto table = db->TableDefs()("DataSets");
    table->Indexes().Delete("SpectrumList");
    table->Fields().Delete("WW");
    auto doc = document(path());
    add(*doc, "S", Dirty::True, 100);
    ASSERT_TRUE(LoadSaveDoc::SaveDocumentOld({doc.get(), ""}));
    EXPECT_TRUE(texts().empty());
    EXPECT_EQ(count("SELECT Count(*) FROM DataSets WHERE name = 'S' AND npts = 5"), 1);
}

TEST_F(OlderWriterTest, WithoutTheStoredQueryTheSaveGoesOnAndMarksNothing) {
    const int32_t earlier = insert("DataSets", spectrumRow(), "ID");
    db->QueryDefs().Delete("qryRawMarkOld");
    auto doc = document(path());
    add(*doc, "S", Dirty::True, earlier);
    ASSERT_TRUE(LoadSaveDoc::SaveDocumentOld({doc.get(), ""}));
    EXPECT_EQ(count("SELECT Count(*) FROM DataSets WHERE obsolete = True"), 0);
    EXPECT_EQ(count("SELECT Count(*) FROM DataSets WHERE name = 'S'"), 1);
}

TEST_F(OlderWriterTest, ALockedSpectrumKeepsItsIdAndItsAnnotationsCarryIt) {
    auto doc = document(path());
    auto s = add(*doc, "S", Dirty::True, 100);
    com::check(s->put_Locked(VARIANT_TRUE));
    ASSERT_TRUE(LoadSaveDoc::SaveDocumentOld({doc.get(), ""}));
    EXPECT_EQ(idOf(*s), 100);
    EXPECT_EQ(count("SELECT Count(*) FROM Annotations WHERE annotationtype IN (0, 2) AND "
                    "Parent = 100"),
              2);
    EXPECT_EQ(count("SELECT Count(*) FROM CompositionGroups g INNER JOIN DataSets d ON "
                    "g.DatasetID = d.ID WHERE d.name = 'S'"),
              1);
}

TEST_F(OlderWriterTest, APeakIsIncludedOnlyWhenItSaysTrueAndItsRowWasWritten) {
    struct Case {
        const char* what;
        VARIANT_BOOL included;
        bool fitted; // with no envelope to pack
        const char* expected;
    };
    const Case cases[] = {
        {"True", VARIANT_TRUE, false, "Y"},
        {"False", VARIANT_FALSE, false, "N"},
        {"1, not True itself", VARIANT_BOOL(1), false, "N"},
        {"True, but the envelope does not pack", VARIANT_TRUE, true, "N"},
    };
    for (const auto& c : cases) {
        auto doc = document(path());
        auto s = add(*doc, "S", Dirty::True, 100);
        com::check(peakOf(*s)->put_IsIncluded(c.included));
        com::check(peakOf(*s)->put_IsFitted(c.fitted ? VARIANT_TRUE : VARIANT_FALSE));
        ASSERT_TRUE(LoadSaveDoc::SaveDocumentOld({doc.get(), ""})) << c.what;
        EXPECT_EQ(count("SELECT Count(*) FROM PeakList WHERE PeakID = " +
                        std::to_string(idOf(*peakOf(*s))) + " AND IsIncluded = '" + c.expected +
                        "'"),
                  1)
            << c.what;
    }
}

TEST_F(OlderWriterTest, EarlyStopsOpenNothing) {
    struct Case {
        const char* what;
        bool withDocument;
        std::string docPath;
        std::optional<std::string> chosen; // the dialog's answer
        std::vector<std::string> messages;
    };
    const std::string missing = (m_dir / "none.mdb").string();
    const Case cases[] = {
        {"no document", false, path(), std::nullopt, {}},
        {"no path, dialog cancelled",
         true,
         "",
         std::nullopt,
         {"No database was identified.  Action aborted."}},
        {"no path, dialog left at its pattern",
         true,
         "",
         "*.mdb",
         {"No database was identified.  Action aborted."}},
        {"a missing database",
         true,
         missing,
         std::nullopt,
         {"Unable to open the database '" + missing + "'.  Action aborted."}},
    };
    for (const auto& c : cases) {
        auto boxes = std::make_shared<ui::ScriptedMessageService>();
        ui::setService(boxes);
        if (c.chosen)
            boxes->pushFile(c.chosen);
        auto doc = document(c.docPath);
        add(*doc, "S", Dirty::True, 100);
        EXPECT_FALSE(LoadSaveDoc::SaveDocumentOld({c.withDocument ? doc.get() : nullptr, ""}))
            << c.what;
        std::vector<std::string> shown;
        for (const auto& q : boxes->questions())
            shown.push_back(q.text);
        EXPECT_EQ(shown, c.messages) << c.what;
        EXPECT_EQ(count("SELECT Count(*) FROM DataSets"), 0) << c.what;
    }
    ui::setService(m_boxes);
}

TEST_F(OlderWriterTest, ADocumentWithoutSpectraIsSavedAsNothing) {
    EXPECT_TRUE(LoadSaveDoc::SaveDocumentOld({document(path()).get(), ""}));
    EXPECT_TRUE(texts().empty());
    EXPECT_EQ(count("SELECT Count(*) FROM Annotations"), 0);
}

// A stop at a check leaves the database as it was, obsolete marks included, and the model
// objects with the keys and "isDirty" entries they had.
TEST_F(OlderWriterTest, AStopRollsTheSaveBack) {
    struct Case {
        const char* what;
        std::string prefix;
        std::function<void(dao::Database&, ISpectrumDataset&)> arrange;
        std::string message;
    };
    // What a case removes stays removed for the cases after it.
    const Case cases[] = {
        {"a group without background values", "",
         [](dao::Database&, ISpectrumDataset& s) {
             append(s, &ISpectrumDataset::get_CompositionGroups,
                    make<ICompositionGroup>("MirlReduce.CompositionGroup").get());
         },
         "Error saving Compsitions.  The error was '"},
        {"the raw tables have no annotations",
         "RAW",
         {},
         "Error saving Spectrum annotations.  The error was '"},
        {"no constraints table", "",
         [](dao::Database& d, ISpectrumDataset&) { d.TableDefs().Delete("PeakFitConstraints"); },
         "Error opening the Peaks Constraints table.  The error was '"},
        {"an annotations table without Tag", "",
         [](dao::Database& d, ISpectrumDataset&) {
             d.TableDefs()("Annotations")->Fields().Delete("Tag");
         },
         "Error saving Spectrum annotations.  The error was '"},
    };
    for (const auto& c : cases) {
        const std::string table = c.prefix + "DataSets";
        const int32_t earlier = insert(table, spectrumRow(), "ID");
        auto boxes = std::make_shared<ui::ScriptedMessageService>();
        ui::setService(boxes);
        auto doc = document(path());
        auto stored = add(*doc, "stored", Dirty::True, earlier);
        auto fresh = add(*doc, "fresh", Dirty::None, 7);
        if (c.arrange)
            c.arrange(*db, *fresh);

        EXPECT_FALSE(LoadSaveDoc::SaveDocumentOld({doc.get(), c.prefix})) << c.what;
        ASSERT_EQ(boxes->questions().size(), 1u) << c.what;
        EXPECT_TRUE(boxes->questions()[0].text.starts_with(c.message))
            << c.what << ": " << boxes->questions()[0].text;

        EXPECT_EQ(count("SELECT Count(*) FROM " + table), 1) << c.what;
        EXPECT_EQ(count("SELECT Count(*) FROM " + table + " WHERE obsolete = True"), 0) << c.what;
        EXPECT_EQ(count("SELECT Count(*) FROM CompositionGroups"), 0) << c.what;
        EXPECT_EQ(count("SELECT Count(*) FROM Annotations"), 0) << c.what;
        EXPECT_EQ(idOf(*stored), earlier) << c.what;
        EXPECT_EQ(idOf(*groupOf(*stored)), -1) << c.what;
        EXPECT_EQ(idOf(*peakOf(*stored)), -1) << c.what;
        EXPECT_EQ(idOf(*fresh), 7) << c.what;
        EXPECT_TRUE(storetest::property(*stored, "isDirty").toBool()) << c.what;
        EXPECT_EQ(storetest::property(*fresh, "isDirty").vt, VT_EMPTY) << c.what;
        db->Execute("DELETE FROM " + table);
    }
    ui::setService(m_boxes);
}

} // namespace
