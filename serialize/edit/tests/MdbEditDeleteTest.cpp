/*
 * Runs the deleting members of MdbEdit on a small database and checks which rows remain. The
 * fixture's constructor inserts the rows and keeps their IDs; a test then calls a member and
 * compares what is left, either by the IDs per table or by a snapshot of the tables taken before
 * the call. Two outcomes for spectra must be told apart: deleting a project leaves their rows
 * without a document and marked obsolete, while deleting an experiment or an analysis removes the
 * rows.
 */
#include "EditFixture.h"
#include "platform/com/Dispatch.h"
#include "platform/vb/Error.h"

namespace {

using edittest::EditFixture;
using Rows = std::vector<std::string>;

// Both texts are compared character by character with the error's description, so a change of
// wording here needs the same change in MdbEdit.
const char* const lastRawSpectrumText =
    "Deleting the last spectrum will delete the whole experiment and all of its analyses";
const char* const lastAnalysisSpectrumText =
    "Deleting the last spectrum will the delete the whole analysis";

// Two projects P and O that share the experiment name E; P also has F. Each experiment has raw
// spectra, an analysis with spectra and a saved experiment with an entry.
class MdbEditDeleteTest : public EditFixture {
protected:
    // Parents go in before their children, whose rows need the parent's ID. In all there are three
    // raw documents with four raw spectra, four analyses with five spectra, and three saved
    // experiments; the sizes expected below count down from these.
    MdbEditDeleteTest() {
        pe = raw("P", "E");
        peRaw = {rawSpectrum(pe, "P", "E"), rawSpectrum(pe, "P", "E")};
        peAnalysis = analysis(pe, "P", "E");
        peSpectra = {spectrum(peAnalysis, "P", "E"), spectrum(peAnalysis, "P", "E")};
        // An analysis with a single spectrum beside one with two, so a test can empty one analysis
        // while the raw document keeps the other.
        peSecondAnalysis = analysis(pe, "P", "E");
        peSecondSpectrum = spectrum(peSecondAnalysis, "P", "E");
        pf = raw("P", "F");
        pfRaw = rawSpectrum(pf, "P", "F");
        pfAnalysis = analysis(pf, "P", "F");
        pfSpectrum = spectrum(pfAnalysis, "P", "F");
        // Same experiment name as in P: a deletion that matched by experiment name alone would
        // take these rows too.
        oe = raw("O", "E");
        oeRaw = rawSpectrum(oe, "O", "E");
        oeAnalysis = analysis(oe, "O", "E");
        oeSpectrum = spectrum(oeAnalysis, "O", "E");
        savedPE = saved("P", "E");
        savedPF = saved("P", "F");
        savedOE = saved("O", "E");
    }

    Rows rawDocuments() const { return rows("SELECT DocID FROM RawtblDoc ORDER BY DocID"); }
    Rows analyses() const { return rows("SELECT DocID FROM tblDoc ORDER BY DocID"); }
    Rows rawSpectra() const {
        return rows("SELECT ID, DocID, obsolete FROM RawDataSets ORDER BY ID");
    }
    Rows spectra() const { return rows("SELECT ID, DocID, obsolete FROM DataSets ORDER BY ID"); }
    Rows savedExperiments() const { return rows("SELECT ID FROM tblSavedExperiment ORDER BY ID"); }
    // The entries are read by the saved experiment they link to, so they compare with the same IDs
    // as savedExperiments().
    Rows savedEntries() const {
        return rows("SELECT ExperimentLink FROM tblSavedExpList ORDER BY ExperimentLink");
    }
    static std::string s(LONG v) { return std::to_string(v); }
    // The text of a spectrum row still attached to its document, as ID, DocID and obsolete:
    // present(7, 3) is "7|3|0". A true obsolete reads -1.
    static std::string present(LONG id, LONG doc) { return s(id) + "|" + s(doc) + "|0"; }

