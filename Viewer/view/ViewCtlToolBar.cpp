// The tool bar: its layout, its command dispatcher, the texts of its document and text tools, and
// the pop-up menu pop1.
#include "Viewer/ViewerState.h"
#include "Viewer/forms/ColorForm.h"
#include "Viewer/forms/PreferencesForm.h"
#include "Viewer/forms/QuickTitlesForm.h"
#include "Viewer/graph/GraphChart.h"
#include "Viewer/interfaces/MirlViewerTypes.h"
#include "Viewer/modes/DataMark.h"
#include "Viewer/modes/ElementList.h"
#include "Viewer/modes/LibraryForm.h"
#include "Viewer/modes/ViewerPrivate.h"
#include "Viewer/view/DepthChartDisplay.h"
#include "Viewer/view/ViewCtlCommands.h"
#include "platform/chart/qt/ChartPainter.h"
#include "platform/chart/qt/ChartWidget.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/Forms.h"
#include "platform/ui/CommonDialog.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/MessageBox.h"
#include "platform/uiqt/QtPopupMenu.h"
#include "platform/uiqt/QtToolBar.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <utility>

using viewctl::Object;

namespace {

constexpr const char* TooFewPointsMessage =
    "The spectrum does not have enough points for this function.  Action aborted.";
constexpr LONG FewestSearchPoints = 22;
constexpr LONG SearchMargin = 9; // points left out at both ends of the search
constexpr double FoundPeakSensitivity = 999.0;

// What follows a command.
enum class After {
    Resize,  // the control laid out again
    Restore, // the workspace chart setting back, Repaint, then the layout
    Nothing, // the command ended early
};

ui::Tool& graphicTool(ViewCtl& view, const char* name) {
    return view.ActiveBar1().Bands("mnuGBand").Tools(name);
}

std::string toolName(IDispatch* tool) {
    if (!tool)
        throw vb::Error(vb::errObjectNotSet);
    return viewctl::get(tool, "Name").toString();
}

// A text of a list, by its position in the list of its codes; none when it is not there.
template <std::size_t N>
std::optional<LONG> codeOf(const std::string& text,
                           const std::array<std::pair<const char*, LONG>, N>& codes) {
    for (const auto& [name, code] : codes)
        if (com::equalsNoCase(text, name))
            return code;
    return std::nullopt;
}

constexpr std::array<std::pair<const char*, LONG>, 5> TextColors{
    {{"Black", 0}, {"Blue", 1}, {"Green", 2}, {"White", 7}, {"Red", 4}}};
constexpr std::array<std::pair<const char*, LONG>, 5> TextFonts{
    {{"Roman", 1}, {"Swiss", 2}, {"Modern", 3}, {"Script", 4}, {"Deco", 5}}};
constexpr std::array<std::pair<const char*, LONG>, 4> TextEffects{
    {{"Italic", 16}, {"Normal", 0}, {"Bold", 32}, {"Underline", 364}}};

} // namespace

