// The main window's message boxes, the texts of failures as the run time gives them, and the
// automation object of a database for the hosted controls.
#pragma once

#include "platform/com/Variant.h"
#include "platform/ui/MessageService.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace dao {
class Database;
} // namespace dao

namespace omnira {

// A box with an OK button.
void showMessage(const std::string& text, const std::string& caption = {},
                 ui::Icon icon = ui::Icon::None);
// A Yes and No question; true for Yes.
bool askYesNo(const std::string& text, ui::Icon icon = ui::Icon::Question);

// The description of a failure (Err.Description), its number (Err.Number, 0 for one that is no
// automation error) and its source (Err.Source, empty when it has none).
std::string errorText(const std::exception& e);
int32_t errorNumber(const std::exception& e);
std::string errorSource(const std::exception& e);

// The database's automation object (IDaoDatabase) in a Variant, as the controls take it.
com::Variant databaseObject(const std::shared_ptr<dao::Database>& db);

} // namespace omnira
