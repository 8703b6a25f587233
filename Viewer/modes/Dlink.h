// The drag link (Dlink): the one mark of an energy region of the current spectrum that all modes
// share. Two ends sit on data points of the spectrum (end 1 the one of higher binding energy once
// both are set), a nib marks a point of the region's background, and after every chart paint the
// link draws a straight line between its ends (bgtype 1) or the background curve that the
// reduction server computes for the region, with the nib. With no background (bgtype 0) the
// shared end marks draw the region instead, when they exist.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/ServerObject.h"
#include "Viewer/graph/GraphChart.h"
#include "Viewer/interfaces/MirlViewer.h"
#include "platform/chart/EventList.h"
#include "platform/com/ComPtr.h"
#include "platform/com/WeakRef.h"

#include <cstdint>

namespace viewer {

class Dlink : public TServerObject<_Dlink, COCLASS_Dlink> {
public:
    // _Dlink
    HRESULT get_X1(SHORT* pVal) override;
    HRESULT put_X1(SHORT newVal) override;
    HRESULT get_Y1(SHORT* pVal) override;
    HRESULT put_Y1(SHORT newVal) override;
    HRESULT get_X2(SHORT* pVal) override;
    HRESULT put_X2(SHORT newVal) override;
    HRESULT get_Y2(SHORT* pVal) override;
    HRESULT put_Y2(SHORT newVal) override;
    HRESULT get_DataX(double* pVal) override;
    HRESULT put_DataX(double newVal) override;
    HRESULT get_datay(double* pVal) override;
    HRESULT put_datay(double newVal) override;
    HRESULT get_DataDX(double* pVal) override;
    HRESULT put_DataDX(double newVal) override;
    HRESULT get_DataDy(double* pVal) override;
    HRESULT put_DataDy(double newVal) override;
    HRESULT get_NibX(double* pVal) override;
    HRESULT put_NibX(double newVal) override;
    HRESULT get_NibY(double* pVal) override;
    HRESULT put_NibY(double newVal) override;
    HRESULT get_Visible(VARIANT_BOOL* pVal) override;
    HRESULT put_Visible(VARIANT_BOOL newVal) override;
    HRESULT get_CSpectrum(IDispatch** pVal) override;
    HRESULT put_CSpectrum(IDispatch* newVal) override;
    HRESULT get_bgtype(SHORT* pVal) override;
    HRESULT put_bgtype(SHORT newVal) override;
    HRESULT get_cdoc(IDispatch** pVal) override;
    HRESULT put_cdoc(IDispatch* newVal) override;
    HRESULT get_GSControl(IDispatch** pVal) override;
    HRESULT put_GSControl(IDispatch* newVal) override;
    HRESULT get_NibVisible(VARIANT_BOOL* pVal) override;
    HRESULT put_NibVisible(VARIANT_BOOL newVal) override;
    HRESULT get_SelectEnd(VARIANT_BOOL* pVal) override;
    HRESULT put_SelectEnd(VARIANT_BOOL newVal) override;
    HRESULT NewX(VARIANT* nx, VARIANT* NewY) override;
    HRESULT NewNibx(VARIANT* nx, VARIANT* NewY) override;
    HRESULT Reset() override;

private:
    void setNibVisible(bool yn);
    void moveEnd(double nx, double newY);
    void snapEnds(ISpectrumDataset& spectrum);
    void moveNib(double nx);

    void bindChart(IDispatch* control);
    // After every chart paint; every failing step is skipped.
    void GSControl_OnAfterDraw();
    void drawCurve(ISpectrumDataset& spectrum);
    void drawNib(ISpectrumDataset& spectrum);
    // Pixels of series 0's axes; "Subscript out of range" (9) without a series 0.
    int32_t pixelX(double value) const;
    int32_t pixelY(double value) const;
    // The spectrum the link lies on; 91 without one.
    com::ComPtr<ISpectrumDataset> spectrum() const;

    int16_t X1 = 0;
    int16_t Y1 = 0;
    int16_t X2 = 0;
    int16_t Y2 = 0;
    double DataX = 0;
    double datay = 0;
    double DataDX = 0;
    double DataDy = 0;
    double NibX = 0;
    double NibY = 0;
    bool Visible = false;
    com::WeakRef<ISpectrumDataset> CSpectrum;
    int16_t bgtype = 0;
    com::WeakRef<IDispatch> cdoc;
    GraphChart GSControl;
    com::ComPtr<ICompositionGroup> PreviewGroup; // kept after it left the spectrum
    bool m_NibVisible = false;
    bool m_SelectEnd = false;
    chart::Subscription m_painting; // after GSControl: dropped while its chart still lives
};

} // namespace viewer
