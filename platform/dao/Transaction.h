// A transaction of one database as a scope: begun on construction, rolled back on leaving the
// scope unless committed, so a failure part-way leaves the database as it was. Nests as the
// engine's transactions do.
#pragma once

#include "platform/dao/Database.h"

#include <type_traits>

namespace dao {

class Transaction {
public:
    explicit Transaction(Database& db) : m_db(db) { m_db.BeginTrans(); }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction() {
        if (!m_done) {
            try {
                m_db.Rollback();
            } catch (...) {
                // A closed database has discarded the work already.
            }
        }
    }

    void commit() {
        m_db.CommitTrans();
        m_done = true;
    }

private:
    Database& m_db;
    bool m_done = false;
};

// Runs body in a transaction: committed when it returns, rolled back when it throws.
template <typename F> decltype(auto) inTransaction(Database& db, F&& body) {
    Transaction transaction(db);
    if constexpr (std::is_void_v<decltype(body())>) {
        body();
        transaction.commit();
    } else {
        decltype(auto) result = body();
        transaction.commit();
        return result;
    }
}

} // namespace dao