const ui::ToolBarLayout& ViewCtl::barLayout() {
    static const ui::ToolBarLayout layout = [] {
        // The control's tool showed a picture only: here it is named, or it would be a blank
        // button.
        ui::ToolLayout toggle = ui::check("mnuCToggle", "Depth Chart",
                                          "Toggle between spectrum and depth profile displays");
        toggle.enabled = false; // until a depth profile is selected
        ui::ToolLayout docName = ui::textBox("mnuDocName", "Doc Name:");
        docName.visible = false;
        ui::ToolLayout docDesc = ui::textBox("mnuDocDesc", "Doc Desc:");
        docDesc.visible = false;
        // A caption's marked letter with Alt clicks the tool (the first of a letter wins).
        const auto alt = [](ui::ToolLayout tool, char letter) {
            return ui::withKey(std::move(tool), letter, ui::AltMask);
        };
        const auto combo = [](const char* name, const char* caption, const char* hint,
                              std::vector<std::string> items) {
            return ui::comboBox(name, caption, hint, std::move(items));
        };
        return ui::ToolBarLayout{{
            ui::band(
                "mnuGBand", "Graphic Band",
                {ui::check("mnuZoom", "Normal", "Normal View, zoom and pan mode."),
                 ui::check("mnuArea", "Area", "Perform an area measurement"),
                 ui::check("mnuPeak", "Peak", "Perform a peak fit"),
                 alt(ui::button("mnuAutoFind", "Auto &Find",
                                "Auto find and measure peaks in the current scan."),
                     'F'),
                 ui::check("mnuMarkers", "Markers", "Turn on and off Markers"),
                 alt(ui::check("mnuToolM", "&Tools", "Display the spectra toolkit"), 'T'),
                 ui::button("mnuTxtSpec", "Text To Spectrum", "Add text to a spectrum"),
                 toggle,
                 ui::button("mnuZoomMode", "Zoom", "Toggle between full graph and Zoomed Graph"),
                 ui::button("mnuAdjAxes", "Adj Axis", "Adjust axis label spacing"),
                 ui::button("mnuSubBkGnd", "SubBkGnd", "Use Minimum Count as Min Y value."),
                 ui::button("mnuZeroOrg", "Zero Y Origin", "Start Y axis at Zero"),
                 ui::button("MnuPrint", "Print", "Print the current graphic."),
                 alt(ui::button("mnuCopy", "C&opy", "Copy the current graphic to the clip board."),
                     'O'),
                 ui::button("mnuExport", "Export", "Save graphic to file"),
                 ui::button("mnuEdit", "Edit", "Extensive control of Table format"),
                 ui::button("MnuColor", "Color", "Change the current line color."),
                 ui::button("mnuPref", "Pre&f", "Change back ground line settings"),
                 ui::button("mnuQTitle", "Q Title",
                            "Add Title and Footer to Graph and print result"),
                 docName,
                 docDesc}),
            ui::band(
                "mnuAreaText", "Text Properties",
                {ui::button("mnuTextCaption", "Text Caption", "Change the caption on the peak"),
                 combo("mnuColor", "Color", "Select a color for the text.",
                       {"Black", "Blue", "Green", "White", "Red"}),
                 combo("mnuAngle", "Angle", "Change the angle of the text.", {"0", "90"}),
                 combo("mnuFont", "Font", "Select a font family.",
                       {"Roman", "Swiss", "Modern", "Script", "Deco"}),
                 combo("mnuPitch", "Pitch", "Change the pitch.", {"8", "10", "12", "14"}),
                 combo("mnuEffects", "Effects", "Change the appearance of the text.",
                       {"Normal", "Italic", "Bold", "Underline"}),
                 alt(ui::button("mnucTPClose", "&Close", "Close "), 'C')},
                false),
            ui::band("mnuElementList", "Element List",
                     {ui::button("mnuUnKnown", "Unknown"), ui::button("mnuEdone", "Done")}, false),
            ui::band("mnuPeakPopUp", "Peak Mode",
                     {ui::check("mnuThirdLine", "Add Third Line",
                                "Adds a line that can be used to specify a  middle point for "
                                "peaks.")},
                     false),
            ui::band(
                "mnuTools", "Tools",
                {ui::check("mnuAdd", "Add", "Add one spectrum to another"),
                 ui::check("mnuSubtract", "Subtract", "Subtract one spectrum from another."),
                 ui::check("mnuSmooth", "Smooth", "Smooth a spectrum"),
                 ui::check("mnuIntegrate", "Integrate", "Integrate a spectrum"),
                 ui::check("mnuDifferentiate", "Differentiate", "Differentiate a spectrum"),
                 ui::check("mnuSubSat", "Satellite Subtract", "Sub Satellites from a spectrum."),
                 ui::check("mnuDoit", ">DoIt",
                           "Upon Selection of tool the operation will be performed without "
                           "display of set up menu."),
                 ui::check("mnuShoSetUp", "w/SetUp",
                           "Upon Selection of tool a Setup menu will be shown before operation "
                           "is performed.")},
                false),
        }};
    }();
    return layout;
}

// --- the commands

struct ViewCtl::ToolBarPart::Commands {
    static void setViewMode(ViewCtl& view, const std::string& code) {
        if (view.m_ModeLogic) // none while the library has no interaction modes
            viewctl::call(view.m_ModeLogic.get(), "SetviewMode", code);
    }

    static void cursorShown(ViewCtl& view, bool shown) {
        viewctl::put(view.self(), "CursorVisible", com::Variant(shown));
    }

    static bool depthShown(const ViewCtl& view) { return !view.m_depthChart->isHidden(); }

    static chart::ChartWidget& shownChart(const ViewCtl& view) {
        return depthShown(view) ? *view.m_depthChart : *view.m_graph1;
    }

    static void repaintGraph1(ViewCtl& view) { com::check(view.m_graph1->control()->Repaint()); }

