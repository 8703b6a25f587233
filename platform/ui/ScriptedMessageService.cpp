/*
 * Answers message, file and input questions from queues filled beforehand, without showing
 * anything. Each kind has its own queue, a list of the questions asked and a list of those that
 * found the queue empty; take serves all three. Pointer changes are only recorded. The public
 * methods here lock one shared mutex, and the readers of the lists return copies, so a caller can
 * go through them while more questions arrive.
 */
#include "platform/ui/ScriptedMessageService.h"

namespace ui {

namespace {

// Records a question and takes the next queued answer; none (and the question noted as
// unscripted) when the queue is empty.
template <typename Q, typename A>
std::optional<A> take(const Q& question, std::deque<A>& answers, std::vector<Q>& asked,
                      std::vector<Q>& unscripted) {
    // Recorded before the queue is looked at, so asked holds every question and unscripted the
    // subset without an answer. Callers hold the mutex.
    asked.push_back(question);
    if (answers.empty()) {
        unscripted.push_back(question);
        return std::nullopt;
    }
    A answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

} // namespace

Answer ScriptedMessageService::ask(const Question& question) {
    const std::lock_guard lock(m_mutex);
    // With nothing queued the question's default answer is given, and the question is still noted
    // in m_unscripted.
    return take(question, m_answers, m_questions, m_unscripted).value_or(defaultAnswer(question));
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
    // Counts message answers only; files and inputs still queued are not included.
    return m_answers.size();
}

std::optional<FileChoice> ScriptedMessageService::chooseFile(const FileQuestion& question) {
    const std::lock_guard lock(m_mutex);
    auto taken = take(question, m_files, m_fileQuestions, m_unscriptedFiles);
    // Both cases look like a cancelled dialog to the caller, but only the first, an empty queue,
    // was noted as unscripted. A queued entry without a path is a scripted cancel.
    if (!taken || !taken->path)
        return std::nullopt;
    ScriptedFile& scripted = *taken;
    // An entry pushed as a bare path has no filter index, so the one in the question is used.
    return FileChoice{std::move(*scripted.path),
                      scripted.filterIndex.value_or(question.filterIndex)};
}

void ScriptedMessageService::pushFile(std::optional<std::string> path) {
    const std::lock_guard lock(m_mutex);
    m_files.push_back({std::move(path), std::nullopt});
}

void ScriptedMessageService::pushFile(FileChoice choice) {
    const std::lock_guard lock(m_mutex);
    m_files.push_back({std::move(choice.path), choice.filterIndex});
}

std::vector<FileQuestion> ScriptedMessageService::fileQuestions() const {
    const std::lock_guard lock(m_mutex);
    return m_fileQuestions;
}

std::vector<FileQuestion> ScriptedMessageService::unscriptedFiles() const {
    const std::lock_guard lock(m_mutex);
    return m_unscriptedFiles;
}

std::optional<std::string> ScriptedMessageService::inputBox(const InputQuestion& question) {
    const std::lock_guard lock(m_mutex);
    // The queue's elements are themselves optional, so take returns an optional of an optional.
    // value_or flattens it: an empty queue and a queued nullopt both give nullopt.
    return take(question, m_inputs, m_inputQuestions, m_unscriptedInputs).value_or(std::nullopt);
}

void ScriptedMessageService::pushInput(std::optional<std::string> text) {
    const std::lock_guard lock(m_mutex);
    m_inputs.push_back(std::move(text));
}

std::vector<InputQuestion> ScriptedMessageService::inputQuestions() const {
    const std::lock_guard lock(m_mutex);
    return m_inputQuestions;
}

std::vector<InputQuestion> ScriptedMessageService::unscriptedInputs() const {
    const std::lock_guard lock(m_mutex);
    return m_unscriptedInputs;
}

void ScriptedMessageService::showMousePointer(MousePointer pointer) {
    const std::lock_guard lock(m_mutex);
    m_pointers.push_back(pointer);
}

std::vector<MousePointer> ScriptedMessageService::pointers() const {
    const std::lock_guard lock(m_mutex);
    return m_pointers;
}

} // namespace ui
