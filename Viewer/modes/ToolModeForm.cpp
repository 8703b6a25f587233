#include "Viewer/modes/ToolModeForm.h"

#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/modes/LibraryForm.h"
#include "Viewer/modes/ToolParameters.h"
#include "platform/vb/Error.h"

#include <memory>
#include <utility>

namespace viewer {

namespace {

constexpr int16_t showRun = 0;
constexpr int16_t showWait = 1;
constexpr int16_t showHidden = 2;

IDispatch* requiredView(IDispatch* view) {
    if (!view)
        throw vb::Error(vb::errObjectNotSet);
    return view;
}

// The binding of "&Do It" holds the form instance it was made on, so that dropping the library's
// instance while a mode still holds the binding leaves the binding's list alive.
chart::Subscription bindExecute(const std::function<void()>& execute) {
    std::shared_ptr<ToolParameters> form = viewerState().toolParameters;
    auto click = std::make_shared<chart::Subscription>(form->cmdExecute.subscribe(execute));
    return chart::Subscription(
        [form = std::move(form), click = std::move(click)] { click->reset(); });
}

} // namespace

void SetUpToolForm(IDispatch* view, const std::string& code) {
    ToolParameters& form = toolParameters();
    if (!IsFormLoaded(ToolParameters::FormName))
        form.Load();
    form.setViewerCtl(view);
    form.SetFormMode(code);
    form.changed();
}

chart::Subscription ShowToolForm(int16_t shoFrm, IDispatch* view,
                                 const std::function<void()>& execute) {
    switch (shoFrm) {
    case showRun:
        toolParameters().Hide();
        execute();
        return {};
    case showWait: {
        ToolParameters& form = toolParameters();
        form.Show();
        form.Top = viewctl::get(requiredView(view), "Doctop").toLong();
        form.Left = viewctl::get(view, "Docleft").toLong();
        form.changed();
        return bindExecute(execute);
    }
    case showHidden:
        toolParameters().Hide();
        return {};
    default:
        return {};
    }
}

void UnloadToolForm() {
    if (!IsFormLoaded(ToolParameters::FormName))
        return;
    ToolParameters& form = toolParameters();
    form.setEnteringAnotherToolMode(true);
    form.Unload();
    viewerState().toolParameters.reset();
}

} // namespace viewer
