// The arithmetic of a joystick velocity mapper: an axis position becomes a motor velocity in
// revolutions per second, linearly in the slow and fast modes and along an exponential in log
// mode. Its record is also the mailslot message by which another process changes a running
// mapper's settings; the set-up dialog uses a base alone as its working copy.
#pragma once

#include <cstdint>
#include <string>

namespace joystick {

class TVelModeMapperBase {
public:
    // 56 bytes, little-endian, natural alignment: the in-memory settings and the mailslot record.
    struct VelocityMapperData {
        double VMaxSlow = 2.73;
        double VMaxFast = 5.5;
        double VMaxLog = 5.5;
        double Lamda = 0.0003;
        int32_t AxisMax = 65536;
        int32_t AxisMin = 0;
        int32_t AxisCentre = 32768;
        uint8_t MapMode = 0;
        uint8_t padding1[3] = {};
        uint32_t TimeStamp = 0;
        uint8_t padding2[4] = {};
    };
    static_assert(sizeof(VelocityMapperData) == 56);

    TVelModeMapperBase() = default;
    virtual ~TVelModeMapperBase() = default;

    double Velocity(int32_t position) const;

    uint8_t MapMode() const { return m_data.MapMode; }
    void set_MapMode(uint8_t mode);
    void set_VMaxSlow(double v);
    void set_VMaxFast(double v);
    void set_VMaxLog(double v);
    void set_Lamda(double lambda);
    void UpdateLogScale();
    void GetPositionRange(int32_t& max, int32_t& min, int32_t& centre) const;

    const VelocityMapperData& Data() const { return m_data; }
    double LogScale() const { return m_logScale; }

    // Whether a record read from outside may be adopted: velocities above 0 and at most
    // maxVelocity, a curvature for which log mode is defined, a position range that is not empty
    // with its centre inside, and a mode of 0 to 2. On refusal `why` says what is wrong.
    static bool IsValidRecord(const VelocityMapperData& record, double maxVelocity,
                              std::string* why = nullptr);

protected:
    VelocityMapperData m_data;
    double m_logScale = 0;
};

} // namespace joystick
