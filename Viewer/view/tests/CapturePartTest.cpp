// The capture metadata of the view control: every property's round trip on the current spectrum,
// its behaviour without one (nothing, or error 10505) and on a locked one, the group numbers, the
// cycle limit, the items of the property list, the document's texts and the shifts.
#include "Viewer/view/tests/ViewCtlFixture.h"
#include "platform/vb/Conversions.h"

#include <gtest/gtest.h>

using namespace viewctltest;

namespace {

enum class Kind {
    quiet,     // without a spectrum nothing happens; failures ignored
    letRaises, // the let raises 10505 without a spectrum
    bothRaise, // get and let raise 10505 without a spectrum
    plain,     // without a spectrum nothing happens; failures reach the host
};

struct CaptureCase {
    const char* name;
    com::Variant value; // written
    com::Variant back;  // read back
    com::Variant empty; // read without a spectrum
    Kind kind;
};

std::vector<CaptureCase> cases() {
    const com::Variant noText("");
    const com::Variant none;
    const DATE when = 45000.25;
    return {
        {"Recipe", com::Variant("R7"), com::Variant("R7"), noText, Kind::quiet},
        {"SFunction", com::Variant("Ag 3d"), com::Variant("Ag 3d"), noText, Kind::letRaises},
        {"SOperator", com::Variant("Ann"), com::Variant("Ann"), noText, Kind::letRaises},
        {"Xray", com::Variant(LONG(2)), com::Variant(LONG(2)), none, Kind::bothRaise},
        {"XRayType", com::Variant("Al"), com::Variant("Al"), none, Kind::bothRaise},
        {"Method", com::Variant("HiRes"), com::Variant("HiRes"), noText, Kind::letRaises},
        {"Experiment", com::Variant("E1"), com::Variant("E1"), noText, Kind::quiet},
        {"StartTime", com::Variant(when), com::Variant(when), com::Variant(DATE(0)), Kind::quiet},
        {"ScriptLineNumber", com::Variant(SHORT(12)), com::Variant(SHORT(12)),
         com::Variant(SHORT(0)), Kind::plain},
        {"DetWidth", com::Variant(1.25), com::Variant(1.25), com::Variant(0.0), Kind::quiet},
        {"comment", com::Variant("first"), com::Variant("first"), noText, Kind::quiet},
        {"Sig", com::Variant("TRUE"), com::Variant("True"), com::Variant("False"), Kind::quiet},
        {"Dither", com::Variant("1"), com::Variant("True"), com::Variant("False"), Kind::quiet},
        {"Hlin", com::Variant("true"), com::Variant("True"), com::Variant("False"), Kind::quiet},
        {"DwellMs", com::Variant(50.5), com::Variant(50.0), com::Variant(0.0), Kind::quiet},
        {"IsScanned", com::Variant(true), com::Variant(true), com::Variant(false), Kind::quiet},
        {"SDateAquired", com::Variant("1/2/2020 3:04:05 PM"), com::Variant("1/2/2020 3:04:05 PM"),
         noText, Kind::quiet},
        {"region", com::Variant("Region A"), com::Variant("Region A"), noText, Kind::quiet},
        {"LowBE", com::Variant(280.0), com::Variant(280.0), com::Variant(0.0), Kind::quiet},
        {"CenterBE", com::Variant(285.0), com::Variant(285.0), com::Variant(0.0), Kind::quiet},
        {"nscans", com::Variant(LONG(4)), com::Variant(LONG(4)), com::Variant(LONG(0)),
         Kind::quiet},
        {"SpotSize", com::Variant(LONG(3)), com::Variant(LONG(3)), com::Variant(LONG(0)),
         Kind::quiet},
        {"SpotType", com::Variant(LONG(5)), com::Variant(LONG(5)), com::Variant(LONG(0)),
         Kind::quiet},
        {"Resolution", com::Variant(LONG(2)), com::Variant(LONG(2)), com::Variant(LONG(0)),
         Kind::quiet},
        {"EvStep", com::Variant(0.5), com::Variant(0.5), com::Variant(0.0), Kind::quiet},
        {"cycle", com::Variant(SHORT(3)), com::Variant(SHORT(3)), com::Variant(SHORT(0)),
         Kind::plain},
        {"IsTemp", com::Variant(LONG(1)), com::Variant(true), none, Kind::plain},
        {"RegName", com::Variant("R2"), com::Variant("R2"), noText, Kind::plain},
        {"EtchTime", com::Variant(when), com::Variant(when), com::Variant(DATE(0)), Kind::quiet},
        {"GroupID", com::Variant(1001.5), com::Variant(LONG(1002)), none, Kind::plain},
        {"Spectrum", com::Variant("S1"), com::Variant("S1"), noText, Kind::plain},
        {"Template", com::Variant(LONG(7)), com::Variant("7"), none, Kind::plain},
        {"Color", com::Variant(LONG(255)), com::Variant(LONG(255)), com::Variant(LONG(0)),
         Kind::quiet},
        {"SrcEnergy", com::Variant(1486.6), com::Variant(1486.6), com::Variant(0.0), Kind::quiet},
        {"SenFactorExp", com::Variant(LONG(1)), com::Variant(1.0), none, Kind::plain},
    };
}

bool sameValue(const com::Variant& got, const com::Variant& expected) {
    return got.vt == expected.vt && vb::CStr(got) == vb::CStr(expected);
}

std::string shown(const com::Variant& value) {
    return std::to_string(value.vt) + ":" + (value.vt == VT_EMPTY ? "" : vb::CStr(value));
}

com::ComPtr<ISpectrumDataset> newSpectrum(const std::string& name) {
    auto dataset = com::createInstance<ISpectrumDataset>(std::string("MirlReduce.SpectrumDataset"));
    com::check(dataset->put_Name(com::Bstr(name).get()));
    return dataset;
}

com::ComPtr<IPropertyList> itemsOfSpectrum(IDispatch* dataset) {
    return objectOf(com::getProperty(dataset, "Properties")).query<IPropertyList>();
}

} // namespace

