/*
 * Checks the summaries MdbEdit builds and the text functions beneath them. Project, experiment and
 * raw document summaries are asked for by name or ID and rest on inserted rows alone. For analyses
 * and spectra the test hands MdbEdit fake index objects: names and numbers come from the fake,
 * while operator, comment and the like come from the row with the fake's ID, so a fake's ID must
 * be set to that of an inserted row. The formatting of numbers and dates is tested without a
 * database; it depends on the numeric locale, which belongs to the whole process.
 */
#include "EditFixture.h"
#include "platform/vb/Error.h"
#include "serialize/edit/SummaryInfo.h"

#include <clocale>

namespace {

using edittest::EditFixture;
using edittest::text;

// Index objects of one's own, answering the automation interfaces the summaries read.
template <typename I> class Fake : public com::ObjectRoot, public com::DispatchImpl<I> {
public:
    using Interfaces = com::InterfaceList<I>;
    // A lock for each interface the template is used with, made at the first call and kept until
    // the process ends.
    static com::ModuleLock& moduleLock() {
        static com::ModuleLock lock;
        return lock;
    }

protected:
    // The caller owns the returned string; detach gives it up so that the temporary Bstr does not
    // free it.
    static HRESULT give(const std::string& value, BSTR* out) {
        *out = com::Bstr(value).detach();
        return S_OK;
    }
    // For LONG, DATE and double. T must be the same for value and target, so strings and interface
    // pointers fall to the other two overloads.
    template <typename T> static HRESULT give(T value, T* out) {
        *out = value;
        return S_OK;
    }
    // By COM's rules an interface pointer handed out carries a reference for the caller to
    // release, hence a copy and not the bare pointer.
    template <typename T> static HRESULT give(const com::ComPtr<T>& value, T** out) {
        *out = value.copy();
        return S_OK;
    }
};

// Holds what a test puts into its public fields. Members the summaries do not need answer
// E_NOTIMPL, so a summary that began to read one would meet a failure and not a plausible value;
// the other fakes do the same.
class FakeRawUnit : public Fake<_MdbRawDataUnit> {
public:
    LONG id = 0;
    DATE date = 0;
    std::string project, experiment, comment;

    HRESULT get_GroupID(LONG*) override { return E_NOTIMPL; }
    HRESULT get_Spectra(_MdbSpectrumCollection**) override { return E_NOTIMPL; }
    HRESULT get_Children(_MdbDatasetUnitCollection**) override { return E_NOTIMPL; }
    HRESULT get_ID(LONG* p) override { return give(id, p); }
    HRESULT get_expDate(DATE* p) override { return give(date, p); }
    HRESULT get_Experiment(BSTR* p) override { return give(experiment, p); }
    HRESULT get_Project(BSTR* p) override { return give(project, p); }
    HRESULT get_Tag(VARIANT*) override { return E_NOTIMPL; }
    HRESULT put_Tag(VARIANT) override { return E_NOTIMPL; }
    HRESULT putref_Tag(VARIANT) override { return E_NOTIMPL; }
    HRESULT get_comment(BSTR* p) override { return give(comment, p); }
    HRESULT put_comment(BSTR) override { return E_NOTIMPL; }
};

// Its id is meant to be a DocID of tblDoc, through which MdbEdit finds the row and the spectra;
// parent stands for the raw document.
class FakeAnalysis : public Fake<_MdbDatesetUnit> {
public:
    LONG id = 0;
    DATE date = 0;
    com::ComPtr<_MdbRawDataUnit> parent;
    std::string name, project, experiment;

