#include "MotorControlIP/MotorContention.h"

#include "common/Exception.h"

#include <system_error>

namespace vmc {

std::unique_ptr<ipc::NamedEvent> TMotorContention::open(const char* name, bool initial) {
    try {
        return std::make_unique<ipc::NamedEvent>(name, initial);
    } catch (const std::system_error& e) {
        throw Exception(std::string("Error creating event ") + name + ": ErrCode(" +
                        std::to_string(e.code().value()) + "): " + e.code().message());
    }
}

TMotorContention::TMotorContention(bool positionSide, bool mayTake)
    : m_mayTake(mayTake), m_positionSide(positionSide), m_cm1(open("ZuvizOdoCM1", true)),
      m_cm0Pos(open("ZuvizOdoCM0Pos", false)), m_cm0Neg(open("ZuvizOdoCM0Neg", true)) {}

bool TMotorContention::MayDrive() {
    if (!m_positionSide)
        return m_cm1->isSignalled() && !m_cm0Pos->isSignalled();
    if (m_cm0Pos->isSignalled())
        return true;
    if (!m_mayTake)
        return false;
    SetPositionControl(true);
    return true;
}

bool TMotorContention::SetPositionControl(bool take) {
    const bool held = m_cm0Pos->isSignalled();
    if (take && !held) {
        m_cm0Neg->reset();
        m_cm0Pos->set();
        return false;
    }
    if (!take && held) {
        m_cm0Pos->reset();
        m_cm0Neg->set();
        return true;
    }
    return false;
}

void TMotorContention::SetJoystickEnable(bool on) {
    const bool enabled = m_cm1->isSignalled();
    if (enabled && !on)
        m_cm1->reset();
    else if (!enabled && on)
        m_cm1->set();
}

} // namespace vmc