class CapturePartTest : public ViewCtlTest {
protected:
    com::Variant get(const char* name) { return com::getProperty(view(), name); }
    void let(const char* name, const com::Variant& value) { com::putProperty(view(), name, value); }

    // A new spectrum in the view's document, made current.
    com::ComPtr<ISpectrumDataset> addSpectrum(const std::string& name, LONG group = 0,
                                              LONG cycle = 0) {
        const auto dataset = newSpectrum(name);
        com::check(dataset->put_GroupID(group));
        com::check(dataset->put_Cycle(cycle));
        const Object datasets = objectOf(com::getProperty(doc().get(), "Datasets"));
        const std::vector<com::Variant> args{com::Variant(static_cast<IDispatch*>(dataset.get()))};
        com::callMethod(datasets.get(), "Add", args);
        com::putProperty(view(), "CSpectrum", com::Variant(static_cast<IDispatch*>(dataset.get())));
        return dataset;
    }

    void freshDocument() {
        const auto fresh = com::createInstance<IEDoc>(std::string("MirlReduce.EDoc"));
        com::putProperty(view(), "cdoc", com::Variant(static_cast<IDispatch*>(fresh.get())));
    }

    void noCurrentSpectrum() {
        com::putProperty(view(), "CSpectrum", com::Variant(static_cast<IDispatch*>(nullptr)));
    }

    LONG callGroupNumber(const char* member, const com::Variant& arg) {
        const std::vector<com::Variant> args{arg};
        return com::callMethod(view(), member, args).toLong();
    }
};

// Raises 10505 from Omnira, "No Spectrum is currently defined.".
#define EXPECT_NO_SPECTRUM(statement, label)                                                       \
    try {                                                                                          \
        statement;                                                                                 \
        ADD_FAILURE() << label << ": no error";                                                    \
    } catch (const com::Error& e) {                                                                \
        EXPECT_EQ(e.number(), 10505) << label;                                                     \
        EXPECT_EQ(e.source(), "Omnira") << label;                                                  \
        EXPECT_STREQ(e.what(), "No Spectrum is currently defined.") << label;                      \
    }

TEST_F(CapturePartTest, EveryPropertyReadsBackWhatWasWrittenOnTheCurrentSpectrum) {
    site();
    addSpectrum("current");
    for (const CaptureCase& c : cases()) {
        let(c.name, c.value);
        const com::Variant got = get(c.name);
        EXPECT_TRUE(sameValue(got, c.back)) << c.name << " gave " << shown(got);
    }
}

