// A message service for tests: answers boxes from a queue of prepared answers and records every
// question. A box that finds the queue empty gets its default answer and is noted as unscripted,
// so a test can check that no unexpected box appeared.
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

private:
    mutable std::mutex m_mutex;
    std::deque<Answer> m_answers;
    std::vector<Question> m_questions;
    std::vector<Question> m_unscripted;
};

} // namespace ui