    LONG pe, peAnalysis, peSecondAnalysis, peSecondSpectrum, pf, pfRaw, pfAnalysis, pfSpectrum;
    LONG oe, oeRaw, oeAnalysis, oeSpectrum, savedPE, savedPF, savedOE;
    std::vector<LONG> peRaw, peSpectra;
};

TEST_F(MdbEditDeleteTest, DeleteProjectDetachesItsSpectraAndDeletesItsDocuments) {
    deleteProject("P");
    EXPECT_EQ(rawDocuments(), Rows{s(oe)});
    EXPECT_EQ(analyses(), Rows{s(oeAnalysis)});
    // The raw spectra of both experiments of P keep their rows, with a Null DocID and obsolete
    // set; the one of O is untouched.
    EXPECT_EQ(rawSpectra(), (Rows{s(peRaw[0]) + "|null|-1", s(peRaw[1]) + "|null|-1",
                                  s(pfRaw) + "|null|-1", present(oeRaw, oe)}));
    EXPECT_EQ(spectra(), (Rows{s(peSpectra[0]) + "|null|-1", s(peSpectra[1]) + "|null|-1",
                               s(peSecondSpectrum) + "|null|-1", s(pfSpectrum) + "|null|-1",
                               present(oeSpectrum, oeAnalysis)}));
    EXPECT_EQ(savedExperiments(), Rows{s(savedOE)});
    EXPECT_EQ(savedEntries(), Rows{s(savedOE)});
}

TEST_F(MdbEditDeleteTest, DeleteProjectOfAnUnknownNameDeletesOnlyItsSavedExperiments) {
    // Taken before the saved experiment is added, so equality at the end shows that this row and
    // its entry went and that nothing else did.
    const auto before = everything();
    saved("Nobody", "E");
    deleteProject("Nobody");
    EXPECT_EQ(everything(), before);
}

// Here the spectra rows disappear altogether, unlike in a project's deletion. The saved experiment
// of O stays although it bears the same experiment name, so the project counts as well.
TEST_F(MdbEditDeleteTest, DeleteExperimentTakesItsAnalysesSpectraAndSavedExperiments) {
    deleteExperiment(pe);
    EXPECT_EQ(rawDocuments(), (Rows{s(pf), s(oe)}));
    EXPECT_EQ(analyses(), (Rows{s(pfAnalysis), s(oeAnalysis)}));
    EXPECT_EQ(rawSpectra(), (Rows{present(pfRaw, pf), present(oeRaw, oe)}));
    EXPECT_EQ(spectra(), (Rows{present(pfSpectrum, pfAnalysis), present(oeSpectrum, oeAnalysis)}));
    EXPECT_EQ(savedExperiments(), (Rows{s(savedPF), s(savedOE)}));
    EXPECT_EQ(savedEntries(), (Rows{s(savedPF), s(savedOE)}));

    const auto before = everything();
    deleteExperiment(pe); // no longer there
    EXPECT_EQ(everything(), before);
}

TEST_F(MdbEditDeleteTest, DeleteAnalysisTakesItsSpectraOnly) {
    EXPECT_TRUE(deleteAnalysis(peAnalysis));
    EXPECT_EQ(analyses(), (Rows{s(peSecondAnalysis), s(pfAnalysis), s(oeAnalysis)}));
    EXPECT_EQ(spectra(), (Rows{present(peSecondSpectrum, peSecondAnalysis),
                               present(pfSpectrum, pfAnalysis), present(oeSpectrum, oeAnalysis)}));
    EXPECT_EQ(rawDocuments(), (Rows{s(pe), s(pf), s(oe)}));
    // Two of P's E, one of F and one of O: the raw side is left alone.
    EXPECT_EQ(rawSpectra().size(), 4u);

    const auto before = everything();
    // Deleting an analysis that is already gone also answers True and changes nothing.
    EXPECT_TRUE(deleteAnalysis(peAnalysis));
    EXPECT_EQ(everything(), before);
}

// Deleting the last spectrum of a document asks first: the error of the confirmation, with the
// interface-defined code, no source and the text for the kind of document, changes nothing.
TEST_F(MdbEditDeleteTest, TheLastSpectrumAsksForConfirmation) {
    struct Case {
        bool inRaw;
        LONG id;
        const char* text;
    };
    // Each is the sole spectrum of its document, one raw and one of an analysis.
    const std::vector<Case> cases = {{true, pfRaw, lastRawSpectrumText},
                                     {false, pfSpectrum, lastAnalysisSpectrumText}};
    // The request is made twice, through the early-bound interface and through IDispatch, since a
    // late-bound caller must get the same number, text and empty source.
    const auto disp = m_edit.query<IDispatch>();
    const auto before = everything();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tryDeleteSpectrum(c.inRaw, c.id, false), HRESULT(0x800401F4));
        // Fetched straight after the failing call, because COM keeps one error object per thread
        // and a later call may replace it.
        const auto info = com::takeErrorInfo();
        EXPECT_EQ(info.description, c.text);
        EXPECT_EQ(info.source, "");
        try {
            com::callMethod(disp.get(), "DeleteSpectrum",
                            {{com::Variant(c.inRaw), com::Variant(c.id), com::Variant(false)}});
            ADD_FAILURE() << "no confirmation asked";
        } catch (const com::Error& e) {
            // The HRESULT 0x800401F4 read as a signed 32-bit number.
            EXPECT_EQ(e.number(), -2147221004);
            EXPECT_STREQ(e.what(), c.text);
            EXPECT_EQ(e.source(), "");
        }
        EXPECT_EQ(everything(), before);
    }
}