TEST_F(CapturePartTest, WithoutACurrentSpectrumLetsDoNothingOrRaiseAndGetsGiveTheEmptyValue) {
    site();
    noCurrentSpectrum();
    for (const CaptureCase& c : cases()) {
        if (c.kind == Kind::quiet || c.kind == Kind::plain)
            EXPECT_NO_THROW(let(c.name, c.value)) << c.name;
        else
            EXPECT_NO_SPECTRUM(let(c.name, c.value), c.name);
        if (c.kind == Kind::bothRaise) {
            EXPECT_NO_SPECTRUM(get(c.name), c.name);
            continue;
        }
        const com::Variant got = get(c.name);
        EXPECT_TRUE(sameValue(got, c.empty)) << c.name << " gave " << shown(got);
    }
}

// A locked dataset refuses every change: the quiet members pass over it, the plain ones raise,
// Xray and XRayType show their box.
TEST_F(CapturePartTest, ALockedSpectrumIsPassedOverOrRaisedOrShownAsEachPropertySays) {
    site();
    const auto dataset = addSpectrum("locked");
    com::check(dataset->put_Locked(VARIANT_TRUE));
    for (const CaptureCase& c : cases()) {
        const bool item = std::string(c.name) == "SFunction" || std::string(c.name) == "EtchTime" ||
                          std::string(c.name) == "Color" || std::string(c.name) == "SrcEnergy" ||
                          std::string(c.name) == "region";
        if (item)
            continue; // property-list items: the list is not locked with its spectrum
        if (c.kind == Kind::plain) {
            EXPECT_THROW(let(c.name, c.value), com::Error) << c.name;
            continue;
        }
        if (c.kind == Kind::bothRaise)
            m_boxes->push(ui::Answer::Ok);
        EXPECT_NO_THROW(let(c.name, c.value)) << c.name;
    }
    const auto boxes = m_boxes->questions();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "VEZO Viewer,ViewCtl,Xray error");
    EXPECT_EQ(boxes[1].text, "VEZO Viewer,ViewCtl,XrayType error");
    EXPECT_EQ(get("Recipe").toString(), "");
}

TEST_F(CapturePartTest, ReadingTheCycleResetsOneAboveFiveHundred) {
    site();
    const auto dataset = addSpectrum("depth", 1001, 501);
    EXPECT_EQ(get("cycle").toLong(), 0);
    LONG cycle = -1;
    com::check(dataset->get_Cycle(&cycle));
    EXPECT_EQ(cycle, 0);
    com::check(dataset->put_Cycle(500));
    EXPECT_EQ(get("cycle").toLong(), 500);
}

TEST_F(CapturePartTest, ScriptLineNumberAbove16BitsOverflows) {
    site();
    const auto dataset = addSpectrum("long script");
    com::check(dataset->put_ScriptLineNumber(40000));
    try {
        get("ScriptLineNumber");
        ADD_FAILURE() << "no error";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.number(), vb::errOverflow);
    }
}

TEST_F(CapturePartTest, NextGroupNumberIsTheTypeWithinTheHighestBlockInUse) {
    struct GroupCase {
        std::vector<LONG> groups;
        SHORT type;
        LONG expected;
    };
    const std::vector<GroupCase> table = {
        {{}, 1, 1001},           {{2500}, 1, 2001},        {{1500}, 1, 2001},
        {{1001, 2003}, 1, 2001}, {{1001, 0, -5}, 3, 1003}, {{1001}, 0, 0},
    };
    site();
    for (const GroupCase& c : table) {
        freshDocument();
        for (const LONG group : c.groups)
            addSpectrum("g", group);
        EXPECT_EQ(callGroupNumber("GetNextGrpNum", com::Variant(c.type)), c.expected)
            << c.groups.size() << " groups, type " << c.type;
    }
}

TEST_F(CapturePartTest, NextGroupNumberBeyond16BitsOverflowsAndNeedsADocument) {
    site();
    addSpectrum("g", 33000);
    EXPECT_THROW(callGroupNumber("GetNextGrpNum", com::Variant(SHORT(1))), com::Error);
    com::putProperty(view(), "cdoc", com::Variant(static_cast<IDispatch*>(nullptr)));
    try {
        callGroupNumber("GetNextGrpNum", com::Variant(SHORT(1)));
        ADD_FAILURE() << "no error";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.number(), vb::errObjectNotSet);
    }
    EXPECT_EQ(callGroupNumber("GetNextGrpNum", com::Variant(SHORT(0))), 0);
}

TEST_F(CapturePartTest, NextGroupCycleFollowsTheHighestCycleOfThatGroup) {
    site();
    addSpectrum("a", 1001, 1);
    addSpectrum("b", 1001, 4);
    addSpectrum("c", 1001, 2);
    addSpectrum("other group", 2001, 9);
    EXPECT_EQ(callGroupNumber("GetNextGrpCycle", com::Variant(LONG(1001))), 5);
    EXPECT_EQ(callGroupNumber("GetNextGrpCycle", com::Variant(LONG(3001))), 1);
}

