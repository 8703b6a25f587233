// The view control offscreen: a fitted document of a generated project database shown series by
// series, its events in order, the purges, the start-up configuration and the spectrum list.
#include "Viewer/view/tests/ViewCtlFixture.h"
#include "platform/registry/TRegistry.h"
#include "platform/vb/Conversions.h"

#include <gtest/gtest.h>

using namespace viewctltest;

namespace {

// The series a spectrum's drawing owns: its own, and per group the background, the composite
// once the group's first peak is fitted, and an envelope per fitted peak.
std::size_t seriesOwnedBy(IDispatch* spectrum) {
    std::size_t n = 1;
    for (const Object& group : itemsOf(spectrum, "CompositionGroups")) {
        const auto peaks = itemsOf(group.get(), "Peaks");
        n += 1;
        if (!peaks.empty() && com::getProperty(peaks[0].get(), "IsFitted").toBool())
            n += 1;
        for (const Object& peak : peaks)
            n += com::getProperty(peak.get(), "IsFitted").toBool() ? 1 : 0;
    }
    return n;
}

LONG seriesPosition(IDispatch* model, const char* member = "grapharray") {
    return com::getProperty(graphOf(model).get(), member).toLong();
}

com::ComPtr<ISpectrumDataset> newViewSpectrum(const std::string& name) {
    auto spec = com::createInstance<ISpectrumDataset>(std::string("MirlReduce.SpectrumDataset"));
    com::check(spec->put_Name(com::Bstr(name).get()));
    com::check(spec->put_Visible(VARIANT_TRUE));
    return spec;
}

} // namespace

TEST_F(ViewCtlTest, ShowsEachSpectrumWithItsBackgroundsEnvelopesAndLabels) {
    site();
    loadSample();
    const auto shown = spectra();
    ASSERT_EQ(shown.size(), 2u);

    std::size_t expected = 2; // the chart's two reserved series
    std::size_t drawn = 0;
    for (const Object& spectrum : shown) {
        if (!com::getProperty(spectrum.get(), "Visible").toBool()) {
            EXPECT_EQ(seriesPosition(spectrum.get()), 0) << "a hidden spectrum has no series";
            continue;
        }
        ++drawn;
        expected += seriesOwnedBy(spectrum.get());
        const LONG own = seriesPosition(spectrum.get());
        ASSERT_GT(own, 1);
        const auto& series = graph().SeriesList[static_cast<std::size_t>(own)];
        const LONG points = com::getProperty(spectrum.get(), "Npts").toLong();
        ASSERT_EQ(series.Count(), points);
        // Binding energy falls to the right: the series runs from the lowest energy up.
        EXPECT_LT(series.XValues.front(), series.XValues.back());
        EXPECT_TRUE(graph().BottomAxis.Inverted || series.XValues.front() < series.XValues.back());
        for (const Object& group : itemsOf(spectrum.get(), "CompositionGroups")) {
            EXPECT_GT(seriesPosition(group.get()), 1);
            EXPECT_GT(seriesPosition(group.get(), "graphtarray"), 1);
            for (const Object& peak : itemsOf(group.get(), "Peaks")) {
                ASSERT_TRUE(com::getProperty(peak.get(), "IsFitted").toBool());
                EXPECT_GT(seriesPosition(peak.get()), 1);
                for (const Object& note : itemsOf(peak.get(), "Annotations"))
                    EXPECT_TRUE(graphOf(note.get())) << "every label has its text object";
            }
        }
    }
    EXPECT_EQ(drawn, 1u);
    EXPECT_EQ(graph().SeriesCount(), expected);

    // After a paint every text stands where its annotation says.
    paint();
    for (const Object& spectrum : shown) {
        if (!com::getProperty(spectrum.get(), "Visible").toBool())
            continue;
        const double shift = com::getProperty(spectrum.get(), "XShift").toDouble() +
                             com::getProperty(spectrum.get(), "BEShift").toDouble();
        for (const Object& group : itemsOf(spectrum.get(), "CompositionGroups"))
            for (const Object& peak : itemsOf(group.get(), "Peaks"))
                for (const Object& note : itemsOf(peak.get(), "Annotations")) {
                    const Object text = graphOf(note.get());
                    const double be = com::getProperty(note.get(), "XOffset").toDouble() + shift;
                    const double counts = com::getProperty(note.get(), "YOffset").toDouble();
                    EXPECT_NEAR(com::getProperty(text.get(), "SDX").toDouble(),
                                graph().CalcPosValue(chart::AxisKind::Bottom, be), 1.0);
                    EXPECT_NEAR(com::getProperty(text.get(), "SDY").toDouble(),
                                graph().CalcPosValue(chart::AxisKind::Left, counts), 1.0);
                }
    }
}

