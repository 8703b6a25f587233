// The graph objects of composition groups (BackGround) and peaks (peakobj), bound by the view's
// AddBGExt and AddPKExt, on a chart control with groups and peaks of the reduction server.
#include "Viewer/tests/GraphObjectFixture.h"
#include "platform/com/WeakRef.h"

namespace {

using graphtest::Points;

class BackGroundGraphTest : public graphtest::GraphObjectTest {
protected:
    BackGroundGraphTest() {
        // Channels 14, 13, 12, 11, 10 eV; the group spans 13 ... 11.
        d = dataset({1, 2, 3, 4, 5});
        g = group(*d, 1, 3, {10, 20, 30}, {11, 22, 33});
    }

    static void updateGroup(ICompositionGroup& group) {
        viewer::CallWithObjects(graphOf(group).get(), "DataUpdate", {&group});
    }
    static void updatePeak(ICompositionGroup& group, IPeak& p) {
        viewer::CallWithObjects(graphOf(p).get(), "DataUpdate", {&group, &p});
    }
    static void fit(ICompositionGroup& group, IPeak& p) {
        com::check(p.put_IsFitted(VARIANT_TRUE));
        com::check(group.put_WasFitted(VARIANT_TRUE));
    }

    com::ComPtr<ISpectrumDataset> d;
    com::ComPtr<ICompositionGroup> g;
};

TEST_F(BackGroundGraphTest, AddBGExtTakesCompositFromTheFirstPeak) {
    struct Case {
        const char* what;
        std::vector<bool> peaks; // fitted flags
        bool composit;
    };
    const Case cases[] = {
        {"no peaks", {}, false},
        {"first peak unfitted", {false, true}, false},
        {"first peak fitted", {true, false}, true},
    };
    for (const Case& c : cases) {
        auto own = group(*d, 1, 3, {10, 20, 30});
        for (const bool fitted : c.peaks)
            peak(*own, fitted, {1, 2, 3});
        addBG(*own);
        const auto graph = graphOf(*own);
        EXPECT_EQ(get(graph.get(), "composit").toBool(), c.composit) << c.what;
        EXPECT_EQ(get(graph.get(), "BackGrnd").pdispVal, static_cast<IDispatch*>(own.get()));
        EXPECT_EQ(get(graph.get(), "gsc").pdispVal, static_cast<IDispatch*>(view.get()));
        EXPECT_EQ(get(graph.get(), "GSControl").pdispVal, chartDispatch());
        EXPECT_TRUE(isNothing(get(graph.get(), "lseries"))) << c.what;
        EXPECT_TRUE(seriesNames().empty()) << c.what; // nothing is drawn
    }
    addBG(*g);
    const auto first = graphOf(*g);
    addBG(*g);
    EXPECT_NE(graphOf(*g).get(), first.get()); // replaced
}

TEST_F(BackGroundGraphTest, AddPKExtBindsAPeakOnceAndDrawsNothing) {
    auto p = peak(*g, false, {1, 2, 3});
    addPK(*p);
    const auto graph = graphOf(*p);
    ASSERT_TRUE(graph);
    EXPECT_EQ(get(graph.get(), "pk").pdispVal, static_cast<IDispatch*>(p.get()));
    EXPECT_EQ(get(graph.get(), "spec").pdispVal, static_cast<IDispatch*>(d.get()));
    EXPECT_EQ(get(graph.get(), "GSControl").pdispVal, chartDispatch());
    EXPECT_EQ(get(graph.get(), "cdoc").pdispVal, static_cast<IDispatch*>(view.get()));
    EXPECT_EQ(get(graph.get(), "gsc").pdispVal, static_cast<IDispatch*>(view.get()));
    addPK(*p);
    EXPECT_EQ(graphOf(*p).get(), graph.get());
    // unfitted: no series, also when shown
    updatePeak(*g, *p);
    put(graph.get(), "Visible", com::Variant(true));
    EXPECT_TRUE(seriesNames().empty());
    EXPECT_TRUE(isNothing(get(graph.get(), "lseries")));
}

TEST_F(BackGroundGraphTest, CurvesAreDrawnRawAndScaledOnUpdateButTheEnvelopeNever) {
    auto p = peak(*g, true, {1, 2, 3});
    addBG(*g);
    addPK(*p);
    com::check(d->put_XShift(0.5));
    com::check(d->put_BEShift(-1.0));
    com::check(d->put_YScale(2.0));
    com::check(d->put_YOffset(100.0));
    updatePeak(*g, *p);
    updateGroup(*g);
    const Points envelope{{12.5, 11}, {11.5, 22}, {10.5, 33}};
    EXPECT_EQ(points("0"), envelope);
    EXPECT_EQ(points("1"), (Points{{12.5, 10}, {11.5, 20}, {10.5, 30}}));
    EXPECT_EQ(points("2"), (Points{{12.5, 11}, {11.5, 22}, {10.5, 33}}));
    EXPECT_EQ(series("1")->Color, viewer::viewerState().GBackColor);
    EXPECT_EQ(series("2")->Color, viewer::viewerState().GBackColor);
    EXPECT_EQ(series("0")->Color, viewer::viewerState().GPeakColor);
    EXPECT_EQ(series("0")->PointColor(2), viewer::viewerState().GPeakColor);

    updatePeak(*g, *p);
    updateGroup(*g);
    EXPECT_EQ(seriesNames(), (std::vector<std::string>{"0", "1", "2"})); // in place
    EXPECT_EQ(points("0"), envelope);
    EXPECT_EQ(points("1"), (Points{{12.5, 120}, {11.5, 140}, {10.5, 160}}));
    EXPECT_EQ(points("2"), (Points{{12.5, 122}, {11.5, 144}, {10.5, 166}}));
    EXPECT_EQ(get(graphOf(*g).get(), "grapharray").toLong(), 3);
    EXPECT_EQ(get(graphOf(*g).get(), "graphtarray").toLong(), 4);
    EXPECT_EQ(get(graphOf(*p).get(), "grapharray").toLong(), 2);
}

TEST_F(BackGroundGraphTest, AGroupOfAHiddenDatasetIsLeftAsItIs) {
    addBG(*g);
    const auto graph = graphOf(*g);
    EXPECT_FALSE(get(graph.get(), "Visible").toBool()); // before the first DataUpdate
    com::check(d->put_Visible(VARIANT_FALSE));
    updateGroup(*g);
    EXPECT_TRUE(seriesNames().empty());
    EXPECT_FALSE(get(graph.get(), "Visible").toBool());
    com::check(d->put_Visible(VARIANT_TRUE));
    updateGroup(*g);
    EXPECT_TRUE(get(graph.get(), "Visible").toBool());
    com::check(d->put_Visible(VARIANT_FALSE));
    com::check(d->put_YScale(3.0));
    updateGroup(*g);
    EXPECT_EQ(points("0"), (Points{{13, 10}, {12, 20}, {11, 30}}));
}

TEST_F(BackGroundGraphTest, AGroupFittedLaterShowsItsCompositeOnlyOnceBoundAgain) {
    auto p = peak(*g, false, {1, 2, 3});
    addBG(*g);
    fit(*g, *p);
    updateGroup(*g);
    EXPECT_EQ(seriesNames(), (std::vector<std::string>{"0"}));
    EXPECT_TRUE(isNothing(get(graphOf(*g).get(), "tlseries")));
    addBG(*g); // the earlier object goes, taking its background along
    EXPECT_TRUE(seriesNames().empty());
    updateGroup(*g);
    EXPECT_EQ(seriesNames(), (std::vector<std::string>{"1", "2"}));
    EXPECT_FALSE(isNothing(get(graphOf(*g).get(), "tlseries")));
}

TEST_F(BackGroundGraphTest, AGroupWithoutBackgroundDrawsNothing) {
    auto bare = modeltest::make<ICompositionGroup>("MirlReduce.CompositionGroup");
    com::check(bare->put_HighBEIndex(0));
    com::check(bare->put_MidBEIndex(0));
    com::check(bare->put_LowBEIndex(2));
    modeltest::append(*d, &ISpectrumDataset::get_CompositionGroups, bare.get());
    addBG(*bare);
    EXPECT_NO_THROW(updateGroup(*bare)); // silently
    EXPECT_TRUE(seriesNames().empty());
}

TEST_F(BackGroundGraphTest, AnUndoneFitFailsTheUpdateAndKeepsTheEnvelope) {
    auto p = peak(*g, true, {1, 2, 3});
    addPK(*p);
    updatePeak(*g, *p);
    const Points before = points("0");
    com::check(p->put_EnvelopeArray(storetest::longArray({7, 7, 7})));
    com::check(p->put_IsFitted(VARIANT_FALSE));
    try {
        updatePeak(*g, *p);
        ADD_FAILURE() << "no error";
    } catch (const com::Error& e) {
        EXPECT_NE(std::string(e.what()).find("There is no envelope for a non-fitted peak"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(points("0"), before);
}

TEST_F(BackGroundGraphTest, PointsBeyondTheGroupStayOnAnUpdate) {
    addBG(*g);
    updateGroup(*g);
    model->SeriesList[2].AddXY(99, 99);
    com::check(d->put_YOffset(1.0));
    updateGroup(*g);
    EXPECT_EQ(points("0"), (Points{{13, 11}, {12, 21}, {11, 31}, {99, 99}}));
}

TEST_F(BackGroundGraphTest, ASeriesNoLongerOnTheChartIsNotFoundAndHidingRemovesNothing) {
    auto p = peak(*g, true, {1, 2, 3});
    addBG(*g);
    addPK(*p);
    updatePeak(*g, *p);
    updateGroup(*g);
    model->RemoveAllSeries();
    for (const char* name : {"a", "b", "c", "d", "e"})
        model->AddSeries(chart::scFastLine).Name = name;
    for (const char* member : {"grapharray", "graphtarray"})
        EXPECT_EQ(get(graphOf(*g).get(), member).toLong(), 0) << member;
    EXPECT_EQ(get(graphOf(*p).get(), "grapharray").toLong(), 0);
    put(graphOf(*g).get(), "Visible", com::Variant(false));
    EXPECT_EQ(model->SeriesCount(), 5u);
    EXPECT_TRUE(isNothing(get(graphOf(*p).get(), "lseries")));
}

TEST_F(BackGroundGraphTest, VisibleHidesAndRedrawsTheGroupWithItsPeaks) {
    auto fitted = peak(*g, true, {1, 2, 3});
    auto other = peak(*g, true, {3, 2, 1});
    addBG(*g);
    addPK(*fitted);
    updatePeak(*g, *fitted);
    updateGroup(*g);
    EXPECT_EQ(seriesNames(), (std::vector<std::string>{"0", "1", "2"}));
    const auto graph = graphOf(*g);
    put(graph.get(), "Visible", com::Variant(false));
    EXPECT_TRUE(seriesNames().empty());
    EXPECT_TRUE(graphOf(*other)); // made through the view's AddPKExt
    EXPECT_TRUE(isNothing(get(graph.get(), "lseries")));
    EXPECT_TRUE(isNothing(get(graph.get(), "tlseries")));
    put(graph.get(), "Visible", com::Variant(true));
    EXPECT_EQ(seriesNames(), (std::vector<std::string>{"3", "4", "5", "6"}));
}

TEST_F(BackGroundGraphTest, ReleasingABackGroundTakesItsSeriesOffButAPeakDoesNot) {
    auto p = peak(*g, true, {1, 2, 3});
    addBG(*g);
    addPK(*p);
    updatePeak(*g, *p);
    updateGroup(*g);
    const com::WeakRef<IDispatch> background(graphOf(*g).get());
    const com::WeakRef<IDispatch> envelope(graphOf(*p).get());
    com::check(p->put_ObjectRef(nullptr));
    EXPECT_TRUE(envelope.empty());
    EXPECT_EQ(seriesNames(), (std::vector<std::string>{"0", "1", "2"}));
    com::check(g->put_ObjectRef(nullptr));
    EXPECT_TRUE(background.empty());
    EXPECT_EQ(seriesNames(), (std::vector<std::string>{"0"}));
}

TEST_F(BackGroundGraphTest, DroppedModelObjectsReadAsNothing) {
    auto p = peak(*g, true, {1, 2, 3});
    addBG(*g);
    addPK(*p);
    const auto background = graphOf(*g);
    const auto envelope = graphOf(*p);
    updateGroup(*g);
    g = nullptr;
    p = nullptr;
    d = nullptr; // the whole tree goes, and its graph objects lose their references
    EXPECT_TRUE(isNothing(get(background.get(), "BackGrnd")));
    EXPECT_FALSE(get(background.get(), "Visible").toBool());
    EXPECT_TRUE(isNothing(get(envelope.get(), "pk")));
    EXPECT_TRUE(isNothing(get(envelope.get(), "spec")));
    view = nullptr;
    EXPECT_TRUE(isNothing(get(background.get(), "gsc")));
    EXPECT_TRUE(isNothing(get(envelope.get(), "cdoc")));
}

TEST_F(BackGroundGraphTest, ColourChangeRecoloursBackgroundsAndEnvelopes) {
    viewer::PKCGColorChange(nullptr); // no document: nothing
    auto doc = modeltest::make<IEDoc>("MirlReduce.EDoc");
    modeltest::append(*doc, &IEDoc::get_Datasets, d.get());
    auto p = peak(*g, true, {1, 2, 3});
    addBG(*g);
    addPK(*p);
    updatePeak(*g, *p);
    updateGroup(*g);
    com::check(d->put_Visible(VARIANT_FALSE)); // hidden datasets too
    auto& state = viewer::viewerState();
    state.GBackColor = 0x111111;
    state.GPeakColor = 0x222222;
    const chart::Color composite = series("2")->Color;
    viewer::PKCGColorChange(doc.get());
    EXPECT_EQ(series("1")->Color, 0x111111);
    EXPECT_EQ(series("0")->Color, 0x222222);
    EXPECT_EQ(series("2")->Color, composite);

    auto bare = peak(*g, true, {1, 2, 3}); // without its graph object
    try {
        viewer::PKCGColorChange(doc.get());
        ADD_FAILURE() << "no error";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.number(), vb::errObjectNotSet);
    }
}

} // namespace
