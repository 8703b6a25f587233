// The view's spectrum list: spectra built from a database row and taken in from elsewhere (also
// while the depth chart is in front), the current spectrum chosen by position, and the removals
// by name, by key, by position, by group, of an area and of a composition group.
#include "Viewer/view/tests/ViewCtlFixture.h"
#include "platform/dao/Automation.h"
#include "platform/dao/Dao.h"
#include "platform/vb/Conversions.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>

using namespace viewctltest;

namespace {

// Exercises the view's list of spectra through late-bound calls and checks the names in the list,
// the series on the chart and the events raised. Most tests build datasets with newListSpectrum,
// and addDrawn puts them in the document, hooks them up and then shows them, in that order, since
// the hookup gives a spectrum the graph object that is shown. The AddSpectrum tests instead write
// one row to a database file and hand the view a recordset on it; the last two work on the sample
// project. Positions count from 1 and series from 0, and "-" stands for no spectrum.
const char* const NoDataMessage = "This scan does not have any data.  Load aborted.";

// A visible spectrum of ten counts from 280 eV in steps of 0.5 eV, with its colour, which the
// view draws as one series.
com::ComPtr<ISpectrumDataset> newListSpectrum(const std::string& name) {
    const auto engine =
        com::createInstance<IDataReductionEngine>(std::string("MirlReduce.DataReductionEngine"));
    SAFEARRAY* counts = SafeArrayCreateVector(VT_I4, 0, 10);
    for (LONG i = 0; i < 10; ++i) {
        LONG count = 10 + i;
        SafeArrayPutElement(counts, &i, &count);
    }
    // The variant holds the array until the function returns, so the pointer stays good for the
    // create call below, which takes its address.
    const com::Variant held = com::Variant::fromArray(counts);
    com::ComPtr<ISpectrumDataset> spec;
    com::check(engine->CreateSpectrumDataset(280.0, 0.5, 10, 1, 1, 1, com::Bstr("X").get(), &counts,
                                             spec.put()));
    com::check(spec->put_Name(com::Bstr(name).get()));
    com::check(spec->put_IsScanned(VARIANT_TRUE));
    com::check(spec->put_Visible(VARIANT_TRUE));
    com::ComPtr<IPropertyList> properties;
    com::check(spec->get_Properties(properties.put()));
    com::check(properties->Add(com::Bstr("Color").get(), com::Variant(LONG(0xFF0000))));
    return spec;
}

// The dataset interface derives from IDispatch, so a plain upcast is enough and no reference is
// added; the caller's pointer must outlive the use.
IDispatch* dispatchOf(ISpectrumDataset* spec) {
    return static_cast<IDispatch*>(spec);
}

// The spectrum's property list item, none when it has not the item.
std::optional<std::string> propertyOf(IDispatch* spectrum, const char* name) {
    const Object list = objectOf(com::getProperty(spectrum, "Properties"));
    try {
        // A missing key makes Item fail with a com::Error. Turning that into nullopt lets a test
        // tell an absent item from one that holds an empty text.
        return com::getProperty(list.get(), "Item", std::vector<com::Variant>{com::Variant(name)})
            .toString();
    } catch (const com::Error&) {
        return std::nullopt;
    }
}

// The view is sited but nothing is loaded, so the list starts empty and a test can compare names()
// with the whole list it expects.
class SpectrumListTest : public ViewCtlTest {
protected:
    SpectrumListTest() { site(); }

