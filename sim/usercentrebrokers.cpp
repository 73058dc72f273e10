// custombroker/* and relayserver/*: the trade servers a user defined himself and the relays his
// cloud accounts log in through.
#include "sim/usercentreroutes.h"
#include "sim/usercentreserver.h"

#include <QJsonArray>
#include <QSqlDatabase>

namespace sim {

namespace {

// The id stands first so that mid(1) gives the six written columns, in the order bodyValues()
// returns them.
const QStringList brokerColumns{QStringLiteral("id"),         QStringLiteral("userId"),
                                QStringLiteral("serverName"), QStringLiteral("brokerId"),
                                QStringLiteral("serverType"), QStringLiteral("tradeAddress"),
                                QStringLiteral("valid")};
const QStringList relayColumns{QStringLiteral("id"), QStringLiteral("userId"), QStringLiteral("serverType"),
                               QStringLiteral("serverName"), QStringLiteral("serverAddress")};
const QString brokerTable = QStringLiteral("uc_custom_broker");
const QString noBrokerText = QStringLiteral("自定义服务器不存在");

// serverType is text for a custom broker but a number for a relay, so the two tables cannot share
// one conversion.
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

// The && stops at the first table that fails, so the relays are not seeded once the brokers could
// not be.
bool brokerSeed(QSqlDatabase &db, const QJsonObject &fixture)
{
    return uc::seedTable(db, QStringLiteral("uc_custom_broker"),
                         fixture.value(QStringLiteral("customBrokers")).toArray(), brokerColumns)
        && uc::seedTable(db, QStringLiteral("uc_relay_server"),
                         fixture.value(QStringLiteral("relayServers")).toArray(), relayColumns);
}

// Rows with one text column's placeholders filled in.
QJsonArray selectExpanded(QSqlDatabase &db, const QString &table, const QStringList &columns, const QString &where,
                          const QVariantList &values, const UserCentreServer &server, const QString &expanded)
{
    QJsonArray out;
    for (const QJsonValue &v : uc::select(db, table, columns, where, values)) {
        QJsonObject o = v.toObject();
        // insert() replaces the value under the key it already has, so each row keeps its shape
        // and only this one column differs from the store. The store itself keeps the
        // placeholders.
        o.insert(expanded, server.expand(o.value(expanded).toString()));
        out.append(o);
    }
    return out;
}

// Its namesake in usercentreaccounts.cpp does not clash, as both sit in unnamed namespaces. Add
// and update both write the full set of six values, so a field left out of an update does not keep
// its stored value, and a missing valid becomes 1.
QVariantList bodyValues(const QJsonObject &body)
{
    return {uc::toInt64(body.value(QStringLiteral("userId"))),
            uc::text(body.value(QStringLiteral("serverName"))),
            uc::text(body.value(QStringLiteral("brokerId"))),
            uc::text(body.value(QStringLiteral("serverType"))),
            uc::text(body.value(QStringLiteral("tradeAddress"))),
            body.contains(QStringLiteral("valid")) ? uc::toInt64(body.value(QStringLiteral("valid"))) : 1};
}

} // namespace

// Registers read, add, update and delete for the brokers but only a read for the relays, whose
// rows come from the seed.
void registerCustomBrokerRoutes(UserCentreServer &server)
{
    server.addSchema(brokerSchema);
    server.addSeed(brokerSeed);

    server.addRoute(QStringLiteral("GET"), QStringLiteral("custombroker/getCustomBroker"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        // The first path segment has to be the token's own user id: for user 7,
                        // getCustomBroker/8 gets the 403 reply.
                        if (uc::idOf(r.segment(0)) != r.userId)
                            return UserCentreReply::error(403, uc::othersText);
                        QSqlDatabase db = s.database();
                        return UserCentreReply::ok(selectExpanded(db, brokerTable, brokerColumns,
                                                                  QStringLiteral("userId = ?"), {r.userId}, s,
                                                                  QStringLiteral("tradeAddress")));
                    });

    server.addRoute(QStringLiteral("POST"), QStringLiteral("custombroker/add"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        QSqlDatabase db = s.database();
                        UserCentreReply refusal;
                        // An add has no stored record to check, so no table is named; the update
                        // passes brokerTable.
                        if (!uc::checkOwnBody(db, r, QString(), noBrokerText, &refusal))
                            return refusal;
                        const QJsonObject body = r.json.toObject();
                        if (uc::text(body.value(QStringLiteral("serverName"))).isEmpty())
                            return UserCentreReply::error(1, QStringLiteral("服务器名称不能为空"));
                        // mid(1) leaves the id out, so the database assigns it. An id of 0 or less
                        // means the insert failed.
                        const qint64 id = uc::insert(db, brokerTable, brokerColumns.mid(1), bodyValues(body));
                        if (id <= 0)
                            return UserCentreReply::error(500, QStringLiteral("添加失败"));
                        // Reads the new row back by its id so the reply shows the address
                        // expanded, as the get call does; at(0) unwraps the one-row array into a
                        // single object.
                        return UserCentreReply::ok(selectExpanded(db, brokerTable, brokerColumns,
                                                                  QStringLiteral("id = ?"), {id}, s,
                                                                  QStringLiteral("tradeAddress"))
                                                       .at(0));
                    });

    server.addRoute(QStringLiteral("PUT"), QStringLiteral("custombroker/update"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        QSqlDatabase db = s.database();
                        UserCentreReply refusal;
                        if (!uc::checkOwnBody(db, r, brokerTable, noBrokerText, &refusal))
                            return refusal;
                        const QJsonObject body = r.json.toObject();
                        // The id goes in as the row to change, not as a value, so an update cannot
                        // renumber a broker. The reply carries no data, so a client has to read
                        // the record again to see its expanded address.
                        if (!uc::update(db, brokerTable, brokerColumns.mid(1), bodyValues(body),
                                        uc::toInt64(body.value(QStringLiteral("id")))))
                            return UserCentreReply::error(500, QStringLiteral("修改失败"));
                        return UserCentreReply::ok();
                    });

    server.addRoute(QStringLiteral("DELETE"), QStringLiteral("custombroker/delete"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        QSqlDatabase db = s.database();
                        const qint64 id = uc::idOf(r.segment(0));
                        // A broker that does not exist and one of another user are refused alike
                        // with code 2, so the reply does not show that a foreign id is in use.
                        if (id <= 0 || uc::ownerOf(db, brokerTable, id) != r.userId)
                            return UserCentreReply::error(2, noBrokerText);
                        if (!uc::exec(db, QStringLiteral("DELETE FROM uc_custom_broker WHERE id = ?"), {id}))
                            return UserCentreReply::error(500, QStringLiteral("删除失败"));
                        return UserCentreReply::ok();
                    });

    server.addRoute(QStringLiteral("GET"), QStringLiteral("relayserver/getRelayServer"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        if (uc::idOf(r.segment(0)) != r.userId)
                            return UserCentreReply::error(403, uc::othersText);
                        QSqlDatabase db = s.database();
                        // Works as the broker list does, with other names: serverAddress is the
                        // expanded column here, tradeAddress there.
                        return UserCentreReply::ok(selectExpanded(db, QStringLiteral("uc_relay_server"), relayColumns,
                                                                  QStringLiteral("userId = ?"), {r.userId}, s,
                                                                  QStringLiteral("serverAddress")));
                    });
}

} // namespace sim
