// TSpectrumTool: the panel of the main window's first page. It shows the active spectrum of the
// profile (counts over binding energy) with, for every composition group, its background, its
// composite curve and one envelope per peak; reads out the energy and counts under the mouse; and
// in the area and peak-fit modes lets the user mark a region by dragging, with the background the
// reduction server computes for it drawn as a preview. Its groups window (TGridForm, docked into
// the host panel) commits regions into area groups or peak fits, lists each group's peaks in a
// grid, deletes groups, marks the template and fills atomic percentages. The main window binds
// its callbacks to its matrix.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "Scofield/Lookup.h"
#include "platform/chart/Chart.h"
#include "platform/com/ComPtr.h"
#include "profile/DpManager.h"
#include "profile/Preferences.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

class QLabel;

namespace chart {
class ChartWidget;
}

namespace profile {

class TGridForm;
class TSpreadGrid;

class TSpectrumTool : public QWidget {
public:
    // The region being marked: the selection series shows the background preview.
    struct TDrag {
        bool Active = false;
        bool HasSeries = false; // a region is marked
        int32_t AnchorX = 0;
        int32_t AnchorY = 0;
        int32_t CurX = 0;
        int32_t CurY = 0;
        int32_t BckType = 2;
        int32_t EndPts = 0;
    };

    TSpectrumTool(QWidget* owner, QWidget* gridHost);
    ~TSpectrumTool() override;

    chart::Chart& GetChart();
    chart::ChartWidget& ChartView() const { return *FChart; }
    void SetSpectrum(ISpectrumDataset* spectrum);
    void SetMode(int mode);
    int GetMode() const { return FMode; }
    bool IsBound() const { return static_cast<bool>(m_sp); }
    ISpectrumDataset* Spectrum() const { return m_sp.get(); }
    void SetSeriesColors(const TSeriesColors& colors);
    TSeriesColors GetSeriesColors() const { return FColors; }

    // The five notifications; unassigned, OnIsTemplate counts as false and the others are skipped.
    std::function<void(ISpectrumDataset*)> OnSetTemplate;
    std::function<bool(ISpectrumDataset*)> OnIsTemplate;
    std::function<void(ISpectrumDataset*)> OnSpectrumChanged;
    std::function<void(ISpectrumDataset*)> OnRegionCommitted;
    std::function<void(ISpectrumDataset*, TCompTable*)> OnComputeCompTable;

    // The chart's mouse, in chart pixels (shift: chart::EShiftState plus ssLeft for the button).
    static constexpr int32_t ssLeft = 8;
    void ChartMouseMove(int32_t shift, int32_t x, int32_t y);
    void ChartMouseDown(int32_t button, int32_t shift, int32_t x, int32_t y);
    void ChartMouseUp(int32_t button, int32_t shift, int32_t x, int32_t y);
    void UpdateReadout(int32_t x);
    void ClearDrag();

    // The groups window (Part of the panel that edits groups).
    TGridForm* GridForm() const;
    void NextClick();
    bool CommitRegion();
    void DeleteClick();
    void TemplateClick();
    void BckButtonClick();
    void EndPointsChange();
    void AtomPercentClick();
    void PageChange();
    void CellValidate(TSpreadGrid& grid, int col, int row, std::string& value, bool& valid);

    void InheritNames(ICompositionGroup* cg, bool carryOver = true);
    std::string ElementLineName() const;
    void AskLineNames(ICompositionGroup* group);
    void AddGroupView(ICompositionGroup* group);
    void AddGroupPage(ICompositionGroup* group);
    void FillGroupGrid(TSpreadGrid* grid, ICompositionGroup* group);
    TSpreadGrid* FindGroupGrid(ICompositionGroup* group) const;
    void RemoveGroupPage(ICompositionGroup* group);
    void SelectGroup(ICompositionGroup* group);
    com::ComPtr<ICompositionGroup> FindGroupByKey(uintptr_t key) const;
    void DeleteGroup(ICompositionGroup* group);
    void FireSpectrumChanged();

    // Drawing of groups: their series carry the group's identity.
    void DrawGroup(ICompositionGroup* group);
    void ShowGroupSeries(ICompositionGroup* group, bool visible);
    void RemoveGroupSeries(ICompositionGroup* group);
    static uintptr_t Identity(ICompositionGroup* group) {
        return reinterpret_cast<uintptr_t>(group);
    }

    // What tests and the main window read.
    const TDrag& Drag() const { return FDrag; }
    ICompositionGroup* SelectedGroup() const { return FSelGroup.get(); }
    const TCompTable& CompTable() const { return FCompTable; }
    int EndPoints() const { return n_epa; }
    int BackgroundType() const { return bt; }
    double CursorBe() const { return FCursorBe; }
    double CursorCounts() const { return FCursorCounts; }
    QLabel* BeLabel() const { return FBeLabel; }
    QLabel* CountsLabel() const { return FCountsLabel; }
    // The selection series, or null when no region is marked.
    chart::Series* SelectionSeries();
    // The chart series of a group (by identity), in chart order.
    std::vector<const chart::Series*> GroupSeries(ICompositionGroup* group);
    // Lays the chart out at its current size, so that pixels and values match the picture.
    void Layout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceReadout();
    void StartDrag(int32_t shift, int32_t x, int32_t y);
    void DragTo(int32_t x, int32_t y);
    void SetGroupWindowHandlers();
    chart::Series& NewSelectionSeries();
    int32_t curvePixelY(LONG channel);
    void ReplaceSelectedGroup(ICompositionGroup* replacement, bool removeOld);
    LONG channelOfBe(double be) const;
    double beOfChannel(LONG channel) const;
    LONG countsOf(LONG channel) const;
    LONG Npts() const;

    chart::ChartWidget* FChart;
    QLabel* FCountsLabel;
    QLabel* FBeLabel;
    com::ComPtr<ISpectrumDataset> m_sp;
    TDrag FDrag;
    int FMode = 0;
    int32_t n_epa = 0;
    int bt = 2;
    QPointer<TGridForm> FGridForm; // docked into the host; gone with the host when it goes first
    com::ComPtr<ICompositionGroup> FSelGroup;
    QWidget* FGridHost;
    TCompTable FCompTable;
    const scofield::TScofLookup* FLookup;
    int32_t FCursorX = 0;
    int32_t FCursorY = 0;
    double FCursorBe = 0;
    double FCursorCounts = 0;
    bool FShown = false;
    TSeriesColors FColors;
    std::vector<chart::Subscription> m_chartEvents;
};

} // namespace profile