    HRESULT get_Spectra(_MdbSpectrumCollection**) override { return E_NOTIMPL; }
    HRESULT get_GroupID(LONG*) override { return E_NOTIMPL; }
    HRESULT get_ID(LONG* p) override { return give(id, p); }
    HRESULT get_expDate(DATE* p) override { return give(date, p); }
    HRESULT get_Parent(_MdbRawDataUnit** p) override { return give(parent, p); }
    HRESULT get_DocName(BSTR* p) override { return give(name, p); }
    HRESULT get_Experiment(BSTR* p) override { return give(experiment, p); }
    HRESULT get_Project(BSTR* p) override { return give(project, p); }
    HRESULT get_Tag(VARIANT*) override { return E_NOTIMPL; }
    HRESULT put_Tag(VARIANT) override { return E_NOTIMPL; }
    HRESULT putref_Tag(VARIANT) override { return E_NOTIMPL; }
};

class FakeSpectrum : public Fake<_MdbSpectrumDataset> {
public:
    // Whether this is set decides the kind of spectrum: empty for a raw one, an analysis for one
    // of DataSets. rawUnit is needed in both cases.
    com::ComPtr<_MdbDatesetUnit> analysis;
    com::ComPtr<_MdbRawDataUnit> rawUnit;
    std::string region = "C 1s", name = "Survey";
    // The numbers are those printed in the expected summary text. docId is not the source of the
    // summary's docId, which comes from the analysis object.
    LONG npts = 201, nscans = 5, docId = 0, id = 0, cycle = 0;
    double ww = 20, lbe = 280.5;

