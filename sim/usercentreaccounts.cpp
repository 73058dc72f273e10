// account/*: the futures accounts of a user on both roads (1 local CTP, 2 the firm's trade server).
// Every call works on the token's own user only.
#include "sim/usercentreroutes.h"
#include "sim/usercentreserver.h"

#include "sim/counterfront.h"
#include "sim/tradeaccounts.h"
#include "sim/usercentretimerules.h"

#include <QJsonArray>
#include <QPointer>
#include <QSqlDatabase>

namespace sim {

namespace {

const QString table = QStringLiteral("uc_account");
// Every column but `id`, in the order bodyValues() gives them.
const QStringList writtenColumns{
    QStringLiteral("userId"),      QStringLiteral("clientType"),  QStringLiteral("customBrokerId"),
    QStringLiteral("accountName"), QStringLiteral("accountPassword"), QStringLiteral("brokerid"),
    QStringLiteral("appid"),       QStringLiteral("authcode"),    QStringLiteral("productinfo"),
    QStringLiteral("memo"),        QStringLiteral("relayServerId"), QStringLiteral("localRemoteType"),
    QStringLiteral("valid")};
// Depends on writtenColumns being defined above it. Reads and the seed use this list, so replies
// carry the id and fixture rows can set it.
const QStringList accountColumns = QStringList{QStringLiteral("id")} + writtenColumns;
// Indexes 3 to 9 of writtenColumns, accountName to memo. Inserting or moving a column there shifts
// this slice, and bodyValues() would then bind values to the wrong columns.
const QStringList textColumns = writtenColumns.mid(3, 7);
const QString noAccountText = QStringLiteral("账户不存在");

// IF NOT EXISTS leaves a table that is already there as it is, so a column added here does not
// reach an existing database. The table has no UNIQUE constraint on name and broker; refuseAdd()
// and refuseUpdate() keep a user's accounts distinct instead.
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
    return uc::seedTable(db, table, fixture.value(QStringLiteral("accounts")).toArray(), accountColumns);
}

// Gives thirteen values by position for writtenColumns: three numbers, the seven texts, three
// numbers. Nothing is read from the stored row, so an update has to send the full record, not just
// the changed fields.
QVariantList bodyValues(const QJsonObject &body)
{
    QVariantList values{uc::toInt64(body.value(QStringLiteral("userId"))),
                        uc::toInt64(body.value(QStringLiteral("clientType"))),
                        uc::toInt64(body.value(QStringLiteral("customBrokerId")))};
    for (const QString &c : textColumns)
        values << uc::text(body.value(c));
    // An absent valid counts as 1, so a client that omits it gets an active account; on an update
    // this also turns a stored 0 back into 1.
    values << uc::toInt64(body.value(QStringLiteral("relayServerId")))
           << uc::toInt64(body.value(QStringLiteral("localRemoteType")))
           << (body.contains(QStringLiteral("valid")) ? uc::toInt64(body.value(QStringLiteral("valid"))) : 1);
    return values;
}

// Takes the first row without a check, so callers pass an id that was just inserted or updated.
QJsonObject stored(QSqlDatabase &db, qint64 id)
{
    return uc::select(db, table, accountColumns, QStringLiteral("id = ?"), {id}).at(0).toObject();
}

// A refusal of an add: the same account twice, or more accounts than the user may have.
bool refuseAdd(QSqlDatabase &db, qint64 userId, const QJsonObject &body, UserCentreReply *refusal)
{
    QSqlQuery q(db);
    // The aggregates return one row even for a user without accounts: the count is 0 and the SUM
    // is NULL, which toInt() turns into 0. With maxAccount 3, a third account passes (2 < 3) and a
    // fourth is refused with code 5; a maxAccount of 0 or NULL means no limit. The duplicate test
    // comes first, so a repeat at the limit gets code 4.
    if (!uc::exec(db,
                  QStringLiteral("SELECT COUNT(*), SUM(accountName = ? AND brokerid = ?), "
                                 "(SELECT maxAccount FROM uc_user WHERE id = ?) FROM uc_account WHERE userId = ?"),
                  {uc::text(body.value(QStringLiteral("accountName"))),
                   uc::text(body.value(QStringLiteral("brokerid"))), userId, userId},
                  &q)
        || !q.next())
        *refusal = UserCentreReply::error(500, QStringLiteral("添加失败"));
    else if (q.value(1).toInt() > 0)
        *refusal = UserCentreReply::error(4, QStringLiteral("该账户已存在"));
    else if (q.value(2).toInt() > 0 && q.value(0).toInt() >= q.value(2).toInt())
        *refusal = UserCentreReply::error(5, QStringLiteral("账户数量已达上限"));
    else
        return false;
    return true;
}

// An update that would make the record a second one of an account the user already holds.
bool refuseUpdate(QSqlDatabase &db, qint64 userId, qint64 id, const QJsonObject &body, UserCentreReply *refusal)
{
    QSqlQuery q(db);
    // The id <> ? term leaves the record itself out; without it, saving an account under its
    // unchanged name would be refused as a duplicate. There is no limit check, as an update adds
    // no row.
    if (!uc::exec(db,
                  QStringLiteral("SELECT COUNT(*) FROM uc_account WHERE userId = ? AND id <> ? AND accountName = ? "
                                 "AND brokerid = ?"),
                  {userId, id, uc::text(body.value(QStringLiteral("accountName"))),
                   uc::text(body.value(QStringLiteral("brokerid")))},
                  &q)
        || !q.next())
        *refusal = UserCentreReply::error(500, QStringLiteral("修改失败"));
    else if (q.value(0).toInt() > 0)
        *refusal = UserCentreReply::error(4, QStringLiteral("该账户已存在"));
    else
        return false;
    return true;
}

} // namespace

