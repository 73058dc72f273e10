// accountgroup/* and accountandgroup/*: named groups of a user's accounts and the links of accounts to
// them. Deleting a group leaves its links; the terminal deletes them with deletebyaccountgroupid.
#include "sim/usercentreroutes.h"
#include "sim/usercentreserver.h"

#include <QJsonArray>
#include <QSqlDatabase>

namespace sim {

namespace {

// The order matters: id comes first so that mid(1) yields the columns for an insert, and the value
// list in accountgroup/add follows the rest. Add a column here, in the CREATE TABLE text and in
// that list together.
const QStringList groupColumns{QStringLiteral("id"), QStringLiteral("userId"), QStringLiteral("accountGroupName"),
                               QStringLiteral("valid")};
// The same rule holds here: after id, the six columns match the six values that
// accountandgroup/add inserts, position by position.
const QStringList linkColumns{QStringLiteral("id"),          QStringLiteral("userId"),
                              QStringLiteral("accountId"),   QStringLiteral("accountGroupId"),
                              QStringLiteral("accountName"), QStringLiteral("accountGroupName"),
                              QStringLiteral("valid")};

// IF NOT EXISTS keeps the rows of a database that already has the tables. No foreign key joins a
// link to its group, which is what lets links outlive it. The defaults differ: a group starts
// valid, a link does not.
bool accountGroupSchema(QSqlDatabase &db)
{
    return uc::createTables(
        db, {QStringLiteral("CREATE TABLE IF NOT EXISTS uc_account_group (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            "userId INTEGER NOT NULL, accountGroupName TEXT NOT NULL,"
                            "valid INTEGER NOT NULL DEFAULT 1)"),
             QStringLiteral("CREATE TABLE IF NOT EXISTS uc_account_and_group (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            "userId INTEGER NOT NULL, accountId INTEGER NOT NULL, accountGroupId INTEGER NOT NULL,"
                            "accountName TEXT NOT NULL DEFAULT '', accountGroupName TEXT NOT NULL DEFAULT '',"
                            "valid INTEGER NOT NULL DEFAULT 0)")});
}

// A key absent from the fixture is read as an empty array. Groups go first, and if seeding them
// fails the links are not tried.
bool accountGroupSeed(QSqlDatabase &db, const QJsonObject &fixture)
{
    return uc::seedTable(db, QStringLiteral("uc_account_group"),
                         fixture.value(QStringLiteral("accountGroups")).toArray(), groupColumns)
        && uc::seedTable(db, QStringLiteral("uc_account_and_group"),
                         fixture.value(QStringLiteral("accountAndGroups")).toArray(), linkColumns);
}

// The answer when a request names a user id other than the caller's. A row id that belongs to
// somebody else gets a 404 instead, the same as a row that does not exist.
UserCentreReply otherUser()
{
    return UserCentreReply::error(403, uc::othersText);
}

// Used when an insert yields no id or a DELETE statement fails.
UserCentreReply storeFailed()
{
    return UserCentreReply::error(500, QStringLiteral("服务器内部错误"));
}

// The row of a table with that id, when the user owns it; else an empty object.
QJsonObject ownedRow(QSqlDatabase &db, const QString &table, const QStringList &columns, qint64 id, qint64 userId)
{
    // Zero is turned away before any lookup, as it is no row's id: SQLite's AUTOINCREMENT counts
    // from 1. Callers treat the empty object as "not found", so a foreign row and a missing one
    // look alike to the client.
    if (id == 0 || uc::ownerOf(db, table, id) != userId)
        return QJsonObject();
    return uc::select(db, table, columns, QStringLiteral("id = ?"), {id}).at(0).toObject();
}

// Serves both GET routes. The user id in the path has to be the caller's, so user 7 asking for the
// list of user 8 gets a 403; the query itself then filters by r.userId.
UserCentreReply listOf(const UserCentreRequest &r, UserCentreServer &s, const QString &table, const QStringList &columns)
{
    if (uc::idOf(r.segment(0)) != r.userId)
        return otherUser();
    QSqlDatabase db = s.database();
    return UserCentreReply::ok(uc::select(db, table, columns, QStringLiteral("userId = ?"), {r.userId}));
}

// The CREATE TABLE, seeding and DELETE texts spell these names out again, so a renamed table has
// to be changed there too.
const QString groupTable = QStringLiteral("uc_account_group");
const QString linkTable = QStringLiteral("uc_account_and_group");

} // namespace

// The handlers capture nothing: they get the database from the server passed to them and check
// ownership against r.userId, either directly or through ownedRow.
void registerAccountGroupRoutes(UserCentreServer &server)
{
    server.addSchema(accountGroupSchema);
    server.addSeed(accountGroupSeed);

    server.addRoute(QStringLiteral("POST"), QStringLiteral("accountgroup/add"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        const QJsonObject o = r.json.toObject();
                        if (uc::toInt64(o.value(QStringLiteral("userId"))) != r.userId)
                            return otherUser();
                        // Blanks at both ends are dropped before the test, so "  Main " is stored
                        // as "Main" and a name of spaces alone is refused. Nothing requires names
                        // to be unique: a user may have two groups called "Main", told apart by
                        // id.
                        const QString name = o.value(QStringLiteral("accountGroupName")).toString().trimmed();
                        if (name.isEmpty())
                            return UserCentreReply::error(1, QStringLiteral("账户组名称不能为空"));
                        QSqlDatabase db = s.database();
                        // Leaving id out of the columns lets SQLite assign it; the trailing 1 is
                        // valid. A result of 0 means that the insert failed.
                        const qint64 id = uc::insert(db, groupTable, groupColumns.mid(1), {r.userId, name, 1});
                        if (!id)
                            return storeFailed();
                        // Reads the new row back, so the reply carries the assigned id and the
                        // values as stored.
                        return UserCentreReply::ok(ownedRow(db, groupTable, groupColumns, id, r.userId));
                    });

    server.addRoute(QStringLiteral("DELETE"), QStringLiteral("accountgroup/delete"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        QSqlDatabase db = s.database();
                        const qint64 id = uc::idOf(r.segment(0));
                        // Ownership is settled here, which is why the DELETE below can go by id
                        // alone.
                        if (ownedRow(db, groupTable, groupColumns, id, r.userId).isEmpty())
                            return UserCentreReply::error(404, QStringLiteral("账户组不存在"));
                        if (!uc::exec(db, QStringLiteral("DELETE FROM uc_account_group WHERE id = ?"), {id}))
                            return storeFailed();
                        return UserCentreReply::ok();
                    });

    server.addRoute(QStringLiteral("GET"), QStringLiteral("accountgroup/getAccountGroupField"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        return listOf(r, s, groupTable, groupColumns);
                    });

    server.addRoute(QStringLiteral("POST"), QStringLiteral("accountandgroup/add"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        const QJsonObject o = r.json.toObject();
                        if (uc::toInt64(o.value(QStringLiteral("userId"))) != r.userId)
                            return otherUser();
                        QSqlDatabase db = s.database();
                        const qint64 groupId = uc::toInt64(o.value(QStringLiteral("accountGroupId")));
                        // The group is checked before the account, so a request wrong in both is
                        // answered about the group.
                        if (ownedRow(db, groupTable, groupColumns, groupId, r.userId).isEmpty())
                            return UserCentreReply::error(404, QStringLiteral("账户组不存在"));
                        // Only the caller's own account goes into the caller's group.
                        const qint64 accountId = uc::toInt64(o.value(QStringLiteral("accountId")));
                        // uc_account is not among the tables accountGroupSchema creates; it must
                        // exist before this route is used.
                        if (uc::ownerOf(db, QStringLiteral("uc_account"), accountId) != r.userId)
                            return UserCentreReply::error(404, QStringLiteral("账户不存在"));
                        // Both names are stored as the client sent them, without comparing them to
                        // the group or account they describe, so they are copies that do not
                        // follow a later rename. No constraint stops the same account from being
                        // linked to a group twice; each link has its own id.
                        const qint64 id = uc::insert(
                            db, linkTable, linkColumns.mid(1),
                            {r.userId, accountId, groupId,
                             o.value(QStringLiteral("accountName")).toString(),
                             o.value(QStringLiteral("accountGroupName")).toString(),
                             uc::toInt64(o.value(QStringLiteral("valid")))});
                        if (!id)
                            return storeFailed();
                        return UserCentreReply::ok(ownedRow(db, linkTable, linkColumns, id, r.userId));
                    });

    server.addRoute(QStringLiteral("GET"), QStringLiteral("accountandgroup/getAccountAndGroupField"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        // Returns the caller's links across all groups; each row's accountGroupId
                        // tells which group it belongs to.
                        return listOf(r, s, linkTable, linkColumns);
                    });

    server.addRoute(QStringLiteral("DELETE"), QStringLiteral("accountandgroup/deletebyid"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        QSqlDatabase db = s.database();
                        // This is the id of the link row, not of the account or the group, so one
                        // link goes and any others of the same account stay.
                        const qint64 id = uc::idOf(r.segment(0));
                        if (ownedRow(db, linkTable, linkColumns, id, r.userId).isEmpty())
                            return UserCentreReply::error(404, QStringLiteral("账户与账户组的关联不存在"));
                        if (!uc::exec(db, QStringLiteral("DELETE FROM uc_account_and_group WHERE id = ?"), {id}))
                            return storeFailed();
                        return UserCentreReply::ok();
                    });

    // The group id first, the user id second.
    server.addRoute(QStringLiteral("DELETE"), QStringLiteral("accountandgroup/deletebyaccountgroupid"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        // With 12 and 7 as the two segments, the links of group 12 are deleted,
                        // provided that the caller is user 7.
                        if (uc::idOf(r.segment(1)) != r.userId)
                            return otherUser();
                        QSqlDatabase db = s.database();
                        // The group itself is not looked up, because it may already have been
                        // deleted while its links remain. The userId condition takes the place of
                        // that ownership check: naming another user's group cannot remove that
                        // user's links.
                        if (!uc::exec(db,
                                      QStringLiteral("DELETE FROM uc_account_and_group WHERE accountGroupId = ? "
                                                     "AND userId = ?"),
                                      {uc::idOf(r.segment(0)), r.userId}))
                            return storeFailed();
                        return UserCentreReply::ok();
                    });
}

} // namespace sim
