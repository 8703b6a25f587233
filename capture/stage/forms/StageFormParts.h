// What the stage windows share: a look of the rules (text, colours, tag, enabled) put on a widget,
// and a caption whose runs of blanks break the line as the narrow buttons of the original layout
// did.
#pragma once

#include "capture/stage/ControlLook.h"

#include <QString>
#include <string>

class QWidget;

namespace capture::stageforms {

QString qtext(const std::string& text);
// "  Configure       Motors" shown as "Configure\nMotors".
QString buttonCaption(const std::string& caption);
// The look's colours on the widget (system colours leave the palette's own), its enabled state,
// and, with withText, its text.
void applyLook(QWidget& widget, const capture::stage::ControlLook& look, bool withText = true);

} // namespace capture::stageforms
