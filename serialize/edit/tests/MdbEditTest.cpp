/*
 * Drives the MdbEdit COM object against copies of a template database and reads the tables back to
 * see which rows a call changed. A test builds rows with the fixture's helpers, calls a member
 * through m_edit and queries the result through m_db, its own handle on the database. Project and
 * experiment names are stored again in raw documents, spectra, analyses and saved experiments, so
 * much of the checking is that these copies change together while neighbouring rows stay. Where
 * nothing may change, a snapshot from everything() is taken first and compared afterwards.
 * Failures arrive as com::Error, so a call outside errorOf or a try block must succeed.
 */
#include "EditFixture.h"
#include "platform/com/Dispatch.h"
#include "platform/vb/Error.h"

namespace {

using edittest::EditFixture;
using edittest::text;

// Adds wrappers for members that take their arguments by address or hand back a flag, so that the
// tests can pass plain values.
class MdbEditTest : public EditFixture {
protected:
    // False means that no analysis has the ID, which is not an error. A refused name arrives as an
    // exception from com::check instead, so the two outcomes stay distinct.
    bool renameAnalysis(LONG docId, const std::string& name) {
        VARIANT_BOOL result = VARIANT_FALSE;
        com::check(m_edit->RenameAnalysis(com::Variant(docId), com::Bstr(name).get(), &result));
        return result != VARIANT_FALSE;
    }
    using Modify = HRESULT (_MdbEdit::*)(LONG, BSTR*, BSTR*, DATE*, VARIANT_BOOL*);
    // The member pointer lets one wrapper serve ModifyRawMRSData, ModifyAnalysisData and
    // ModifyAnalysesOfDocument, which share a signature. It expects a true result from each call,
    // even for an ID without a document, so it can't be used where false is the right answer.
    void modify(Modify member, LONG docId, const std::string& description, const std::string& op,
                DATE date) {
        com::Bstr d(description), o(op);
        // The members take the address of a BSTR, so the pointers need variables of their own. The
        // strings still belong to d and o, which have to outlive the call.
        BSTR pd = d.get(), po = o.get();
        VARIANT_BOOL result = VARIANT_FALSE;
        com::check((m_edit.get()->*member)(docId, &pd, &po, &date, &result));
        EXPECT_EQ(result, VARIANT_TRUE);
    }
    // The flag inRaw picks the table: RawDataSets when true, DataSets when false. The member
    // returns no result, so an ID missing from that table goes unreported and shows only as
    // unchanged rows.
    void modifySpectrum(bool inRaw, LONG id, const std::string& name, const std::string& region,
                        const std::string& comment, const std::string& op) {
        VARIANT_BOOL raw = toVariantBool(inRaw);
        com::Bstr n(name), r(region), c(comment), o(op);
        BSTR pn = n.get(), pr = r.get(), pc = c.get(), po = o.get();
        com::check(m_edit->ModifySpectrumInfo(&raw, &id, &pn, &pr, &pc, &po));
    }
    // A DATE counts days from 30 December 1899 with the time as the fraction, so .5 is noon. The
    // fraction matters to the expected texts: this value reads back with its time, while a whole
    // number such as 40000.0 reads back as the date alone.
    static constexpr DATE aDate = 45000.5; // 3/15/2023 12:00:00 PM
};

TEST_F(MdbEditTest, WithoutAPathOnlyDbnameAnswersAndTheOtherMembersFail) {
    // Replaces the fixture's object with a fresh one that has not been given a path.
    m_edit = com::ComObject<MdbEdit>::create().get();
    EXPECT_EQ(dbname(), "");
    // The calls are stored as functions so that errorOf can run them one at a time and catch the
    // error of each.
    const std::vector<std::pair<const char*, std::function<void()>>> members = {
        {"RenameProject", [&] { renameProject("P", "Q"); }},
        {"DeleteProject", [&] { deleteProject("P"); }},
        {"DeleteExperiment", [&] { deleteExperiment(1); }},
        {"renameExperiment", [&] { renameExperiment(1, "E"); }},
        {"renameProjectNameofExperiment", [&] { moveExperiment(1, "P"); }},
        {"RenameAnalysis", [&] { renameAnalysis(1, "A"); }},
        {"ModifyRawMRSData", [&] { modify(&_MdbEdit::ModifyRawMRSData, 1, "d", "o", aDate); }},
        {"DeleteAnalysis", [&] { deleteAnalysis(1); }},
        {"DeleteSpectrum", [&] { deleteSpectrum(true, 1, true); }},
        {"ModifySpectrumInfo", [&] { modifySpectrum(true, 1, "n", "r", "c", "o"); }},
    };
    for (const auto& [name, call] : members)
        EXPECT_EQ(errorOf(call), vb::errObjectNotSet) << name;
}

// A document inserted without any names is deleted by deleteProject("Unknown Project"), which
// makes it a marker for the database in use. The first delete runs on Other.mdb and leaves the
// marker; the second, after switching back, removes it. The queries go through m_db, which stays
// on the first database throughout.
TEST_F(MdbEditTest, InitializeSwitchesToTheOtherDatabase) {
    EXPECT_EQ(dbname(), m_path);
    const std::string other = copyTemplate("Other.mdb");
    insert("RawtblDoc", "DocID", {}); // in the first database
    initialize(other);
    EXPECT_EQ(dbname(), other);
    deleteProject("Unknown Project");
    EXPECT_EQ(rows("SELECT DocID FROM RawtblDoc").size(), 1u) << "the first database is left";
    initialize(m_path);
    deleteProject("Unknown Project");
    EXPECT_TRUE(rows("SELECT DocID FROM RawtblDoc").empty());
}

TEST_F(MdbEditTest, AMissingDatabaseFileIsTheEnginesError) {
    // Initialize accepts a path to a file that does not exist. The database is opened when a
    // member needs it, so the error comes from the rename, with the engine's own number.
    initialize((m_dir / "missing.mdb").string());
    EXPECT_EQ(errorOf([&] { renameProject("P", "Q"); }), dao::errFileNotFound);
}

// The outcome is the same as for an object without a path: the same error number and an empty
// dbname.
TEST_F(MdbEditTest, WithoutAWorkspaceNoDatabaseOpens) {
    registerViewer("libMirlViewer.so"); // a bare file name: no workgroup file is found
    EXPECT_EQ(errorOf([&] { renameProject("P", "Q"); }), vb::errObjectNotSet);
    EXPECT_EQ(dbname(), "");
}

TEST_F(MdbEditTest, RenameProjectChangesEveryCopyOfTheName) {
    const LONG doc = raw("P", "E");
    const LONG rawSp = rawSpectrum(doc, "P", "E");
    const LONG detached = rawSpectrum(0, "P", "E");
    // Cuts the spectrum off from its document while it still carries the project name P.
    m_db->Execute("UPDATE RawDataSets SET DocID = Null WHERE ID = " + std::to_string(detached));
    const LONG an = analysis(doc, "P", "E");
    const LONG sp = spectrum(an, "P", "E");
    saved("P", "E");
    const LONG other = raw("O", "E");
    rawSpectrum(other, "O", "E");
    saved("O", "E");

    renameProject("P", "New");
    EXPECT_EQ(
        rows("SELECT DocID, Project FROM RawtblDoc ORDER BY DocID"),
        (std::vector<std::string>{std::to_string(doc) + "|New", std::to_string(other) + "|O"}));
    // IDs rise by one with each insert: rawSp, then detached, then the spectrum of the other
    // project at rawSp + 2. The detached row keeps P although its text matches, because raw
    // spectra are found through their document's ID and not by project name.
    EXPECT_EQ(
        rows("SELECT ID, [Project Name] FROM RawDataSets ORDER BY ID"),
        (std::vector<std::string>{std::to_string(rawSp) + "|New", std::to_string(detached) + "|P",
                                  std::to_string(rawSp + 2) + "|O"}));
    EXPECT_EQ(value("SELECT Project FROM tblDoc WHERE DocID = " + std::to_string(an)), "New");
    EXPECT_EQ(value("SELECT [Project Name] FROM DataSets WHERE ID = " + std::to_string(sp)), "New");
    // Saved experiments are created from names alone, without a document ID, so the rename has to
    // find them by the project name.
    EXPECT_EQ(rows("SELECT [CProject Name] FROM tblSavedExperiment ORDER BY ID"),
              (std::vector<std::string>{"New", "O"}));
}

// Merging is allowed here because the experiment names E1 and E2 differ. With a shared experiment
// name the same call is refused, as RenamesOntoAnExistingPairAreRefused shows.
TEST_F(MdbEditTest, RenameProjectOntoAnotherProjectMergesThem) {
    raw("P", "E1");
    raw("Q", "E2");
    renameProject("P", "Q");
    EXPECT_EQ(rows("SELECT Project, Experiment FROM RawtblDoc ORDER BY DocID"),
              (std::vector<std::string>{"Q|E1", "Q|E2"}));
    // Names compare without regard to letter case, so Q and q are one project. The clash check
    // must not count the project's documents against themselves, yet the new spelling still has to
    // be written.
    renameProject("Q", "q"); // onto itself, in other letter case
    EXPECT_EQ(rows("SELECT Project FROM RawtblDoc ORDER BY DocID"),
              (std::vector<std::string>{"q", "q"}));
}

// A rename that would give two raw documents the same project and experiment is refused with its
// own error, naming the pair, and changes nothing.
TEST_F(MdbEditTest, RenamesOntoAnExistingPairAreRefused) {
    // The starting pairs are P|E, P|F and Q|E, so each case below would end in a second P|E by a
    // different route.
    const LONG first = raw("P", "E");
    const LONG second = raw("P", "F");
    const LONG third = raw("Q", "E");
    rawSpectrum(first, "P", "E");
    saved("P", "E");
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    // In the first case F becomes "e", which equals E apart from letter case, and the message
    // repeats the name as the caller wrote it. In the other two the clashing name is the stored E
    // of the document being moved.
    const std::vector<Case> cases = {
        {"experiment renamed onto a sibling", [&] { renameExperiment(second, "e"); },
         "The project \"P\" already has an experiment named \"e\"."},
        {"experiment moved onto a project that has its name", [&] { moveExperiment(third, "P"); },
         "The project \"P\" already has an experiment named \"E\"."},
        {"project renamed onto one with a shared experiment", [&] { renameProject("Q", "P"); },
         "The project \"P\" already has an experiment named \"E\"."},
    };
    const auto before = everything();
    for (const auto& c : cases) {
        try {
            c.call();
            // Reached only when the call returns without throwing; the loop then goes on to the
            // snapshot check and the next case.
            ADD_FAILURE() << c.name << ": not refused";
        } catch (const com::Error& e) {
            EXPECT_EQ(e.number(), MdbEdit::errDuplicateExperiment) << c.name;
            EXPECT_EQ(e.source(), "MdbEdit") << c.name;
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
        EXPECT_EQ(everything(), before) << c.name;
    }
    // Renaming a document onto its own names, in other letter case, is no clash.
    renameExperiment(first, "e");
    // The document already reads P|e at this point, so both calls compare it with itself. A clash
    // check that did not leave out the document's own row would refuse them.
    moveExperiment(first, "p");
    EXPECT_EQ(
        value("SELECT Project, Experiment FROM RawtblDoc WHERE DocID = " + std::to_string(first)),
        "p|e");
}

// Both projects have an experiment E. Saved experiments carry no document ID, so they must be
// matched on project and experiment together; matching on the experiment name alone would also
// turn Q|E into Q|E2. The document's spectra and analyses follow its ID.
TEST_F(MdbEditTest, RenameExperimentRenamesTheSavedExperimentsOfThePairOnly) {
    const LONG doc = raw("P", "E");
    const LONG rawSp = rawSpectrum(doc, "P", "E");
    const LONG an = analysis(doc, "P", "E");
    const LONG sp = spectrum(an, "P", "E");
    saved("P", "E");
    saved("Q", "E");
    const LONG other = raw("Q", "E");
    const LONG otherSp = rawSpectrum(other, "Q", "E");

    renameExperiment(doc, "E2");
    EXPECT_EQ(rows("SELECT [CProject Name], [CExperiment Name] FROM tblSavedExperiment ORDER BY "
                   "ID"),
              (std::vector<std::string>{"P|E2", "Q|E"}));
    EXPECT_EQ(rows("SELECT Experiment FROM RawtblDoc ORDER BY DocID"),
              (std::vector<std::string>{"E2", "E"}));
    EXPECT_EQ(
        value("SELECT [Experiment Name] FROM RawDataSets WHERE ID = " + std::to_string(rawSp)),
        "E2");
    EXPECT_EQ(
        value("SELECT [Experiment Name] FROM RawDataSets WHERE ID = " + std::to_string(otherSp)),
        "E");
    EXPECT_EQ(value("SELECT Experiment FROM tblDoc WHERE DocID = " + std::to_string(an)), "E2");
    EXPECT_EQ(value("SELECT [Experiment Name] FROM DataSets WHERE ID = " + std::to_string(sp)),
              "E2");
}

// A project exists through the rows that name it, so moving an experiment to New needs no project
// to be created beforehand. The sibling F and its saved experiment stay in P, which shows that the
// move works on one document and not on the whole project.
TEST_F(MdbEditTest, MovingAnExperimentToANewProjectMakesItAppear) {
    const LONG doc = raw("P", "E");
    raw("P", "F");
    const LONG rawSp = rawSpectrum(doc, "P", "E");
    const LONG an = analysis(doc, "P", "E");
    const LONG sp = spectrum(an, "P", "E");
    saved("P", "E");
    saved("P", "F");

    moveExperiment(doc, "New");
    EXPECT_EQ(rows("SELECT Project, Experiment FROM RawtblDoc ORDER BY DocID"),
              (std::vector<std::string>{"New|E", "P|F"}));
    EXPECT_EQ(value("SELECT [Project Name] FROM RawDataSets WHERE ID = " + std::to_string(rawSp)),
              "New");
    EXPECT_EQ(value("SELECT Project FROM tblDoc WHERE DocID = " + std::to_string(an)), "New");
    EXPECT_EQ(value("SELECT [Project Name] FROM DataSets WHERE ID = " + std::to_string(sp)), "New");
    EXPECT_EQ(rows("SELECT [CProject Name], [CExperiment Name] FROM tblSavedExperiment ORDER BY "
                   "ID"),
              (std::vector<std::string>{"New|E", "P|F"}));
}

TEST_F(MdbEditTest, RenamesOfMissingItemsChangeNothing) {
    raw("P", "E");
    const auto before = everything();
    // 999 lies beyond the IDs in use. The calls stand outside errorOf, so a missing item must pass
    // without an error as well as without a change.
    renameExperiment(999, "X");
    moveExperiment(999, "X");
    renameProject("Nobody", "X");
    EXPECT_EQ(everything(), before);
}

// Names, descriptions and operators reach the tables character for character.
TEST_F(MdbEditTest, QuotesAndBracketsAreStoredAsTheyAre) {
    // The samples hold characters with a meaning in the engine's SQL: both quote marks, the
    // brackets around identifiers, a statement separator and the Like wildcards. The longest has
    // 27 characters, so with the added letter it stays below the 50 at which analysis names are
    // cut.
    for (const std::string name :
         {"O'Brien", "say \"hi\"", "[x]", "a]b[c", "'; DROP TABLE RawtblDoc; --", "*?#"}) {
        SCOPED_TRACE(name);
        const LONG doc = raw("P", "E");
        const LONG rawSp = rawSpectrum(doc, "P", "E");
        const LONG an = analysis(doc, "P", "E");
        const LONG sp = spectrum(an, "P", "E");
        renameProject("P", name);
        // The suffixes differ from field to field, so a value written to the wrong column shows up
        // in the comparisons below.
        renameExperiment(doc, name + "e");
        modify(&_MdbEdit::ModifyRawMRSData, doc, name + "d", name + "o", aDate);
        modify(&_MdbEdit::ModifyAnalysisData, an, name + "ad", name + "ao", aDate);
        EXPECT_TRUE(renameAnalysis(an, name + "n"));
        // Runs after ModifyAnalysisData, which has already set this spectrum's user to the name
        // with "ao". The later value, ending in "u", is the one expected below.
        modifySpectrum(false, sp, name + "s", name + "r", name + "c", name + "u");
        EXPECT_EQ(value("SELECT Project, Experiment, DocDesc FROM RawtblDoc WHERE DocID = " +
                        std::to_string(doc)),
                  name + "|" + name + "e|" + name + "d");
        EXPECT_EQ(value("SELECT [Project Name], [Experiment Comment], [user] FROM RawDataSets "
                        "WHERE ID = " +
                        std::to_string(rawSp)),
                  name + "|" + name + "d|" + name + "o");
        EXPECT_EQ(value("SELECT DocName, DocDesc FROM tblDoc WHERE DocID = " + std::to_string(an)),
                  name + "n|" + name + "ad");
        EXPECT_EQ(value("SELECT name, Region, comment, [user] FROM DataSets WHERE ID = " +
                        std::to_string(sp)),
                  name + "s|" + name + "r|" + name + "c|" + name + "u");
        // Also tests the name as a search value, since the rows must be found by it. It clears the
        // documents too, so that the next pass can create P|E again.
        deleteProject(name);
        EXPECT_TRUE(rows("SELECT DocID FROM RawtblDoc").empty());
    }
}

TEST_F(MdbEditTest, RenameAnalysisKeepsTheFirstFiftyCharacters) {
    const LONG doc = raw("P", "E");
    const LONG an = analysis(doc, "P", "E", {{"DocName", text("old")}});
    const LONG sp = spectrum(an, "P", "E", {{"name", text("spectrum")}});
    struct Case {
        std::string name;
        std::string stored;
    };
    const std::string fifty(50, 'x');
    // The limit counts characters, not UTF-8 bytes. In the last case 49 y and two accented letters
    // make 51 characters in 53 bytes, and 50 characters in 51 bytes are kept. A cut at 50 bytes
    // would split the first accented letter.
    const std::vector<Case> cases = {
        {"short", "short"},
        {fifty, fifty},
        {fifty + "0123456789", fifty},
        {std::string(49, 'y') + "\xC3\xA9\xC3\xA9", std::string(49, 'y') + "\xC3\xA9"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(renameAnalysis(an, c.name));
        EXPECT_EQ(value("SELECT DocName FROM tblDoc WHERE DocID = " + std::to_string(an)),
                  c.stored);
    }
    // Spectra have a name column of their own, which renaming their analysis must leave alone.
    EXPECT_EQ(value("SELECT name FROM DataSets WHERE ID = " + std::to_string(sp)), "spectrum");
    const auto before = everything();
    // No analysis has this ID, so the call reports false without raising an error.
    EXPECT_FALSE(renameAnalysis(an + 100, "x"));
    EXPECT_EQ(everything(), before);
}

// The index keys an experiment's analyses by name: a rename onto a sibling's name (exactly, in
// other letter case, or once cut to 50 characters) is refused as the other renames are.
TEST_F(MdbEditTest, RenameAnalysisOntoASiblingsNameIsRefused) {
    const std::string fifty(50, 'x');
    const LONG doc = raw("P", "E");
    const LONG renamed = analysis(doc, "P", "E", {{"DocName", text("Old")}});
    analysis(doc, "P", "E", {{"DocName", text("Fit")}});
    analysis(doc, "P", "E", {{"DocName", text(fifty)}});
    const LONG other = raw("P", "F");
    analysis(other, "P", "F", {{"DocName", text("Elsewhere")}});
    const auto before = everything();
    // The third name has 54 characters and equals the sibling's only after the cut, so the check
    // for duplicates has to use the shortened name. Comparing the full name would let two
    // identical names into the table.
    for (const std::string& name : {std::string("Fit"), std::string("fIT"), fifty + "more"}) {
        try {
            renameAnalysis(renamed, name);
            ADD_FAILURE() << name << ": not refused";
        } catch (const com::Error& e) {
            // Analysis names share the error number used for duplicate experiments.
            EXPECT_EQ(e.number(), MdbEdit::errDuplicateExperiment) << name;
            EXPECT_EQ(e.source(), "MdbEdit") << name;
        }
        EXPECT_EQ(everything(), before) << name;
    }
    EXPECT_TRUE(renameAnalysis(renamed, "old")) << "its own name in other letter case";
    // Names need to be unique within one experiment only; Elsewhere belongs to an analysis of P|F.
    EXPECT_TRUE(renameAnalysis(renamed, "Elsewhere")) << "the name of another experiment's";
}

TEST_F(MdbEditTest, ModifyRawMRSDataSetsTheDocumentAndItsSpectra) {
    // A document without spectra, to show that its own row is updated even when there is nothing
    // below it to change.
    const LONG bare = raw("P", "Bare");
    const LONG doc = raw("P", "E");
    const LONG a = rawSpectrum(doc, "P", "E");
    const LONG b = rawSpectrum(doc, "P", "E");
    // Points at a DocID that no document has, so it must stay untouched even when that very ID is
    // passed to the member.
    const LONG other = rawSpectrum(bare + 100, "P", "X", {{"user", text("keep")}});

    modify(&_MdbEdit::ModifyRawMRSData, bare, "bare doc", "op", aDate);
    EXPECT_EQ(value("SELECT DocDesc, DocDate FROM RawtblDoc WHERE DocID = " + std::to_string(bare)),
              "bare doc|3/15/2023 12:00:00 PM");
    // The description is written to the document and copied to the comment of its spectra. The
    // operator shows up in the user column of the spectra.
    modify(&_MdbEdit::ModifyRawMRSData, doc, "desc", "op", aDate);
    EXPECT_EQ(value("SELECT DocDesc FROM RawtblDoc WHERE DocID = " + std::to_string(doc)), "desc");
    for (const LONG id : {a, b})
        EXPECT_EQ(value("SELECT DocDate, [Experiment Comment], [user] FROM RawDataSets WHERE ID "
                        "= " +
                        std::to_string(id)),
                  "3/15/2023 12:00:00 PM|desc|op");
    // A spectrum whose document does not exist is no spectrum of a document.
    modify(&_MdbEdit::ModifyRawMRSData, bare + 100, "none", "none", aDate);
    EXPECT_EQ(value("SELECT [user] FROM RawDataSets WHERE ID = " + std::to_string(other)), "keep");
}

// The change goes downwards from one analysis to its own spectra. The sibling analysis with its
// spectrum, and the raw document above them, must keep their values.
TEST_F(MdbEditTest, ModifyAnalysisDataSetsTheAnalysisAndItsSpectraOnly) {
    const LONG doc = raw("P", "E", {{"DocDesc", text("raw")}});
    const LONG an = analysis(doc, "P", "E");
    const LONG sibling = analysis(doc, "P", "E", {{"DocDesc", text("sibling")}});
    const LONG sp = spectrum(an, "P", "E");
    const LONG siblingSp = spectrum(sibling, "P", "E", {{"user", text("keep")}});
    modify(&_MdbEdit::ModifyAnalysisData, an, "desc", "op", aDate);
    EXPECT_EQ(value("SELECT DocDesc, DocDate FROM tblDoc WHERE DocID = " + std::to_string(an)),
              "desc|3/15/2023 12:00:00 PM");
    EXPECT_EQ(value("SELECT DocDate, [Experiment Comment], [user] FROM DataSets WHERE ID = " +
                    std::to_string(sp)),
              "3/15/2023 12:00:00 PM|desc|op");
    EXPECT_EQ(value("SELECT DocDesc FROM tblDoc WHERE DocID = " + std::to_string(sibling)),
              "sibling");
    EXPECT_EQ(value("SELECT [user] FROM DataSets WHERE ID = " + std::to_string(siblingSp)), "keep");
    EXPECT_EQ(value("SELECT DocDesc FROM RawtblDoc WHERE DocID = " + std::to_string(doc)), "raw");
}

// The ID is that of a raw document, and the change reaches its analyses and their spectra. The
// analyses take the new date, but the spectra keep theirs and receive only the description and
// operator.
TEST_F(MdbEditTest, ModifyAnalysesOfDocumentLeavesTheSpectrumDates) {
    const LONG doc = raw("P", "E");
    const LONG otherDoc = raw("P", "F");
    const LONG first = analysis(doc, "P", "E");
    const LONG second = analysis(doc, "P", "E");
    const LONG foreign = analysis(otherDoc, "P", "F", {{"DocDesc", text("keep")}});
    // Belongs to the second analysis, so stopping after the first would be noticed. Its date is a
    // whole day number, which reads back as 7/6/2009 without a time.
    const LONG sp = spectrum(second, "P", "E", {{"DocDate", com::Variant(DATE(40000.0))}});
    const LONG foreignSp = spectrum(foreign, "P", "F", {{"user", text("keep")}});
    modify(&_MdbEdit::ModifyAnalysesOfDocument, doc, "desc", "op", aDate);
    for (const LONG id : {first, second})
        EXPECT_EQ(value("SELECT DocDesc, DocDate FROM tblDoc WHERE DocID = " + std::to_string(id)),
                  "desc|3/15/2023 12:00:00 PM");
    EXPECT_EQ(value("SELECT DocDate, [Experiment Comment], [user] FROM DataSets WHERE ID = " +
                    std::to_string(sp)),
              "7/6/2009|desc|op");
    EXPECT_EQ(value("SELECT DocDesc FROM tblDoc WHERE DocID = " + std::to_string(foreign)), "keep");
    EXPECT_EQ(value("SELECT [user] FROM DataSets WHERE ID = " + std::to_string(foreignSp)), "keep");
}

TEST_F(MdbEditTest, ModifySpectrumInfoChangesOneRowOfTheChosenTable) {
    // Both spectra are raw ones and DataSets has no rows, so the same ID must find nothing when
    // the flag selects the analysis table.
    const LONG doc = raw("P", "E");
    const LONG a = rawSpectrum(doc, "P", "E", {{"name", text("a")}});
    const LONG b = rawSpectrum(doc, "P", "E", {{"name", text("b")}});
    const auto before = everything();
    modifySpectrum(false, a, "n", "r", "c", "o"); // no analysis spectrum has that ID
    EXPECT_EQ(everything(), before);
    modifySpectrum(true, a, "n", "r", "c", "o");
    EXPECT_EQ(value("SELECT name, Region, comment, [user] FROM RawDataSets WHERE ID = " +
                    std::to_string(a)),
              "n|r|c|o");
    EXPECT_EQ(value("SELECT name FROM RawDataSets WHERE ID = " + std::to_string(b)), "b");
}

// A statement that fails part-way through a member leaves every row as it was before the member.
TEST_F(MdbEditTest, AFailingStatementRollsTheWholeMemberBack) {
    struct Case {
        const char* name;
        const char* missingTable; // removed before the member runs, so a late statement fails
        // The IDs are parameters because the rows are created anew in the loop, after this list is
        // built.
        std::function<void(LONG doc, LONG loneSpectrum)> call;
    };
    // The missing table is one the member reaches after it has begun changing rows. If the order
    // of statements in a member changes, its table here may have to change too, or the case no
    // longer tests a rollback.
    const std::vector<Case> cases = {
        {"RenameProject", "tblSavedExperiment", [&](LONG, LONG) { renameProject("P", "Q"); }},
        {"renameExperiment", "tblDoc", [&](LONG doc, LONG) { renameExperiment(doc, "X"); }},
        {"renameProjectNameofExperiment", "tblDoc",
         [&](LONG doc, LONG) { moveExperiment(doc, "Q"); }},
        {"DeleteProject", "tblSavedExpList", [&](LONG, LONG) { deleteProject("P"); }},
        {"DeleteExperiment", "RawDataSets", [&](LONG doc, LONG) { deleteExperiment(doc); }},
        {"DeleteSpectrum", "tblDoc", [&](LONG, LONG sp) { deleteSpectrum(true, sp, true); }},
        {"ModifyRawMRSData", "RawDataSets",
         [&](LONG doc, LONG) { modify(&_MdbEdit::ModifyRawMRSData, doc, "d", "o", aDate); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case removes a table for good, so it works on a database file of its own. Pointing
        // m_db at that file makes the helpers insert and read there.
        const std::string path = copyTemplate(std::string(c.name) + ".mdb");
        m_db = dao::DBEngine::instance().OpenDatabase(path);
        const LONG doc = raw("P", "E");
        rawSpectrum(doc, "P", "E");
        rawSpectrum(doc, "P", "E");
        const LONG an = analysis(doc, "P", "E");
        spectrum(an, "P", "E");
        saved("P", "E");
        const LONG lone = raw("P", "Lone");
        // The only raw spectrum of its document, unlike the two under P|E. Deleting it reaches
        // tblDoc, the table removed in the DeleteSpectrum case.
        const LONG loneSp = rawSpectrum(lone, "P", "Lone");
        analysis(lone, "P", "Lone");
        // The relation has to go first, because the engine refuses to delete a table that takes
        // part in one.
        m_db->Relations().Delete("TblDocDatasets");
        m_db->TableDefs().Delete(c.missingTable);
        // Taken after the deletions, so that the missing table does not count as a difference.
        const auto before = everything();
        // Guards against an empty comparison: with hardly any rows left, the check after the call
        // would pass without proving anything.
        ASSERT_GE(before.size(), 5u);
        initialize(path);
        // The exact number shows that the member failed at the removed table and not earlier, for
        // example on a refused name, when there would be nothing to roll back.
        EXPECT_EQ(errorOf([&] { c.call(doc, loneSp); }), dao::errNoSuchTable);
        EXPECT_EQ(everything(), before);
    }
}

// As the editor meets it: late-bound through IDispatch.
TEST_F(MdbEditTest, LateBoundCallsReachTheMembers) {
    const LONG doc = raw("P", "E");
    const auto disp = m_edit.query<IDispatch>();
    // The member is looked up by its name at run time, so renaming it would break such callers
    // without a compile error.
    com::callMethod(disp.get(), "renameExperiment", {{com::Variant(doc), text("X")}});
    EXPECT_EQ(value("SELECT Experiment FROM RawtblDoc"), "X");
    EXPECT_EQ(com::getProperty(disp.get(), "dbname").toString(), m_path);
    // The by-reference result of the direct call is left out here and comes back as the return
    // value. No analysis exists in this database, so ID 5 gives false.
    EXPECT_FALSE(com::callMethod(disp.get(), "RenameAnalysis", {{com::Variant(LONG(5)), text("n")}})
                     .toBool());
}

} // namespace
