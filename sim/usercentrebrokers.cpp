// custombroker/* and relayserver/*: the trade servers a user defined himself and the relays his
// cloud accounts log in through.
#include "sim/usercentreroutes.h"
#include "sim/usercentreserver.h"

#include <QJsonArray>
#include <QSqlDatabase>

namespace sim {

namespace {

const QStringList brokerColumns{QStringLiteral("id"),         QStringLiteral("userId"),
                                QStringLiteral("serverName"), QStringLiteral("brokerId"),
                                QStringLiteral("serverType"), QStringLiteral("tradeAddress"),
                                QStringLiteral("valid")};
const QStringList relayColumns{QStringLiteral("id"), QStringLiteral("userId"), QStringLiteral("serverType"),
                               QStringLiteral("serverName"), QStringLiteral("serverAddress")};
const QString othersText = QStringLiteral("无权操作其他用户的数据");
const QString noBrokerText = QStringLiteral("自定义服务器不存在");

bool brokerSchema(QSqlDatabase &db)
{
    return uc::createTables(
        db, {QStringLiteral("CREATE TABLE IF NOT EXISTS uc_custom_broker (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            "userId INTEGER NOT NULL, serverName TEXT NOT NULL DEFAULT '',"
                            "brokerId TEXT NOT NULL DEFAULT '', serverType TEXT NOT NULL DEFAULT '',"
                            "tradeAddress TEXT NOT NULL DEFAULT '', valid INTEGER NOT NULL DEFAULT 1)"),
             QStringLiteral("CREATE TABLE IF NOT EXISTS uc_relay_server (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            "userId INTEGER NOT NULL, serverType INTEGER NOT NULL DEFAULT 0,"
                            "serverName TEXT NOT NULL DEFAULT '', serverAddress TEXT NOT NULL DEFAULT '')")});
}

bool brokerSeed(QSqlDatabase &db, const QJsonObject &fixture)
{
    return uc::seedTable(db, QStringLiteral("uc_custom_broker"),
                         fixture.value(QStringLiteral("customBrokers")).toArray(), brokerColumns)
        && uc::seedTable(db, QStringLiteral("uc_relay_server"),
                         fixture.value(QStringLiteral("relayServers")).toArray(), relayColumns);
}

QJsonArray select(QSqlDatabase &db, const QString &table, const QStringList &columns, const QString &where,
                  const QVariantList &values, const UserCentreServer &server, const QString &expanded)
{
    QSqlQuery q;
    if (!uc::exec(db,
                  QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY id")
                      .arg(columns.join(QLatin1Char(',')), table, where),
                  values, &q))
        return {};
    QJsonArray out;
    for (const QJsonValue &v : uc::rows(q)) {
        QJsonObject o = v.toObject();
        o.insert(expanded, server.expand(o.value(expanded).toString()));
        out.append(o);
    }
    return out;
}

qint64 ownerOf(QSqlDatabase &db, qint64 id)
{
    QSqlQuery q;
    if (!uc::exec(db, QStringLiteral("SELECT userId FROM uc_custom_broker WHERE id = ?"), {id}, &q) || !q.next())
        return 0;
    return q.value(0).toLongLong();
}

QVariantList bodyValues(const QJsonObject &body)
{
    return {uc::toInt64(body.value(QStringLiteral("userId"))),
            body.value(QStringLiteral("serverName")).toVariant().toString(),
            body.value(QStringLiteral("brokerId")).toVariant().toString(),
            body.value(QStringLiteral("serverType")).toVariant().toString(),
            body.value(QStringLiteral("tradeAddress")).toVariant().toString(),
            body.contains(QStringLiteral("valid")) ? uc::toInt64(body.value(QStringLiteral("valid"))) : 1};
}

} // namespace

void registerCustomBrokerRoutes(UserCentreServer &server)
{
    server.addSchema(brokerSchema);
    server.addSeed(brokerSeed);

    server.addRoute(QStringLiteral("GET"), QStringLiteral("custombroker/getCustomBroker"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        if (uc::idOf(r.segment(0)) != r.userId)
                            return UserCentreReply::error(403, othersText);
                        QSqlDatabase db = s.database();
                        return UserCentreReply::ok(select(db, QStringLiteral("uc_custom_broker"), brokerColumns,
                                                          QStringLiteral("userId = ?"), {r.userId}, s,
                                                          QStringLiteral("tradeAddress")));
                    });

    server.addRoute(QStringLiteral("POST"), QStringLiteral("custombroker/add"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        const QJsonObject body = r.json.toObject();
                        if (!r.json.isObject())
                            return UserCentreReply::error(1, QStringLiteral("数据格式错误"));
                        if (uc::toInt64(body.value(QStringLiteral("userId"))) != r.userId)
                            return UserCentreReply::error(403, othersText);
                        if (body.value(QStringLiteral("serverName")).toVariant().toString().isEmpty())
                            return UserCentreReply::error(1, QStringLiteral("服务器名称不能为空"));
                        QSqlDatabase db = s.database();
                        QSqlQuery insert;
                        if (!uc::exec(db,
                                      QStringLiteral("INSERT INTO uc_custom_broker (userId, serverName, brokerId, "
                                                     "serverType, tradeAddress, valid) VALUES (?, ?, ?, ?, ?, ?)"),
                                      bodyValues(body), &insert))
                            return UserCentreReply::error(500, QStringLiteral("添加失败"));
                        return UserCentreReply::ok(select(db, QStringLiteral("uc_custom_broker"), brokerColumns,
                                                          QStringLiteral("id = ?"), {insert.lastInsertId()}, s,
                                                          QStringLiteral("tradeAddress"))
                                                       .at(0));
                    });

    server.addRoute(QStringLiteral("PUT"), QStringLiteral("custombroker/update"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        const QJsonObject body = r.json.toObject();
                        if (!r.json.isObject())
                            return UserCentreReply::error(1, QStringLiteral("数据格式错误"));
                        QSqlDatabase db = s.database();
                        const qint64 id = uc::toInt64(body.value(QStringLiteral("id")));
                        if (ownerOf(db, id) != r.userId)
                            return UserCentreReply::error(2, noBrokerText);
                        if (uc::toInt64(body.value(QStringLiteral("userId"))) != r.userId)
                            return UserCentreReply::error(403, othersText);
                        QVariantList values = bodyValues(body);
                        values << id;
                        if (!uc::exec(db,
                                      QStringLiteral("UPDATE uc_custom_broker SET userId = ?, serverName = ?, "
                                                     "brokerId = ?, serverType = ?, tradeAddress = ?, valid = ? "
                                                     "WHERE id = ?"),
                                      values))
                            return UserCentreReply::error(500, QStringLiteral("修改失败"));
                        return UserCentreReply::ok();
                    });

    server.addRoute(QStringLiteral("DELETE"), QStringLiteral("custombroker/delete"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        QSqlDatabase db = s.database();
                        const qint64 id = uc::idOf(r.segment(0));
                        if (id <= 0 || ownerOf(db, id) != r.userId)
                            return UserCentreReply::error(2, noBrokerText);
                        if (!uc::exec(db, QStringLiteral("DELETE FROM uc_custom_broker WHERE id = ?"), {id}))
                            return UserCentreReply::error(500, QStringLiteral("删除失败"));
                        return UserCentreReply::ok();
                    });

    server.addRoute(QStringLiteral("GET"), QStringLiteral("relayserver/getRelayServer"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        if (uc::idOf(r.segment(0)) != r.userId)
                            return UserCentreReply::error(403, othersText);
                        QSqlDatabase db = s.database();
                        return UserCentreReply::ok(select(db, QStringLiteral("uc_relay_server"), relayColumns,
                                                          QStringLiteral("userId = ?"), {r.userId}, s,
                                                          QStringLiteral("serverAddress")));
                    });
}

} // namespace sim