    HRESULT get_ParentDataUnit(_MdbDatesetUnit** p) override { return give(analysis, p); }
    HRESULT get_ParentRawDataUnit(_MdbRawDataUnit** p) override { return give(rawUnit, p); }
    HRESULT get_Region(BSTR* p) override { return give(region, p); }
    HRESULT get_Npts(LONG* p) override { return give(npts, p); }
    HRESULT get_Nscans(LONG* p) override { return give(nscans, p); }
    HRESULT get_WW(double* p) override { return give(ww, p); }
    HRESULT get_Lbe(double* p) override { return give(lbe, p); }
    HRESULT get_docId(LONG* p) override { return give(docId, p); }
    HRESULT get_ID(LONG* p) override { return give(id, p); }
    HRESULT get_SpectrumName(BSTR* p) override { return give(name, p); }
    HRESULT get_Tag(VARIANT*) override { return E_NOTIMPL; }
    HRESULT put_Tag(VARIANT) override { return E_NOTIMPL; }
    HRESULT putref_Tag(VARIANT) override { return E_NOTIMPL; }
    HRESULT get_Cycle(LONG* p) override { return give(cycle, p); }
    HRESULT put_Cycle(LONG) override { return E_NOTIMPL; }
};

// Sets the numeric locale of the process for its lifetime; inactive when the locale is missing.
class NumericLocale {
public:
    // The name is copied into a string at once, since the buffer setlocale returns may be
    // overwritten by its next call.
    explicit NumericLocale(const char* name) : m_previous(std::setlocale(LC_NUMERIC, nullptr)) {
        // For an unknown name setlocale returns null and leaves the locale as it was, so an
        // inactive object changes nothing.
        m_active = std::setlocale(LC_NUMERIC, name) != nullptr;
    }
    // Without this the decimal comma would stay on for the tests that run later in the same
    // process.
    ~NumericLocale() { std::setlocale(LC_NUMERIC, m_previous.c_str()); }
    bool active() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};

// A DATE counts days, and its fraction is the time of day: .5 is noon, while the whole number
// below is midnight, for which no time is printed.
constexpr DATE noon = 45000.5;   // 3/15/2023 12:00:00 PM
constexpr DATE midnight = 45001; // 3/16/2023

class MdbEditSummaryTest : public EditFixture {
protected:
    // The Bstr made for the argument lives until the whole call expression ends, so the pointer
    // from get() holds during the call. A failure is thrown, which lets errorOf read its number.
    std::string projectSummary(const std::string& project) {
        com::Bstr out;
        com::check(m_edit->ProjectSummary(com::Bstr(project).get(), &out));
        return out.str();
    }
    std::string experimentSummary(LONG rawDocId) {
        com::Bstr out;
        com::check(m_edit->ExperimentSummary(rawDocId, &out));
        return out.str();
    }
    com::ComPtr<_MRSInfo> mrsSummary(LONG rawDocId) {
        com::ComPtr<_MRSInfo> info;
        com::check(m_edit->MRSSummary(rawDocId, info.put()));
        return info;
    }
    // du is a local copy of the pointer, so its address can be passed on without touching the
    // caller's.
    com::ComPtr<_AnalysisInfo> analysisSummary(_MdbDatesetUnit* du) {
        com::ComPtr<_AnalysisInfo> info;
        com::check(m_edit->AnalysisSummary(&du, info.put()));
        return info;
    }
    com::ComPtr<_SpectrumInfo> spectrumSummary(_MdbSpectrumDataset* sp) {
        com::ComPtr<_SpectrumInfo> info;
        com::check(m_edit->SpectrumSummary(&sp, info.put()));
        return info;
    }
    // Takes the getter as a pointer to member, so one helper serves the text properties of all
    // three summary objects.
    template <typename I> static std::string textOf(I* object, HRESULT (I::*getter)(BSTR*)) {
        com::Bstr value;
        com::check((object->*getter)(&value));
        return value.str();
    }
    // T follows from the getter: get_ID gives a LONG, get_Lbe a double.
    template <typename I, typename T> static T valueOf(I* object, HRESULT (I::*getter)(T*)) {
        T value{};
        com::check((object->*getter)(&value));
        return value;
    }
    // Kept apart from valueOf because a VARIANT may own a string or an object; com::Variant
    // releases it.
    template <typename I> static com::Variant variantOf(I* object, HRESULT (I::*getter)(VARIANT*)) {
        com::Variant value;
        com::check((object->*getter)(value.out()));
        return value;
    }
};

TEST_F(MdbEditSummaryTest, ProjectSummaryCountsExperimentsAnalysesAndRawSpectra) {
    // The apostrophe and the brackets would upset a query that put the name between quotes, or
    // used it as a pattern, without escaping it.
    const std::string project = "O'Neil [1]";
    const LONG first = raw(project, "E1");
    const LONG second = raw(project, "E2");
    // Twenty spectra go to each document. Their experiment name is neither E1 nor E2, so the count
    // cannot rest on the experiment's name.
    for (int i = 0; i < 40; ++i)
        rawSpectrum(i % 2 ? first : second, project, "E");
    // Two analyses for the first experiment and one for the second make the three data reductions.
    const LONG an = analysis(first, project, "E1");
    analysis(first, project, "E1");
    analysis(second, project, "E2");
    spectrum(an, project, "E1"); // analysis spectra are not counted
    // Another project with the same experiment name, whose rows must not enter the counts.
    const LONG other = raw("Other", "E1");
    rawSpectrum(other, "Other", "E1");
    analysis(other, "Other", "E1");

    EXPECT_EQ(projectSummary(project), "Summary for Project: O'Neil [1]\r\n"
                                       "Contains 2 experiments,\r\n"
                                       "with 3 data reductions,\r\n"
                                       "and with 40 spectra.");
    // A name without rows gives zeros, not an error.
    EXPECT_EQ(projectSummary("Nobody"), "Summary for Project: Nobody\r\n"
                                        "Contains 0 experiments,\r\n"
                                        "with 0 data reductions,\r\n"
                                        "and with 0 spectra.");
}

TEST_F(MdbEditSummaryTest, ExperimentSummaryOfARawDocument) {
    const LONG doc = raw("P", "E");
    for (int i = 0; i < 3; ++i)
        rawSpectrum(doc, "P", "E");
    // The analysis counts as one data reduction; its spectrum must not raise the number of spectra
    // to four.
    const LONG an = analysis(doc, "P", "E");
    spectrum(an, "P", "E");
    // A raw spectrum of another experiment in the same project, to show that the count keeps to
    // the document.
    rawSpectrum(raw("P", "F"), "P", "F");
    // The spacing is part of the text: none after the colons, one blank before Experiment and two
    // before the number of spectra.
    EXPECT_EQ(experimentSummary(doc), "Project:P\r\n"
                                      " Experiment:E\r\n"
                                      "Has  3 spectra\r\n"
                                      "and 1 data reductions.");
    // An ID with no raw document fails with the engine's error for a missing record, in both kinds
    // of summary.
    EXPECT_EQ(errorOf([&] { experimentSummary(doc + 100); }), dao::errNoCurrentRecord);
    EXPECT_EQ(errorOf([&] { mrsSummary(doc + 100); }), dao::errNoCurrentRecord);
}

TEST_F(MdbEditSummaryTest, MRSSummaryAddsDateDescriptionAndOperator) {
    // One raw spectrum to insert: the name in its user field and whether it is obsolete.
    struct SpectrumUser {
        com::Variant user;
        bool obsolete;
    };
    // First what goes into the raw document and its spectra, then what the summary must give back.
    // A Null date is expected as an empty Variant and a Null description as an empty text.
    struct Case {
        const char* name;
        com::Variant date;
        com::Variant description;
        std::vector<SpectrumUser> users;
        std::vector<std::string> lines; // after the four of the experiment summary
        com::Variant expDate;
        std::string description_;
        std::string op;
    };
    // The operator is the first usable user: Null, empty and obsolete ones are passed over. In the
    // third case Null and "" are skipped and "bob" is taken; in the fourth "gone" is obsolete and
    // the other empty, so none is left.
    const std::vector<Case> cases = {
        {"all values",
         com::Variant(noon),
         text("desc"),
         {{text("ann"), false}},
         {"Date Aquired: 3/15/2023 12:00:00 PM", "Description: desc", "Operator: ann"},
         com::Variant(noon),
         "desc",
         "ann"},
        {"midnight, no description",
         com::Variant(midnight),
         com::Variant::null(),
         {},
         {"Date Aquired: 3/16/2023", "No Description", "Operator: "},
         com::Variant(midnight),
         "",
         ""},
        {"no date, empty description",
         com::Variant::null(),
         text(""),
         {{com::Variant::null(), false}, {text(""), false}, {text("bob"), false}},
         {"Date Missing", "No Description", "Operator: bob"},
         com::Variant(),
         "",
         "bob"},
        {"obsolete and empty users only",
         com::Variant::null(),
         text("d"),
         {{text("gone"), true}, {text(""), false}},
         {"Date Missing", "Description: d", "Operator: "},
         com::Variant(),
         "d",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name doubles as the experiment's name, which keeps the documents of the cases
        // apart in the one database.
        const LONG doc = raw("P", c.name, {{"DocDate", c.date}, {"DocDesc", c.description}});
        for (const auto& u : c.users)
            rawSpectrum(doc, "P", c.name,
                        {{"user", u.user}, {"obsolete", com::Variant(u.obsolete)}});
        const auto info = mrsSummary(doc);
        // The text must begin with the experiment summary, whose wording has a test of its own;
        // the lines of the case follow.
        std::string expected = experimentSummary(doc);
        for (const auto& line : c.lines)
            expected += "\r\n" + line;
        EXPECT_EQ(textOf(info.get(), &_MRSInfo::get_summary), expected);
        const com::Variant date = variantOf(info.get(), &_MRSInfo::get_expDate);
        // The type is compared first, so an empty date is told from a date of zero; the value is
        // read only where a date is expected.
        EXPECT_EQ(date.type(), c.expDate.type());
        if (!c.expDate.isEmpty()) {
            EXPECT_EQ(date.toDate(), c.expDate.toDate());
        }
        EXPECT_EQ(textOf(info.get(), &_MRSInfo::get_description), c.description_);
        EXPECT_EQ(textOf(info.get(), &_MRSInfo::get_Operator), c.op);
    }
}

TEST_F(MdbEditSummaryTest, ANewMRSInfoIsEmptyAndHoldsWhatIsSet) {
    // Created directly and not through MdbEdit, as a client would do it.
    const com::ComPtr<_MRSInfo> info(com::ComObject<MRSInfo>::create().get());
    EXPECT_EQ(textOf(info.get(), &_MRSInfo::get_Operator), "");
    EXPECT_EQ(textOf(info.get(), &_MRSInfo::get_summary), "");
    EXPECT_TRUE(variantOf(info.get(), &_MRSInfo::get_expDate).isEmpty());
    com::check(info->put_description(com::Bstr("d").get()));
    // The setter by reference takes a plain date too, not just an object.
    com::check(info->putref_expDate(com::Variant(noon)));
    EXPECT_EQ(textOf(info.get(), &_MRSInfo::get_description), "d");
    EXPECT_EQ(variantOf(info.get(), &_MRSInfo::get_expDate).toDate(), noon);
}

// The analysis's own date and description, as its row holds them: the editor shows them and an
// update that leaves them keeps them. The raw document's date only for an analysis without one.
TEST_F(MdbEditSummaryTest, AnalysisSummaryTakesTheRowsDateAndDescription) {
    const LONG doc = raw("P", "E");
    // Has a date but no description, while the next one has neither.
    const LONG an = analysis(doc, "P", "E", {{"DocDate", com::Variant(noon)}});
    const LONG undated = analysis(doc, "P", "E", {});
    spectrum(an, "P", "E", {{"user", text("ann")}});
    auto parent = com::ComObject<FakeRawUnit>::create();
    parent->id = doc;
    // Date and comment differ from what the analysis's row holds, so the result shows which of the
    // two was used.
    parent->date = DATE(40000);
    parent->comment = "raw comment";
    auto du = com::ComObject<FakeAnalysis>::create();
    du->id = an;
    du->date = noon;
    du->parent = parent.get();
    du->name = "Fit 1";
    du->project = "P";
    du->experiment = "E";

    const auto info = analysisSummary(du.get());
    EXPECT_EQ(textOf(info.get(), &_AnalysisInfo::get_description), ""); // the row's Null
    EXPECT_EQ(variantOf(info.get(), &_AnalysisInfo::get_expDate).toDate(), noon);
    EXPECT_EQ(textOf(info.get(), &_AnalysisInfo::get_Operator), "ann");
    EXPECT_EQ(textOf(info.get(), &_AnalysisInfo::get_summary), "Project: P\r\n"
                                                               "Experiment: E\r\n"
                                                               "Date: 3/15/2023 12:00:00 PM\r\n"
                                                               "Analysis: Fit 1\r\n"
                                                               "Operator: ann");
    // The next call reads the row again, so the new description appears without any change to the
    // fake.
    m_db->Execute("UPDATE tblDoc SET DocDesc = 'own' WHERE DocID = " + std::to_string(an));
    EXPECT_EQ(textOf(analysisSummary(du.get()).get(), &_AnalysisInfo::get_description), "own");
    // Only the ID is changed. The fake's own date is still noon, yet the result is the parent's
    // date, so the row decides whether the analysis has one.
    du->id = undated;
    EXPECT_EQ(variantOf(analysisSummary(du.get()).get(), &_AnalysisInfo::get_expDate).toDate(),
              DATE(40000));
    du->id = an;

    // Initialize alone takes the description the index holds for the raw document.
    const com::ComPtr<_AnalysisInfo> plain(com::ComObject<AnalysisInfo>::create().get());
    // get() lends the pointer; du keeps the object alive during the call.
    _MdbDatesetUnit* unit = du.get();
    com::Bstr op("me");
    BSTR pop = op.get();
    com::Variant result;
    com::check(plain->Initialize(&unit, &pop, result.out()));
    // The member's third argument is its result, and it comes back empty.
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(textOf(plain.get(), &_AnalysisInfo::get_description), "raw comment");
    EXPECT_EQ(textOf(plain.get(), &_AnalysisInfo::get_analysisName), "Fit 1");

    // The description is empty although the parent still has a comment: a missing row does not
    // fall back to the raw document's text.
    du->id = an + 100; // no row, no spectra
    const auto missing = analysisSummary(du.get());
    EXPECT_EQ(textOf(missing.get(), &_AnalysisInfo::get_description), "");
    EXPECT_EQ(textOf(missing.get(), &_AnalysisInfo::get_Operator), "");
}

TEST_F(MdbEditSummaryTest, SpectrumSummaryReadsTheTableOfItsKind) {
    const LONG doc = raw("P", "E");
    const LONG rawId =
        rawSpectrum(doc, "P", "E", {{"comment", text("raw c")}, {"user", text("raw u")}});
    const LONG an = analysis(doc, "P", "E");
    const LONG sp = spectrum(an, "P", "E", {{"comment", text("an c")}, {"user", text("an u")}});
    // Holds because both tables start out alike and have received one row. With equal IDs, reading
    // the wrong table would give the other comment and not an empty one.
    ASSERT_EQ(rawId, sp) << "the same ID in both tables tells which one is read";
    auto rawUnit = com::ComObject<FakeRawUnit>::create();
    rawUnit->id = doc;
    auto du = com::ComObject<FakeAnalysis>::create();
    du->id = an;
    struct Case {
        bool inAnalysis;
        LONG docId;
        std::string comment, op;
    };
    // The raw spectrum expects 0 as its docId because it has no analysis; the other expects the
    // analysis's ID.
    for (const Case& c : {Case{false, 0, "raw c", "raw u"}, Case{true, an, "an c", "an u"}}) {
        SCOPED_TRACE(c.inAnalysis);
        auto s = com::ComObject<FakeSpectrum>::create();
        s->id = sp;
        s->rawUnit = rawUnit.get();
        // With an analysis attached the texts come from DataSets, without one from RawDataSets.
        if (c.inAnalysis)
            s->analysis = du.get();
        const auto info = spectrumSummary(s.get());
        EXPECT_EQ(valueOf(info.get(), &_SpectrumInfo::get_ID), sp);
        EXPECT_EQ(valueOf(info.get(), &_SpectrumInfo::get_docId), c.docId);
        EXPECT_EQ(valueOf(info.get(), &_SpectrumInfo::get_RawId), doc);
        EXPECT_EQ(valueOf(info.get(), &_SpectrumInfo::get_Npts), 201);
        EXPECT_EQ(valueOf(info.get(), &_SpectrumInfo::get_Lbe), 280.5);
        EXPECT_EQ(textOf(info.get(), &_SpectrumInfo::get_comment), c.comment);
        EXPECT_EQ(textOf(info.get(), &_SpectrumInfo::get_Operator), c.op);
        // The decimal point in 280.5 relies on the locale the program starts with; 20 is printed
        // without decimals.
        EXPECT_EQ(textOf(info.get(), &_SpectrumInfo::get_summary),
                  "Region: C 1s\r\n"
                  "SpectrumName: Survey\r\n"
                  "LBE: 280.5; WW: 20; Npts: 201\r\n"
                  "Scans: 5; Cycle: 0\r\n"
                  "Operator: " +
                      c.op + "\r\nComment: " + c.comment);
    }

    auto orphan = com::ComObject<FakeSpectrum>::create();
    orphan->id = 9999; // no row: empty texts
    orphan->rawUnit = rawUnit.get();
    EXPECT_EQ(textOf(spectrumSummary(orphan.get()).get(), &_SpectrumInfo::get_comment), "");
    // With no raw unit the summary fails as Visual Basic does for an unset object variable; a
    // missing row alone did not.
    orphan->rawUnit = nullptr;
    EXPECT_EQ(errorOf([&] { spectrumSummary(orphan.get()); }), vb::errObjectNotSet);
}

TEST(SummaryTextTest, NumbersTakeTheLocalesDecimalSeparator) {
    struct Case {
        double value;
        const char* point;
        const char* comma;
    };
    // 20 and 1E+20 have no decimal separator and so read the same in both locales; the others
    // differ in that one character.
    const std::vector<Case> cases = {{280.5, "280.5", "280,5"},
                                     {20, "20", "20"},
                                     {-0.25, "-0.25", "-0,25"},
                                     {1486.6, "1486.6", "1486,6"},
                                     {1e20, "1E+20", "1E+20"}};
    // Must run before the German locale is set, while numbers still take a point.
    for (const auto& c : cases)
        EXPECT_EQ(summary::generalNumber(c.value), c.point);
    // Restored when the test ends, also on the skip below, since GTEST_SKIP returns from the
    // function.
    NumericLocale german("de_DE.UTF-8");
    // Without the locale the comma cannot be tested, but the checks with the point have already
    // run.
    if (!german.active())
        GTEST_SKIP() << "no decimal-comma locale de_DE.UTF-8 on this machine";
    for (const auto& c : cases)
        EXPECT_EQ(summary::generalNumber(c.value), c.comma);
}

TEST(SummaryTextTest, DatesAreGeneralDates) {
    EXPECT_EQ(summary::generalDate(noon), "3/15/2023 12:00:00 PM");
    EXPECT_EQ(summary::generalDate(midnight), "3/16/2023");
    // Three lines get two separators. The empty last line adds no text, so the result ends with
    // the separator after "b".
    EXPECT_EQ(summary::joinLines({"a", "b", ""}), "a\r\nb\r\n");
    EXPECT_EQ(summary::joinLines({"a"}), "a");
}

} // namespace
