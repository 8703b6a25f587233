// A message service for tests: answers boxes from a queue of prepared answers and open-file
// dialogs from a queue of prepared files, and records every question. A box that finds its queue
// empty gets its default answer, a dialog a cancel, and either is noted as unscripted, so a test
// can check that no unexpected box or dialog appeared.
#pragma once

#include "platform/ui/MessageService.h"

#include <deque>
#include <mutex>
#include <vector>

namespace ui {

class ScriptedMessageService : public MessageService {
public:
    Answer ask(const Question& question) override;

    // Queues the answer to the next box.
    void push(Answer answer);
    // Every question asked so far, in order.
    std::vector<Question> questions() const;
    // The questions that were answered by default because no answer was queued.
    std::vector<Question> unscripted() const;
    // Queued answers that no box has taken yet.
    std::size_t pending() const;

    std::optional<std::string> chooseOpenFile(const OpenFileQuestion& question) override;
    // Queues the choice of the next open-file dialog: a path, or none for a cancel.
    void pushFile(std::optional<std::string> choice);
    // Every open-file dialog shown so far, in order.
    std::vector<OpenFileQuestion> fileQuestions() const;
    // The dialogs that were cancelled because no choice was queued.
    std::vector<OpenFileQuestion> unscriptedFiles() const;

private:
    mutable std::mutex m_mutex;
    std::deque<Answer> m_answers;
    std::vector<Question> m_questions;
    std::vector<Question> m_unscripted;
    std::deque<std::optional<std::string>> m_files;
    std::vector<OpenFileQuestion> m_fileQuestions;
    std::vector<OpenFileQuestion> m_unscriptedFiles;
};

} // namespace ui
