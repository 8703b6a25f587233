#include "MotorControlIP/Monitors.h"

#include "MotorControlIP/IpMotorControl.h"
#include "platform/thread/Clock.h"
#include "platform/trace/Trace.h"

#include <atomic>
#include <cstdio>

namespace vmc {

namespace {
std::atomic<uint32_t> g_lastInputs{0};
} // namespace

uint32_t LastInputsWord() {
    return g_lastInputs.load();
}

TJoyStickMonitor::TJoyStickMonitor(TIpMotorControl* engine)
    : TThread(true), m_engine(engine), m_reader("MtrBtnJyPress") {
    try {
        m_buttonEvent = std::make_unique<ipc::NamedEvent>("evtJoyButtonPushed", false);
    } catch (const std::system_error& e) {
        throw Exception(std::string("Error creating event evtJoyButtonPushed: ") +
                        e.code().message());
    }
    Resume();
}

TJoyStickMonitor::~TJoyStickMonitor() {
    Terminate();
    Resume(); // a suspended monitor goes on to see the flag
    WaitFor();
}

void TJoyStickMonitor::DiscardWaiting() {
    TBtnMsg message;
    int error = 0;
    while (m_reader.Read(message, error) == 1) {
    }
}

void TJoyStickMonitor::Execute() {
    try {
        while (!Terminated()) {
            TBtnMsg message;
            int error = 0;
            if (m_reader.Read(message, error) == 1) {
                if (message.Down == 1)
                    m_engine->HandleJoystickPress(message.Button, message.TimeStamp);
                char text[96];
                std::snprintf(text, sizeof text, "Joystick button %d %s event at %x\n",
                              message.Button, message.Down == 1 ? "down" : "up", message.TimeStamp);
                OutputDebugString(text);
            }
            thread::sleep(250);
        }
    } catch (const std::exception& e) {
        OutputDebugString(std::string("TJoystickMonitor's thread had exception ") + e.what());
    }
}

TTriggerInputMonitor::TTriggerInputMonitor(TIpMotorControl* engine, NetPtr connection)
    : TThread(true), m_engine(engine), m_connection(std::move(connection)) {}

TTriggerInputMonitor::~TTriggerInputMonitor() {
    Terminate();
    Resume();
    WaitFor();
}

void TTriggerInputMonitor::Follow(NetPtr connection) {
    const std::lock_guard lock(m_mutex);
    m_connection = std::move(connection);
}

NetPtr TTriggerInputMonitor::connection() {
    const std::lock_guard lock(m_mutex);
    return m_connection;
}

void TTriggerInputMonitor::Execute() {
    while (!Terminated()) {
        try {
            FetchFastStatus(connection(), m_status, false);
            const uint32_t inputs = m_status.Inputs();
            if (inputs != 0 && inputs != g_lastInputs.load())
                m_engine->HandleMotorTriggerEvent(inputs, thread::tickCount());
            g_lastInputs = inputs;
            thread::sleep(250);
        } catch (const std::exception&) {
            // Retried; a short pause keeps a broken link from spinning the thread.
            thread::sleep(50);
        }
    }
}

} // namespace vmc
