/*
 * Checks the COM control put over a Chart: its interfaces, late-bound calls by name, failure
 * codes, events and object lifetimes. The fixtures hold both the model and a control made from it,
 * so a test can write through one side and read the other. Dotted member paths such as
 * Axis.Left.Labels are followed by walk, while the model names the same place AxisLeft.Labels.
 * Failure hooks are set on the model and act on calls that come through the interfaces. Tests that
 * draw lend the model a canvas for one block.
 */
#include "platform/chart/control/ChartControl.h"

#include "platform/chart/ChartFile.h"
#include "platform/chart/tests/ChartTestValues.h"
#include "platform/chart/tests/RecordingCanvas.h"
#include "platform/com/Activation.h"
#include "platform/com/EventSink.h"
#include "platform/testsupport/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <tuple>
#include <vector>

using chart::Chart;
using chart::PropertyAccess;
using chart::testing::changed;
using com::ComPtr;
using com::Variant;

namespace {

// Every interface of the control, to find the table of an object handed out.
const com::InterfaceInfo* infoOf(IDispatch* object) {
    const com::InterfaceInfo* const all[] = {
        &ITChart::info(),    &IAxes::info(),   &IAxis::info(),   &IAxisLabels::info(),
        &IAxisTitle::info(), &ITitles::info(), &ILegend::info(), &IPanel::info(),
        &IAspect::info(),    &IPen::info(),    &IBrush::info(),  &IChartFont::info(),
        &IStrings::info(),   &ISeries::info(), &IExport::info(), &IImport::info(),
        &IValueList::info(), &IZoom::info(),   &IScroll::info(), &ICanvas::info(),
        &IPrinter::info()};
    // The object is asked for one interface after another and the first it supports decides the
    // table. The reference gained by the query is released by found at the end of the turn. With
    // no match the result is null, which MemberWalk reports as a failure.
    for (const com::InterfaceInfo* info : all) {
        ComPtr<IUnknown> found;
        if (SUCCEEDED(object->QueryInterface(info->iid, found.putVoid())))
            return info;
    }
    return nullptr;
}

// The object or value at a dotted path of member names; "Series0" reads Series(0).
Variant walk(IDispatch* root, const std::string& path) {
    Variant at(root);
    // The end is capped at the path's length, so the last name is read too: in Axis.Left the names
    // are taken at 0..4 and 5..9, then start becomes 10 and the loop ends. An empty path would
    // look up an empty name once, so callers that mean the root must not come here.
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('.', start), path.size());
        const std::string name = path.substr(start, end - start);
        // A bare Series has six characters and goes to the other branch. What follows the six must
        // be a number, since std::stoi throws otherwise: Series0 becomes the index 0.
        if (name.starts_with("Series") && name.size() > 6) {
            const Variant index(LONG(std::stoi(name.substr(6))));
            // The old object is still held by the variant while its member is read, and is let go
            // only when the result is assigned.
            at = com::getProperty(at.pdispVal, "Series", {&index, 1});
        } else {
            at = com::getProperty(at.pdispVal, name);
        }
        start = end + 1;
    }
    return at;
}

Variant modelValue(const Chart& c, const std::string& path) {
    Variant v;
    // The check is EXPECT because ASSERT returns without a value and so cannot be used in a
    // function that returns one. After a failure the caller gets the variant as it stands.
    EXPECT_EQ(c.getProperty(path, v), S_OK) << path;
    return v;
}

class ChartControlTest : public ::testing::Test {
protected:
    ChartControlTest() : control(chart::createChartControl(model)) {}

    IDispatch* disp() const { return control.get(); }

    // Has to stay declared before control: members are initialised in order of declaration, and
    // the constructor passes this pointer on to build the control.
    std::shared_ptr<Chart> model = std::make_shared<Chart>();
    ComPtr<ITChart> control;
};

// Reads every value member of an object and of the objects it hands out, compares it with the
// model's property at the member's path, then writes a new value and finds it in the model.
class MemberWalk {
public:
    explicit MemberWalk(Chart& c) : chart_(c) {}

    // Goes down through the objects by calling itself, building the model's path on the way. A
    // failed ASSERT leaves only the call it happens in, so the walk goes on with the other members
    // of the parent object.
    void walk(IDispatch* object, const std::string& modelPath) {
        const com::InterfaceInfo* info = infoOf(object);
        ASSERT_NE(info, nullptr) << modelPath;
        // The table has separate entries for reading and writing a member. Only the reading ones
        // are followed here, so a member with both is handled once.
        for (const com::DispMember& m : info->members) {
            const std::string name = m.name;
            if (m.kind != DISPATCH_PROPERTYGET || takesArguments(name))
                continue; // members with arguments are tested on their own
            const Variant value = com::invoke(object, m.id, DISPATCH_PROPERTYGET);
            // The model has no object between chart and axis, so below Axis the names are joined
            // without a dot: Axis and Left give AxisLeft, while AxisLeft and Labels give
            // AxisLeft.Labels. At the root the path is empty and the name stands alone.
            const std::string path = modelPath == "Axis"
                                         ? "Axis" + name
                                         : (modelPath.empty() ? name : modelPath + "." + name);
            // Objects are walked whether or not they can be set. Plain values without a writing
            // entry are passed over and do not count as checked.
            if (value.type() == VT_DISPATCH)
                walk(value.pdispVal, path);
            else if (settable(*info, m.id))
                check(object, m.id, path, value);
        }
    }
    // Counts the values compared and written, so that a test can tell a full walk from one that
    // skipped nearly everything and passed for that reason.
    int checked = 0;

private:
    // Reading one of these without an index would not give a plain value to compare. The choice is
    // by name alone, on every interface, so a new member that takes arguments has to be listed
    // here.
    static bool takesArguments(std::string_view name) {
        return name == "Item" || name == "Series" || name == "Value" || name == "PointColor" ||
               name == "PointLabel";
    }
    // Reading and writing share one dispatch identifier, so a member can be set when the table has
    // a second entry with the same identifier and the put kind.
    static bool settable(const com::InterfaceInfo& info, DISPID id) {
        return std::any_of(info.members.begin(), info.members.end(), [&](const auto& m) {
            return m.id == id && m.kind == DISPATCH_PROPERTYPUT;
        });
    }
    void check(IDispatch* object, DISPID id, const std::string& path, const Variant& value) {
        // Values are compared as text, because the two sides may hold the same number under
        // different variant types, as with colours, which the interface answers unsigned.
        EXPECT_EQ(value.toString(), modelValue(chart_, path).toString()) << path;
        const Variant next = changed(value);
        com::invoke(object, id, DISPATCH_PROPERTYPUT, {&next, 1});
        // The new value is read from the model and not from the interface, so a member wired to
        // the wrong property shows up even if its own reading and writing agree.
        EXPECT_EQ(modelValue(chart_, path).toString(), next.toString()) << path;
        ++checked;
    }

