// account/*: the futures accounts of a user on both roads (1 local CTP, 2 the firm's trade server).
// Every call works on the token's own user only.
#include "sim/usercentreroutes.h"
#include "sim/usercentreserver.h"

#include <QJsonArray>
#include <QSqlDatabase>

namespace sim {

namespace {

const QStringList accountColumns{
    QStringLiteral("id"),          QStringLiteral("userId"),      QStringLiteral("clientType"),
    QStringLiteral("customBrokerId"), QStringLiteral("accountName"), QStringLiteral("accountPassword"),
    QStringLiteral("brokerid"),    QStringLiteral("appid"),       QStringLiteral("authcode"),
    QStringLiteral("productinfo"), QStringLiteral("memo"),        QStringLiteral("relayServerId"),
    QStringLiteral("localRemoteType"), QStringLiteral("valid")};
// The written columns, in accountColumns' order after `id`.
const QStringList textColumns{QStringLiteral("accountName"), QStringLiteral("accountPassword"),
                              QStringLiteral("brokerid"),    QStringLiteral("appid"),
                              QStringLiteral("authcode"),    QStringLiteral("productinfo"),
                              QStringLiteral("memo")};

const QString othersText = QStringLiteral("无权操作其他用户的数据");
const QString noAccountText = QStringLiteral("账户不存在");

bool accountSchema(QSqlDatabase &db)
{
    return uc::createTables(
        db, {QStringLiteral("CREATE TABLE IF NOT EXISTS uc_account (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            "userId INTEGER NOT NULL, clientType INTEGER NOT NULL DEFAULT 0,"
                            "customBrokerId INTEGER NOT NULL DEFAULT 0, accountName TEXT NOT NULL DEFAULT '',"
                            "accountPassword TEXT NOT NULL DEFAULT '', brokerid TEXT NOT NULL DEFAULT '',"
                            "appid TEXT NOT NULL DEFAULT '', authcode TEXT NOT NULL DEFAULT '',"
                            "productinfo TEXT NOT NULL DEFAULT '', memo TEXT NOT NULL DEFAULT '',"
                            "relayServerId INTEGER NOT NULL DEFAULT 0, localRemoteType INTEGER NOT NULL DEFAULT 1,"
                            "valid INTEGER NOT NULL DEFAULT 1)")});
}

bool accountSeed(QSqlDatabase &db, const QJsonObject &fixture)
{
    return uc::seedTable(db, QStringLiteral("uc_account"), fixture.value(QStringLiteral("accounts")).toArray(),
                         accountColumns);
}

QJsonArray selectAccounts(QSqlDatabase &db, const QString &where, const QVariantList &values)
{
    QSqlQuery q;
    if (!uc::exec(db,
                  QStringLiteral("SELECT %1 FROM uc_account WHERE %2 ORDER BY id")
                      .arg(accountColumns.join(QLatin1Char(',')), where),
                  values, &q))
        return {};
    return uc::rows(q);
}

// The values of the written columns from a request body, `userId` .. `valid` without `id`.
QVariantList bodyValues(const QJsonObject &body)
{
    QVariantList values{uc::toInt64(body.value(QStringLiteral("userId"))),
                        uc::toInt64(body.value(QStringLiteral("clientType"))),
                        uc::toInt64(body.value(QStringLiteral("customBrokerId")))};
    for (const QString &c : textColumns)
        values << body.value(c).toVariant().toString();
    values << uc::toInt64(body.value(QStringLiteral("relayServerId")))
           << uc::toInt64(body.value(QStringLiteral("localRemoteType")))
           << (body.contains(QStringLiteral("valid")) ? uc::toInt64(body.value(QStringLiteral("valid"))) : 1);
    return values;
}

QString assignments()
{
    QStringList parts;
    for (const QString &c : accountColumns.mid(1))
        parts << c + QStringLiteral(" = ?");
    return parts.join(QLatin1Char(','));
}

// The account's owner, 0 when there is no such account.
qint64 ownerOf(QSqlDatabase &db, qint64 accountId)
{
    QSqlQuery q;
    if (!uc::exec(db, QStringLiteral("SELECT userId FROM uc_account WHERE id = ?"), {accountId}, &q) || !q.next())
        return 0;
    return q.value(0).toLongLong();
}

} // namespace

QList<QPair<QString, QString>> fixtureCloudAccounts(const QJsonObject &fixture)
{
    QList<QPair<QString, QString>> out;
    for (const QJsonValue &v : fixture.value(QStringLiteral("accounts")).toArray()) {
        const QJsonObject o = v.toObject();
        if (uc::toInt64(o.value(QStringLiteral("localRemoteType"))) == 2)
            out.append({o.value(QStringLiteral("accountName")).toString(),
                        o.value(QStringLiteral("accountPassword")).toString()});
    }
    return out;
}

void registerAccountRoutes(UserCentreServer &server)
{
    server.addSchema(accountSchema);
    server.addSeed(accountSeed);

    server.addRoute(QStringLiteral("GET"), QStringLiteral("account/getAccount"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        if (uc::idOf(r.segment(0)) != r.userId)
                            return UserCentreReply::error(403, othersText);
                        QSqlDatabase db = s.database();
                        return UserCentreReply::ok(selectAccounts(db, QStringLiteral("userId = ?"), {r.userId}));
                    });

    server.addRoute(QStringLiteral("POST"), QStringLiteral("account/add"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        const QJsonObject body = r.json.toObject();
                        if (!r.json.isObject())
                            return UserCentreReply::error(1, QStringLiteral("数据格式错误"));
                        if (uc::toInt64(body.value(QStringLiteral("userId"))) != r.userId)
                            return UserCentreReply::error(403, othersText);
                        const QString name = body.value(QStringLiteral("accountName")).toVariant().toString();
                        if (name.isEmpty())
                            return UserCentreReply::error(1, QStringLiteral("账号不能为空"));
                        QSqlDatabase db = s.database();
                        QSqlQuery q;
                        if (uc::exec(db,
                                     QStringLiteral("SELECT COUNT(*), SUM(accountName = ? AND brokerid = ?) "
                                                    "FROM uc_account WHERE userId = ?"),
                                     {name, body.value(QStringLiteral("brokerid")).toVariant().toString(), r.userId},
                                     &q)
                            && q.next()) {
                            if (q.value(1).toInt() > 0)
                                return UserCentreReply::error(4, QStringLiteral("该账户已存在"));
                            QSqlQuery limit;
                            if (uc::exec(db, QStringLiteral("SELECT maxAccount FROM uc_user WHERE id = ?"),
                                         {r.userId}, &limit)
                                && limit.next() && limit.value(0).toInt() > 0
                                && q.value(0).toInt() >= limit.value(0).toInt())
                                return UserCentreReply::error(5, QStringLiteral("账户数量已达上限"));
                        }
                        QSqlQuery insert;
                        QStringList marks;
                        for (int i = 1; i < accountColumns.size(); ++i)
                            marks << QStringLiteral("?");
                        if (!uc::exec(db,
                                      QStringLiteral("INSERT INTO uc_account (%1) VALUES (%2)")
                                          .arg(accountColumns.mid(1).join(QLatin1Char(',')),
                                               marks.join(QLatin1Char(','))),
                                      bodyValues(body), &insert))
                            return UserCentreReply::error(500, QStringLiteral("添加失败"));
                        const QJsonArray stored =
                            selectAccounts(db, QStringLiteral("id = ?"), {insert.lastInsertId()});
                        return UserCentreReply::ok(stored.at(0));
                    });

    server.addRoute(QStringLiteral("PUT"), QStringLiteral("account/update"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        const QJsonObject body = r.json.toObject();
                        if (!r.json.isObject())
                            return UserCentreReply::error(1, QStringLiteral("数据格式错误"));
                        QSqlDatabase db = s.database();
                        const qint64 id = uc::toInt64(body.value(QStringLiteral("id")));
                        if (ownerOf(db, id) != r.userId)
                            return UserCentreReply::error(2, noAccountText);
                        if (uc::toInt64(body.value(QStringLiteral("userId"))) != r.userId)
                            return UserCentreReply::error(403, othersText);
                        QVariantList values = bodyValues(body);
                        values << id;
                        if (!uc::exec(db, QStringLiteral("UPDATE uc_account SET %1 WHERE id = ?").arg(assignments()),
                                      values))
                            return UserCentreReply::error(500, QStringLiteral("修改失败"));
                        return UserCentreReply::ok();
                    });

    // Deleting an account takes its ratios with it, and whatever the other groups hooked in (the
    // account's time-conditional rules), which the reply lists.
    server.addRoute(QStringLiteral("DELETE"), QStringLiteral("account/delete"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        QSqlDatabase db = s.database();
                        const qint64 id = uc::idOf(r.segment(0));
                        if (id <= 0 || ownerOf(db, id) != r.userId)
                            return UserCentreReply::error(2, noAccountText);
                        db.transaction();
                        QJsonArray removed;
                        for (const auto &hook : s.accountDeleteHooks()) {
                            for (const QJsonValue &v : hook(db, id))
                                removed.append(v);
                        }
                        const bool ok = uc::exec(db, QStringLiteral("DELETE FROM uc_ratio WHERE accountId = ?"), {id})
                            && uc::exec(db, QStringLiteral("DELETE FROM uc_account WHERE id = ?"), {id});
                        if (!ok) {
                            db.rollback();
                            return UserCentreReply::error(500, QStringLiteral("删除失败"));
                        }
                        db.commit();
                        return UserCentreReply::ok(removed);
                    });
}

} // namespace sim
