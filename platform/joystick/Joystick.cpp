#include "platform/joystick/Joystick.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <map>
#include <stdexcept>

namespace joy {

namespace {

// The devices of the process by SDL instance, so that the shared event queue reaches its buffer.
std::map<SDL_JoystickID, Device*>& devices() {
    static std::map<SDL_JoystickID, Device*> map;
    return map;
}

constexpr const char* AxisNames[] = {"X Axis",     "Y Axis",     "Z Axis", "X Rotation",
                                     "Y Rotation", "Z Rotation", "Slider"};

} // namespace

// ---- Input
// ----------------------------------------------------------------------------------------

Result Input::create(std::shared_ptr<Input>& input, std::string* error) {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
        if (error)
            *error = SDL_GetError();
        return Generic;
    }
    input.reset(new Input());
    return Ok;
}

Input::~Input() {
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

std::vector<DeviceInstance> Input::enumerateDevices() {
    SDL_JoystickUpdate();
    std::vector<DeviceInstance> list;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        const char* name = SDL_JoystickNameForIndex(i);
        list.push_back({name ? name : "", SDL_JoystickGetDeviceInstanceID(i)});
    }
    return list;
}

Result Input::createDevice(const DeviceInstance& instance, std::unique_ptr<Device>& device) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) != instance.instanceId)
            continue;
        SDL_Joystick* joystick = SDL_JoystickOpen(i);
        if (!joystick)
            return Generic;
        device.reset(new Device(joystick, instance.productName));
        return Ok;
    }
    return NotFound;
}

// ---- Device
// ---------------------------------------------------------------------------------------

Device::Device(SDL_Joystick* joystick, std::string name)
    : m_joystick(joystick), m_instanceId(SDL_JoystickInstanceID(joystick)),
      m_name(std::move(name)) {
    const int axes = std::max(0, SDL_JoystickNumAxes(joystick));
    m_buttons = std::min(std::max(0, SDL_JoystickNumButtons(joystick)), int(MaxButtons));
    for (int i = 0; i < axes; ++i) {
        // The six axes of the state first; every further axis takes the next slot (sliders at 24
        // and 28), while there is one.
        const auto type = AxisType(std::min(i, int(AxisType::Slider)));
        const uint32_t offset = uint32_t(4 * i);
        if (offset > 28)
            break;
        m_objects.push_back({true, type, offset, AxisNames[int(type)]});
        m_axes.push_back({});
    }
    for (int b = 0; b < m_buttons; ++b)
        m_objects.push_back(
            {false, AxisType::X, ButtonsOffset + uint32_t(b), "Button " + std::to_string(b)});
    devices()[m_instanceId] = this;
}

Device::~Device() {
    devices().erase(m_instanceId);
    SDL_JoystickClose(m_joystick);
}

Result Device::getCapabilities(Capabilities& caps) {
    caps.attached = SDL_JoystickGetAttached(m_joystick) == SDL_TRUE;
    caps.axes = int(m_axes.size());
    caps.buttons = m_buttons;
    return Ok;
}

Result Device::setBufferSize(uint32_t events) {
    m_bufferSize = events;
    while (m_buffer.size() > m_bufferSize)
        m_buffer.pop_back();
    return Ok;
}

Result Device::setCooperativeLevel(bool, bool) {
    return Ok;
}

int Device::axisIndex(uint32_t offset) const {
    for (std::size_t i = 0; i < m_axes.size(); ++i)
        if (m_objects[i].dataOffset == offset)
            return int(i);
    return -1;
}

Result Device::setRange(uint32_t offset, int32_t minimum, int32_t maximum) {
    const int axis = axisIndex(offset);
    if (axis < 0)
        return NotFound;
    if (minimum >= maximum)
        return InvalidParam;
    m_axes[std::size_t(axis)].minimum = minimum;
    m_axes[std::size_t(axis)].maximum = maximum;
    return Ok;
}

Result Device::getRange(uint32_t offset, int32_t& minimum, int32_t& maximum) const {
    const int axis = axisIndex(offset);
    if (axis < 0)
        return NotFound;
    minimum = m_axes[std::size_t(axis)].minimum;
    maximum = m_axes[std::size_t(axis)].maximum;
    return Ok;
}

Result Device::setDeadZone(uint32_t offset, uint32_t tenThousandths) {
    const int axis = axisIndex(offset);
    if (axis < 0)
        return NotFound;
    if (tenThousandths > 10000)
        return InvalidParam;
    m_axes[std::size_t(axis)].deadZone = tenThousandths;
    return Ok;
}

Result Device::getDeadZone(uint32_t offset, uint32_t& tenThousandths) const {
    const int axis = axisIndex(offset);
    if (axis < 0)
        return NotFound;
    tenThousandths = m_axes[std::size_t(axis)].deadZone;
    return Ok;
}