    static void closeToolsBand(ViewCtl& view, bool backToZoom) {
        ui::Tool& tools = graphicTool(view, "mnuToolM");
        if (!tools.Checked())
            return;
        view.ActiveBar1().Bands("mnuTools").SetVisible(false);
        tools.SetChecked(false);
        if (backToZoom)
            setViewMode(view, "Z");
    }

    static void relayout(ViewCtl& view) {
        view.ActiveBar1().RecalcLayout();
        view.Resize();
    }

    static After toolsBand(ViewCtl& view) {
        ui::Tool& tools = graphicTool(view, "mnuToolM");
        if (tools.Checked()) {
            closeToolsBand(view, true);
        } else {
            viewer::UnloadForm("frmElementList");
            tools.SetChecked(true);
            ui::Band& band = view.ActiveBar1().Bands("mnuTools");
            band.SetVisible(true);
            band.Tools("mnuDoit").SetChecked(!view.m_GShoIt);
            band.Tools("mnuShoSetUp").SetChecked(view.m_GShoIt);
        }
        view.ActiveBar1().RecalcLayout();
        return After::Resize;
    }

    // mnuArea and mnuPeak: the tools band closed, then the mode left when its tool is checked.
    static After areaOrPeak(ViewCtl& view, const char* tool, const char* code) {
        if (graphicTool(view, "mnuToolM").Checked()) {
            closeToolsBand(view, false);
            relayout(view);
        }
        setViewMode(view, graphicTool(view, tool).Checked() ? "Z" : code);
        return After::Resize;
    }

    static After lineColor(ViewCtl& view) {
        viewerforms::ShowColorForm(&view.widget(), view.self(), view.m_CSpectrum);
        return After::Resize;
    }

    static After exportPicture(ViewCtl& view) {
        cursorShown(view, false);
        view.applyChartSpecialSetting(ChartCopySetting);
        repaintGraph1(view);
        ui::CommonDialog dialog;
        dialog.DialogTitle = "Export";
        dialog.Filter = "SVG pictures (*.svg)|*.svg";
        dialog.DefaultExt = ".svg";
        dialog.Flags = ui::cdlOFNOverwritePrompt | ui::cdlOFNPathMustExist;
        if (dialog.ShowSave()) {
            const Object exporter = viewctl::member(shownChart(view).control().get(), "Export");
            viewctl::call(exporter.get(), "SaveToMetafile", dialog.FileName);
        }
        cursorShown(view, true);
        return After::Restore;
    }

    static After copyPicture(ViewCtl& view) {
        view.applyChartSpecialSetting(ChartCopySetting);
        repaintGraph1(view);
        cursorShown(view, false);
        const Object exporter = viewctl::member(shownChart(view).control().get(), "Export");
        viewctl::call(exporter.get(), "CopyToClipboardMetafile", false);
        cursorShown(view, true);
        return After::Restore;
    }

    // Off: the markers on show leave the chart at once, whoever still holds them. On: the
    // markers of the element list's selected peak show again.
    static After markers(ViewCtl& view) {
        auto& state = viewer::viewerState();
        ui::Tool& tool = graphicTool(view, "mnuMarkers");
        if (tool.Checked()) {
            if (const com::ComPtr<IDispatch> shown = std::exchange(state.GDataMark, nullptr))
                viewctl::skipFailure([&] { viewctl::putNothing(shown.get(), "GSControl"); });
            state.GShowMarkers = false;
            tool.SetChecked(false);
        } else {
            state.GShowMarkers = true;
            tool.SetChecked(true);
            viewctl::skipFailure([&] { showSelectedPeaksMarkers(view); });
        }
        view.repaint();
        return After::Resize;
    }

    static void showSelectedPeaksMarkers(ViewCtl& view) {
        if (!viewer::IsFormLoaded("frmElementList"))
            return;
        const viewer::ElementList& list = viewer::elementList();
        const com::ComPtr<IPeak> peak = list.pk();
        const com::ComPtr<ISpectrumDataset> spectrum = list.spec();
        if (!peak || !spectrum)
            return;
        double be = 0;
        com::check(peak->get_Be(&be));
        const com::ComPtr<IDispatch> mark = viewer::ShowNewDataMark(
            view.m_graph1->control().get(), view.self(), static_cast<IDispatch*>(spectrum.get()));
        ViewerPrivate::AddAtomMarkers(spectrum.get(), peak.get(), view.m_scofield, mark.get(), be);
    }

