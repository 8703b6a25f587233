/*
 * Sites the five panes in one host, builds the rules over them and connects the panes' events to
 * those rules. Calls from the window pass through the guarded methods into the rules, which call
 * back through two lambdas to show a pane or to raise notifyChanged. Requests from a pane take the
 * other way: its event reaches a sink, whose handler calls the rules. The constructor's order
 * matters, since the rules are given the sited panes and the handlers refer to the rules.
 */
#include "dbeditor/MdbEditControl.h"

#include "platform/com/Bstr.h"
#include "platform/com/ByRefArguments.h"
#include "platform/forms/Geometry.h"

#include <QWidget>
#include <string>

using dbeditor::PaneKind;

namespace {

// Indexed by slotOf, so the order must follow PaneKind: experiment is 0 and gets experimentPane1,
// spectrum is 4 and gets spectrumPane1.
constexpr const char* paneNames[] = {"experimentPane1", "projectPane1", "rawMRSPane1",
                                     "analysisPane1", "spectrumPane1"};

std::size_t slotOf(PaneKind kind) {
    return static_cast<std::size_t>(kind);
}

// A null reference and a reference to a null pointer reach the rules as the same null. The result
// is borrowed from the caller.
template <typename I> I* argument(I** value) {
    return value ? *value : nullptr;
}

std::string textArgument(const BSTR* value) {
    return value ? com::toUtf8(*value) : std::string();
}

// A pane without a site gives an empty pointer, so EditPanes can be built while some panes are
// missing.
template <typename I> com::ComPtr<I> paneInterface(forms::ControlSite* site) {
    return site ? site->query<I>() : com::ComPtr<I>();
}

} // namespace

MdbEditControl::MdbEditControl() : m_host(widget()) {
    sitePanes();
    // Both lambdas capture this, so the rules must not outlive the control; m_rules owns them for
    // that reason. Were panes() called before sitePanes(), it would return five empty pointers.
    m_rules = std::make_unique<dbeditor::EditControlRules>(
        panes(), [this](PaneKind kind) { ShowPane(kind); },
        [this](_TPrjBrowseChangeNotification* change) { notifyChanged(change); });
    listenToPanes();
}

// Null for a pane that was not created, so callers check the result. A value outside PaneKind
// makes at() throw.
forms::ControlSite* MdbEditControl::paneSite(PaneKind kind) const {
    return m_sites.at(slotOf(kind));
}

// ---- _MdbEditControl ---------------------------------------------------------------------------

HRESULT MdbEditControl::attach(_MdbEdit** editor) {
    return guarded([&] {
        m_rules->attach(com::ComPtr<_MdbEdit>(argument(editor)));
        return S_OK;
    });
}

// The node arguments are not used.
HRESULT MdbEditControl::ActivateProjectPage(IDispatch** /*theNode*/, BSTR* project) {
    return guarded([&] {
        m_rules->ActivateProjectPage(textArgument(project));
        return S_OK;
    });
}

HRESULT MdbEditControl::ActivateExperimentPage(IDispatch** /*theNode*/, IDispatch** /*dataNode*/,
                                               _MdbRawDataUnit** ru) {
    return guarded([&] {
        m_rules->ActivateExperimentPage(argument(ru));
        return S_OK;
    });
}

HRESULT MdbEditControl::ActivateRawMRSPage(IDispatch** /*theNode*/, _MdbRawDataUnit** ru) {
    return guarded([&] {
        m_rules->ActivateRawMRSPage(argument(ru));
        return S_OK;
    });
}

HRESULT MdbEditControl::ActivateAnalysisPage(IDispatch** /*theNode*/, _MdbDatesetUnit** du) {
    return guarded([&] {
        m_rules->ActivateAnalysisPage(argument(du));
        return S_OK;
    });
}

HRESULT MdbEditControl::ActivateSpectrumPage(IDispatch** /*theNode*/, _MdbSpectrumDataset** sp) {
    return guarded([&] {
        m_rules->ActivateSpectrumPage(argument(sp));
        return S_OK;
    });
}

// ---- Panes -------------------------------------------------------------------------------------

// Every pane fills the control's inner area.
void MdbEditControl::Resize() {
    const QWidget& area = widget();
    const forms::TwipsRect bounds{0, 0, forms::scaleWidthTwips(area),
                                  forms::scaleHeightTwips(area)};
    // The panes lie on top of each other, so hidden ones get the new bounds too and fit as soon as
    // they are shown.
    for (forms::ControlSite* site : m_sites)
        if (site)
            site->setBounds(bounds);
}

// A pane whose class is not installed is left out.
void MdbEditControl::sitePanes() {
    for (const PaneKind kind : dbeditor::paneKinds) {
        com::ComPtr<IUnknown> pane;
        // Any failure counts, not only a missing creator; the slot then stays null and the loop
        // goes on with the next pane.
        if (FAILED(dbeditor::createPane(kind, nullptr, IUnknown::uuid, pane.putVoid())))
            continue;
        // The slot keeps the address of the site the host returns, so that site must stay in place
        // while the control uses it.
        m_sites.at(slotOf(kind)) = &m_host.add(pane, paneNames[slotOf(kind)]);
    }
}

