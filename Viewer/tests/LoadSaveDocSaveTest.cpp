// The document writer on a project database made from the template, read back by the row
// readers.
#include "Viewer/store/LoadSaveDoc.h"
#include "Viewer/tests/ProjectDatabaseFixture.h"
#include "platform/ui/ScriptedMessageService.h"

namespace {

using storetest::longArray;
using storetest::text;

template <typename I> com::ComPtr<I> makeDocument(const char* progId) {
    return com::createInstance<I>(std::string(progId));
}

class DocumentWriterTest : public storetest::WriterTest {
protected:
    // A document of the project "Proj" and experiment "Exp" with the given number of spectra,
    // each with one group of two peaks; the first peak has an annotation and a constraint.
    com::ComPtr<IEDoc> document(int spectra, const std::string& path) {
        auto doc = newDocument();
        com::check(doc->put_DocName(com::Bstr("Proj").get()));
        com::check(doc->put_DocPath(com::Bstr(path).get()));
        com::ComPtr<IPropertyList> properties;
        com::check(doc->get_Properties(properties.put()));
        com::check(properties->Add(com::Bstr("Experiment").get(), com::Variant("Exp")));
        com::ComPtr<IDatasetCollection> datasets;
        com::check(doc->get_Datasets(datasets.put()));
        for (int i = 0; i < spectra; ++i)
            com::check(datasets->Add(spectrum(i).get()));
        return doc;
    }

    com::ComPtr<ISpectrumDataset> spectrum(int i) {
        auto s = makeDocument<ISpectrumDataset>("MirlReduce.SpectrumDataset");
        com::check(s->put_Data(longArray({1, 2, 3, 4, 5})));
        com::check(s->put_ID(100 + i)); // not written: the rows get their own keys
        com::check(s->put_Name(com::Bstr("S" + std::to_string(i)).get()));
        com::check(s->put_DBe(0.5));
        com::check(s->put_LowBe(280.0));
        com::ComPtr<IAnnotationCollection> notes;
        com::check(s->get_Annotations(notes.put()));
        com::check(notes->Add(annotation().get()));
        auto g = makeDocument<ICompositionGroup>("MirlReduce.CompositionGroup");
        com::check(g->put_BackgroundYValues(longArray({1, 2, 3})));
        com::check(g->put_LowBEIndex(3));
        com::check(g->put_MidBEIndex(2));
        com::check(g->put_HighBEIndex(1));
        com::ComPtr<IPeakList> peaks;
        com::check(g->get_Peaks(peaks.put()));
        for (int p = 0; p < 2; ++p)
            com::check(peaks->Add(peak(p == 0).get()));
        com::ComPtr<ICompositionGroupCollection> groups;
        com::check(s->get_CompositionGroups(groups.put()));
        com::check(groups->Add(g.get()));
        return s;
    }

    static com::ComPtr<IAnnotation> annotation() {
        auto a = makeDocument<IAnnotation>("MirlReduce.Annotation");
        com::check(a->put_Caption(com::Bstr("note").get()));
        com::check(a->put_FontName(com::Bstr("Arial").get()));
        com::check(a->put_FontSize(14));
        return a;
    }

