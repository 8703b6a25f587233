// TSpecWndX: the fitting window's chart, TSpecWnd with the chart's bottom axis of binding energy
// (growing to the left, titled "Binding Energy", short ticks into the plot) and its left axis of
// counts with the count unit as title.
#pragma once

#include "DataRed/FitWindow/SpecWnd.h"

class TSpecWndX : public TSpecWnd {
    Q_OBJECT
public:
    // The chart with its data attached: counts of npts points over windowWidth eV from lowBe.
    TSpecWndX(QWidget* parent, std::span<const int32_t> counts, int32_t npts, double windowWidth,
              double lowBe, const std::string& name);
    ~TSpecWndX() override;

    static constexpr int TickLength = 5; // the energy ticks, pixels up from the plot's bottom

protected:
    void PrepareChart() override;

private:
    void SetUpAxes();
};
