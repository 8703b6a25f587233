#include "platform/ui/ConsoleMessageService.h"

#include <iostream>

namespace ui {

ConsoleMessageService::ConsoleMessageService() : m_out(std::cerr) {}

ConsoleMessageService::ConsoleMessageService(std::ostream& out) : m_out(out) {}

Answer ConsoleMessageService::ask(const Question& question) {
    const Answer answer = defaultAnswer(question);
    const std::lock_guard lock(m_mutex);
    m_out << "[" << question.caption << "] " << question.text << "\n"
          << "  -> " << answerText(answer) << std::endl;
    return answer;
}

std::optional<std::string> ConsoleMessageService::inputBox(const InputQuestion& question) {
    const std::lock_guard lock(m_mutex);
    m_out << "[" << question.title << "] " << question.prompt << "\n"
          << "  -> " << question.defaultText << std::endl;
    return question.defaultText;
}

} // namespace ui
