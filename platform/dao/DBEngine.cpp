#include "platform/dao/DBEngine.h"

#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/dao/Workgroup.h"
#include "platform/dao/Workspace.h"
#include "platform/dao/detail/Connection.h"
#include "platform/dao/detail/Paths.h"
#include "platform/dao/detail/Statement.h"
#include "platform/dao/detail/Text.h"

#include <filesystem>
#include <unistd.h>

namespace dao {

namespace {

const char* const builtInAccount = "admin";

} // namespace

DBEngine& DBEngine::instance() {
    static DBEngine engine;
    return engine;
}

std::shared_ptr<Workspace> DBEngine::CreateWorkspace(const std::string& name,
                                                     const std::string& user,
                                                     const std::string& password) {
    if (m_systemDB.empty()) {
        if (!detail::equalsNoCase(user, builtInAccount) || !password.empty())
            throw Error(errInvalidLogon);
    } else {
        Workgroup::LogOn(m_systemDB, user, password, m_busyTimeoutMs);
    }
    return std::make_shared<Workspace>(name, user);
}

std::shared_ptr<Workspace> DBEngine::DefaultWorkspace() {
    if (!m_default)
        m_default = std::make_shared<Workspace>("#Default Workspace#", builtInAccount);
    return m_default;
}

std::shared_ptr<Database> DBEngine::OpenDatabase(const std::string& path, bool exclusive,
                                                 bool readOnly) {
    return DefaultWorkspace()->OpenDatabase(path, exclusive, readOnly);
}

std::shared_ptr<Database> DBEngine::CreateDatabase(const std::string& path) {
    return DefaultWorkspace()->CreateDatabase(path);
}

void DBEngine::CompactDatabase(const std::string& source, const std::string& destination) {
    const std::string from = detail::existingFile(source);
    const std::string to = detail::newFile(destination);
    if (detail::fileExists(to))
        throw Error(errDatabaseExists);
    // The source is held alone while it is copied; one this process may not write (a template of
    // a read-only installation) is read as it stands, the copy being one consistent read.
    const std::string folder = std::filesystem::path(from).parent_path().string();
    const bool mayWrite = ::access(from.c_str(), W_OK) == 0 && ::access(folder.c_str(), W_OK) == 0;
    detail::OpenMode exclusive;
    exclusive.exclusive = mayWrite;
    exclusive.readOnly = !mayWrite;
    exclusive.busyTimeoutMs = m_busyTimeoutMs;
    exclusive.applicationId = detail::databaseApplicationId;
    auto connection = detail::Connection::open(from, exclusive);
    {
        detail::Statement s(*connection, "VACUUM INTO ?1");
        s.bindText(1, to);
        s.step();
    }
    connection->close();
    // The copy is opened once so that it is in the engine's journal mode.
    detail::OpenMode normal;
    normal.busyTimeoutMs = m_busyTimeoutMs;
    detail::Connection::open(to, normal)->close();
}

} // namespace dao
