// TVelModeMapper: a velocity mapper of the running joystick program. Its settings live in the
// registry and travel as 56-byte records through the mailslot "Norvane\JyVelMapper<index>", by
// which another process may change them; each setting it takes is broadcast there. A record from
// outside is adopted only when every field is sound.
#pragma once

#include "MotorControlIP/CompumotorRegistry.h"
#include "common/VtComm.h"
#include "joystick/VelModeMapperBase.h"

#include <array>
#include <functional>
#include <memory>

namespace joystick {

using vmc::JoystickKey;
// The largest velocity a record from outside may carry (the registry value
// "MaxMapperVelocity", rev/s).
double MaxMapperVelocity();

class TVelModeMapper : public TVelModeMapperBase {
public:
    explicit TVelModeMapper(int index);
    ~TVelModeMapper() override;
    TVelModeMapper(const TVelModeMapper&) = delete;
    TVelModeMapper& operator=(const TVelModeMapper&) = delete;

    void SetMapMode(uint8_t mode);
    void SetVMaxSlow(double v);
    void SetVMaxFast(double v);
    void SetVMaxLog(double v);
    void SetLamda(double lambda);
    void CopySettings(const TVelModeMapperBase& base);
    double MapVelocity(int32_t position, bool reversed);
    void Broadcast();
    void PollMailslot();
    void LoadFromRegistry();
    void SaveToRegistry();

    int Index() const { return m_index; }
    uint32_t LastSent() const { return m_lastSent; }
    bool SaveOnDestroy = true;
    std::function<void(TVelModeMapper&)> OnChange;

private:
    void changed() {
        if (OnChange)
            OnChange(*this);
    }

    uint32_t m_lastSent = 0;
    int m_index;
    std::unique_ptr<TMailslotReader<VelocityMapperData>> m_reader;
    std::unique_ptr<TMailslotBroadcaster<VelocityMapperData>> m_broadcaster;
};

// The direction table: one flag per joystick axis; a set flag reverses its velocity.
std::array<int, 4>& DirectionMap();
void LoadDirectionMap();

} // namespace joystick
