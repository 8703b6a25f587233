/*
 * Connects the window to the platform: the two box functions fill a ui::Question and let the
 * message service ask it, the error functions find a failure's details by its dynamic type, and
 * databaseObject wraps a database for late-bound calls.
 */
#include "analysis/main/OmniraMessages.h"

#include "platform/com/Error.h"
#include "platform/dao/Automation.h"
#include "platform/vb/Error.h"

namespace omnira {

void showMessage(const std::string& text, const std::string& caption, ui::Icon icon) {
    ui::Question question;
    question.text = text;
    question.caption = caption;
    question.icon = icon;
    ui::service()->ask(question);
}

bool askYesNo(const std::string& text, ui::Icon icon) {
    ui::Question question;
    question.text = text;
    question.buttons = ui::Buttons::YesNo;
    question.icon = icon;
    // An answer other than Yes counts as No.
    return ui::service()->ask(question) == ui::Answer::Yes;
}

std::string errorText(const std::exception& e) {
    if (const auto* error = dynamic_cast<const vb::Error*>(&e))
        return error->description();
    return e.what();
}

// A vb::Error is looked for before a com::Error; a plain standard exception, such as
// std::runtime_error, gives 0.
int32_t errorNumber(const std::exception& e) {
    if (const auto* error = dynamic_cast<const vb::Error*>(&e))
        return error->number();
    if (const auto* error = dynamic_cast<const com::Error*>(&e))
        return error->number();
    return 0;
}

std::string errorSource(const std::exception& e) {
    if (const auto* error = dynamic_cast<const com::Error*>(&e))
        return error->source();
    return {};
}

com::Variant databaseObject(const std::shared_ptr<dao::Database>& db) {
    const com::ComPtr<IDaoDatabase> object = dao::toAutomation(db);
    return com::Variant(static_cast<IDispatch*>(object.get()));
}

} // namespace omnira
