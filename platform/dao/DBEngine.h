// The database engine, one per process: its workgroup file (SystemDB), the workspaces logged on
// to it, the default workspace, compaction, and the busy timeout with which every connection
// waits for another process's write to finish.
#pragma once

#include <memory>
#include <string>

namespace dao {

class Database;
class Workspace;

class DBEngine {
public:
    static DBEngine& instance();

    const std::string& SystemDB() const { return m_systemDB; }
    void SetSystemDB(const std::string& path) { m_systemDB = path; }

    // Logs on to the workgroup file with the account; without a workgroup file only the
    // engine's built-in account "admin" with the empty password is known.
    std::shared_ptr<Workspace> CreateWorkspace(const std::string& name, const std::string& user,
                                               const std::string& password);
    // Workspaces(0), logged on as "admin".
    std::shared_ptr<Workspace> DefaultWorkspace();
    std::shared_ptr<Database> OpenDatabase(const std::string& path, bool exclusive = false,
                                           bool readOnly = false);
    std::shared_ptr<Database> CreateDatabase(const std::string& path);

    // Copies the database, compacted, into a new file. The source must be closed everywhere
    // ("cannot open the file" otherwise); the destination must not exist ("Database already
    // exists."). AutoNumber counters are kept, so no key is ever given twice.
    void CompactDatabase(const std::string& source, const std::string& destination);

    int BusyTimeout() const { return m_busyTimeoutMs; }
    void SetBusyTimeout(int milliseconds) { m_busyTimeoutMs = milliseconds; }

private:
    DBEngine() = default;

    std::string m_systemDB;
    int m_busyTimeoutMs = 10000;
    std::shared_ptr<Workspace> m_default;
};

} // namespace dao
