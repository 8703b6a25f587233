// The set-up module against the simulated spectrometer: the spectrometer server's fixture
// (registered server, veltro-sim-spectrometer on a private socket, manual clock, scripted boxes)
// with libVeltroSetup.so registered beside it, and a set-up form on the controller whose waits
// pump the thread's queue.
#pragma once

#include "VeltroCyUsbController/tests/server/ServerFixture.h"
#include "VtSetup/ControlForm.h"
#include "VtSetup/ErrorReporting.h"

#include <memory>

namespace setuptest {

using servertest::lastError;
using servertest::pumpUntil;
using namespace vtsetup;

inline constexpr const char* SetupModuleName = "libVeltroSetup.so";

class SetupFixture : public servertest::ServerFixture {
protected:
    SetupFixture() {
        testsupport::registerServers({SetupModuleName});
        m_previousLog = SetupErrorLogPath();
        SetSetupErrorLogPath(m_electronics.dir().path() / "SetupErr.log");
    }
    ~SetupFixture() override {
        m_form.reset();
        SetSetupErrorLogPath(m_previousLog);
    }

    // A form on a new controller, its X-rays on (the sample shows only dark counts without).
    TSpControllerForm& openForm(CalibrationTabFactory tabs = {}) {
        m_controller = controller();
        setDwell(m_controller.get(), 5);
        m_form = std::make_unique<TSpControllerForm>(tabs);
        m_form->SetMessagePump([] { thread::OwnerQueue::current()->pump(); });
        m_form->SetController(m_controller);
        return *m_form;
    }

    // Runs the form's timer and the thread's queue until done() holds.
    bool runUntil(const std::function<bool()>& done) {
        return pumpUntil([&] {
            m_form->Timer1.fire();
            return done();
        });
    }

    EnumAcquisitionMode mode() const {
        EnumAcquisitionMode m = AcqModeNone;
        m_controller->get_AcquisitionMode(&m);
        return m;
    }

    // The texts of the boxes asked since the last call.
    std::vector<std::string> newBoxes() {
        std::vector<std::string> texts;
        const auto questions = m_boxes->questions();
        for (std::size_t i = m_seenBoxes; i < questions.size(); ++i)
            texts.push_back(questions[i].text);
        m_seenBoxes = questions.size();
        return texts;
    }

    com::ComPtr<ISpectrometerController> m_controller;
    std::unique_ptr<TSpControllerForm> m_form;
    std::size_t m_seenBoxes = 0;
    std::filesystem::path m_previousLog;
};

} // namespace setuptest
