#include "capture/stage/forms/StageFormParts.h"

#include "platform/forms/OleColor.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QWidget>

namespace capture::stageforms {

namespace {

bool isSystemColor(uint32_t color) {
    return (color & 0x80000000u) != 0;
}

QString cssColor(uint32_t color) {
    if (color == capture::stage::ColorInactiveTitleBar)
        return "#bfcddb"; // the classic inactive caption
    return forms::colorFromOle(color).name();
}

} // namespace

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

QString buttonCaption(const std::string& caption) {
    return qtext(caption).trimmed().replace(QRegularExpression(" {3,}"), "\n");
}

void applyLook(QWidget& widget, const capture::stage::ControlLook& look, bool withText) {
    QString style;
    if (!isSystemColor(look.backColor) || look.backColor == capture::stage::ColorInactiveTitleBar)
        style += "background-color: " + cssColor(look.backColor) + ";";
    if (!isSystemColor(look.foreColor))
        style += "color: " + cssColor(look.foreColor) + ";";
    if (widget.styleSheet() != style)
        widget.setStyleSheet(style);
    widget.setEnabled(look.enabled);
    if (!withText)
        return;
    if (auto* button = qobject_cast<QAbstractButton*>(&widget))
        button->setText(buttonCaption(look.text));
    else if (auto* label = qobject_cast<QLabel*>(&widget))
        label->setText(qtext(look.text));
    else if (auto* box = qobject_cast<QLineEdit*>(&widget); box && box->text() != qtext(look.text))
        box->setText(qtext(look.text));
}

} // namespace capture::stageforms