int32_t Device::scale(int axis, int16_t raw) const {
    const AxisSetting& s = m_axes[std::size_t(axis)];
    const int64_t span = int64_t(s.maximum) - s.minimum;
    // Inside the dead zone, around the middle of the raw range, the axis reports its centre.
    const double fromCentre = (double(raw) + 0.5) / 32767.5;
    if (std::abs(fromCentre) * 10000 < s.deadZone)
        return int32_t(s.minimum + span / 2);
    return int32_t(s.minimum + (int64_t(raw) + 32768) * span / 65535);
}

Result Device::acquire() {
    takeEvents();
    if (SDL_JoystickGetAttached(m_joystick) != SDL_TRUE)
        return Unplugged;
    m_acquired = true;
    return Ok;
}

Result Device::unacquire() {
    m_acquired = false;
    return Ok;
}

Result Device::lostOrOk() {
    if (SDL_JoystickGetAttached(m_joystick) != SDL_TRUE) {
        m_acquired = false;
        return InputLost;
    }
    return m_acquired ? Ok : NotAcquired;
}

void Device::takeEvents() {
    SDL_PumpEvents();
    SDL_Event events[64];
    for (;;) {
        const int n =
            SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_JOYAXISMOTION, SDL_JOYDEVICEREMOVED);
        if (n <= 0)
            return;
        for (int i = 0; i < n; ++i) {
            const SDL_Event& e = events[i];
            SDL_JoystickID which = -1;
            BufferedEvent b;
            if (e.type == SDL_JOYAXISMOTION) {
                which = e.jaxis.which;
                b.timeStamp = e.jaxis.timestamp;
            } else if (e.type == SDL_JOYBUTTONDOWN || e.type == SDL_JOYBUTTONUP) {
                which = e.jbutton.which;
                b.timeStamp = e.jbutton.timestamp;
            } else {
                continue;
            }
            const auto found = devices().find(which);
            if (found == devices().end())
                continue;
            Device& d = *found->second;
            if (!d.m_acquired)
                continue; // events come only while a device is acquired
            if (e.type == SDL_JOYAXISMOTION) {
                if (e.jaxis.axis >= d.m_axes.size())
                    continue;
                b.offset = d.m_objects[e.jaxis.axis].dataOffset;
                b.value = d.scale(e.jaxis.axis, e.jaxis.value);
            } else {
                if (e.jbutton.button >= d.m_buttons)
                    continue;
                b.offset = ButtonsOffset + e.jbutton.button;
                b.value = e.jbutton.state == SDL_PRESSED ? 0x80 : 0;
            }
            b.sequence = ++d.m_sequence;
            if (d.m_buffer.size() < d.m_bufferSize)
                d.m_buffer.push_back(b); // a full buffer drops the newest, as DirectInput does
        }
    }
}

Result Device::poll() {
    takeEvents();
    return lostOrOk();
}

Result Device::getState(JoyState2& state) {
    takeEvents();
    if (const Result r = lostOrOk(); failed(r))
        return r;
    state.fill(0);
    for (std::size_t i = 0; i < m_axes.size(); ++i) {
        const int32_t value = scale(int(i), SDL_JoystickGetAxis(m_joystick, int(i)));
        const auto bits = uint32_t(value);
        for (int k = 0; k < 4; ++k)
            state[m_objects[i].dataOffset + std::size_t(k)] = uint8_t(bits >> (8 * k));
    }
    for (int b = 0; b < m_buttons; ++b)
        state[ButtonsOffset + std::size_t(b)] = SDL_JoystickGetButton(m_joystick, b) ? 0x80 : 0;
    return Ok;
}

Result Device::getBufferedEvent(BufferedEvent& event, bool& got) {
    got = false;
    takeEvents();
    if (const Result r = lostOrOk(); failed(r))
        return r;
    if (m_buffer.empty())
        return Ok;
    event = m_buffer.front();
    m_buffer.pop_front();
    got = true;
    return Ok;
}

// ---- VirtualJoystick
// ------------------------------------------------------------------------------

VirtualJoystick::VirtualJoystick(const std::string& name, int axes, int buttons) {
    std::string error;
    if (failed(Input::create(m_input, &error)))
        throw std::runtime_error("SDL joystick subsystem: " + error);
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
    desc.naxes = Uint16(axes);
    desc.nbuttons = Uint16(buttons);
    desc.name = name.c_str();
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0)
        throw std::runtime_error(std::string("virtual joystick: ") + SDL_GetError());
    m_joystick = SDL_JoystickOpen(index);
    if (!m_joystick)
        throw std::runtime_error(std::string("virtual joystick: ") + SDL_GetError());
}

VirtualJoystick::~VirtualJoystick() {
    detach();
}

void VirtualJoystick::setAxis(int axis, int16_t value) {
    if (m_joystick)
        SDL_JoystickSetVirtualAxis(m_joystick, axis, value);
}

void VirtualJoystick::setButton(int button, bool down) {
    if (m_joystick)
        SDL_JoystickSetVirtualButton(m_joystick, button, down ? SDL_PRESSED : SDL_RELEASED);
}

void VirtualJoystick::detach() {
    if (!m_joystick)
        return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(m_joystick);
    SDL_JoystickClose(m_joystick);
    m_joystick = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
    }
    SDL_JoystickUpdate();
}

} // namespace joy