// The raw document of F goes with its analysis and that analysis's spectrum, leaving four of five
// spectra and three of four raw ones. Its saved experiment remains, which differs from
// DeleteExperiment.
TEST_F(MdbEditDeleteTest, ForcedDeletionOfTheLastRawSpectrumTakesTheExperiment) {
    deleteSpectrum(true, pfRaw, true);
    EXPECT_EQ(rawDocuments(), (Rows{s(pe), s(oe)}));
    EXPECT_EQ(analyses(), (Rows{s(peAnalysis), s(peSecondAnalysis), s(oeAnalysis)}));
    EXPECT_EQ(spectra().size(), 4u);
    EXPECT_EQ(rawSpectra().size(), 3u);
    EXPECT_EQ(savedExperiments(), (Rows{s(savedPE), s(savedPF), s(savedOE)}));
}

TEST_F(MdbEditDeleteTest, ForcedDeletionOfTheLastAnalysisSpectrumTakesTheAnalysis) {
    // The second analysis loses its one spectrum and goes with it; the raw document stays with its
    // first analysis.
    deleteSpectrum(false, peSecondSpectrum, true);
    EXPECT_EQ(analyses(), (Rows{s(peAnalysis), s(pfAnalysis), s(oeAnalysis)}));
    EXPECT_EQ(rawDocuments(), (Rows{s(pe), s(pf), s(oe)}));
    EXPECT_EQ(spectra().size(), 4u);
}

TEST_F(MdbEditDeleteTest, OneOfSeveralSpectraGoesAloneWithOrWithoutForce) {
    struct Case {
        bool inRaw;
        LONG id;
        bool force;
        const char* table;
    };
    // Both spectra have a sibling in their document, so no confirmation is due and force makes no
    // difference.
    const std::vector<Case> cases = {{true, peRaw[0], false, "RawDataSets"},
                                     {false, peSpectra[1], true, "DataSets"}};
    for (const auto& c : cases) {
        // Read anew for each case, since the second case starts from what the first one left.
        auto expected = everything();
        // The closing bar ends the ID, so that ID 1 does not also match 10; the table name in
        // front keeps the equal ID of the other table.
        const std::string row = std::string(c.table) + ":" + s(c.id) + "|";
        std::erase_if(expected, [&](const std::string& r) { return r.starts_with(row); });
        deleteSpectrum(c.inRaw, c.id, c.force);
        EXPECT_EQ(everything(), expected) << c.table;
    }
}

TEST_F(MdbEditDeleteTest, MissingAndDetachedSpectra) {
    const auto before = everything();
    // An ID without a row is no error, whether forced or not.
    deleteSpectrum(true, 9999, false);
    deleteSpectrum(false, 9999, true);
    EXPECT_EQ(everything(), before);

    // The helper takes a number for DocID, so the Null has to be set by a statement afterwards.
    const LONG detached = rawSpectrum(0, "P", "E");
    m_db->Execute("UPDATE RawDataSets SET DocID = Null WHERE ID = " + s(detached));
    const auto withDetached = everything();
    // Even a forced deletion fails on a spectrum without a document, and the row stays.
    EXPECT_EQ(errorOf([&] { deleteSpectrum(true, detached, true); }), vb::errInvalidUseOfNull);
    EXPECT_EQ(everything(), withDetached);
}

} // namespace
