// The row readers on rows written by hand into a project database made from the template.
#include "Viewer/store/LoadSaveDoc.h"
#include "Viewer/tests/ProjectDatabaseFixture.h"

namespace {

using storetest::Row;
using storetest::text;

class RowReaderTest : public storetest::ProjectDatabaseTest {
protected:
    // Reads the only spectrum row written from the given changes.
    bool readSpectrum(const Row& changes, com::ComPtr<ISpectrumDataset>& spectrum,
                      bool withDefaults = false) {
        insert("DataSets", with(spectrumRow(), changes), "ID");
        const auto rs = rows("SELECT * FROM DataSets");
        return withDefaults ? LoadSaveDoc::ReadDatasetRowDefaults(*rs, spectrum)
                            : LoadSaveDoc::ReadDatasetRow(*rs, spectrum, doc.get());
    }

    com::ComPtr<IEDoc> doc = newDocument();
};

TEST_F(RowReaderTest, ASpectrumRowFillsTheSpectrumAndJoinsTheDocument) {
    com::ComPtr<ISpectrumDataset> s;
    ASSERT_TRUE(readSpectrum({}, s));
    ASSERT_TRUE(s);
    EXPECT_EQ(datasetCount(*doc), 1);
    LONG n = 0;
    com::check(s->get_Npts(&n));
    EXPECT_EQ(n, 4);
    com::Bstr name;
    com::check(s->get_Name(&name));
    EXPECT_EQ(text(name.get()), "C 1s");
    com::check(s->get_SOperator(&name));
    EXPECT_EQ(text(name.get()), "ann");
    LONG xray = 0;
    com::check(s->get_Xray(&xray));
    EXPECT_EQ(xray, 2);
    double y = 0;
    com::check(s->get_YScale(&y));
    EXPECT_EQ(y, 2.0);
    com::check(s->get_XShift(&y));
    EXPECT_EQ(y, 0.25);
    EXPECT_EQ(storetest::property(*s, "Color").toLong(), 255);
    EXPECT_EQ(storetest::property(*s, "SrcEnergy").toDouble(), 1486.6);
}

TEST_F(RowReaderTest, NullTextsGiveEmptyTextsOrTheReloadDefaults) {
    const Row nulls{{"name", com::Variant::null()},     {"Recipe", com::Variant::null()},
                    {"Template", com::Variant::null()}, {"Tag", com::Variant::null()},
                    {"Region", com::Variant::null()},   {"Cycle", com::Variant::null()},
                    {"XShift", com::Variant::null()},   {"Color", com::Variant::null()}};
    com::ComPtr<ISpectrumDataset> shown;
    ASSERT_TRUE(readSpectrum(nulls, shown));
    const auto rs = rows("SELECT * FROM DataSets");
    com::ComPtr<ISpectrumDataset> reloaded;
    ASSERT_TRUE(LoadSaveDoc::ReadDatasetRowDefaults(*rs, reloaded));
    EXPECT_EQ(datasetCount(*doc), 1) << "the reload joins no document";

    com::Bstr value;
    com::check(shown->get_Region(&value));
    EXPECT_EQ(text(value.get()), "");
    com::check(shown->get_Recipe(&value));
    EXPECT_EQ(text(value.get()), "");
    com::check(shown->get_Name(&value));
    EXPECT_EQ(text(value.get()), "");
    com::check(reloaded->get_Region(&value));
    EXPECT_EQ(text(value.get()), "NA");
    com::check(reloaded->get_Recipe(&value));
    EXPECT_EQ(text(value.get()), "Not Entered");
    LONG cycle = -1;
    com::check(shown->get_Cycle(&cycle));
    EXPECT_EQ(cycle, 0);
    EXPECT_EQ(storetest::property(*shown, "Color").toLong(), 0);
}

TEST_F(RowReaderTest, AnEmptyRegionOnReloadIsTheScriptLine) {
    com::ComPtr<ISpectrumDataset> s;
    ASSERT_TRUE(readSpectrum({{"Region", com::Variant("")}}, s, true));
    com::Bstr region;
    com::check(s->get_Region(&region));
    EXPECT_EQ(text(region.get()), "12");
}

TEST_F(RowReaderTest, AnEmptyUserIsUnknown) {
    com::ComPtr<ISpectrumDataset> s;
    ASSERT_TRUE(readSpectrum({{"user", com::Variant("")}}, s));
    com::Bstr user;
    com::check(s->get_SOperator(&user));
    EXPECT_EQ(text(user.get()), "Unknown");
}

TEST_F(RowReaderTest, ABadSpectrumRowFailsAndLeavesDocumentAndSpectrumAsTheyWere) {
    struct Case {
        const char* what;
        Row changes;
    };
    const Case cases[] = {
        {"Null user", {{"user", com::Variant::null()}}},
        {"a satellite description as X-ray", {{"XRayType", com::Variant("Mg Ka3")}}},
        {"a data type that is no Long", {{"DataType", com::Variant(LONG(1))}}},
        {"a step of zero", {{"EvStep/dbe", com::Variant(0.0)}}},
        {"no data", {{"Data", com::Variant::null()}}},
    };
    for (const auto& c : cases) {
        db->Execute("DELETE FROM DataSets");
        for (const bool withDefaults : {false, true}) {
            com::ComPtr<ISpectrumDataset> s;
            EXPECT_FALSE(readSpectrum(c.changes, s, withDefaults)) << c.what;
            EXPECT_FALSE(s) << c.what;
            db->Execute("DELETE FROM DataSets");
        }
        EXPECT_EQ(datasetCount(*doc), 0) << c.what;
    }
}

TEST_F(RowReaderTest, AnUnfittedGroupLeavesItsFitUnread) {
    insert("CompositionGroups",
           with(groupRow(1), {{"CompositeArray", com::Variant::null()},
                              {"NumIterations", com::Variant::null()}}),
           "CompositionGroupID");
    const auto rs = rows("SELECT * FROM CompositionGroups");
    com::ComPtr<ICompositionGroup> group;
    ASSERT_TRUE(LoadSaveDoc::ReadCompositionGroupRow(*rs, group));
    LONG low = 0;
    com::check(group->get_LowBEIndex(&low));
    EXPECT_EQ(low, 1);
    EXPECT_EQ(text(com::Variant(storetest::property(*group, "XPSLine")).bstrVal), "C 1s");
}

TEST_F(RowReaderTest, AFittedGroupNeedsItsFit) {
    insert("CompositionGroups",
           with(groupRow(1), {{"WasFitted", com::Variant(true)},
                              {"CompositeArray", com::Variant::null()},
                              {"NumIterations", com::Variant(LONG(7))}}),
           "CompositionGroupID");
    const auto rs = rows("SELECT * FROM CompositionGroups");
    com::ComPtr<ICompositionGroup> group;
    EXPECT_FALSE(LoadSaveDoc::ReadCompositionGroupRow(*rs, group));
    EXPECT_FALSE(group);
}

TEST_F(RowReaderTest, APeakTakesItsGroupsIdAndReadsIncludedAsYOrN) {
    const struct {
        com::Variant stored;
        VARIANT_BOOL included;
    } cases[] = {
        {com::Variant("y"), VARIANT_TRUE},     {com::Variant("Y"), VARIANT_TRUE},
        {com::Variant("N"), VARIANT_FALSE},    {com::Variant("yes"), VARIANT_FALSE},
        {com::Variant::null(), VARIANT_FALSE},
    };
    auto group = com::createInstance<ICompositionGroup>(std::string("MirlReduce.CompositionGroup"));
    com::check(group->put_ID(77));
    for (const auto& c : cases) {
        db->Execute("DELETE FROM PeakList");
        // An unfitted peak leaves its envelope unread, Null as it is here.
        insert("PeakList", with(peakRow(5), {{"IsIncluded", c.stored}}), "PeakID");
        const auto rs = rows("SELECT * FROM PeakList");
        com::ComPtr<IPeak> peak;
        ASSERT_TRUE(LoadSaveDoc::ReadPeakRow(*rs, peak, group.get()));
        VARIANT_BOOL included = VARIANT_TRUE;
        com::check(peak->get_IsIncluded(&included));
        EXPECT_EQ(included, c.included);
        LONG groupId = 0;
        com::check(peak->get_PeakGroupID(&groupId));
        EXPECT_EQ(groupId, 77);
        EXPECT_EQ(storetest::property(*peak, "CrossSec").toDouble(), 1.25);
    }
}

TEST_F(RowReaderTest, AFailedPeakIsLeftPartlyFilled) {
    insert("PeakList", with(peakRow(5), {{"Fwhm", com::Variant::null()}}), "PeakID");
    const auto rs = rows("SELECT * FROM PeakList");
    auto group = com::createInstance<ICompositionGroup>(std::string("MirlReduce.CompositionGroup"));
    com::ComPtr<IPeak> peak;
    EXPECT_FALSE(LoadSaveDoc::ReadPeakRow(*rs, peak, group.get()));
    ASSERT_TRUE(peak);
    double be = 0;
    com::check(peak->get_Be(&be));
    EXPECT_EQ(be, 284.6);
}

TEST_F(RowReaderTest, AnAnnotationTakesItsFontSizeLastAndIsVisible) {
    insert("Annotations", with(annotationRow(3, 1), {{"Pitch", com::Variant(LONG(8))}}),
           "annotationid");
    const auto rs = rows("SELECT * FROM Annotations");
    com::ComPtr<IAnnotation> annotation;
    ASSERT_TRUE(LoadSaveDoc::ReadAnnotationRow(*rs, annotation));
    LONG value = 0;
    com::check(annotation->get_FontSize(&value));
    EXPECT_EQ(value, 12);
    com::check(annotation->get_ParentObjectType(&value));
    EXPECT_EQ(value, 1);
    VARIANT_BOOL visible = VARIANT_FALSE;
    com::check(annotation->get_Visible(&visible));
    EXPECT_EQ(visible, VARIANT_TRUE);
}

TEST_F(RowReaderTest, AFailedAnnotationOrConstraintRaises) {
    insert("Annotations", with(annotationRow(3, 0), {{"Angle", com::Variant::null()}}),
           "annotationid");
    insert("PeakFitConstraints", with(constraintRow(3), {{"PkParam", com::Variant::null()}}),
           "constraintid");
    com::ComPtr<IAnnotation> annotation;
    EXPECT_ANY_THROW(
        LoadSaveDoc::ReadAnnotationRow(*rows("SELECT * FROM Annotations"), annotation));
    ASSERT_TRUE(annotation) << "left partly filled";
    com::ComPtr<IPeakFitConstraint> constraint;
    EXPECT_ANY_THROW(
        LoadSaveDoc::ReadConstraintRow(*rows("SELECT * FROM PeakFitConstraints"), constraint));
    EXPECT_FALSE(constraint);
}

TEST_F(RowReaderTest, AConstraintRowFillsTheConstraint) {
    insert("PeakFitConstraints", constraintRow(3), "constraintid");
    com::ComPtr<IPeakFitConstraint> constraint;
    ASSERT_TRUE(
        LoadSaveDoc::ReadConstraintRow(*rows("SELECT * FROM PeakFitConstraints"), constraint));
    double value = 0;
    com::check(constraint->get_ConstValue(&value));
    EXPECT_EQ(value, 0.5);
    VARIANT_BOOL fixed = VARIANT_FALSE;
    com::check(constraint->get_IsFixed(&fixed));
    EXPECT_EQ(fixed, VARIANT_TRUE);
}

} // namespace
