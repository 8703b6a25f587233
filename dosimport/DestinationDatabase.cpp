#include "dosimport/DestinationDatabase.h"

#include "dosimport/ImportFile.h"
#include "platform/ui/MessageService.h"
#include "serialize/schema/TemplateDatabase.h"
#include "serialize/store/InProcServerLookup.h"

#include <stdexcept>
#include <unistd.h>

namespace dosimport {

namespace fs = std::filesystem;

namespace {

const char* const viewerServer = "VoviZadive.ViewCtl";

bool askOverwrite(const fs::path& path) {
    ui::Question question;
    question.caption = ProgramName;
    question.text = "File " + path.string() + " already exists. Overwrite ?";
    question.icon = ui::Icon::Exclamation;
    question.buttons = ui::Buttons::OkCancel;
    return ui::service()->ask(question) == ui::Answer::Ok;
}

} // namespace

std::optional<fs::path> ViewerFolder() {
    const auto file = lookupInProcServer(viewerServer);
    if (!file)
        return std::nullopt;
    return fs::path(*file).parent_path();
}

fs::path TemplateDatabase() {
    const auto folder = ViewerFolder();
    if (!folder)
        throw std::runtime_error(std::string("The template database cannot be found: the viewer "
                                             "library ") +
                                 viewerServer + " is not registered.");
    const fs::path above = folder->parent_path() / serialize::schema::TemplateDatabase::fileName;
    const fs::path beside = *folder / serialize::schema::TemplateDatabase::fileName;
    for (const fs::path& candidate : {above, beside})
        if (fs::is_regular_file(candidate))
            return candidate;
    throw std::runtime_error("The template database " + above.string() + " does not exist.");
}

bool CreateDatabaseFromTemplate(const fs::path& path, const fs::path& templateFile) {
    if (fs::exists(path) && !askOverwrite(path))
        return false;
    if (!fs::is_regular_file(templateFile))
        throw std::runtime_error("The template database " + templateFile.string() +
                                 " does not exist.");
    const fs::path partial =
        path.parent_path() / (".~" + path.filename().string() + "." + std::to_string(getpid()));
    try {
        fs::copy_file(templateFile, partial, fs::copy_options::overwrite_existing);
        // The copy takes the template's mode, read-only in an installed program folder; the new
        // database is the user's to write.
        fs::permissions(partial, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::add);
        fs::rename(partial, path);
    } catch (...) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw;
    }
    return true;
}

} // namespace dosimport