    // Spectra added to the view's document, hooked up and shown, each temporary or not.
    std::vector<com::ComPtr<ISpectrumDataset>>
    addDrawn(const std::vector<std::pair<std::string, bool>>& spectra) {
        // The result keeps the order of the argument, so added[i] is the spectrum at position i +
        // 1 as long as the document was empty before.
        std::vector<com::ComPtr<ISpectrumDataset>> added;
        const Object datasets = objectOf(com::getProperty(doc().get(), "Datasets"));
        for (const auto& [name, temp] : spectra) {
            auto spec = newListSpectrum(name);
            // The temporary flag decides what RemoveSpectrum and RemoveSpectrumNamed may take;
            // RemoveSpectrumbyIndex and DeleteGroup remove spectra without it as well.
            com::check(spec->put_IsTemp(toVariantBool(temp)));
            com::callMethod(datasets.get(), "Add",
                            std::vector<com::Variant>{com::Variant(dispatchOf(spec.get()))});
            added.push_back(spec);
        }
        // A spectrum hooked up for the first time is hidden; showing it is the next step.
        com::callMethod(view(), "HookupSpec");
        // The flag goes in as a Short of -1, the automation value of True. This must follow
        // HookupSpec, as graphOf has no object to give before it.
        for (const auto& spec : added)
            com::putProperty(graphOf(dispatchOf(spec.get())).get(), "Visible",
                             com::Variant(SHORT(-1)));
        return added;
    }
    std::vector<std::string> names() {
        std::vector<std::string> result;
        for (const Object& s : spectra())
            result.push_back(com::getProperty(s.get(), "Name").toString());
        return result;
    }
    std::string current() { return nameOf(com::getProperty(view(), "CSpectrum")); }
};

// --- AddSpecObj

// The depth chart in front: the spectrum taken in is for the spectrum chart, which comes back to
// the front.
TEST_F(SpectrumListTest, AddSpecObjBringsTheSpectrumChartBackAndTakesTheSpectrumIn) {
    com::callMethod(view(), "ShowChart", std::vector<com::Variant>{com::Variant(SHORT(1))});
    // ChartShowing reads 0 with the depth chart in front and 1 with the spectrum chart, the
    // reverse of the 1 passed to ShowChart above, which asked for the depth chart.
    ASSERT_EQ(com::getProperty(view(), "ChartShowing").toLong(), 0);
    const auto spec = newListSpectrum("taken in");
    com::check(spec->put_IsTemp(VARIANT_TRUE));
    m_events.clear();
    com::callMethod(
        view(), "AddSpecObj",
        std::vector<com::Variant>{com::Variant(dispatchOf(spec.get())), com::Variant("T")});
    EXPECT_EQ(com::getProperty(view(), "ChartShowing").toLong(), 1);
    EXPECT_FALSE(m_view->graph1().isHidden());
    EXPECT_EQ(names(), std::vector<std::string>{"taken in"});
    EXPECT_EQ(propertyOf(dispatchOf(spec.get()), "Persist"), "T");
    // Preset to the opposite of what is expected, so the False has to come from the getter.
    // newListSpectrum had made the spectrum visible, so it is AddSpecObj that hid it.
    VARIANT_BOOL flag = VARIANT_TRUE;
    com::check(spec->get_Visible(&flag));
    EXPECT_EQ(flag, VARIANT_FALSE);
    com::check(spec->get_IsTemp(&flag));
    EXPECT_EQ(flag, VARIANT_TRUE) << "the temporary flag is left as found";
    EXPECT_FALSE(graphOf(dispatchOf(spec.get()))) << "the host draws it";
    // Taking a spectrum in neither makes it current nor announces a change of the list.
    EXPECT_TRUE(m_events.empty());
}

TEST_F(SpectrumListTest, AddSpecObjLeavesASpectrumOfADocumentAndAnEarlierPersistAlone) {
    // This one is already in the view's document, so the call must neither list it twice nor give
    // it a Persist item.
    const auto own = addDrawn({{"own", false}});
    com::callMethod(
        view(), "AddSpecObj",
        std::vector<com::Variant>{com::Variant(dispatchOf(own[0].get())), com::Variant("T")});
    EXPECT_EQ(names(), std::vector<std::string>{"own"});
    EXPECT_EQ(propertyOf(dispatchOf(own[0].get()), "Persist"), std::nullopt);

    // The second spectrum is in no document and is therefore taken in, but it brings its own
    // Persist of "F", which wins over the "T" of the call.
    const auto marked = newListSpectrum("marked");
    com::ComPtr<IPropertyList> list;
    com::check(marked->get_Properties(list.put()));
    com::check(list->Add(com::Bstr("Persist").get(), com::Variant("F")));
    com::callMethod(
        view(), "AddSpecObj",
        std::vector<com::Variant>{com::Variant(dispatchOf(marked.get())), com::Variant("T")});
    EXPECT_EQ(names(), (std::vector<std::string>{"own", "marked"}));
    EXPECT_EQ(propertyOf(dispatchOf(marked.get()), "Persist"), "F");
}

// --- AddSpectrum

class AddSpectrumTest : public SpectrumListTest {
protected:
    using Row = std::map<std::string, com::Variant>;

