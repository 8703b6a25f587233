// A message service for tests: answers boxes, file dialogs and input boxes from queues of prepared
// answers, and records every question and every change of the mouse pointer. A box that finds its
// queue empty gets its default answer, a file dialog or an input box a cancel, and each is noted
// as unscripted, so a test can check that no unexpected box or dialog appeared.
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

    std::optional<FileChoice> chooseFile(const FileQuestion& question) override;
    // Queues the choice of the next file dialog (open or save): a path, or none for a cancel; the
    // filter index stays the one the dialog was shown with.
    void pushFile(std::optional<std::string> path);
    // Queues the choice of the next file dialog with the filter entry the user picked.
    void pushFile(FileChoice choice);
    // Every file dialog shown so far, in order.
    std::vector<FileQuestion> fileQuestions() const;
    // The dialogs that were cancelled because no choice was queued.
    std::vector<FileQuestion> unscriptedFiles() const;

    std::optional<std::string> inputBox(const InputQuestion& question) override;
    // Queues the answer of the next input box: the text entered, or none for a cancel.
    void pushInput(std::optional<std::string> text);
    // Every input box shown so far, in order.
    std::vector<InputQuestion> inputQuestions() const;
    // The input boxes that were cancelled because no answer was queued.
    std::vector<InputQuestion> unscriptedInputs() const;

    void showMousePointer(MousePointer pointer) override;
    // Every pointer shown so far, in order.
    std::vector<MousePointer> pointers() const;

private:
    mutable std::mutex m_mutex;
    std::deque<Answer> m_answers;
    std::vector<Question> m_questions;
    std::vector<Question> m_unscripted;
    struct ScriptedFile {
        std::optional<std::string> path; // none: a cancel
        std::optional<int> filterIndex;  // none: the index the dialog was shown with
    };
    std::deque<ScriptedFile> m_files;
    std::vector<FileQuestion> m_fileQuestions;
    std::vector<FileQuestion> m_unscriptedFiles;
    std::deque<std::optional<std::string>> m_inputs;
    std::vector<InputQuestion> m_inputQuestions;
    std::vector<InputQuestion> m_unscriptedInputs;
    std::vector<MousePointer> m_pointers;
};

} // namespace ui
