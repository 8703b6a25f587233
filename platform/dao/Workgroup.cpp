#include "platform/dao/Workgroup.h"

#include "platform/dao/Error.h"
#include "platform/dao/detail/Connection.h"
#include "platform/dao/detail/Paths.h"
#include "platform/dao/detail/Sha256.h"
#include "platform/dao/detail/Statement.h"

#include <mutex>
#include <random>
#include <set>
#include <span>
#include <vector>

namespace dao {

namespace {

constexpr uint32_t HashIterations = 4096;
constexpr std::size_t hashLength = 32;
constexpr int workgroupApplicationId = 0x44414F57; // "DAOW"

std::span<const uint8_t> bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::vector<uint8_t> newSalt() {
    std::random_device device;
    std::vector<uint8_t> salt(16);
    for (auto& b : salt)
        b = static_cast<uint8_t>(device());
    return salt;
}

bool sameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    if (a.size() != b.size())
        return false;
    uint8_t difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= a[i] ^ b[i];
    return difference == 0;
}

void writeAccount(detail::Connection& connection, const std::string& account,
                  const std::string& password) {
    if (account.empty())
        throw Error(errInvalidArgument);
    const auto salt = newSalt();
    const auto hash = detail::pbkdf2Sha256(bytes(password), salt, HashIterations, hashLength);
    detail::Statement s(connection, "INSERT OR REPLACE INTO dao_accounts (name, salt, iterations, "
                                    "hash) VALUES (?1, ?2, ?3, ?4)");
    s.bindText(1, account);
    s.bindBlob(2, salt);
    s.bindInt(3, HashIterations);
    s.bindBlob(4, hash);
    s.step();
}

// Logons this process has verified, each as a digest of the account's record and the password
// given (never the password): the same password against the same record is accepted again
// without stretching its hash. A wrong password is not kept, so each try costs the whole
// stretching.
class VerifiedLogons {
public:
    static detail::Digest of(std::span<const uint8_t> salt, int64_t rounds,
                             std::span<const uint8_t> stored, const std::string& password) {
        std::vector<uint8_t> record;
        const auto add = [&](std::span<const uint8_t> part) {
            const uint64_t size = part.size();
            for (int i = 0; i < 8; ++i)
                record.push_back(static_cast<uint8_t>(size >> (8 * i)));
            record.insert(record.end(), part.begin(), part.end());
        };
        const uint64_t r = static_cast<uint64_t>(rounds);
        std::vector<uint8_t> roundsBytes;
        for (int i = 0; i < 8; ++i)
            roundsBytes.push_back(static_cast<uint8_t>(r >> (8 * i)));
        add(salt);
        add(roundsBytes);
        add(stored);
        add(bytes(password));
        return detail::sha256(record);
    }
    bool contains(const detail::Digest& logon) {
        const std::lock_guard lock(m_mutex);
        return m_logons.count(logon) != 0;
    }
    void add(const detail::Digest& logon) {
        const std::lock_guard lock(m_mutex);
        m_logons.insert(logon);
    }

private:
    std::mutex m_mutex;
    std::set<detail::Digest> m_logons;
};

VerifiedLogons& verifiedLogons() {
    static VerifiedLogons logons;
    return logons;
}

} // namespace

void Workgroup::Create(const std::string& path, const std::string& account,
                       const std::string& password) {
    const std::string file = detail::newFile(path);
    if (detail::fileExists(file))
        throw Error(errDatabaseExists);
    detail::OpenMode mode;
    mode.create = true;
    auto connection = detail::Connection::open(file, mode);
    connection->exec("PRAGMA application_id=" + std::to_string(workgroupApplicationId));
    connection->exec("CREATE TABLE dao_accounts (name TEXT NOT NULL COLLATE NOCASE PRIMARY KEY, "
                     "salt BLOB NOT NULL, iterations INTEGER NOT NULL, hash BLOB NOT NULL)");
    writeAccount(*connection, account, password);
    connection->close();
}

void Workgroup::SetAccount(const std::string& path, const std::string& account,
                           const std::string& password) {
    detail::OpenMode mode;
    mode.applicationId = workgroupApplicationId;
    auto connection = detail::Connection::open(detail::existingFile(path), mode);
    writeAccount(*connection, account, password);
    connection->close();
}

void Workgroup::LogOn(const std::string& path, const std::string& account,
                      const std::string& password, int busyTimeoutMs) {
    std::shared_ptr<detail::Connection> connection;
    std::vector<uint8_t> salt;
    std::vector<uint8_t> stored;
    int64_t rounds = 0;
    bool known = false;
    try {
        // A logon only reads the file: the program folder that holds it may be read-only.
        detail::OpenMode mode;
        mode.readOnly = true;
        mode.busyTimeoutMs = busyTimeoutMs;
        mode.applicationId = workgroupApplicationId;
        connection = detail::Connection::open(detail::existingFile(path), mode);
        detail::Statement s(*connection,
                            "SELECT salt, iterations, hash FROM dao_accounts WHERE name = ?1");
        s.bindText(1, account);
        if (s.step()) {
            known = true;
            salt.assign(s.columnBlob(0).begin(), s.columnBlob(0).end());
            rounds = s.columnInt(1);
            stored.assign(s.columnBlob(2).begin(), s.columnBlob(2).end());
        }
    } catch (const Error&) {
        throw Error(errNoWorkgroupFile);
    }
    connection->close();
    if (!known || rounds <= 0)
        throw Error(errInvalidLogon);
    const auto logon = VerifiedLogons::of(salt, rounds, stored, password);
    if (verifiedLogons().contains(logon))
        return;
    const auto hash =
        detail::pbkdf2Sha256(bytes(password), salt, static_cast<uint32_t>(rounds), stored.size());
    if (!sameBytes(hash, stored))
        throw Error(errInvalidLogon);
    verifiedLogons().add(logon);
}

} // namespace dao