    // A recordset of one row of the raw spectrum fields AddSpectrum reads, the counts packed as
    // the reduction server packs them.
    com::Variant recordset(const Row& changes) {
        const auto engine = com::createInstance<IDataReductionEngine>(
            std::string("MirlReduce.DataReductionEngine"));
        std::vector<LONG> counts{10, 20, 30, 40};
        SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, ULONG(counts.size()));
        for (LONG i = 0; i < LONG(counts.size()); ++i)
            SafeArrayPutElement(array, &i, &counts[std::size_t(i)]);
        // From here the variant holds the counts; ArrayToDAO turns them into the text that the
        // sCAN column stores.
        com::Variant values = com::Variant::fromArray(array);
        com::Bstr packed;
        com::check(engine->ArrayToDAO(&values, &packed));

        // The map's keys are case sensitive, so an entry in changes replaces a default only when
        // spelled just as here, "sCAN" included; any other spelling adds a second entry, and with
        // it a second column.
        Row row = {{"sCAN", com::Variant(packed.str())},
                   {"Tag", com::Variant("C1s")},
                   {"ID", com::Variant(LONG(12))},
                   {"project name", com::Variant("Proj")},
                   {"Recipe", com::Variant("Exp")},
                   {"scriptlinenum", com::Variant(LONG(3))},
                   {"comment", com::Variant("a comment")},
                   {"Lbe", com::Variant(280.0)},
                   {"cbe", com::Variant(285.0)},
                   {"WW", com::Variant(8.0)},
                   {"scanlength", com::Variant(LONG(4))},
                   {"EvStep", com::Variant(0.25)},
                   {"StartTime", com::Variant(DATE(45000.25))},
                   {"EndTime", com::Variant(DATE(45000.5))},
                   {"Res", com::Variant(LONG(2))},
                   {"Xray", com::Variant(LONG(1))},
                   {"XRayType", com::Variant("Al")},
                   {"detectorwidth", com::Variant(2.5)},
                   {"SpotSize", com::Variant(LONG(4))},
                   {"SpotType", com::Variant(LONG(1))},
                   {"Sig", com::Variant(true)},
                   {"Dither", com::Variant(false)},
                   {"Hlin", com::Variant(true)},
                   {"NumScans", com::Variant(LONG(5))},
                   {"IsScanned", com::Variant(true)},
                   {"Method", com::Variant("Scanned")},
                   {"Template", com::Variant("Survey")}};
        for (const auto& [name, value] : changes)
            row[name] = value;

