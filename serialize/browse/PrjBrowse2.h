// PrjBrowse2 (VDataSer.PrjBrowse2): the project browser tree control. Shows the projects,
// experiments, raw sets, analyses and spectra of the project database its host names, tells the
// host which item was clicked, and names every item by a key (TNodeMapperKey) that survives a
// refill. The project pane (Gproject2) and the project database editor host it.
#pragma once

#include "serialize/browse/BrowserControl.h"

class PrjBrowse2
    : public browse::BrowserControl<PrjBrowse2, _PrjBrowse2, COCLASS_PrjBrowse2, __PrjBrowse2> {
public:
    PrjBrowse2();

    // _PrjBrowse2, in slot order (the members shared with PrjBrowse in BrowserControl).
    HRESULT GetKeyForNode(IDispatch* theNode, _TNodeMapperKey** pVal) override;
    HRESULT SelectNodeFromKey(_TNodeMapperKey* key) override;
    HRESULT GetNeighborKeyForNode(IDispatch* theNode, _TNodeMapperKey** pVal) override;
    HRESULT get_CurrentNode(IDispatch** pVal) override;
    HRESULT GetObjectFromNode(IDispatch* node, IDispatch** pVal) override;
    HRESULT Refresh(VARIANT_BOOL reposition) override;
};
