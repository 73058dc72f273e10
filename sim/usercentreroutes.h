#pragma once

#include "sim/riskrulegate.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

class QSqlDatabase;

namespace sim {

class UserCentreServer;
class TradeAccounts;
class CounterFront;
struct UserCentreRequest;
struct UserCentreReply;

// Every route group of the simulated user centre; each lives in its own file, registers its routes,
// its tables and its seed from the fixture (sim/data/usercentre/<group>.json).
void registerUserCentreRoutes(UserCentreServer &server);

void registerUserRoutes(UserCentreServer &server);        // admin/*: users, login, tokens
void registerMasterRoutes(UserCentreServer &server);      // master data, trading status, banners, login menu
void registerAccountRoutes(UserCentreServer &server);     // account/*
void registerCustomBrokerRoutes(UserCentreServer &server); // custombroker/*, relayserver/*
void registerRatioRoutes(UserCentreServer &server);       // ratio/*, the firm's mobile account look-up
void registerFavouriteRoutes(UserCentreServer &server);   // userinstrument/*
void registerAccountGroupRoutes(UserCentreServer &server); // accountgroup/*, accountandgroup/*
void registerRiskRoutes(UserCentreServer &server);        // riskrule/*, risktemplate/*, riskaction/*, riskruleapply/*, riskaccountdata/*
void registerTimeRuleRoutes(UserCentreServer &server);    // timecondorderrule/*, product/*, the trigger engine

// The accounts a started user centre holds on one road (1 local CTP, 2 the firm's trade server),
// with their passwords, for the simulated trade server and counter that must accept them.
struct StoredAccountLogin
{
    qint64 userId = 0;
    QString accountName;
    QString password;
    QString brokerId;
    QString appId;
    QString authCode;
};
QList<StoredAccountLogin> storedAccountLogins(UserCentreServer &server, int localRemoteType);
// Makes a trade server's accounts follow a started user centre: its stored cloud accounts now, and
// each cloud account added later (queued to the accounts' thread); the fired time rules of cloud
// accounts place their orders there, and the risk rules of cloud accounts act there (serveRiskRules).
void serveCloudAccounts(UserCentreServer &server, TradeAccounts &tradeAccounts);
// Makes a trade server's accounts follow the risk rules a started user centre applies to its cloud
// accounts: those applied now, and every change from now on (queued to the accounts' thread).
void serveRiskRules(UserCentreServer &server, TradeAccounts &tradeAccounts);
// The risk rules applied to each valid cloud account, by account name, as the store holds them now.
QHash<QString, QList<AppliedRiskRule>> appliedRiskRules(QSqlDatabase &db);
// Makes a counter front accept a started user centre's local accounts, those stored now and those
// added or changed later, each with its own funded day at the counter.
void serveLocalAccounts(UserCentreServer &server, CounterFront &counter);

// Small helpers the route files share.
namespace uc {
// Runs one statement with positional values; false (and a warning) when it fails.
bool exec(QSqlDatabase &db, const QString &sql, const QVariantList &values = {}, QSqlQuery *out = nullptr);
// Every row of a query as JSON objects keyed by column name (integers stay numbers).
QJsonArray rows(QSqlQuery &query);
// A JSON value as the route stores it: numbers (or numeric texts) as 64-bit integers.
qint64 toInt64(const QJsonValue &value);
// A JSON value as a stored text: strings unchanged, numbers as their text, anything else (a
// missing key included) the empty text, never SQL NULL.
QString text(const QJsonValue &value);
// The decimal id of a path segment; 0 when it is not one.
qint64 idOf(const QString &segment);
// Rows of a table in id order, the named columns only. Table and column names are the route
// file's own constants, never request text.
QJsonArray select(QSqlDatabase &db, const QString &table, const QStringList &columns, const QString &where,
                  const QVariantList &values);
// Inserts one row of the named columns; the new id, 0 when it failed.
qint64 insert(QSqlDatabase &db, const QString &table, const QStringList &columns, const QVariantList &values);
// Sets the named columns of the row `id`.
bool update(QSqlDatabase &db, const QString &table, const QStringList &columns, QVariantList values, qint64 id);
// The userId of a table's row, 0 when there is no such row.
qint64 ownerOf(QSqlDatabase &db, const QString &table, qint64 id);
// A JSON object body written by the token's user for himself: refuses a body that is no object,
// names another user, or (table given) names by `id` a row of the table that is not his.
bool checkOwnBody(QSqlDatabase &db, const UserCentreRequest &request, const QString &table,
                  const QString &missingText, UserCentreReply *refusal);
extern const QString othersText;  // code 403
extern const QString formatText;  // code 1

// The creating statements of one table, for a route file's schema.
bool createTables(QSqlDatabase &db, const QStringList &statements);
// Inserts the fixture's objects of one list into a table, columns named as the keys.
bool seedTable(QSqlDatabase &db, const QString &table, const QJsonArray &records, const QStringList &columns);
} // namespace uc

} // namespace sim
