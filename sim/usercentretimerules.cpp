// timecondorderrule/* and product/*: the user's time-conditional and time-range order rules, the
// trigger engine that fires them on the peer's clock, and the product list. Bodies must carry
// exactly the keys the terminal sends; a user reaches only his own rules.
#include "sim/usercentretimerules.h"

#include "sim/usercentreroutes.h"
#include "sim/usercentreserver.h"
#include "sim/tradeaccounts.h"

#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTime>
#include <QVariant>

namespace sim {

namespace {

enum class Kind { Int, Real, Text };
struct Column
{
    const char *name;
    Kind kind;
};

// The stored rule; the keys the add body of a time rule carries, in order.
const Column timeBodyColumns[] = {
    {"userId", Kind::Int},         {"accountId", Kind::Int},      {"instrumentId", Kind::Text},
    {"time", Kind::Text},          {"triggerMode", Kind::Int},    {"triggerPrice", Kind::Real},
    {"tradeDirection", Kind::Int}, {"tradeOffset", Kind::Int},    {"priceOrderMode", Kind::Int},
    {"customOrderPrice", Kind::Real}, {"volume", Kind::Int},      {"validTimeRange", Kind::Int},
    {"valid", Kind::Int},          {"triggerState", Kind::Int},   {"overdue", Kind::Int},
    {"timeOrOpen", Kind::Int},     {"qianOrHou", Kind::Int},      {"seconds", Kind::Int}};
// The range part a range body adds.
const Column rangeBodyColumns[] = {{"productId", Kind::Text},
                                   {"tradeordertype", Kind::Int},
                                   {"tradehedgetype", Kind::Int},
                                   {"customno", Kind::Int},
                                   {"istimerangeorder", Kind::Int}};

// When a rule relative to the open counts from.
const QTime marketOpen(9, 0, 0);

QStringList keysOf(bool range, bool withId)
{
    QStringList keys;
    for (const Column &c : timeBodyColumns)
        keys << QLatin1String(c.name);
    if (range) {
        for (const Column &c : rangeBodyColumns)
            keys << QLatin1String(c.name);
    }
    if (withId)
        keys << QStringLiteral("id");
    return keys;
}

bool typeFits(const QJsonValue &v, Kind kind)
{
    return kind == Kind::Text ? v.isString() : v.isDouble();
}

QVariant valueOf(const QJsonValue &v, Kind kind)
{
    switch (kind) {
    case Kind::Int:
        return uc::toInt64(v);
    case Kind::Real:
        return v.toDouble();
    case Kind::Text:
        return v.toString();
    }
    return QVariant();
}

// Exactly the expected keys, each of its JSON type, and the token's own user.
bool checkBody(const UserCentreRequest &request, bool range, bool withId, QJsonObject *body)
{
    if (!request.json.isObject())
        return false;
    *body = request.json.toObject();
    QStringList keys = body->keys();
    QStringList expected = keysOf(range, withId);
    keys.sort();
    expected.sort();
    if (keys != expected)
        return false;
    for (const Column &c : timeBodyColumns) {
        if (!typeFits(body->value(QLatin1String(c.name)), c.kind))
            return false;
    }
    if (range) {
        for (const Column &c : rangeBodyColumns) {
            if (!typeFits(body->value(QLatin1String(c.name)), c.kind))
                return false;
        }
    }
    return uc::toInt64(body->value(QStringLiteral("userId"))) == request.userId;
}

QJsonArray select(QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    if (!uc::exec(db, sql, values, &q))
        return QJsonArray();
    return uc::rows(q);
}

QJsonObject ruleRow(QSqlDatabase &db, qint64 id)
{
    return select(db, QStringLiteral("SELECT * FROM uc_time_rule WHERE id = ?"), {id}).at(0).toObject();
}

bool ownsRule(QSqlDatabase &db, qint64 id, qint64 userId, bool range)
{
    QSqlQuery q(db);
    return uc::exec(db,
                    QStringLiteral("SELECT 1 FROM uc_time_rule WHERE id = ? AND userId = ? AND istimerangeorder = ?"),
                    {id, userId, range ? 1 : 0}, &q)
        && q.next();
}

// Accounts belong to the account routes' table.
bool ownsAccount(QSqlDatabase &db, const QJsonObject &body, qint64 userId)
{
    QSqlQuery q(db);
    return uc::exec(db, QStringLiteral("SELECT 1 FROM uc_account WHERE id = ? AND userId = ?"),
                    {uc::toInt64(body.value(QStringLiteral("accountId"))), userId}, &q)
        && q.next();
}

// The time pinned in the store, else the market clock; both read as China time.
QDateTime clockOf(UserCentreServer &server, QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (uc::exec(db, QStringLiteral("SELECT now FROM uc_sim_clock WHERE id = 1"), {}, &q) && q.next()) {
        const QDateTime at = QDateTime::fromString(q.value(0).toString(), Qt::ISODate);
        if (at.isValid())
            return MarketClock::chinaTime(at);
    }
    return server.marketClock()->now();
}

QString tradingDateOf(const QDateTime &at)
{
    return MarketClock::dayText(MarketClock::tradingDayOf(at));
}

// A rule's time counts from when it was last stored (added or updated): the trading day it was
// stored in is its own.
void noteStored(UserCentreServer &server, QSqlDatabase &db, qint64 id)
{
    uc::exec(db, QStringLiteral("INSERT OR REPLACE INTO uc_time_rule_stored (ruleId, storedAt) VALUES (?, ?)"),
             {id, clockOf(server, db).toString(Qt::ISODate)});
}

// When the rule was last stored, read as China time; invalid when the store never kept it.
QDateTime storedAt(QSqlDatabase &db, qint64 id)
{
    QSqlQuery q(db);
    if (uc::exec(db, QStringLiteral("SELECT storedAt FROM uc_time_rule_stored WHERE ruleId = ?"), {id}, &q) && q.next())
        return QDateTime::fromString(q.value(0).toString(), Qt::ISODate).toTimeZone(MarketClock::zone());
    return QDateTime();
}

// What a waiting rule does on the clock `now`.
enum class RuleTurn { Wait, Fire, Overdue };

// A rule due at `due` (time of day). A rule valid for the day belongs to the trading day it was
// stored in: it fires when its time comes in that day, and is overdue once its time had passed
// when it was stored or that day is over. A rule valid until deleted fires at the first coming of
// its time in a trading day after its storing, however late the clock is read. A rule stored before
// the store kept these times, or a clock set back before its storing, counts on the day of the
// clock alone.
RuleTurn turnOf(const QDateTime &stored, bool forTheDay, const QTime &due, const QDateTime &now)
{
    const QDate today = MarketClock::tradingDayOf(now);
    if (!stored.isValid() || stored > now)
        return now >= MarketClock::timeInTradingDay(today, due) ? RuleTurn::Fire : RuleTurn::Wait;
    QDate day = MarketClock::tradingDayOf(stored);
    QDateTime at = MarketClock::timeInTradingDay(day, due);
    if (at <= stored) {
        if (forTheDay)
            return RuleTurn::Overdue;
        day = MarketClock::nextTradingDay(day);
        at = MarketClock::timeInTradingDay(day, due);
    }
    if (forTheDay && today != day)
        return RuleTurn::Overdue;
    return now >= at ? RuleTurn::Fire : RuleTurn::Wait;
}

// Fires one rule: marks it triggered and, the first time only, hands it with its account to the
// server's trigger hooks, so that a rule triggered again never orders twice.
void markTriggered(UserCentreServer &server, QSqlDatabase &db, qint64 id, const QDateTime &at)
{
    QSqlQuery q(db);
    if (!uc::exec(db,
                  QStringLiteral("UPDATE uc_time_rule SET triggerState = 1, tradingDate = ?, yesterdayOrToday = 0 "
                                 "WHERE id = ? AND triggerState = 0"),
                  {tradingDateOf(at), id}, &q)
        || q.numRowsAffected() != 1)
        return;
    const QJsonObject rule = ruleRow(db, id);
    const QJsonObject account =
        select(db, QStringLiteral("SELECT accountName, localRemoteType FROM uc_account WHERE id = ?"),
               {uc::toInt64(rule.value(QStringLiteral("accountId")))})
            .at(0)
            .toObject();
    if (account.isEmpty())
        return;
    for (const auto &hook : server.timeRuleTriggerHooks())
        hook(rule, account.value(QStringLiteral("accountName")).toString(),
             int(uc::toInt64(account.value(QStringLiteral("localRemoteType")))));
}

// The trigger engine: every valid, untriggered rule whose time has come on the peer's clock fires;
// one valid for the day whose day or time has gone is marked overdue instead and never fires (an
// update that stores it again in a day where its time is still to come arms it again). A clock-time
// rule is due at its time of day; an open-relative one at the open plus or minus its seconds. The
// price condition is not checked: this peer has no quotes.
void fireDueRules(UserCentreServer &server, QSqlDatabase &db, qint64 userId)
{
    const QDateTime now = clockOf(server, db);
    const QJsonArray pending =
        select(db,
               QStringLiteral("SELECT id, time, timeOrOpen, qianOrHou, seconds, validTimeRange, overdue FROM uc_time_rule "
                              "WHERE userId = ? AND triggerState = 0 AND valid = 1 ORDER BY id"),
               {userId});
    for (const QJsonValue &v : pending) {
        const QJsonObject r = v.toObject();
        QTime due;
        if (uc::toInt64(r.value(QStringLiteral("timeOrOpen"))) == 1) {
            const int seconds = int(uc::toInt64(r.value(QStringLiteral("seconds"))));
            if (seconds < 0)
                continue;
            due = marketOpen.addSecs(uc::toInt64(r.value(QStringLiteral("qianOrHou"))) == 0 ? -seconds : seconds);
        } else {
            due = QTime::fromString(r.value(QStringLiteral("time")).toString(), QStringLiteral("HH:mm:ss"));
        }
        if (!due.isValid())
            continue;
        const qint64 id = uc::toInt64(r.value(QStringLiteral("id")));
        const bool forTheDay = uc::toInt64(r.value(QStringLiteral("validTimeRange"))) == 0;
        const RuleTurn turn = turnOf(storedAt(db, id), forTheDay, due, now);
        const int overdue = turn == RuleTurn::Overdue ? 1 : 0;
        if (overdue != uc::toInt64(r.value(QStringLiteral("overdue"))))
            uc::exec(db, QStringLiteral("UPDATE uc_time_rule SET overdue = ? WHERE id = ?"), {overdue, id});
        if (turn == RuleTurn::Fire)
            markTriggered(server, db, id, now);
    }
}

// A rule of an earlier trading day than the clock's reads "往日": the day it fired in, else the day
// it was last stored in.
void markEarlierDays(UserCentreServer &server, QSqlDatabase &db, qint64 userId)
{
    const QString today = tradingDateOf(clockOf(server, db));
    const QJsonArray rules = select(db,
                                    QStringLiteral("SELECT id, tradingDate, yesterdayOrToday FROM uc_time_rule "
                                                   "WHERE userId = ? ORDER BY id"),
                                    {userId});
    for (const QJsonValue &v : rules) {
        const QJsonObject r = v.toObject();
        const qint64 id = uc::toInt64(r.value(QStringLiteral("id")));
        QString day = r.value(QStringLiteral("tradingDate")).toString();
        if (day.isEmpty()) {
            const QDateTime stored = storedAt(db, id);
            if (stored.isValid())
                day = tradingDateOf(stored);
        }
        const int earlier = !day.isEmpty() && day < today ? 1 : 0;
        if (earlier != uc::toInt64(r.value(QStringLiteral("yesterdayOrToday"))))
            uc::exec(db, QStringLiteral("UPDATE uc_time_rule SET yesterdayOrToday = ? WHERE id = ?"), {earlier, id});
    }
}

bool timeRuleSchema(QSqlDatabase &db)
{
    return uc::createTables(
        db,
        {QStringLiteral("CREATE TABLE IF NOT EXISTS uc_time_rule (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                        "userId INTEGER NOT NULL, accountId INTEGER NOT NULL, instrumentId TEXT NOT NULL DEFAULT '',"
                        "time TEXT NOT NULL DEFAULT '', triggerMode INTEGER NOT NULL DEFAULT -1,"
                        "triggerPrice REAL NOT NULL DEFAULT 0, tradeDirection INTEGER NOT NULL DEFAULT 0,"
                        "tradeOffset INTEGER NOT NULL DEFAULT 0, priceOrderMode INTEGER NOT NULL DEFAULT 0,"
                        "customOrderPrice REAL NOT NULL DEFAULT -100000000, volume INTEGER NOT NULL DEFAULT 0,"
                        "validTimeRange INTEGER NOT NULL DEFAULT 0, valid INTEGER NOT NULL DEFAULT 1,"
                        "triggerState INTEGER NOT NULL DEFAULT 0, overdue INTEGER NOT NULL DEFAULT 0,"
                        "tradingDate TEXT NOT NULL DEFAULT '', yesterdayOrToday INTEGER NOT NULL DEFAULT 0,"
                        "timeOrOpen INTEGER NOT NULL DEFAULT 0, qianOrHou INTEGER NOT NULL DEFAULT -1,"
                        "seconds INTEGER NOT NULL DEFAULT -1, productId TEXT NOT NULL DEFAULT '',"
                        "tradeordertype INTEGER NOT NULL DEFAULT 0, tradehedgetype INTEGER NOT NULL DEFAULT 0,"
                        "customno INTEGER NOT NULL DEFAULT -1, istimerangeorder INTEGER NOT NULL DEFAULT 0)"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS uc_sim_clock (id INTEGER PRIMARY KEY, now TEXT)"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS uc_time_rule_stored (ruleId INTEGER PRIMARY KEY, storedAt TEXT)"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS uc_product (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                        "productSymbol TEXT NOT NULL UNIQUE, productName TEXT NOT NULL DEFAULT '',"
                        "productType INTEGER NOT NULL DEFAULT 0, exchange TEXT NOT NULL DEFAULT '',"
                        "priceTick REAL NOT NULL DEFAULT 0, tradeTime1 TEXT NOT NULL DEFAULT '',"
                        "tradeTime2 TEXT NOT NULL DEFAULT '', tradeTime3 TEXT NOT NULL DEFAULT '',"
                        "tradeTime4 TEXT NOT NULL DEFAULT '', tradeTime5 TEXT NOT NULL DEFAULT '',"
                        "parity INTEGER NOT NULL DEFAULT 0)")});
}

bool timeRuleSeed(QSqlDatabase &db, const QJsonObject &fixture)
{
    return uc::seedTable(db, QStringLiteral("uc_product"), fixture.value(QStringLiteral("products")).toArray(),
                         {QStringLiteral("id"), QStringLiteral("productSymbol"), QStringLiteral("productName"),
                          QStringLiteral("productType"), QStringLiteral("exchange"), QStringLiteral("priceTick"),
                          QStringLiteral("tradeTime1"), QStringLiteral("tradeTime2"), QStringLiteral("tradeTime3"),
                          QStringLiteral("tradeTime4"), QStringLiteral("tradeTime5"), QStringLiteral("parity")});
}

// The columns and values of a checked body, without "id".
void bodyColumns(const QJsonObject &body, bool range, QStringList *names, QVariantList *values)
{
    for (const Column &c : timeBodyColumns) {
        *names << QLatin1String(c.name);
        *values << valueOf(body.value(QLatin1String(c.name)), c.kind);
    }
    if (range) {
        for (const Column &c : rangeBodyColumns) {
            *names << QLatin1String(c.name);
            *values << valueOf(body.value(QLatin1String(c.name)), c.kind);
        }
    }
}

UserCentreReply badBody()
{
    return UserCentreReply::error(400, QStringLiteral("请求参数错误"));
}

UserCentreReply noRule()
{
    return UserCentreReply::error(404, QStringLiteral("条件单不存在"));
}

UserCentreReply insertRule(const UserCentreRequest &request, UserCentreServer &server, bool range, qint64 *id)
{
    QJsonObject body;
    if (!checkBody(request, range, false, &body))
        return badBody();
    QStringList names;
    QVariantList values;
    bodyColumns(body, range, &names, &values);
    if (range) {
        // The flag is the store's own: a range add is a range rule whatever the body says.
        values[names.indexOf(QStringLiteral("istimerangeorder"))] = 1;
    }
    QStringList marks;
    for (int i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    QSqlDatabase db = server.database();
    if (!ownsAccount(db, body, request.userId))
        return UserCentreReply::error(403, QStringLiteral("无权使用该账户"));
    QSqlQuery q(db);
    if (!uc::exec(db,
                  QStringLiteral("INSERT INTO uc_time_rule (%1) VALUES (%2)")
                      .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                  values, &q))
        return UserCentreReply::error(500, QStringLiteral("保存失败"));
    *id = q.lastInsertId().toLongLong();
    noteStored(server, db, *id);
    return UserCentreReply::ok();
}

UserCentreReply addTimeRule(const UserCentreRequest &request, UserCentreServer &server)
{
    qint64 id = 0;
    UserCentreReply reply = insertRule(request, server, false, &id);
    if (reply.code == 0) {
        QSqlDatabase db = server.database();
        reply.data = ruleRow(db, id);
    }
    return reply;
}

UserCentreReply addRangeRule(const UserCentreRequest &request, UserCentreServer &server)
{
    qint64 id = 0;
    UserCentreReply reply = insertRule(request, server, true, &id);
    if (reply.code != 0)
        return reply;
    // This reply has its own shape: a few keys, three of the range keys in camel case.
    QSqlDatabase db = server.database();
    const QJsonObject row = ruleRow(db, id);
    QJsonObject data;
    for (const char *key : {"id", "userId", "accountId", "instrumentId", "tradeDirection", "tradeOffset",
                            "customOrderPrice", "volume", "valid", "productId", "customno"})
        data.insert(QLatin1String(key), row.value(QLatin1String(key)));
    data.insert(QStringLiteral("tradeOrderType"), row.value(QStringLiteral("tradeordertype")));
    data.insert(QStringLiteral("tradeHedgeType"), row.value(QStringLiteral("tradehedgetype")));
    data.insert(QStringLiteral("isTimeRangeOrder"), row.value(QStringLiteral("istimerangeorder")));
    reply.data = data;
    return reply;
}

UserCentreHandler updateRule(bool range)
{
    return [range](const UserCentreRequest &request, UserCentreServer &server) {
        QJsonObject body;
        if (!checkBody(request, range, true, &body))
            return badBody();
        QSqlDatabase db = server.database();
        const qint64 id = uc::toInt64(body.value(QStringLiteral("id")));
        if (!ownsRule(db, id, request.userId, range))
            return noRule();
        if (!ownsAccount(db, body, request.userId))
            return UserCentreReply::error(403, QStringLiteral("无权使用该账户"));
        QStringList names;
        QVariantList values;
        bodyColumns(body, range, &names, &values);
        QStringList sets;
        for (const QString &n : names)
            sets << n + QStringLiteral("=?");
        values << id;
        if (!uc::exec(db, QStringLiteral("UPDATE uc_time_rule SET %1 WHERE id = ?").arg(sets.join(QLatin1Char(','))),
                      values))
            return UserCentreReply::error(500, QStringLiteral("保存失败"));
        noteStored(server, db, id);
        return UserCentreReply::ok(ruleRow(db, id));
    };
}

UserCentreHandler deleteRule(bool range)
{
    return [range](const UserCentreRequest &request, UserCentreServer &server) {
        QSqlDatabase db = server.database();
        const qint64 id = uc::idOf(request.segment(0));
        if (!ownsRule(db, id, request.userId, range))
            return noRule();
        uc::exec(db, QStringLiteral("DELETE FROM uc_time_rule WHERE id = ?"), {id});
        return UserCentreReply::ok();
    };
}

// The user's rules of one kind; the "last" lists fire the due rules first.
UserCentreHandler listRules(bool range, bool fireFirst)
{
    return [range, fireFirst](const UserCentreRequest &request, UserCentreServer &server) {
        if (uc::idOf(request.segment(0)) != request.userId)
            return UserCentreReply::error(403, QStringLiteral("无权访问该用户的数据"));
        QSqlDatabase db = server.database();
        if (fireFirst)
            fireDueRules(server, db, request.userId);
        markEarlierDays(server, db, request.userId);
        return UserCentreReply::ok(select(
            db, QStringLiteral("SELECT * FROM uc_time_rule WHERE userId = ? AND istimerangeorder = ? ORDER BY id"),
            {request.userId, range ? 1 : 0}));
    };
}

UserCentreReply getProducts(const UserCentreRequest &request, UserCentreServer &server)
{
    if (uc::idOf(request.segment(0)) != request.userId)
        return UserCentreReply::error(403, QStringLiteral("无权访问该用户的数据"));
    QSqlDatabase db = server.database();
    QJsonArray products = select(db, QStringLiteral("SELECT * FROM uc_product ORDER BY id"), {});
    for (int i = 0; i < products.size(); ++i) {
        QJsonObject p = products.at(i).toObject();
        p.insert(QStringLiteral("productType"), uc::toInt64(p.value(QStringLiteral("productType"))) != 0);
        products[i] = p;
    }
    return UserCentreReply::ok(products);
}

// Whether the named product trades at the peer's clock: code 0 inside one of its sections, 1 outside.
UserCentreReply getProductTimeRange(const UserCentreRequest &request, UserCentreServer &server)
{
    QSqlDatabase db = server.database();
    const QJsonObject p = select(db, QStringLiteral("SELECT * FROM uc_product WHERE productSymbol = ?"),
                                 {request.segment(0)})
                              .at(0)
                              .toObject();
    if (p.isEmpty())
        return UserCentreReply::error(2, QStringLiteral("品种不存在"));
    const QTime now = clockOf(server, db).time();
    for (int i = 1; i <= 5; ++i) {
        const QString section = p.value(QStringLiteral("tradeTime%1").arg(i)).toString().section(QLatin1Char(','), 0, 0);
        const QTime start = QTime::fromString(section.section(QLatin1Char('-'), 0, 0), QStringLiteral("HH:mm"));
        const QTime end = QTime::fromString(section.section(QLatin1Char('-'), 1, 1), QStringLiteral("HH:mm"));
        if (!start.isValid() || !end.isValid())
            continue;
        // A night section may run past midnight.
        const bool inside = start <= end ? (now >= start && now < end) : (now >= start || now < end);
        if (inside)
            return UserCentreReply::ok();
    }
    return UserCentreReply::error(1, QStringLiteral("不在交易时间内"));
}

UserCentreReply setClock(const UserCentreRequest &request, UserCentreServer &server)
{
    QSqlDatabase db = server.database();
    const QString now = request.json.toObject().value(QStringLiteral("now")).toString();
    if (!uc::exec(db, QStringLiteral("INSERT OR REPLACE INTO uc_sim_clock (id, now) VALUES (1, ?)"), {now}))
        return UserCentreReply::error(500, QStringLiteral("保存失败"));
    return UserCentreReply::ok();
}

UserCentreReply fireRule(const UserCentreRequest &request, UserCentreServer &server)
{
    QSqlDatabase db = server.database();
    const qint64 id = uc::idOf(request.segment(0));
    if (ruleRow(db, id).isEmpty())
        return UserCentreReply::error(404, QStringLiteral("条件单不存在"));
    markTriggered(server, db, id, clockOf(server, db));
    return UserCentreReply::ok();
}

// A deleted account takes its rules with it; the account deletion's reply lists them.
QJsonArray deleteAccountRules(QSqlDatabase &db, qint64 accountId)
{
    const QJsonArray removed = select(
        db, QStringLiteral("SELECT * FROM uc_time_rule WHERE accountId = ? AND istimerangeorder = 0 ORDER BY id"),
        {accountId});
    uc::exec(db, QStringLiteral("DELETE FROM uc_time_rule WHERE accountId = ?"), {accountId});
    return removed;
}

} // namespace

void registerTimeRuleRoutes(UserCentreServer &server)
{
    server.addSchema(timeRuleSchema);
    server.addSeed(timeRuleSeed);
    server.addAccountDeleteHook(deleteAccountRules);
    const QString base = QStringLiteral("timecondorderrule/");
    server.addRoute(QStringLiteral("GET"), base + QStringLiteral("getTimeCondOrderRule"), true, listRules(false, false));
    server.addRoute(QStringLiteral("GET"), base + QStringLiteral("getLastTimeCondOrderRule"), true, listRules(false, true));
    server.addRoute(QStringLiteral("POST"), base + QStringLiteral("add"), true, addTimeRule);
    server.addRoute(QStringLiteral("PUT"), base + QStringLiteral("update"), true, updateRule(false));
    server.addRoute(QStringLiteral("DELETE"), base + QStringLiteral("delete"), true, deleteRule(false));
    server.addRoute(QStringLiteral("POST"), base + QStringLiteral("addRangeOrder"), true, addRangeRule);
    server.addRoute(QStringLiteral("PUT"), base + QStringLiteral("updateTimeRangeCondOrderRule"), true, updateRule(true));
    server.addRoute(QStringLiteral("DELETE"), base + QStringLiteral("deleteTimeRangeCondOrderRule"), true, deleteRule(true));
    server.addRoute(QStringLiteral("GET"), base + QStringLiteral("getTimeRangeCondOrderRule"), true, listRules(true, false));
    server.addRoute(QStringLiteral("GET"), base + QStringLiteral("getLastTimeRangeCondOrderRule"), true,
                    listRules(true, true));
    server.addRoute(QStringLiteral("GET"), QStringLiteral("product/getProduct"), true, getProducts);
    server.addRoute(QStringLiteral("GET"), QStringLiteral("product/getProductTimeRange"), true, getProductTimeRange);
    // Control calls of the simulation, for scripts driving a running peer; tests use the functions below.
    server.addRoute(QStringLiteral("POST"), QStringLiteral("simcontrol/clock"), false, setClock);
    server.addRoute(QStringLiteral("POST"), QStringLiteral("simcontrol/trigger"), false, fireRule);
}

void setUserCentreClock(UserCentreServer &server, const QDateTime &now)
{
    const QString text = now.isValid() ? now.toString(Qt::ISODate) : QString();
    server.withDatabase([&text](QSqlDatabase &db) {
        uc::exec(db, QStringLiteral("INSERT OR REPLACE INTO uc_sim_clock (id, now) VALUES (1, ?)"), {text});
    });
}

bool triggerTimeRule(UserCentreServer &server, qint64 ruleId)
{
    bool done = false;
    server.withDatabase([&](QSqlDatabase &db) {
        done = !ruleRow(db, ruleId).isEmpty();
        if (done)
            markTriggered(server, db, ruleId, clockOf(server, db));
    });
    return done;
}

int placeTimeRuleOrder(TradeAccounts &accounts, const QString &accountName, const QJsonObject &rule)
{
    using Price = TradeAccounts::OrderPrice;
    const int mode = int(uc::toInt64(rule.value(QStringLiteral("priceOrderMode"))));
    if (mode < 0 || mode > 3)
        return TradeBook::GeneralError;
    const Price pricing[] = {Price::Opposite, Price::Market, Price::Over, Price::Limit};
    // A rule knows open and close only; a close takes any day's position.
    const int offset = uc::toInt64(rule.value(QStringLiteral("tradeOffset"))) == 0 ? 0 : 1;
    return accounts.placeOrder(accountName, rule.value(QStringLiteral("instrumentId")).toString(),
                               int(uc::toInt64(rule.value(QStringLiteral("tradeDirection")))), offset, pricing[mode],
                               rule.value(QStringLiteral("customOrderPrice")).toDouble(),
                               int(uc::toInt64(rule.value(QStringLiteral("volume")))));
}

} // namespace sim
