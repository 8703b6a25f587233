// The end marks of marked areas (EndMark, the library's SharedEndMarks) and their records
// (Endmarkdef): vertical lines from the bottom of the plot up to the spectrum curve at the ends
// of the drag link, drawn at every paint of the chart. Add copies both link ends into marks,
// Remove deletes the marks at both ends.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/ServerObject.h"
#include "Viewer/graph/GraphChart.h"
#include "Viewer/interfaces/MirlViewer.h"
#include "platform/com/WeakRef.h"

#include <cstdint>
#include <vector>

namespace viewer {

class Endmarkdef : public TServerObject<_Endmarkdef, COCLASS_Endmarkdef> {
public:
    // _Endmarkdef
    HRESULT get_Be(double* pVal) override;
    HRESULT put_Be(double newVal) override;
    HRESULT get_idx(double* pVal) override;
    HRESULT put_idx(double newVal) override;
    HRESULT get_Color(LONG* pVal) override;
    HRESULT put_Color(LONG newVal) override;
    HRESULT get_Measured(VARIANT_BOOL* pVal) override;
    HRESULT put_Measured(VARIANT_BOOL newVal) override;
    HRESULT get_spec(IDispatch** pVal) override;
    HRESULT put_spec(IDispatch* newVal) override;
    HRESULT get_Visible(VARIANT_BOOL* pVal) override;
    HRESULT put_Visible(VARIANT_BOOL newVal) override;

    double Be = 0.0;
    double idx = 0.0; // the count at the end
    int32_t Color = 0;
    bool Measured = false;
    com::WeakRef<ISpectrumDataset> spec;
    bool Visible = false;
};

using EndmarkdefPtr = com::ComPtr<com::ComObject<Endmarkdef>>;

class EndMark : public TServerObject<_EndMark, COCLASS_EndMark> {
public:
    // _EndMark
    HRESULT get_GSControl(IDispatch** pVal) override;
    HRESULT put_GSControl(IDispatch* newVal) override;
    HRESULT get_MarkLink(IDispatch** pVal) override;
    HRESULT put_MarkLink(IDispatch* newVal) override;
    HRESULT get_cdoc(IDispatch** pVal) override;
    HRESULT put_cdoc(IDispatch* newVal) override;
    HRESULT get_Spectrum(IDispatch** pVal) override;
    HRESULT put_Spectrum(IDispatch* newVal) override;
    // Marks at both link ends; a measured mark already held at the same place is not added
    // again. False after an error, which a message box titled "Add()" reports.
    HRESULT Add(LONG* Color, VARIANT_BOOL* Measured, VARIANT_BOOL* pVal) override;
    // Removes, for each link end, the first mark there with that measured flag.
    HRESULT Remove(VARIANT_BOOL* Measured) override;
    // Draws the marks of the viewer's current spectrum, clipped to the plot.
    HRESULT gscontrol_OnAfterDraw() override;

    const std::vector<EndmarkdefPtr>& marks() const { return m_marks; }

private:
    struct End {
        double energy = 0.0;
        double count = 0.0;
    };

    void bindChart(IDispatch* control);
    std::vector<End> linkEnds() const;
    bool InCollection(const Endmarkdef& mark) const;
    void addMarks(int32_t color, bool measured);
    void removeMarks(bool measured);
    void draw();
    void drawMark(chart::Chart& plot, Endmarkdef& mark, IUnknown* current, int32_t bottom);

    com::ComPtr<IDispatch> m_MarkLink;
    com::WeakRef<IDispatch> m_cdoc;
    com::WeakRef<ISpectrumDataset> m_Spectrum;
    std::vector<EndmarkdefPtr> m_marks;
    GraphChart m_GSControl;
    chart::Subscription m_painting; // after m_GSControl: dropped while its chart still lives
};

} // namespace viewer