    Chart& chart_;
};

} // namespace

TEST_F(ChartControlTest, MembersReachTheModelByPathTable) {
    struct Case {
        const char* members; // through the interfaces
        const char* path;    // in the model
        Variant value;
    };
    // The last case goes through Series(0), which has to exist before the path is walked.
    model->AddSeries(chart::scLine);
    const Case cases[] = {
        {"ClipPoints", "ClipPoints", Variant(false)},
        {"Axis.Left.Labels.Font.Height", "AxisLeft.Labels.Font.Height", Variant(LONG(-17))},
        {"Axis.Bottom.Title.Caption", "AxisBottom.Title.Caption", Variant("Binding energy")},
        {"Axis.Right.GridPen.Style", "AxisRight.GridPen.Style", Variant(LONG(chart::psDash))},
        {"Axis.Top.Maximum", "AxisTop.Maximum", Variant(1486.6)},
        {"Header.Color", "Header.Color", Variant(LONG(0x123456))},
        {"Footer.Frame.Width", "Footer.Frame.Width", Variant(LONG(2))},
        {"Legend.Font.Bold", "Legend.Font.Bold", Variant(true)},
        {"Panel.MarginTop", "Panel.MarginTop", Variant(LONG(9))},
        {"Aspect.View3D", "Aspect.View3D", Variant(true)},
        {"Series0.Brush.Color", "Series0.Brush.Color", Variant(LONG(0x00FF00))},
    };
    for (const Case& c : cases) {
        const std::string members = c.members;
        // The path is split into the object that owns the member and the member itself:
        // Axis.Top.Maximum gives Axis.Top and Maximum. Without a dot rfind gives npos, and npos +
        // 1 wraps to 0, so substr takes the whole name and the owner stays the chart.
        const auto dot = members.rfind('.');
        IDispatch* owner = disp();
        // Keeps the object alive while owner, a plain pointer without a reference of its own, is
        // in use. It must therefore be declared outside the if.
        Variant holder;
        if (dot != std::string::npos) {
            holder = walk(disp(), members.substr(0, dot));
            owner = holder.pdispVal;
        }
        com::putProperty(owner, members.substr(dot + 1), c.value);
        // The value is looked for on both sides, in the model by its path and again through the
        // interfaces.
        EXPECT_EQ(modelValue(*model, c.path).toString(), c.value.toString()) << c.members;
        EXPECT_EQ(walk(disp(), members).toString(), c.value.toString()) << c.members;
    }
    EXPECT_EQ(model->LeftAxis.Labels.Font.Height, -17);
    EXPECT_EQ(model->Panel.MarginTop, 9);
}

TEST_F(ChartControlTest, EveryValueMemberReadsAndWritesItsOwnProperty) {
    model->AddSeries(chart::scLine);
    MemberWalk walker(*model);
    walker.walk(disp(), "");
    // Series takes an index and is skipped by the first walk, so the series object is fetched and
    // walked by itself under its model path.
    walker.walk(walk(disp(), "Series0").pdispVal, "Series0");
    // A lower bound instead of an exact count: it catches a walk that stops early without failing
    // whenever a member is added.
    EXPECT_GT(walker.checked, 300);
}

TEST_F(ChartControlTest, EarlyBoundMembersPassValuesAsTheirTypes) {
    ComPtr<IAxes> axes;
    // These calls go through the interfaces' own methods instead of names, one object at a time. A
    // missing step would leave a null pointer for the next call, hence ASSERT throughout the
    // chain.
    ASSERT_EQ(control->get_Axis(axes.put()), S_OK);
    ComPtr<IAxis> left;
    ASSERT_EQ(axes->get_Left(left.put()), S_OK);
    ComPtr<IAxisLabels> labels;
    ASSERT_EQ(left->get_Labels(labels.put()), S_OK);
    ComPtr<IChartFont> font;
    ASSERT_EQ(labels->get_Font(font.put()), S_OK);
    ASSERT_EQ(font->put_Height(-20), S_OK);
    EXPECT_EQ(model->LeftAxis.Labels.Font.Height, -20);
    ASSERT_EQ(font->put_Name(com::Bstr("Courier").get()), S_OK);
    com::Bstr name;
    ASSERT_EQ(font->get_Name(&name), S_OK);
    EXPECT_EQ(name.str(), "Courier");

    // A system colour keeps its bits both ways.
    ComPtr<IPanel> panel;
    ASSERT_EQ(control->get_Panel(panel.put()), S_OK);
    // The top bit is set, so the number is negative in the model's signed colour field. The cast
    // below compares the bits instead of the sign.
    ASSERT_EQ(panel->put_Color(0x8000000Fu), S_OK);
    EXPECT_EQ(static_cast<uint32_t>(model->Panel.Color), 0x8000000Fu);
    OLE_COLOR color = 0;
    ASSERT_EQ(panel->get_Color(&color), S_OK);
    EXPECT_EQ(color, 0x8000000Fu);

    ASSERT_EQ(font->put_Charset(7), S_OK);
    EXPECT_EQ(model->LeftAxis.Labels.Font.Charset, 7);
    // A missing place for the result is answered with E_POINTER instead of being written to.
    EXPECT_EQ(panel->get_Color(nullptr), E_POINTER);
}

