// Apply and Undo of the element list: markers written into the spectrum's annotations, and a
// measured area taken back with everything drawn for it.
#include "Viewer/graph/OmniraGlobals.h"
#include "Viewer/modes/DataMark.h"
#include "Viewer/modes/EndMark.h"
#include "Viewer/modes/tests/ElementListViewFixture.h"
#include "platform/vb/Conversions.h"

#include <utility>

namespace {

using namespace elementtest;

double beOf(IPeak& peak) {
    double be = 0;
    com::check(peak.get_Be(&be));
    return be;
}

// The marker set on show, holding these markers.
void showMarkers(const std::vector<viewer::MarkDefValues>& markers) {
    const auto set = viewer::NewGraphObject("DataMark");
    const Object list = objectOf(com::getProperty(set.get(), "MarkCol"));
    for (const auto& values : markers) {
        const std::vector<com::Variant> item{com::Variant(viewer::NewMarkDef(values).get())};
        com::callMethod(list.get(), "Add", item);
    }
    viewer::viewerState().GDataMark = set;
}

class ElementApplyTest : public ElementListViewTest {
protected:
    ElementApplyTest() {
        loadSample();
        carbon = spectrumNamed("C 1s");
        makeCurrent(*carbon);
        group = fittedGroup(*carbon);
        peaks = peaksOf(*group);
        select(*carbon, *peaks.front(), "Peak");
        texts = viewctltest::itemsOf(carbon.get(), "Annotations").size();
    }

    std::vector<std::string> captions() {
        std::vector<std::string> result;
        for (const auto& p : peaks)
            result.push_back(captionOf(*p));
        return result;
    }
    void restoreCaptions() {
        const char* original[] = {"C-C", "C-O", "O-C=O"};
        for (std::size_t i = 0; i < peaks.size(); ++i)
            com::check(firstAnnotation(*peaks[i])->put_Caption(com::Bstr(original[i]).get()));
    }
    std::size_t spectrumTexts() { return viewctltest::itemsOf(carbon.get(), "Annotations").size(); }
    double shownBe(std::size_t peak) { return beOf(*peaks[peak]); }

