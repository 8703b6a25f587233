// A stand-in for the interaction modes' logic in the view's tests: installed as the library's
// maker of "ViewModeLogic" (before the view is made), it records each mode switch and key it is
// given, as "SetviewMode A" or "Keydown 65 1", and answers resetDlink with False.
#pragma once

#include "Viewer/ViewerState.h"
#include "Viewer/tests/FakeDispatch.h"

#include <string>
#include <vector>

namespace viewctltest {

class FakeModeLogic {
public:
    FakeModeLogic()
        : m_object(viewertest::FakeDispatch::create(
              {"ActiveBar", "ChartObj", "PopDualMode", "viewobj"})) {
        for (const char* method : {"SetviewMode", "Keydown", "KeyUp"})
            m_object->addMethod(method, [this, method](const std::vector<com::Variant>& args) {
                std::string entry = method;
                for (const auto& arg : args)
                    entry += " " + arg.toString();
                calls.push_back(entry);
                return com::Variant();
            });
        m_object->addMethod("resetDlink", [](const auto&) { return com::Variant(false); });
        viewer::viewerState().newGraphObject =
            [modes = m_object](const std::string& name) -> com::ComPtr<IDispatch> {
            if (name == "ViewModeLogic")
                return com::ComPtr<IDispatch>(modes.get());
            return viewer::MakeGraphObject(name);
        };
    }
    FakeModeLogic(const FakeModeLogic&) = delete;
    FakeModeLogic& operator=(const FakeModeLogic&) = delete;

    std::vector<std::string> calls;

private:
    com::ComPtr<viewertest::FakeDispatch> m_object;
};

} // namespace viewctltest