TEST_F(ChartControlTest, ObjectReadsFailByTheirPathThroughTheHook) {
    struct Case {
        const char* members;
        const char* hookPath;
    };
    model->AddSeries(chart::scLine);
    const Case cases[] = {
        {"Axis", "Axis"},
        {"Axis.Left", "AxisLeft"},
        {"Axis.Left.Labels", "AxisLeft.Labels"},
        {"Axis.Bottom.Title.Font", "AxisBottom.Title.Font"},
        {"Header", "Header"},
        {"Header.Text", "Header.Text"},
        {"Footer.Brush", "Footer.Brush"},
        {"Series0", "Series0"},
        {"Series0.Pen", "Series0.Pen"},
        {"Export", "Export"},
        {"Axis.Left.Labels.Font.Height", "AxisLeft.Labels.Font.Height"},
    };
    for (const Case& c : cases) {
        // A new hook is installed for each case, set to fail the first read of that one path. The
        // objects on the way to it are read under other paths and must succeed.
        model->setFailureHook(
            chart::failNthAccess(PropertyAccess::Get, c.hookPath, 1, E_ACCESSDENIED));
        try {
            // The result is dropped, since the call is expected to throw. If it returns, the next
            // line records the failure and the loop goes on to the other cases.
            walk(disp(), c.members);
            ADD_FAILURE() << c.members << " did not fail";
        } catch (const com::Error& e) {
            EXPECT_EQ(e.hr(), E_ACCESSDENIED) << c.members;
            // The error text must name the model's path, for instance AxisLeft.Labels, and not the
            // member path used to get there.
            EXPECT_NE(std::string(e.what()).find(c.hookPath), std::string::npos) << e.what();
        }
        EXPECT_NO_THROW(walk(disp(), c.members)) << "only the first read fails: " << c.members;
    }

    // Early bound, the member answers the hook's code and hands out nothing.
    model->setFailureHook(chart::failNthAccess(PropertyAccess::Get, "legend", 1, E_FAIL));
    // Any value but null would do. It is not used as an object, and only shows that the failing
    // call itself sets the pointer to null. The hook's lower-case path also shows that paths are
    // matched without regard to case.
    ILegend* legend = reinterpret_cast<ILegend*>(1);
    EXPECT_EQ(control->get_Legend(&legend), E_FAIL);
    EXPECT_EQ(legend, nullptr);
}

TEST_F(ChartControlTest, ValueWritesFailByTheirPathThroughTheHook) {
    model->setFailureHook(
        chart::failNthAccess(PropertyAccess::Set, "Panel.MarginLeft", 1, E_ACCESSDENIED));
    ComPtr<IPanel> panel;
    ASSERT_EQ(control->get_Panel(panel.put()), S_OK);
    EXPECT_EQ(panel->put_MarginLeft(20), E_ACCESSDENIED);
    // The refused write must leave the default of 3. The hook fails only the first write, so the
    // same call then succeeds and stores 20.
    EXPECT_EQ(model->Panel.MarginLeft, 3);
    EXPECT_EQ(panel->put_MarginLeft(20), S_OK);
    EXPECT_EQ(model->Panel.MarginLeft, 20);
}

TEST_F(ChartControlTest, TitleLinesAreOneItemAnEntry) {
    ComPtr<ITitles> header;
    ASSERT_EQ(control->get_Header(header.put()), S_OK);
    ComPtr<IStrings> text;
    ASSERT_EQ(header->get_Text(text.put()), S_OK);
    LONG count = -1;
    ASSERT_EQ(text->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1); // "TChart"
    ASSERT_EQ(text->Clear(), S_OK);
    LONG index = -1;
    // The index answered is the place of the new entry, counted from 0. A text with a line break
    // stays a single entry, and the number 42 is stored as text, which makes three entries in the
    // model.
    ASSERT_EQ(text->Add(Variant("Survey"), &index), S_OK);
    EXPECT_EQ(index, 0);
    ASSERT_EQ(text->Add(Variant("C 1s\r\nO 1s"), &index), S_OK);
    EXPECT_EQ(index, 1);
    ASSERT_EQ(text->Add(Variant(LONG(42)), &index), S_OK);
    EXPECT_EQ(model->Header.Text, (std::vector<std::string>{"Survey", "C 1s\r\nO 1s", "42"}));
    ASSERT_EQ(text->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);
    Variant item;
    ASSERT_EQ(text->get_Item(1, item.out()), S_OK);
    EXPECT_EQ(item.type(), VT_BSTR);
    EXPECT_EQ(item.toString(), "C 1s\r\nO 1s");
    // With three entries the valid indexes are 0 to 2, so 3 is the first past the end. Item still
    // holds a text from the successful read above, and a failed read must leave it empty.
    EXPECT_EQ(text->get_Item(3, item.out()), DISP_E_BADINDEX);
    EXPECT_EQ(text->get_Item(-1, item.out()), DISP_E_BADINDEX);
    EXPECT_EQ(item.type(), VT_EMPTY);
    // A null variant has no text form and is refused, so the list keeps its three entries.
    EXPECT_EQ(text->Add(Variant::null(), &index), DISP_E_TYPEMISMATCH);
    EXPECT_TRUE(model->Footer.Text.empty()) << "the header's lines are not the footer's";

    // Every member runs the hook by the list's path: reads as Get, changes as Set.
    model->setFailureHook(chart::failNthAccess(PropertyAccess::Get, "Header.Text", 1, E_FAIL));
    // A hook is used up by the one access it fails, so it is installed again before every member
    // tested here.
    EXPECT_EQ(text->get_Count(&count), E_FAIL);
    model->setFailureHook(chart::failNthAccess(PropertyAccess::Get, "Header.Text", 1, E_FAIL));
    EXPECT_EQ(text->get_Item(0, item.out()), E_FAIL);
    model->setFailureHook(chart::failNthAccess(PropertyAccess::Set, "Header.Text", 1, E_FAIL));
    EXPECT_EQ(text->Clear(), E_FAIL);
    model->setFailureHook(chart::failNthAccess(PropertyAccess::Set, "Header.Text", 1, E_FAIL));
    EXPECT_EQ(text->Add(Variant("more"), &index), E_FAIL);
    // Neither the refused Clear nor the refused Add may have touched the list.
    EXPECT_EQ(model->Header.Text.size(), 3u);

    // Late bound, Item is the default member.
    const Variant zero(LONG(0));
    EXPECT_EQ(com::getProperty(text.get(), "Item", {&zero, 1}).toString(), "Survey");
}

