#include "joystick/CHJoystick.h"

#include "MotorControlIP/CFormat.h"
#include "common/Exception.h"
#include "common/VtComm.h"
#include "platform/thread/Clock.h"
#include "platform/trace/Trace.h"

namespace joystick {

namespace {

std::string hex(joy::Result r) {
    return vmc::cformat("%x", unsigned(r));
}

} // namespace

TCHJoystick::TCHJoystick(void*) {
    std::string why;
    if (joy::failed(joy::Input::create(m_input, &why)))
        throw Exception("TCHJoystick constructor: DirectInputCreate failure " + hex(joy::Generic));
    for (const joy::DeviceInstance& instance : m_input->enumerateDevices()) {
        if (instance.productName.find("CH ") == std::string::npos)
            continue;
        if (const joy::Result r = m_input->createDevice(instance, m_device); joy::failed(r))
            throw Exception("TCHJoystick constructor: CreateDevice failure " + hex(r));
        break;
    }
    if (!m_device)
        throw Exception("TCHJoystick constructor: CH Joystick not found");
    joy::Capabilities caps;
    if (joy::failed(m_device->getCapabilities(caps)) || !caps.attached || caps.axes <= 2 ||
        caps.buttons <= 3)
        throw Exception("TCHJoystick constructor: Joystick does not support minimum functionality");
    if (const joy::Result r = m_device->setDataFormat(); joy::failed(r))
        throw Exception("TCHJoystick constructor: SetDataFormat failed " + hex(r));
    SetBufferSize(20);
    int axesListed = 0;
    for (const joy::DeviceObject& object : m_device->objects()) {
        if (object.isAxis) {
            int32_t offset = 0;
            switch (object.axisType) {
            case joy::AxisType::X:
                offset = 0;
                break;
            case joy::AxisType::Y:
                offset = 4;
                break;
            case joy::AxisType::Z:
                offset = 8;
                break;
            case joy::AxisType::RotationX:
                offset = 12;
                break;
            case joy::AxisType::RotationY:
                offset = 16;
                break;
            case joy::AxisType::RotationZ:
                offset = 20;
                break;
            default:
                offset = 4 * axesListed > 44 ? -1 : 4 * axesListed;
            }
            m_axes.push_back({object, offset});
            ++axesListed;
        } else {
            m_buttons.push_back({object, int32_t(object.dataOffset)});
        }
        m_objects.push_back({object, int32_t(object.dataOffset)});
    }
    if (const joy::Result r = m_device->setCooperativeLevel(true, true); joy::failed(r))
        throw Exception("TCHJoystick constructor: SetCooperativeLevel failed " + hex(r));
    try {
        m_buttonEvent = std::make_unique<ipc::NamedEvent>("evtJoyButtonPushed", false);
    } catch (const std::system_error& e) {
        throw Exception(std::string("Error creating event evtJoyButtonPushed: ") + e.what());
    }
}

TCHJoystick::~TCHJoystick() {
    if (m_device)
        m_device->unacquire();
}

std::string TCHJoystick::GetDeviceName() const {
    return m_device ? m_device->productName() : std::string();
}

std::string TCHJoystick::GetAxisName(int i) const {
    if (i < 0 || i >= GetAxisCount())
        throw ERangeError("GetAxisName: invalid index");
    return m_axes[std::size_t(i)].object.name;
}

std::string TCHJoystick::GetButtonName(int i) const {
    if (i < 0 || i >= GetButtonCount())
        throw ERangeError("GetButtonName: invalid index");
    return m_buttons[std::size_t(i)].object.name;
}

void TCHJoystick::SetBufferSize(int n) {
    if (n < 1)
        throw ERangeError("SetBufferSize: invalid size");
    if (const joy::Result r = m_device->setBufferSize(uint32_t(n)); joy::failed(r))
        throw Exception("SetBufferSize property write failure " + hex(r));
}

const TCHJoystick::DiInstanceTracker& TCHJoystick::axis(int i, const char* operation) const {
    if (i < 0 || i >= GetAxisCount())
        throw ERangeError(std::string(operation) + ": invalid index");
    return m_axes[std::size_t(i)];
}

void TCHJoystick::GetAxisRange(int i, int32_t& min, int32_t& max) {
    const auto& a = axis(i, "GetAxisRange");
    if (const joy::Result r = m_device->getRange(a.object.dataOffset, min, max); joy::failed(r))
        throw Exception("GetAxisRange property read failure " + hex(r));
}

void TCHJoystick::SetAxisRange(int i, int32_t min, int32_t max) {
    const auto& a = axis(i, "SetAxisRange");
    const bool acquired = m_device->acquired();
    m_device->unacquire();
    if (const joy::Result r = m_device->setRange(a.object.dataOffset, min, max); joy::failed(r))
        throw Exception("SetAxisRange property write failure " + hex(r));
    m_axes[std::size_t(i)].min = min;
    m_axes[std::size_t(i)].max = max;
    if (acquired)
        m_device->acquire();
}

void TCHJoystick::SetDeadZone(int i, double fraction) {
    if (fraction < 0 || fraction > 1)
        throw ERangeError("SetDeadZone: percent value out of range");
    const auto& a = axis(i, "SetDeadZone");
    const bool acquired = m_device->acquired();
    m_device->unacquire();
    if (const joy::Result r =
            m_device->setDeadZone(a.object.dataOffset, uint32_t(fraction * 10000));
        joy::failed(r))
        throw Exception("SetDeadZone property write failure " + hex(r));
    if (acquired)
        m_device->acquire();
}

double TCHJoystick::GetDeadZone(int i) {
    const auto& a = axis(i, "GetDeadZone");
    uint32_t units = 0;
    if (const joy::Result r = m_device->getDeadZone(a.object.dataOffset, units); joy::failed(r))
        throw Exception("GetDeadZone property read failure " + hex(r));
    return units * 0.0001;
}

joy::Result TCHJoystick::PollImmediateData() {
    joy::Result r = m_device->poll();
    if (r == joy::InputLost || r == joy::NotAcquired) {
        if (const joy::Result a = m_device->acquire(); joy::failed(a))
            return m_lastResult = a;
    }
    r = m_device->getState(m_state);
    if (r == joy::InputLost || r == joy::NotAcquired) {
        const joy::Result a = m_device->acquire();
        if (joy::failed(a))
            return m_lastResult = a;
        return m_device->getState(m_state);
    }
    return r;
}

int32_t TCHJoystick::GetAxisPosition(int i) {
    if (i < 0 || i >= GetAxisCount())
        throw ERangeError("GetAxisPosition: invalid index");
    if (const joy::Result r = PollImmediateData(); joy::failed(r)) {
        m_lastResult = r;
        OutputDebugString("TCHJoystick::GetAxisPosition failure in PollImmediateData() " + hex(r) +
                          "\n");
        // Not 0: the low end of the range is full deflection, which would drive the motor at
        // full speed. The centre lies in the dead zone and drives nothing.
        const DiInstanceTracker& a = m_axes[std::size_t(i)];
        return int32_t((int64_t(a.min) + int64_t(a.max)) / 2);
    }
    // Axes 2 and 3 trade places; a device without a fourth axis reads its third where it is
    // (an unreadable axis would read as full deflection and drive its motor at full speed).
    const int swapped = GetAxisCount() < 4 ? i : i == 2 ? 3 : i == 3 ? 2 : i;
    if (swapped < GetAxisCount() && m_axes[std::size_t(swapped)].offset >= 0) {
        const auto offset = std::size_t(m_axes[std::size_t(swapped)].offset) & ~std::size_t(3);
        return int32_t(uint32_t(m_state[offset]) | uint32_t(m_state[offset + 1]) << 8 |
                       uint32_t(m_state[offset + 2]) << 16 | uint32_t(m_state[offset + 3]) << 24);
    }
    OutputDebugString(
        vmc::cformat("TCHJoystick::GetAxisPosition bad offset into DIJOYSTATE2 for axis %d\n", i));
    return 0;
}

void TCHJoystick::PollBufferedData() {
    for (;;) {
        joy::BufferedEvent event;
        bool got = false;
        joy::Result r = m_device->getBufferedEvent(event, got);
        if (r == joy::InputLost || r == joy::NotAcquired) {
            if (const joy::Result a = m_device->acquire(); joy::failed(a)) {
                m_lastResult = a;
                throw Exception("Unable to acquire joysticke device");
            }
            return; // the read itself failed; events are read again at the next call
        }
        if (joy::failed(r) || !got)
            return;
        int a = -1;
        for (std::size_t k = 0; k < m_axes.size(); ++k)
            if (m_axes[k].offset >= 0 && uint32_t(m_axes[k].offset) == event.offset)
                a = int(k);
        if (a >= 0) {
            if (OnAxisEvent)
                OnAxisEvent(a, event.value);
            continue;
        }
        for (std::size_t b = 0; b < m_buttons.size(); ++b) {
            if (uint32_t(m_buttons[b].offset) != event.offset)
                continue;
            const bool down = (event.value & 0xff) != 0;
            SendButton(int(b), down);
            if (OnButtonEvent)
                OnButtonEvent(int(b), down);
        }
    }
}

void TCHJoystick::SendButton(int button, bool down) {
    if (button == 1 && down)
        m_buttonEvent->pulse();
    try {
        TBtnMsg message;
        message.Button = button;
        message.Down = down ? 1 : 0;
        message.TimeStamp = thread::tickCount();
        TMailslotBroadcaster<TBtnMsg> broadcaster("MtrBtnJyPress");
        (void)broadcaster.Send(message);
    } catch (const std::exception&) {
        // typically no motor server runs: its mailslot does not exist
    }
}

} // namespace joystick
