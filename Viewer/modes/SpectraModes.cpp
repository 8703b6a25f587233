#include "Viewer/modes/SpectraMode.h"

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "Viewer/ViewLateBound.h"
#include "Viewer/graph/GraphObjects.h"
#include "Viewer/modes/LibraryForm.h"
#include "Viewer/modes/ResampleForm.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

namespace viewer {

namespace {

using viewctl::Object;

constexpr int16_t formHiddenPairKept = 2;

using viewctl::required;

Object viewDocument(const SubtractionMode& mode) {
    return viewctl::member(required(mode.view()).get(), "cdoc");
}

// The view's cdoc with its datasets' display settings saved (true) or restored (false).
void saveRestoreSettings(const SubtractionMode& mode, bool save) {
    if (const Object kit = mode.toolKit())
        viewctl::call(kit.get(), "SaveRestoreSettings", com::Variant(viewDocument(mode).get()),
                      com::Variant(save));
}

// Without a tool kit there is no pair.
bool establishPair(const SubtractionMode& mode) {
    const Object kit = mode.toolKit();
    if (!kit)
        return false;
    const Object datasets = viewctl::member(required(viewDocument(mode)).get(), "Datasets");
    const int16_t count = vb::CInt(static_cast<double>(viewctl::countOf(required(datasets).get())));
    return viewctl::call(kit.get(), "EstablishPriSec", count).toBool();
}

bool documentHoldsDatasets(const SubtractionMode& mode) {
    const com::ComPtr<IDispatch> doc(mode.document().get());
    return doc && viewctl::countOf(required(viewctl::member(doc.get(), "Datasets")).get()) > 0;
}

} // namespace

bool EnterSpectraTool(SubtractionMode& mode, int16_t shoFrm, bool newsetup) {
    if (!mode.hasCurrentDataset())
        return false;
    mode.makeToolKit();
    if (mode.document())
        saveRestoreSettings(mode, true);
    if (shoFrm != formHiddenPairKept && !establishPair(mode)) {
        MessageBox(PairFailedMessage, "", MB_OK);
        return false;
    }
    mode.openToolForm(shoFrm, newsetup);
    return true;
}

// Without a tool kit (entering found no current dataset) nothing was saved, so nothing is
// restored.
void LeaveSpectraTool(SubtractionMode& mode) {
    if (mode.toolKit() && viewDocument(mode) && documentHoldsDatasets(mode)) {
        saveRestoreSettings(mode, false);
        viewctl::call(mode.view().get(), "UpdateDocList");
    }
    if (IsFormLoaded(ResampleForm::FormName)) {
        resampleForm().setEnteringAnotherToolMode(true);
        UnloadForm(ResampleForm::FormName);
    }
    mode.leaveTool();
}

com::ComPtr<IDispatch> CreateAddSpecModeObject() {
    return com::ComObject<AddSpecMode>::create();
}
com::ComPtr<IDispatch> CreateSubSpecModeObject() {
    return com::ComObject<SubSpecMode>::create();
}

} // namespace viewer