TEST_F(ChartControlTest, SeriesAreAddedFilledAndReachedByIndex) {
    LONG index = -1;
    ASSERT_EQ(control->AddSeries(chart::scPoint, &index), S_OK);
    EXPECT_EQ(index, 0);
    ASSERT_EQ(control->AddSeries(chart::scFastLine, &index), S_OK);
    EXPECT_EQ(index, 1);
    // 7 and -1 are no series kinds. They are refused without adding anything, which the count of 2
    // below confirms.
    EXPECT_EQ(control->AddSeries(7, &index), E_INVALIDARG);
    EXPECT_EQ(control->AddSeries(-1, &index), E_INVALIDARG);
    ASSERT_EQ(model->SeriesCount(), 2u);
    EXPECT_EQ(model->SeriesList[0].Kind, chart::scPoint);
    EXPECT_EQ(model->SeriesList[1].Kind, chart::scFastLine);
    LONG count = 0;
    ASSERT_EQ(control->get_SeriesCount(&count), S_OK);
    EXPECT_EQ(count, 2);

    ComPtr<ISeries> series;
    EXPECT_EQ(control->get_Series(2, series.put()), DISP_E_BADINDEX);
    EXPECT_EQ(control->get_Series(-1, series.put()), DISP_E_BADINDEX);
    ASSERT_EQ(control->get_Series(1, series.put()), S_OK);
    // Passed as the colour of a point that is to be drawn in the colour of its series.
    constexpr OLE_COLOR seriesColour = 0x20000000;
    // The point index is counted within the one series, so it starts at 0 although this is the
    // chart's second series. Series 0 is checked below to have stayed empty.
    ASSERT_EQ(series->AddXY(280.0, 10.0, com::Bstr("").get(), seriesColour, &index), S_OK);
    EXPECT_EQ(index, 0);
    ASSERT_EQ(series->AddXY(281.0, 12.5, com::Bstr("peak").get(), 0x0000FF, &index), S_OK);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(model->SeriesList[1].XValues, (std::vector<double>{280.0, 281.0}));
    EXPECT_EQ(model->SeriesList[1].YValues, (std::vector<double>{10.0, 12.5}));
    EXPECT_EQ(model->SeriesList[0].Count(), 0);
    ASSERT_EQ(series->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(series->put_Title(com::Bstr("C 1s").get()), S_OK);
    EXPECT_EQ(model->SeriesList[1].Title, "C 1s");
    ASSERT_EQ(series->Clear(), S_OK);
    EXPECT_EQ(model->SeriesList[1].Count(), 0);

    // Methods that change the series run the hook as Set under the series path and the method
    // name. The failing call must not leave a half-added point, so the count stays 0.
    model->setFailureHook(chart::failNthAccess(PropertyAccess::Set, "Series1.AddXY", 1, E_FAIL));
    EXPECT_EQ(series->AddXY(1, 2, nullptr, seriesColour, &index), E_FAIL);
    EXPECT_EQ(model->SeriesList[1].Count(), 0);

    // An object of a series no longer in the list fails.
    ASSERT_EQ(control->RemoveAllSeries(), S_OK);
    EXPECT_EQ(model->SeriesCount(), 0u);
    EXPECT_EQ(series->get_Count(&count), DISP_E_BADINDEX);
    EXPECT_EQ(series->AddXY(1, 2, nullptr, seriesColour, &index), DISP_E_BADINDEX);
}

TEST_F(ChartControlTest, ExportAndImportRoundTripThroughTheControl) {
    testsupport::TempDir dir;
    const com::Bstr file((dir / "look.chart").string());
    // The variant returned by walk lives until the end of the statement, which keeps the object
    // alive for the call made through its plain pointer.
    com::putProperty(walk(disp(), "Axis.Left").pdispVal, "Minimum", Variant(-2.5));
    com::putProperty(walk(disp(), "Panel").pdispVal, "Color", Variant(LONG(0x00C0FFEE)));
    LONG index = 0;
    ASSERT_EQ(control->AddSeries(chart::scArea, &index), S_OK);
    // Added to the model directly, so the export has to read the state shared by both sides and
    // not just what came in through the control.
    model->SeriesList[0].AddXY(1, 2);
    ComPtr<IExport> exporter;
    ASSERT_EQ(control->get_Export(exporter.put()), S_OK);
    ASSERT_EQ(exporter->SaveToFile(file.get()), S_OK);

    // A second chart with its own model, so that what is read back can only have come from the
    // file.
    auto other = std::make_shared<Chart>();
    const auto control2 = chart::createChartControl(other);
    ComPtr<IImport> importer;
    ASSERT_EQ(control2->get_Import(importer.put()), S_OK);
    ASSERT_EQ(importer->LoadFromFile(file.get()), S_OK);
    Chart::PropertyValues expected;
    Chart::PropertyValues loaded;
    // The empty path asks for the properties of the whole chart, in the same order for both
    // charts, so the lists can be compared entry by entry.
    ASSERT_EQ(model->readProperties("", expected), S_OK);
    ASSERT_EQ(other->readProperties("", loaded), S_OK);
    // The sizes must agree before the loop, which uses the index of one list in the other.
    ASSERT_EQ(loaded.size(), expected.size());
    for (std::size_t i = 0; i < loaded.size(); ++i)
        EXPECT_EQ(loaded[i].second.toString(), expected[i].second.toString()) << loaded[i].first;
    ASSERT_EQ(other->SeriesCount(), 1u);
    EXPECT_EQ(other->SeriesList[0].Kind, chart::scArea);
    EXPECT_EQ(other->SeriesList[0].YValues, (std::vector<double>{2}));
}

TEST_F(ChartControlTest, AFileThatDoesNotLoadFailsWithErrorInfoAndChangesNothing) {
    testsupport::TempDir dir;
    const std::string damaged = (dir / "damaged.chart").string();
    // The text announces one series and ends there. The stream is a temporary and closes at the
    // end of the statement, so the file is complete on disk before it is loaded.
    std::ofstream(damaged) << "[Chart]\nFormat=2\nSeries=1\n";
    // A value other than the default shows both kinds of damage: a load that stored something, and
    // one that reset the chart before it failed.
    model->Panel.MarginTop = 11;
    ComPtr<IImport> importer;
    ASSERT_EQ(control->get_Import(importer.put()), S_OK);
    // Three ways to fail: a file that cannot be read through, a file that does not exist and an
    // empty name.
    for (const std::string& name : {damaged, (dir / "missing.chart").string(), std::string()}) {
        const HRESULT hr = importer->LoadFromFile(com::Bstr(name).get());
        EXPECT_TRUE(FAILED(hr)) << name;
        // Error information belongs to the thread and can be replaced by a later COM call, so it
        // is taken right after the failing one. Its interface identifier must be that of IImport,
        // whose method failed.
        const com::ErrorDetails info = com::takeErrorInfo();
        EXPECT_TRUE(info.present) << name;
        EXPECT_EQ(info.iid, IImport::uuid);
        EXPECT_FALSE(info.description.empty());
        EXPECT_EQ(model->Panel.MarginTop, 11);
        EXPECT_EQ(model->SeriesCount(), 0u);
    }
    ComPtr<IExport> exporter;
    ASSERT_EQ(control->get_Export(exporter.put()), S_OK);
    // The folder named no was not created, so the file cannot be opened for writing.
    EXPECT_TRUE(FAILED(exporter->SaveToFile(com::Bstr((dir / "no" / "x.chart").string()).get())));
}

TEST_F(ChartControlTest, EditorAndRepaintGoToTheHooks) {
    // The fixture's control was made without hooks: showing an editor is then not available, while
    // a repaint is accepted and does nothing visible.
    EXPECT_EQ(control->ShowEditor(-1), E_NOTIMPL);
    EXPECT_EQ(control->Repaint(), S_OK);

    // The hooks hold a reference to this list, so it is declared before the control that keeps
    // them and outlives it.
    std::vector<std::string> calls;
    chart::ControlHooks hooks;
    hooks.showEditor = [&](const std::shared_ptr<Chart>& c, LONG series) {
        calls.push_back("editor " + std::to_string(series) + (c == model ? " same" : " other"));
    };
    hooks.repaint = [&] { calls.push_back("repaint"); };
    const auto hooked = chart::createChartControl(model, hooks);
    model->AddSeries(chart::scLine);
    // -1 stands for no particular series and goes through, as does 0, the only series. 1 is past
    // the end and is refused before the hook runs, so it leaves no entry in the list.
    EXPECT_EQ(hooked->ShowEditor(-1), S_OK);
    EXPECT_EQ(hooked->ShowEditor(0), S_OK);
    EXPECT_EQ(hooked->ShowEditor(1), DISP_E_BADINDEX);
    EXPECT_EQ(hooked->Repaint(), S_OK);
    EXPECT_EQ(calls, (std::vector<std::string>{"editor -1 same", "editor 0 same", "repaint"}));
}

TEST_F(ChartControlTest, ObjectsKeepTheChartAliveAndReleaseTheLock) {
    // Taken while the fixture's control is alive, so the count already includes it.
    const LONG before = chart::chartControlLock().count();
    // A weak pointer sees when the chart is gone without keeping it alive itself.
    std::weak_ptr<Chart> watched = model;
    // Declared outside the block so that it outlasts the axes and the axis it was reached through;
    // their references end with the block.
    ComPtr<IPen> pen;
    {
        ComPtr<IAxes> axes;
        ASSERT_EQ(control->get_Axis(axes.put()), S_OK);
        ComPtr<IAxis> bottom;
        ASSERT_EQ(axes->get_Bottom(bottom.put()), S_OK);
        ASSERT_EQ(bottom->get_GridPen(pen.put()), S_OK);
    }
    EXPECT_EQ(chart::chartOf(control.get()), model);
    // Both owners held by the fixture are let go. From here on the pen is the only thing that can
    // keep the chart, and writing through it must still reach the model.
    control = nullptr;
    model = nullptr;
    ASSERT_FALSE(watched.expired());
    ASSERT_EQ(pen->put_Width(4), S_OK);
    EXPECT_EQ(watched.lock()->BottomAxis.GridPen.Width, 4);
    EXPECT_EQ(chart::chartControlLock().count(), before) << "the pen lives on, the control not";
    pen = nullptr;
    EXPECT_TRUE(watched.expired());
    // The released control took one from the count and the pen added one, so it stood at its old
    // value. With the pen gone too it is one lower, and the chart has been destroyed.
    EXPECT_EQ(chart::chartControlLock().count(), before - 1);
    EXPECT_EQ(chart::chartOf(nullptr), nullptr);
}

TEST(ChartClass, CreatesAChartByClassIdAfterRegistration) {
    testsupport::ScopedRegistry registry;
    chart::registerChartClass();
    // Registering a second time must do no harm, since more than one place may ask for it.
    chart::registerChartClass();
    ComPtr<ITChart> made;
    ASSERT_EQ(CoCreateInstance(CLSID_TChart, nullptr, CLSCTX_INPROC_SERVER, ITChart::uuid,
                               made.putVoid()),
              S_OK);
    const auto model = chart::chartOf(made.get());
    ASSERT_NE(model, nullptr);
    LONG index = -1;
    ASSERT_EQ(made->AddSeries(chart::scLine, &index), S_OK);
    EXPECT_EQ(model->SeriesCount(), 1u);
    EXPECT_EQ(made->ShowEditor(-1), E_NOTIMPL) << "a chart made on the spot has no editor";

    // Two objects made by the class must not share a model, or a change to one chart would show in
    // the other.
    const auto second = com::createInstance<ITChart>(CLSID_TChart);
    EXPECT_NE(chart::chartOf(second.get()), model) << "each instance has a chart of its own";

    // Any object will do as the outer one. The class cannot be made part of another object, and a
    // non-null outer has to be answered with its own code.
    ComPtr<IUnknown> outer = made;
    ComPtr<IUnknown> inner;
    EXPECT_EQ(CoCreateInstance(CLSID_TChart, outer.get(), CLSCTX_INPROC_SERVER, IUnknown::uuid,
                               inner.putVoid()),
              CLASS_E_NOAGGREGATION);
}

TEST_F(ChartControlTest, LateBoundCallsReachTheSameMembers) {
    const Variant kind{LONG(chart::scArea)};
    EXPECT_EQ(com::callMethod(disp(), "AddSeries", {&kind, 1}).toLong(), 0);
    const Variant series = walk(disp(), "Series0");
    // The arguments stand in the order of the method: x, y, label and colour. The method name is
    // given in lower case below, and names are matched without regard to case.
    const Variant point[] = {Variant(1.0), Variant(2.0), Variant(""), Variant(LONG(0x20000000))};
    EXPECT_EQ(com::callMethod(series.pdispVal, "addxy", point).toLong(), 0);
    EXPECT_EQ(model->SeriesList[0].YValues, (std::vector<double>{2.0}));
    EXPECT_EQ(com::getProperty(disp(), "SeriesCount").toLong(), 1);

    com::putProperty(walk(disp(), "Header").pdispVal, "Alignment", Variant(LONG(0)));
    EXPECT_EQ(model->Header.Alignment, chart::taLeftJustify);
    // Late-bound values are converted to the member's type, so the text -15 arrives as a number.
    com::putProperty(walk(disp(), "Axis.Left.Labels.Font").pdispVal, "Height", Variant("-15"));
    EXPECT_EQ(model->LeftAxis.Labels.Font.Height, -15);

    try {
        // This text cannot be converted. The write must fail before it reaches the model, which
        // keeps the default of 4.
        com::putProperty(walk(disp(), "Panel").pdispVal, "MarginTop", Variant("lots"));
        ADD_FAILURE() << "a text that is no number was taken";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.hr(), DISP_E_TYPEMISMATCH);
    }
    EXPECT_EQ(model->Panel.MarginTop, 4);

    // The chart has one series, so only index 0 exists.
    const Variant bad(LONG(5));
    try {
        com::getProperty(disp(), "Series", {&bad, 1});
        ADD_FAILURE() << "an index past the end was taken";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.hr(), DISP_E_BADINDEX);
    }
}