        // The file name is fixed, so a test that calls this twice has to close m_db and delete the
        // file in between.
        m_db = dao::DBEngine::instance().CreateDatabase((m_folder / "Rows.mdb").string());
        auto table = m_db->CreateTableDef("Spectra");
        for (const auto& [name, value] : row) {
            const VARTYPE vt = value.vt;
            // Each column's type follows from its value's variant type. The counts are picked out
            // by name first: as a string they would become a text column of at most 255
            // characters. A null carries no type of its own and goes to a memo column, and the
            // integers fall through to Long.
            const int16_t type = name == "sCAN"  ? dao::dbMemo
                                 : vt == VT_BSTR ? dao::dbText
                                 : vt == VT_R8   ? dao::dbDouble
                                 : vt == VT_DATE ? dao::dbDate
                                 : vt == VT_BOOL ? dao::dbBoolean
                                 : vt == VT_NULL ? dao::dbMemo
                                                 : dao::dbLong;
            table->Fields().Append(table->CreateField(name, type, type == dao::dbText ? 255 : 0));
        }
        // The definition is appended after its fields, since that is the step that creates the
        // table in the database.
        m_db->TableDefs().Append(table);
        auto rs = m_db->OpenRecordset("Spectra", dao::dbOpenDynaset);
        rs->AddNew();
        for (const auto& [name, value] : row)
            rs->Fields()(name)->SetValue(value);
        rs->Update();
        // In DAO the Update after AddNew does not move to the new row, so the row is read through
        // a fresh recordset, which opens on its first record.
        rs = m_db->OpenRecordset("SELECT * FROM Spectra", dao::dbOpenDynaset);
        return com::Variant(static_cast<IDispatch*>(dao::toAutomation(rs).get()));
    }

    // The second argument asks for a hidden spectrum, which the view ignores. When the row cannot
    // be loaded the returned object is empty.
    Object addSpectrum(const com::Variant& rs) {
        return objectOf(com::callMethod(view(), "AddSpectrum",
                                        std::vector<com::Variant>{rs, com::Variant(false)}));
    }

    // Keeps the database open while the view reads the recordset, and is reset to let go of the
    // file before it is deleted.
    std::shared_ptr<dao::Database> m_db;
};

TEST_F(AddSpectrumTest, ARowBecomesAVisibleTemporarySpectrumOfTheDocumentMadeCurrent) {
    m_events.clear();
    const Object spec = addSpectrum(recordset({}));
    ASSERT_TRUE(spec);
    const auto text = [&](const char* name) {
        return com::getProperty(spec.get(), name).toString();
    };
    // Tag and ID joined by a colon. The history further down is put together from project, recipe,
    // tag and script line number: Proj, Exp, C1s and 3.
    EXPECT_EQ(text("Name"), "C1s:12");
    EXPECT_EQ(text("ProjectName"), "Proj");
    EXPECT_EQ(text("ExperimentName"), "Exp");
    EXPECT_EQ(text("History"), "Proj:Exp:C1s3->");
    // The width divided by the points would give 8.0 / 4 = 2, so 0.25 can only be the EvStep
    // field.
    EXPECT_EQ(com::getProperty(spec.get(), "DBe").toDouble(), 0.25) << "the row's step, not WW/n";
    // This is the Lbe field as it stands; the centre less half the width would give 285 - 4 = 281.
    EXPECT_EQ(com::getProperty(spec.get(), "LowBe").toDouble(), 280.0);
    EXPECT_EQ(com::getProperty(spec.get(), "Npts").toLong(), 4);
    // DPoint counts from 0: index 2 of 10, 20, 30, 40 is 30.
    EXPECT_EQ(
        com::getProperty(spec.get(), "DPoint", std::vector<com::Variant>{com::Variant(LONG(2))})
            .toLong(),
        30);
    EXPECT_EQ(com::getProperty(spec.get(), "NScans").toLong(), 5);
    EXPECT_EQ(com::getProperty(spec.get(), "Cycle").toLong(), 0);
    EXPECT_TRUE(com::getProperty(spec.get(), "Visible").toBool()) << "Visible False is ignored";
    EXPECT_TRUE(com::getProperty(spec.get(), "IsTemp").toBool());
    EXPECT_EQ(names(), std::vector<std::string>{"C1s:12"});
    EXPECT_EQ(current(), "C1s:12");
    // Becoming current is the one event raised; the list change itself is not announced.
    EXPECT_EQ(m_events, std::vector<std::string>{"SpectrumChanged(-,C1s:12)"});
}

