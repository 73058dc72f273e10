/*
 * Hands one server to each route group in turn and holds the SQL and JSON helpers those groups
 * share. Statements built by select, insert, update, ownerOf, createTables and seedTable all run
 * through exec, so a failure is logged there and reaches the caller as false, 0 or an empty array.
 * Table and column names are pasted into the SQL while values are bound, which is why names must
 * come from code. Values from a request body pass through toInt64 or text before they are compared
 * or stored, and checkOwnBody decides whether a body may be acted on at all.
 */
#include "sim/usercentreroutes.h"

#include "sim/usercentreserver.h"

#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QStringList>
#include <QVector>

#include <cmath>

namespace sim {

// The server keeps routes, schemas and seeds in the order they are added, so the order of these
// calls is also the order in which openStore runs the groups' schemas and seeds.
void registerUserCentreRoutes(UserCentreServer &server)
{
    // One line per route group.
    registerUserRoutes(server);
    registerMasterRoutes(server);
    registerAccountRoutes(server);
    registerCustomBrokerRoutes(server);
    registerRatioRoutes(server);
    registerFavouriteRoutes(server);
    registerAccountGroupRoutes(server);
    registerRiskRoutes(server);
    registerTimeRuleRoutes(server);
}

namespace uc {

// Values are bound by position, so their order must follow the question marks in the statement.
// The warnings print the SQL and the driver's error, not the bound values.
bool exec(QSqlDatabase &db, const QString &sql, const QVariantList &values, QSqlQuery *out)
{
    QSqlQuery query(db);
    if (!query.prepare(sql)) {
        qWarning("user centre: cannot prepare %s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
        return false;
    }
    for (const QVariant &v : values)
        query.addBindValue(v);
    if (!query.exec()) {
        qWarning("user centre: %s failed: %s", qPrintable(sql), qPrintable(query.lastError().text()));
        return false;
    }
    // Reached only on success: after a failure the caller's query is untouched and must not be
    // read. The handed-out query stands before its first row, so next() comes first.
    if (out)
        *out = query;
    return true;
}

QJsonArray rows(QSqlQuery &query)
{
    QJsonArray out;
    while (query.next()) {
        const QSqlRecord record = query.record();
        QJsonObject row;
        for (int i = 0; i < record.count(); ++i)
            row.insert(record.fieldName(i), QJsonValue::fromVariant(record.value(i)));
        out.append(row);
    }
    return out;
}

// Fractions are cut towards zero, so 12.9 gives 12. The text "42" gives 42, while "12.5" or "abc"
// gives 0, as do null, arrays and objects.
qint64 toInt64(const QJsonValue &value)
{
    if (value.isDouble()) {
        // A number outside the 64-bit range (or not finite) is no id: refused as 0, never cast.
        const double d = value.toDouble();
        // 2^63 is exact as a double, whereas the largest qint64 is not. The negated test below
        // also catches NaN, for which both comparisons are false.
        const double limit = std::ldexp(1.0, 63);
        if (!(d > -limit && d < limit))
            return 0;
        return static_cast<qint64>(d);
    }
    if (value.isString())
        return value.toString().toLongLong();
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    return 0;
}

QString text(const QJsonValue &value)
{
    // Truth values become the words "true" and "false" here, unlike in toInt64, which makes them 1
    // and 0.
    const QString out = value.isString() || value.isDouble() || value.isBool() ? value.toVariant().toString() : QString();
    return out.isNull() ? QStringLiteral("") : out;
}

qint64 idOf(const QString &segment)
{
    bool ok = false;
    const qint64 id = segment.toLongLong(&ok);
    return ok ? id : 0;
}

const QString othersText = QStringLiteral("无权操作其他用户的数据");
const QString formatText = QStringLiteral("数据格式错误");

// The condition cannot be left out, since WHERE is always written, and the table needs an id
// column. A failed query looks the same as one without rows.
QJsonArray select(QSqlDatabase &db, const QString &table, const QStringList &columns, const QString &where,
                  const QVariantList &values)
{
    QSqlQuery q(db);
    if (!exec(db,
              QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY id").arg(columns.join(QLatin1Char(',')), table, where),
              values, &q))
        return {};
    return rows(q);
}

qint64 insert(QSqlDatabase &db, const QString &table, const QStringList &columns, const QVariantList &values)
{
    const QStringList marks = QVector<QString>(columns.size(), QStringLiteral("?")).toList();
    QSqlQuery q(db);
    if (!exec(db,
              QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
              values, &q))
        return 0;
    return q.lastInsertId().toLongLong();
}

// The values are taken by copy so that the id can be appended for the last mark: columns a and b
// give "SET a = ?,b = ? WHERE id = ?". True means the statement ran, even if no row had that id.
bool update(QSqlDatabase &db, const QString &table, const QStringList &columns, QVariantList values, qint64 id)
{
    QStringList parts;
    for (const QString &c : columns)
        parts << c + QStringLiteral(" = ?");
    values << id;
    return exec(db, QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(table, parts.join(QLatin1Char(','))), values);
}

qint64 ownerOf(QSqlDatabase &db, const QString &table, qint64 id)
{
    QSqlQuery q(db);
    if (!exec(db, QStringLiteral("SELECT userId FROM %1 WHERE id = ?").arg(table), {id}, &q) || !q.next())
        return 0;
    return q.value(0).toLongLong();
}

// The first failing check decides the refusal. A missing row has owner 0, which cannot equal the
// positive user id of a token route, so it is refused like another user's row; a missing userId
// also reads as 0.
bool checkOwnBody(QSqlDatabase &db, const UserCentreRequest &request, const QString &table,
                  const QString &missingText, UserCentreReply *refusal)
{
    const QJsonObject body = request.json.toObject();
    if (!request.json.isObject())
        *refusal = UserCentreReply::error(1, formatText);
    else if (!table.isEmpty() && ownerOf(db, table, toInt64(body.value(QStringLiteral("id")))) != request.userId)
        *refusal = UserCentreReply::error(2, missingText);
    else if (toInt64(body.value(QStringLiteral("userId"))) != request.userId)
        *refusal = UserCentreReply::error(403, othersText);
    else
        return true;
    return false;
}

bool createTables(QSqlDatabase &db, const QStringList &statements)
{
    for (const QString &sql : statements) {
        if (!exec(db, sql))
            return false;
    }
    return true;
}

bool seedTable(QSqlDatabase &db, const QString &table, const QJsonArray &records, const QStringList &columns)
{
    // Only the keys a record has: the table's defaults fill the rest.
    for (const QJsonValue &v : records) {
        const QJsonObject o = v.toObject();
        QStringList names;
        QStringList marks;
        QVariantList values;
        for (const QString &c : columns) {
            if (!o.contains(c))
                continue;
            names << c;
            marks << QStringLiteral("?");
            values << o.value(c).toVariant();
        }
        // Without a column the statement would be "INSERT INTO t () VALUES ()", which SQLite
        // rejects, and that would fail the whole seeding.
        if (names.isEmpty())
            continue;
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        if (!exec(db, sql, values))
            return false;
    }
    return true;
}

} // namespace uc

} // namespace sim
