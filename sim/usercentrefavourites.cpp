// userinstrument/*: the favourite instruments of a user. One row per user and instrument: adding an
// instrument the user already has keeps the stored row (its group included).
#include "sim/usercentreroutes.h"
#include "sim/usercentreserver.h"

#include <QJsonArray>
#include <QSqlDatabase>

namespace sim {

namespace {

// Used for the seed and for replies; the insert in addList names its columns itself and leaves the
// id to the database.
const QStringList favouriteColumns{QStringLiteral("id"), QStringLiteral("userId"), QStringLiteral("instrumentId"),
                                   QStringLiteral("groupId"), QStringLiteral("valid")};

// UNIQUE (userId, instrumentId) is what makes the INSERT OR IGNORE in addList skip a repeat;
// without it, each repeat would add another row.
bool favouriteSchema(QSqlDatabase &db)
{
    return uc::createTables(
        db, {QStringLiteral("CREATE TABLE IF NOT EXISTS uc_user_instrument (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            "userId INTEGER NOT NULL, instrumentId TEXT NOT NULL, groupId INTEGER NOT NULL,"
                            "valid INTEGER NOT NULL DEFAULT 1, UNIQUE (userId, instrumentId))")});
}

bool favouriteSeed(QSqlDatabase &db, const QJsonObject &fixture)
{
    return uc::seedTable(db, QStringLiteral("uc_user_instrument"),
                         fixture.value(QStringLiteral("userInstruments")).toArray(), favouriteColumns);
}

UserCentreReply otherUser()
{
    return UserCentreReply::error(403, uc::othersText);
}

UserCentreReply storeFailed()
{
    return UserCentreReply::error(500, QStringLiteral("服务器内部错误"));
}

} // namespace

void registerFavouriteRoutes(UserCentreServer &server)
{
    server.addSchema(favouriteSchema);
    server.addSeed(favouriteSeed);

    server.addRoute(QStringLiteral("GET"), QStringLiteral("userinstrument/getUserInstrument"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        // The user id in the path has to be the token's own; the query then binds
                        // r.userId.
                        if (uc::idOf(r.segment(0)) != r.userId)
                            return otherUser();
                        QSqlDatabase db = s.database();
                        return UserCentreReply::ok(uc::select(db, QStringLiteral("uc_user_instrument"), favouriteColumns,
                                                              QStringLiteral("userId = ?"), {r.userId}));
                    });

    // A batch of favourites of the token's user; replies with the stored rows, in request order.
    server.addRoute(QStringLiteral("POST"), QStringLiteral("userinstrument/addList"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        if (!r.json.isArray())
                            return UserCentreReply::error(1, QStringLiteral("数据格式错误"));
                        const QJsonArray entries = r.json.toArray();
                        // The whole batch is checked before the database is touched, so one
                        // foreign user id or one empty instrument refuses the request with nothing
                        // stored. An empty array passes and is answered with an empty list.
                        for (const QJsonValue &v : entries) {
                            const QJsonObject o = v.toObject();
                            if (uc::toInt64(o.value(QStringLiteral("userId"))) != r.userId)
                                return otherUser();
                            if (o.value(QStringLiteral("instrumentId")).toString().isEmpty())
                                return UserCentreReply::error(1, QStringLiteral("合约代码不能为空"));
                        }
                        QSqlDatabase db = s.database();
                        // One transaction for the batch: a failure at the third entry also takes
                        // back the first two.
                        db.transaction();
                        QJsonArray stored;
                        for (const QJsonValue &v : entries) {
                            const QJsonObject o = v.toObject();
                            const QString instrument = o.value(QStringLiteral("instrumentId")).toString();
                            // An ignored repeat is not a failure, so ok stays true for it. If the
                            // user has rb2410 in group 1 and sends it with group 2, the insert is
                            // skipped and the row stays in group 1.
                            const bool ok = uc::exec(
                                db,
                                QStringLiteral("INSERT OR IGNORE INTO uc_user_instrument (userId, instrumentId, "
                                               "groupId, valid) VALUES (?, ?, ?, ?)"),
                                {r.userId, instrument, uc::toInt64(o.value(QStringLiteral("groupId"))),
                                 uc::toInt64(o.value(QStringLiteral("valid")))});
                            if (!ok) {
                                db.rollback();
                                return storeFailed();
                            }
                            // Looked up by user and instrument rather than by the last insert id,
                            // which an ignored insert does not set. The reply thus shows the group
                            // that is really stored, and an instrument sent twice in one batch
                            // appears twice.
                            for (const QJsonValue &row :
                                 uc::select(db, QStringLiteral("uc_user_instrument"), favouriteColumns,
                                            QStringLiteral("userId = ? AND instrumentId = ?"), {r.userId, instrument}))
                                stored.append(row);
                        }
                        db.commit();
                        return UserCentreReply::ok(stored);
                    });

    // Takes the user and the instrument from the query string, where the account and broker
    // deletes take a record id from the path.
    server.addRoute(QStringLiteral("DELETE"), QStringLiteral("userinstrument/deleteByInstrumentID"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        if (uc::idOf(r.query.value(QStringLiteral("userId"))) != r.userId)
                            return otherUser();
                        QSqlDatabase db = s.database();
                        // Deleting an instrument the user does not have affects no row but still
                        // succeeds, so a repeated delete is answered with ok.
                        if (!uc::exec(db,
                                      QStringLiteral("DELETE FROM uc_user_instrument WHERE userId = ? AND "
                                                     "instrumentId = ?"),
                                      {r.userId, r.query.value(QStringLiteral("instrumentId"))}))
                            return storeFailed();
                        return UserCentreReply::ok();
                    });
}

} // namespace sim
