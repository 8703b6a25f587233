// The "Change Color and Line Style" window (frmColor) of the view control: the colour and line
// style of one dataset, kept in its property list as "Color" and "LineStyle". The view opens it
// modally for its current dataset (ShowColorForm); "&Apply" stores the choice and redraws.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/forms/Palette.h"
#include "platform/com/ComPtr.h"
#include "platform/forms/Form.h"

#include <QDialog>
#include <array>
#include <cstdint>

class QRadioButton;

namespace viewerforms {

class frmColor : public forms::Form<QDialog> {
public:
    static constexpr int LineStyleCount = 7;

    explicit frmColor(QWidget* parent = nullptr);

    // The write accessor of spec: the window shows the dataset's colour and line style.
    void spec(com::ComPtr<ISpectrumDataset> dataset);
    // The view control (late-bound).
    com::ComPtr<IDispatch> cdoc;

    // The buttons.
    void Apply();
    void Close();

private:
    void buildLayout();
    ISpectrumDataset& dataset() const;
    int16_t selectedLineStyle() const;
    void showDataset();
    void storeChoice();
    void redraw();

    com::ComPtr<ISpectrumDataset> m_dataset;
    PaletteOptions m_colors{*this};
    std::array<QRadioButton*, LineStyleCount> m_lineStyles{}; // owned by the window
};

// Opens the window as the view does: spec set to the dataset, cdoc to the view control, then
// shown modally; returns when it is closed.
void ShowColorForm(QWidget* owner, com::ComPtr<IDispatch> viewControl,
                   com::ComPtr<ISpectrumDataset> dataset);

} // namespace viewerforms
