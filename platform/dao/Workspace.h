// A workspace: a session logged on to the engine's workgroup file, in which databases are
// opened and created and transactions span every database it opened.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace dao {

namespace detail {
class Connection;
}

class Database;

class Workspace {
public:
    Workspace(std::string name, std::string userName);

    const std::string& Name() const { return m_name; }
    const std::string& UserName() const { return m_userName; }

    // Shared and read-write unless asked otherwise. A missing file fails with "Could not find
    // file", a missing folder with "is not a valid path", a file held exclusively elsewhere or
    // not writable with "cannot open the file", a file that is no database with "Unrecognized
    // database format".
    std::shared_ptr<Database> OpenDatabase(const std::string& path, bool exclusive = false,
                                           bool readOnly = false);
    // A new, empty database; refused when the file exists.
    std::shared_ptr<Database> CreateDatabase(const std::string& path);

    void BeginTrans();
    void CommitTrans();
    void Rollback();
    void Close();

private:
    std::shared_ptr<Database> adopt(std::shared_ptr<detail::Connection> connection);
    std::vector<std::shared_ptr<detail::Connection>> openConnections();

    std::string m_name;
    std::string m_userName;
    int m_depth = 0;
    std::vector<std::weak_ptr<detail::Connection>> m_connections;
};

} // namespace dao