TEST_F(AddSpectrumTest, ARowThatCannotBecomeASpectrumAddsNothing) {
    // Each case changes one field of an otherwise good row, so the message shown can be put down
    // to that field.
    const struct Case {
        const char* what;
        Row changes;
        std::string message; // its start
    } cases[] = {
        {"no counts", {{"sCAN", com::Variant::null()}}, NoDataMessage},
        {"no points",
         {{"scanlength", com::Variant(LONG(0))}},
         "An error occured during the load of a template.  The error was '"},
    };
    for (const Case& c : cases) {
        // The database is closed before its file is removed, and the file must be gone before
        // recordset() creates it again. On the first pass there is no file yet, which remove()
        // accepts without an error.
        m_db.reset();
        std::filesystem::remove(m_folder / "Rows.mdb");
        const std::size_t asked = m_boxes->questions().size();
        // The answer is queued ahead of the call because the message box comes up inside it.
        m_boxes->push(ui::Answer::Ok);
        EXPECT_FALSE(addSpectrum(recordset(c.changes))) << c.what;
        ASSERT_EQ(m_boxes->questions().size(), asked + 1) << c.what;
        const std::string shown = m_boxes->questions().back().text;
        // A match of rfind at position 0 means that the text starts with the message. For the row
        // without points only the start and the end are compared, as the error's own text stands
        // between them.
        EXPECT_EQ(shown.rfind(c.message, 0), 0u) << shown;
        if (c.message != NoDataMessage) {
            EXPECT_TRUE(shown.ends_with("'.  The load was aborted.")) << shown;
        }
        EXPECT_TRUE(spectra().empty()) << c.what;
        EXPECT_EQ(current(), "-") << c.what;
    }
}

// --- choosing the current spectrum

TEST_F(SpectrumListTest, SetCurrentSpectrumTakesThePositionOfAnActiveSeries) {
    const auto added = addDrawn({{"s1", false}, {"s2", false}});
    // The SHORT parameter makes the variant a 16-bit integer whatever literal a call below is
    // written with.
    const auto setCurrent = [&](SHORT position) {
        com::callMethod(view(), "SetCurrentSpectrum",
                        std::vector<com::Variant>{com::Variant(position)});
    };
    setCurrent(2);
    EXPECT_EQ(current(), "s2");
    m_events.clear();
    setCurrent(-1);
    EXPECT_EQ(current(), "-") << "-1: no current spectrum, and the first is not chosen instead";
    setCurrent(0);
    EXPECT_EQ(current(), "s1") << "0 addresses the first";
    // Clearing the current spectrum and choosing the next one are two separate changes, each
    // naming the old spectrum and then the new one.
    EXPECT_EQ(m_events,
              (std::vector<std::string>{"SpectrumChanged(s2,-)", "SpectrumChanged(-,s1)"}));

    const LONG series =
        com::getProperty(graphOf(dispatchOf(added[1].get())).get(), "grapharray").toLong();
    // The series is switched off on the chart itself, past the spectrum's own Visible, which shows
    // that the view goes by the series when it is given a position.
    graph().SeriesList[std::size_t(series)].Active = false;
    setCurrent(2);
    EXPECT_EQ(current(), "s1") << "an inactive series changes nothing";
}

TEST_F(SpectrumListTest, SpectraAreFoundByObjectAndBySeries) {
    const auto added = addDrawn({{"s1", false}, {"s2", false}});
    const auto indexOf = [&](ISpectrumDataset* spec) {
        return com::callMethod(view(), "GetSpectrumIndex",
                               std::vector<com::Variant>{com::Variant(dispatchOf(spec))})
            .toLong();
    };
    EXPECT_EQ(indexOf(added[1].get()), 2);
    // The temporary dataset lives until the end of the whole expression, so the raw pointer is
    // still good during the call.
    EXPECT_EQ(indexOf(newListSpectrum("elsewhere").get()), -1) << "a spectrum of no document here";
    const LONG series =
        com::getProperty(graphOf(dispatchOf(added[1].get())).get(), "grapharray").toLong();
    EXPECT_EQ(nameOf(com::callMethod(view(), "GetSpectrumFromGraphIdx",
                                     std::vector<com::Variant>{com::Variant(SHORT(series))})),
              "s2");
    // No series has the number 99, and the answer is an empty object instead of an error.
    EXPECT_EQ(nameOf(com::callMethod(view(), "GetSpectrumFromGraphIdx",
                                     std::vector<com::Variant>{com::Variant(SHORT(99))})),
              "-");
}

