#include "capture/run/Executor.h"

#include "capture/globals/RunState.h"
#include "capture/run/ExecutorHost.h"
#include "capture/run/ExecutorSupport.h"
#include "platform/com/Error.h"
#include "platform/dao/Dao.h"

namespace capture::run {

Executor::Executor()
    : m_unScannedTick(m_unScannedTimer.Tick.subscribe([this] { UnScannedtimer_Timer(); })),
      m_scannedTick(m_scannedTimer.Tick.subscribe([this] { ScannedTimer_Timer(); })),
      m_etchTick(m_etchTimer.Tick.subscribe([this] { EtchTimer_Timer(); })) {
    m_controllerEvents = com::EventSink::create(DIDetectorEvents::info());
    m_controllerEvents->on("OnHalfScanComplete", [this](com::EventArgs& args) {
        spectrometer_OnHalfScanComplete(args[0].toLong(),
                                        args.size() > 1 ? args[1] : com::Variant());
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
    m_unScannedTimer.SetEnabled(false);
    m_scannedTimer.SetEnabled(false);
    m_etchTimer.SetEnabled(false);
    m_controllerConnection = {};
}

} // namespace capture::run
