/*
 * Checks the two translations from Qt keyboard values to ui codes: single keys through a table of
 * pairs, and modifier flags as combined mask bits.
 */
#include "platform/uiqt/QtKeys.h"

#include "platform/ui/KeyCodes.h"

#include <gtest/gtest.h>

namespace {

TEST(QtKeys, KeysBecomeTheWindowsKeyCodes) {
    struct Case {
        int qtKey;
        int16_t code;
    };
    // Letters and digits keep their ASCII codes, F1 to F10 run from 112 to 121, Return and Enter
    // share 13, and Qt::Key_unknown gives 0.
    const Case cases[] = {
        {Qt::Key_A, 65},      {Qt::Key_Z, 90},     {Qt::Key_0, 48},      {Qt::Key_9, 57},
        {Qt::Key_F1, 112},    {Qt::Key_F10, 121},  {Qt::Key_Shift, 16},  {Qt::Key_Escape, 27},
        {Qt::Key_Left, 37},   {Qt::Key_Up, 38},    {Qt::Key_Right, 39},  {Qt::Key_Down, 40},
        {Qt::Key_Return, 13}, {Qt::Key_Enter, 13}, {Qt::Key_Delete, 46}, {Qt::Key_unknown, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qtKey);
        EXPECT_EQ(ui::keyCodeFromQt(c.qtKey), c.code);
    }
}

TEST(QtKeys, ModifiersAddUpToTheShiftState) {
    EXPECT_EQ(ui::shiftFromQt(Qt::NoModifier), 0);
    EXPECT_EQ(ui::shiftFromQt(Qt::ShiftModifier), ui::ShiftMask);
    EXPECT_EQ(ui::shiftFromQt(Qt::ControlModifier | Qt::AltModifier), ui::CtrlMask | ui::AltMask);
    EXPECT_EQ(ui::shiftFromQt(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier), 7);
}

} // namespace
