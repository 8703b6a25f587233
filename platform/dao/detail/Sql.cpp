#include "platform/dao/detail/Sql.h"

#include "platform/dao/detail/Catalog.h"
#include "platform/dao/detail/Connection.h"
#include "platform/dao/detail/Statement.h"
#include "platform/dao/detail/Values.h"

#include <sqlite3.h>
#include <string>

namespace dao::detail {

namespace {

JetTranslation translateFresh(Connection& connection, std::string_view jet);

} // namespace

JetTranslation translate(Connection& connection, std::string_view jet) {
    connection.checkOpen();
    const std::string text(jet);
    if (const JetTranslation* kept = connection.keptTranslation(text))
        return *kept;
    JetTranslation translation = translateFresh(connection, jet);
    connection.keepTranslation(text, translation);
    return translation;
}

namespace {

JetTranslation translateFresh(Connection& connection, std::string_view jet) {
    NameResolver resolve;
    resolve.unresolved = [&](const std::string& sql) -> std::optional<std::string> {
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v2(connection.handle(), sql.c_str(),
                                          static_cast<int>(sql.size()), &stmt, nullptr);
        sqlite3_finalize(stmt);
        if (rc == SQLITE_OK)
            return std::nullopt;
        const std::string message = sqlite3_errmsg(connection.handle());
        static const std::string noColumn = "no such column: ";
        if (message.rfind(noColumn, 0) == 0)
            return message.substr(noColumn.size());
        raiseSqliteError(sqlite3_extended_errcode(connection.handle()), message, connection.path(),
                         std::string(jet));
    };
    resolve.columns = [&](const std::string& table) {
        return Catalog(connection).columnNames(table);
    };
    return translateJetSql(jet, resolve);
}

} // namespace

void bindParameters(Statement& statement, const JetTranslation& translation,
                    const std::vector<com::Variant>& values) {
    for (std::size_t i = 0; i < translation.parameters.size() && i < values.size(); ++i) {
        const auto& p = translation.parameters[i];
        const int index = statement.parameterIndex(p.placeholder);
        if (index > 0)
            bindValue(statement, index, values[i], p.type);
    }
}

} // namespace dao::detail