// Returns the accounts of one road in id order, without those whose valid is 0. A failed query
// gives an empty list, which a caller cannot tell from having no accounts.
QList<StoredAccountLogin> storedAccountLogins(UserCentreServer &server, int localRemoteType)
{
    QList<StoredAccountLogin> out;
    server.withDatabase([&out, localRemoteType](QSqlDatabase &db) {
        QSqlQuery q(db);
        if (!uc::exec(db,
                      QStringLiteral("SELECT userId, accountName, accountPassword, brokerid, appid, authcode "
                                     "FROM uc_account "
                                     "WHERE localRemoteType = ? AND valid <> 0 ORDER BY id"),
                      {localRemoteType}, &q))
            return;
        // Filled by position: the column order of the SELECT has to follow the member order of
        // StoredAccountLogin.
        while (q.next())
            out.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                        q.value(4).toString(), q.value(5).toString()});
    });
    return out;
}

// The hooks go in before the stored accounts are read, so an account added in between still
// arrives through its hook.
void serveCloudAccounts(UserCentreServer &server, TradeAccounts &tradeAccounts)
{
    // The hooks hold a QPointer because they can outlive the object; it turns null once
    // tradeAccounts is destroyed, and they then do nothing.
    QPointer<TradeAccounts> target(&tradeAccounts);
    server.addAccountWriteHook([target](const QJsonObject &account, bool added) {
        // Only new accounts of road 2 go on; an update arrives with added false and is dropped.
        if (!added || account.value(QStringLiteral("localRemoteType")).toInt() != 2 || !target)
            return;
        const QString name = account.value(QStringLiteral("accountName")).toString();
        const QString password = account.value(QStringLiteral("accountPassword")).toString();
        // invokeMethod() runs the lambda in the thread of the target: at once if the hook is
        // already there, otherwise queued. That is why the strings are captured by value and the
        // pointer is tested again inside.
        QMetaObject::invokeMethod(target, [target, name, password] {
            if (target)
                target->addAccount(name, password);
        });
    });
    // A fired rule of a cloud account orders on this trade server; a local account's rule is only
    // marked triggered, its orders go through the CTP counter, which the rules never drive.
    server.addTimeRuleTriggerHook([target](const QJsonObject &rule, const QString &accountName, int road) {
        if (road != 2 || !target)
            return;
        QMetaObject::invokeMethod(target, [target, rule, accountName] {
            if (target)
                placeTimeRuleOrder(*target, accountName, rule);
        });
    });
    for (const StoredAccountLogin &account : storedAccountLogins(server, 2))
        tradeAccounts.addAccount(account.accountName, account.password);
    serveRiskRules(server, tradeAccounts);
}

void serveRiskRules(UserCentreServer &server, TradeAccounts &tradeAccounts)
{
    QPointer<TradeAccounts> target(&tradeAccounts);
    server.addRiskRulesHook([target](QSqlDatabase &db) {
        if (!target)
            return;
        // Read here and not inside the lambda below: a Qt database connection may be used only
        // from the thread that created it, so just the finished hash crosses over.
        const QHash<QString, QList<AppliedRiskRule>> rules = appliedRiskRules(db);
        QMetaObject::invokeMethod(target, [target, rules] {
            if (target)
                target->setRiskRules(rules);
        });
    });
    // The starting set; the hook above covers only later changes.
    QHash<QString, QList<AppliedRiskRule>> rules;
    server.withDatabase([&rules](QSqlDatabase &db) { rules = appliedRiskRules(db); });
    tradeAccounts.setRiskRules(rules);
}

