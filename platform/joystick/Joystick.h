// Joystick input over SDL2's joystick API, shaped as the joystick code expects a DirectInput
// device: the attached devices by product name, capabilities, the objects (axes with their type
// and data offset in the extended joystick state, buttons), range and dead-zone properties per
// axis, acquisition, the immediate state (272 bytes, DIJOYSTATE2's layout) and a bounded buffer
// of events (offset, value, time stamp, sequence). Results are DirectInput's codes.
//
// SDL lists axes without a meaning: axis 0 is X, 1 Y, 2 Z, 3 to 5 the X, Y and Z rotations, any
// further axis a slider. The cooperative level is accepted; SDL shares a device between programs.
// All calls belong to one thread (the user-interface thread of the joystick program).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

struct _SDL_Joystick;

namespace joy {

using Result = int32_t;
inline constexpr Result Ok = 0;
inline constexpr Result NotAcquired = int32_t(0x8007000C);
inline constexpr Result InputLost = int32_t(0x8007001E);
inline constexpr Result Unplugged = int32_t(0x80040209);
inline constexpr Result InvalidParam = int32_t(0x80070057);
inline constexpr Result NotFound = int32_t(0x80070002);
inline constexpr Result Generic = int32_t(0x80004005);
constexpr bool failed(Result r) {
    return r < 0;
}

inline constexpr std::size_t StateSize = 272;
using JoyState2 = std::array<uint8_t, StateSize>;
inline constexpr uint32_t ButtonsOffset = 48; // rgbButtons[128]
inline constexpr uint32_t MaxButtons = 128;

enum class AxisType { X, Y, Z, RotationX, RotationY, RotationZ, Slider };

struct DeviceObject {
    bool isAxis = false;
    AxisType axisType = AxisType::X; // axes only
    uint32_t dataOffset = 0;         // where the value sits in the state
    std::string name;
};

struct DeviceInstance {
    std::string productName;
    int32_t instanceId = -1;
};

struct Capabilities {
    bool attached = false;
    int axes = 0;
    int buttons = 0;
};

struct BufferedEvent {
    uint32_t offset = 0;
    int32_t value = 0;      // an axis's value in its range; a button's 0x80 (down) or 0
    uint32_t timeStamp = 0; // ms
    uint32_t sequence = 0;
};

class Device;

// The joystick subsystem of the process (the DirectInput object).
class Input {
public:
    // Ok, or Generic when SDL's joystick subsystem cannot start (the reason in `error`).
    static Result create(std::shared_ptr<Input>& input, std::string* error = nullptr);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    std::vector<DeviceInstance> enumerateDevices();
    Result createDevice(const DeviceInstance& instance, std::unique_ptr<Device>& device);

private:
    Input() = default;
};

class Device {
public:
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    std::string productName() const { return m_name; }
    Result getCapabilities(Capabilities& caps);
    Result setDataFormat() { return Ok; } // the extended joystick state is the only format
    Result setBufferSize(uint32_t events);
    uint32_t bufferSize() const { return m_bufferSize; }
    const std::vector<DeviceObject>& objects() const { return m_objects; }
    Result setCooperativeLevel(bool exclusive, bool background);

    // Axis properties, the axis given by its data offset. The range is the values an axis
    // reports from one end to the other (default 0 .. 65535); the dead zone, in ten-thousandths
    // of the range around its centre, reports the centre.
    Result setRange(uint32_t offset, int32_t minimum, int32_t maximum);
    Result getRange(uint32_t offset, int32_t& minimum, int32_t& maximum) const;
    Result setDeadZone(uint32_t offset, uint32_t tenThousandths);
    Result getDeadZone(uint32_t offset, uint32_t& tenThousandths) const;

    Result acquire();
    Result unacquire();
    bool acquired() const { return m_acquired; }
    Result poll();
    Result getState(JoyState2& state);
    // One event from the buffer: got is false when none waits.
    Result getBufferedEvent(BufferedEvent& event, bool& got);

private:
    friend class Input;
    struct AxisSetting {
        int32_t minimum = 0;
        int32_t maximum = 65535;
        uint32_t deadZone = 0;
    };
    Device(_SDL_Joystick* joystick, std::string name);
    int axisIndex(uint32_t offset) const;
    int32_t scale(int axis, int16_t raw) const;
    Result lostOrOk();
    void takeEvents();

    _SDL_Joystick* m_joystick;
    int32_t m_instanceId;
    std::string m_name;
    std::vector<DeviceObject> m_objects;
    std::vector<AxisSetting> m_axes;
    int m_buttons = 0;
    bool m_acquired = false;
    uint32_t m_bufferSize = 0;
    std::deque<BufferedEvent> m_buffer;
    uint32_t m_sequence = 0;
};

// A joystick made in software (SDL's virtual joystick): it appears among the attached devices
// under its name and plays whatever axis and button values it is given. Tests drive the real
// code path with it; the joystick program attaches one when VELTRO_VIRTUAL_JOYSTICK names it.
class VirtualJoystick {
public:
    VirtualJoystick(const std::string& name, int axes, int buttons);
    ~VirtualJoystick();
    VirtualJoystick(const VirtualJoystick&) = delete;
    VirtualJoystick& operator=(const VirtualJoystick&) = delete;

    // Raw values: an axis from -32768 to 32767, a button down or up. They reach the devices at
    // their next poll or read.
    void setAxis(int axis, int16_t value);
    void setButton(int button, bool down);
    // Unplugs it (at once); plugging in again is a new VirtualJoystick.
    void detach();
    bool attached() const { return m_joystick != nullptr; }

private:
    std::shared_ptr<Input> m_input;
    _SDL_Joystick* m_joystick = nullptr;
};

} // namespace joy