    static After print(ViewCtl& view) {
        view.applyChartSpecialSetting(PrintSetting);
        repaintGraph1(view);
        cursorShown(view, false);
        chart::ChartWidget& target = shownChart(view);
        target.chart().Printer.Detail = 0;
        chart::Printer& margins = view.m_graph1->chart().Printer;
        margins.MarginLeft = 10;
        margins.MarginRight = 10;
        margins.MarginTop = 6;
        margins.MarginBottom = 6;
        QPrintPreviewDialog preview(&view.widget());
        preview.setObjectName("TP1");
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, [&](QPrinter* printer) {
            QPainter painter(printer);
            chart::paintChart(target.chart(), painter, painter.viewport());
        });
        preview.exec();
        target.update(); // the plot rectangle back to the window's
        cursorShown(view, true);
        return After::Restore;
    }

    static After chartPreferences(ViewCtl& view) {
        if (!view.m_RoleMgr)
            throw vb::Error(vb::errObjectNotSet);
        const com::ComPtr<ITChart> chart = view.m_graph1->control();
        viewctl::call(view.m_RoleMgr.get(), "RunChartPreferencesDialog",
                      static_cast<IDispatch*>(chart.get()));
        return After::Restore;
    }

    static After preferences(ViewCtl& view) {
        viewerforms::ShowUserPreferences(&view.widget(), view.self(), view.m_graph1->control());
        return After::Resize;
    }

    static After quickTitles(ViewCtl& view) {
        auto& titles = forms::load<viewerforms::frmQuickTitles>(&view.widget());
        viewerforms::showViewChartDialog(titles, &view.widget(), view.self(),
                                         view.m_graph1->control(),
                                         view.m_GDynaPref.query<_DynamicPref>());
        return After::Resize;
    }

    static After autoFind(ViewCtl& view) {
        if (const com::ComPtr<ISpectrumDataset> spec = view.m_CSpectrum) {
            LONG points = 0;
            com::check(spec->get_Npts(&points));
            if (points < FewestSearchPoints) {
                MessageBox(TooFewPointsMessage, "", MB_OK);
                return After::Nothing;
            }
            searchPeaks(view, *spec);
        }
        setViewMode(view, graphicTool(view, "mnuArea").Checked() ? "Z" : "A");
        return After::Resize;
    }

    static void searchPeaks(ViewCtl& view, ISpectrumDataset& spec) {
        const LONG npts = viewctl::get(view.self(), "npts").toLong();
        com::ComPtr<IPeakDescriptorCollection> results;
        com::check(
            spec.SearchForPeaks(npts - SearchMargin, SearchMargin, VARIANT_TRUE, results.put()));
        LONG count = 0;
        com::check(results->get_Count(&count));
        for (LONG i = 1; i <= count; ++i) {
            com::ComPtr<IPeakDescriptor> descriptor;
            com::check(results->get_Item(com::Variant(i), descriptor.put()));
            const com::ComPtr<IPeak> pk = ViewCtl::PopupPart::measureFoundPeak(
                view, *descriptor, spec, 1, view.m_GSControl.get());
            if (!pk)
                continue; // its message was shown; the next found peak is measured
            com::ComPtr<IPropertyList> properties;
            com::check(pk->get_Properties(properties.put()));
            com::check(properties->Add(com::Bstr("AtomID").get(), com::Variant("-1:0")));
            com::check(pk->put_SensitivityFactor(FoundPeakSensitivity));
        }
        com::check(spec.put_IsTemp(VARIANT_FALSE));
        view.m_DocDirty = view.m_DocDirty || count > 0; // new areas wait to be saved
        view.raiseSpectrumListChanged(view.m_ccycle);
    }

    // The left axis from the smallest count shown (background subtracted) or from zero.
    static After countAxis(ViewCtl& view, bool fromBackground) {
        const Object left = leftAxis(view);
        double low = viewctl::get(left.get(), "DataMinimum").toDouble();
        double high = viewctl::get(left.get(), "DataMaximum").toDouble();
        IDispatch* prefs = view.m_GDynaPref.get();
        viewctl::call(prefs, "UpdateYMinMax", low, high);
        viewctl::put(prefs, "BackGdSub", com::Variant(fromBackground));
        viewctl::put(left.get(), "Increment", viewctl::call(prefs, "ComputeLeftInc"));
        viewctl::put(left.get(), "AutomaticMinimum", com::Variant(fromBackground));
        viewctl::put(left.get(), "Minimum", com::Variant(fromBackground ? low : 0.0));
        return After::Resize;
    }

    static Object axisOf(ViewCtl& view, const char* which) {
        return viewctl::member(viewctl::member(view.m_GSControl.get(), "Axis").get(), which);
    }
    static Object leftAxis(ViewCtl& view) { return axisOf(view, "Left"); }

    // Zoomed, or an axis not scaled fully automatically.
    static bool isManuallyScaled(ViewCtl& view) {
        const Object zoom = viewctl::member(view.m_GSControl.get(), "Zoom");
        if (viewctl::get(zoom.get(), "Zoomed").toBool())
            return true;
        for (const char* which : {"Left", "Bottom"}) {
            const Object axis = axisOf(view, which);
            for (const char* flag : {"Automatic", "AutomaticMaximum", "AutomaticMinimum"})
                if (!viewctl::get(axis.get(), flag).toBool())
                    return true;
        }
        return false;
    }

    static After zoomToggle(ViewCtl& view) {
        double(&window)[4] = viewer::viewerState().GZoomWindow;
        const Object zoom = viewctl::member(view.m_GSControl.get(), "Zoom");
        if (isManuallyScaled(view)) {
            const auto [bottomMin, bottomMax] =
                viewer::ShownRange(view.m_GSControl.get(), chart::AxisKind::Bottom);
            const auto [leftMin, leftMax] =
                viewer::ShownRange(view.m_GSControl.get(), chart::AxisKind::Left);
            window[0] = bottomMin;
            window[1] = bottomMax;
            window[2] = leftMin;
            window[3] = leftMax;
            viewctl::call(zoom.get(), "Undo");
            view.repaint(); // automatic axes take their range from the data again
            return After::Resize;
        }
        if (std::all_of(std::begin(window), std::end(window), [](double v) { return v == 0; }))
            return After::Nothing;
        const auto pixel = [&](const char* which, double value) {
            return viewctl::call(axisOf(view, which).get(), "CalcPosValue", value).toLong();
        };
        const LONG x1 = pixel("Bottom", window[1]);
        const LONG y1 = pixel("Left", window[3]);
        const LONG x2 = pixel("Bottom", window[0]);
        const LONG y2 = pixel("Left", window[2]);
        // The rectangle spans the stored window whichever way the axes run.
        viewctl::call(zoom.get(), "ZoomRect", std::min(x1, x2), std::min(y1, y2), std::max(x1, x2),
                      std::max(y1, y2));
        return After::Resize;
    }

    static After otherTool(ViewCtl& view) {
        for (const char* code : {"Z", "A", "P"})
            if (com::equalsNoCase(view.m_Gmode, code)) {
                setViewMode(view, view.m_Gmode);
                break;
            }
        return After::Resize;
    }

    static After modeSwitch(ViewCtl& view, const char* code) {
        setViewMode(view, code);
        return After::Resize;
    }

    static After adjustAxes(ViewCtl& view) {
        viewctl::call(view.self(), "ShowAdjustAxesForm");
        return After::Resize;
    }

    static After depthToggle(ViewCtl& view) {
        ToolBarPart::toggleDepthChart(view);
        return After::Resize;
    }

    // The text band's colour, font and effect on the text under edit, when one is chosen.
    static void textBand(ViewCtl& view) {
        IDispatch* text = view.m_EditText.get();
        if (!text)
            return; // no text object is chosen for editing
        const ui::Band& band = view.ActiveBar1().Bands("mnuAreaText");
        if (const auto color = codeOf(band.Tools("mnuColor").Text(), TextColors))
            viewctl::put(text, "Color", com::Variant(*color));
        if (const auto font = codeOf(band.Tools("mnuFont").Text(), TextFonts))
            viewctl::put(text, "Font", com::Variant(*font));
        if (const auto effect = codeOf(band.Tools("mnuEffects").Text(), TextEffects))
            viewctl::put(text, "Attrib", com::Variant(*effect));
    }

    // mnuDocName: the path and the name, split at the first colon from the third character on.
    static void documentName(ViewCtl& view, const std::string& text) {
        IEDoc& doc = *view.m_cdoc;
        const std::size_t colon = text.size() > 2 ? text.find(':', 2) : std::string::npos;
        if (colon == std::string::npos) {
            com::check(doc.put_DocPath(com::Bstr(text).get()));
            com::check(doc.put_DocName(com::Bstr("").get()));
            return;
        }
        com::check(doc.put_DocPath(com::Bstr(text.substr(0, colon)).get()));
        com::check(doc.put_DocName(com::Bstr(text.substr(colon + 1, 255)).get()));
    }

    static void toolText(ViewCtl& view, ui::Tool& tool) {
        if (&tool.band() == &view.ActiveBar1().Bands("mnuAreaText"))
            textBand(view);
        else if (com::equalsNoCase(tool.Name(), "mnuDocName"))
            documentName(view, tool.Text());
        else if (com::equalsNoCase(tool.Name(), "mnuDocDesc"))
            com::check(view.m_cdoc->put_DocDescription(com::Bstr(tool.Text()).get()));
    }

    static void finish(ViewCtl& view, After after) {
        if (after == After::Nothing)
            return;
        if (after == After::Restore) {
            view.applyChartSpecialSetting(WorkSpaceSetting);
            viewctl::call(view.self(), "Repaint");
        }
        view.Resize();
    }
};

