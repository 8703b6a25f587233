#include "joystick/VelModeMapper.h"

#include "MotorControlIP/CFormat.h"
#include "platform/registry/TRegistry.h"
#include "platform/thread/Clock.h"
#include "platform/trace/Trace.h"

#include <cstring>

namespace joystick {

namespace {

std::string mailslotName(int index) {
    return "Norvane\\JyVelMapper" + std::to_string(index);
}

// The shortest general form with up to 15 significant digits, always with ".".
std::string decimal(double v) {
    return vmc::cformat("%.15g", v);
}

double toDouble(const std::string& text, const std::string& name) {
    double v = 0;
    char tail = 0;
    if (vmc::cscanf(text.c_str(), "%lf%c", &v, &tail) != 1)
        throw Exception("'" + text + "' in " + name + " is not a valid floating point value");
    return v;
}

} // namespace

double MaxMapperVelocity() {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (registry.OpenKeyReadOnly(JoystickKey) && registry.ValueExists("MaxMapperVelocity")) {
        double v = 0;
        if (vmc::cscanf(registry.ReadString("MaxMapperVelocity").c_str(), "%lf", &v) == 1 && v > 0)
            return v;
    }
    return 10.0;
}

TVelModeMapper::TVelModeMapper(int index) : m_index(index) {
    m_reader = std::make_unique<TMailslotReader<VelocityMapperData>>(mailslotName(index));
    m_broadcaster = std::make_unique<TMailslotBroadcaster<VelocityMapperData>>(mailslotName(index));
    SetMapMode(0);
}

TVelModeMapper::~TVelModeMapper() {
    if (SaveOnDestroy) {
        try {
            SaveToRegistry();
        } catch (const std::exception& e) {
            OutputDebugString(std::string("TVelModeMapper: ") + e.what() + "\n");
        }
    }
}

void TVelModeMapper::SetMapMode(uint8_t mode) {
    const uint8_t previous = m_data.MapMode;
    set_MapMode(mode);
    Broadcast();
    if (m_data.MapMode != previous)
        changed();
}

void TVelModeMapper::SetVMaxSlow(double v) {
    set_VMaxSlow(v);
    Broadcast();
    changed();
}

void TVelModeMapper::SetVMaxFast(double v) {
    set_VMaxFast(v);
    Broadcast();
    changed();
}

void TVelModeMapper::SetVMaxLog(double v) {
    set_VMaxLog(v);
    Broadcast();
    changed();
}

void TVelModeMapper::SetLamda(double lambda) {
    set_Lamda(lambda);
    Broadcast();
    changed();
}

void TVelModeMapper::CopySettings(const TVelModeMapperBase& base) {
    SetVMaxSlow(base.Data().VMaxSlow);
    SetVMaxFast(base.Data().VMaxFast);
    SetVMaxLog(base.Data().VMaxLog);
    SetLamda(base.Data().Lamda);
}

double TVelModeMapper::MapVelocity(int32_t position, bool reversed) {
    PollMailslot();
    const double v = Velocity(position);
    return reversed ? -v : v;
}

void TVelModeMapper::Broadcast() {
    m_data.TimeStamp = m_lastSent = thread::tickCount();
    (void)m_broadcaster->Send(m_data);
}

void TVelModeMapper::PollMailslot() {
    VelocityMapperData last;
    bool any = false;
    for (;;) {
        VelocityMapperData record;
        int error = 0;
        if (m_reader->Read(record, error) != 1)
            break;
        last = record;
        any = true;
    }
    if (!any || last.TimeStamp == m_lastSent || std::memcmp(&last, &m_data, sizeof last) == 0)
        return;
    std::string why;
    if (!IsValidRecord(last, MaxMapperVelocity(), &why)) {
        OutputDebugString("TVelModeMapper: a record was refused: " + why + "\n");
        return;
    }
    std::memcpy(&m_data, &last, sizeof last);
    UpdateLogScale();
    changed();
}

void TVelModeMapper::LoadFromRegistry() {
    VelocityMapperData copy = m_data;
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (registry.OpenKey(JoystickKey, true)) {
        const std::string n = std::to_string(m_index);
        const struct {
            const char* name;
            double* value;
        } fields[] = {{"MaxMotorVelSlowMode", &copy.VMaxSlow},
                      {"MaxMotorVelFastMode", &copy.VMaxFast},
                      {"MaxMotorVelLogMode", &copy.VMaxLog},
                      {"Lamda", &copy.Lamda}};
        for (const auto& f : fields) {
            const std::string name = f.name + n;
            if (!registry.ValueExists(name))
                registry.WriteString(name, vmc::cformat("%g", *f.value));
            *f.value = toDouble(registry.ReadString(name), name);
        }
        const std::string modeName = "MapMode" + n;
        if (!registry.ValueExists(modeName))
            registry.WriteInteger(modeName, copy.MapMode);
        const int32_t mode = registry.ReadInteger(modeName);
        if (mode < 0 || mode > 2)
            throw Exception("Invalid JoyMapMode value in registry");
        copy.MapMode = uint8_t(mode);
    }
    const bool modeChanged = copy.MapMode != m_data.MapMode;
    m_data.VMaxSlow = copy.VMaxSlow;
    m_data.VMaxFast = copy.VMaxFast;
    m_data.VMaxLog = copy.VMaxLog;
    m_data.Lamda = copy.Lamda;
    m_data.MapMode = copy.MapMode;
    const auto saved = OnChange;
    OnChange = nullptr; // SetMapMode must not report; the change is reported once below
    SetMapMode(m_data.MapMode);
    OnChange = saved;
    if (modeChanged)
        changed();
}

void TVelModeMapper::SaveToRegistry() {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(JoystickKey, true))
        return;
    const std::string n = std::to_string(m_index);
    registry.WriteString("MaxMotorVelSlowMode" + n, decimal(m_data.VMaxSlow));
    registry.WriteString("MaxMotorVelFastMode" + n, decimal(m_data.VMaxFast));
    registry.WriteString("MaxMotorVelLogMode" + n, decimal(m_data.VMaxLog));
    registry.WriteString("Lamda" + n, decimal(m_data.Lamda));
    registry.WriteInteger("MapMode" + n, m_data.MapMode);
}

std::array<int, 4>& DirectionMap() {
    static std::array<int, 4> map{0, 1, 1, 1};
    return map;
}

void LoadDirectionMap() {
    try {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!registry.OpenKey(JoystickKey, true))
            return;
        auto& map = DirectionMap();
        if (!registry.ValueExists("DirectionMap"))
            registry.WriteString("DirectionMap",
                                 vmc::cformat("%d,%d,%d,%d", map[0], map[1], map[2], map[3]));
        std::string s = registry.ReadString("DirectionMap");
        for (int i = 0; i < 4; ++i) {
            const auto p0 = s.find('0');
            const auto p1 = s.find('1');
            if (p0 == std::string::npos && p1 == std::string::npos)
                break;
            const auto zero = p0 == std::string::npos ? s.size() + 1 : p0;
            const auto one = p1 == std::string::npos ? s.size() + 1 : p1;
            if (zero < one) {
                map[std::size_t(i)] = 0;
                s = s.substr(zero + 1);
            } else {
                map[std::size_t(i)] = 1;
                s = s.substr(one + 1);
            }
        }
    } catch (const std::exception&) {
        // the table keeps what it had
    }
}

} // namespace joystick
