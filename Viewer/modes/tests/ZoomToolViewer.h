// A viewer stand-in for the forms that return their viewer to zoom mode: its MDocBar has the band
// "mnuGBand" with the tool "mnuZoom", and its ActiveBar1_Click logs the clicked tool's name, then
// runs what the test gives for the viewer's answer (a leaving tool mode, say).
#pragma once

#include "Viewer/tests/FakeDispatch.h"
#include "platform/com/Dispatch.h"
#include "platform/ui/FakeToolBar.h"
#include "platform/ui/ToolBarObject.h"

#include <functional>
#include <string>
#include <vector>

namespace viewertest {

class ZoomToolViewer {
public:
    com::ComPtr<FakeDispatch> make() {
        auto view = FakeDispatch::create();
        view->addProperty("MDocBar",
                          com::Variant(static_cast<IDispatch*>(ui::toAutomation(m_bar).get())));
        view->addMethod("ActiveBar1_Click", [this](const std::vector<com::Variant>& args) {
            com::ComPtr<IDispatch> tool;
            if (args.at(0).vt == VT_DISPATCH)
                tool = args.at(0).pdispVal;
            clicks.push_back(com::getProperty(tool.get(), "Name").toString());
            if (onClick)
                onClick();
            return com::Variant();
        });
        return view;
    }

    std::vector<std::string> clicks;
    std::function<void()> onClick;

private:
    ui::FakeToolBar m_bar{ui::ToolBarLayout{
        {ui::band("mnuGBand", "Graphic Band", {ui::check("mnuZoom", "Normal", "")})}}};
};

} // namespace viewertest