TEST_F(ViewCtlTest, EventsReachTheHostInOrder) {
    site();
    viewer::sample::WriteSampleProject(databasePath());
    // Loaded elsewhere, as the document panel loads one: no graph objects yet.
    com::ComPtr<IEDoc> loaded = com::createInstance<IEDoc>(std::string("MirlReduce.EDoc"));
    const auto maker = std::exchange(viewer::viewerState().newGraphObject, nullptr);
    LoadSaveDoc::LoadReducedDocument(nullptr, loaded, databasePath(), viewer::sample::ProjectName,
                                     viewer::sample::ExperimentName);
    viewer::viewerState().newGraphObject = maker;
    m_events.clear();

    VARIANT_BOOL replace = VARIANT_FALSE; // an empty view: a replace after all
    IDispatch* given = loaded.get();
    VARIANT result;
    ASSERT_EQ(m_view->DorviTryLoadDoc(&given, &replace, &result), S_OK);
    EXPECT_EQ(replace, VARIANT_TRUE);
    const auto shown = spectra();
    ASSERT_EQ(shown.size(), 2u);
    const std::string first = com::getProperty(shown[0].get(), "Name").toString();
    const std::string second = com::getProperty(shown[1].get(), "Name").toString();
    EXPECT_EQ(m_events, (std::vector<std::string>{"SpectrumChanged(-," + first + ")",
                                                  "SpectrumChanged(-," + first + ")",
                                                  "SpectumListChanged(" + first + ",0)"}));

    m_events.clear();
    com::putProperty(view(), "CSpectrum", com::Variant(shown[1].get()));
    com::putProperty(view(), "CSpectrum", com::Variant(shown[1].get()));
    com::putProperty(view(), "ccycle", com::Variant(SHORT(3)));
    com::callMethod(view(), "UpdateDocList");
    const std::vector<com::Variant> one{com::Variant(shown[0].get())};
    com::callMethod(view(), "el_spectrumChange", one);
    const Object peak = itemsOf(itemsOf(shown[0].get(), "CompositionGroups")[0].get(), "Peaks")[0];
    const std::vector<com::Variant> pk{com::Variant(peak.get())};
    com::callMethod(view(), "AdviseNewAreaPeak", pk);
    EXPECT_EQ(m_events, (std::vector<std::string>{
                            "SpectrumChanged(" + first + "," + second + ")",
                            "SpectrumChanged(" + second + "," + second + ")",
                            "SpectumListChanged(" + second + ",3)",
                            "SpectrumChanged(" + first + "," + second + ")",
                            "AddAreaPeak",
                        }));

    // A spectrum met for the first time is hidden until it is shown. A step of the tracker to
    // the next channel of the shown one reaches the host as STrack at the next paint.
    EXPECT_FALSE(com::getProperty(view(), "ScanVisible").toBool());
    com::putProperty(view(), "ScanVisible", com::Variant(true));
    paint();
    const Object tracker = objectOf(com::getProperty(view(), "STracker"));
    com::callMethod(tracker.get(), "Right");
    m_events.clear();
    m_view->graph1().grab();
    ASSERT_FALSE(m_events.empty());
    for (const auto& e : m_events)
        EXPECT_EQ(e, "STrack");
}

TEST_F(ViewCtlTest, RemovingEverySpectrumLeavesNoSeriesPeakOrAnnotation) {
    site();
    loadSample();
    std::vector<Object> groups;
    std::vector<Object> removedPeaks;
    for (const Object& spectrum : spectra())
        for (const Object& group : itemsOf(spectrum.get(), "CompositionGroups")) {
            groups.push_back(group);
            for (const Object& peak : itemsOf(group.get(), "Peaks"))
                removedPeaks.push_back(peak);
        }
    ASSERT_FALSE(removedPeaks.empty());
    for (const Object& spectrum : spectra()) {
        const std::vector<com::Variant> args{com::Variant(spectrum.get())};
        com::callMethod(view(), "RemoveSpectrumObj", args);
        EXPECT_TRUE(itemsOf(spectrum.get(), "Annotations").empty());
        EXPECT_FALSE(graphOf(spectrum.get()));
    }
    EXPECT_TRUE(spectra().empty());
    EXPECT_EQ(graph().SeriesCount(), 2u) << "only the reserved series are left";
    for (const Object& group : groups)
        EXPECT_TRUE(itemsOf(group.get(), "Peaks").empty());
    for (const Object& peak : removedPeaks) {
        EXPECT_TRUE(itemsOf(peak.get(), "Annotations").empty());
        EXPECT_FALSE(graphOf(peak.get()));
    }
    EXPECT_TRUE(graph().AutoRepaint);
}

