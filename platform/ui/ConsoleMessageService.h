// The service used when no window system is installed: writes the box to standard error (or a
// given stream) and answers with the box's default button without waiting for anyone; an input
// box is written the same way and answered with its proposed text.
#pragma once

#include "platform/ui/MessageService.h"

#include <iosfwd>
#include <mutex>

namespace ui {

class ConsoleMessageService : public MessageService {
public:
    ConsoleMessageService();
    explicit ConsoleMessageService(std::ostream& out);
    Answer ask(const Question& question) override;
    std::optional<std::string> inputBox(const InputQuestion& question) override;

private:
    std::mutex m_mutex;
    std::ostream& m_out;
};

} // namespace ui