namespace {

// A chart without a window: plot 400 x 300 pixels at (40, 20); series 0 from (0, 0) to (100, 10)
// on automatic axes, its second point labelled and green.
class ChartOperationsTest : public ChartControlTest {
protected:
    // The base fixture has already built the control. It shares the model, so the rectangle and
    // the series set here are seen through the interfaces as well.
    ChartOperationsTest() {
        model->ChartRect = {40, 20, 440, 320};
        chart::Series& s = model->AddSeries(chart::scLine);
        s.Color = chart::clRed;
        s.AddXY(0, 0);
        s.AddXY(100, 10, "peak", 0x00FF00);
    }

    // A member called late-bound by name on the object at a path of members ("" the chart).
    Variant call(const std::string& owner, const std::string& member,
                 const std::vector<Variant>& args = {}) {
        // The variant holds the object for the length of the call. Properties are read this way
        // too, as with Minimum or Zoomed, so the tables below need no distinction between methods
        // and properties.
        const Variant object = owner.empty() ? Variant(disp()) : walk(disp(), owner);
        return com::callMethod(object.pdispVal, member, args);
    }
};

// A colour as the control's colour members answer it.
Variant oleColor(OLE_COLOR color) {
    Variant v;
    // The type is set by hand because the members answer colours as unsigned numbers. The table
    // test compares types as well, and a variant made from a LONG would not match.
    v.vt = VT_UI4;
    v.ulVal = color;
    return v;
}

// Records the events reaching a sink, one line each with its arguments; labels are answered.
struct EventLog {
    // The sink is made from the event interface's table, which lets handlers be attached by event
    // name.
    com::ComPtr<com::EventSink> sink = com::EventSink::create(ITChartEvents::info());
    std::vector<std::string> lines;