TEST_F(ViewCtlTest, StartUpTakesTheConfigurationKey) {
    struct Case {
        const char* hspot;
        const char* laxis;
        const char* rounding;
        int16_t hotspot;
        const char* stored;
        double leftIncrement;
        bool roundFirst;
    };
    const Case cases[] = {
        {"0", "-1", "", 8, "8", 1, false},
        {"12", "5", "0", 12, "12", 5, false},
        {"10.5", "2", "1", 10, "10", 2, true},
    };
    for (const Case& c : cases) {
        // Without the chart preference server no chart setting is applied over what the
        // configuration set.
        if (viewertest::chartPrefsServerBuilt()) {
            const std::string command = (testsupport::binDir() / "regsvr").string() + " -u -s " +
                                        (testsupport::binDir() / "libMirlChartPrefs.so").string();
            ASSERT_EQ(std::system(command.c_str()), 0);
        }
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Norvane\\Veltro\\Configuration", true));
        reg.WriteString("Hspot", c.hspot);
        reg.WriteString("Laxis", c.laxis);
        reg.WriteString("GridRounding", c.rounding);
        auto made = ViewCtl::create();
        EXPECT_EQ(viewer::viewerState().GHotspot, c.hotspot) << c.hspot;
        EXPECT_EQ(reg.ReadString("Hspot"), c.stored) << c.hspot;
        const chart::Chart& chart = made->graph1().chart();
        EXPECT_EQ(chart.LeftAxis.Increment, c.leftIncrement) << c.laxis;
        EXPECT_EQ(chart.BottomAxis.Labels.RoundFirstLabel, c.roundFirst) << c.rounding;
        EXPECT_EQ(chart.BottomAxis.Labels.ValueFormat, "####0.#");
        ASSERT_EQ(chart.SeriesCount(), 2u);
        EXPECT_FALSE(chart.SeriesList[0].Active);
        EXPECT_FALSE(chart.SeriesList[1].Active);
        EXPECT_TRUE(made->ActiveBar1().Bands("mnuGBand").Tools("mnuMarkers").Checked());
    }
}

TEST_F(ViewCtlTest, LoadingOpensTheProgramDatabaseAndMakesAnEmptyDocument) {
    site();
    EXPECT_TRUE(viewer::viewerState().GProgramDB);
    EXPECT_EQ(viewer::viewerState().GBackColor, 65535);
    EXPECT_EQ(viewer::viewerState().GPeakColor, 255);
    ASSERT_TRUE(doc());
    EXPECT_TRUE(spectra().empty());
    EXPECT_EQ(com::getProperty(view(), "Gmode").toString(), "Z");
    EXPECT_TRUE(objectOf(com::getProperty(view(), "STracker")));
    const com::Variant table = com::getProperty(view(), "scofield");
    EXPECT_EQ(table.vt, VT_ARRAY | VT_VARIANT);
    EXPECT_FALSE(objectOf(com::getProperty(view(), "MarkLink")));
    // The tool bar and the menus late-bound, as the modes reach them.
    const Object bar = objectOf(com::getProperty(view(), "MDocBar"));
    ASSERT_TRUE(bar);
    const std::vector<com::Variant> band{com::Variant("MNUGBAND")};
    const Object graphic = objectOf(com::getProperty(bar.get(), "Bands", band));
    const std::vector<com::Variant> tool{com::Variant("mnuMarkers")};
    EXPECT_TRUE(
        com::getProperty(objectOf(com::getProperty(graphic.get(), "Tools", tool)).get(), "Checked")
            .toBool());
    for (const char* menu : {"Popx1", "Popx2", "popSetSpecs"})
        EXPECT_TRUE(objectOf(com::getProperty(view(), menu))) << menu;
    EXPECT_EQ(com::getProperty(view(), "Scounter").toString(), "0");
    EXPECT_EQ(com::getProperty(view(), "Scounter").toString(), "1");
}

