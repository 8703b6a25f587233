// The graph object of one annotation (Gtext), held by the annotation's ObjectRef: while it is bound
// to an annotation and a chart it draws the annotation's leader line and text over the chart at
// every paint, from the annotation's coordinates and its spectrum's shifts. The interaction modes
// drag it with NewXY and edit it with Properties; the hit test reads its pixel members.
//
// Placement of the text against its text point (SDX, SDY), by Angle and Alignment: Angle 0 runs
// upwards, any other angle is drawn horizontal; Alignment 0 "Left" ends the text at the point,
// 2 "Center" centres it there, and 1 "Right" or any other alignment starts it at the point.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/ServerObject.h"
#include "Viewer/graph/GraphChart.h"
#include "Viewer/graph/TextPropertiesDialog.h"
#include "Viewer/interfaces/MirlViewer.h"
#include "platform/chart/EventList.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"
#include "platform/com/WeakRef.h"

#include <array>
#include <cstdint>
#include <string>

namespace viewer {

// The sixteen colours an annotation's Color indexes, as Windows values 0x00bbggrr.
inline constexpr std::array<int32_t, 16> AnnotationPalette = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

class Gtext : public TServerObject<_Gtext, COCLASS_Gtext> {
public:
    // _Gtext
    HRESULT get_SX(float* pVal) override;
    HRESULT put_SX(float newVal) override;
    HRESULT get_SY(float* pVal) override;
    HRESULT put_SY(float newVal) override;
    HRESULT get_SDX(float* pVal) override;
    HRESULT put_SDX(float newVal) override;
    HRESULT get_SDY(float* pVal) override;
    HRESULT put_SDY(float newVal) override;
    HRESULT get_height(SHORT* pVal) override;
    HRESULT put_height(SHORT newVal) override;
    HRESULT get_width(SHORT* pVal) override;
    HRESULT put_width(SHORT newVal) override;
    HRESULT get_LowerMovable(VARIANT_BOOL* pVal) override;
    HRESULT put_LowerMovable(VARIANT_BOOL newVal) override;
    HRESULT get_evtrack(VARIANT_BOOL* pVal) override;
    HRESULT put_evtrack(VARIANT_BOOL newVal) override;
    HRESULT get_atomid(BSTR* pVal) override;
    HRESULT put_atomid(BSTR newVal) override;
    HRESULT get_atomstr(BSTR* pVal) override;
    HRESULT put_atomstr(BSTR newVal) override;
    HRESULT get_AtomLowbe(double* pVal) override;
    HRESULT put_AtomLowbe(double newVal) override;
    HRESULT get_AtomHighBe(double* pVal) override;
    HRESULT put_AtomHighBe(double newVal) override;
    HRESULT get_parenttype(SHORT* pVal) override;
    HRESULT put_parenttype(SHORT newVal) override;
    HRESULT get_parent(VARIANT* pVal) override;
    HRESULT put_parent(VARIANT newVal) override;
    HRESULT get_ParentAnnot(IDispatch** pVal) override;
    HRESULT put_ParentAnnot(IDispatch* newVal) override;
    HRESULT get_spec(IDispatch** pVal) override;
    HRESULT put_spec(IDispatch* newVal) override;
    HRESULT get_GSControl(IDispatch** pVal) override;
    HRESULT put_GSControl(IDispatch* newVal) override;
    HRESULT put_viewer(IDispatch* newVal) override;
    HRESULT Recalc() override;
    HRESULT NewXY(SHORT* x, SHORT* y, SHORT* hf, VARIANT_BOOL* pVal) override;
    HRESULT Properties() override;
    HRESULT MeDelete() override;

private:
    // The parent as a VARIANT: an object is held weakly, any other value as it is.
    class ParentRef {
    public:
        void put(const VARIANT& value);
        com::Variant get() const;
        // The parent object while it lives; null for none or a value.
        com::ComPtr<IDispatch> object() const;

    private:
        bool m_isObject = false;
        com::WeakRef<IDispatch> m_object;
        com::Variant m_value;
    };

    // Recalc: SX, SY, SDX and SDY from the annotation (with a spectrum only), then the text's
    // height and width in the canvas's current font. Nothing without an annotation.
    void place();
    // NewXY: moves the text point (hf not 0) or the anchor (hf 0) to the pixel and stores the
    // annotation's coordinates; false without an annotation. Without a spectrum the store fails
    // with 91 after the pixel member has moved.
    bool moveTo(int16_t x, int16_t y, int16_t hf);
    void StoreCoordinates();
    // Properties: the dialog on the annotation, then its choice stored or the annotation deleted.
    void editProperties();
    void storeProperties(IAnnotation& annot, const TextPropertyBoxes& boxes);
    void forgetAfterDelete();
    // MeDelete: the annotation out of its parent's Annotations collection, by identity.
    void removeFromParent();

    void bindChart(IDispatch* control);
    void paint();
    void Draw();
    struct Placement {
        double x;
        double y;
        int32_t rotation; // degrees anticlockwise
    };
    Placement textPlacement(IAnnotation& annot) const;
    Placement textPlacement(IAnnotation& annot, double textWidth, double textHeight) const;
    // Moves the text point so that the text, as the chart's canvas font draws it, stands inside
    // the plot and off the texts placed on this drawing before it (drawing only: the annotation
    // keeps its coordinates).
    void keepInsideAndApart(chart::Chart& plot, IAnnotation& annot, const chart::Rect& area);
    void applyFont(chart::Chart& plot, IAnnotation& annot) const;
    bool outsideElementWindow(IAnnotation& annot) const;
    std::string textOf(IAnnotation& annot) const;
    // XShift + BEShift of the spectrum; 91 without one.
    double shift() const;
    com::ComPtr<IAnnotation> annotation() const { return ParentAnnot.get(); }

    float SX = 0;
    float SY = 0;
    float SDX = 0;
    float SDY = 0;
    int16_t height = 0;
    int16_t width = 0;
    bool LowerMovable = false;
    bool evtrack = false;
    std::string atomid;
    std::string atomstr;
    double AtomLowbe = 0;
    double AtomHighBe = 0;
    int16_t parenttype = 0;
    ParentRef parent;
    com::WeakRef<IAnnotation> ParentAnnot;
    com::WeakRef<ISpectrumDataset> spec;
    com::WeakRef<IDispatch> viewer;
    GraphChart GSControl;
    chart::Subscription m_painting; // after GSControl: dropped while its chart still lives
};

} // namespace viewer