void ViewCtl::ToolBarPart::click(ViewCtl& view, ui::Tool& tool) {
    run(view, tool.Name());
}

void ViewCtl::ToolBarPart::run(ViewCtl& view, const std::string& name) {
    using C = Commands;
    using Command = std::function<After(ViewCtl&)>;
    const auto mode = [](const char* code) {
        return [code](ViewCtl& v) { return C::modeSwitch(v, code); };
    };
    static const std::pair<const char*, Command> commands[] = {
        {"mnuToolM", C::toolsBand},
        {"mnuAdd", mode("AS")},
        {"mnuSubtract", mode("SS")},
        {"mnuSubSat", mode("ST")},
        {"mnuIntegrate", mode("IS")},
        {"mnuDifferentiate", mode("DS")},
        {"mnuSmooth", mode("S")},
        {"mnuDoit", mode("DO")},
        {"mnuShoSetUp", mode("SU")},
        {"mnuColor", C::lineColor},
        {"mnuExport", C::exportPicture},
        {"MnuCopy", C::copyPicture},
        {"mnuCToggle", C::depthToggle},
        {"mnuMarkers", C::markers},
        {"MnuPrint", C::print},
        {"mnuEdit", C::chartPreferences},
        {"mnuZoomMode", C::zoomToggle},
        {"mnuZoom", mode("Z")},
        {"mnuArea", [](ViewCtl& v) { return C::areaOrPeak(v, "mnuArea", "A"); }},
        {"mnuPeak", [](ViewCtl& v) { return C::areaOrPeak(v, "mnuPeak", "P"); }},
        {"mnuAutoFind", C::autoFind},
        {"mnuPref", C::preferences},
        {"mnuAdjAxes", C::adjustAxes},
        {"mnuSubBkGnd", [](ViewCtl& v) { return C::countAxis(v, true); }},
        {"mnuZeroOrg", [](ViewCtl& v) { return C::countAxis(v, false); }},
        {"mnuQTitle", C::quickTitles},
    };
    for (const auto& [tool, command] : commands)
        if (com::equalsNoCase(name, tool)) {
            C::finish(view, command(view));
            return;
        }
    C::finish(view, C::otherTool(view));
}