TEST_F(ViewCtlTest, ObsoleteAndGraphServerMembersSayTheyAreNotSupported) {
    site();
    for (const char* member : {"setZoom", "SetArea", "UnSetArea", "SetPeak", "UnSetPeak"})
        EXPECT_THROW(com::callMethod(view(), member), com::Error) << member;
    EXPECT_NO_THROW(com::callMethod(view(), "unSetZoom"));
    EXPECT_EQ(com::callMethod(view(), "GetGraphArray").toLong(), 1);
    try {
        com::callMethod(view(), "GetGraphArray");
        ADD_FAILURE() << "no error";
    } catch (const com::Error& e) {
        EXPECT_NE(std::string(e.what()).find("numsets"), std::string::npos) << e.what();
    }
}

TEST_F(ViewCtlTest, DeletingTheCurrentSpectrumChoosesItsNeighbour) {
    struct Case {
        int count;
        SHORT deleted;
        SHORT current;
        const char* next;
    };
    const Case cases[] = {{3, 1, 1, "s2"}, {3, 3, 3, "s2"}, {1, 1, 1, "-"}, {3, 2, 1, "-"}};
    site();
    for (const Case& c : cases) {
        const Object d = doc();
        for (const Object& s : spectra()) {
            const std::vector<com::Variant> args{com::Variant(s.get())};
            com::callMethod(view(), "RemoveSpectrumObj", args);
        }
        for (int i = 1; i <= c.count; ++i) {
            const auto spec = newViewSpectrum("s" + std::to_string(i));
            const std::vector<com::Variant> args{com::Variant(static_cast<IDispatch*>(spec.get()))};
            com::callMethod(objectOf(com::getProperty(d.get(), "Datasets")).get(), "Add", args);
        }
        com::callMethod(view(), "HookupSpec");
        const std::vector<com::Variant> current{com::Variant(c.current)};
        com::putProperty(view(), "CSpectrum", com::callMethod(view(), "GetSpectrum", current));
        const std::vector<com::Variant> deleted{com::Variant(c.deleted)};
        com::callMethod(view(), "DeleteSpectrum", deleted);
        EXPECT_EQ(nameOf(com::getProperty(view(), "CSpectrum")), c.next)
            << c.count << " " << c.deleted << " " << c.current;
        EXPECT_EQ(spectra().size(), static_cast<std::size_t>(c.count - 1));
    }
}

TEST_F(ViewCtlTest, RemoveTempSpecTakesOnlyTemporarySpectraMarkedToGo) {
    struct Case {
        const char* name;
        bool temp;
        const char* persist; // none: no item
        bool removed;
    };
    const Case cases[] = {{"kept true", true, "True", false},
                          {"kept no item", true, nullptr, false},
                          {"kept not temporary", false, "T", false},
                          {"removed", true, "t", true}};
    site();
    const Object datasets = objectOf(com::getProperty(doc().get(), "Datasets"));
    for (const Case& c : cases) {
        const auto spec = newViewSpectrum(c.name);
        com::check(spec->put_IsTemp(toVariantBool(c.temp)));
        com::ComPtr<IPropertyList> list;
        com::check(spec->get_Properties(list.put()));
        com::check(list->Add(com::Bstr("Color").get(), com::Variant(LONG(255))));
        if (c.persist)
            com::check(list->Add(com::Bstr("Persist").get(), com::Variant(c.persist)));
        const std::vector<com::Variant> args{com::Variant(static_cast<IDispatch*>(spec.get()))};
        com::callMethod(datasets.get(), "Add", args);
    }
    m_events.clear();
    com::callMethod(view(), "RemoveTempSpec");
    std::vector<std::string> left;
    for (const Object& s : spectra())
        left.push_back(com::getProperty(s.get(), "Name").toString());
    EXPECT_EQ(left, (std::vector<std::string>{"kept true", "kept no item", "kept not temporary"}));
    EXPECT_EQ(m_events, (std::vector<std::string>{"SpectumListChanged(-,0)"}));
}

TEST_F(ViewCtlTest, ADirtyDocumentIsQuestionedWhenTheViewEnds) {
    site();
    com::putProperty(doc().get(), "IsDirty", com::Variant(true));
    m_boxes->push(ui::Answer::No);
    m_connection = {};
    m_host.reset();
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].text,
              "You have an active spectrum within the current document.  Would you like to save it "
              "before exiting?");
}