TEST_F(SpectrumListTest, VisibilityByPositionAndTheFirstVisibleSpectrum) {
    const auto added = addDrawn({{"s1", false}, {"s2", false}});
    const auto specNVisible = [&](SHORT position, bool visible) {
        com::callMethod(view(), "SpecNVisible",
                        std::vector<com::Variant>{com::Variant(position), com::Variant(visible)});
    };
    const LONG series =
        com::getProperty(graphOf(dispatchOf(added[0].get())).get(), "grapharray").toLong();
    specNVisible(1, false);
    EXPECT_FALSE(graph().SeriesList[std::size_t(series)].Active);
    // Two reserved series come first and each of the two spectra has one, 2 + 2 = 4; hiding s1
    // turns its series inactive and does not take it out.
    EXPECT_EQ(graph().SeriesCount(), 4u) << "the series stays in the chart";
    // 0 and 3 lie just outside the positions 1 and 2. Here 0 does not address the first spectrum,
    // as it does in SetCurrentSpectrum.
    for (const SHORT outside : {SHORT(0), SHORT(3)})
        specNVisible(outside, false); // nothing happens
    EXPECT_TRUE(com::getProperty(dispatchOf(added[1].get()), "Visible").toBool());

    // s1 is hidden at this point, so the search passes over it and stops at s2.
    com::callMethod(view(), "SetFirstVisible");
    EXPECT_EQ(current(), "s2");
    specNVisible(2, false);
    com::callMethod(view(), "SetFirstVisible");
    EXPECT_EQ(current(), "-") << "none visible";
}

// --- removals

TEST_F(SpectrumListTest, RemoveSpectrumTakesTheFirstTemporaryOfTheNameAndResetsEveryTag) {
    const auto added = addDrawn({{"keep", false}, {"Twin", true}, {"twin", true}, {"other", true}});
    // The tags are set to 7 beforehand, so the 0 read at the end shows that the reset also reaches
    // the spectra that stay in the list.
    for (const auto& spec : added)
        com::check(spec->put_Tag(com::Variant(LONG(7))));
    // Case is ignored, so "TWIN" fits both "Twin" and "twin", yet one call removes only the first
    // of them.
    com::callMethod(view(), "RemoveSpectrum", std::vector<com::Variant>{com::Variant("TWIN")});
    EXPECT_EQ(names(), (std::vector<std::string>{"keep", "twin", "other"}));
    com::callMethod(view(), "RemoveSpectrum", std::vector<com::Variant>{com::Variant("keep")});
    EXPECT_EQ(names(), (std::vector<std::string>{"keep", "twin", "other"})) << "not temporary";
    for (const Object& s : spectra())
        EXPECT_EQ(com::getProperty(s.get(), "Tag").toLong(), 0);
}