TEST_F(CapturePartTest, ReadingAMissingSourceEnergyAddsItHoldingZero) {
    site();
    const auto dataset = addSpectrum("no source");
    EXPECT_EQ(get("SrcEnergy").toDouble(), 0.0);
    com::Variant item;
    const auto list = itemsOfSpectrum(dataset.get());
    ASSERT_TRUE(SUCCEEDED(list->get_Item(com::Variant("SrcEnergy"), item.out())));
    EXPECT_EQ(item.vt, VT_I2);
    EXPECT_EQ(item.toLong(), 0);
}

TEST_F(CapturePartTest, FlagTextsOtherThanBooleansOrNumbersAreIgnored) {
    struct FlagCase {
        const char* text;
        const char* expected;
    };
    const std::vector<FlagCase> table = {
        // in order: each starts from the one before
        {"true", "True"},  {"FALSE", "False"}, {"maybe", "False"}, {"2", "True"},
        {"maybe", "True"}, {"0", "False"},     {"-1", "True"},     {"", "True"},
    };
    site();
    addSpectrum("flags");
    for (const FlagCase& c : table) {
        let("Sig", com::Variant(c.text));
        EXPECT_EQ(get("Sig").toString(), c.expected) << c.text;
    }
}

// The dataset derives both from its points and step and refuses a new value.
TEST_F(CapturePartTest, NptsAndWindowWidthLetsLeaveTheDatasetAsItIs) {
    site();
    loadSample();
    com::putProperty(view(), "CSpectrum", com::Variant(spectra()[0].get()));
    const LONG points = com::getProperty(spectra()[0].get(), "Npts").toLong();
    ASSERT_GT(points, 0);
    let("npts", com::Variant(SHORT(3)));
    EXPECT_EQ(get("npts").toLong(), points);
    EXPECT_EQ(com::getProperty(spectra()[0].get(), "Npts").toLong(), points);
    const double width = get("WindowWidth").toDouble();
    ASSERT_GT(width, 0.0);
    let("WindowWidth", com::Variant(width + 5));
    EXPECT_DOUBLE_EQ(get("WindowWidth").toDouble(), width);
}

TEST_F(CapturePartTest, ExperimentNameMarksEverySpectrumUnsavedAndLeavesTheirOwnNames) {
    site();
    for (const char* name : {"one", "two", "three"}) {
        const auto dataset = addSpectrum(name);
        com::check(dataset->put_ExperimentName(com::Bstr("own").get()));
    }
    let("dbpath", com::Variant("/data/p.mdb"));
    com::putProperty(doc().get(), "DocPath", com::Variant(""));
    m_events.clear();
    let("ExperimentName", com::Variant("Depth run"));
    EXPECT_EQ(get("ExperimentName").toString(), "Depth run");
    EXPECT_EQ(com::getProperty(doc().get(), "DocPath").toString(), "/data/p.mdb");
    for (const Object& dataset : spectra()) {
        EXPECT_EQ(com::getProperty(dataset.get(), "ExperimentName").toString(), "own");
        com::Variant dirty;
        ASSERT_TRUE(SUCCEEDED(
            itemsOfSpectrum(dataset.get())->get_Item(com::Variant("isDirty"), dirty.out())));
        EXPECT_TRUE(dirty.toBool());
    }
    EXPECT_TRUE(m_events.empty());
}

TEST_F(CapturePartTest, ProjectNameWithoutADocumentMakesOneHoldingOnlyTheProject) {
    site();
    com::putProperty(view(), "cdoc", com::Variant(static_cast<IDispatch*>(nullptr)));
    EXPECT_EQ(get("ProjectName").toString(), "");
    let("ProjectName", com::Variant("Demo"));
    ASSERT_TRUE(doc());
    const auto list = objectOf(com::getProperty(doc().get(), "Properties"));
    EXPECT_EQ(com::getProperty(list.get(), "Count").toLong(), 1);
    EXPECT_EQ(get("ProjectName").toString(), "Demo");
    EXPECT_TRUE(spectra().empty());

    let("DocDescription", com::Variant("oxide"));
    EXPECT_EQ(get("DocDescription").toString(), "oxide");
}

