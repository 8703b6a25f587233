// The commands of the area and peak pop-up bands, and the measuring of a peak that the automatic
// peak search found.
#include "Viewer/ViewerState.h"
#include "Viewer/modes/ViewerPrivate.h"
#include "Viewer/view/ViewCtlCommands.h"
#include "platform/com/CallFault.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ToolBar.h"
#include "platform/vb/Error.h"

using viewctl::Object;

namespace {

constexpr const char* SelectAreaMessage = "You must select an area before using this function.";
constexpr const char* AreaTooSmallMessage = "The area is too small to be measured.";
constexpr SHORT PeakParent = 2;   // an annotation's parent type: a peak
constexpr double LabelRise = 0.1; // of the largest count shown, the label above its peak

std::string popupToolName(IDispatch** tool) {
    if (!tool || !*tool)
        throw vb::Error(vb::errObjectNotSet);
    return viewctl::get(*tool, "Name").toString();
}

// The first phase: the area peak and its graph object, or null when any step failed.
com::ComPtr<IPeak> addFoundPeak(IDispatch* view, IPeakDescriptor& descriptor,
                                ISpectrumDataset& spectrum, LONG bgtype, IDispatch* chart) {
    try {
        LONG low = 0;
        LONG mid = 0;
        LONG high = 0;
        com::check(descriptor.get_LowIndex(&low));
        com::check(descriptor.get_MidIndex(&mid));
        com::check(descriptor.get_HighIndex(&high));
        com::ComPtr<IPeak> pk;
        com::check(spectrum.AddAreaPeak(low, mid, high, 1, static_cast<EnumBackgroundType>(bgtype),
                                        VARIANT_FALSE, pk.put()));
        const Object graph = viewer::NewGraphObject("peakobj");
        com::check(pk->put_ObjectRef(graph.get()));
        viewctl::put(graph.get(), "GSControl", com::Variant(chart));
        viewctl::put(graph.get(), "gsc", com::Variant(view));
        viewctl::put(graph.get(), "pk", com::Variant(static_cast<IDispatch*>(pk.get())));
        com::check(pk->put_IsIncluded(VARIANT_FALSE));
        return pk;
    } catch (const std::exception& e) {
        com::raiseCallFault(e);
        return nullptr;
    }
}

} // namespace

com::ComPtr<IPeak> ViewCtl::PopupPart::measureFoundPeak(ViewCtl& view, IPeakDescriptor& descriptor,
                                                        ISpectrumDataset& spectrum, LONG bgtype,
                                                        IDispatch* chart) {
    const com::ComPtr<IPeak> pk = addFoundPeak(view.self(), descriptor, spectrum, bgtype, chart);
    if (!pk) {
        MessageBox(AreaTooSmallMessage, "", MB_OK);
        return nullptr;
    }
    try {
        if (bgtype != 0) {
            com::ComPtr<ICompositionGroup> group;
            com::check(pk->get_Parent(group.put()));
            view.addBGExt(group.get());
            viewctl::call(viewctl::graphOf(group.get()).get(), "DataUpdate",
                          static_cast<IDispatch*>(group.get()));
        }
        double x = 0;
        com::check(pk->get_Be(&x));
        LONG index = 0;
        com::check(spectrum.IndexofBE(x, &index));
        LONG counts = 0;
        com::check(spectrum.get_DPoint(index, &counts));
        const double y = counts;
        const Object left = viewctl::member(viewctl::member(chart, "Axis").get(), "Left");
        const double y2 = y + LabelRise * viewctl::get(left.get(), "DataMaximum").toDouble();
        const com::ComPtr<IAnnotation> label = ViewerPrivate::CreateAnnotation(
            view.m_CSpectrum.get(), pk.get(), PeakParent, chart, x, y, x, y2, view.self());
        const Object text = viewctl::graphOf(label.get());
        viewctl::skipFailure([&] { viewctl::put(text.get(), "evtrack", com::Variant(true)); });
        viewctl::put(text.get(), "spec",
                     com::Variant(static_cast<IDispatch*>(view.m_CSpectrum.get())));
        viewctl::call(chart, "Repaint");
        com::ComPtr<IPropertyList> properties;
        com::check(pk->get_Properties(properties.put()));
        LONG low = 0;
        com::check(descriptor.get_LowIndex(&low));
        com::check(properties->Add(com::Bstr("DataBEIdx").get(), com::Variant(low)));
        com::ComPtr<IAnnotationCollection> labels;
        com::check(pk->get_Annotations(labels.put()));
        com::check(labels->Add(label.get()));
        BSTR caption = nullptr;
        com::check(label->get_Caption(&caption));
        const com::Bstr owned = com::Bstr::attach(caption);
        com::check(pk->put_DisplayName(owned.get()));
        return pk;
    } catch (const std::exception& e) {
        com::raiseCallFault(e);
        return nullptr; // what was done up to the failing step stays
    }
}

HRESULT ViewCtl::AreaProcess(IDispatch** tool) {
    return guarded([&] {
        ui::Band& textBand = ActiveBar1().Bands("mnuAreaText");
        const std::string name = popupToolName(tool);
        const bool closesList = com::equalsNoCase(name, "mnuDone") ||
                                com::equalsNoCase(name, "mnuUnKnown") ||
                                com::equalsNoCase(name, "close");
        if (closesList) {
            ActiveBar1().Bands("mnuElementList").SetVisible(false);
        } else if (com::equalsNoCase(name, "mnucTPClose") && m_EditText) {
            // no text object is chosen for editing while m_EditText is empty
            IDispatch* text = m_EditText.get();
            viewctl::put(text, "Text", com::Variant(textBand.Tools("mnuTextCaption").Text()));
            viewctl::put(text, "Angle", com::Variant(textBand.Tools("mnuAngle").Text()));
            viewctl::put(text, "Pitch", com::Variant(textBand.Tools("mnuPitch").Text()));
        }
        // The element-line tools, mnuProcess, mnuTxtSpec and mnuTxtGraph have no command here.
        ActiveBar1().Bands("mnuGBand").Tools("mnuArea").SetChecked(true);
        return S_OK;
    });
}

HRESULT ViewCtl::PeakProcess(IDispatch** tool) {
    return guarded([&] {
        if (!m_cdoc)
            return S_OK;
        const std::string name = popupToolName(tool);
        if (!com::equalsNoCase(name, "mnuProcess")) {
            if (com::equalsNoCase(name, "mnuTxtSpec") || com::equalsNoCase(name, "mnuTxtGraph")) {
                viewctl::call(self(), "ZoomProcess", com::Variant(*tool)); // refused
            }
            ActiveBar1().Bands("mnuGBand").Tools("mnuPeak").SetChecked(true);
            return S_OK;
        }
        // The control's own drag link is never set: there is never a marked area to process.
        MessageBox(SelectAreaMessage, "", MB_OK);
        return S_OK;
    });
}
