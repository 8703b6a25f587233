// What the view control's axis and title dialogs share: their public references to the view
// control (gsc, late-bound), its chart (GSControl) and its DynamicPref (mDynaPref), and the way the
// view opens them: shown modeless for the view, the references set, then AfterLoadSetup.
#pragma once

#include "Viewer/interfaces/MirlViewer.h"
#include "platform/chart/control/ChartControl.h"
#include "platform/com/ComPtr.h"
#include "platform/forms/Form.h"
#include "platform/vb/Error.h"

#include <QDialog>
#include <utility>

namespace viewerforms {

class ViewChartDialog : public forms::Form<QDialog> {
public:
    com::ComPtr<IDispatch> gsc;
    com::ComPtr<ITChart> GSControl;
    com::ComPtr<_DynamicPref> mDynaPref;

    // Fills the window from mDynaPref.
    virtual void AfterLoadSetup() = 0;

protected:
    using Form::Form;

    // The references, failing with "Object variable or With block variable not set" (91) while
    // the view has not set them.
    IDispatch& view() const { return required(gsc); }
    ITChart& chart() const { return required(GSControl); }
    _DynamicPref& prefs() const { return required(mDynaPref); }

private:
    template <typename T> static T& required(const com::ComPtr<T>& reference) {
        if (!reference)
            throw vb::Error(vb::errObjectNotSet);
        return *reference;
    }
};

// Opens the dialog as the view does: shown modeless, owned by the view's window, its references
// set to the view control, the view's chart and the view's DynamicPref, then filled.
inline void showViewChartDialog(ViewChartDialog& dialog, QWidget* owner,
                                com::ComPtr<IDispatch> viewControl, com::ComPtr<ITChart> chart,
                                com::ComPtr<_DynamicPref> pref) {
    forms::showModeless(dialog, owner);
    dialog.gsc = std::move(viewControl);
    dialog.GSControl = std::move(chart);
    dialog.mDynaPref = std::move(pref);
    dialog.AfterLoadSetup();
}

} // namespace viewerforms