dbeditor::EditPanes MdbEditControl::panes() const {
    return {paneInterface<_experimentPane>(paneSite(PaneKind::experiment)),
            paneInterface<_projectPane>(paneSite(PaneKind::project)),
            paneInterface<_rawMRSPane>(paneSite(PaneKind::rawMRS)),
            paneInterface<_analysisPane>(paneSite(PaneKind::analysis)),
            paneInterface<_spectrumPane>(paneSite(PaneKind::spectrum))};
}

void MdbEditControl::listenToPanes() {
    // The handlers run long after this function has returned. They may use rules, which refers to
    // the object owned by m_rules, but capturing another local by reference would leave them
    // dangling.
    dbeditor::EditControlRules& rules = *m_rules;
    const auto listen = [&](PaneKind kind, const com::InterfaceInfo& events, auto&& handlers) {
        forms::ControlSite* site = paneSite(kind);
        if (!site)
            return;
        auto sink = com::EventSink::create(events);
        // The handlers are registered before the sink is connected, so no event can arrive at a
        // sink that lacks them.
        handlers(*sink);
        // m_paneEvents is declared after m_rules and is therefore destroyed first, so the
        // connections go before the rules their handlers call.
        m_paneEvents.push_back(sink->advise(site->unknown()));
    };
    listen(PaneKind::project, __projectPane::info(), [&](com::EventSinkImpl& sink) {
        sink.on("OnDeleteAll",
                [&](com::EventArgs& args) { rules.projectDeleteAll(args[0].toString()); });
        sink.on("OnProjNameChange", [&](com::EventArgs& args) {
            rules.projectNameChange(args[0].toString(), args[1].toString());
        });
        sink.on("OnDirtyClose", [&](com::EventArgs& args) {
            rules.projectDirtyClose(args[0].toString(), args[1].toString());
        });
    });
    listen(PaneKind::experiment, __experimentPane::info(), [&](com::EventSinkImpl& sink) {
        sink.on("OnDirtyClose", [&](com::EventArgs&) { rules.experimentDirtyClose(); });
        // The arguments are read by position: project, experiment and document id, as in
        // ExperimentPaneEvents::OnDeleteAll.
        sink.on("OnDeleteAll", [&](com::EventArgs& args) {
            rules.experimentDeleteAll(args[0].toString(), args[1].toString(), args[2].toLong());
        });
        sink.on("OnUpdate", [&](com::EventArgs&) { rules.experimentUpdate(); });
    });
    // The raw data pane's unsaved changes are neither saved nor asked about.
    listen(PaneKind::rawMRS, __rawMRSPane::info(), [&](com::EventSinkImpl& sink) {
        sink.on("OnUpdate", [&](com::EventArgs&) { rules.rawUpdate(); });
    });
    listen(PaneKind::analysis, __analysisPane::info(), [&](com::EventSinkImpl& sink) {
        sink.on("OnDirtyClose", [&](com::EventArgs&) { rules.analysisDirtyClose(); });
        sink.on("OnUpdate", [&](com::EventArgs&) { rules.analysisUpdate(); });
        sink.on("OnDeleteAll", [&](com::EventArgs&) { rules.analysisDeleteAll(); });
    });
    listen(PaneKind::spectrum, __spectrumPane::info(), [&](com::EventSinkImpl& sink) {
        sink.on("OnDirtyClose", [&](com::EventArgs&) { rules.spectrumDirtyClose(); });
        sink.on("OnUpdate", [&](com::EventArgs&) { rules.spectrumUpdate(); });
        sink.on("OnDelete", [&](com::EventArgs&) { rules.spectrumDelete(); });
    });
}

// The pane is shown first, then the others are hidden in list order; a hidden pane that holds
// unsaved input asks about it (its OnDirtyClose).
void MdbEditControl::ShowPane(PaneKind kind) {
    // For analysis, slot 3 is shown and then slots 0, 1, 2 and 4 are hidden. If the wanted pane
    // was not created, the others are hidden all the same and the control stays blank.
    if (forms::ControlSite* shown = paneSite(kind); shown && shown->widget())
        shown->widget()->setVisible(true);
    for (const PaneKind other : dbeditor::paneKinds) {
        forms::ControlSite* site = paneSite(other);
        if (other != kind && site && site->widget())
            site->widget()->setVisible(false);
    }
}

// Spares no pane, unlike ShowPane, so the one on view is hidden as well.
void MdbEditControl::HidePanes() {
    for (forms::ControlSite* site : m_sites)
        if (site && site->widget())
            site->widget()->setVisible(false);
}

void MdbEditControl::notifyChanged(_TPrjBrowseChangeNotification* change) {
    // The event takes its object by reference, so the wrapper must live until the raise returns. A
    // failed result becomes an exception that travels back through the rules.
    com::ObjectArgument<_TPrjBrowseChangeNotification> argument(change);
    com::check(raise<__MdbEditControl>().notifyChanged(argument.ref()));
}
