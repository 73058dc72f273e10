// riskrule/*, risktemplate/*, riskaction/*, riskruleapply/*, riskaccountdata/*: the user's risk
// rules, the template and action catalogues, rule applications and per-account risk figures. Every
// body must carry exactly the keys the terminal sends; a user reaches only his own records.
#include "sim/usercentreroutes.h"
#include "sim/usercentreserver.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace sim {

namespace {

// These 17 names drive the table's columns, the keys a rule body must have, and the column and
// value order of the insert and the update. Changing the list changes all of them together, but
// not a uc_risk_rule table that already exists. The names are pasted into SQL text, so they must
// stay fixed identifiers.
const QStringList ruleTextKeys{
    QStringLiteral("actionType"), QStringLiteral("actionSubtype"), QStringLiteral("comment"),
    QStringLiteral("param1Value"), QStringLiteral("param2Value"), QStringLiteral("param3Value"),
    QStringLiteral("param4Value"), QStringLiteral("conditionProductValue"), QStringLiteral("conditionTimeValue"),
    QStringLiteral("action1Code"), QStringLiteral("action1Param"), QStringLiteral("action2Code"),
    QStringLiteral("action2Param"), QStringLiteral("action3Code"), QStringLiteral("action3Param"),
    QStringLiteral("action4Code"), QStringLiteral("action4Param")};

// The columns riskSeed fills in uc_risk_template; each must exist in riskSchema's statement. They
// are spelled out separately there, so both places need the same change.
const QStringList templateColumns{
    QStringLiteral("id"), QStringLiteral("actionType"), QStringLiteral("actionSubtype"), QStringLiteral("descText"),
    QStringLiteral("param1Define"), QStringLiteral("param2Define"), QStringLiteral("param3Define"),
    QStringLiteral("param4Define"), QStringLiteral("conditionProduct"), QStringLiteral("conditionTime"),
    QStringLiteral("action1Code"), QStringLiteral("action2Code"), QStringLiteral("action3Code"),
    QStringLiteral("action4Code"), QStringLiteral("description"), QStringLiteral("valid")};

// Does the same for uc_risk_action.
const QStringList actionColumns{QStringLiteral("id"), QStringLiteral("actionCode"), QStringLiteral("descText"),
                                QStringLiteral("param1Define"), QStringLiteral("param2Define"),
                                QStringLiteral("param3Define"), QStringLiteral("valid")};

// The code of a reply that still carries the stored record: the write found one already there.
const int alreadyStoredCode = 101;

// The complete key set of a rule body: 19 names for an add, 20 with the id for an update. The
// order carries no meaning, since ruleBody sorts before comparing.
QStringList ruleKeys(bool withId)
{
    QStringList keys{QStringLiteral("userId")};
    keys << ruleTextKeys << QStringLiteral("valid");
    if (withId)
        keys << QStringLiteral("id");
    return keys;
}

UserCentreReply badBody()
{
    return UserCentreReply::error(400, QStringLiteral("请求参数错误"));
}

// Used where the request itself names another user or an account that is not his. A rule that is
// missing or belongs to someone else is answered with 404 instead.
UserCentreReply notYours()
{
    return UserCentreReply::error(403, QStringLiteral("无权访问该用户的数据"));
}

// A failed query and a query without rows both give an empty array, so callers cannot tell them
// apart. The values fill the placeholders in the order given.
QJsonArray select(QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    if (!uc::exec(db, sql, values, &q))
        return QJsonArray();
    return uc::rows(q);
}

// Mostly used to answer a write with the row as stored, including its id. The table name cannot be
// bound as a value and is pasted in, so pass only fixed names. If there is no such row, at(0) is
// undefined and the result is an empty object.
QJsonObject selectOne(QSqlDatabase &db, const QString &table, qint64 id)
{
    return select(db, QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(table), {id}).at(0).toObject();
}

// The path's user must be the token's user.
bool ownPath(const UserCentreRequest &request)
{
    return uc::idOf(request.segment(0)) == request.userId;
}

// False for a missing row, for another user's row and for a failed query alike. Writes below that
// address a row by id alone depend on this check having been made first.
bool ownsRow(QSqlDatabase &db, const QString &table, qint64 id, qint64 userId)
{
    QSqlQuery q(db);
    return uc::exec(db, QStringLiteral("SELECT 1 FROM %1 WHERE id = ? AND userId = ?").arg(table), {id, userId}, &q)
        && q.next();
}

// Accounts belong to the account routes' table.
bool ownsAccount(QSqlDatabase &db, qint64 accountId, qint64 userId)
{
    return ownsRow(db, QStringLiteral("uc_account"), accountId, userId);
}

bool riskSchema(QSqlDatabase &db)
{
    // Each piece ends with its own comma, as in "actionType TEXT NOT NULL DEFAULT '',", so the
    // text fits between the userId column and the closing valid column.
    QString ruleColumns;
    for (const QString &k : ruleTextKeys)
        ruleColumns += k + QStringLiteral(" TEXT NOT NULL DEFAULT '',");
    // uc_risk_rule_apply has no unique constraint on rule and account, so addApplies looks for
    // duplicates itself. uc_risk_account_data allows one row per account. No foreign keys are
    // declared, which is why deleteRule removes the applications of a rule by hand.
    return uc::createTables(
        db, {QStringLiteral("CREATE TABLE IF NOT EXISTS uc_risk_template (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            "actionType TEXT, actionSubtype TEXT, descText TEXT, param1Define TEXT DEFAULT '',"
                            "param2Define TEXT DEFAULT '', param3Define TEXT DEFAULT '', param4Define TEXT DEFAULT '',"
                            "conditionProduct INTEGER DEFAULT 0, conditionTime INTEGER DEFAULT 0,"
                            "action1Code TEXT DEFAULT '', action2Code TEXT DEFAULT '', action3Code TEXT DEFAULT '',"
                            "action4Code TEXT DEFAULT '', description TEXT DEFAULT '', valid INTEGER DEFAULT 1)"),
             QStringLiteral("CREATE TABLE IF NOT EXISTS uc_risk_action (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            "actionCode TEXT UNIQUE, descText TEXT, param1Define TEXT DEFAULT '',"
                            "param2Define TEXT DEFAULT '', param3Define TEXT DEFAULT '', valid INTEGER DEFAULT 1)"),
             QStringLiteral("CREATE TABLE IF NOT EXISTS uc_risk_rule (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            "userId INTEGER NOT NULL,")
                 + ruleColumns + QStringLiteral("valid INTEGER NOT NULL DEFAULT 1)"),
             QStringLiteral("CREATE TABLE IF NOT EXISTS uc_risk_rule_apply (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            "userId INTEGER NOT NULL, riskRuleId INTEGER NOT NULL, accountId INTEGER NOT NULL,"
                            "valid INTEGER NOT NULL DEFAULT 1)"),
             QStringLiteral("CREATE TABLE IF NOT EXISTS uc_risk_account_data (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            "userId INTEGER NOT NULL, accountId INTEGER NOT NULL UNIQUE,"
                            "accountBaseCapital REAL NOT NULL DEFAULT 0, accountCredit REAL NOT NULL DEFAULT 0,"
                            "valid INTEGER NOT NULL DEFAULT 1)")});
}

// Only the two catalogues are filled from the fixture, the actions after the templates succeeded.
// Rules, applications and account figures come from the add routes.
bool riskSeed(QSqlDatabase &db, const QJsonObject &fixture)
{
    return uc::seedTable(db, QStringLiteral("uc_risk_template"), fixture.value(QStringLiteral("riskTemplates")).toArray(),
                         templateColumns)
        && uc::seedTable(db, QStringLiteral("uc_risk_action"), fixture.value(QStringLiteral("riskActions")).toArray(),
                         actionColumns);
}

// riskrule/add and riskrule/update share the body check and the column list.
bool ruleBody(const UserCentreRequest &request, bool withId, QJsonObject *body)
{
    // *body is written before most checks are done, so callers may use it only after a true
    // result.
    if (!request.json.isObject())
        return false;
    *body = request.json.toObject();
    // With both lists sorted, one comparison finds missing, extra and misspelt keys whatever order
    // they were sent in.
    QStringList keys = body->keys();
    QStringList expected = ruleKeys(withId);
    keys.sort();
    expected.sort();
    if (keys != expected)
        return false;
    // Text fields must arrive as JSON strings, even when they hold figures: "5" passes and 5 is
    // refused. An empty string is allowed.
    for (const QString &k : ruleTextKeys) {
        if (!body->value(k).isString())
            return false;
    }
    // A foreign userId counts as a bad body here, so the rule routes answer it with 400 rather
    // than 403.
    return body->value(QStringLiteral("userId")).isDouble() && body->value(QStringLiteral("valid")).isDouble()
        && uc::toInt64(body->value(QStringLiteral("userId"))) == request.userId;
}

// Gives 19 values in the order userId, the texts of ruleTextKeys, valid. Both addRule and
// updateRule list their columns in this same order, and a change to one of the three needs the
// others changed too.
QVariantList ruleValues(const QJsonObject &body)
{
    QVariantList values{uc::toInt64(body.value(QStringLiteral("userId")))};
    for (const QString &k : ruleTextKeys)
        values << body.value(k).toString();
    values << uc::toInt64(body.value(QStringLiteral("valid")));
    return values;
}

UserCentreReply addRule(const UserCentreRequest &request, UserCentreServer &server)
{
    QJsonObject body;
    if (!ruleBody(request, false, &body))
        return badBody();
    QSqlDatabase db = server.database();
    QSqlQuery q(db);
    // The repeated ",?" supplies 17 placeholders between the one for userId and the one for valid,
    // 19 in all, matching ruleValues.
    const QString sql = QStringLiteral("INSERT INTO uc_risk_rule (userId,%1,valid) VALUES (?%2,?)")
                            .arg(ruleTextKeys.join(QLatin1Char(',')), QStringLiteral(",?").repeated(ruleTextKeys.size()));
    if (!uc::exec(db, sql, ruleValues(body), &q))
        return UserCentreReply::error(500, QStringLiteral("保存失败"));
    // The new id comes from the query that did the insert. riskRulesChanged is not called, because
    // a fresh rule is not yet applied to an account and so adds nothing to appliedRiskRules.
    return UserCentreReply::ok(selectOne(db, QStringLiteral("uc_risk_rule"), q.lastInsertId().toLongLong()));
}

UserCentreReply updateRule(const UserCentreRequest &request, UserCentreServer &server)
{
    QJsonObject body;
    if (!ruleBody(request, true, &body))
        return badBody();
    QSqlDatabase db = server.database();
    const qint64 id = uc::toInt64(body.value(QStringLiteral("id")));
    // The UPDATE below selects by id only, so ownership has to be settled before it. A missing
    // rule and another user's rule get the same 404.
    if (!ownsRow(db, QStringLiteral("uc_risk_rule"), id, request.userId))
        return UserCentreReply::error(404, QStringLiteral("风控规则不存在"));
    QStringList sets{QStringLiteral("userId=?")};
    for (const QString &k : ruleTextKeys)
        sets << k + QStringLiteral("=?");
    sets << QStringLiteral("valid=?");
    // The id goes last because its placeholder stands in the WHERE clause, after the 19 in the SET
    // list.
    QVariantList values = ruleValues(body);
    values << id;
    if (!uc::exec(db, QStringLiteral("UPDATE uc_risk_rule SET %1 WHERE id=?").arg(sets.join(QLatin1Char(','))), values))
        return UserCentreReply::error(500, QStringLiteral("保存失败"));
    // Called after the row is written, since appliedRiskRules reads the rule's text from this
    // table. Applications refer to the rule by id, so they pick up the edit without being touched.
    server.riskRulesChanged(db);
    return UserCentreReply::ok(selectOne(db, QStringLiteral("uc_risk_rule"), id));
}

UserCentreReply deleteRule(const UserCentreRequest &request, UserCentreServer &server)
{
    QSqlDatabase db = server.database();
    const qint64 id = uc::idOf(request.segment(0));
    if (!ownsRow(db, QStringLiteral("uc_risk_rule"), id, request.userId))
        return UserCentreReply::error(404, QStringLiteral("风控规则不存在"));
    // The applications go first, so that at no point one is left pointing at a rule that is gone.
    // The change is reported after both deletes.
    uc::exec(db, QStringLiteral("DELETE FROM uc_risk_rule_apply WHERE riskRuleId = ?"), {id});
    uc::exec(db, QStringLiteral("DELETE FROM uc_risk_rule WHERE id = ?"), {id});
    server.riskRulesChanged(db);
    return UserCentreReply::ok();
}

// GET <path>/<userId>: every row of the user's own table, or the whole catalogue.
UserCentreHandler listOf(const QString &table, bool perUser)
{
    // The table name and the flag are captured by value, because the handler runs long after
    // listOf has returned.
    return [table, perUser](const UserCentreRequest &request, UserCentreServer &server) {
        if (!ownPath(request))
            return notYours();
        QSqlDatabase db = server.database();
        // A catalogue has no userId column to filter by. The path must still name the requesting
        // user, as checked above.
        if (!perUser)
            return UserCentreReply::ok(select(db, QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table), {}));
        return UserCentreReply::ok(
            select(db, QStringLiteral("SELECT * FROM %1 WHERE userId = ? ORDER BY id").arg(table), {request.userId}));
    };
}

UserCentreReply getAccountData(const UserCentreRequest &request, UserCentreServer &server)
{
    if (!ownPath(request))
        return notYours();
    QSqlDatabase db = server.database();
    // A second path segment narrows the list to one account. The userId filter stays in place, so
    // another user's account id simply finds nothing.
    if (request.segments.size() > 1)
        return UserCentreReply::ok(select(db,
                                          QStringLiteral("SELECT * FROM uc_risk_account_data WHERE userId = ? "
                                                         "AND accountId = ? ORDER BY id"),
                                          {request.userId, uc::idOf(request.segment(1))}));
    return UserCentreReply::ok(select(
        db, QStringLiteral("SELECT * FROM uc_risk_account_data WHERE userId = ? ORDER BY id"), {request.userId}));
}

// The expected list is taken by value so that sorting it leaves the caller's list alone. Extra
// keys fail just as missing ones do.
bool sameKeys(const QJsonObject &o, QStringList expected)
{
    QStringList keys = o.keys();
    keys.sort();
    expected.sort();
    return keys == expected;
}

// The key set for an add; updateAccountData puts "id" on top of it.
const QStringList accountDataKeys{QStringLiteral("userId"), QStringLiteral("accountId"),
                                  QStringLiteral("accountBaseCapital"), QStringLiteral("accountCredit"),
                                  QStringLiteral("valid")};

UserCentreReply addAccountData(const UserCentreRequest &request, UserCentreServer &server)
{
    // This body carries the two ids as texts and the amounts and flag as numbers.
    const QJsonObject body = request.json.toObject();
    // toObject gives an empty object for any other JSON, and the checks here refuse that before a
    // field is used.
    if (!request.json.isObject() || !sameKeys(body, accountDataKeys) || !body.value(QStringLiteral("userId")).isString()
        || !body.value(QStringLiteral("accountId")).isString())
        return badBody();
    for (const char *k : {"accountBaseCapital", "accountCredit", "valid"}) {
        if (!body.value(QLatin1String(k)).isDouble())
            return badBody();
    }
    if (uc::toInt64(body.value(QStringLiteral("userId"))) != request.userId)
        return notYours();
    QSqlDatabase db = server.database();
    const qint64 accountId = uc::toInt64(body.value(QStringLiteral("accountId")));
    // Owning the userId in the body is not enough: the account must be the user's as well, or
    // figures could be stored for a stranger's account.
    if (!ownsAccount(db, accountId, request.userId))
        return notYours();
    // Searches by account alone, matching the UNIQUE constraint on accountId; an insert for an
    // account that has a row would fail.
    const QJsonArray existing =
        select(db, QStringLiteral("SELECT * FROM uc_risk_account_data WHERE accountId = ?"), {accountId});
    if (!existing.isEmpty()) {
        // The stored row goes back unchanged and the figures just sent are dropped. With the id in
        // that row the caller can go on to riskaccountdata/update.
        UserCentreReply reply = UserCentreReply::error(alreadyStoredCode, QStringLiteral("该账户已有风控数据"));
        reply.data = existing.at(0);
        return reply;
    }
    QSqlQuery q(db);
    if (!uc::exec(db,
                  QStringLiteral("INSERT INTO uc_risk_account_data (userId, accountId, accountBaseCapital, "
                                 "accountCredit, valid) VALUES (?,?,?,?,?)"),
                  {request.userId, accountId, body.value(QStringLiteral("accountBaseCapital")).toDouble(),
                   body.value(QStringLiteral("accountCredit")).toDouble(), uc::toInt64(body.value(QStringLiteral("valid")))},
                  &q))
        return UserCentreReply::error(500, QStringLiteral("保存失败"));
    return UserCentreReply::ok(selectOne(db, QStringLiteral("uc_risk_account_data"), q.lastInsertId().toLongLong()));
}

// Unlike the add, this body carries all six fields as numbers, the ids included.
UserCentreReply updateAccountData(const UserCentreRequest &request, UserCentreServer &server)
{
    const QJsonObject body = request.json.toObject();
    QStringList keys = accountDataKeys;
    keys << QStringLiteral("id");
    if (!request.json.isObject() || !sameKeys(body, keys))
        return badBody();
    for (const QString &k : keys) {
        if (!body.value(k).isDouble())
            return badBody();
    }
    QSqlDatabase db = server.database();
    const qint64 id = uc::toInt64(body.value(QStringLiteral("id")));
    // Three things must hold: the body names the requesting user, the row is his, and the account
    // it is to point at is his. The last matters because the update may move the row to a
    // different account. All three failures give the same 404.
    if (uc::toInt64(body.value(QStringLiteral("userId"))) != request.userId
        || !ownsRow(db, QStringLiteral("uc_risk_account_data"), id, request.userId)
        || !ownsAccount(db, uc::toInt64(body.value(QStringLiteral("accountId"))), request.userId))
        return UserCentreReply::error(404, QStringLiteral("风控数据不存在"));
    uc::exec(db,
             QStringLiteral("UPDATE uc_risk_account_data SET accountId=?, accountBaseCapital=?, accountCredit=?, "
                            "valid=? WHERE id=?"),
             {uc::toInt64(body.value(QStringLiteral("accountId"))), body.value(QStringLiteral("accountBaseCapital")).toDouble(),
              body.value(QStringLiteral("accountCredit")).toDouble(), uc::toInt64(body.value(QStringLiteral("valid"))), id});
    return UserCentreReply::ok(selectOne(db, QStringLiteral("uc_risk_account_data"), id));
}

UserCentreReply addApplies(const UserCentreRequest &request, UserCentreServer &server)
{
    if (!request.json.isArray())
        return badBody();
    const QJsonArray items = request.json.toArray();
    const QStringList keys{QStringLiteral("userId"), QStringLiteral("riskRuleId"), QStringLiteral("accountId"),
                           QStringLiteral("valid")};
    // This first pass checks the form and userId of the entire array before anything is written,
    // so one malformed item at the end still leaves the table untouched.
    for (const QJsonValue &v : items) {
        if (!v.isObject() || !sameKeys(v.toObject(), keys))
            return badBody();
        for (const QString &k : keys) {
            if (!v.toObject().value(k).isDouble())
                return badBody();
        }
        if (uc::toInt64(v.toObject().value(QStringLiteral("userId"))) != request.userId)
            return notYours();
    }
    QSqlDatabase db = server.database();
    QJsonArray stored;
    bool duplicate = false;
    // Whatever was stored reaches the trade server, also when a later item fails.
    const auto changed = qScopeGuard([&] {
        // Runs at each return below, early ones included, and sends one notice however many items
        // there were. It uses db and stored by reference, so both must be declared before the
        // guard in order to outlive it.
        if (!stored.isEmpty())
            server.riskRulesChanged(db);
    });
    for (const QJsonValue &v : items) {
        const QJsonObject o = v.toObject();
        const qint64 ruleId = uc::toInt64(o.value(QStringLiteral("riskRuleId")));
        const qint64 accountId = uc::toInt64(o.value(QStringLiteral("accountId")));
        // Rule and account ownership is checked item by item, between inserts. If the third item
        // fails here, the first two stay stored although the reply is an error.
        if (!ownsRow(db, QStringLiteral("uc_risk_rule"), ruleId, request.userId))
            return UserCentreReply::error(404, QStringLiteral("风控规则不存在"));
        if (!ownsAccount(db, accountId, request.userId))
            return notYours();
        const QJsonArray existing = select(
            db, QStringLiteral("SELECT * FROM uc_risk_rule_apply WHERE riskRuleId = ? AND accountId = ?"), {ruleId, accountId});
        // An existing application is returned as it stands, and the valid flag sent with the item
        // is not applied. The same pair twice in one request takes this path too: the second finds
        // the row just inserted, and that row appears twice in the reply.
        if (!existing.isEmpty()) {
            duplicate = true;
            stored.append(existing.at(0));
            continue;
        }
        QSqlQuery q(db);
        if (!uc::exec(db,
                      QStringLiteral("INSERT INTO uc_risk_rule_apply (userId, riskRuleId, accountId, valid) "
                                     "VALUES (?,?,?,?)"),
                      {request.userId, ruleId, accountId, uc::toInt64(o.value(QStringLiteral("valid")))}, &q))
            return UserCentreReply::error(500, QStringLiteral("保存失败"));
        stored.append(selectOne(db, QStringLiteral("uc_risk_rule_apply"), q.lastInsertId().toLongLong()));
    }
    // One duplicate is enough for code 101, yet the new items were stored all the same and data
    // lists them together with the old ones. An empty array gives ok with an empty list.
    UserCentreReply reply = duplicate ? UserCentreReply::error(alreadyStoredCode, QStringLiteral("部分规则已应用"))
                                      : UserCentreReply::ok();
    reply.data = stored;
    return reply;
}

UserCentreReply deleteApplies(const UserCentreRequest &request, UserCentreServer &server)
{
    // One segment: the ids joined by ",". Ids that are not the user's count as failed.
    QSqlDatabase db = server.database();
    int succeeded = 0;
    int failed = 0;
    // Empty parts are skipped and not counted, so "4,,5," means the ids 4 and 5.
    const QStringList ids = request.segment(0).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &text : ids) {
        const qint64 id = uc::idOf(text);
        // An id given twice succeeds once and then fails, because its row is already gone the
        // second time.
        if (id > 0 && ownsRow(db, QStringLiteral("uc_risk_rule_apply"), id, request.userId)
            && uc::exec(db, QStringLiteral("DELETE FROM uc_risk_rule_apply WHERE id = ?"), {id}))
            ++succeeded;
        else
            ++failed;
    }
    // One notice covers the entire request, and none is sent when nothing was deleted.
    if (succeeded > 0)
        server.riskRulesChanged(db);
    return UserCentreReply::ok(QJsonObject{{QStringLiteral("succeededCount"), succeeded},
                                           {QStringLiteral("failedCount"), failed}});
}

} // namespace

