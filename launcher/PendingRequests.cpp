#include "launcher/PendingRequests.h"

#include "analysis/dialogs/BackupRequest.h"
#include "platform/dao/DBEngine.h"
#include "platform/registry/Registry.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Error.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace launcher {

namespace fs = std::filesystem;

namespace {

// A text value of the key; the empty text when it is missing or unreadable.
std::string readRequest(HKEY requests, const char* name) {
    std::string value;
    if (reg::getString(requests, name, &value) != ERROR_SUCCESS)
        return {};
    return value;
}

bool removeRequest(HKEY requests, const char* name) {
    return RegDeleteValue(requests, name) == ERROR_SUCCESS;
}

// A failure of the compaction: its text and the source that raised it.
struct Failure {
    std::string text;
    std::string source;
};

void renameOrThrow(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (error)
        throw std::runtime_error(error.message());
}

// Compacts the database into path + ".cmp", then keeps the former file as path + ".bak" and puts
// the compacted one in its place. A failed swap puts the former file back.
void compactInPlace(const std::string& database) {
    const fs::path path(database);
    const fs::path compacted(database + ".cmp");
    const fs::path kept(database + ".bak");
    std::error_code ignored;
    fs::remove(compacted, ignored); // a leftover of an earlier run that could not swap the files
    dao::DBEngine::instance().CompactDatabase(database, compacted.string());
    fs::remove(kept, ignored);
    renameOrThrow(path, kept);
    try {
        renameOrThrow(compacted, path);
    } catch (...) {
        fs::rename(kept, path, ignored);
        throw;
    }
}

void reportFailure(const Failure& failure, const LauncherContext& context) {
    MsgBox("The database was unable to be compacted.  The error was '" + failure.text + "'");
    if (context.writeEventLog)
        context.writeEventLog(context.programName + ": the database was unable to be compacted: " +
                              failure.text + " (" + failure.source + ")");
    MsgBox(failure.source);
}

void CarryOutBackup(HKEY requests) {
    const std::string source = readRequest(requests, analysis::BackupValue);
    if (source.empty())
        return;
    const std::string destination = readRequest(requests, analysis::BackupDestValue);
    std::error_code error;
    fs::copy_file(source, destination, fs::copy_options::overwrite_existing, error);
    if (error)
        MsgBox("An error occured trying to back up the database.  The error was '" +
               error.message() + "'");
    const bool backupRemoved = removeRequest(requests, analysis::BackupValue);
    const bool destinationRemoved = removeRequest(requests, analysis::BackupDestValue);
    if (!error && backupRemoved && destinationRemoved)
        MsgBox("The database was successfully Backed up.");
}

void CarryOutCompaction(HKEY requests, const LauncherContext& context) {
    const std::string database = readRequest(requests, analysis::CompactValue);
    if (database.empty())
        return;
    try {
        compactInPlace(database);
    } catch (const vb::Error& error) {
        reportFailure(
            {error.description(), error.source().empty() ? context.programName : error.source()},
            context);
        return;
    } catch (const std::exception& error) {
        reportFailure({error.what(), context.programName}, context);
        return;
    }
    MsgBox("The database was successfully compacted.  A copy of the database has been left in the "
           "same folder with an extension of .bak.");
    removeRequest(requests, analysis::CompactValue);
}

} // namespace

void CarryOutRequests(const LauncherContext& context) {
    reg::Key requests;
    if (const LONG rc = requests.open(HKEY_LOCAL_MACHINE, analysis::RequestKey, KEY_ALL_ACCESS);
        rc != ERROR_SUCCESS) {
        MsgBox("The registry key \"" + std::string(analysis::RequestKey) +
               "\" could not be opened (registry error " + std::to_string(rc) + ")");
        return;
    }
    CarryOutBackup(requests.get());
    CarryOutCompaction(requests.get(), context);
}

int AfterProgram(const std::optional<std::string>& startFailure, const LauncherContext& context) {
    if (startFailure) {
        MsgBox(*startFailure);
        return 1;
    }
    CarryOutRequests(context);
    return 0;
}

} // namespace launcher
