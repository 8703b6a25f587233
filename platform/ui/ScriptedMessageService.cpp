#include "platform/ui/ScriptedMessageService.h"

namespace ui {

Answer ScriptedMessageService::ask(const Question& question) {
    const std::lock_guard lock(m_mutex);
    m_questions.push_back(question);
    if (m_answers.empty()) {
        m_unscripted.push_back(question);
        return defaultAnswer(question);
    }
    const Answer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

void ScriptedMessageService::push(Answer answer) {
    const std::lock_guard lock(m_mutex);
    m_answers.push_back(answer);
}

std::vector<Question> ScriptedMessageService::questions() const {
    const std::lock_guard lock(m_mutex);
    return m_questions;
}

std::vector<Question> ScriptedMessageService::unscripted() const {
    const std::lock_guard lock(m_mutex);
    return m_unscripted;
}

std::size_t ScriptedMessageService::pending() const {
    const std::lock_guard lock(m_mutex);
    return m_answers.size();
}

std::optional<std::string>
ScriptedMessageService::chooseOpenFile(const OpenFileQuestion& question) {
    const std::lock_guard lock(m_mutex);
    m_fileQuestions.push_back(question);
    if (m_files.empty()) {
        m_unscriptedFiles.push_back(question);
        return std::nullopt;
    }
    auto choice = std::move(m_files.front());
    m_files.pop_front();
    return choice;
}

void ScriptedMessageService::pushFile(std::optional<std::string> choice) {
    const std::lock_guard lock(m_mutex);
    m_files.push_back(std::move(choice));
}

std::vector<OpenFileQuestion> ScriptedMessageService::fileQuestions() const {
    const std::lock_guard lock(m_mutex);
    return m_fileQuestions;
}

std::vector<OpenFileQuestion> ScriptedMessageService::unscriptedFiles() const {
    const std::lock_guard lock(m_mutex);
    return m_unscriptedFiles;
}

} // namespace ui
