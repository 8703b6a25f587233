#include "platform/ui/InputBox.h"

#include "platform/ui/MessageService.h"

std::string InputBox(const std::string& prompt, const std::string& title,
                     const std::string& defaultText) {
    return ui::service()->inputBox({prompt, title, defaultText}).value_or(std::string());
}