void ViewCtl::ToolBarPart::toggleDepthChart(ViewCtl& view) {
    viewctl::toggleDepthChart(view);
}

// --- wiring

void ViewCtl::wireToolBar() {
    ui::ToolBar& bar = ActiveBar1();
    m_barEvents.push_back(bar.OnClick.subscribe(
        [this](ui::Tool& tool) { forms::runHandler([&] { ToolBarPart::click(*this, tool); }); }));
    m_barEvents.push_back(bar.OnLayoutChange.subscribe([this] { Resize(); }));
    m_barEvents.push_back(bar.OnTextChange.subscribe([this](ui::Tool& tool) {
        forms::runHandler([&] { ToolBarPart::Commands::toolText(*this, tool); });
    }));
    m_barEvents.push_back(pop1().OnClick.subscribe([this](int16_t index) {
        if (index == 0)
            forms::runHandler([&] { ToolBarPart::Commands::lineColor(*this); });
    }));
}

HRESULT ViewCtl::ActiveBar1_Click(IDispatch** tool) {
    return guarded([&] {
        const std::string name = toolName(tool ? *tool : nullptr);
        if (ui::Tool* own = ActiveBar1().findTool(name))
            ToolBarPart::click(*this, *own);
        else
            ToolBarPart::run(*this, name);
        return S_OK;
    });
}