TEST_F(SpectrumListTest, RemoveSpectrumNamedTakesTheTemporaryOnesOfTheKeyAndTellsTheList) {
    const auto added = addDrawn({{"a", true}, {"b", true}, {"c", false}, {"d", true}, {"e", true}});
    // Entry i belongs to added[i], so the table needs as many entries as there are spectra.
    // Against the key P, E, 4 it makes a and b match, b in lower case; c matches but is not
    // temporary, d differs in the ID and e in the project.
    const struct Given {
        const char* project;
        const char* experiment;
        LONG id;
    } given[] = {{"P", "E", 4}, {"p", "e", 4}, {"P", "E", 4}, {"P", "E", 5}, {"Q", "E", 4}};
    for (std::size_t i = 0; i < added.size(); ++i) {
        com::check(added[i]->put_ProjectName(com::Bstr(given[i].project).get()));
        com::check(added[i]->put_ExperimentName(com::Bstr(given[i].experiment).get()));
        com::check(added[i]->put_ID(given[i].id));
    }
    const auto removeNamed = [&](const char* project, LONG id) {
        m_events.clear();
        com::callMethod(
            view(), "RemoveSpectrumNamed",
            std::vector<com::Variant>{com::Variant(project), com::Variant("E"), com::Variant(id)});
    };
    removeNamed("P", 4);
    EXPECT_EQ(names(), (std::vector<std::string>{"c", "d", "e"}));
    // Two spectra went, but the list change is announced once for the call and not once for each
    // spectrum.
    EXPECT_EQ(m_events, std::vector<std::string>{"SpectumListChanged(-,0)"});
    removeNamed("Nobody", 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"c", "d", "e"}));
    EXPECT_EQ(m_events, std::vector<std::string>{"SpectumListChanged(-,0)"}) << "also for none";
}

TEST_F(SpectrumListTest, RemoveSpectrumByIndexTakesAnySpectrumAndEndsQuietlyPastTheEnd) {
    addDrawn({{"s1", false}, {"s2", true}});
    m_events.clear();
    // s1 is not temporary and still goes: removal by position does not look at the flag.
    com::callMethod(view(), "RemoveSpectrumbyIndex",
                    std::vector<com::Variant>{com::Variant(SHORT(1))});
    EXPECT_EQ(names(), std::vector<std::string>{"s2"});
    EXPECT_EQ(m_events, std::vector<std::string>{"SpectumListChanged(-,0)"});
    m_events.clear();
    EXPECT_NO_THROW(com::callMethod(view(), "RemoveSpectrumbyIndex",
                                    std::vector<com::Variant>{com::Variant(SHORT(5))}));
    EXPECT_EQ(names(), std::vector<std::string>{"s2"});
    // Unlike RemoveSpectrumNamed, a call that removes nothing raises no event here.
    EXPECT_TRUE(m_events.empty());
}

TEST_F(SpectrumListTest, DeleteGroupRemovesTheGroupsSpectraAndRedrawsTheOthers) {
    const auto added =
        addDrawn({{"C 1s", false}, {"O 1s", false}, {"C 1s", false}, {"N 1s", false}});
    // The first three spectra share group 2001 and "N 1s" is alone in group 17, so the name and
    // the group can each be seen to limit the removal.
    for (std::size_t i = 0; i < added.size(); ++i)
        com::check(added[i]->put_GroupID(i < 3 ? 2001 : 17));
    m_events.clear();
    // Both "C 1s" spectra go in one call, as the name is compared without regard to case; "O 1s"
    // is of the same group but stays.
    com::callMethod(view(), "DeleteGroup",
                    std::vector<com::Variant>{com::Variant(LONG(2001)), com::Variant("c 1s")});
    EXPECT_EQ(names(), (std::vector<std::string>{"O 1s", "N 1s"}));
    EXPECT_EQ(m_events, std::vector<std::string>{"SpectumListChanged(-,0)"});
    // "*" stands for all names, yet the removal keeps to the group: "N 1s" of group 17 is left.
    com::callMethod(view(), "DeleteGroup",
                    std::vector<com::Variant>{com::Variant(LONG(2001)), com::Variant("*")});
    EXPECT_EQ(names(), std::vector<std::string>{"N 1s"});
    // The chart holds the reserved series and the drawing of the one left.
    EXPECT_EQ(graph().SeriesCount(), 3u);
    EXPECT_TRUE(graphOf(spectra()[0].get()));
}

