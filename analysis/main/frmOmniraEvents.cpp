// The main window's answers to the events of its hosted controls and its tool bar.
#include "Viewer/ViewLateBound.h"
#include "Viewer/interfaces/MirlViewer.h"
#include "analysis/main/OmniraMessages.h"
#include "analysis/main/frmOmnira.h"
#include "platform/com/CallFault.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/com/Dispatch.h"
#include "platform/com/EventSink.h"
#include "platform/dao/Automation.h"
#include "platform/dao/DBEngine.h"
#include "platform/forms/ControlHost.h"
#include "platform/forms/ErrorReport.h"
#include "platform/ui/ToolBar.h"
#include "platform/uiqt/QtToolBar.h"
#include "platform/vb/Conversions.h"
#include "serialize/interfaces/VDataSer.h"

#include <QCoreApplication>
#include <array>
#include <cmath>

namespace {

using viewctl::Object;

constexpr const char* LineBreak = "\r\n";

std::string textOf(const com::EventArgs& args, std::size_t i) {
    return args[i].toString();
}

Object argumentObject(const com::EventArgs& args, std::size_t i) {
    return viewctl::objectOf(args[i]);
}

// The items of a collection counted from 1.
std::vector<Object> itemsOf(IDispatch* collection) {
    std::vector<Object> items;
    const LONG count = viewctl::countOf(collection);
    for (LONG i = 1; i <= count; ++i)
        items.push_back(viewctl::itemAt(collection, i));
    return items;
}

// The date part of an OLE date, in the run time's short form.
std::string shortDate(const com::Variant& when) {
    VARIANT date = when;
    if (date.vt != VT_DATE)
        return when.toString();
    date.date = std::floor(date.date);
    return com::Variant(date).toString();
}

} // namespace

std::string SpotSizeText(LONG code) {
    static constexpr std::array<const char*, 9> texts{"off", "150", "300", "600", "800",
                                                      "50",  "L1",  "L2",  "L3"};
    return code >= 0 && code < static_cast<LONG>(texts.size()) ? texts[static_cast<size_t>(code)]
                                                               : "";
}

double RoundTo3(double value) {
    return std::floor(1000.0 * value + 0.5) / 1000.0;
}

std::string RegionParameters(IDispatch* spectrum) {
    const auto text = [spectrum](const char* name) { return viewctl::get(spectrum, name); };
    std::string region = text("Region").toString();
    if (region.empty())
        region = "Regn:" + text("ScriptLineNumber").toString();
    std::string scans;
    if (com::equalsNoCase(text("Method").toString(), "UnScanned"))
        scans = vb::CStr(text("DwellMs").toDouble() * text("NScans").toDouble() / 1000.0);
    else
        scans = text("NScans").toString();
    return region + LineBreak + scans + LineBreak + SpotSizeText(text("SpotSize").toLong()) +
           LineBreak + std::to_string(text("Resolution").toLong()) + LineBreak +
           vb::CStr(RoundTo3(text("DBe").toDouble()));
}

std::string ScofieldLinesAt(const std::vector<ScofieldRow>& rows, double energy) {
    std::string lines;
    for (const ScofieldRow& row : rows)
        if (row.lower <= energy && energy <= row.upper)
            lines += row.line + "  ";
    return lines;
}

void frmOmnira::connectEvents() {
    // A tool's command that fails is reported as a run-time error, and the window goes on.
    m_barEvents.push_back(m_bar->OnClick.subscribe(
        [this](ui::Tool& tool) { forms::runHandler([&] { ActiveBar1_ToolClick(tool.Name()); }); }));
    m_barEvents.push_back(m_bar->OnDropDownOpen.subscribe(
        [this](ui::Tool& band) { forms::runHandler([&] { ActiveBar1_BandOpen(band); }); }));

    auto tree = com::EventSink::create(__Gproject2::info());
    tree->on("LoadRequested", [this](com::EventArgs& args) {
        Gproject1_LoadRequested(argumentObject(args, 0).get(), textOf(args, 1), args[2].toBool());
    });
    tree->on("SpectrumSelected", [this](com::EventArgs& args) {
        Gproject1_SpectrumSelected(textOf(args, 0), textOf(args, 1), textOf(args, 2),
                                   textOf(args, 3), args[4].toLong(), textOf(args, 5));
    });
    tree->on("SpectrumUnSelected", [this](com::EventArgs& args) {
        Gproject1_SpectrumUnSelected(textOf(args, 0), textOf(args, 1), textOf(args, 2),
                                     args[3].toLong());
    });
    tree->on("UnSelectTempSpec", [this](com::EventArgs&) { Gproject1_UnSelectTempSpec(); });
    m_controlEvents.push_back(tree->advise(m_controls->site("Gproject1").unknown()));

    auto view = com::EventSink::create(__ViewCtl::info());
    view->on("SpectrumChanged", [this](com::EventArgs& args) {
        ViewCtl1_SpectrumChanged(argumentObject(args, 0).get(), argumentObject(args, 1).get());
    });
    view->on("STrack", [this](com::EventArgs& args) {
        ViewCtl1_STrack(args[0].toDouble(), args[1].toDouble(), args[2].toBool());
    });
    m_controlEvents.push_back(view->advise(m_controls->site("ViewCtl1").unknown()));

    auto panel = com::EventSink::create(__DocCtl::info());
    panel->on("DocStatus", [this](com::EventArgs& args) { DocCtl1_DocStatus(textOf(args, 0)); });
    m_controlEvents.push_back(panel->advise(m_controls->site("DocCtl1").unknown()));
}

// ---- The project tree ---------------------------------------------------------------------------

