/*
 * Carries out the backup and the compaction requested by text values under one registry key, and
 * reports outcomes in message boxes. CarryOutRequests opens the key and builds a Requests object,
 * which fetches the run's databases once and tests each request against them. Both operations
 * write their result to a file beside its final place and rename it in only when complete, so an
 * error while writing leaves the existing file there untouched. A failed backup is dropped from
 * the registry, whereas a failed compaction stays pending.
 */
#include "launcher/PendingRequests.h"

#include "analysis/dialogs/BackupRequest.h"
#include "launcher/Launcher.h"
#include "launcher/RunDatabases.h"
#include "platform/com/Error.h"
#include "platform/dao/DBEngine.h"
#include "platform/registry/Registry.h"
#include "platform/ui/MessageBox.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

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

// Borrows the key and the context, which must both outlive it. Without a runDatabases function the
// list stays empty, and then ofThisRun turns down each request.
class Requests {
public:
    Requests(HKEY key, const LauncherContext& context) : m_key(key), m_context(context) {
        if (m_context.runDatabases)
            m_databases = m_context.runDatabases();
    }

    // An absent source ends the backup quietly, and a source of another run leaves both values in
    // place. Past those checks the request is used up, whether the copy succeeds or not.
    void backup() {
        progress(14);
        const std::string source = readRequest(m_key, analysis::BackupValue);
        const std::string destination = readRequest(m_key, analysis::BackupDestValue);
        if (source.empty())
            return;
        if (!ofThisRun(source, "backup"))
            return;
        std::string failure;
        if (destination.empty())
            failure = "The backup names no target file";
        else if (SameFile(source, destination))
            failure = "The backup target " + destination + " is the database itself";
        else
            failure = copy(source, destination);
        if (!failure.empty())
            MsgBox(BackupFailed + failure + "'");
        progress(15);
        // Each removal has its own statement, so a failure of the first does not skip the second,
        // as a short-circuiting && would. Success is announced only when the copy and both
        // removals worked.
        const bool backupRemoved = removeRequest(m_key, analysis::BackupValue);
        const bool destinationRemoved = removeRequest(m_key, analysis::BackupDestValue);
        if (failure.empty() && backupRemoved && destinationRemoved)
            MsgBox(BackedUp);
    }

    void compaction() {
        progress(16);
        const std::string database = readRequest(m_key, analysis::CompactValue);
        progress(17);
        if (database.empty() || !ofThisRun(database, "compaction"))
            return;
        // For Project.mdb the compacted copy is Project.mdb.cmp and the kept original
        // Project.mdb.bak: the suffix is added to the whole name, not put in place of .mdb.
        const fs::path path(database);
        const fs::path compacted(database + ".cmp");
        const fs::path kept(database + ".bak");
        std::error_code ignored;
        try {
            // A compacted copy left by an earlier run goes first: the engine writes no file over.
            if (fs::exists(compacted, ignored) && !fs::remove(compacted, ignored))
                throw std::runtime_error("The file " + compacted.string() +
                                         " of an earlier compaction could not be removed");
            dao::DBEngine::instance().CompactDatabase(database, compacted.string());
        } catch (const std::exception& error) {
            // Set before the report, since failed() prints the value: an error up to here shows
            // lastresp:18, one in the swap below lastresp:19.
            progress(18);
            fs::remove(compacted, ignored);
            failed(error);
            return;
        }
        progress(18);
        progress(19);
        // An older .bak goes only now that a compacted copy exists, so a failed compaction does
        // not cost the user the earlier one.
        fs::remove(kept, ignored);
        try {
            swap(path, compacted, kept);
        } catch (const std::exception& error) {
            failed(error);
            return; // the request stays for the next start
        }
        progress(20);
        MsgBox(Compacted);
        removeRequest(m_key, analysis::CompactValue);
    }

private:
    void progress(double value) const {
        if (m_context.progress)
            *m_context.progress = value;
    }
    void log(const std::string& entry) const {
        if (m_context.writeEventLog)
            m_context.writeEventLog(entry);
    }

    // Whether the request names a database of this run; one that does not is left for the run
    // that made it, and the event log says so.
    bool ofThisRun(const std::string& path, const char* what) const {
        if (std::any_of(m_databases.begin(), m_databases.end(),
                        [&](const std::string& d) { return SameFile(d, path); }))
            return true;
        log(m_context.programName + ": the " + what + " request for " + path +
            " names no project database of this run and was left as it is");
        return false;
    }

    // Copies through a file of its own beside the target, renamed into place when complete;
    // the failure's text, empty on success.
    std::string copy(const std::string& source, const std::string& destination) const {
        // The partial file lies in the target's folder, so the rename stays within one file system
        // and replaces an existing target in one step. For Copy.mdb and process 4711 it is
        // Copy.mdb.part4711; the number keeps two launchers from writing to the same partial file.
        const fs::path target(destination);
        fs::path partial = target;
        partial += ".part" + std::to_string(::getpid());
        std::error_code error;
        fs::copy_file(source, partial, fs::copy_options::overwrite_existing, error);
        if (!error)
            fs::rename(partial, target, error);
        if (error) {
            std::error_code ignored;
            fs::remove(partial, ignored);
            return error.message();
        }
        return {};
    }

    void rename(const fs::path& from, const fs::path& to) const {
        if (m_context.rename)
            m_context.rename(from, to);
        else
            fs::rename(from, to);
    }
    // The database becomes path + ".bak" and the compacted file takes its place; a failure puts
    // the database back where it was and removes the compacted file.
    void swap(const fs::path& path, const fs::path& compacted, const fs::path& kept) const {
        std::error_code ignored;
        try {
            // If this first rename fails the database has not moved, so only the compacted copy
            // has to go.
            rename(path, kept);
        } catch (...) {
            fs::remove(compacted, ignored);
            throw;
        }
        try {
            rename(compacted, path);
        } catch (...) {
            // Calls fs::rename itself, with an error code, so a failing undo throws nothing and
            // the caller sees the exception of the rename that failed first.
            fs::rename(kept, path, ignored);
            fs::remove(compacted, ignored);
            throw;
        }
    }

    // The compaction's two messages: its failure, then the error report.
    void failed(const std::exception& error) const {
        const std::string text = StandardErrorText(error);
        MsgBox(CompactionFailed + text + "'");
        std::string source = m_context.programName;
        if (const auto* comError = dynamic_cast<const com::Error*>(&error);
            comError && !comError->source().empty())
            source = comError->source();
        const std::string progressText = ProgressText(m_context.progress ? *m_context.progress : 0);
        log("MirlStartup vberr:" + text + " lastresp:" + progressText);
        MsgBox(text + "-" + source + " lastresp:" + progressText);
    }

    HKEY m_key;
    const LauncherContext& m_context;
    std::vector<std::string> m_databases;
};

} // namespace

void CarryOutRequests(const LauncherContext& context) {
    reg::Key requests;
    if (const LONG rc = requests.open(HKEY_LOCAL_MACHINE, analysis::RequestKey, KEY_ALL_ACCESS);
        rc != ERROR_SUCCESS) {
        MsgBox(reg::systemMessage(rc));
        return;
    }
    Requests carried(requests.get(), context);
    // The backup comes first so that its copy holds the database as it was before the compaction.
    carried.backup();
    carried.compaction();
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