    EventLog() {
        for (const char* name : {"OnMouseDown", "OnMouseMove", "OnMouseUp", "OnClickSeries",
                                 "OnAfterDraw", "OnGetAxisLabel"}) {
            // The handlers keep a pointer to this log, so it must not be copied or moved and has
            // to outlive the connections made with its sink.
            sink->on(name, [this, name](com::EventArgs& args) {
                std::string line = name;
                for (std::size_t i = 0; i < args.size(); ++i)
                    line += " " + args[i].toString();
                lines.push_back(line);
                // The label text is argument 3 and the only one that is answered. Putting label in
                // front of the incoming text shows both that the sink received it and that its
                // reply came back.
                if (line.starts_with("OnGetAxisLabel"))
                    args.answer(3, Variant("label " + args[3].toString()));
            });
        }
    }
};

} // namespace

TEST_F(ChartOperationsTest, NewMembersAnswerByNameTable) {
    struct Case {
        const char* owner;
        const char* member;
        std::vector<Variant> args;
        Variant expected;
    };
    // The data gives ranges of 0..100 and 0..10 on a plot of 400 x 300 pixels. So 50 on the bottom
    // axis is 40 + 200 = 240, 5 on the left is 320 - 150 = 170, and pixel 140 leads back to 25.
    // Position is the fixed coordinate of an axis line: x 40 for the left axis and y 320 for the
    // bottom one.
    const Case cases[] = {
        {"Axis.Bottom", "CalcXPosValue", {Variant(50.0)}, Variant(LONG(240))},
        {"Axis.Left", "CalcYPosValue", {Variant(5.0)}, Variant(LONG(170))},
        {"Axis.Left", "CalcPosValue", {Variant(10.0)}, Variant(LONG(20))},
        {"Axis.Bottom", "CalcPosPoint", {Variant(LONG(140))}, Variant(25.0)},
        {"Axis.Left", "CalcPosPoint", {Variant(LONG(320))}, Variant(0.0)},
        {"Axis.Left", "Position", {}, Variant(LONG(40))},
        {"Axis.Bottom", "Position", {}, Variant(LONG(320))},
        {"Axis.Bottom", "IStartPosition", {}, Variant(LONG(40))},
        {"Axis.Bottom", "IEndPosition", {}, Variant(LONG(440))},
        {"Axis.Left", "IStartPosition", {}, Variant(LONG(20))},
        {"Axis.Left", "IAxisSize", {}, Variant(LONG(300))},
        {"Axis.Left", "DataMaximum", {}, Variant(10.0)},
        {"Axis.Bottom", "DataMinimum", {}, Variant(0.0)},
        {"Series0", "CalcXPos", {Variant(LONG(1))}, Variant(LONG(440))},
        {"Series0", "CalcYPos", {Variant(LONG(1))}, Variant(LONG(20))},
        {"Series0", "CalcXPosValue", {Variant(25.0)}, Variant(LONG(140))},
        {"Series0", "CalcYPosValue", {Variant(0.0)}, Variant(LONG(320))},
        {"Series0", "MinXValue", {}, Variant(0.0)},
        {"Series0", "MaxXValue", {}, Variant(100.0)},
        {"Series0", "MaxYValue", {}, Variant(10.0)},
        {"Series0", "PointLabel", {Variant(LONG(1))}, Variant("peak")},
        {"Series0", "PointLabel", {Variant(LONG(0))}, Variant("")},
        {"Series0", "PointColor", {Variant(LONG(1))}, oleColor(0x00FF00)},
        {"Series0", "PointColor", {Variant(LONG(0))}, oleColor(chart::clRed)},
        {"Series0", "Name", {}, Variant("Series0")},
        {"Series0.XValues", "Value", {Variant(LONG(1))}, Variant(100.0)},
        {"Series0.YValues", "Count", {}, Variant(LONG(2))},
        {"Series0.YValues", "MaxValue", {}, Variant(10.0)},
        {"", "FreeSeriesColor", {Variant(false)}, oleColor(0x008000)},
        {"", "FreeSeriesColor", {}, oleColor(0x008000)},
        {"Zoom", "Zoomed", {}, Variant(false)},
        {"Zoom", "Enable", {}, Variant(true)},
        {"Scroll", "Enable", {}, Variant(LONG(chart::pmBoth))},
        {"", "Cursor", {}, Variant(LONG(chart::crDefault))},
        {"", "AutoRepaint", {}, Variant(true)},
        {"Series0", "ZOrder", {}, Variant(LONG(0))},
        // Outside a drawing texts are measured by the estimate: 8 points are 11 pixels.
        {"Canvas", "TextWidth", {Variant("384.35 EV")}, Variant(LONG(59))},
        {"Canvas", "TextHeight", {Variant("384.35 EV")}, Variant(LONG(13))},
    };
    for (const Case& c : cases) {
        const Variant value = call(c.owner, c.member, c.args);
        // The type is compared apart from the text, since the text alone would let a whole number
        // pass for a floating-point one.
        EXPECT_EQ(value.type(), c.expected.type()) << c.owner << " " << c.member;
        EXPECT_EQ(value.toString(), c.expected.toString()) << c.owner << " " << c.member;
    }
}

