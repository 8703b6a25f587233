// TCHJoystick: the one CH joystick the joystick program reads. It finds the first attached device
// whose product name holds "CH ", lists its axes and buttons, sets axis ranges and dead zones,
// reads axis positions on demand and drains the device's event buffer, turning button changes
// into callbacks, a pulse of the named event "evtJoyButtonPushed" and TBtnMsg records to the motor
// server's mailslot "MtrBtnJyPress".
#pragma once

#include "platform/ipc/NamedEvent.h"
#include "platform/joystick/Joystick.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace joystick {

// The range-error exception class of the index checks.
class ERangeError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

class TCHJoystick {
public:
    // Raises the constructor's texts ("TCHJoystick constructor: CH Joystick not found", ...).
    explicit TCHJoystick(void* windowHandle = nullptr);
    ~TCHJoystick();
    TCHJoystick(const TCHJoystick&) = delete;
    TCHJoystick& operator=(const TCHJoystick&) = delete;

    std::string GetDeviceName() const;
    int GetAxisCount() const { return int(m_axes.size()); }
    int GetButtonCount() const { return int(m_buttons.size()); }
    std::string GetAxisName(int i) const;
    std::string GetButtonName(int i) const;
    void SetBufferSize(int n);
    void GetAxisRange(int i, int32_t& min, int32_t& max);
    void SetAxisRange(int i, int32_t min, int32_t max);
    void SetDeadZone(int i, double fraction);
    double GetDeadZone(int i);
    joy::Result PollImmediateData();
    // The axis's position; its range's centre (no deflection) when the device cannot be read.
    int32_t GetAxisPosition(int i);
    // Raises "Unable to acquire joysticke device" when the device cannot be acquired.
    void PollBufferedData();

    std::function<void(int axis, int32_t value)> OnAxisEvent;
    std::function<void(int button, bool down)> OnButtonEvent;

private:
    struct DiInstanceTracker {
        joy::DeviceObject object;
        int32_t offset;
        // The range last set (axes only): a failed read yields its centre, no deflection.
        int32_t min = 0;
        int32_t max = 65535;
    };
    void SendButton(int button, bool down);
    const DiInstanceTracker& axis(int i, const char* operation) const;

    joy::Result m_lastResult = joy::Ok;
    std::shared_ptr<joy::Input> m_input;
    std::unique_ptr<joy::Device> m_device;
    joy::JoyState2 m_state{};
    std::unique_ptr<ipc::NamedEvent> m_buttonEvent;
    std::vector<DiInstanceTracker> m_axes;
    std::vector<DiInstanceTracker> m_buttons;
    std::vector<DiInstanceTracker> m_objects;
};

} // namespace joystick