// Collects the rules in force, keyed by account name, with each list in the order the rules were
// applied. Accounts without such a rule are absent from the result, and a failed query gives an
// empty hash.
QHash<QString, QList<AppliedRiskRule>> appliedRiskRules(QSqlDatabase &db)
{
    QHash<QString, QList<AppliedRiskRule>> out;
    QSqlQuery q(db);
    // The loop below reads these 21 columns by position, so inserting one shifts the indexes after
    // it. An entry needs valid set on account, application and rule, and the rule's owner must be
    // the account's. If several templates match the type and subtype, the one with the lowest id
    // supplies the text; with none the text is empty.
    if (!uc::exec(db,
                  QStringLiteral("SELECT a.accountName, a.id, r.id, r.actionType, r.actionSubtype, r.comment, "
                                 "r.param1Value, r.param2Value, r.param3Value, r.param4Value, "
                                 "r.conditionProductValue, r.conditionTimeValue, r.action1Code, r.action1Param, "
                                 "r.action2Code, r.action2Param, r.action3Code, r.action3Param, r.action4Code, "
                                 "r.action4Param, (SELECT t.descText FROM uc_risk_template t WHERE "
                                 "t.actionType = r.actionType AND t.actionSubtype = r.actionSubtype "
                                 "ORDER BY t.id LIMIT 1) "
                                 "FROM uc_risk_rule_apply p JOIN uc_risk_rule r ON r.id = p.riskRuleId "
                                 "JOIN uc_account a ON a.id = p.accountId AND a.userId = r.userId "
                                 "WHERE a.localRemoteType = 2 AND a.valid <> 0 AND p.valid <> 0 AND r.valid <> 0 "
                                 "ORDER BY p.id"),
                  {}, &q))
        return out;
    while (q.next()) {
        AppliedRiskRule rule;
        rule.accountId = q.value(1).toLongLong();
        rule.ruleId = q.value(2).toLongLong();
        rule.actionType = q.value(3).toString();
        rule.actionSubtype = q.value(4).toString();
        rule.comment = q.value(5).toString();
        // All four parameters are kept, empty ones too, so params[0] is param1Value whatever the
        // others hold.
        for (int i = 6; i < 10; ++i)
            rule.params.append(q.value(i).toString());
        rule.products = q.value(10).toString();
        rule.timeWindow = q.value(11).toString();
        // Codes stand at 12, 14, 16 and 18, each followed by its parameter. A slot without a code
        // is left out together with its parameter, so a rule with only actions 1 and 3 gives two
        // entries, and the list position is not the slot number.
        for (int i = 12; i < 20; i += 2) {
            if (!q.value(i).toString().isEmpty())
                rule.actions.append(qMakePair(q.value(i).toString(), q.value(i + 1).toString()));
        }
        rule.templateText = q.value(20).toString();
        // The first rule for a name creates its list. Accounts with the same name share one list
        // and are told apart by accountId.
        out[q.value(0).toString()].append(rule);
    }
    return out;
}

