// The graph object of one composition group, held by the group's ObjectRef: the group's
// background curve and, when composit holds, its composite curve (peaks plus background) on the
// view's chart. Made by AddBGExt; drawn by DataUpdate, which the dataset's drawing calls after
// its own series. Released while it holds the chart, it takes both curves off the chart.
//
// Also here: the view control's AddBGExt, AddPKExt and PKCGColorChange, and the rows of the
// group's curves that peakobj shares.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/ServerObject.h"
#include "Viewer/graph/GraphChart.h"
#include "Viewer/graph/Spectrum.h"
#include "Viewer/interfaces/MirlViewer.h"
#include "platform/com/WeakRef.h"

#include <vector>

namespace viewer {

// The numbers of a curve row (a one-dimensional array of a group or a peak), in order;
// "Type mismatch" (13) for anything else.
std::vector<double> CurveRow(const VARIANT& row);
// Element i of a row; "Subscript out of range" (9) past its end.
double RowValue(const std::vector<double>& row, LONG i);

class BackGround : public GraphObject<_BackGround, COCLASS_BackGround> {
public:
    void FinalRelease();

    // _BackGround
    HRESULT get_BackGrnd(IDispatch** pVal) override;
    HRESULT put_BackGrnd(IDispatch* newVal) override;
    HRESULT get_gsc(IDispatch** pVal) override;
    HRESULT put_gsc(IDispatch* newVal) override;
    HRESULT get_GSControl(IDispatch** pVal) override;
    HRESULT put_GSControl(IDispatch* newVal) override;
    HRESULT get_lseries(IDispatch** pVal) override;
    HRESULT put_lseries(IDispatch* newVal) override;
    HRESULT get_composit(VARIANT_BOOL* pVal) override;
    HRESULT put_composit(VARIANT_BOOL newVal) override;
    HRESULT get_tlseries(IDispatch** pVal) override;
    HRESULT put_tlseries(IDispatch* newVal) override;
    HRESULT get_grapharray(SHORT* pVal) override;
    HRESULT get_graphtarray(SHORT* pVal) override;
    // Makes or updates the background series and, with composit, the composite series of the
    // group; stops silently at the first failure, keeping what was drawn.
    HRESULT DataUpdate(IDispatch** cg) override;
    // The visibility of the group's dataset as the last DataUpdate found it; False before one.
    HRESULT get_Visible(VARIANT_BOOL* pVal) override;
    // Shows or hides the group's curves and those of its peaks (made through the view's
    // AddPKExt where missing).
    HRESULT put_Visible(VARIANT_BOOL newVal) override;

private:
    // What the group's dataset adds to the rows.
    struct Shifts {
        double xShift = 0;
        double beShift = 0;
        double yScale = 1;
        double yOffset = 0;
    };
    void update(ICompositionGroup& group);
    // A new series gets the rows as they are, an existing one x and the scaled y (points past
    // the group's stay).
    void drawCurve(SeriesRef& member, const std::vector<double>& xs, const std::vector<double>& ys,
                   LONG npts, const Shifts& shifts);
    void showPeaks(ICompositionGroup& group, VARIANT_BOOL shown) const;

    com::WeakRef<ICompositionGroup> BackGrnd;
    com::WeakRef<IDispatch> gsc;
    SeriesRef lseries;
    bool composit = false;
    SeriesRef tlseries;
    com::WeakRef<ISpectrumDataset> m_dataset; // the group's Parent at the last DataUpdate
};

// The view control's members that bind the graph objects of groups and peaks: view is the
// control, chart its graph1. AddBGExt makes a new BackGround for the group (replacing any); its
// composit is the first peak's IsFitted, False without peaks. AddPKExt makes a peakobj for a peak
// that has none. Neither draws anything.
void AddBGExt(IDispatch* view, IDispatch* chart, ICompositionGroup* cg);
void AddPKExt(IDispatch* view, IDispatch* chart, IPeak* pk);
// Recolours the background and envelope series of every group and peak of the document with
// GBackColor and GPeakColor, hidden datasets too; the composite series keeps its colour. Nothing
// without a document; a group or peak without its graph object fails with 91.
void PKCGColorChange(IEDoc* doc);

} // namespace viewer