    static com::ComPtr<IPeak> peak(bool annotated) {
        auto p = makeDocument<IPeak>("MirlReduce.Peak");
        com::check(p->put_DisplayName(com::Bstr("C-C").get()));
        com::check(p->put_IsIncluded(annotated ? VARIANT_TRUE : VARIANT_FALSE));
        com::check(p->put_SensitivityFactor(1.5));
        if (annotated) {
            com::ComPtr<IAnnotationCollection> notes;
            com::check(p->get_Annotations(notes.put()));
            com::check(notes->Add(annotation().get()));
            auto c = makeDocument<IPeakFitConstraint>("MirlReduce.PeakFitConstraint");
            com::check(c->put_ConstValue(2.5));
            com::ComPtr<IPeakFitConstraintCollection> constraints;
            com::check(p->get_Constraints(constraints.put()));
            com::check(constraints->Add(c.get()));
        }
        return p;
    }
};

TEST_F(DocumentWriterTest, TwoSpectraAreLinkedByTheirNewKeys) {
    auto doc = document(2, path());
    LoadSaveDoc::SaveDocument({doc.get(), ""});
    EXPECT_TRUE(texts().empty()) << (texts().empty() ? "" : texts()[0]);
    EXPECT_EQ(count("SELECT Count(*) FROM DataSets"), 2);
    EXPECT_EQ(count("SELECT Count(*) FROM CompositionGroups g WHERE g.DatasetID IN "
                    "(SELECT ID FROM DataSets)"),
              2);
    EXPECT_EQ(count("SELECT Count(*) FROM PeakList p WHERE p.PeakGroupID IN "
                    "(SELECT CompositionGroupID FROM CompositionGroups)"),
              4);
    EXPECT_EQ(count("SELECT Count(*) FROM Annotations a WHERE a.annotationtype = 0 AND "
                    "a.Parent IN (SELECT ID FROM DataSets)"),
              2);
    EXPECT_EQ(count("SELECT Count(*) FROM Annotations a WHERE a.annotationtype = 1 AND "
                    "a.Parent IN (SELECT PeakID FROM PeakList)"),
              2);
    EXPECT_EQ(count("SELECT Count(*) FROM PeakFitConstraints c WHERE c.PeakID IN "
                    "(SELECT PeakID FROM PeakList)"),
              2);
    EXPECT_EQ(count("SELECT Count(*) FROM PeakList WHERE IsIncluded = 'Y'"), 2);
    EXPECT_EQ(count("SELECT Count(*) FROM Annotations WHERE Pitch = 14 AND FontSize = 14"), 4);
    EXPECT_EQ(count("SELECT Count(*) FROM DataSets WHERE History = 'None' AND user = 'Unknown' "
                    "AND Recipe = 'Not Entered' AND Tag = 'Not Entered' AND Color = 0"),
              2);
    EXPECT_EQ(count("SELECT Count(*) FROM CompositionGroups WHERE CompositeArray IS NULL"), 2);

    com::ComPtr<IDatasetCollection> datasets;
    com::check(doc->get_Datasets(datasets.put()));
    com::ComPtr<ISpectrumDataset> s;
    com::check(datasets->get_Item(com::Variant(LONG(1)), s.put()));
    EXPECT_EQ(storetest::property(*s, "isDirty").vt, VT_BOOL);
    EXPECT_FALSE(storetest::property(*s, "isDirty").boolVal);
}

TEST_F(DocumentWriterTest, WhatIsWrittenReadsBack) {
    auto doc = document(1, path());
    LoadSaveDoc::SaveDocument({doc.get(), ""});
    ASSERT_TRUE(texts().empty());
    auto readBack = newDocument();
    com::ComPtr<ISpectrumDataset> s;
    ASSERT_TRUE(LoadSaveDoc::ReadDatasetRow(*rows("SELECT * FROM DataSets"), s, readBack.get()));
    com::Bstr name;
    com::check(s->get_Name(&name));
    EXPECT_EQ(text(name.get()), "S0");
    com::check(s->get_ProjectName(&name));
    EXPECT_EQ(text(name.get()), "Proj");
    com::check(s->get_ExperimentName(&name));
    EXPECT_EQ(text(name.get()), "Exp");
    LONG n = 0;
    com::check(s->get_Npts(&n));
    EXPECT_EQ(n, 5);
    com::ComPtr<ICompositionGroup> g;
    ASSERT_TRUE(LoadSaveDoc::ReadCompositionGroupRow(*rows("SELECT * FROM CompositionGroups"), g));
    com::ComPtr<IPeak> p;
    ASSERT_TRUE(LoadSaveDoc::ReadPeakRow(*rows("SELECT * FROM PeakList"), p, g.get()));
    double cross = storetest::property(*p, "CrossSec").toDouble();
    EXPECT_EQ(cross, 1.5);
    com::ComPtr<IPeakFitConstraint> c;
    ASSERT_TRUE(LoadSaveDoc::ReadConstraintRow(*rows("SELECT * FROM PeakFitConstraints"), c));
    double value = 0;
    com::check(c->get_ConstValue(&value));
    EXPECT_EQ(value, 2.5);
    com::ComPtr<IAnnotation> a;
    ASSERT_TRUE(LoadSaveDoc::ReadAnnotationRow(*rows("SELECT * FROM Annotations"), a));
    com::check(a->get_Caption(&name));
    EXPECT_EQ(text(name.get()), "note");
}

TEST_F(DocumentWriterTest, ASecondSaveMarksTheFirstObsoleteOnly) {
    insert("DataSets", with(spectrumRow(), {{"Experiment Name", com::Variant("Other")}}), "ID");
    LoadSaveDoc::SaveDocument({document(1, path()).get(), ""});
    LoadSaveDoc::SaveDocument({document(1, path()).get(), ""});
    EXPECT_EQ(count("SELECT Count(*) FROM DataSets WHERE obsolete = True"), 1);
    EXPECT_EQ(count("SELECT Count(*) FROM DataSets WHERE obsolete = False"), 2);
    EXPECT_EQ(count("SELECT Count(*) FROM DataSets WHERE obsolete = True AND "
                    "[Experiment Name] = 'Other'"),
              0);
}

TEST_F(DocumentWriterTest, ANameWithAQuoteTravelsAsAParameter) {
    auto doc = document(1, path());
    com::check(doc->put_DocName(com::Bstr("O'Brien\" OR 1=1 --").get()));
    LoadSaveDoc::SaveDocument({doc.get(), ""});
    LoadSaveDoc::SaveDocument({doc.get(), ""});
    EXPECT_TRUE(texts().empty());
    EXPECT_EQ(count("SELECT Count(*) FROM DataSets WHERE obsolete = True"), 1);
}

TEST_F(DocumentWriterTest, EarlyChecksStopWithTheirMessage) {
    struct Case {
        const char* what;
        bool withDocument;
        int spectra;
        std::string docPath;
        std::string prefix;
        std::string message;
    };
    const Case cases[] = {
        {"no document", false, 1, path(), "", "There is no document to save.  Action aborted."},
        {"no path, dialog cancelled", true, 1, "", "",
         "No database was identified.  Action aborted."},
        {"a missing database", true, 1, (m_dir / "none.mdb").string(), "",
         "Unable to open the database '" + (m_dir / "none.mdb").string() + "'.  Action aborted."},
        {"no spectra", true, 0, path(), "", "No datasets exist for this save.  Action aborted."},
    };
    for (const auto& c : cases) {
        auto fresh = std::make_shared<ui::ScriptedMessageService>();
        ui::setService(fresh);
        auto doc = document(c.spectra, c.docPath);
        LoadSaveDoc::SaveDocument({c.withDocument ? doc.get() : nullptr, c.prefix});
        ASSERT_EQ(fresh->questions().size(), 1u) << c.what;
        EXPECT_EQ(fresh->questions()[0].text, c.message) << c.what;
        EXPECT_EQ(count("SELECT Count(*) FROM DataSets"), 0) << c.what;
    }
    ui::setService(m_boxes);
}

TEST_F(DocumentWriterTest, AMissingTableStopsAndLeavesNothingHalfWritten) {
    db->TableDefs().Delete("PeakFitConstraints");
    LoadSaveDoc::SaveDocument({document(2, path()).get(), ""});
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_TRUE(
        texts()[0].starts_with("Error opening the Peaks Constraints table.  The error was '"))
        << texts()[0];
    EXPECT_EQ(count("SELECT Count(*) FROM DataSets"), 0);
    EXPECT_EQ(count("SELECT Count(*) FROM PeakList"), 0);
}

TEST_F(DocumentWriterTest, ThePrefixNamesTheRawTables) {
    LoadSaveDoc::SaveDocument({document(1, path()).get(), "Raw"});
    ASSERT_EQ(texts().size(), 1u) << "the raw tables have no annotations";
    EXPECT_EQ(count("SELECT Count(*) FROM DataSets"), 0);
    EXPECT_EQ(count("SELECT Count(*) FROM RawDataSets"), 0) << "rolled back";
}

} // namespace