TEST_F(CapturePartTest, DbpathGoesToTheDocumentAndIsReadFromIt) {
    site();
    let("dbpath", com::Variant("/data/a.mdb"));
    EXPECT_EQ(com::getProperty(doc().get(), "DocPath").toString(), "/data/a.mdb");
    com::putProperty(doc().get(), "DocPath", com::Variant("/data/b.mdb"));
    EXPECT_EQ(get("dbpath").toString(), "/data/b.mdb");
    com::putProperty(view(), "cdoc", com::Variant(static_cast<IDispatch*>(nullptr)));
    EXPECT_EQ(get("dbpath").toString(), "");
}

TEST_F(CapturePartTest, ProjectAndUserAreKeptWithOrWithoutASpectrum) {
    site();
    noCurrentSpectrum();
    let("Project", com::Variant("Stored"));
    let("user", com::Variant("Ann"));
    EXPECT_EQ(get("Project").toString(), "Stored");
    EXPECT_EQ(get("user").toString(), "Ann");

    const auto dataset = addSpectrum("s");
    com::check(dataset->put_ProjectName(com::Bstr("Own").get()));
    EXPECT_EQ(get("Project").toString(), "Own");
    let("user", com::Variant(LONG(42)));
    EXPECT_EQ(get("user").toString(), "42");
    EXPECT_EQ(com::getProperty(dataset.get(), "SOperator").toString(), "42");
}

TEST_F(CapturePartTest, TheCurrentPeakNeedsTheModeLogic) {
    site();
    EXPECT_FALSE(objectOf(get("CurrentPeak")));
    EXPECT_NO_THROW(let("CurrentPeak", com::Variant(static_cast<IDispatch*>(nullptr))));
}

TEST_F(CapturePartTest, ShiftsWithoutASpectrumReadAsTheIntegerZero) {
    site();
    noCurrentSpectrum();
    for (const char* name : {"xShift", "BeShift"}) {
        EXPECT_NO_THROW(let(name, com::Variant(1.5))) << name;
        const com::Variant got = get(name);
        EXPECT_EQ(got.vt, VT_I2) << name;
        EXPECT_EQ(got.toLong(), 0) << name;
    }
}

TEST_F(CapturePartTest, XShiftRedrawsTheCurrentSpectrum) {
    site();
    loadSample();
    const Object dataset = spectra()[0];
    com::putProperty(view(), "CSpectrum", com::Variant(dataset.get()));
    com::putProperty(view(), "Visible", com::Variant(true));
    const LONG at = com::getProperty(graphOf(dataset.get()).get(), "grapharray").toLong();
    const double before = graph().SeriesList[static_cast<std::size_t>(at)].XValues.front();
    let("xShift", com::Variant(1.5));
    EXPECT_DOUBLE_EQ(get("xShift").toDouble(), 1.5);
    const LONG after = com::getProperty(graphOf(dataset.get()).get(), "grapharray").toLong();
    EXPECT_NE(graph().SeriesList[static_cast<std::size_t>(after)].XValues.front(), before);
    EXPECT_FALSE(objectOf(get("MarkLink"))) << "the control's own drag link stays unset";
}

TEST_F(CapturePartTest, BeShiftReachesEverySpectrumOfTheSameRawDataUnit) {
    site();
    loadSample();
    const auto shown = spectra();
    ASSERT_EQ(shown.size(), 2u);
    const auto unit = newSpectrum("raw data unit"); // any object stands for the unit
    const auto otherUnit = newSpectrum("other unit");
    for (const Object& dataset : shown)
        com::check(itemsOfSpectrum(dataset.get())
                       ->Add(com::Bstr("RawDataUnit").get(),
                             com::Variant(static_cast<IDispatch*>(unit.get()))));
    const auto stranger = addSpectrum("stranger");
    com::check(itemsOfSpectrum(stranger.get())
                   ->Add(com::Bstr("RawDataUnit").get(),
                         com::Variant(static_cast<IDispatch*>(otherUnit.get()))));
    com::callMethod(view(), "HookupSpec");
    com::putProperty(view(), "CSpectrum", com::Variant(shown[0].get()));

    let("BeShift", com::Variant(0.75));
    EXPECT_DOUBLE_EQ(get("BeShift").toDouble(), 0.75);
    EXPECT_DOUBLE_EQ(com::getProperty(shown[1].get(), "BEShift").toDouble(), 0.75);
    double strangerShift = -1;
    com::check(stranger->get_BEShift(&strangerShift));
    EXPECT_EQ(strangerShift, 0.0);
}
