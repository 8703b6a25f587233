#include "platform/ui/MessageBox.h"

#include <stdexcept>

namespace ui {

namespace {

Buttons buttonsFromStyle(unsigned type) {
    switch (type & MB_TYPEMASK) {
    case MB_OK:
        return Buttons::Ok;
    case MB_OKCANCEL:
        return Buttons::OkCancel;
    case MB_ABORTRETRYIGNORE:
        return Buttons::AbortRetryIgnore;
    case MB_YESNOCANCEL:
        return Buttons::YesNoCancel;
    case MB_YESNO:
        return Buttons::YesNo;
    case MB_RETRYCANCEL:
        return Buttons::RetryCancel;
    default:
        throw std::invalid_argument("MessageBox: unknown button code " +
                                    std::to_string(type & MB_TYPEMASK));
    }
}

Icon iconFromStyle(unsigned type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
        return Icon::Stop;
    case MB_ICONQUESTION:
        return Icon::Question;
    case MB_ICONEXCLAMATION:
        return Icon::Exclamation;
    case MB_ICONASTERISK:
        return Icon::Information;
    default:
        return Icon::None;
    }
}

DefaultButton defaultButtonFromStyle(unsigned type) {
    switch (type & MB_DEFMASK) {
    case MB_DEFBUTTON2:
        return DefaultButton::Second;
    case MB_DEFBUTTON3:
        return DefaultButton::Third;
    default:
        return DefaultButton::First;
    }
}

Modality modalityFromStyle(unsigned type) {
    switch (type & MB_MODEMASK) {
    case MB_SYSTEMMODAL:
        return Modality::System;
    case MB_TASKMODAL:
        return Modality::Task;
    default:
        return Modality::Application;
    }
}

} // namespace

Question questionFromStyle(const std::string& text, const std::string& caption, unsigned type) {
    Question question;
    question.caption = caption;
    question.text = text;
    question.buttons = buttonsFromStyle(type);
    question.icon = iconFromStyle(type);
    question.defaultButton = defaultButtonFromStyle(type);
    question.modality = modalityFromStyle(type);
    return question;
}

} // namespace ui

int MessageBox(const std::string& text, const std::string& caption, unsigned type) {
    if ((type & MB_TYPEMASK) > MB_RETRYCANCEL)
        return 0;
    return static_cast<int>(ui::service()->ask(ui::questionFromStyle(text, caption, type)));
}

void MsgBox(const std::string& text) {
    MessageBox(text, "", MB_OK);
}