TEST_F(SpectrumListTest, AreaRemovedOfTheLastPeakTakesTheGroupsBackgroundToo) {
    // The sample's analysis with an area of one peak marked on its first spectrum, then drawn.
    viewer::sample::WriteSampleProject(databasePath());
    com::ComPtr<IEDoc> loaded = m_view->document();
    LoadSaveDoc::LoadReducedDocument(view(), loaded, databasePath(), viewer::sample::ProjectName,
                                     viewer::sample::ExperimentName);
    const Object spectrum = spectra()[0];
    const LONG points = com::getProperty(spectrum.get(), "Npts").toLong();
    const Object peak = objectOf(com::callMethod(
        spectrum.get(), "AddAreaPeak",
        std::vector<com::Variant>{com::Variant(LONG(points - 2)), com::Variant(LONG(points / 2)),
                                  com::Variant(LONG(1)), com::Variant(LONG(1)),
                                  com::Variant(LONG(BckLinear)), com::Variant(false)}));
    // The peak was added to the data only; this hookup gives its group the graph object and the
    // background series that the removal has to take away.
    com::callMethod(view(), "HookupSpec");
    // The group is fetched while the peak still hangs on it, because the checks after the removal
    // need both objects.
    const Object group = objectOf(com::getProperty(peak.get(), "Parent"));
    ASSERT_TRUE(graphOf(group.get()));
    const std::size_t before = graph().SeriesCount();
    const std::size_t groups = itemsOf(spectrum.get(), "CompositionGroups").size();
    // Adding the peak may have marked the document as changed, so the flag is cleared and the True
    // at the end has to come from AreaRemoved.
    com::putProperty(doc().get(), "IsDirty", com::Variant(false));

    com::callMethod(view(), "AreaRemoved", std::vector<com::Variant>{com::Variant(peak.get())});
    EXPECT_FALSE(graphOf(peak.get()));
    EXPECT_FALSE(graphOf(group.get()));
    EXPECT_TRUE(itemsOf(peak.get(), "Annotations").empty());
    EXPECT_EQ(graph().SeriesCount(), before - 1) << "the background's series went";
    EXPECT_EQ(itemsOf(spectrum.get(), "CompositionGroups").size(), groups - 1);
    EXPECT_TRUE(com::getProperty(doc().get(), "IsDirty").toBool());
}

TEST_F(SpectrumListTest, CompRemovedTakesADrawnGroupAndLeavesOneNeverDrawn) {
    loadSample();
    const Object spectrum = spectra()[0];
    // A copy of the list as it is now; the checks after each removal fetch the groups anew.
    auto groups = itemsOf(spectrum.get(), "CompositionGroups");
    ASSERT_FALSE(groups.empty());
    const Object drawn = groups[0];
    const std::size_t before = groups.size();
    com::callMethod(view(), "CompRemoved", std::vector<com::Variant>{com::Variant(drawn.get())});
    EXPECT_EQ(itemsOf(spectrum.get(), "CompositionGroups").size(), before - 1);
    EXPECT_FALSE(graphOf(drawn.get()));
    // The chart must be left repainting by itself, or later changes would not show.
    EXPECT_TRUE(graph().AutoRepaint);

    // Made directly and added to the collection without a HookupSpec, so this group has no graph
    // object.
    const auto undrawn = com::createInstance<IDispatch>(std::string("MirlReduce.CompositionGroup"));
    com::callMethod(objectOf(com::getProperty(spectrum.get(), "CompositionGroups")).get(), "Add",
                    std::vector<com::Variant>{com::Variant(undrawn.get())});
    com::putProperty(doc().get(), "IsDirty", com::Variant(false));
    com::callMethod(view(), "CompRemoved", std::vector<com::Variant>{com::Variant(undrawn.get())});
    // One group was removed and one added, so the count is back at before, and the second
    // CompRemoved has not lowered it.
    EXPECT_EQ(itemsOf(spectrum.get(), "CompositionGroups").size(), before) << "left in place";
    // The document is marked as changed even though the group stayed.
    EXPECT_TRUE(com::getProperty(doc().get(), "IsDirty").toBool());
}

} // namespace
