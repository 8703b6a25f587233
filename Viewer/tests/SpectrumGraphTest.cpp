// The graph object of a dataset (Spectrum) on a chart control, with datasets of the reduction
// server and a stand-in of the view control.
#include "Viewer/tests/GraphObjectFixture.h"
#include "platform/com/WeakRef.h"

namespace {

using graphtest::Point;
using graphtest::Points;

class SpectrumGraphTest : public graphtest::GraphObjectTest {
protected:
    double update(IDispatch* graph) { return call(graph, "DataUpdate").toDouble(); }

    static com::Variant item(ISpectrumDataset& d, const char* key) {
        return storetest::property(d, key);
    }
    static LONG itemCount(ISpectrumDataset& d) {
        com::ComPtr<IPropertyList> list;
        com::check(d.get_Properties(list.put()));
        LONG count = 0;
        com::check(list->get_Count(&count));
        return count;
    }

    // The preferences of the view: logs its calls with their arguments; increments 5 and 2.
    com::ComPtr<viewertest::FakeDispatch> preferences() {
        auto prefs = viewertest::FakeDispatch::create();
        const auto logged = [this](const char* name) {
            return [this, name](const std::vector<com::Variant>& args) {
                std::string entry = name;
                for (const auto& a : args)
                    entry += " " + a.toString();
                prefCalls.push_back(entry);
                return com::Variant();
            };
        };
        prefs->addMethod("UpdateXMinMax", logged("UpdateXMinMax"));
        prefs->addMethod("UpdateYMinMax", logged("UpdateYMinMax"));
        prefs->addMethod("ComputeBottomInc", [this](const std::vector<com::Variant>&) {
            prefCalls.push_back("ComputeBottomInc");
            return com::Variant(5.0);
        });
        prefs->addMethod("ComputeLeftInc", [this](const std::vector<com::Variant>&) {
            prefCalls.push_back("ComputeLeftInc");
            return com::Variant(2.0);
        });
        prefs->addMethod("UpdateRegistry", logged("UpdateRegistry"));
        view->addProperty("GDynaPref", com::Variant(static_cast<IDispatch*>(prefs.get())));
        return prefs;
    }

