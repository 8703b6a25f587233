// The two small threads of the engine that turn outside happenings into its events: the
// joystick-button monitor reads the joystick program's button records from the mailslot
// "MtrBtnJyPress"; the controller-input monitor watches the inputs word of the fast-status record
// and reports each new pattern that is not 0. Both only call the engine's entry points, which post.
#pragma once

#include "MotorControlIP/CompumotorUtil.h"
#include "common/VtComm.h"
#include "platform/ipc/NamedEvent.h"
#include "platform/thread/TThread.h"

#include <memory>
#include <mutex>

namespace vmc {

class TIpMotorControl;

class TJoyStickMonitor : public TThread {
public:
    // Creates the mailslot ("TMailslotReader constructor failure in CreateFile(%s): %s") and the
    // button event, then runs.
    explicit TJoyStickMonitor(TIpMotorControl* engine);
    ~TJoyStickMonitor() override;
    // Reads and discards every message waiting (before the monitor is enabled again).
    void DiscardWaiting();

protected:
    void Execute() override;

private:
    TIpMotorControl* m_engine;
    std::unique_ptr<ipc::NamedEvent> m_buttonEvent;
    TMailslotReader<TBtnMsg> m_reader;
};

class TTriggerInputMonitor : public TThread {
public:
    // Created suspended; the engine resumes it.
    TTriggerInputMonitor(TIpMotorControl* engine, NetPtr connection);
    ~TTriggerInputMonitor() override;
    // The engine's new connection after it reinitialised: the inputs are read over it from the
    // next cycle on (the old link may be gone).
    void Follow(NetPtr connection);

protected:
    void Execute() override;

private:
    NetPtr connection();

    TIpMotorControl* m_engine;
    FastStatusStruct m_status;
    std::mutex m_mutex; // guards m_connection, set on the engine's thread
    NetPtr m_connection;
};

// The last inputs word the input monitor saw (the process's one).
uint32_t LastInputsWord();

} // namespace vmc