// Unlike the cloud road, updates go on too, so a changed password or auth code reaches the counter
// without a restart.
void serveLocalAccounts(UserCentreServer &server, CounterFront &counter)
{
    QPointer<CounterFront> target(&counter);
    server.addAccountWriteHook([target](const QJsonObject &account, bool) {
        if (account.value(QStringLiteral("localRemoteType")).toInt() != 1 || !target)
            return;
        const CounterAccount login = CounterFront::account(
            uc::text(account.value(QStringLiteral("brokerid"))), uc::text(account.value(QStringLiteral("accountName"))),
            uc::text(account.value(QStringLiteral("accountPassword"))), uc::text(account.value(QStringLiteral("appid"))),
            uc::text(account.value(QStringLiteral("authcode"))));
        QMetaObject::invokeMethod(target, [target, login] {
            if (target)
                target->addAccount(login);
        });
    });
    for (const StoredAccountLogin &a : storedAccountLogins(server, 1))
        counter.addAccount(CounterFront::account(a.brokerId, a.accountName, a.password, a.appId, a.authCode));
}

void registerAccountRoutes(UserCentreServer &server)
{
    server.addSchema(accountSchema);
    server.addSeed(accountSeed);

    server.addRoute(QStringLiteral("GET"), QStringLiteral("account/getAccount"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        if (uc::idOf(r.segment(0)) != r.userId)
                            return UserCentreReply::error(403, uc::othersText);
                        QSqlDatabase db = s.database();
                        return UserCentreReply::ok(
                            uc::select(db, table, accountColumns, QStringLiteral("userId = ?"), {r.userId}));
                    });

    server.addRoute(QStringLiteral("POST"), QStringLiteral("account/add"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        QSqlDatabase db = s.database();
                        UserCentreReply refusal;
                        const QJsonObject body = r.json.toObject();
                        // No table is named, as an add has no stored record yet; the update below
                        // names one.
                        if (!uc::checkOwnBody(db, r, QString(), noAccountText, &refusal))
                            return refusal;
                        if (uc::text(body.value(QStringLiteral("accountName"))).isEmpty())
                            return UserCentreReply::error(1, QStringLiteral("账号不能为空"));
                        if (refuseAdd(db, r.userId, body, &refusal))
                            return refusal;
                        const qint64 id = uc::insert(db, table, writtenColumns, bodyValues(body));
                        if (id <= 0)
                            return UserCentreReply::error(500, QStringLiteral("添加失败"));
                        const QJsonObject account = stored(db, id);
                        for (const auto &hook : s.accountWriteHooks())
                            hook(account, true);
                        return UserCentreReply::ok(account);
                    });

    server.addRoute(QStringLiteral("PUT"), QStringLiteral("account/update"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        QSqlDatabase db = s.database();
                        UserCentreReply refusal;
                        if (!uc::checkOwnBody(db, r, table, noAccountText, &refusal))
                            return refusal;
                        const qint64 id = uc::toInt64(r.json.toObject().value(QStringLiteral("id")));
                        if (refuseUpdate(db, r.userId, id, r.json.toObject(), &refusal))
                            return refusal;
                        if (!uc::update(db, table, writtenColumns, bodyValues(r.json.toObject()), id))
                            return UserCentreReply::error(500, QStringLiteral("修改失败"));
                        // The flag is false here, so the cloud hook ignores the call while the
                        // local one passes the new login on.
                        for (const auto &hook : s.accountWriteHooks())
                            hook(stored(db, id), false);
                        s.riskRulesChanged(db);
                        return UserCentreReply::ok();
                    });

    // Deleting an account takes its ratios with it, and whatever the other groups hooked in (the
    // account's time-conditional rules), which the reply lists.
    server.addRoute(QStringLiteral("DELETE"), QStringLiteral("account/delete"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        QSqlDatabase db = s.database();
                        const qint64 id = uc::idOf(r.segment(0));
                        // A missing account and one of another user get the same reply, so the
                        // caller does not learn that the id exists.
                        if (id <= 0 || uc::ownerOf(db, table, id) != r.userId)
                            return UserCentreReply::error(2, noAccountText);
                        db.transaction();
                        QJsonArray removed;
                        // The hooks run while the account row still exists, so they can look it
                        // up, and inside the transaction, as they get this same connection. Each
                        // result is flattened into one list for the reply; with nothing removed
                        // the reply is an empty array.
                        for (const auto &hook : s.accountDeleteHooks()) {
                            for (const QJsonValue &v : hook(db, id))
                                removed.append(v);
                        }
                        const bool ok = uc::exec(db, QStringLiteral("DELETE FROM uc_ratio WHERE accountId = ?"), {id})
                            && uc::exec(db, QStringLiteral("DELETE FROM uc_account WHERE id = ?"), {id});
                        if (!ok) {
                            // Undoes what the hooks deleted as well, so a failed delete leaves the
                            // account with its rules and ratios.
                            db.rollback();
                            return UserCentreReply::error(500, QStringLiteral("删除失败"));
                        }
                        db.commit();
                        // Comes after the commit, so a delete that was rolled back triggers no
                        // reload of the risk rules.
                        s.riskRulesChanged(db);
                        return UserCentreReply::ok(removed);
                    });
}

} // namespace sim