TEST_F(ChartOperationsTest, StateIsSetByNameTable) {
    struct Case {
        const char* members; // through the interfaces
        const char* path;    // in the model
        Variant value;
    };
    const Case cases[] = {
        {"Hot", "Hot", Variant(LONG(1))},
        {"Cursor", "Cursor", Variant(LONG(chart::crHandPoint))},
        {"AutoRepaint", "AutoRepaint", Variant(false)},
        {"Zoom.Enable", "Zoom.Enable", Variant(false)},
        {"Scroll.Enable", "Scroll.Enable", Variant(LONG(chart::pmNone))},
        {"Canvas.Pen.Color", "Canvas.Pen.Color", Variant(LONG(0xFF0000))},
        {"Canvas.Pen.Visible", "Canvas.Pen.Visible", Variant(false)},
        {"Series0.Name", "Series0.Name", Variant("lseries")},
        {"Series0.Pen.Style", "Series0.Pen.Style", Variant(LONG(chart::psDot))},
        {"Printer.MarginLeft", "Printer.MarginLeft", Variant(LONG(10))},
        {"Canvas.BackColor", "Canvas.BackColor", Variant(LONG(0x00FFFF))},
        {"Canvas.Font.Name", "Canvas.Font.Name", Variant("Courier New")},
        {"Canvas.Font.Height", "Canvas.Font.Height", Variant(LONG(17))},
        {"Canvas.Brush.Style", "Canvas.Brush.Style", Variant(LONG(chart::bsSolid))},
    };
    for (const Case& c : cases) {
        const std::string members = c.members;
        const auto dot = members.rfind('.');
        // The variant keeps the owner alive for the write. A name without a dot belongs to the
        // chart itself, because walk cannot be given an empty path.
        const Variant owner =
            dot == std::string::npos ? Variant(disp()) : walk(disp(), members.substr(0, dot));
        com::putProperty(owner.pdispVal, members.substr(dot + 1), c.value);
        EXPECT_EQ(modelValue(*model, c.path).toString(), c.value.toString()) << c.members;
    }
    EXPECT_EQ(model->BackWall.Brush.Color, 0x00FFFF); // the canvas's colour is the wall's
    // The viewer switches repainting by its dispatch identifier.
    EXPECT_EQ(com::dispIdOf(disp(), "AutoRepaint"), 45);
    // The identifier 45 is used directly, without a lookup by name, so it must keep its number
    // even when members are added.
    const Variant on(true);
    com::invoke(disp(), 45, DISPATCH_PROPERTYPUT, {&on, 1});
    EXPECT_TRUE(model->AutoRepaint);
    // The state is no part of the chart's look.
    EXPECT_TRUE(model->propertyPaths("Zoom").empty());
}

TEST_F(ChartOperationsTest, ChangesReachTheViewsWhileAutoRepaintHolds) {
    int changes = 0;
    const chart::Subscription counting = model->OnChange.subscribe([&] { ++changes; });
    // One added point gives exactly one notice. It becomes point 2, after the two of the fixture.
    call("Series0", "AddXY", {Variant(50.0), Variant(5.0), Variant(""), Variant(LONG(0x20000000))});
    EXPECT_EQ(changes, 1);
    // From here on neither the switch itself nor the three changes after it may raise the count.
    // The changes still take effect in the model: the second series is added and removed again,
    // which leaves one.
    com::putProperty(disp(), "AutoRepaint", Variant(false));
    call("", "AddSeries", {Variant(LONG(chart::scFastLine))});
    call("Series1", "Clear");
    call("", "RemoveSeries", {Variant(LONG(1))});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model->SeriesCount(), 1u);
    EXPECT_EQ(model->SeriesList[0].PointColor(2), chart::clRed); // the default colour
}

TEST_F(ChartOperationsTest, PointsAndSeriesOutOfRangeFail) {
    // The fixture has one series with two points, so 2 and 1 are the first indexes past the end of
    // their lists, and -1 lies before the start.
    for (const auto& [owner, member, index] :
         {std::tuple{"Series0", "PointColor", 2}, std::tuple{"Series0", "CalcXPos", -1},
          std::tuple{"Series0.XValues", "Value", 2}, std::tuple{"", "RemoveSeries", 1}}) {
        try {
            call(owner, member, {Variant(LONG(index))});
            ADD_FAILURE() << member;
        } catch (const com::Error& e) {
            EXPECT_EQ(e.hr(), DISP_E_BADINDEX) << member;
        }
    }
    // The refused removal must not have taken the only series instead.
    EXPECT_EQ(model->SeriesCount(), 1u);
}

TEST_F(ChartOperationsTest, PicturesNeedTheWidgetsHooks) {
    const std::pair<const char*, std::vector<Variant>> calls[] = {
        {"SaveToMetafile", {Variant("picture.wmf")}}, {"CopyToClipboardMetafile", {}}};
    for (const auto& [member, args] : calls) {
        try {
            // The fixture's control has no hooks that could draw a picture, so both members must
            // say they are not available instead of reporting success without a result.
            call("Export", member, args);
            ADD_FAILURE() << member;
        } catch (const com::Error& e) {
            EXPECT_EQ(e.hr(), E_NOTIMPL) << member;
        }
    }
}