// The seed writes into tables that riskSchema creates, so the schema has to be applied before it.
// The listOf flag must be true only for tables with a userId column; with false, the rows of all
// users would be returned.
void registerRiskRoutes(UserCentreServer &server)
{
    server.addSchema(riskSchema);
    server.addSeed(riskSeed);
    server.addRoute(QStringLiteral("GET"), QStringLiteral("riskrule/getRiskRule"), true,
                    listOf(QStringLiteral("uc_risk_rule"), true));
    server.addRoute(QStringLiteral("POST"), QStringLiteral("riskrule/add"), true, addRule);
    server.addRoute(QStringLiteral("PUT"), QStringLiteral("riskrule/update"), true, updateRule);
    server.addRoute(QStringLiteral("DELETE"), QStringLiteral("riskrule/delete"), true, deleteRule);
    server.addRoute(QStringLiteral("GET"), QStringLiteral("risktemplate/getRiskTemplate"), true,
                    listOf(QStringLiteral("uc_risk_template"), false));
    server.addRoute(QStringLiteral("GET"), QStringLiteral("riskaction/getRiskAction"), true,
                    listOf(QStringLiteral("uc_risk_action"), false));
    server.addRoute(QStringLiteral("GET"), QStringLiteral("riskruleapply/getRiskRuleApply"), true,
                    listOf(QStringLiteral("uc_risk_rule_apply"), true));
    server.addRoute(QStringLiteral("POST"), QStringLiteral("riskruleapply/add"), true, addApplies);
    server.addRoute(QStringLiteral("DELETE"), QStringLiteral("riskruleapply/delete"), true, deleteApplies);
    server.addRoute(QStringLiteral("GET"), QStringLiteral("riskaccountdata/getRiskAccountData"), true, getAccountData);
    server.addRoute(QStringLiteral("POST"), QStringLiteral("riskaccountdata/add"), true, addAccountData);
    server.addRoute(QStringLiteral("PUT"), QStringLiteral("riskaccountdata/update"), true, updateAccountData);
}

} // namespace sim