    std::vector<std::string> prefCalls;
};

TEST_F(SpectrumGraphTest, DrawsTheChannelsFromLastToFirstWithTheUnscannedEndPoint) {
    struct Case {
        const char* what;
        double lowBe;
        double step;
        bool scanned;
        Points expected;
    };
    const Case cases[] = {
        {"scanned", 10.0, 1.0, true, {{10, 7}, {11, 6}, {12, 5}}},
        {"unscanned, DBe 1", 10.0, 1.0, false, {{10, 7}, {11, 6}, {12, 5}, {14, 5}}},
        {"unscanned, DBe 0.4", 11.2, 0.4, false, {{11.2, 7}, {11.6, 6}, {12, 5}, {13, 5}}},
    };
    for (const Case& c : cases) {
        auto d = dataset({5, 6, 7}, c.lowBe, c.step, c.scanned);
        auto graph = bind(*d);
        const double figure = update(graph.get());
        const std::string name = std::to_string(counter - 1);
        const Points drawn = points(name);
        ASSERT_EQ(drawn.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_DOUBLE_EQ(drawn[i].first, c.expected[i].first) << c.what << " " << i;
            EXPECT_DOUBLE_EQ(drawn[i].second, c.expected[i].second) << c.what << " " << i;
        }
        EXPECT_DOUBLE_EQ(figure, c.expected.back().first) << c.what;
        const chart::Series* s = series(name);
        EXPECT_EQ(s->Kind, chart::scFastLine) << c.what;
        EXPECT_EQ(s->PointLabel(0), "") << c.what;
        EXPECT_EQ(s->PointColor(drawn.size() - 1), s->Color) << c.what;
    }
}

TEST_F(SpectrumGraphTest, AFreeColourIsStoredOnceAndKept) {
    auto first = dataset({5, 6, 7});
    auto graph = bind(*first);
    const LONG items = itemCount(*first);
    update(graph.get());
    const LONG colour = item(*first, "Color").toLong();
    EXPECT_EQ(colour, 0x008000); // red is taken by the reserved series
    EXPECT_EQ(get(graph.get(), "Color").toLong(), colour);
    EXPECT_EQ(series("0")->Color, colour);
    update(graph.get());
    EXPECT_EQ(itemCount(*first), items + 1);
    EXPECT_EQ(item(*first, "Color").toLong(), colour);

    auto second = dataset({1, 2});
    update(bind(*second).get());
    EXPECT_NE(item(*second, "Color").toLong(), colour);

    auto given = dataset({1, 2});
    com::ComPtr<IPropertyList> list;
    com::check(given->get_Properties(list.put()));
    com::check(list->Add(com::Bstr("Color").get(), com::Variant(LONG(0x123456))));
    com::check(list->Add(com::Bstr("LineStyle").get(), com::Variant(SHORT(2))));
    update(bind(*given).get());
    EXPECT_EQ(series("2")->Color, 0x123456);
    EXPECT_EQ(series("2")->Pen.Style, 2);
    EXPECT_EQ(series("0")->Pen.Style, 0); // no "LineStyle": solid, and none is added
    EXPECT_EQ(item(*first, "LineStyle").vt, VT_EMPTY);
}

TEST_F(SpectrumGraphTest, AHiddenDatasetIsNotDrawnAndKeepsWhatItShows) {
    auto d = dataset({5, 6, 7});
    auto graph = bind(*d);
    com::check(d->put_Visible(VARIANT_FALSE));
    EXPECT_EQ(update(graph.get()), 0.0);
    EXPECT_TRUE(seriesNames().empty());
    EXPECT_TRUE(isNothing(get(graph.get(), "lseries")));

    com::check(d->put_Visible(VARIANT_TRUE));
    update(graph.get());
    com::check(d->put_Visible(VARIANT_FALSE));
    com::check(d->put_Data(storetest::longArray({50, 60, 70})));
    update(graph.get());
    EXPECT_EQ(points("0"), (Points{{10, 7}, {11, 6}, {12, 5}}));
    EXPECT_FALSE(get(graph.get(), "Visible").toBool());

    put(graph.get(), "Visible", com::Variant(SHORT(0)));
    EXPECT_TRUE(seriesNames().empty());
    EXPECT_TRUE(isNothing(get(graph.get(), "lseries")));
}

TEST_F(SpectrumGraphTest, OnlyTrueRefreshesTheAxisPreferences) {
    struct Case {
        SHORT value;
        bool refreshed;
    };
    for (const Case c : {Case{1, false}, Case{-1, true}}) {
        auto prefs = preferences();
        prefCalls.clear();
        auto d = dataset({5, 6, 7});
        com::check(d->put_Visible(VARIANT_FALSE));
        auto graph = bind(*d);
        put(graph.get(), "Visible", com::Variant(c.value));
        VARIANT_BOOL visible = VARIANT_FALSE;
        com::check(d->get_Visible(&visible));
        EXPECT_EQ(visible, VARIANT_TRUE) << c.value;
        EXPECT_FALSE(points(std::to_string(counter - 1)).empty()) << c.value;
        EXPECT_EQ(!prefCalls.empty(), c.refreshed) << c.value;
        put(graph.get(), "Visible", com::Variant(SHORT(0)));
    }
}

TEST_F(SpectrumGraphTest, RefreshPassesTheRangesAndKeepsTheTitlesTheViewGivesBack) {
    auto prefs = preferences();
    auto d = dataset({5, 6, 7});
    auto graph = bind(*d);
    update(graph.get());
    put(graph.get(), "Footer", com::Variant("my footer"));
    put(graph.get(), "Header", com::Variant("my title"));
    footerAnswer = "stored footer";
    titleAnswer = "built title";
    call(graph.get(), "RefreshChartProps");
    EXPECT_EQ(prefCalls,
              (std::vector<std::string>{"UpdateXMinMax 10 12", "UpdateYMinMax 5 7",
                                        "ComputeBottomInc", "ComputeLeftInc", "UpdateRegistry"}));
    EXPECT_EQ(model->BottomAxis.Increment, 5.0);
    EXPECT_EQ(model->LeftAxis.Increment, 2.0);
    EXPECT_EQ(calls, (std::vector<std::string>{"SetChartFooter(my footer,0)",
                                               "SetChartTitle(my title,0,0)"}));
    EXPECT_EQ(get(graph.get(), "Footer").toString(), "stored footer");
    EXPECT_EQ(get(graph.get(), "Header").toString(), "built title");
}

TEST_F(SpectrumGraphTest, AnExistingSeriesIsUpdatedInPlace) {
    struct Case {
        const char* what;
        std::vector<LONG> before;
        std::vector<LONG> after;
        bool scanned;
        Points expected;
    };
    const Case cases[] = {
        {"same size", {5, 6, 7}, {8, 9, 10}, true, {{10, 10}, {11, 9}, {12, 8}}},
        {"more points than needed: the surplus stays",
         {5, 6, 7, 8},
         {1, 2, 3},
         true,
         {{10, 3}, {11, 2}, {12, 1}, {13, 5}}},
        {"fewer points: padded, then written",
         {5, 6},
         {1, 2, 3},
         true,
         {{10, 3}, {11, 2}, {12, 1}}},
        {"unscanned after scanned: room for the end point",
         {5, 6, 7},
         {1, 2, 3},
         false,
         {{10, 3}, {11, 2}, {12, 1}, {14, 1}}},
    };
    for (const Case& c : cases) {
        auto d = dataset(c.before);
        auto graph = bind(*d);
        update(graph.get());
        const std::string name = std::to_string(counter - 1);
        const auto before = seriesNames();
        com::check(d->put_Data(storetest::longArray(c.after)));
        com::check(d->put_IsScanned(toVariantBool(c.scanned)));
        update(graph.get());
        EXPECT_EQ(seriesNames(), before) << c.what;
        EXPECT_EQ(points(name), c.expected) << c.what;
        put(graph.get(), "Visible", com::Variant(SHORT(0)));
    }
}

TEST_F(SpectrumGraphTest, PointsKeepTheColourTheyHadBeforeTheUpdate) {
    auto d = dataset({5, 6, 7});
    auto graph = bind(*d);
    update(graph.get());
    com::ComPtr<IPropertyList> list;
    com::check(d->get_Properties(list.put()));
    com::check(list->put_Item(com::Variant("Color"), com::Variant(LONG(0x0000AA))));
    update(graph.get());
    const chart::Series* s = series("0");
    EXPECT_EQ(s->Color, 0x0000AA);
    EXPECT_EQ(s->PointColor(0), 0x008000);
    update(graph.get());
    EXPECT_EQ(s->PointColor(0), 0x0000AA);
}

TEST_F(SpectrumGraphTest, ADatasetOfMoreThan32767PointsIsNotDrawn) {
    auto d = dataset(std::vector<LONG>(32768, 1));
    auto graph = bind(*d);
    EXPECT_EQ(update(graph.get()), 0.0);
    EXPECT_TRUE(seriesNames().empty());
}

TEST_F(SpectrumGraphTest, GroupsAndPeaksAreDrawnAfterTheDataset) {
    auto d = dataset({1, 2, 3, 4, 5});
    auto g = group(*d, 1, 3, {10, 20, 30}, {11, 22, 33});
    auto p = peak(*g, true, {1, 2, 3});
    addBG(*g);
    addPK(*p);
    update(bind(*d).get());
    // dataset, envelope, background, composite
    EXPECT_EQ(seriesNames(), (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_EQ(points("1"), (Points{{13, 11}, {12, 22}, {11, 33}}));
    EXPECT_EQ(points("2"), (Points{{13, 10}, {12, 20}, {11, 30}}));
    EXPECT_EQ(points("3"), (Points{{13, 11}, {12, 22}, {11, 33}}));
}

TEST_F(SpectrumGraphTest, AGroupWithoutItsGraphObjectEndsTheDrawingAfterTheSeries) {
    auto d = dataset({1, 2, 3, 4, 5});
    group(*d, 1, 3, {10, 20, 30});
    auto graph = bind(*d);
    EXPECT_EQ(update(graph.get()), 14.0);
    EXPECT_EQ(seriesNames(), (std::vector<std::string>{"0"}));
    EXPECT_EQ(item(*d, "Color").toLong(), 0x008000);
}

TEST_F(SpectrumGraphTest, HidingAndShowingTakesTheGroupCurvesAlong) {
    auto d = dataset({1, 2, 3, 4, 5});
    auto g = group(*d, 1, 3, {10, 20, 30});
    addBG(*g);
    auto graph = bind(*d);
    put(graph.get(), "Visible", com::Variant(SHORT(1)));
    EXPECT_EQ(seriesNames(), (std::vector<std::string>{"0", "1"}));
    put(graph.get(), "Visible", com::Variant(SHORT(0)));
    EXPECT_TRUE(seriesNames().empty());
    EXPECT_FALSE(get(graphOf(*g).get(), "Visible").toBool());
    put(graph.get(), "Visible", com::Variant(SHORT(1)));
    EXPECT_EQ(seriesNames().size(), 2u); // drawn anew under new names
}

TEST_F(SpectrumGraphTest, GrapharrayOfASeriesNoLongerOnTheChartIsZero) {
    auto d = dataset({5, 6, 7});
    auto graph = bind(*d);
    update(graph.get());
    EXPECT_EQ(get(graph.get(), "grapharray").toLong(), 2);
    model->RemoveSeries(2);
    model->AddSeries(chart::scFastLine).Name = "other";
    EXPECT_EQ(get(graph.get(), "grapharray").toLong(), 0);
    put(graph.get(), "Visible", com::Variant(SHORT(0)));
    EXPECT_EQ(seriesNames(), (std::vector<std::string>{"other"}));
    EXPECT_EQ(model->SeriesCount(), 3u); // the reserved series stay
}

TEST_F(SpectrumGraphTest, KillRemovesTheSeriesAndUnbinds) {
    auto d = dataset({5, 6, 7});
    auto graph = bind(*d);
    update(graph.get());
    call(graph.get(), "Kill");
    EXPECT_TRUE(seriesNames().empty());
    EXPECT_TRUE(isNothing(get(graph.get(), "GSControl")));
    EXPECT_TRUE(isNothing(get(graph.get(), "cdoc")));
    EXPECT_TRUE(isNothing(get(graph.get(), "lseries")));
    EXPECT_FALSE(graphOf(*d));
    EXPECT_EQ(get(graph.get(), "spec").pdispVal, static_cast<IDispatch*>(d.get()));
}

TEST_F(SpectrumGraphTest, TheGraphObjectKeepsNothingAlive) {
    auto d = dataset({5, 6, 7});
    auto graph = bind(*d);
    update(graph.get());
    const com::WeakRef<IDispatch> weak(graph.get());
    EXPECT_EQ(get(graph.get(), "cdoc").pdispVal, static_cast<IDispatch*>(view.get()));
    d = nullptr;
    EXPECT_TRUE(isNothing(get(graph.get(), "spec")));
    view = nullptr;
    EXPECT_TRUE(isNothing(get(graph.get(), "cdoc")));
    EXPECT_FALSE(get(graph.get(), "Visible").toBool());
    graph = nullptr;
    EXPECT_TRUE(weak.empty());

    auto owned = dataset({5, 6, 7});
    const com::WeakRef<IDispatch> drawn(bind(*owned).get());
    EXPECT_FALSE(drawn.empty());
    owned = nullptr; // the dataset owns its graph object
    EXPECT_TRUE(drawn.empty());
}

TEST_F(SpectrumGraphTest, MembersReadBackAndRefuseWhatTheyCannotHold) {
    auto graph = viewer::NewGraphObject("Spectrum");
    EXPECT_FALSE(get(graph.get(), "SVisible").toBool());
    EXPECT_FALSE(get(graph.get(), "Visible").toBool());
    EXPECT_EQ(get(graph.get(), "grapharray").toLong(), 0);
    EXPECT_EQ(update(graph.get()), 0.0);
    put(graph.get(), "Color", com::Variant(LONG(42)));
    EXPECT_EQ(get(graph.get(), "Color").toLong(), 42);
    auto notAChart = viewertest::FakeDispatch::create();
    EXPECT_THROW(
        put(graph.get(), "GSControl", com::Variant(static_cast<IDispatch*>(notAChart.get()))),
        com::Error);
    EXPECT_THROW(put(graph.get(), "spec", com::Variant(static_cast<IDispatch*>(notAChart.get()))),
                 com::Error);
    put(graph.get(), "cdoc", com::Variant(static_cast<IDispatch*>(nullptr)));
    EXPECT_TRUE(isNothing(get(graph.get(), "cdoc")));
}

} // namespace
