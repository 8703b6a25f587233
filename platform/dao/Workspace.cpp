#include "platform/dao/Workspace.h"

#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/dao/detail/Catalog.h"
#include "platform/dao/detail/Connection.h"
#include "platform/dao/detail/Paths.h"

#include <unistd.h>
#include <utility>

namespace dao {

Workspace::Workspace(std::string name, std::string userName)
    : m_name(std::move(name)), m_userName(std::move(userName)) {}

std::vector<std::shared_ptr<detail::Connection>> Workspace::openConnections() {
    std::vector<std::shared_ptr<detail::Connection>> open;
    std::vector<std::weak_ptr<detail::Connection>> alive;
    for (auto& weak : m_connections) {
        if (auto c = weak.lock(); c && c->isOpen()) {
            open.push_back(c);
            alive.push_back(weak);
        }
    }
    m_connections = std::move(alive);
    return open;
}

std::shared_ptr<Database> Workspace::adopt(std::shared_ptr<detail::Connection> connection) {
    // A database opened inside a transaction of the workspace takes part in it.
    for (int i = 0; i < m_depth; ++i)
        connection->beginTrans();
    m_connections.push_back(connection);
    return std::make_shared<Database>(std::move(connection));
}

std::shared_ptr<Database> Workspace::OpenDatabase(const std::string& path, bool exclusive,
                                                  bool readOnly) {
    const std::string file = detail::existingFile(path);
    if (!readOnly && access(file.c_str(), W_OK) != 0)
        throw Error(errCannotOpenFile, file);
    if (access(file.c_str(), R_OK) != 0)
        throw Error(errCannotOpenFile, file);
    detail::OpenMode mode;
    mode.exclusive = exclusive;
    mode.readOnly = readOnly;
    mode.busyTimeoutMs = DBEngine::instance().BusyTimeout();
    mode.applicationId = detail::databaseApplicationId;
    return adopt(detail::Connection::open(file, mode));
}

std::shared_ptr<Database> Workspace::CreateDatabase(const std::string& path) {
    const std::string file = detail::newFile(path);
    if (detail::fileExists(file))
        throw Error(errDatabaseExists);
    detail::OpenMode mode;
    mode.create = true;
    mode.busyTimeoutMs = DBEngine::instance().BusyTimeout();
    auto connection = detail::Connection::open(file, mode);
    connection->exec("PRAGMA application_id=" + std::to_string(detail::databaseApplicationId));
    detail::Catalog(*connection).ensure();
    return adopt(std::move(connection));
}

void Workspace::BeginTrans() {
    for (auto& c : openConnections())
        c->beginTrans();
    ++m_depth;
}

void Workspace::CommitTrans() {
    if (m_depth == 0)
        throw Error(errNotInTransaction);
    for (auto& c : openConnections()) {
        if (c->transactionDepth() > 0)
            c->commitTrans();
    }
    --m_depth;
}

void Workspace::Rollback() {
    if (m_depth == 0)
        throw Error(errNotInTransaction);
    for (auto& c : openConnections()) {
        if (c->transactionDepth() > 0)
            c->rollback();
    }
    --m_depth;
}

void Workspace::Close() {
    for (auto& c : openConnections())
        c->close();
    m_connections.clear();
    m_depth = 0;
}

} // namespace dao
