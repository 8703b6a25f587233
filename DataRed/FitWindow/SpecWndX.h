// TSpecWndX: the fitting window's chart, TSpecWnd with a bottom axis of binding energy (growing
// to the left, titled "Binding Energy") and a left axis of counts with its unit as title.
#pragma once

#include "DataRed/FitWindow/SpecWnd.h"

#include <QFont>

class TAxisStrip;

class TSpecWndX : public TSpecWnd {
    Q_OBJECT
public:
    // The chart with its data attached: counts of npts points over windowWidth eV from lowBe.
    TSpecWndX(QWidget* parent, std::span<const int32_t> counts, int32_t npts, double windowWidth,
              double lowBe, const std::string& name);
    ~TSpecWndX() override;

    void Invalidate() override;

    QWidget* XAxisStrip() const;
    QWidget* YAxisStrip() const;

protected:
    void LayoutParts() override;
    void PaintPlotExtras(QPainter& painter) override;

private:
    void PaintXAxis(QPainter& painter);
    void PaintYAxis(QPainter& painter);
    const char* XLabelFormat() const;

    TAxisStrip* m_xStrip = nullptr;
    TAxisStrip* m_yStrip = nullptr;
    QFont m_titleFont;
};
