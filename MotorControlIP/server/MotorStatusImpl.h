// The two snapshot classes: MotorAxisStatus (one axis of a fast-status record) and
// MotorLimitStatus (the record's limit status word). Their values never change once the server
// filled them; one a client creates itself holds a record of zeros and axis 0.
#pragma once

#include "MotorControlIP/FastStatusStruct.h"
#include "MotorControlIP/server/MotorServerObject.h"

namespace vmc {

class TMotorAxisStatusImpl : public TMotorServerObject<IMotorAxisStatus, COCLASS_MotorAxisStatus> {
public:
    void Fill(const FastStatusStruct& record, int axis) {
        m_record = record;
        m_axis = axis >= 0 && axis < 8 ? axis : 0;
    }

    HRESULT get_CommandedPosition(LONG* pVal) override;
    HRESULT get_EncodedPosition(LONG* pVal) override;
    HRESULT get_Velocity(LONG* pVal) override;
    HRESULT get_IsMoving(VARIANT_BOOL* pVal) override { return bit(0, pVal); }
    HRESULT get_NegativeDirection(VARIANT_BOOL* pVal) override { return bit(1, pVal); }
    HRESULT get_IsAccelerating(VARIANT_BOOL* pVal) override { return bit(2, pVal); }
    HRESULT get_AtVelocity(VARIANT_BOOL* pVal) override { return bit(3, pVal); }
    HRESULT get_ModeAbsolute(VARIANT_BOOL* pVal) override { return bit(5, pVal); }
    HRESULT get_ModeContinuous(VARIANT_BOOL* pVal) override { return bit(6, pVal); }
    HRESULT get_IsShutdown(VARIANT_BOOL* pVal) override { return bit(12, pVal); }
    HRESULT get_IsFaulted(VARIANT_BOOL* pVal) override { return bit(13, pVal); }
    HRESULT get_PosDirHwLimit(VARIANT_BOOL* pVal) override { return bit(14, pVal); }
    HRESULT get_NegDirHwLimit(VARIANT_BOOL* pVal) override { return bit(15, pVal); }
    HRESULT get_InTargetZone(VARIANT_BOOL* pVal) override { return bit(23, pVal); }
    HRESULT get_IsStalled(VARIANT_BOOL* pVal) override { return bit(11, pVal); }

private:
    HRESULT bit(unsigned b, VARIANT_BOOL* pVal);
    FastStatusStruct m_record;
    int m_axis = 0;
};

class TMotorLimitStatusImpl
    : public TMotorServerObject<IMotorLimitStatus, COCLASS_MotorLimitStatus> {
public:
    void Fill(const FastStatusStruct& record) { m_record = record; }

    HRESULT get_PosLimit(LONG axis, VARIANT_BOOL* pVal) override { return bit(axis, 0, pVal); }
    HRESULT get_NegLimit(LONG axis, VARIANT_BOOL* pVal) override { return bit(axis, 1, pVal); }
    HRESULT get_HomeLimit(LONG axis, VARIANT_BOOL* pVal) override { return bit(axis, 2, pVal); }

private:
    HRESULT bit(LONG axis, unsigned which, VARIANT_BOOL* pVal);
    FastStatusStruct m_record;
};

} // namespace vmc