void frmOmnira::Gproject1_LoadRequested(IDispatch* req, const std::string& dbname, bool replace) {
    try {
        IDispatch* view = ViewCtl1();
        if (com::callMethod(view, "IsDPloaded").toBool())
            com::callMethod(view, "ClearDP");
        const auto database = dao::DBEngine::instance().OpenDatabase(dbname);
        com::callMethod(DocCtl1(), "JustForTestingShouldGoAway",
                        std::vector<com::Variant>{omnira::databaseObject(database),
                                                  com::Variant(req), com::Variant(replace)});
    } catch (const std::exception& e) {
        omnira::showMessage("Error loading spectra: (" + omnira::errorSource(e) + ") " +
                                omnira::errorText(e),
                            QCoreApplication::applicationName().toStdString());
    }
}

void frmOmnira::Gproject1_SpectrumSelected(const std::string& persist, const std::string& db,
                                           const std::string& project, const std::string& exp,
                                           LONG id, const std::string& name) {
    static_cast<void>(name);
    try {
        IDispatch* view = ViewCtl1();
        m_selection = nullptr;
        com::Variant collection(static_cast<IDispatch*>(nullptr));
        std::vector<com::Variant> args{collection, com::Variant(db), com::Variant(project),
                                       com::Variant(exp)};
        com::callMethod(view, "XReloadCDoc", args);
        m_selection = viewctl::objectOf(args[0]);
        m_selectionDb = db;
        m_selectionProject = project;
        m_selectionExperiment = exp;
        if (!m_selection)
            return;
        Object found;
        for (const Object& spectrum : itemsOf(m_selection.get()))
            if (viewctl::get(spectrum.get(), "ID").toLong() == id) {
                found = spectrum;
                break;
            }
        if (!found)
            return;
        takeSelection(found.get(), viewctl::get(found.get(), "GroupID").toLong(), persist);
        com::putProperty(view, "CSpectrum", com::Variant(found.get()));
        com::callMethod(view, "Repaint");
        com::callMethod(view, "UpdateDocList");
    } catch (const std::exception& e) {
        com::raiseCallFault(e);
        // The tree's selection events report nothing.
    }
}

void frmOmnira::takeSelection(IDispatch* found, LONG groupId, const std::string& persist) {
    IDispatch* view = ViewCtl1();
    std::vector<Object> taken;
    if (groupId == 0)
        taken.emplace_back(found);
    else
        for (const Object& spectrum : itemsOf(m_selection.get()))
            if (viewctl::get(spectrum.get(), "GroupID").toLong() == groupId)
                taken.push_back(spectrum);
    for (const Object& spectrum : taken) {
        viewctl::put(spectrum.get(), "IsTemp", com::Variant(true));
        viewctl::put(spectrum.get(), "Visible", com::Variant(false));
        com::callMethod(
            view, "AddSpecObj",
            std::vector<com::Variant>{com::Variant(spectrum.get()), com::Variant(persist)});
    }
    com::callMethod(view, "HookupSpec");
}

void frmOmnira::Gproject1_SpectrumUnSelected(const std::string& db, const std::string& project,
                                             const std::string& exp, LONG id) {
    static_cast<void>(db);
    try {
        com::callMethod(
            ViewCtl1(), "RemoveSpectrumNamed",
            std::vector<com::Variant>{com::Variant(project), com::Variant(exp), com::Variant(id)});
    } catch (const std::exception& e) {
        com::raiseCallFault(e);
        // Reported nowhere.
    }
}

void frmOmnira::Gproject1_UnSelectTempSpec() {
    try {
        com::callMethod(ViewCtl1(), "RemoveTempSpec");
    } catch (const std::exception& e) {
        com::raiseCallFault(e);
        // Reported nowhere.
    }
}

// ---- The view, the document panel and the status bar ----------------------------------------

void frmOmnira::ViewCtl1_SpectrumChanged(IDispatch* ospec, IDispatch* nspec) {
    static_cast<void>(ospec);
    if (!nspec)
        return;
    try {
        SetStatusText(0, "Operator:" + viewctl::get(nspec, "SOperator").toString());
        SetStatusText(1, "Date:" + shortDate(viewctl::get(nspec, "EndTime")));
        const LONG cycle = viewctl::get(nspec, "Cycle").toLong();
        SetStatusText(2, cycle == 0 ? "Cycle:" : "Cycle:" + std::to_string(cycle));
        com::callMethod(DocCtl1(), "RegionPram",
                        std::vector<com::Variant>{com::Variant(RegionParameters(nspec))});
    } catch (const std::exception& e) {
        com::raiseCallFault(e);
        // The view's events report nothing.
    }
}

void frmOmnira::ViewCtl1_STrack(double kvev, double trackDataX, bool etype) {
    SetPanelText(2, std::string(etype ? "eV:" : "kV:") + vb::Format(kvev, "####.##") +
                        " , Counts: " + vb::CStr(trackDataX));
    SetPanelText(3, ScofieldLinesAt(m_scofield, kvev));
}

void frmOmnira::DocCtl1_DocStatus(const std::string& msg) {
    SetPanelText(5, msg);
}

void frmOmnira::StatusBar1_PanelClick(int panel) {
    if (panel != 1)
        return;
    try {
        const Object chart = viewctl::member(ViewCtl1(), "ActiveChart");
        for (const char* name : {"Bottom", "Left"}) {
            const Object axis = viewctl::member(viewctl::member(chart.get(), "Axis").get(), name);
            viewctl::put(axis.get(), "Automatic", com::Variant(true));
            viewctl::put(axis.get(), "AutomaticMaximum", com::Variant(true));
            viewctl::put(axis.get(), "AutomaticMinimum", com::Variant(true));
        }
    } catch (const std::exception& e) {
        com::raiseCallFault(e);
        // Reported nowhere.
    }
}