TEST_F(ChartOperationsTest, ZoomToARectangleAndUndo) {
    // The left axis is not inverted, so y 245 is the lower end: (320 - 245) / 300 * 10 = 2.5, and
    // y 95 gives 7.5. On the bottom axis 140 and 240 give 25 and 50.
    call("Zoom", "ZoomRect",
         {Variant(LONG(140)), Variant(LONG(95)), Variant(LONG(240)), Variant(LONG(245))});
    EXPECT_TRUE(call("Zoom", "Zoomed").toBool());
    EXPECT_DOUBLE_EQ(call("Axis.Bottom", "Minimum").toDouble(), 25);
    EXPECT_DOUBLE_EQ(call("Axis.Bottom", "Maximum").toDouble(), 50);
    EXPECT_DOUBLE_EQ(call("Axis.Left", "Minimum").toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(call("Axis.Left", "Maximum").toDouble(), 7.5);
    // A zoom sets fixed ranges, so the axis stops being automatic. The undo has to bring back that
    // state as well as the numbers.
    EXPECT_FALSE(call("Axis.Left", "Automatic").toBool());
    call("Zoom", "Undo");
    EXPECT_FALSE(call("Zoom", "Zoomed").toBool());
    EXPECT_TRUE(call("Axis.Left", "Automatic").toBool());
    // With 0..100 back in place, 50 is in the middle of the plot again: 40 + 200 = 240.
    EXPECT_EQ(call("Axis.Bottom", "CalcXPosValue", {Variant(50.0)}).toLong(), 240);
}

TEST_F(ChartOperationsTest, EventsReachASinkInOrderWithTheirArguments) {
    EventLog log;
    {
        // The sink is connected for as long as this object lives. The block ends it, so the mouse
        // event fired afterwards must not appear in the log.
        const com::Connection connection = log.sink->advise(control.get());
        model->OnMouseDown.fire(chart::mbRight, chart::ssCtrl, 10, 20);
        // Shift keys are passed as one combined number: 1 for Shift and 4 for Alt give the 5 in
        // the expected line, after the series, the point and the button.
        model->OnClickSeries.fire(0, 1, chart::mbLeft, chart::ssShift | chart::ssAlt, 11, 21);
        model->OnMouseMove.fire(chart::ssShift, 12, 22);
        model->OnMouseUp.fire(chart::mbLeft, 0, 13, 23);
        model->OnAfterDraw.fire();
        // Asking for a label raises the event with the text already formatted as 5. The sink's
        // answer must come back as the result of this call.
        EXPECT_EQ(model->AxisLabelText(chart::AxisKind::Bottom, 5.0, 0, 1), "label 5");
    }
    model->OnMouseUp.fire(chart::mbLeft, 0, 1, 1); // after the connection ended
    const std::vector<std::string> expected = {
        "OnMouseDown 2 2 10 20", "OnClickSeries 0 1 1 5 11 21",
        "OnMouseMove 1 12 22",   "OnMouseUp 1 0 13 23",
        "OnAfterDraw",           "OnGetAxisLabel 3 0 1 5",
    };
    EXPECT_EQ(log.lines, expected);
}

TEST_F(ChartOperationsTest, CanvasDrawsWithItsPenOnlyWhileACanvasIsLent) {
    chart::testing::RecordingCanvas recorder;
    int changes = 0;
    const chart::Subscription counting = model->OnChange.subscribe([&] { ++changes; });
    // No canvas is lent yet, so this line goes nowhere and does not appear among the expected
    // records.
    call("Canvas", "Line",
         {Variant(LONG(1)), Variant(LONG(1)), Variant(LONG(2)), Variant(LONG(2))});
    {
        const chart::Chart::CanvasScope lent(*model, recorder);
        // The pen may be changed while the canvas is lent, and the new colour must hold for the
        // lines drawn after it.
        com::putProperty(walk(disp(), "Canvas.Pen").pdispVal, "Color", Variant(LONG(255)));
        call("Canvas", "ClipRectangle",
             {Variant(LONG(40)), Variant(LONG(20)), Variant(LONG(440)), Variant(LONG(320))});
        // Moving draws nothing and only sets the starting point. Each LineTo draws from there and
        // leaves the point at its end, so the second line begins at 70,80 where the first stopped.
        call("Canvas", "MoveTo", {Variant(LONG(50)), Variant(LONG(60))});
        call("Canvas", "LineTo", {Variant(LONG(70)), Variant(LONG(80))});
        call("Canvas", "LineTo", {Variant(LONG(90)), Variant(LONG(60))});
        // With the pen invisible the next line leaves no record, while the end of clipping still
        // reaches the canvas.
        com::putProperty(walk(disp(), "Canvas.Pen").pdispVal, "Visible", Variant(false));
        call("Canvas", "Line",
             {Variant(LONG(0)), Variant(LONG(0)), Variant(LONG(9)), Variant(LONG(9))});
        call("Canvas", "UnClipRectangle");
    }
    const std::vector<std::string> expected = {"clip 40,320", "line 255 50,60 70,80",
                                               "line 255 70,80 90,60", "unclip"};
    EXPECT_EQ(recorder.drawn, expected);
    EXPECT_EQ(changes, 0); // changes made while drawing ask for no repaint
}

TEST_F(ChartOperationsTest, CanvasTextsGoInTheCanvasFontOnlyWhileACanvasIsLent) {
    chart::testing::RecordingCanvas recorder;
    // The font is set up before a canvas is lent and must carry over into the drawing. The object
    // is kept in a variable because three writes go through its plain pointer.
    const Variant font = walk(disp(), "Canvas.Font");
    com::putProperty(font.pdispVal, "Name", Variant("Courier"));
    com::putProperty(font.pdispVal, "Size", Variant(LONG(12)));
    com::putProperty(font.pdispVal, "Color", Variant(LONG(255)));
    call("Canvas", "TextOut", {Variant(LONG(1)), Variant(LONG(2)), Variant("not drawn")});
    // A second series is added so that ZOrder can be asked of Series1 and give something other
    // than 0.
    model->AddSeries(chart::scLine);
    {
        const chart::Chart::CanvasScope lent(*model, recorder);
        call("Canvas", "TextOut", {Variant(LONG(10)), Variant(LONG(20)), Variant("C 1s")});
        // The angle is the last argument here and stands before the text in the record, where a
        // plain TextOut gives 0.
        call("Canvas", "RotateLabel",
             {Variant(LONG(30)), Variant(LONG(40)), Variant("O 1s"), Variant(LONG(90))});
        // The recording canvas counts 7 pixels for a character, so the four characters of C 1s are
        // 28 wide.
        EXPECT_EQ(call("Canvas", "TextWidth", {Variant("C 1s")}).toLong(), 28); // the canvas's
        EXPECT_EQ(call("Canvas", "TextHeight", {Variant("C 1s")}).toLong(), 13);
        EXPECT_EQ(call("Series1", "ZOrder").toLong(), 1);
        // Drawing calls run the hook as Set under Canvas and the method name. The failed text must
        // not reach the canvas, so the expected list ends with the first rotated one.
        model->setFailureHook(
            chart::failNthAccess(PropertyAccess::Set, "Canvas.RotateLabel", 1, E_ACCESSDENIED));
        try {
            call("Canvas", "RotateLabel",
                 {Variant(LONG(0)), Variant(LONG(0)), Variant("denied"), Variant(LONG(90))});
            ADD_FAILURE() << "the hook did not fail the text";
        } catch (const com::Error& e) {
            EXPECT_EQ(e.hr(), E_ACCESSDENIED);
        }
    }
    const std::vector<std::string> expected = {"text Courier 12 255 10,20 0 C 1s",
                                               "text Courier 12 255 30,40 90 O 1s"};
    EXPECT_EQ(recorder.drawn, expected);
}
