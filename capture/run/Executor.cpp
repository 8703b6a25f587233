#include "capture/run/Executor.h"

#include "capture/globals/RunState.h"
#include "capture/run/ExecutorHost.h"
#include "capture/run/ExecutorSupport.h"
#include "platform/com/Error.h"
#include "platform/dao/Dao.h"

namespace capture::run {

Executor::Executor()
    : m_unScannedTimer(
          "UnScannedtimer", [this] { UnScannedtimer_Timer(); }, 200),
      m_scannedTimer("ScannedTimer", [this] { ScannedTimer_Timer(); }),
      m_etchTimer(
          "EtchTimer", [this] { EtchTimer_Timer(); }, 200) {
    m_controllerEvents = com::EventSink::create(DIDetectorEvents::info());
    m_controllerEvents->on("OnHalfScanComplete", [this](com::EventArgs& args) {
        spectrometer_OnHalfScanComplete(args[0].toLong());
    });
    m_controllerEvents->on("OnSpectrumComplete",
                           [this](com::EventArgs&) { spectrometer_OnSpectrumComplete(); });
    m_controllerEvents->on("OnScanDetectorFailure",
                           [this](com::EventArgs&) { spectrometer_OnScanDetectorFailure(); });
}

Executor::~Executor() {
    // Nothing this executor started is left running when it goes.
    if (spectrometer && runState().ScanningFlag)
        support::skipFailure([this] { com::check(spectrometer->AbortAccumulation()); });
    if (iongun)
        support::skipFailure([this] { com::check(iongun->AbortEtch()); });
    m_unScannedTimer.SetDriver({});
    m_scannedTimer.SetDriver({});
    m_etchTimer.SetDriver({});
    m_controllerConnection = {};
}

} // namespace capture::run