    com::ComPtr<ISpectrumDataset> carbon;
    com::ComPtr<ICompositionGroup> group;
    std::vector<com::ComPtr<IPeak>> peaks; // C-C, C-O, O-C=O
    std::size_t texts = 0;
};

TEST_F(ElementApplyTest, WithoutAMarkerSetApplyDoesNothing) {
    m_events.clear();
    form().ApplyBtn_Click();
    EXPECT_EQ(captions(), (std::vector<std::string>{"C-C", "C-O", "O-C=O"}));
    EXPECT_EQ(spectrumTexts(), texts);
    EXPECT_TRUE(m_events.empty());
}

TEST_F(ElementApplyTest, AMarkerInsideTheGroupJoinsTheCaptionOfTheNearestPeak) {
    ASSERT_EQ(peaks.size(), 3u);
    const double between = (shownBe(0) + shownBe(1)) / 2;
    const struct Case {
        const char* name;
        std::vector<viewer::MarkDefValues> markers;
        std::vector<std::string> captions;
    } cases[] = {
        {"on a peak", {{shownBe(1), 1, "O 1s", 8, 0}}, {"C-C", "C-O,O 1s", "O-C=O"}},
        {"two lines",
         {{shownBe(0), 1, "Ru 3d3", 44, 2}, {shownBe(0), 1, "O 1s", 8, 0}},
         {"C-C,Ru 3d3,O 1s", "C-O", "O-C=O"}},
        {"nearer the second", {{between + 0.05, 1, "O 1s", 8, 0}}, {"C-C", "C-O,O 1s", "O-C=O"}},
        {"nearer the first", {{between - 0.05, 1, "O 1s", 8, 0}}, {"C-C,O 1s", "C-O", "O-C=O"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restoreCaptions();
        select(*carbon, *peaks.front(), "Peak");
        showMarkers(c.markers);
        form().ApplyBtn_Click();
        EXPECT_EQ(captions(), c.captions);
        EXPECT_EQ(spectrumTexts(), texts);
    }
}

TEST_F(ElementApplyTest, AMarkerOfThePeaksOwnElementChangesNothing) {
    com::ComPtr<IPropertyList> properties;
    com::check(peaks.front()->get_Properties(properties.put()));
    OmniraGlobals::SetProperty(properties.get(), com::Variant("AtomID"), com::Variant("44:284.2"));
    showMarkers({{shownBe(0), 1, "Ru 3d3", 44, 2}});
    form().ApplyBtn_Click();
    EXPECT_EQ(captions(), (std::vector<std::string>{"C-C", "C-O", "O-C=O"}));
    EXPECT_EQ(spectrumTexts(), texts);
}

TEST_F(ElementApplyTest, AMarkerOutsideEveryGroupBecomesATextOfTheSpectrum) {
    LONG lowEnd = 0;
    com::check(group->get_LowBEIndex(&lowEnd));
    double groupLow = 0;
    com::check(carbon->TBEofIndex(lowEnd, &groupLow));
    const double be = groupLow - 0.3;
    // A marker of Find: row 0 of the table, whose line is another one.
    showMarkers({{be, 1, "Ru 3d5", 44, 0}});
    m_events.clear();
    form().ApplyBtn_Click();

    const auto notes = viewctltest::itemsOf(carbon.get(), "Annotations");
    ASSERT_EQ(notes.size(), texts + 1);
    const auto note = typed<IAnnotation>(notes.back().get());
    LONG channel = 0;
    LONG count = 0;
    com::check(carbon->IndexofBE(be, &channel));
    com::check(carbon->get_DPoint(channel, &count));
    com::Bstr caption;
    com::check(note->get_Caption(&caption));
    EXPECT_EQ(caption.str(), "Ru 3d5");
    double beCoord = 0;
    double xOffset = 0;
    LONG y = 0;
    LONG yOffset = 0;
    com::check(note->get_BeCoord(&beCoord));
    com::check(note->get_XOffset(&xOffset));
    com::check(note->get_YCoord(&y));
    com::check(note->get_YOffset(&yOffset));
    EXPECT_EQ(beCoord, be);
    EXPECT_EQ(xOffset, be);
    EXPECT_EQ(y, count);
    EXPECT_EQ(yOffset, vb::CLng(count + count * 0.05));
    EXPECT_TRUE(viewctltest::graphOf(note.get()));
    EXPECT_EQ(captions(), (std::vector<std::string>{"C-C", "C-O", "O-C=O"}));
    EXPECT_EQ(m_events, std::vector<std::string>{"SpectrumChanged(C 1s,C 1s)"});
    const Object zoom = objectOf(com::getProperty(view(), "miGSControl"));
    EXPECT_TRUE(
        com::getProperty(objectOf(com::getProperty(zoom.get(), "Zoom")).get(), "Enable").toBool());
}

class ElementUndoTest : public ElementListViewTest {
protected:
    ElementUndoTest() {
        loadSample();
        carbon = spectrumNamed("C 1s");
        makeCurrent(*carbon);
        seriesBefore = seriesNames();
        groupsBefore = viewctltest::itemsOf(carbon.get(), "CompositionGroups").size();
        area = measureArea(*carbon, 90, 130);
        select(*carbon, *area, "Area");
        press("C 1s");
        note = firstAnnotation(*area);
        changes =
            form().spectrumChange.subscribe([this](ISpectrumDataset* s) { changed.push_back(s); });
    }

    com::ComPtr<ISpectrumDataset> carbon;
    com::ComPtr<IPeak> area;
    com::ComPtr<IAnnotation> note;
    std::vector<std::string> seriesBefore;
    std::size_t groupsBefore = 0;
    std::vector<ISpectrumDataset*> changed;
    chart::Subscription changes;
};

TEST_F(ElementUndoTest, UndoTakesTheMeasuredAreaBack) {
    ASSERT_NE(seriesNames(), seriesBefore);
    form().UndoBtn_Click();

    EXPECT_EQ(viewctltest::itemsOf(carbon.get(), "CompositionGroups").size(), groupsBefore);
    EXPECT_EQ(seriesNames(), seriesBefore);
    EXPECT_FALSE(viewctltest::graphOf(area.get()));
    EXPECT_FALSE(viewctltest::graphOf(note.get()));
    EXPECT_TRUE(viewctltest::itemsOf(area.get(), "Annotations").empty());
    EXPECT_FALSE(form().pk());
    EXPECT_FALSE(form().UndoBtnEnabled);
    for (const auto& button : form().ESelectBtn)
        EXPECT_FALSE(button.Visible);
    EXPECT_EQ(changed, std::vector<ISpectrumDataset*>{carbon.get()});
}

TEST_F(ElementUndoTest, WithoutASelectedPeakUndoDoesNothing) {
    form().setPk(nullptr);
    form().UndoBtn_Click();
    EXPECT_EQ(viewctltest::itemsOf(carbon.get(), "CompositionGroups").size(), groupsBefore + 1);
    EXPECT_TRUE(viewctltest::graphOf(area.get()));
    EXPECT_TRUE(changed.empty());
}

TEST_F(ElementUndoTest, TheEndMarksGoWithTheAreaOnlyWithoutABackground) {
    const struct Case {
        SHORT bgtype;
        std::size_t marksLeft;
    } cases[] = {{0, 0}, {1, 4}, {2, 4}};
    const Object link = OmniraGlobals::SharedDlink();
    for (const auto& [name, value] :
         {std::pair{"DataX", 287.0}, {"datay", 900.0}, {"DataDX", 283.0}, {"DataDy", 800.0}})
        com::putProperty(link.get(), name, com::Variant(value));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bgtype);
        const auto marks = com::ComObject<viewer::EndMark>::create();
        const com::ComPtr<IDispatch> held = marks;
        IDispatch* markSet = held.get();
        com::putProperty(markSet, "GSControl", com::getProperty(view(), "miGSControl"));
        com::putProperty(markSet, "cdoc", com::Variant(view()));
        com::putProperty(markSet, "MarkLink", com::Variant(link.get()));
        for (const bool measured : {false, true})
            com::callMethod(
                markSet, "Add",
                std::vector<com::Variant>{com::Variant(LONG(0)), com::Variant(measured)});
        ASSERT_EQ(marks->marks().size(), 4u);
        viewer::viewerState().SharedEndMarks = markSet;
        com::putProperty(link.get(), "bgtype", com::Variant(c.bgtype));
        // Any object with a MarkLink stands in for the launching mode.
        form().LauchObj = markSet;
        const auto another = measureArea(*carbon, 90, 130);
        select(*carbon, *another, "Area");
        form().UndoBtn_Click();
        EXPECT_EQ(marks->marks().size(), c.marksLeft);
    }
}

} // namespace
