// InputBox(prompt, title, default) of the Visual Basic rules, shown through the process's message
// service (MessageService::inputBox): the text entered, or the empty text when the user cancels
// (a caller cannot tell a cancel from an empty answer, as in Visual Basic). An empty title shows
// the application's name.
#pragma once

#include <string>

std::string InputBox(const std::string& prompt, const std::string& title = {},
                     const std::string& defaultText = {});
