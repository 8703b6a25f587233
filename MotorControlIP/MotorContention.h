// Joystick contention: which side may drive the stage axes, decided across processes by three
// named manual-reset events used as polled flags. The motor server's engine is the position side
// (it may take control from the joystick); every joystick velocity driver is the joystick side.
#pragma once

#include "platform/ipc/NamedEvent.h"

#include <memory>

namespace vmc {

class TMotorContention {
public:
    // Raises "Error creating event %s: ErrCode(%d): %s".
    TMotorContention(bool positionSide, bool mayTake);
    virtual ~TMotorContention() = default;

    bool MayDrive();
    bool PositionHasControl() const { return m_cm0Pos->isSignalled(); }
    // True only when this call yielded the axes.
    bool SetPositionControl(bool take);
    void SetJoystickEnable(bool on);
    bool YieldToJoystick(bool enable) { return SetPositionControl(!enable); }
    bool JoystickEnabled() const { return m_cm1->isSignalled(); }

private:
    static std::unique_ptr<ipc::NamedEvent> open(const char* name, bool initial);

    bool m_mayTake;
    bool m_positionSide;
    std::unique_ptr<ipc::NamedEvent> m_cm1;    // ZuvizOdoCM1: joystick velocity control enabled
    std::unique_ptr<ipc::NamedEvent> m_cm0Pos; // ZuvizOdoCM0Pos: the position side holds the axes
    std::unique_ptr<ipc::NamedEvent> m_cm0Neg; // ZuvizOdoCM0Neg: it has yielded them
};

class TPositionModeContention : public TMotorContention {
public:
    TPositionModeContention() : TMotorContention(true, true) {}
};

class TJoystickMotorContention : public TMotorContention {
public:
    TJoystickMotorContention() : TMotorContention(false, false) {}
};

} // namespace vmc
